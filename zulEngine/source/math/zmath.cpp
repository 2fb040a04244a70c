// Scalar math bodies; see zmath.h.
#include "zulEngine/source/math/zmath.h"

#include <cmath>
#include <cstring>

namespace
{
inline u32 Bits(f32 v)
{
    u32 b;
    // memcpy copies the bit pattern without breaking the aliasing rules, as a pointer cast would.
    memcpy(&b, &v, sizeof(b));
    return b;
}

inline f32 FromBits(u32 b)
{
    f32 v;
    memcpy(&v, &b, sizeof(v));
    return v;
}
} // namespace

f32 zulMath::Sin(f32 x)
{
    return std::sin(x);
}

f32 zulMath::Cos(f32 x)
{
    return std::cos(x);
}

f32 zulMath::Tan(f32 x)
{
    return std::tan(x);
}

f32 zulMath::ATan2(f32 y, f32 x)
{
    return std::atan2(y, x);
}

f32 zulMath::Fabs(f32 x)
{
    return FromBits(Bits(x) & 0x7FFFFFFFu);
}

f32 zulMath::Pow(f32 x, f32 y)
{
    return std::pow(x, y);
}

f32 zulMath::Deg2Rad(f32 x)
{
    return x * DEG_TO_RAD;
}

// Halving the bits halves the exponent, and subtracting from the constant negates it, which gives
// a first guess; the Newton step refines it. For x = 4 the guess is about 0.4831 and the result
// about 0.4992, where the exact value is 0.5. x must not be negative.
f32 zulMath::InvSqrt(f32 x)
{
    const f32 y = FromBits(INV_SQRT_MAGIC - (Bits(x) >> 1));
    return (1.5f - y * y * (x * 0.5f)) * y;
}

f32 zulMath::Sqrt(f32 x)
{
    const f32 y = FromBits(INV_SQRT_MAGIC - (Bits(x) >> 1));
    return (1.5f - y * y * (x * 0.5f)) * y * x;
}

f32 zulMath::ACos(f32 x)
{
    // Scales to table positions: 0.5 becomes 511.5, halfway between entries 511 and 512.
    const f32 f = Fabs(x) * 1023.0f;
    // Also catches NaN and values too large to convert to an index.
    if (!(f < 1023.0f))
        return x < 0.0f ? PI : 0.0f;
    const int i = static_cast<int>(f);
    if (i > 1022)
        return x < 0.0f ? PI : 0.0f;
    // f is below 1023 here, so i + 1 is at most 1023, the last entry.
    const f32 v = ACOS_TABLE[i] + (ACOS_TABLE[i + 1] - ACOS_TABLE[i]) * (f - static_cast<f32>(i));
    // The table holds acos for 0..1 only; negative x uses acos(-x) = pi - acos(x).
    return x < 0.0f ? PI - v : v;
}

f32 zulMath::Lerp(f32 a, f32 b, f32 t)
{
    // t is not clamped, so values outside 0..1 extrapolate.
    return (b - a) * t + a;
}

f32 zulMath::Max(f32 a, f32 b)
{
    return a > b ? a : b;
}

void zulMath::Clamp(f32& value, f32 min, f32 max)
{
    // A NaN value fails both comparisons and passes through unchanged.
    if (min > value)
        value = min;
    if (max < value)
        value = max;
}

// step is an unsigned distance whose direction comes from target: from 10 toward 4 by 4 gives 6,
// then 4. A negative step would lead away from target.
f32 zulMath::IncMax(f32 current, f32 step, f32 target)
{
    if (target > current)
    {
        const f32 v = current + step;
        return v < target ? v : target;
    }
    if (current > target)
    {
        const f32 v = current - step;
        return v > target ? v : target;
    }
    return current;
}

f32 zulMath::NLerp(f32 current, f32 t, f32 target)
{
    // Returned directly because current + (target - current) can miss target by a rounding error.
    if (t == 1.0f)
        return target;
    // d carries the sign of the direction, so both branches add it and differ only in which side
    // they stop on. A t above 1 ends at target.
    const f32 d = (target - current) * t;
    if (target > current)
    {
        const f32 v = current + d;
        return v < target ? v : target;
    }
    if (current > target)
    {
        const f32 v = current + d;
        return v > target ? v : target;
    }
    return current;
}

f32 zulMath::Accelerate(f32 speed, f32 acceleration, f32 limit)
{
    if (acceleration < 0.0f && speed <= -limit)
        return -limit;
    if (acceleration > 0.0f && speed >= limit)
        return limit;
    // With speed 10 and acceleration -2 the change becomes -3, giving 7.
    if ((speed < 0.0f && acceleration > 0.0f) || (speed > 0.0f && acceleration < 0.0f))
        acceleration *= 1.5f;
    const f32 s = speed + acceleration;
    // Only the limit on the side of the push is checked from here on.
    if (acceleration < 0.0f)
        return s > -limit ? s : -limit;
    return s < limit ? s : limit;
}

void zulMath::RGBToHSV(const u8* rgb, f32& hue, f32& saturation, f32& value)
{
    int maxc = rgb[0], minc = rgb[0];
    for (int i = 1; i < 3; ++i)
    {
        if (rgb[i] > maxc)
            maxc = rgb[i];
        if (rgb[i] < minc)
            minc = rgb[i];
    }
    f32 v = static_cast<f32>(maxc) / 255.0f;
    const f32 m = static_cast<f32>(minc) / 255.0f;
    f32 s = 0.0f;
    if (Fabs(v) < 1e-5f)
        v = 0.0f;
    else
        s = (v - m) / v;
    f32 h = 0.0f;
    // Grey has no hue and stays 0; the other branch would divide by v - m, which is 0 for it.
    if (Fabs(s) < 1e-5f)
        s = 0.0f;
    else
    {
        const f32 r = static_cast<f32>(rgb[0]) / 255.0f;
        const f32 g = static_cast<f32>(rgb[1]) / 255.0f;
        const f32 b = static_cast<f32>(rgb[2]) / 255.0f;
        const f32 rc = (v - r) / (v - m);
        const f32 gc = (v - g) / (v - m);
        const f32 bc = (v - b) / (v - m);
        // The largest component picks the sector: red gives -1..1, green 1..3 and blue 3..5, in
        // units of 60 degrees.
        if (Fabs(r - v) < 1e-5f)
            h = bc - gc;
        else if (Fabs(g - v) < 1e-5f)
            h = 2.0f + rc - bc;
        else if (Fabs(b - v) < 1e-5f)
            h = 4.0f + gc - rc;
        h *= 60.0f;
        // Reds leaning to blue come out negative: (255, 0, 128) gives about -30.1, which becomes
        // 329.9 degrees and a hue near 0.916.
        if (h < 0.0f)
            h += 360.0f;
    }
    hue = h / 360.0f;
    saturation = s;
    value = v;
}
