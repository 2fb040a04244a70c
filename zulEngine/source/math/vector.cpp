// zulVec3 bodies; see vector.h.
#include "zulEngine/source/math/vector.h"

#include <cmath>
#include <cstdio>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/zmath.h"

const zulVec3 vecZero(0.0f, 0.0f, 0.0f);

namespace
{
const zulVec3 s_referenceAxis(0.0f, 1.0f, 0.0f);
const zulVec3 s_fallbackAxis(1.0f, 0.0f, 0.0f);

// Normalised with the exact square root; a zero vector stays zero.
zulVec3 ExactUnit(const zulVec3& v)
{
    // Uses std::sqrt because the approximate zulMath::Sqrt would leave the length slightly off 1
    // and shift the angle ToQuaternion derives from it.
    const f32 len = std::sqrt(v.UnitSq());
    if (len == 0.0f)
        return v;
    return zulVec3(v.x / len, v.y / len, v.z / len);
}

// a x b written out in the order the reference rotation uses.
zulVec3 CrossInto(const zulVec3& d, const zulVec3& r)
{
    return zulVec3(r.z * d.y - r.y * d.z, r.x * d.z - r.z * d.x, r.y * d.x - r.x * d.y);
}
} // namespace

f32 zulVec3::Unit() const
{
    return zulMath::Sqrt(UnitSq());
}

zulVec3& zulVec3::Normalize()
{
    // For a zero vector InvSqrt(0) is large but finite, about 2e19, so the products below are 0
    // and not NaN.
    const f32 s = zulMath::InvSqrt(UnitSq());
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

f32 zulVec3::DistanceSq(const zulVec3& v) const
{
    return (*this - v).UnitSq();
}

f32 zulVec3::Distance(const zulVec3& v) const
{
    return zulMath::Sqrt(DistanceSq(v));
}

f32 zulVec3::ToYaw() const
{
    // Tests only the horizontal part, so a vector straight up or down gets yaw 0 whatever its z.
    if (x * x + y * y == 0.0f)
        return 0.0f;
    return std::atan2(x, y);
}

f32 zulVec3::ToPitch() const
{
    const f32 h2 = x * x + y * y;
    // A zero vector takes this branch as well and gives -pi/2, since z > 0 is false.
    if (h2 == 0.0f)
        return z > 0.0f ? zulMath::HALF_PI : -zulMath::HALF_PI;
    return std::atan2(z, zulMath::Sqrt(h2));
}

zulVec3& zulVec3::Lerp(const zulVec3& v, f32 t)
{
    x += (v.x - x) * t;
    y += (v.y - y) * t;
    z += (v.z - z) * t;
    return *this;
}

zulVec3& zulVec3::CubicCurve(const zulVec3& end, f32 t, const zulVec3& control)
{
    const f32 u = 1.0f - t;
    // The weights add up to (u + t) squared, which is 1, so the curve starts at this and finishes
    // at end. At t = 0.5 they are 0.25, 0.5 and 0.25.
    const f32 a = u * u, b = 2.0f * u * t, c = t * t;
    *this = *this * a + control * b + end * c;
    return *this;
}

zulVec3& zulVec3::QuadraticCurve(const zulVec3& end, f32 t, const zulVec3& control1, const zulVec3& control2)
{
    const f32 u = 1.0f - t;
    // Weights of the four points; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const f32 a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    *this = *this * a + control1 * b + control2 * c + end * d;
    return *this;
}

// Takes the axis from the cross product with the reference axis and the angle from its length. The
// direction (1, 0, 0) gives axis (0, 0, 1) and theta pi/2, hence about (0, 0, 0.707, 0.707), and
// (0, 1, 0) times that is (1, 0, 0) again.
zulQuat zulVec3::ToQuaternion() const
{
    const zulVec3 d = ExactUnit(*this);
    const zulVec3 r = ExactUnit(s_referenceAxis);
    zulVec3 axis = CrossInto(d, r);
    const f32 axisLen = std::sqrt(axis.UnitSq());
    // Rounding can push the length just above 1, where asin would return NaN.
    f32 theta = std::asin(axisLen < 1.0f ? axisLen : 1.0f);
    // asin covers 0 to pi/2 only; a negative dot product shows the angle is the obtuse one with
    // the same sine.
    if (r.Dot(d) < 0.0f)
        theta = zulMath::PI - theta;
    // A zero vector also ends here: its cross product is zero, so theta is 0.
    if (theta < 1e-7f)
        return quatIdentity;
    if (zulMath::PI - theta < 1e-7f)
    {
        // Opposite directions: any axis across d will do.
        axis = CrossInto(d, s_fallbackAxis);
        if (axis.UnitSq() < 1e-7f)
            axis = s_referenceAxis;
    }
    // The cross product's length is the sine of the angle, so it must be scaled to 1 before it can
    // serve as an axis.
    axis = ExactUnit(axis);
    const f32 s = std::sin(theta * 0.5f);
    return zulQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(theta * 0.5f));
}

zulQuat zulVec3::ToQuat() const
{
    return ToQuaternion();
}

zulStr zulVec3::ToString() const
{
    // The longest float prints as 47 characters with %f, so three of them, two spaces and the
    // terminator take 144 bytes.
    char text[160];
    snprintf(text, sizeof(text), "%f %f %f", x, y, z);
    return zulStr(text);
}

f32& zulVec3::operator[](int index)
{
    zulAssert(index >= 0 && index < 3);
    if (index == 1)
        return y;
    if (index == 2)
        return z;
    return x;
}

f32 zulVec3::operator[](int index) const
{
    // The same pick; nothing is written through it.
    return const_cast<zulVec3&>(*this)[index];
}

zulVec3 zulVec3::operator*(const zulQuat& q) const
{
    // The sums below are the columns of zulMatrix(q) written out, so the two must change together.
    // As there, a quaternion that is not of unit length scales the vector by its squared length.
    const f32 xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
    const f32 xy = 2.0f * q.x * q.y, xz = 2.0f * q.x * q.z, yz = 2.0f * q.y * q.z;
    const f32 wx = 2.0f * q.w * q.x, wy = 2.0f * q.w * q.y, wz = 2.0f * q.w * q.z;
    return zulVec3(x * (ww + xx - yy - zz) + y * (xy + wz) + z * (xz - wy),
                   x * (xy - wz) + y * (ww - xx + yy - zz) + z * (wx + yz),
                   x * (wy + xz) + y * (yz - wx) + z * (ww - xx - yy + zz));
}

zulVec3& zulVec3::operator*=(const zulQuat& q)
{
    *this = *this * q;
    return *this;
}
