// "ref"; see scriptObjHandle.h.
#include "zulEngine/source/script/scriptObjHandle.h"

#include <cstring>
#include <new>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace
{
// The engine that resolves type ids: the running script's, else the one the
// script manager owns.
asIScriptEngine* CurrentEngine()
{
    // Type ids belong to one engine, so an id that comes from a running script has to be looked up
    // in the engine running it.
    if (asIScriptContext* ctx = asGetActiveContext())
        return ctx->GetEngine();
    return zul::ScriptEngine();
}
} // namespace

// Both handles now refer to the same object, and each holds a reference of its own.
zulScriptObjHandle::zulScriptObjHandle(const zulScriptObjHandle& other)
    : m_ref(other.m_ref), m_type(other.m_type)
{
    AddRef();
}

zulScriptObjHandle::zulScriptObjHandle(void* ref, int typeId)
{
    // Assign compares with and releases the previous members, so this relies on m_ref and m_type
    // starting out null.
    Assign(ref, typeId);
}

zulScriptObjHandle::~zulScriptObjHandle()
{
    Release();
}

// Counting needs both the object and its type, so an empty handle does nothing here or in Release.
void zulScriptObjHandle::AddRef()
{
    if (m_ref && m_type)
        m_type->GetEngine()->AddRefScriptObject(m_ref, m_type);
}

// Leaves m_ref and m_type as they are; callers overwrite them straight afterwards, or the handle
// is ending.
void zulScriptObjHandle::Release()
{
    if (m_ref && m_type)
        m_type->GetEngine()->ReleaseScriptObject(m_ref, m_type);
}

// Turns a ?& argument into an object address. Type id 0 stands for null; for a handle, ref is the
// address of the handle variable and is read once more; otherwise ref already is the object.
void* zulScriptObjHandle::ArgObject(void* ref, int typeId)
{
    if (typeId == 0)
        return nullptr;
    if (typeId & asTYPEID_OBJHANDLE)
    {
        // The handle variable may sit misaligned on the script stack.
        void* object;
        std::memcpy(&object, ref, sizeof(object));
        return object;
    }
    return ref;
}

zulScriptObjHandle& zulScriptObjHandle::operator=(const zulScriptObjHandle& other)
{
    // Covers self-assignment too. Without this test, Release could destroy an object whose last
    // reference is this one before AddRef runs.
    if (m_ref == other.m_ref)
        return *this;
    Release();
    m_ref = other.m_ref;
    m_type = other.m_type;
    AddRef();
    return *this;
}

void zulScriptObjHandle::Set(void* ref, asITypeInfo* type)
{
    if (m_ref == ref)
        return;
    Release();
    m_ref = ref;
    m_type = type;
    AddRef();
}

zulScriptObjHandle& zulScriptObjHandle::Assign(void* ref, int typeId)
{
    if (typeId == 0)
    {
        Release();
        m_ref = nullptr;
        m_type = nullptr;
        return *this;
    }
    // The handle bit is removed so that m_type describes the object itself, which is what the
    // reference counting calls take.
    Set(ArgObject(ref, typeId), CurrentEngine()->GetTypeInfoById(typeId & ~asTYPEID_OBJHANDLE));
    return *this;
}

bool zulScriptObjHandle::Equals(const zulScriptObjHandle& other) const
{
    return m_ref == other.m_ref && m_type == other.m_type;
}

// Compares addresses and ignores the type. A null argument becomes nullptr, so an empty handle
// equals null.
bool zulScriptObjHandle::EqualsAny(void* ref, int typeId) const
{
    return ArgObject(ref, typeId) == m_ref;
}

void zulScriptObjHandle::Cast(void** ref, int typeId)
{
    void* result = nullptr;
    if (m_type)
    {
        zulAssert(typeId & asTYPEID_OBJHANDLE);
        asIScriptEngine* engine = m_type->GetEngine();
        asITypeInfo* target = engine->GetTypeInfoById(typeId & ~asTYPEID_OBJHANDLE);
        // On success the library adds a reference for the returned pointer, and the receiver of
        // the out argument owns it. On failure result stays null.
        engine->RefCastObject(m_ref, m_type, target, &result);
    }
    // Written in every case, so an empty handle or a failed cast gives the script null. The target
    // may be misaligned, hence the byte copy.
    std::memcpy(ref, &result, sizeof(result));
}

namespace
{
// A ref may sit misaligned on the script stack: the functions take raw
// addresses and work through scriptAligned.h.
typedef zulScriptAligned<zulScriptObjHandle> Handle;

void HandleConstruct(void* self)
{
    zulScriptConstructAt<zulScriptObjHandle>(self);
}
void HandleCopyConstruct(void* self, const void* other)
{
    Handle o(other);
    zulScriptConstructAt<zulScriptObjHandle>(self, *o);
}
void HandleConstructAny(void* self, void* ref, int typeId)
{
    zulScriptConstructAt<zulScriptObjHandle>(self, ref, typeId);
}
void HandleDestruct(void* self)
{
    // Runs the destructor on an aligned copy, which gives up the reference the script's handle
    // held.
    zulScriptDestructAt<zulScriptObjHandle>(self);
}
void HandleCast(void* self, void** ref, int typeId)
{
    Handle(self)->Cast(ref, typeId);
}
zulScriptObjHandle* HandleSet(void* self, const void* other)
{
    // The aligned copies are raw bytes whose destructor is never run, so making them does not
    // touch the reference count. The assignment alone does.
    Handle h(self, true);
    Handle o(other);
    *h = *o;
    // Returns the script's own address, since the aligned copy ends with this function; its
    // destructor writes the new bytes back on the way out.
    return static_cast<zulScriptObjHandle*>(self);
}
zulScriptObjHandle* HandleAssignAny(void* self, void* ref, int typeId)
{
    // The temporary ends with this statement, so the write-back is done before the return.
    Handle(self, true)->Assign(ref, typeId);
    return static_cast<zulScriptObjHandle*>(self);
}
bool HandleEquals(const void* self, const void* other)
{
    Handle o(other);
    return Handle(self)->Equals(*o);
}
bool HandleEqualsAny(const void* self, void* ref, int typeId)
{
    return Handle(self)->EqualsAny(ref, typeId);
}

// The "?&in" and "?&out" forms need the argument's type id, so their generic
// wrappers are written out.
void GenConstructAny(asIScriptGeneric* gen)
{
    HandleConstructAny(gen->GetObject(), gen->GetArgAddress(0), gen->GetArgTypeId(0));
}
void GenCast(asIScriptGeneric* gen)
{
    HandleCast(gen->GetObject(), static_cast<void**>(gen->GetArgAddress(0)), gen->GetArgTypeId(0));
}
void GenAssignAny(asIScriptGeneric* gen)
{
    gen->SetReturnAddress(HandleAssignAny(gen->GetObject(), gen->GetArgAddress(0), gen->GetArgTypeId(0)));
}
void GenEqualsAny(asIScriptGeneric* gen)
{
    const bool equal = HandleEqualsAny(gen->GetObject(), gen->GetArgAddress(0), gen->GetArgTypeId(0));
    // The return slot receives exactly the bytes of the bool.
    std::memcpy(gen->GetAddressOfReturnLocation(), &equal, sizeof(equal));
}

// A method taking a ?& argument, which the generic wrappers cannot forward:
// its generic form is written out by hand.
template <auto F>
void ObjFirstOrGeneric(zulScriptRegistrar& r, const char* type, const char* decl,
                       void (*generic)(asIScriptGeneric*))
{
    if (r.IsGeneric())
        r.Check(r.Engine()->RegisterObjectMethod(type, decl, asFUNCTION(generic), asCALL_GENERIC));
    else
        r.ObjFirst<F>(type, decl);
}
} // namespace

void RegisterScriptObjHandle(asIScriptEngine* engine, bool generic)
{
    // The type is registered first, as the declarations below use the name "ref".
    zulScriptRegistrar r(engine, generic);
    const char* t = "ref";
    r.Check(engine->RegisterObjectType(t, sizeof(zulScriptObjHandle),
                                       asOBJ_VALUE | asOBJ_ASHANDLE | asOBJ_APP_CLASS_CDAK));
    r.Behaviour<&HandleConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.Behaviour<&HandleCopyConstruct>(t, asBEHAVE_CONSTRUCT, "void f(const ref &in)");
    // Natively, one ?& argument arrives as two parameters, address and type id, which the common
    // wrapper would read as two script arguments. The generic form therefore asks for the id of
    // argument 0.
    if (generic)
        r.Check(engine->RegisterObjectBehaviour(t, asBEHAVE_CONSTRUCT, "void f(const ?&in)",
                                                asFUNCTION(GenConstructAny), asCALL_GENERIC));
    else
        r.Behaviour<&HandleConstructAny>(t, asBEHAVE_CONSTRUCT, "void f(const ?&in)");
    r.Behaviour<&HandleDestruct>(t, asBEHAVE_DESTRUCT, "void f()");
    // Serves cast<T>(r) in scripts; the type id of the out argument tells Cast which type is
    // wanted.
    ObjFirstOrGeneric<&HandleCast>(r, t, "void opCast(?&out)", &GenCast);
    r.ObjFirst<&HandleSet>(t, "ref &opHndlAssign(const ref &in)");
    ObjFirstOrGeneric<&HandleAssignAny>(r, t, "ref &opHndlAssign(const ?&in)", &GenAssignAny);
    r.ObjFirst<&HandleEquals>(t, "bool opEquals(const ref &in) const");
    ObjFirstOrGeneric<&HandleEqualsAny>(r, t, "bool opEquals(const ?&in) const", &GenEqualsAny);
}
