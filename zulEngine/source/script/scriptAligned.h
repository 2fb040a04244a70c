// Access to engine objects that the script library stores at 4-byte
// boundaries. The library places value objects (locals, temporaries, return
// slots, out arguments) on its script stack in 4-byte steps, so a type with
// 8-byte members (zulStr, the ref handle) may sit misaligned there. The
// bindings never touch such an object in place: they work on a bitwise copy
// in aligned storage and copy it back when they changed it. Both types are
// plain pointers and counts, so moving their bytes moves the object.
//
// Usage (in a binding that receives a zStr from a script as a pointer):
//   zulScriptAligned<zulStr> key(keyPtr);               // read only
//   zulScriptAligned<zulStr> out(outPtr, true);         // written back
//   zulScriptConstructAt<zulStr>(self, *key);           // copy-construct into a slot
#pragma once
#include <cstring>
#include <new>
#include <utility>

template <class T> class zulScriptAligned
{
public:
    explicit zulScriptAligned(const void* where, bool writeBack = false)
        : m_pWhere(const_cast<void*>(where)), m_bWriteBack(writeBack)
    {
        std::memcpy(m_storage, where, sizeof(T));
    }
    ~zulScriptAligned()
    {
        if (m_bWriteBack)
            std::memcpy(m_pWhere, m_storage, sizeof(T));
    }
    zulScriptAligned(const zulScriptAligned&) = delete;
    zulScriptAligned& operator=(const zulScriptAligned&) = delete;

    T& operator*() { return *reinterpret_cast<T*>(m_storage); }
    T* operator->() { return reinterpret_cast<T*>(m_storage); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
    void* m_pWhere;
    bool m_bWriteBack;
};

// Builds a T in aligned storage and moves its bytes to where.
template <class T, class... Args> void zulScriptConstructAt(void* where, Args&&... args)
{
    alignas(T) unsigned char storage[sizeof(T)];
    new (storage) T(std::forward<Args>(args)...);
    std::memcpy(where, storage, sizeof(T));
}

// Moves the bytes at where to aligned storage and destroys the object there.
template <class T> void zulScriptDestructAt(void* where)
{
    alignas(T) unsigned char storage[sizeof(T)];
    std::memcpy(storage, where, sizeof(T));
    reinterpret_cast<T*>(storage)->~T();
}
