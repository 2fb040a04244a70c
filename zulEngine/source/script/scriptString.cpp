// zStr and its literal cache; see scriptString.h.
#include "zulEngine/source/script/scriptString.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"
#include "zulEngine/source/script/scriptSystem.h"

// Backs the script string type with engine strings: it caches literal constants, carries out the
// string operations scripts call, and registers them with the engine. The cache counts references
// per text and drops an entry when its last reference is released. Operations that add text first
// ask MayGrow for room, and Shrink gives bytes back when a string is destroyed, replaced or was
// charged too much. Both work on one running total, so a new operation that changes a string's
// length must keep the two balanced.
zulScriptStringFactory& zulScriptStringFactory::Get()
{
    static zulScriptStringFactory factory;
    return factory;
}

// The pointer handed out leads into the map's node, so that node must stay in place for as long as
// the constant is referenced.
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
    // The count starts at 1 for this caller. The value keeps the full text while the key stops at
    // the first NUL.
    auto* node = m_map.Add(zulStr(text.CStr()), stringKey_s{text, 1});
    return &node->value.str;
}

int zulScriptStringFactory::ReleaseStringConstant(const void* str)
{
    if (!str)
        return 0;
    // Found by text, not by address. Removing the node destroys the string str points to, so str
    // must not be read after the last release.
    auto* node = m_map.Find(static_cast<const zulStr*>(str)->CStr());
    if (node && --node->value.refCount <= 0)
        m_map.Remove(node);
    return 0;
}

// The library asks for the length first with null data, then passes a buffer of that size. No
// terminating NUL is written.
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
u64 s_stringBytes = 0;

// Counts more bytes held by script strings; false, with the running script
// stopped, when they would pass the cap. Native code outside any script is
// not held to it.
bool MayGrow(u64 more)
{
    // The held bytes are clamped to the cap so the unsigned subtraction cannot wrap, as uncapped
    // native code may have pushed the total beyond it. With 60 MB held, 4 MB more passes and one
    // byte beyond that does not.
    if (more > kScriptStringCap - (s_stringBytes < kScriptStringCap ? s_stringBytes : kScriptStringCap))
    {
        if (asIScriptContext* ctx = asGetActiveContext())
        {
            zul::ScriptRaiseRunaway(ctx, zul::FormatTemp("Script strings would hold more than %u MB",
                                                         u32(kScriptStringCap >> 20)));
            return false;
        }
    }
    s_stringBytes += more;
    // Bytes moved count as work, so a few large copies make the line callback read the clock
    // before its usual 1024 statements.
    zul::ScriptChargeWork(more);
    return true;
}

void Shrink(u64 less)
{
    // Text that native code put into a string was never counted, so more may come back than was
    // added. Stopping at 0 keeps the total from wrapping to a huge value that would refuse all
    // further growth.
    s_stringBytes -= less < s_stringBytes ? less : s_stringBytes;
}
} // namespace

u64 zulScriptStringBytes()
{
    return s_stringBytes;
}

void zulScriptStringReset()
{
    s_stringBytes = 0;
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
// When the copy is refused, self still becomes an empty string, so the memory holds a valid object
// either way.
void StrCopyConstruct(void* self, const void* other)
{
    Str o(other);
    if (MayGrow(o->Length()))
        zulScriptConstructAt<zulStr>(self, *o);
    else
        zulScriptConstructAt<zulStr>(self);
}
void StrDestruct(void* self)
{
    // The length has to be read before the destructor runs.
    Shrink(Str(self)->Length());
    zulScriptDestructAt<zulStr>(self);
}
u32 StrHash(const void* self)
{
    return zulStr::Hash(Str(self)->CStr());
}
// Only the 26 ASCII letters starting at From change: for ToUpper, 'q' is 'a' + 16 and becomes 'A'
// + 16, 'Q'. The length stays the same, so nothing is counted.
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
        // The old text is still counted while the new one is checked, and is given back only once
        // the assignment is sure to happen. A refusal thus leaves both target and total untouched.
        if (MayGrow(o->Length()))
        {
            Shrink(s->Length());
            *s = *o;
        }
    }
    return static_cast<zulStr*>(self);
}
// A number or "false" is at most this long.
constexpr u64 kShortTextMax = 64;
// The sum of a string and something short enough, if the cap lets it be.
template <class T> zulStr Sum(const void* self, const T& value, u64 valueLength)
{
    Str s(self);
    // Charges an upper bound before the sum is built. If "HP " plus 100 gives "HP 100", 3 + 64 =
    // 67 bytes are charged and 61 given back, leaving 6. valueLength must never be too small, or
    // the later subtraction wraps and Shrink clears the total.
    if (!MayGrow(s->Length() + valueLength))
        return zulStr();
    zulStr sum = *s + value;
    // Counted at most valueLength over: count what it holds.
    Shrink(s->Length() + valueLength - sum.Length());
    return sum;
}
zulStr StrAddStr(const void* self, const void* other)
{
    Str o(other);
    return Sum(self, *o, o->Length());
}
zulStr StrAddBool(const void* self, bool value)
{
    return Sum(self, value, kShortTextMax);
}
zulStr StrAddInt(const void* self, int value)
{
    return Sum(self, value, kShortTextMax);
}
zulStr StrAddFloat(const void* self, float value)
{
    return Sum(self, value, kShortTextMax);
}
zulStr* StrAddAssignStr(void* self, const void* other)
{
    // Charges the argument's full length, though the copy below stops at its first NUL; the
    // difference is given back at the end. Four bytes with a NUL in third place charge 4, append 2
    // and return 2.
    const u64 adding = Str(other)->Length();
    if (!MayGrow(adding))
        return static_cast<zulStr*>(self);
    // Read the argument before the target grows: they may be one string.
    const zulStr text(Str(other)->CStr());
    Str s(self, true);
    s->Append(text.CStr(), text.Length());
    Shrink(adding - text.Length());
    return static_cast<zulStr*>(self);
}
zulStr* StrAddAssignBool(void* self, bool value)
{
    const char* text = value ? "true" : "false";
    if (!MayGrow(std::strlen(text)))
        return static_cast<zulStr*>(self);
    Str s(self, true);
    *s += text;
    return static_cast<zulStr*>(self);
}
int StrAtoi(const void* self)
{
    // Text that does not start with a number gives 0, and anything after the number is ignored:
    // "12abc" gives 12.
    return std::atoi(Str(self)->CStr());
}
float StrAtof(const void* self)
{
    return float(std::atof(Str(self)->CStr()));
}
bool StrContains(const void* self, const void* other)
{
    Str o(other);
    // The search ends at the first NUL of either string, and an empty argument is found in every
    // string.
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
    // The byte comes back signed, so characters from 0x80 up are negative: 0xE9 reads as -23.
    return i8(s->CStr()[index]);
}
bool StrEquals(const void* self, const void* other)
{
    Str o(other);
    // Compares up to the first NUL, as the literal cache does, so text after an embedded NUL makes
    // no difference.
    return std::strcmp(Str(self)->CStr(), o->CStr()) == 0;
}
} // namespace

void RegisterScriptStr(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zStr";
    // The type must exist before the string factory and the declarations below can name it. The
    // flags tell the library that the class has its own constructor, destructor, assignment and
    // copy constructor.
    r.Check(engine->RegisterObjectType(t, sizeof(zulStr), asOBJ_VALUE | asOBJ_APP_CLASS_CDAK));
    r.Check(engine->RegisterStringFactory(t, &zulScriptStringFactory::Get()));

    r.BehaviourGeneric<&StrConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.BehaviourGeneric<&StrCopyConstruct>(t, asBEHAVE_CONSTRUCT, "void f(const zStr &in)");
    r.BehaviourGeneric<&StrDestruct>(t, asBEHAVE_DESTRUCT, "void f()");
    r.ObjFirstGeneric<&StrHash>(t, "uint Hash(void) const");
    r.ObjFirstGeneric<&StrToUpper>(t, "zStr &ToUpper(void)");
    r.ObjFirstGeneric<&StrToLower>(t, "zStr &ToLower(void)");
    // Each declaration must match its C++ function's parameters and result: a string reference
    // arrives as a raw address, and a returned reference is the self pointer.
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
