// zDict and zDictMem (the engine's string dictionary), the system object Sys
// and zBitDelta (the network byte buffer) for scripts.
//
// zDict owns heap buckets, so it is a counted reference type: a dictionary
// declared in a script is made empty by its factory and freed with its last
// handle, and value copies (which would share or leak buckets) do not
// compile. zDictMem is a dictionary the engine owns and lends to scripts for
// reading; zBitDelta likewise a buffer the network code lends.
#include <cstring>
#include <new>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/network/bitDelta.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"

namespace
{
// zStr arguments may sit misaligned on the script stack (scriptAligned.h).
typedef zulScriptAligned<zulStr> Str;

// The base comes first, so a zDict is also a valid zulDict pointer for the
// functions that zDictMem shares.
class zulScriptDict : public zulDict
{
public:
    // A new dictionary already counts 1, the handle DictFactory returns, so the factory must not
    // call this itself.
    void AddRef() { ++m_refCount; }
    void Release()
    {
        // The count reaches 0 when the last handle goes. The object is deleted here, so nothing
        // may touch a member after this.
        if (--m_refCount == 0)
            delete this;
    }

private:
    int m_refCount = 1;
};

// The script engine takes over the one reference the new object starts with and gives it back
// through DictRelease.
zulScriptDict* DictFactory()
{
    return new zulScriptDict();
}
void DictAddRef(zulScriptDict* self)
{
    self->AddRef();
}
void DictRelease(zulScriptDict* self)
{
    self->Release();
}
void DictAdd(zulDict* self, const void* key, const void* value)
{
    // Named locals keep both strings alive until Add returns, since it is handed bare pointers
    // into them.
    Str k(key), v(value);
    self->Add(k->CStr(), v->CStr());
}
void DictEmpty(zulDict* self)
{
    self->Empty();
}
void DictSetValue(zulDict* self, const void* key, const void* value)
{
    Str k(key), v(value);
    self->SetValue(k->CStr(), v->CStr());
}
bool DictHasKey(const zulDict* self, const void* key)
{
    // The temporary lives to the end of the full expression, so the text pointer stays good while
    // HasKey runs. The other getters rely on the same rule.
    return self->HasKey(Str(key)->CStr());
}
bool DictGetFloat(const zulDict* self, const void* key, float& out, float def)
{
    return self->GetFloat(Str(key)->CStr(), out, def);
}
bool DictGetInt(const zulDict* self, const void* key, int& out, int def)
{
    return self->GetInt(Str(key)->CStr(), out, def);
}
bool DictGetBool(const zulDict* self, const void* key, bool& out, bool def)
{
    return self->GetBool(Str(key)->CStr(), out, def);
}
bool DictGetString(const zulDict* self, const void* key, void* out)
{
    // The output string goes through the wrapper as well, as it may be just as misaligned as the
    // key. In this file the true flag is given only for strings that are written.
    Str k(key), o(out, true);
    return self->GetString(k->CStr(), *o);
}
bool DictGetVector(const zulDict* self, const void* key, zulVec3& out)
{
    return self->GetVector(Str(key)->CStr(), out);
}

// Registers the reading methods for the type named t. zDict and zDictMem both come through here,
// so a getter added here reaches both; methods that change a dictionary belong in
// RegisterScriptDict, on zDict alone.
void RegisterDictGetters(zulScriptRegistrar& r, const char* t)
{
    // The default values exist only in the script declaration. The script compiler fills them in
    // at the call, so the native function always receives def.
    r.ObjFirst<&DictGetFloat>(t, "bool GetFloat(const zStr &in, float &out, const float defaultValue = 0)");
    r.ObjFirst<&DictGetInt>(t, "bool GetInt(const zStr &in, int &out, const int defaultValue = 0)");
    r.ObjFirst<&DictGetBool>(t, "bool GetBool(const zStr &in, bool &out, const bool defaultValue = false)");
    r.ObjFirst<&DictGetString>(t, "bool GetString(const zStr &in, zStr &out)");
    r.ObjFirst<&DictGetVector>(t, "bool GetVector(const zStr &in, zVec3 &out)");
}

// Sys -------------------------------------------------------------------
void NoPair(int& a, int& b)
{
    a = 0;
    b = 0;
}
// Neither query is ever null: they start as NoPair and the setters put NoPair back for a null, so
// Pair calls them unchecked. Until a real query is set, scripts read 0 for sizes and positions.
zulScriptSys::PairQuery s_videoSize = NoPair;
zulScriptSys::PairQuery s_mouse = NoPair;

class zulScriptSysObject
{
public:
    // The text is an argument to "%s" and not the format itself, so percent signs in a script's
    // string print as they are. Print adds the line end, Warning does not.
    void Print(const void* text) { zulPlatform::cApp->Printf("%s\n", Str(text)->CStr()); }
    void Warning(const void* text) { zulPlatform::cApp->Warning("%s", Str(text)->CStr()); }
    int VideoWidth() { return Pair(s_videoSize, 0); }
    int VideoHeight() { return Pair(s_videoSize, 1); }
    int MouseX() { return Pair(s_mouse, 0); }
    int MouseY() { return Pair(s_mouse, 1); }
    // An unknown name returns false and leaves the output string untouched.
    bool GetCvarValue(const void* name, void* out)
    {
        zulCvar* cvar = Cvar_Find(Str(name)->CStr());
        if (!cvar)
            return false;
        // A null text is stored as an empty string and still counts as found, so the result tells
        // an empty setting from a missing one.
        const char* value = cvar->GetString(0);
        Str o(out, true);
        *o = value ? value : "";
        return true;
    }

private:
    // Runs the query afresh on each call and picks the first number for 0, the second otherwise.
    // Both start at 0, which is the answer if the query writes nothing.
    static int Pair(zulScriptSys::PairQuery query, int which)
    {
        int a = 0, b = 0;
        query(a, b);
        return which == 0 ? a : b;
    }
};

zulScriptSysObject s_sys;
} // namespace

void zulScriptSys::SetVideoSizeQuery(PairQuery query)
{
    s_videoSize = query ? query : NoPair;
}

void zulScriptSys::SetMouseQuery(PairQuery query)
{
    s_mouse = query ? query : NoPair;
}

void RegisterScriptSys(asIScriptEngine* engine, bool)
{
    const char* t = "zSys";
    zulScriptRegistrar::Check(
        engine->RegisterObjectType(t, sizeof(zulScriptSysObject), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS));
    struct Entry
    {
        // The name scripts use, which may differ from the method's: MouseX is Mouse_X to a script.
        const char* decl;
        asSFuncPtr func;
    } entries[] = {
        {"void Print(const zStr &in)", asMETHOD(zulScriptSysObject, Print)},
        {"void Warning(const zStr &in)", asMETHOD(zulScriptSysObject, Warning)},
        {"int VideoWidth()", asMETHOD(zulScriptSysObject, VideoWidth)},
        {"int VideoHeight()", asMETHOD(zulScriptSysObject, VideoHeight)},
        {"int Mouse_X()", asMETHOD(zulScriptSysObject, MouseX)},
        {"int Mouse_Y()", asMETHOD(zulScriptSysObject, MouseY)},
        {"const bool GetCvarValue(const zStr &in, zStr &out)", asMETHOD(zulScriptSysObject, GetCvarValue)},
    };
    for (const Entry& e : entries)
        zulScriptRegistrar::Check(engine->RegisterObjectMethod(t, e.decl, e.func, asCALL_THISCALL));
    // Comes after the type, because the declaration names zSys. The engine keeps this address and
    // no copy, so the object has to be a static one that outlives it.
    zulScriptRegistrar::Check(engine->RegisterGlobalProperty("zSys Sys", &s_sys));
}

void RegisterScriptDict(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zDict";
    r.Check(engine->RegisterObjectType(t, 0, asOBJ_REF));
    // A factory has no object argument, so it is registered by hand. A generic engine needs the
    // wrapper that takes its arguments from the generic interface; otherwise the function is
    // called directly.
    if (generic)
        r.Check(engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY, "zDict@ f()",
                                                asFUNCTION(zulScriptGeneric::FreeWrapper<&DictFactory>),
                                                asCALL_GENERIC));
    else
        r.Check(engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY, "zDict@ f()", asFUNCTION(DictFactory),
                                                asCALL_CDECL));
    // AngelScript demands both counting behaviours for a reference type registered without
    // asOBJ_NOCOUNT.
    r.Behaviour<&DictAddRef>(t, asBEHAVE_ADDREF, "void f()");
    r.Behaviour<&DictRelease>(t, asBEHAVE_RELEASE, "void f()");
    r.ObjFirst<&DictAdd>(t, "void Add(const zStr &in, const zStr &in)");
    r.ObjFirst<&DictEmpty>(t, "void Empty(void)");
    r.ObjFirst<&DictSetValue>(t, "void SetValue(const zStr &in, const zStr &in)");
    r.ObjFirst<&DictHasKey>(t, "const bool HasKey(const zStr &in)");
    RegisterDictGetters(r, t);

    const char* m = "zDictMem";
    // Without counting or a factory, scripts can neither create one nor keep it alive by holding a
    // handle. The native owner must keep the dictionary for as long as a script may use it.
    r.Check(engine->RegisterObjectType(m, sizeof(zulDict), asOBJ_REF | asOBJ_NOCOUNT));
    RegisterDictGetters(r, m);
}

void RegisterScriptBitDelta(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zBitDelta";
    // Lent on the same terms as zDictMem: no factory and no counting.
    r.Check(engine->RegisterObjectType(t, sizeof(zulBitDeltaBuffer), asOBJ_REF | asOBJ_NOCOUNT));
    r.Method<&zulBitDeltaBuffer::WriteByte>(t, "bool WriteByte(const uint8 i)");
    r.Method<&zulBitDeltaBuffer::ReadByte>(t, "uint8 ReadByte(void)");
}

// The order matters. AngelScript refuses a declaration that names an unknown type, and the methods
// of Sys and the dictionaries use zStr and zVec3, so those types have to be registered first.
void zulScriptRegisterAll(asIScriptEngine* engine, bool generic)
{
    RegisterScriptObjHandle(engine, generic);
    RegisterScriptStr(engine, generic);
    RegisterScriptVec3(engine, generic);
    RegisterScriptQuat(engine, generic);
    RegisterScriptAngle(engine, generic);
    RegisterScriptPlane(engine, generic);
    RegisterScriptMath(engine, generic);
    RegisterScriptSys(engine, generic);
    RegisterScriptDict(engine, generic);
    RegisterScriptBitDelta(engine, generic);
}
