// The screen frame: the art around the 3D view in the normal view, cut into
// thirteen pieces that are placed by the UI anchors and scaled with them, so
// the frame fits any window; the gaps between pieces are tiled with their
// own piece of the art or filled with the art's colour at (2, 2). Rebuilt
// only when the window size or the UI scales change, and uploaded whole as
// the bitmap of slice 4.
//
// Usage: if (screen_frame_outdated()) build_screen_frame();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

#define SCREEN_FRAME_ART 0x269

// Makes a sub-bitmap of a piece; a piece reaching outside the art is
// reported through the assertion handler and clamped into the art.
void frame_sub_bitmap(GfxBitmap* out, const GfxBitmap* art, i32 x, i32 y, i32 w, i32 h);
// Draws the frame of `art` into `window` (the window's size), which must be
// the current canvas.
void screen_frame_compose(GfxCanvas* window, const GfxBitmap* art);
bool screen_frame_outdated();
void build_screen_frame();
