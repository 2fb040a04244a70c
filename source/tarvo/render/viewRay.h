// The world direction through a point of the 3D view: the view's corner
// directions in view axes, interpolated across the view and turned into
// world axes. view_point_ray takes the current camera angles; the screen
// point ray (shots, throws and the firing cursor aim with it) takes the
// corners saved by the last main view drawn, so a monitor or side view
// drawn after it does not turn the aim.
//
// Usage:
//   fix dir[3];
//   if (view_point_ray(u, v, dir)) ...   // u, v: 0..1 (16.16) across the view
#pragma once
#include "source/libraries/fixedpoint/fix.h"

// u and v run from the view's left and top edges (0) to its right and
// bottom edges (0x10000). The result is a unit vector.
bool view_point_ray(fix u, fix v, fix out[3]);
// The same through the saved corners (the current camera before any).
bool saved_view_point_ray(fix u, fix v, fix out[3]);
// A point of the view region in its own units through the saved corners;
// false outside.
bool screen_point_to_ray(i32 x, i32 y, fix out[3]);
// The current view matrix's four corner directions (the 3D library's view
// planes) in map axes (x, y across the map, z up), unit length: (right,
// top), (right, bottom), (left, bottom), (left, top).
void view_corner_rays(double out[4][3]);
// The horizontal sector that holds four corner rays: its middle heading (0
// along +y, 0x4000 along +x) and half its opening; half a turn (a full
// circle) when the rays surround the viewer, as when looking straight down.
void view_cone_sector(const double rays[4][3], FixAngle* heading, FixAngle* half_fov);
// Keeps four corners from view_corner_rays as the saved view cone (main
// views only); forget_view_cone drops it.
void save_view_cone(const double corners[4][3]);
void forget_view_cone();
