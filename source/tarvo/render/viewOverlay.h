// What views draw over or instead of their 3D picture: the view-effect
// canvas (CPU bitmap 29, shown by slice 31) with the effect codes of the
// render flags (scroll, damage static, bands, full noise) and the
// custom-draw screens (noise or a colour in place of the scene). Installed
// as the post-draw and custom-draw hooks of every view.
//
// Usage:
//   view_effect_canvas_setup(268, 108);   // with the view's placement
//   render_context.hooks.post_draw = &draw_view_effects;
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

extern GfxCanvas view_effect_canvas;

// Makes the canvas over CPU bitmap 29 at the view's size in classic units
// (the width rounded up to a multiple of 4).
void view_effect_canvas_setup(i32 width, i32 height);
// Once per frame: the canvas cleared to colour 0 and its slice shown.
void begin_view_overlay();
// A new frame may begin the canvas again.
void end_view_overlay_frame();
void draw_view_effects(GfxCanvas* screen, GfxCanvas* canvas, i32 x, i32 y, u32 flags);
void draw_view_custom(GfxCanvas* canvas, u32 flags);
