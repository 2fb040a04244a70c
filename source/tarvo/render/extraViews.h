// The three extra 3D views: a left and a right side view shown in the two
// multi-function displays, and a rear view on the inventory's view page.
// Each is a view record of its own; in software its canvas is a slice
// bitmap's double buffer, on the GPU a game renderer view context that a
// slice shows.
//
// Usage: game_canvases_create();          // start-up, renderer rebuilds
//        extra_view_expose(mfd, true);    // an MFD shows its 3D view
//        render_extra_views();            // per frame, after the main view
//        game_canvases_free();            // shutdown
#pragma once
#include "source/tarvo/render/frsetup.h"

#define EXTRA_VIEWS 3

extern ViewRecord* extra_views[EXTRA_VIEWS];
extern u8 extra_view_shown[EXTRA_VIEWS];
// Set while any extra view is drawn (the view hardware opens them).
extern u8 extra_views_active;
extern u8 game_canvases_valid;

void create_extra_view(u32 bits, i32 x, i32 y, i32 w, i32 h, i32 index, i32 slice, i32 bitmap, i32 context,
                       i32 fov);
void game_canvases_create();
void game_canvases_free();
void render_extra_views();
// MFD function 8: the MFD's side view shown or not.
void extra_view_expose(i32 mfd, bool on);
