// zulAngle bodies; see angle.h.
#include "zulEngine/source/math/angle.h"

#include <cmath>

#include "zulEngine/source/math/zmath.h"

f32 zulAngle::Wrap(f32 v)
{
    if (!std::isfinite(v))
        return v;
    // Far outside the range one turn per step would take too long (or, once
    // 2*pi falls below the float's spacing, never end): take whole turns off
    // at once first. Ordinary angles go through the loops alone.
    if (std::fabs(v) > 64.0f * zulMath::TWO_PI)
        v = std::fmod(v, zulMath::TWO_PI);
    while (v < -zulMath::PI)
        v += zulMath::TWO_PI;
    while (v > zulMath::PI)
        v -= zulMath::TWO_PI;
    return v;
}

f32 zulAngle::Diff(f32 other) const
{
    return Wrap(angle - Wrap(other));
}

f32 zulAngle::Interpolate(f32 target, f32 t) const
{
    target = Wrap(target);
    const f32 a = angle;
    f32 alternative, direct, wrapped;
    if (a > target)
    {
        alternative = target + zulMath::TWO_PI;
        direct = a - target;
        wrapped = (target + zulMath::TWO_PI) - a;
    }
    else
    {
        alternative = target - zulMath::TWO_PI;
        direct = target - a;
        wrapped = a - (target - zulMath::TWO_PI);
    }
    if (direct > wrapped)
        target = alternative;
    return Wrap(a + (target - a) * t);
}
