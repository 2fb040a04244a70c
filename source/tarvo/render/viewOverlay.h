// What views draw over or instead of their 3D picture: the view-effect
// canvas (CPU bitmap 29, shown by slice 31) with the effect codes of the
// render flags (scroll, damage static, bands, full noise), the picture
// overlay the traps put up, and the custom-draw screens (noise or a colour
// in place of the scene); over the main view also the weapon hand (slice
// 4 on bitmap 23), the beam (slice 24) and the HUD's overlay. Every new view
// draws them as its post-draw and custom-draw functions. The frame's noise
// bitmap for broken screens comes from here too.
//
// Usage:
//   view_effect_canvas_setup(268, 108);   // with the view's placement
//   draw_view_effects(screen, &v->canvas, v->x, v->y, flags);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/gamesys/screenEffect.h"
#include "zulEngine/source/common/ztypes.h"

extern GfxCanvas view_effect_canvas;
// The HUD's overlay over the main view (CPU bitmap 28, shown by slice 30
// over the view's screen area): status lines and look-at labels.
extern GfxCanvas hud_overlay_canvas;

// Makes the canvas over CPU bitmap 29 at the view's size in classic units
// (the width rounded up to a multiple of 4).
void view_effect_canvas_setup(i32 width, i32 height);
// Remakes the HUD overlay canvas for a main view of w x h window pixels:
// as high as the view at the interface's scale (so its text, drawn in the
// 640 x 480 fonts, is as large as the rest of the interface's), as wide as
// the view's shape asks, rounded up to a multiple of 4. Called by
// view_setup_main, so a resized window gets a canvas of its own size.
void hud_overlay_canvas_setup(i32 w, i32 h);
// Once per frame: the canvas cleared to colour 0 and its slice shown.
void begin_view_overlay();
// A new frame may begin the canvas again.
void end_view_overlay_frame();
void draw_view_effects(GfxCanvas* screen, GfxCanvas* canvas, i32 x, i32 y, u32 flags);
// The main views' part of the post-draw: the weapon hand and beam, then
// the HUD's overlay (through the player interface).
void draw_main_view_overlay(i32 x);

// The picture overlay (render mode 0x10000) copied into the canvas: the
// picture of the current view through the mask, or all of it now and then.
void copy_view_picture_overlay(u8* pixels, i32 width, i32 height);
// The screen effect's pictures: resource 618 item 1 for the normal view,
// item 0 for the full screen, copied (the trap's call table asks for them).
void load_screen_effect_pictures();

// The frame's 32 x 32 noise bitmap from the bitmap cache (made and filled
// at the first call of a frame), with its atlas entry; null when the cache
// refuses it.
struct vdAtlasEntry;
GfxBitmap* get_noise_bitmap(const vdAtlasEntry** entry);
void draw_view_custom(GfxCanvas* canvas, u32 flags);
// Hands the trap actions the screen-effect picture loader.
void install_screen_effect_calls();
