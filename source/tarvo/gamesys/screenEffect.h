// The picture screen effect the traps start, and the timers of the traps'
// view effects. The screen effect shows a picture (one for the normal and
// one for the full-screen view) over the 3D view through a one-bit mask
// that static fills pixel by pixel, so the picture dissolves in; once the
// mask is full the effect ends. The view overlay copies the picture through
// view_picture_overlay.
//
// Usage:
//   start_picture_screen_effect();      // trap special function 9
//   step_view_effect_timers(step);      // each tick while time runs
//   step_static_dissolve();             // each tick while time runs
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

// The picture overlay of render mode 0x10000: a picture for the normal and
// one for the full-screen view, and a mask of one bit per pixel (the first
// pixel in the lowest bit) of the pixels copied; the switch copies every
// pixel. The setter keeps pointers: the pictures and mask must outlive the
// mode.
#define VIEW_OVERLAY_MODE_MASK 0x70000u
#define VIEW_OVERLAY_PICTURE 0x10000u
struct ViewPictureOverlay
{
    const GfxBitmap* normal;
    const GfxBitmap* full;
    const u8* mask;
    i32 mask_bytes;
    u8 every_pixel;
};
extern ViewPictureOverlay view_picture_overlay;

#define SCREEN_EFFECT_MASK_BYTES 8000

// Clears the mask, asks for the pictures and puts the overlay mode up; the
// dissolve begins 17 game-time units later.
void start_picture_screen_effect();
// The traps' effect duration and shake count down by the tick's step; at
// their end the colour screens or the shake (effect code) go off. A flash
// steps the view's light offset through its seven phases, 60 units apart.
void step_view_effect_timers(i32 step);
// One step of the dissolve when it is due: random pixels of the border and
// the whole screen fill in; once the mask is full (the saturation counter
// rose) the next due step ends the effect.
void step_static_dissolve();
