// The vitals bars: health (cyber integrity in cyberspace) and suit energy as
// bars of up to 23 segments with an icon each, drawn every frame into the
// vitals canvas (CPU bitmap 17, shown by slice 18). The segment art is a
// copy of items 7-10 of resource 601, reloaded with each mission.
//
// Usage: vitals_load();   // mission load (vitals_free first)
//        vitals_draw();   // each frame of the game views
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

extern GfxCanvas vitals_canvas;
// Segment counts of the last draw (health, energy).
extern i16 vitals_drawn[2];

// Segments of a 0..255 value (0..23, rounded up).
i32 vitals_segments(i32 value);
void vitals_create_canvas();
void vitals_load();
void vitals_free();
bool vitals_loaded();
void vitals_draw();
void vitals_draw_segments(i32 first, i32 last, i32 row);
