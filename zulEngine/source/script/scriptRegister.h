// The registration operations of the script types, run in a fixed order by
// the script manager's Init. Each takes the engine and the convention: with
// generic set the functions go in as generic-convention wrappers (the only
// form a library built for maximum portability accepts), otherwise natively.
// Both sets compute the same results. zStr must come before every type whose
// declarations name it, the math types before the Math namespace.
//
// Usage: zulScriptRegisterAll(engine, zulScriptIsMaxPortability());
#pragma once
#include <angelscript.h>

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif

// True when the library's option text names AS_MAX_PORTABILITY; computed on
// the first call and shared by every registration.
bool zulScriptIsMaxPortability();

void RegisterScriptObjHandle(asIScriptEngine* engine, bool generic);
void RegisterScriptStr(asIScriptEngine* engine, bool generic);
void RegisterScriptVec3(asIScriptEngine* engine, bool generic);
void RegisterScriptQuat(asIScriptEngine* engine, bool generic);
void RegisterScriptAngle(asIScriptEngine* engine, bool generic);
void RegisterScriptPlane(asIScriptEngine* engine, bool generic);
void RegisterScriptMath(asIScriptEngine* engine, bool generic);
void RegisterScriptSys(asIScriptEngine* engine, bool generic);
void RegisterScriptDict(asIScriptEngine* engine, bool generic);
void RegisterScriptBitDelta(asIScriptEngine* engine, bool generic);

// All of the above in their order.
void zulScriptRegisterAll(asIScriptEngine* engine, bool generic);

// Where Sys reads the window size and the mouse position. Until the window
// and the input layer install theirs, both answer 0, 0.
namespace zulScriptSys
{
typedef void (*PairQuery)(int& a, int& b);
void SetVideoSizeQuery(PairQuery query);
void SetMouseQuery(PairQuery query);
} // namespace zulScriptSys
