// Float vectors: zulVec3 (x, y, z; z is up, yaw turns about z) with the
// operations the engine and the scripts use, and zulVec4, four plain floats
// for data handed to the GPU. Lengths and normalisation use the fast inverse
// square root of zmath.h, so their results match what scripts see.
//
//   zulVec3 dir = target - origin;
//   dir.Normalize();
//   f32 yaw = dir.ToYaw();
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulStr;
struct zulQuat;

struct zulVec3
{
    f32 x, y, z;

    zulVec3() : x(0.0f), y(0.0f), z(0.0f) {}
    zulVec3(f32 vx, f32 vy, f32 vz) : x(vx), y(vy), z(vz) {}

    void Set(f32 vx, f32 vy, f32 vz)
    {
        x = vx;
        y = vy;
        z = vz;
    }

    f32 Dot(const zulVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    zulVec3 Cross(const zulVec3& v) const
    {
        return zulVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    f32 UnitSq() const { return x * x + y * y + z * z; }
    // Fast length.
    f32 Unit() const;
    // Scales to unit length in place; a zero vector stays zero.
    zulVec3& Normalize();
    f32 DistanceSq(const zulVec3& v) const;
    // Fast length of the difference.
    f32 Distance(const zulVec3& v) const;
    // atan2(x, y): 0 along +y, positive toward +x; 0 for a vertical vector.
    f32 ToYaw() const;
    // Elevation above the x-y plane; +-pi/2 for a vertical vector.
    f32 ToPitch() const;

    // In place: this + (v - this) * t.
    zulVec3& Lerp(const zulVec3& v, f32 t);
    // In place: quadratic Bezier through this, control, end.
    zulVec3& CubicCurve(const zulVec3& end, f32 t, const zulVec3& control);
    // In place: cubic Bezier through this, control1, control2, end.
    zulVec3& QuadraticCurve(const zulVec3& end, f32 t, const zulVec3& control1, const zulVec3& control2);

    // The rotation that turns the reference axis (0, 1, 0) onto this direction.
    zulQuat ToQuaternion() const;
    zulQuat ToQuat() const;
    // "%f %f %f".
    zulStr ToString() const;

    zulVec3 operator+(const zulVec3& v) const { return zulVec3(x + v.x, y + v.y, z + v.z); }
    zulVec3 operator-(const zulVec3& v) const { return zulVec3(x - v.x, y - v.y, z - v.z); }
    zulVec3 operator*(f32 s) const { return zulVec3(x * s, y * s, z * s); }
    zulVec3 operator-() const { return zulVec3(-x, -y, -z); }
    zulVec3& operator+=(const zulVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    zulVec3& operator-=(const zulVec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    zulVec3& operator*=(f32 s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const zulVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const zulVec3& v) const { return !(*this == v); }

    // Component 0, 1 or 2; other indices assert and give component 0.
    f32 operator[](int index) const;
    f32& operator[](int index);

    // Rotated by the quaternion (row vector times its matrix).
    zulVec3 operator*(const zulQuat& q) const;
    zulVec3& operator*=(const zulQuat& q);
};

struct zulVec4
{
    f32 x, y, z, w;

    zulVec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    zulVec4(f32 vx, f32 vy, f32 vz, f32 vw) : x(vx), y(vy), z(vz), w(vw) {}
};

// (0, 0, 0); scripts see it as vecZero.
extern const zulVec3 vecZero;
