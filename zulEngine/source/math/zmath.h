// Scalar float math of the engine and the scripts: trigonometry wrappers, the
// bit-trick inverse square root, the table arc cosine, easing and clamping
// helpers and an RGB to HSV conversion. The approximations are part of the
// results scripts see, so they must not be swapped for library calls.
//
//   f32 len = v.UnitSq() * zulMath::InvSqrt(v.UnitSq());
//   f32 a = zulMath::ACos(dot);
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulMath
{
constexpr f32 PI = 3.14159265358979323846f;      // 0x40490FDB
constexpr f32 TWO_PI = 6.28318530717958647692f;  // 0x40C90FDB
constexpr f32 HALF_PI = 1.57079632679489661923f; // 1.5707964
constexpr f32 DEG_TO_RAD = 0.017453292f;
constexpr u32 INV_SQRT_MAGIC = 0x5F375A86;
constexpr int ACOS_TABLE_SIZE = 1024;

// Entry i = acos(i / 1023).
extern const f32 ACOS_TABLE[ACOS_TABLE_SIZE];

f32 Sin(f32 x);
f32 Cos(f32 x);
f32 Tan(f32 x);
f32 ATan2(f32 y, f32 x);
// x with the sign bit cleared.
f32 Fabs(f32 x);
f32 Pow(f32 x, f32 y);
f32 Deg2Rad(f32 x);

// Fast 1/sqrt(x): magic-constant guess and one Newton step.
f32 InvSqrt(f32 x);
// x * InvSqrt(x) by the same steps; 0 for 0.
f32 Sqrt(f32 x);
// Arc cosine by linear interpolation in ACOS_TABLE.
f32 ACos(f32 x);

f32 Lerp(f32 a, f32 b, f32 t);
f32 Max(f32 a, f32 b);
// Raises value to min, then lowers it to max (max wins when min > max).
void Clamp(f32& value, f32 min, f32 max);
// Steps current toward target by step without passing it.
f32 IncMax(f32 current, f32 step, f32 target);
// Moves current toward target by the fraction t of the distance, never past it.
f32 NLerp(f32 current, f32 t, f32 target);
// Adds acceleration to speed within +-limit; braking against the motion is 1.5 times as strong.
f32 Accelerate(f32 speed, f32 acceleration, f32 limit);
// rgb: three bytes r, g, b. hue in [0, 1), saturation and value in [0, 1].
void RGBToHSV(const u8* rgb, f32& hue, f32& saturation, f32& value);
} // namespace zulMath
