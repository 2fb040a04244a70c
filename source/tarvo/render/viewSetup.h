// The main game view's placement: the view record of the 3D view in the
// window (or the stereo layout), its texture detail thresholds from the
// field of view, and the game renderer's view context 0 sized to it. The
// game renderer runs view_canvas_setup when the window, the UI scale, the
// renderer kind, the field of view or the stereo switch changes.
//
// In software the main view draws into CPU bitmap 3 of the slice set, whose
// two buffers take turns by game frame: before each software frame
// view_use_slice_pixels points the view at the buffer of this frame.
//
// Usage: view_canvas_setup();   // then render_view(nullptr) draws main_view
#pragma once
#include "source/tarvo/render/frsetup.h"

extern ViewRecord* main_view;
// The software view the pointer's picks render into (pickup_width wide, the
// main view's proportions), made with the main view; null before.
extern ViewRecord* pickup_view;
// The online help's scan view: a small pick view (cvar `scan_width` wide,
// the main view's proportions) whose first rectangle holds the main view's
// size; made again with the main view. Null before the first set-up.
extern ViewRecord* scan_view;

// Screen rectangle in window pixels, view rectangle in UI-scaled classic
// pixels.
void view_setup_main(i32 x, i32 y, i32 w, i32 h, i32 vx, i32 vy, i32 vw, i32 vh);
void view_canvas_setup();
// Frees the old scan view and makes a new one for the current main view.
void scan_view_setup();
// True when the view is the software main view bound to CPU bitmap 3; its
// canvas then draws into the bitmap's buffer of the current game frame.
bool view_use_slice_pixels(ViewRecord* view);
// The scale of slice 4 (the weapon hand over the 3D view) from the main
// view's height: over 480 in the full-screen view, else over the normal view
// region's height at the UI scale. The renderer runs it after a field-of-view
// change.
void view_set_slice_scale();
// A new field of view (degrees) for the main view.
void view_set_main_fov(i32 degrees);
// The view ware's black-and-white vision: the grey shade table (or the
// colour one again) lights the software faces and picks the game
// renderer's light tables.
void view_set_bw_vision(bool on);
