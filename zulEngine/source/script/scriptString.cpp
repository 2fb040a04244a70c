// zStr and its literal cache; see scriptString.h.
#include "zulEngine/source/script/scriptString.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"

zulScriptStringFactory& zulScriptStringFactory::Get()
{
    static zulScriptStringFactory factory;
    return factory;
}

const void* zulScriptStringFactory::GetStringConstant(const char* data, asUINT length)
{
    zulStr text;
    text.Assign(data, length);
    // Keyed and compared up to the first NUL: a literal with an embedded NUL
    // shares the entry of its leading part.
    if (auto* node = m_map.Find(text.CStr()))
    {
        ++node->value.refCount;
        return &node->value.str;
    }
    auto* node = m_map.Add(zulStr(text.CStr()), stringKey_s{text, 1});
    return &node->value.str;
}

int zulScriptStringFactory::ReleaseStringConstant(const void* str)
{
    if (!str)
        return 0;
    auto* node = m_map.Find(static_cast<const zulStr*>(str)->CStr());
    if (node && --node->value.refCount <= 0)
        m_map.Remove(node);
    return 0;
}

int zulScriptStringFactory::GetRawStringData(const void* str, char* data, asUINT* length) const
{
    if (!str)
        return -1;
    const zulStr* s = static_cast<const zulStr*>(str);
    if (length)
        *length = asUINT(s->Length());
    if (data)
        std::memcpy(data, s->CStr(), s->Length());
    return 0;
}

i32 zulScriptStringFactory::RefCount(const char* text) const
{
    auto* node = m_map.Find(text);
    return node ? node->value.refCount : 0;
}

namespace
{
// Every zStr a script hands over may sit misaligned on the script stack, so
// the functions take raw addresses and work through scriptAligned.h.
typedef zulScriptAligned<zulStr> Str;

void StrConstruct(void* self)
{
    zulScriptConstructAt<zulStr>(self);
}
void StrCopyConstruct(void* self, const void* other)
{
    Str o(other);
    zulScriptConstructAt<zulStr>(self, *o);
}
void StrDestruct(void* self)
{
    zulScriptDestructAt<zulStr>(self);
}
u32 StrHash(const void* self)
{
    return zulStr::Hash(Str(self)->CStr());
}
template <char From, char To> void* ChangeCase(void* self)
{
    Str s(self, true);
    for (u64 i = 0; i < s->Length(); ++i)
    {
        char& c = (*s)[i];
        if (c >= From && c <= From + 25)
            c = char(c - From + To);
    }
    return self;
}
zulStr* StrToUpper(void* self)
{
    return static_cast<zulStr*>(ChangeCase<'a', 'A'>(self));
}
zulStr* StrToLower(void* self)
{
    return static_cast<zulStr*>(ChangeCase<'A', 'a'>(self));
}
zulStr* StrAssign(void* self, const void* other)
{
    if (self != other)
    {
        Str s(self, true);
        Str o(other);
        *s = *o;
    }
    return static_cast<zulStr*>(self);
}
zulStr StrAddStr(const void* self, const void* other)
{
    Str o(other);
    return *Str(self) + *o;
}
zulStr StrAddBool(const void* self, bool value)
{
    return *Str(self) + value;
}
zulStr StrAddInt(const void* self, int value)
{
    return *Str(self) + value;
}
zulStr StrAddFloat(const void* self, float value)
{
    return *Str(self) + value;
}
zulStr* StrAddAssignStr(void* self, const void* other)
{
    // Read the argument before the target grows: they may be one string.
    const zulStr text(Str(other)->CStr());
    Str s(self, true);
    s->Append(text.CStr(), text.Length());
    return static_cast<zulStr*>(self);
}
zulStr* StrAddAssignBool(void* self, bool value)
{
    Str s(self, true);
    *s += value ? "true" : "false";
    return static_cast<zulStr*>(self);
}
int StrAtoi(const void* self)
{
    return std::atoi(Str(self)->CStr());
}
float StrAtof(const void* self)
{
    return float(std::atof(Str(self)->CStr()));
}
bool StrContains(const void* self, const void* other)
{
    Str o(other);
    return std::strstr(Str(self)->CStr(), o->CStr()) != nullptr;
}
bool StrContainsNoCase(const void* self, const void* other)
{
    Str o(other);
    return Str(self)->ContainsNoCase(*o);
}
i64 StrIndexOf(const void* self, const void* other)
{
    Str o(other);
    return Str(self)->IndexOf(o->CStr());
}
i8 StrIndex(const void* self, i64 index)
{
    Str s(self);
    // Unsigned, so a negative index fails too; after Continue the answer is 0.
    if (u64(index) >= s->Length())
    {
        zul::AssertFailed("index < length", __FILE__, __LINE__);
        return 0;
    }
    return i8(s->CStr()[index]);
}
bool StrEquals(const void* self, const void* other)
{
    Str o(other);
    return std::strcmp(Str(self)->CStr(), o->CStr()) == 0;
}
} // namespace

void RegisterScriptStr(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zStr";
    r.Check(engine->RegisterObjectType(t, sizeof(zulStr), asOBJ_VALUE | asOBJ_APP_CLASS_CDAK));
    r.Check(engine->RegisterStringFactory(t, &zulScriptStringFactory::Get()));

    r.BehaviourGeneric<&StrConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.BehaviourGeneric<&StrCopyConstruct>(t, asBEHAVE_CONSTRUCT, "void f(const zStr &in)");
    r.BehaviourGeneric<&StrDestruct>(t, asBEHAVE_DESTRUCT, "void f()");
    r.ObjFirstGeneric<&StrHash>(t, "uint Hash(void) const");
    r.ObjFirstGeneric<&StrToUpper>(t, "zStr &ToUpper(void)");
    r.ObjFirstGeneric<&StrToLower>(t, "zStr &ToLower(void)");
    r.ObjFirstGeneric<&StrAssign>(t, "zStr &opAssign(const zStr &in)");
    r.ObjFirstGeneric<&StrAddStr>(t, "zStr opAdd(const zStr &in) const");
    r.ObjFirstGeneric<&StrAddBool>(t, "zStr opAdd(bool) const");
    r.ObjFirstGeneric<&StrAddInt>(t, "zStr opAdd(int) const");
    r.ObjFirstGeneric<&StrAddFloat>(t, "zStr opAdd(float) const");
    r.ObjFirstGeneric<&StrAddAssignStr>(t, "zStr &opAddAssign(const zStr &in)");
    r.ObjFirstGeneric<&StrAddAssignBool>(t, "zStr &opAddAssign(bool)");
    r.ObjFirstGeneric<&StrAtoi>(t, "int Atoi(void) const");
    r.ObjFirstGeneric<&StrAtof>(t, "float Atof(void) const");
    r.ObjFirstGeneric<&StrContains>(t, "bool Contains(const zStr &in) const");
    r.ObjFirstGeneric<&StrContainsNoCase>(t, "bool ContainsNoCase(const zStr &in) const");
    r.ObjFirstGeneric<&StrIndexOf>(t, "int64 IndexOf(const zStr &in) const");
    r.ObjFirstGeneric<&StrIndex>(t, "int8 opIndex(const int64)");
    r.ObjFirst<&StrEquals>(t, "bool opEquals(const zStr& in)");
}
