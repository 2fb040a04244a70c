// Reference-counted ownership.
//
// zulSharedPtr<T>: shared ownership with a control block kept apart from the
// object (atomic use and weak counts). The last release destroys the object,
// then the block. A pointer made with zulFreeDeleter releases a malloc'd
// buffer with free instead of delete.
//
// zulRefCountObject / zulRefCountPtr<T, Adaptor>: intrusive counting. The
// adaptor says how a reference is taken and dropped: zulRefCountAdaptor for
// zulRefCountObject types, zulWinComRefAdaptor for COM-style interfaces with
// AddRef/Release members.
//
// Counts are atomic, so references may be taken and dropped on any thread;
// the pointed-to objects themselves carry no lock.
//
// Usage: zulSharedPtr<zulImage> img(new zulImage); auto other = img;
//        zulRefCountPtr<zulTexture> tex(new zulTexture); tex.Release();
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/ztypes.h"

// Control block of zulSharedPtr.
class zulSharedPtrBlock
{
public:
    virtual void DestroyObject() = 0;
    virtual void DeleteThis() { delete this; }
    virtual ~zulSharedPtrBlock() {}
    virtual void* GetDeleter() { return nullptr; }

    void AddRef() { m_useCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_useCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            DestroyObject();
            if (m_weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                DeleteThis();
        }
    }
    u32 UseCount() const { return m_useCount.load(std::memory_order_relaxed); }

private:
    std::atomic<u32> m_useCount{1};
    std::atomic<u32> m_weakCount{1};
};

template <class U> class zulSharedPtrBlockPtr final : public zulSharedPtrBlock
{
public:
    explicit zulSharedPtrBlockPtr(U* p) : m_p(p) {}
    void DestroyObject() override { delete m_p; }

private:
    U* m_p;
};

// Marks a zulSharedPtr whose buffer came from malloc.
struct zulFreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

class zulSharedPtrBlockFree final : public zulSharedPtrBlock
{
public:
    explicit zulSharedPtrBlockFree(void* p) : m_p(p) {}
    void DestroyObject() override { m_deleter(m_p); }

private:
    zulFreeDeleter m_deleter;
    void* m_p;
};

template <class T> class zulSharedPtr
{
public:
    zulSharedPtr() = default;
    // Takes ownership of a new object; if the block cannot be made the
    // object is deleted and the failure passed on.
    template <class U> explicit zulSharedPtr(U* p) : m_p(p)
    {
        if (!p)
            return;
        try
        {
            m_pBlock = new zulSharedPtrBlockPtr<U>(p);
        }
        catch (...)
        {
            delete p;
            throw;
        }
    }
    zulSharedPtr(T* p, zulFreeDeleter) : m_p(p)
    {
        if (!p)
            return;
        try
        {
            m_pBlock = new zulSharedPtrBlockFree((void*)p);
        }
        catch (...)
        {
            std::free((void*)p);
            throw;
        }
    }
    zulSharedPtr(const zulSharedPtr& o) : m_p(o.m_p), m_pBlock(o.m_pBlock)
    {
        if (m_pBlock)
            m_pBlock->AddRef();
    }
    template <class U> zulSharedPtr(const zulSharedPtr<U>& o) : m_p(o.m_p), m_pBlock(o.m_pBlock)
    {
        if (m_pBlock)
            m_pBlock->AddRef();
    }
    zulSharedPtr(zulSharedPtr&& o) noexcept : m_p(o.m_p), m_pBlock(o.m_pBlock)
    {
        o.m_p = nullptr;
        o.m_pBlock = nullptr;
    }
    ~zulSharedPtr() { Reset(); }

    zulSharedPtr& operator=(const zulSharedPtr& o)
    {
        if (o.m_pBlock)
            o.m_pBlock->AddRef();
        zulSharedPtrBlock* old = m_pBlock;
        m_p = o.m_p;
        m_pBlock = o.m_pBlock;
        if (old)
            old->Release();
        return *this;
    }
    zulSharedPtr& operator=(zulSharedPtr&& o) noexcept
    {
        if (this != &o)
        {
            zulSharedPtrBlock* old = m_pBlock;
            m_p = o.m_p;
            m_pBlock = o.m_pBlock;
            o.m_p = nullptr;
            o.m_pBlock = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    void Reset()
    {
        zulSharedPtrBlock* old = m_pBlock;
        m_p = nullptr;
        m_pBlock = nullptr;
        if (old)
            old->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool IsValid() const { return m_p != nullptr; }
    u32 UseCount() const { return m_pBlock ? m_pBlock->UseCount() : 0; }
    bool operator==(const zulSharedPtr& o) const { return m_p == o.m_p; }
    bool operator!=(const zulSharedPtr& o) const { return m_p != o.m_p; }

private:
    template <class U> friend class zulSharedPtr;

    T* m_p = nullptr;
    zulSharedPtrBlock* m_pBlock = nullptr;
};

// A map lookup treats an empty stored shared pointer as missing.
template <class U> bool zulTMapValuePresent(const zulSharedPtr<U>& p)
{
    return p.Get() != nullptr;
}

// Base of intrusively counted objects; the count starts at 0 and the last
// zulRefCountPtr to let go deletes the object.
class zulRefCountObject
{
public:
    zulRefCountObject() = default;
    zulRefCountObject(const zulRefCountObject&) : m_refCount(0) {}
    zulRefCountObject& operator=(const zulRefCountObject&) { return *this; }
    virtual ~zulRefCountObject() { zulAssert(m_refCount == 0); }

    std::atomic<i32> m_refCount{0};
};

template <class T> struct zulRefCountAdaptor
{
    static void AddRef(T* p) { p->m_refCount.fetch_add(1, std::memory_order_relaxed); }
    static void Release(T* p)
    {
        if (p->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete p;
    }
};

// For COM-style interfaces: the object counts itself through its own
// AddRef and Release.
template <class T> struct zulWinComRefAdaptor
{
    static void AddRef(T* p) { p->AddRef(); }
    static void Release(T* p) { p->Release(); }
};

template <class T, class Adaptor = zulRefCountAdaptor<T>> class zulRefCountPtr
{
public:
    zulRefCountPtr() = default;
    // Takes a reference on p.
    zulRefCountPtr(T* p) : m_p(p)
    {
        if (m_p)
            Adaptor::AddRef(m_p);
    }
    zulRefCountPtr(const zulRefCountPtr& o) : zulRefCountPtr(o.m_p) {}
    zulRefCountPtr(zulRefCountPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~zulRefCountPtr() { Release(); }

    zulRefCountPtr& operator=(const zulRefCountPtr& o)
    {
        if (o.m_p)
            Adaptor::AddRef(o.m_p);
        Release();
        m_p = o.m_p;
        return *this;
    }
    zulRefCountPtr& operator=(zulRefCountPtr&& o) noexcept
    {
        if (this != &o)
        {
            Release();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }

    // Adopts a pointer that already carries a reference for us (as COM
    // creation functions return them).
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    // Drops our reference; the pointer is null afterwards either way.
    void Release()
    {
        T* p = m_p;
        m_p = nullptr;
        if (p)
            Adaptor::Release(p);
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
