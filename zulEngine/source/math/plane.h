// zulPlane: a plane a*x + b*y + c*z + d = 0. The normal (a, b, c) is stored
// first so that Normal() can hand out the same storage as a zulVec3.
//
//   if (wall.PointOnSide(eye) == zulPlane::SIDE_BACK) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/math/vector.h"

struct zulPlane
{
    enum
    {
        SIDE_FRONT = 0,
        SIDE_BACK = 1,
        SIDE_ON = 2
    };

    f32 a, b, c, d;

    zulPlane() : a(0.0f), b(0.0f), c(0.0f), d(0.0f) {}
    zulPlane(f32 pa, f32 pb, f32 pc, f32 pd) : a(pa), b(pb), c(pc), d(pd) {}

    zulVec3& Normal() { return *reinterpret_cast<zulVec3*>(&a); }
    const zulVec3& Normal() const { return *reinterpret_cast<const zulVec3*>(&a); }

    f32 Dot(const zulVec3& v) const { return a * v.x + b * v.y + c * v.z; }
    f32 Distance(const zulVec3& v) const { return a * v.x + b * v.y + c * v.z + d; }
    // SIDE_FRONT, SIDE_BACK or SIDE_ON.
    int PointOnSide(const zulVec3& v) const;
    f32 ToYaw() const { return Normal().ToYaw(); }
};

static_assert(sizeof(zulVec3) == 12 && sizeof(zulPlane) == 16, "zulPlane starts with a zulVec3");
