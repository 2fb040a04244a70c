// zulQuat: a rotation quaternion (x, y, z, w with w the scalar part). Under
// the engine's row-vector rule a * b applies a first, then b, the same order
// as matrix products.
//
//   zulQuat turn = yaw * pitch;
//   zulVec3 forward = zulVec3(0, 1, 0) * turn;
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulQuat
{
    f32 x, y, z, w;

    zulQuat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    zulQuat(f32 qx, f32 qy, f32 qz, f32 qw) : x(qx), y(qy), z(qz), w(qw) {}

    zulQuat operator+(const zulQuat& q) const { return zulQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
    zulQuat operator-(const zulQuat& q) const { return zulQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
    // The Hamilton product q (x) this.
    zulQuat operator*(const zulQuat& q) const;
};

// (0, 0, 0, 1).
extern const zulQuat quatIdentity;
