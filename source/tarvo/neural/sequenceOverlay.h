// The timed sequences over the main view, drawn each frame into the HUD's
// overlay canvas after its status lines: the revival text after a death,
// the closing sequence's texts and count, and the final countdown. Also the
// main view's HUD draw the view's post-draw asks for through the player
// interface table.
//
// Usage: main_view_hud_draw();   // once per frame of a main view
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define VIEW_SEQUENCE_COUNTDOWN 0x400
// Game time of the end of the countdown.
#define COUNTDOWN_END_TIME 7056000u

// Draws the running sequence into the current canvas; the closing sequence
// steps here by whole seconds since it began.
void draw_sequence_overlay();
// The HUD's overlay text, a running sequence over it, and the full-screen
// HUD parts in the full-screen view.
void main_view_hud_draw();
// Where the labelled-object box of an object lies this frame (16.16
// fractions of the view); false when it has none.
bool object_box_centre(i16 id, i32* fx, i32* fy);
