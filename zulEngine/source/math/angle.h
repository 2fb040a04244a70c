// zulAngle: an angle in radians kept in [-pi, pi]. Every result is wrapped,
// so differences and interpolations take the short way round.
//
//   zulAngle heading(yaw);
//   f32 turn = heading.Diff(targetYaw);            // signed, shortest
//   f32 next = heading.Interpolate(targetYaw, 0.1f);
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulAngle
{
    f32 angle;

    zulAngle() : angle(0.0f) {}
    zulAngle(f32 radians) : angle(Wrap(radians)) {}

    // Into [-pi, pi] by whole turns of the float32 2*pi.
    static f32 Wrap(f32 v);

    // Shortest signed difference from other to this.
    f32 Diff(f32 other) const;
    f32 Diff(const zulAngle& other) const { return Diff(other.angle); }
    // The fraction t of the way toward target, the short way round.
    f32 Interpolate(f32 target, f32 t) const;

    zulAngle operator+(f32 v) const { return zulAngle(angle + v); }
    zulAngle operator-(f32 v) const { return zulAngle(angle - v); }
    zulAngle operator+(const zulAngle& a) const { return zulAngle(angle + a.angle); }
    zulAngle operator-(const zulAngle& a) const { return zulAngle(angle - a.angle); }
    zulAngle operator-() const { return zulAngle(-angle); }
    zulAngle& operator+=(f32 v) { return *this = *this + v; }
    zulAngle& operator-=(f32 v) { return *this = *this - v; }
    zulAngle& operator+=(const zulAngle& a) { return *this = *this + a; }
    zulAngle& operator-=(const zulAngle& a) { return *this = *this - a; }
    operator f32() const { return angle; }
};
