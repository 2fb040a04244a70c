// Internal declarations shared by the 2D library's source files: the
// routines that the table builder installs and helpers used across files.
// Not for callers outside the library; they go through the tables.
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"

// Pixel address in the current canvas.
inline u8* gfx_pixel_ptr(i32 x, i32 y)
{
    const GfxBitmap& b = gfx_cur_canvas->bm;
    return b.bits + (intptr_t)y * b.row + x;
}
inline i32 gfx_fill_colour(i32 colour)
{
    return gfx_cur_canvas->fill_type == GFX_FILL_SOLID ? (i32)(u8)gfx_cur_canvas->fill_parm : colour;
}

// Pixel entries and primitives (prim.cpp).
int gfx8_put_pixel(i32 colour, i32 x, i32 y);
int gfx8_put_pixel_clipped(i32 colour, i32 x, i32 y);
int gfx8_put_pixel_alt_clipped(i32 colour, i32 x, i32 y);
int gfx8_get_pixel(i32 x, i32 y);
int gfx8_get_pixel_clipped(i32 x, i32 y);
int gfx8_put_rgb_pixel(u32 rgb, i32 x, i32 y);
int gfx8_put_rgb_pixel_clipped(u32 rgb, i32 x, i32 y);
int gfx8_get_rgb_pixel(i32 x, i32 y);
int gfx8_get_rgb_pixel_clipped(i32 x, i32 y);
int gfx8_clear(i32 colour);
int gfx8_fill_pixel(i32 x, i32 y);
int gfx8_fill_pixel_clipped(i32 x, i32 y);
int gfx8_map_colour(i32 value);
int gfx8_init_sub_bitmap(GfxBitmap* sub, i32 x, i32 y, i32 w, i32 h);
int gfx8_fill_rect(i32 x0, i32 y0, i32 x1, i32 y1);
int gfx8_fill_rect_clipped(i32 x0, i32 y0, i32 x1, i32 y1);
int gfx8_box(i32 x0, i32 y0, i32 x1, i32 y1);
int gfx8_box_clipped(i32 x0, i32 y0, i32 x1, i32 y1);
int gfx8_ellipse(i32 x, i32 y, i32 r);
int gfx8_ellipse_clipped(i32 x, i32 y, i32 r);
int gfx8_disc(i32 x, i32 y, i32 r);
int gfx8_disc_clipped(i32 x, i32 y, i32 r);
int gfx8_heightmap_rects(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                         GfxBitmap* heights, i32 cell_w, i32 cell_h);
int gfx8_heightmap_polys(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                         GfxBitmap* heights);
int gfx8_heightmap_shaded(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                          GfxBitmap* heights);

// Pixel writers by fill type.
int gfx_pixel_norm(i32 colour, i32 x, i32 y);
int gfx_pixel_clut(i32 colour, i32 x, i32 y);
int gfx_pixel_xor(i32 colour, i32 x, i32 y);
int gfx_pixel_blend(i32 colour, i32 x, i32 y);
int gfx_pixel_solid(i32 colour, i32 x, i32 y);

// Span rows: fills `row` (9 slots) for fill type `fill`; generic = pixel writer based.
void gfx_build_span_row(GfxFunc* row, i32 fill, bool generic);
// Device slots.
void gfx_build_device_table(GfxFunc* slots);

// Line clipping on 16.16 points; 0 accepted, 16 rejected.
int clip_line_fix(GfxPolyVertex* a, GfxPolyVertex* b);
int clip_line_shaded(GfxPolyVertex* a, GfxPolyVertex* b);
int clip_line_rgb(GfxPolyVertex* a, GfxPolyVertex* b);
void canvas_draw_line(i32 x0, i32 y0, i32 x1, i32 y1);

// Blitters (blit.cpp) and fonts (font.cpp) fill their own entries.
void gfx_install_blit_entries(GfxFunc* table, GfxFunc* fill_table);
void gfx_install_font_entries(GfxFunc* table);
// Polygons, scan drivers, mappers.
void gfx_install_poly_entries(GfxFunc* table);
void gfx_install_scan_slots(GfxFunc* fill_table);
void gfx_install_tmap_slots(GfxFunc* fill_table);
void gfx_install_persp_slots(GfxFunc* fill_table);

// Temporary arena blocks rounded to 8 bytes so that records stay aligned.
void* gfx_tmp_alloc(i32 bytes);
