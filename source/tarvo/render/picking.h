// What lies under a point of the 3D view: the view is rendered in pick mode
// on the software path (each face filled with its texture slot + 1, each
// object with its own pick colour, 65 and up) and the pixel under the
// point, or the nearest object pixel on a small spiral around it, names
// the object or the surface.
//
// Usage: u16 r = pick_at_view_point(view, x, y, 0);
//        ObjID o = collect_visible_labelled_objects(scan_view, 0, &describe_object, &fx, &fy);
//        if (r > 0 && r < NUM_OBJECTS) ... an object; (u16)-r ... a surface colour
#pragma once
#include "source/tarvo/render/frsetup.h"

// Set after every pick render.
extern u8 pick_done;

// x, y in the pixels of the view's first rectangle. An object id, else the
// negated colour at the point (0xFFFF - slot for a face in real space,
// 0xFFFF in cyberspace), 0 for a view that cannot be picked.
u16 pick_at_view_point(ViewRecord* view, i32 x, i32 y, i32 flag);

// The same for the main view at a point in classic screen units (the
// pointer): placed in the view region, then scaled to the view's pixels;
// 0 outside the view. The world's pick slot, and the player interface's
// use and look at the pointer (pickScreenPoint.cpp).
ObjID pick_at_screen_point(i32 x, i32 y, i32 layer);

// Renders the scan view in pick mode (view radius `radius` unless 0) and
// returns the most prominent object (at most 8 considered) for which
// `has_text` is true, with its centre as 16.16 fractions of the view; 0
// and the outputs untouched when none. With the pointer's place (two 16.16
// fractions of the view) an object found there as a pick finds it is the
// answer when it has a text, and 0 when it has none.
ObjID collect_visible_labelled_objects(ViewRecord* scan, i32 radius, bool (*has_text)(ObjID), fix* out_x,
                                       fix* out_y, const fix* pointer = nullptr);
