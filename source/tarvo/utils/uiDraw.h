// UI-scaled drawing: every operation takes classic 320 x 200 coordinates
// and draws through the current canvas's function table, scaled by the
// current UI scale mode when ui_scale_applies says so (uiScale.h), plain
// otherwise. Strings in the game fonts 603 and 607 are drawn in their
// high-resolution fonts (1840-1844) when scaled; other fonts are stretched.
//
// Usage: canvas_select(&hud); hud.font = font; hud.colour = 2;
//        ui_draw_string_outlined("Radiation", 10, 7, 1);
//        ui_fill_rect(2, 7, 8, 24);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

#define UI_FONT_SMALL 603
#define UI_FONT_LARGE 607

// 1: the positions given to ui_draw_string_outlined are classic units;
// 0: canvas pixels (callers that work in pixels clear it around a call).
extern u8 ui_outline_units_classic;

// The font of a loaded font resource, null when it is not loaded.
GfxFont* ui_font_if_loaded(u16 id);
// The high-resolution substitute of a game font in the current mode, or 0.
u16 ui_hires_font_id(u16 font_id);

void ui_draw_string(const char* text, i32 x, i32 y);
// The size of a text as ui_draw_string draws it with the canvas's font, in
// the units it takes (classic units when scaled, rounded up): a game font is
// measured in the high-resolution font that draws it, so clips and right
// alignments made from the size hold the whole text.
void ui_string_size(const char* text, i32* w, i32* h);
// Word-wraps a text in place to a width in those units, in the font that
// draws it, so that a wrapped line is never wider when drawn.
i32 ui_wrap_string(char* text, i32 width);
void ui_draw_string_hires(const char* text, i32 x, i32 y);
void ui_draw_string_outlined(const char* text, i32 x, i32 y, i32 outline_colour);
void ui_draw_bitmap(GfxBitmap* bm, i32 x, i32 y);
void ui_draw_bitmap_at(GfxBitmap* bm, i32 x, i32 y);
void ui_draw_bitmap_stretched(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h);
i32 ui_fill_rect(i32 x0, i32 y0, i32 x1, i32 y1);
void ui_draw_box(i32 x0, i32 y0, i32 x1, i32 y1);
// ui_fill_rect and ui_draw_box in a colour, which the canvas keeps.
void ui_fill_rect_colour(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1);
void ui_draw_box_colour(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1);
void ui_set_clip_rect(i32 x0, i32 y0, i32 x1, i32 y1);
void ui_draw_line(i32 x0, i32 y0, i32 x1, i32 y1);
void ui_draw_line_fix(fix x0, fix y0, fix x1, fix y1);
void ui_draw_hline(i32 x0, i32 y, i32 x1);
void ui_draw_vline(i32 x, i32 y0, i32 y1);
void ui_draw_disc(i32 x, i32 y, i32 d);
void ui_draw_pixel(i32 colour, i32 x, i32 y);
void ui_draw_thick_line(i32 y0, i32 y1);
// Sets the canvas font to a font resource and draws a string item.
void ui_draw_res_string(u16 font_id, u32 string_ref, i32 x, i32 y);

// Nearest-pixel stretch of an opaque 8-bit bitmap into the current 8-bit
// canvas (normal fill, rectangular clip): the fast path of the frame and
// panel art. False, drawing nothing, when the bitmaps or the canvas need the
// general path.
bool ui_stretch_flat8(const GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h);
