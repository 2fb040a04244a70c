// The five HUD frame bitmaps: copied from the game screen's art each time a
// mission loads (a mission may bring its own art), and freed before the
// next copy and at the end.
//
// Usage: hud_load_frames();                 // the mission load
//        const GfxBitmap& b = hud_frame_bitmaps[0];
#pragma once
#include "source/libraries/2d/gfx.h"

#define HUD_FRAMES 5

extern GfxBitmap hud_frame_bitmaps[HUD_FRAMES];

void hud_load_frames();
void hud_free_frames();
bool hud_frames_loaded();
