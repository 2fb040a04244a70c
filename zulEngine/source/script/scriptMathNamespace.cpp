// The script namespace Math: the engine's scalar math and the shared random
// sequence as global functions, plus the constants pi and vecZero.
#include <cmath>
#include <cstdlib>

#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/math/zmath.h"
#include "zulEngine/source/math/zrand.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"

namespace
{
// Read by address from scripts; in read-only memory, so scripts see it const.
const f32 s_pi = zulMath::PI;

// The small wrappers here give each function one plain signature, so that its address can serve as
// a template argument of Global; std::ceil, for one, is overloaded.
float Ceil(float x)
{
    return std::ceil(x);
}
float Floor(float x)
{
    return std::floor(x);
}
float Log(float x)
{
    return std::log(x);
}
int Abs(int x)
{
    return std::abs(x);
}
// The factor is 180 / pi, so 3.1415927 gives about 180.
float Rad2Deg(float x)
{
    return x * 57.295776f;
}
// The cast narrows the result to one byte, matching the uint8 that the script declaration
// promises.
u8 RandByte()
{
    return u8(zulRand::RandByte());
}
// x is a by-value copy that zulMath::Clamp changes in place, so the caller's variable stays as it
// was and the result travels back as the return value.
float ClampValue(float x, float low, float high)
{
    zulMath::Clamp(x, low, high);
    return x;
}
// Eases from 0 to 1 along half a cosine wave: t = 0 gives 0, 0.5 gives 0.5 and 1 gives 1. t is not
// clamped, so values past 1 swing back down.
float CosTween(float t)
{
    return 0.5f - std::cos(t * 3.1415927f) * 0.5f;
}
// Runs a full cosine wave, up and back: t = 0 gives 0, 0.5 gives 1 and 1 gives 0 again. The last
// factor turns degrees into radians.
float CosArc(float t)
{
    return (1.0f - std::cos(t * 360.0f * 0.017453292f)) * 0.5f;
}
// a and b must differ, since their difference is the divisor. With a = 0, b = 10, x = 2.5, t is
// 0.25 and the result 0.0625 * 2.5 = 0.15625.
float SmoothStep(float a, float b, float x)
{
    float t = (x - a) / (b - a);
    zulMath::Clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
// Cubic from 0 at t = 0 to 1 at t = 1, with slope s0 at the start and s1 at the end. Both slopes 1
// give t itself; both 0 give 3t² - 2t³.
float HermiteBlend(float s0, float s1, float t)
{
    const float t2 = t * t;
    return s0 * t + (3.0f - 2.0f * s0 - s1) * t2 + (s0 + s1 - 2.0f) * t2 * t;
}
float Min(float a, float b)
{
    return a < b ? a : b;
}
} // namespace

// zVec3 must be registered before this runs, because the declaration of vecZero names it.
void RegisterScriptMath(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    // The default namespace is engine state that applies to every later registration, so it is set
    // back to the global one at the end.
    r.Check(engine->SetDefaultNamespace("Math"));
    r.Global<&zulMath::Sin>("float Sin(float)");
    r.Global<&zulMath::Cos>("float Cos(float)");
    r.Global<&zulMath::Tan>("float Tan(float)");
    r.Global<&zulMath::ATan2>("float ATan2(float, float)");
    r.Global<&zulMath::Fabs>("float Fabs(float)");
    r.Global<&zulMath::ACos>("float ACos(float)");
    r.Global<&zulMath::Sqrt>("float Sqrt(float)");
    r.Global<&Abs>("int Abs(int)");
    r.Global<&Ceil>("float Ceil(float)");
    r.Global<&Floor>("float Floor(float)");
    r.Global<&Log>("float Log(float)");
    r.Global<&zulMath::Pow>("float Pow(float, float)");
    r.Global<&zulMath::Deg2Rad>("float Deg2Rad(float)");
    r.Global<&Rad2Deg>("float Rad2Deg(float)");
    r.Global<&zulMath::InvSqrt>("float InvSqrt(float)");
    r.Global<&zulMath::IncMax>("float IncMax(const float, const float, const float)");
    r.Global<&zulRand::SysRand>("int SysRand(void)");
    r.Global<&zulRand::Rand>("int Rand(void)");
    r.Global<&RandByte>("uint8 RandByte(void)");
    r.Global<&zulRand::RandMax>("int RandMax(const int)");
    r.Global<&zulMath::NLerp>("float NLerp(const float, const float, const float)");
    r.Global<&zulMath::Accelerate>("float Accelerate(const float, const float, const float)");
    r.Global<&zulRand::RandFloat>("float RandFloat(void)");
    r.Global<&zulRand::RandCFloat>("float RandCFloat(void)");
    r.Global<&zulRand::RandRange>("float RandRange(const float, const float)");
    // The &out form receives a fresh value, never the caller's, so it can
    // only ever produce a bound; ClampValue is the form that clamps.
    r.Global<&zulMath::Clamp>("void Clamp(float &out, const float, const float)");
    r.Global<&ClampValue>("float ClampValue(const float, const float, const float)");
    r.Global<&zulMath::Lerp>("float Lerp(float, const float, const float)");
    r.Global<&CosTween>("float CosTween(const float)");
    r.Global<&CosArc>("float CosArc(const float)");
    r.Global<&SmoothStep>("float SmoothStep(const float, const float, const float)");
    r.Global<&HermiteBlend>("float HermiteBlend(const float, const float, const float)");
    r.Global<&Min>("float Min(const float, const float)");
    r.Global<&zulMath::Max>("float Max(const float, const float)");
    // Both live in read-only memory: scripts may read them, never assign.
    r.Check(engine->RegisterGlobalProperty("const float pi", const_cast<f32*>(&s_pi)));
    r.Check(engine->RegisterGlobalProperty("const zVec3 vecZero", const_cast<zulVec3*>(&vecZero)));
    r.Check(engine->SetDefaultNamespace(""));
}
