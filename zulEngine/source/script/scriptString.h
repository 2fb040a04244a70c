// The script string zStr: the engine string zulStr as a script value type,
// and the string factory that turns literals in script code into constant
// zStr values, one cached engine string per distinct literal text shared by
// every script that uses it. Script strings together may hold at most
// kScriptStringCap bytes: an operation that would pass it ends the script in
// an exception and leaves its target as it was.
//
// Usage: RegisterScriptStr(engine, generic);   // by the script manager's Init
//        zulScriptStringFactory::Get().Count(); // live cached literals
#pragma once
#include <angelscript.h>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif

// Text a game script handles is small; this leaves room to spare.
constexpr u64 kScriptStringCap = 64ull << 20;

// The bytes script strings hold, as their own operations count them (text a
// native function puts into a zStr is not counted, so the count never
// exceeds what they hold), and its reset when the script engine goes down.
u64 zulScriptStringBytes();
void zulScriptStringReset();

class zulScriptStringFactory : public asIStringFactory
{
public:
    struct stringKey_s
    {
        zulStr str;
        i32 refCount;
    };

    const void* GetStringConstant(const char* data, asUINT length) override;
    // Always 0, also for a constant the factory does not know.
    int ReleaseStringConstant(const void* str) override;
    // -1 for a null constant.
    int GetRawStringData(const void* str, char* data, asUINT* length) const override;
    ~zulScriptStringFactory() override {}

    // Live cached texts, and the reference count of one (0 when absent).
    u64 Count() const { return m_map.Count(); }
    i32 RefCount(const char* text) const;

    static zulScriptStringFactory& Get();

private:
    // Keyed by the text up to its first NUL.
    zulTMap<stringKey_s, zulStr> m_map;
};
