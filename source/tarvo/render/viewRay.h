// The world direction through a point of the 3D view: the view's corner
// directions in view axes, interpolated across the view and turned into
// world axes by the last camera angles. Shots, throws and the firing cursor
// aim with it.
//
// Usage:
//   fix dir[3];
//   if (view_point_ray(u, v, dir)) ...   // u, v: 0..1 (16.16) across the view
#pragma once
#include "source/libraries/fixedpoint/fix.h"

// u and v run from the view's left and top edges (0) to its right and
// bottom edges (0x10000). The result is a unit vector.
bool view_point_ray(fix u, fix v, fix out[3]);
// The same for a point of the view region in its own units; false outside.
bool screen_point_to_ray(i32 x, i32 y, fix out[3]);
