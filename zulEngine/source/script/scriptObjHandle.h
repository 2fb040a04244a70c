// The script type "ref": a handle that can hold an object of any script or
// registered reference type, compare it with other handles and be cast back
// to a handle of a concrete type. It holds one reference on its object
// whenever both the object and its type are set.
//
// Usage (script): ref@ r = someObject; Foo@ f = cast<Foo>(r); if (r == other) ...
#pragma once
#include <angelscript.h>

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif

class zulScriptObjHandle
{
public:
    zulScriptObjHandle() {}
    zulScriptObjHandle(const zulScriptObjHandle& other);
    // From a "?&in" argument: its address and type id.
    zulScriptObjHandle(void* ref, int typeId);
    ~zulScriptObjHandle();

    zulScriptObjHandle& operator=(const zulScriptObjHandle& other);
    zulScriptObjHandle& Assign(void* ref, int typeId);
    void Set(void* ref, asITypeInfo* type);
    bool Equals(const zulScriptObjHandle& other) const;
    bool EqualsAny(void* ref, int typeId) const;
    // Writes a handle of the output's type into ref, or null.
    void Cast(void** ref, int typeId);

    void* GetRef() const { return m_ref; }
    asITypeInfo* GetType() const { return m_type; }

private:
    void AddRef();
    void Release();
    // A "?&in" argument's object: null for type id 0, dereferenced once
    // for a handle.
    static void* ArgObject(void* ref, int typeId);

    void* m_ref = nullptr;
    asITypeInfo* m_type = nullptr;
};
