/*
 * Draws text, bitmaps, boxes and lines on gfx_cur_canvas, first turning classic units into canvas
 * pixels when ui_scale_applies accepts that kind of drawing. The drawing itself goes through the
 * canvas and device function tables. Text passes from ui_draw_string to ui_draw_string_hires,
 * which picks a high-resolution font or stretches the canvas's own; measuring and wrapping choose
 * the font the same way, so their results match what is drawn. The canvas's font, colour and clip
 * box are shared state: some calls restore what they change, while others leave it set.
 */
#include "source/tarvo/utils/uiDraw.h"

#include <cstring>
#include <vector>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/utils/uiScale.h"

u8 ui_outline_units_classic = 1;

namespace
{
// Factors are 16.16 fixed point and the shift rounds down: 3 at a factor of 1.5 gives 4. The
// 64-bit product keeps large coordinates from overflowing.
i32 Sx(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_X)) >> 16);
}
i32 Sy(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_Y)) >> 16);
}
// Adding one half before the shift rounds to the nearest pixel: 3 at a factor of 1.5 gives 5 where
// Sx gives 4.
i32 RoundX(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_X) + 0x8000) >> 16);
}
i32 RoundY(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_Y) + 0x8000) >> 16);
}

// Classic-unit coordinates as canvas pixels while the UI scale applies to
// this kind of drawing (force): a point, two points (or a point and a
// size), or a lone coordinate across or down.
void ScalePoint(u8 force, i32& x, i32& y)
{
    if (ui_scale_applies(force))
    {
        x = Sx(x);
        y = Sy(y);
    }
}
void ScaleRect(u8 force, i32& x0, i32& y0, i32& x1, i32& y1)
{
    ScalePoint(force, x0, y0);
    ScalePoint(force, x1, y1);
}
void ScaleX(u8 force, i32& x)
{
    if (ui_scale_applies(force))
        x = Sx(x);
}
void ScaleY(u8 force, i32& y)
{
    if (ui_scale_applies(force))
        y = Sy(y);
}

// Draws nothing when the canvas has no font. The position is already in canvas pixels.
void PlainString(const char* text, i32 x, i32 y)
{
    if (gfx_cur_canvas->font)
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(gfx_cur_canvas->font, text, x, y);
}

// The slot must match the vertices: GFX_DEV_CLIPPED_INT_LINE gets whole pixels and
// GFX_DEV_CLIPPED_LINE fixed-point values.
void ColourLine(GfxPolyVertex* a, GfxPolyVertex* b, i32 device_slot)
{
    GFX_DEVICE(device_slot, GfxLineFn)(gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm, a, b);
}
} // namespace

// An id past the table gives null instead of an out-of-range read. The font still belongs to the
// resource table.
GfxFont* ui_font_if_loaded(u16 id)
{
    if (id >= RES_MAX_IDS)
        return nullptr;
    return (GfxFont*)res_desc_table[id].data;
}

// In mode 2 the small font maps to 1840 and the large one to 1842. Mode 1 has a substitute for the
// small font only.
u16 ui_hires_font_id(u16 font_id)
{
    const u8 m = ui_scale_mode;
    if (font_id == UI_FONT_SMALL)
        return m == 1 ? 1844 : (m == 2 || m == 3) ? 1840 : m == 4 ? 1841 : 0;
    if (font_id == UI_FONT_LARGE)
        return (m == 2 || m == 3) ? 1842 : m == 4 ? 1843 : 0;
    return 0;
}

void ui_draw_string(const char* text, i32 x, i32 y)
{
    if (!text || !*text)
        return;
    // ui_draw_string_hires takes canvas pixels, so the position is scaled here, once.
    if (ui_scale_applies(UI_FORCE_DRAW))
        ui_draw_string_hires(text, Sx(x), Sy(y));
    else
        PlainString(text, x, y);
}

namespace
{
// The loaded high-resolution font that draws a game font in the current
// mode, or null (the font is then stretched).
GfxFont* HiresSubstitute(const GfxFont* own)
{
    if (ui_scale_mode == 0 || ui_scale_mode > 4 || !own)
        return nullptr;
    u16 id = 0;
    // The font is recognised by its address, so it must be the loaded resource itself; a copy of
    // the same font would not match.
    if (own == ui_font_if_loaded(UI_FONT_SMALL))
        id = UI_FONT_SMALL;
    else if (own == ui_font_if_loaded(UI_FONT_LARGE))
        id = UI_FONT_LARGE;
    return id ? ui_font_if_loaded(ui_hires_font_id(id)) : nullptr;
}

// Canvas pixels back to classic units, rounded up.
i32 Unscale(i32 v, fix factor)
{
    // Rounding up keeps the whole text inside the reported size: 5 pixels at a factor of 2.0 give
    // 3 units, since 2 would cover only 4 pixels. A factor that is not positive returns v
    // unchanged and avoids a division by zero.
    return factor > 0 ? (i32)(((i64)v * 0x10000 + factor - 1) / factor) : v;
}
} // namespace

void ui_string_size(const char* text, i32* w, i32* h)
{
    *w = *h = 0;
    GfxCanvas* c = gfx_cur_canvas;
    if (!c || !c->font || !text || !*text)
        return;
    // Must make the same choice as ui_draw_string_hires, or the size would describe another font
    // than the one drawn.
    GfxFont* hires = ui_scale_applies(UI_FORCE_DRAW) ? HiresSubstitute(c->font) : nullptr;
    if (!hires)
    {
        // A font without a substitute is stretched by the scale factors when drawn, so its own
        // size already is in classic units.
        font_string_size(c->font, text, w, h);
        return;
    }
    font_string_size(hires, text, w, h);
    *w = Unscale(*w, ui_factor(UI_SCALE_X));
    *h = Unscale(*h, ui_factor(UI_SCALE_Y));
}

i32 ui_wrap_string(char* text, i32 width)
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!c || !c->font || !text)
        return 0;
    GfxFont* hires = ui_scale_applies(UI_FORCE_DRAW) ? HiresSubstitute(c->font) : nullptr;
    if (!hires)
        return font_wrap_string(c->font, text, width);
    // The substitute font is measured in canvas pixels, so the width is converted as well, rounded
    // down so that lines do not come out too wide.
    return font_wrap_string(hires, text, Sx(width));
}

// Takes canvas pixels. In mode 0 it draws plainly, with a substitute font it draws at that font's
// own size, and otherwise it stretches the canvas's font.
void ui_draw_string_hires(const char* text, i32 x, i32 y)
{
    GfxCanvas* c = gfx_cur_canvas;
    GfxFont* own = c->font;
    if (ui_scale_mode == 0 || !own)
    {
        PlainString(text, x, y);
        return;
    }
    if (GfxFont* hires = HiresSubstitute(own))
    {
        // PlainString draws with the canvas's font, so the substitute is swapped in for one call
        // and the caller's font put back.
        c->font = hires;
        PlainString(text, x, y);
        c->font = own;
        return;
    }
    i32 w = 0, h = 0;
    font_string_size(own, text, &w, &h);
    // The target size is the text's own size scaled: 40 by 6 at a factor of 2.0 is drawn 80 by 12.
    GFX_ENTRY(CANVAS_OP_SCALE_STRING_CLIPPED, GfxScaleStringFn)(own, text, x, y, Sx(w), Sy(h));
    c->font = own;
}

// Draws the text eight times in the outline colour, shifted one pixel each way, then once on top
// in the canvas's colour.
void ui_draw_string_outlined(const char* text, i32 x, i32 y, i32 outline_colour)
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!text || !*text)
        return;
    i16 kind = 0;
    // The kind is read from the first 16 bits of the font data.
    if (c->font)
        kind = *(const i16*)c->font;
    // Outline colour 0 means no outline, and fonts of the colour kind are drawn without one too.
    if (outline_colour == 0 || kind == GFX_FONT_COLOUR_KIND)
    {
        ui_draw_string(text, x, y);
        return;
    }
    static const i8 kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}};
    const i32 colour = c->colour;
    const bool scaled = ui_scale_mode > 0 && ui_scale_applies(UI_FORCE_OUTLINE) != 0;
    // Converted before the shifts are added, so the outline stays one canvas pixel wide at each
    // scale. With the flag clear, the position already is in canvas pixels.
    if (scaled && ui_outline_units_classic)
    {
        x = Sx(x);
        y = Sy(y);
    }
    c->colour = outline_colour;
    for (const auto& d : kAround)
    {
        if (scaled)
            ui_draw_string_hires(text, x + d[0], y + d[1]);
        else
            PlainString(text, x + d[0], y + d[1]);
    }
    // The text's colour must be back before the last draw, which covers the middle of the outline
    // copies.
    c->colour = colour;
    if (scaled)
        ui_draw_string_hires(text, x, y);
    else
        PlainString(text, x, y);
}

void ui_draw_bitmap(GfxBitmap* bm, i32 x, i32 y)
{
    // The unscaled size is passed on, because the stretched version scales position and size
    // itself.
    if (ui_scale_applies(UI_FORCE_DRAW))
        ui_draw_bitmap_stretched(bm, x, y, bm->w, bm->h);
    else
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
}

// Scales only the position; the bitmap keeps its own pixel size.
void ui_draw_bitmap_at(GfxBitmap* bm, i32 x, i32 y)
{
    ScalePoint(UI_FORCE_DRAW, x, y);
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
}

void ui_draw_bitmap_stretched(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h)
{
    ScaleRect(UI_FORCE_DRAW, x, y, w, h);
    // When the scaled size equals the bitmap's own, the plain draw gives the result without
    // stretching.
    if (w == bm->w && h == bm->h)
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
    else
        GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * bm->type + 1, GfxScaleFn)(bm, x, y, w, h);
}

// Both corners round down by the same rule, so rectangles that share an edge in classic units
// still meet when scaled.
i32 ui_fill_rect(i32 x0, i32 y0, i32 x1, i32 y1)
{
    ScaleRect(UI_FORCE_DRAW, x0, y0, x1, y1);
    return GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

// Corners round to the nearest pixel here, unlike the fill, which rounds down.
void ui_draw_box(i32 x0, i32 y0, i32 x1, i32 y1)
{
    if (ui_scale_applies(UI_FORCE_DRAW))
    {
        x0 = RoundX(x0);
        y0 = RoundY(y0);
        x1 = RoundX(x1);
        y1 = RoundY(y1);
    }
    GFX_ENTRY(CANVAS_OP_BOX_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

void ui_fill_rect_colour(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    gfx_cur_canvas->colour = colour;
    ui_fill_rect(x0, y0, x1, y1);
}

void ui_draw_box_colour(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    gfx_cur_canvas->colour = colour;
    ui_draw_box(x0, y0, x1, y1);
}

// Scaled under its own force kind, UI_FORCE_CLIP, not that of drawing. The box is held to the
// canvas bitmap because clipped drawing relies on it: ui_stretch_flat8 writes up to these edges
// with no further check.
void ui_set_clip_rect(i32 x0, i32 y0, i32 x1, i32 y1)
{
    ScaleRect(UI_FORCE_CLIP, x0, y0, x1, y1);
    GfxCanvas* c = gfx_cur_canvas;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > c->bm.w)
        x1 = c->bm.w;
    if (y1 > c->bm.h)
        y1 = c->bm.h;
    c->clip_left = gfx_int_fix(x0);
    c->clip_top = gfx_int_fix(y0);
    c->clip_right = gfx_int_fix(x1);
    c->clip_bottom = gfx_int_fix(y1);
}

void ui_draw_line(i32 x0, i32 y0, i32 x1, i32 y1)
{
    ScaleRect(UI_FORCE_DRAW, x0, y0, x1, y1);
    GfxPolyVertex a = {x0, y0, 0, 0, 0, 0}, b = {x1, y1, 0, 0, 0, 0};
    ColourLine(&a, &b, GFX_DEV_CLIPPED_INT_LINE);
}

void ui_draw_line_fix(fix x0, fix y0, fix x1, fix y1)
{
    if (ui_scale_applies(UI_FORCE_DRAW))
    {
        const fix fx = ui_factor(UI_SCALE_X), fy = ui_factor(UI_SCALE_Y);
        x0 = (fix)(((i64)x0 * fx) >> 16);
        y0 = (fix)(((i64)y0 * fy) >> 16);
        x1 = (fix)(((i64)x1 * fx) >> 16);
        y1 = (fix)(((i64)y1 * fy) >> 16);
    }
    GfxPolyVertex a = {x0, y0, 0, 0, 0, 0}, b = {x1, y1, 0, 0, 0, 0};
    ColourLine(&a, &b, GFX_DEV_CLIPPED_LINE);
}

void ui_draw_hline(i32 x0, i32 y, i32 x1)
{
    ScalePoint(UI_FORCE_DRAW, x0, y);
    ScaleX(UI_FORCE_DRAW, x1);
    GFX_DEVICE(GFX_DEV_CLIPPED_HLINE, GfxHLineFn)
    (x0, y, x1, gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm);
}

void ui_draw_vline(i32 x, i32 y0, i32 y1)
{
    ScalePoint(UI_FORCE_DRAW, x, y0);
    ScaleY(UI_FORCE_DRAW, y1);
    GFX_DEVICE(GFX_DEV_CLIPPED_VLINE, GfxVLineFn)
    (x, y0, y1, gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm);
}

// d is the full width, halved for the call after scaling: 5 at a factor of 1.5 becomes 7, then a
// radius of 3. Only the horizontal factor sizes the disc.
void ui_draw_disc(i32 x, i32 y, i32 d)
{
    if (ui_scale_applies(UI_FORCE_DRAW))
        GFX_ENTRY(CANVAS_OP_DISC_CLIPPED, GfxEllipseFn)(Sx(x), Sy(y), Sx(d) / 2);
    else
        GFX_ENTRY(CANVAS_OP_DISC_CLIPPED, GfxEllipseFn)(x, y, d / 2);
}

// Only the position scales; a single canvas pixel is set at any scale.
void ui_draw_pixel(i32 colour, i32 x, i32 y)
{
    ScalePoint(UI_FORCE_DRAW, x, y);
    GFX_ENTRY(CANVAS_OP_PUT_PIXEL_CLIPPED, GfxPixelFn)(colour, x, y);
}

// The line runs between the fixed columns 13 and 60. When scaled, it is repeated to be as thick as
// one classic pixel: at a factor of 3.0 it starts at column 39 and is drawn for 3 rows down, then
// for columns 39 to 41 across. The shifts across keep steep lines thick, where stacking rows alone
// would not.
void ui_draw_thick_line(i32 y0, i32 y1)
{
    if (!ui_scale_applies(UI_FORCE_DRAW))
    {
        GfxPolyVertex a = {13, y0, 0, 0, 0, 0}, b = {60, y1, 0, 0, 0, 0};
        ColourLine(&a, &b, GFX_DEV_CLIPPED_INT_LINE);
        return;
    }
    const i32 ax = Sx(13), bx = Sx(60), ay = Sy(y0), by = Sy(y1);
    const i32 rows = Sy(y0 + 1) - ay;
    for (i32 r = 0; r < rows; ++r)
    {
        GfxPolyVertex a = {ax, ay + r, 0, 0, 0, 0}, b = {bx, by + r, 0, 0, 0, 0};
        ColourLine(&a, &b, GFX_DEV_CLIPPED_INT_LINE);
    }
    for (i32 cx = ax; cx < Sx(14); ++cx)
    {
        GfxPolyVertex a = {cx, ay, 0, 0, 0, 0}, b = {cx + (bx - ax), by, 0, 0, 0, 0};
        ColourLine(&a, &b, GFX_DEV_CLIPPED_INT_LINE);
    }
}

void ui_draw_res_string(u16 font_id, u32 string_ref, i32 x, i32 y)
{
    gfx_cur_canvas->font = (GfxFont*)ResGetPtr(font_id);
    ui_draw_string(get_string_by_ref(string_ref, nullptr, 0), x, y);
}

bool ui_stretch_flat8(const GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h)
{
    GfxCanvas* c = gfx_cur_canvas;
    // Anything this loop cannot copy byte for byte is refused, and empty sizes too, which also
    // keeps the divisions below from dividing by zero.
    if (!c || c->bm.type != GFX_BMT_FLAT8 || c->fill_type != GFX_FILL_NORM || c->clip_region ||
        bm->type != GFX_BMT_FLAT8 || (bm->flags & GFX_BMF_TRANSPARENT) || w <= 0 || h <= 0 || bm->w <= 0 ||
        bm->h <= 0)
        return false;
    const i32 l = gfx_clip_l() > x ? gfx_clip_l() : x, r = gfx_clip_r() < x + w ? gfx_clip_r() : x + w;
    const i32 t = gfx_clip_t() > y ? gfx_clip_t() : y, b = gfx_clip_b() < y + h ? gfx_clip_b() : y + h;
    // Wholly clipped away counts as done, so the caller does not go on to the general path.
    if (l >= r || t >= b)
        return true;
    static thread_local std::vector<i32> xmap;
    xmap.resize((size_t)(r - l));
    // Measured from x, not from the clipped edge l, so clipping does not shift the picture. With
    // 100 source pixels across 250, the pixel at offset 5 takes source column 5 * 100 / 250 = 2.
    for (i32 i = l; i < r; ++i)
        xmap[(size_t)(i - l)] = (i32)((i64)(i - x) * bm->w / w);
    // Locals: stores to the row could otherwise alias the map's bounds.
    const i32* map = xmap.data();
    const size_t n = xmap.size();
    // Twice as wide from an even offset: each source pixel makes two.
    const bool doubled = w == 2 * bm->w && ((l - x) & 1) == 0;
    i32 last_sy = -1;
    u8* last_row = nullptr;
    for (i32 j = t; j < b; ++j)
    {
        u8* dst = c->bm.bits + (size_t)j * c->bm.row + l;
        const i32 sy = (i32)((i64)(j - y) * bm->h / h);
        // When stretched in height, neighbouring rows often share a source row, so the finished
        // row above is copied. The start value of -1 matches no row.
        if (sy == last_sy)
            std::memcpy(dst, last_row, n);
        else if (doubled)
        {
            const u8* src = bm->bits + (size_t)sy * bm->row + map[0];
            const size_t pairs = n / 2;
            for (size_t k = 0; k < pairs; ++k)
            {
                // Multiplying by 0x0101 puts the pixel in both bytes (0x2A becomes 0x2A2A), so
                // byte order does not matter; memcpy allows an odd destination address.
                const u16 v = (u16)(src[k] * 0x0101);
                std::memcpy(dst + 2 * k, &v, 2);
            }
            // An odd width ends on half a pair: for n = 5 the loop fills 0 to 3 and this fills 4
            // from src[2].
            if (n & 1)
                dst[n - 1] = src[pairs];
        }
        else
        {
            const u8* src = bm->bits + (size_t)sy * bm->row;
            for (size_t k = 0; k < n; ++k)
                dst[k] = src[map[k]];
        }
        last_sy = sy;
        last_row = dst;
    }
    return true;
}
