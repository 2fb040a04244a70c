// Bitmap entries of the 8-bit canvas table: plain, clipped, one-bit, 24-bit,
// run-length and translucent sources, lookup-table, masked, mirrored and
// copy-back draws, smooth resizing, scaled one-bit bitmaps, and the
// fill-row bitmap workers (modes 3, 4, 5) with the run-length wrappers.
#include <cstring>

#include "source/libraries/2d/gfxblit.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxrle.h"
#include "source/libraries/2d/gfxscan.h"

namespace
{
// Draws bitmaps of each source type into the current 8-bit canvas and installs the draws in the
// canvas and fill tables. A canvas entry either draws directly or passes on to the worker in the
// current fill row, and the worker checks the canvas's fill type itself. Most clipped entries trim
// a copy of the bitmap record and hand it to their unclipped counterpart. Run-length sources are
// either unpacked and sent on under their new type or decoded straight to the canvas. Destination,
// clip rectangle, colours and fill settings all come from gfx_cur_canvas, so it has to be set
// before any draw.
const int M = GFX_MODES_PER_TYPE;

// Bytes per pixel for the clip's column skipping. One-bit bitmaps need bit steps and bring their
// own skip instead.
i32 pixel_size(const GfxBitmap* b)
{
    return b->type == GFX_BMT_FLAT24 ? 3 : 1;
}

// The clip on a copy of the record: skip(copy, n) moves its start n pixels
// on, for the columns cut on the left (on the right when mirrored); draw(copy,
// x, y) when any of it is visible.
template <typename Skip, typename Draw>
int clip_bitmap(GfxBitmap* bm, i32 x, i32 y, bool mirrored, Skip skip, Draw draw)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    // A bitmap that only touches the left or top edge passes this test; its width or height then
    // drops to 0 and the check before draw stops it.
    if (x + bm->w < l || x >= r || y + bm->h < t || y >= b)
        return GFX_CLIP_ALL;
    // The caller's record stays unchanged, so the same bitmap can be drawn again elsewhere.
    GfxBitmap c = *bm;
    i32 w = c.w, h = c.h;
    int code = 0;
    if (x < l)
    {
        // Cutting the left shortens w and moves x together, so x + w remains the true right edge
        // for the next test. With x = -3, w = 10 and a clip of 0 to 5, this leaves x = 0, w = 7,
        // and the right cut then leaves 5.
        w -= l - x;
        if (!mirrored)
            skip(c, l - x);
        x = l;
        code |= GFX_CLIP_LEFT;
    }
    if (x + w > r)
    {
        // A mirrored draw puts the first source column at the right edge, so a cut there skips the
        // start of each source row, while a cut on the left only shortens it.
        if (mirrored)
            skip(c, x + w - r);
        w = r - x;
        code |= GFX_CLIP_RIGHT;
    }
    if (y < t)
    {
        h -= t - y;
        c.bits += (intptr_t)(t - y) * c.row;
        y = t;
        code |= GFX_CLIP_TOP;
    }
    if (y + h > b)
    {
        h = b - y;
        code |= GFX_CLIP_BOTTOM;
    }
    if (w > 0 && h > 0)
    {
        c.w = (i16)w;
        c.h = (i16)h;
        draw(&c, x, y);
    }
    return code;
}

// The clip for whole-byte pixels.
template <typename Draw> int generic_clip(GfxBitmap* bm, i32 x, i32 y, Draw draw)
{
    return clip_bitmap(
        bm, x, y, false, [](GfxBitmap& c, i32 cut) { c.bits += cut * pixel_size(&c); }, draw);
}

// 8-bit source workers (type-2 group, modes 3, 4 and 5).
template <int F> void copy_rows(const GfxBitmap* bm, i32 x, i32 y, const u8* table)
{
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    for (i32 j = 0; j < bm->h; j++)
    {
        const u8* s = bm->bits + (intptr_t)j * bm->row;
        u8* d = gfx_pixel_ptr(x, y + j);
        if (!table && !trans)
            std::memcpy(d, s, (size_t)bm->w);
        else
            for (i32 i = 0; i < bm->w; i++)
            {
                u8 p = s[i];
                // Transparency is tested on the source index before the table is applied, so a
                // pixel the table maps to 0 is still drawn.
                if (trans && p == 0)
                    continue;
                d[i] = table ? table[p] : p;
            }
    }
}

// XOR and solid fills draw no bitmap.
bool fill_draws_no_bitmap()
{
    const i32 f = gfx_cur_canvas->fill_type;
    return f == GFX_FILL_XOR || f == GFX_FILL_SOLID;
}

// fill_parm is read as a table only under GFX_FILL_CLUT; null means the pixels are copied
// unmapped.
const u8* fill_table_of_canvas()
{
    return gfx_cur_canvas->fill_type == GFX_FILL_CLUT ? (const u8*)gfx_cur_canvas->fill_parm : nullptr;
}

int flat8_mode3(GfxBitmap* bm, i32 x, i32 y)
{
    if (fill_draws_no_bitmap())
        return 0;
    copy_rows<0>(bm, x, y, fill_table_of_canvas());
    return 0;
}

// Ignores the canvas's fill type, unlike flat8_mode3, which is why the device and mask draws use
// it.
int flat8_norm_mode3(GfxBitmap* bm, i32 x, i32 y)
{
    copy_rows<0>(bm, x, y, nullptr);
    return 0;
}

// A lookup-table fill on the canvas overrides the caller's table, and the screen's default table
// stands in when neither is given. With no table at all nothing is drawn.
int flat8_mode5(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    if (fill_draws_no_bitmap())
        return 0;
    if (gfx_cur_canvas->fill_type == GFX_FILL_CLUT)
        table = (u8*)gfx_cur_canvas->fill_parm;
    if (!table && gfx_screen)
        table = gfx_screen->default_clut;
    if (table)
        copy_rows<0>(bm, x, y, table);
    return 0;
}

// Without spans this clips to the rectangle and returns the clip code. With spans it returns 0,
// and only the rows are limited by the clip rectangle; the columns come from the span.
int flat8_mode4(GfxBitmap* bm, i32 x, i32 y, GfxSpanList* spans)
{
    if (fill_draws_no_bitmap())
        return 0;
    const u8* table = fill_table_of_canvas();
    if (!spans)
        return generic_clip(bm, x, y, [&](GfxBitmap* c, i32 cx, i32 cy) { copy_rows<0>(c, cx, cy, table); });
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    i32 y0 = y > gfx_clip_t() ? y : gfx_clip_t();
    i32 y1 = y + bm->h < gfx_clip_b() ? y + bm->h : gfx_clip_b();
    for (i32 row = y0; row < y1; row++)
    {
        // The list is indexed by canvas row, not by row of the bitmap. The first span ending
        // beyond x supplies the visible columns.
        const GfxSpan* sp = spans[row];
        while (sp && sp->right <= x)
            sp = sp->next;
        if (!sp)
            continue;
        i32 a = x > sp->left ? x : sp->left, e = sp->right < x + bm->w ? sp->right : x + bm->w;
        // Moving s back by x lets one column number index both source and canvas. For x = 10, w =
        // 5 and a span of 12 to 20, columns 12 to 14 are drawn from source columns 2 to 4.
        const u8* s = bm->bits + (intptr_t)(row - y) * bm->row - x;
        u8* d = gfx_pixel_ptr(0, row);
        for (i32 i = a; i < e; i++)
        {
            u8 p = s[i];
            if (trans && p == 0)
                continue;
            d[i] = table ? table[p] : p;
        }
    }
    return 0;
}

// Draws only under the normal fill. Each source value selects a table that maps the pixel already
// on the canvas; a value without a table is drawn opaque.
int trans8_mode3(GfxBitmap* bm, i32 x, i32 y)
{
    if (gfx_cur_canvas->fill_type != GFX_FILL_NORM)
        return 0;
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    for (i32 j = 0; j < bm->h; j++)
    {
        const u8* s = bm->bits + (intptr_t)j * bm->row;
        u8* d = gfx_pixel_ptr(x, y + j);
        for (i32 i = 0; i < bm->w; i++)
        {
            u8 t = s[i];
            if (trans && t == 0)
                continue;
            const u8* tt = gfx_translucency_tables[t];
            d[i] = tt ? tt[d[i]] : t;
        }
    }
    return 0;
}

// Run-length sources decoded in place; clip rows/pixels outside the clip
// rectangle. norm: runs filled and literals copied; otherwise runs through
// the horizontal line slot and literals through the pixel writer.
int rle_draw_in_place(GfxBitmap* bm, i32 x, i32 y, bool clip)
{
    // Without clipping the bounds are the limits of 16-bit coordinates, so the same comparisons
    // serve both cases.
    i32 l = clip ? gfx_clip_l() : -0x8000, t = clip ? gfx_clip_t() : -0x8000;
    i32 r = clip ? gfx_clip_r() : 0x7FFF, b = clip ? gfx_clip_b() : 0x7FFF;
    bool norm = gfx_cur_canvas->fill_type == GFX_FILL_NORM;
    // Runs in other fills set the canvas colour for the line call, so the caller's colour is saved
    // here and put back at the end.
    i32 saved_colour = gfx_cur_canvas->colour;
    RleReader rd = {bm->bits, nullptr};
    RleOp op;
    i32 px = 0, py = 0, w = bm->w;
    // A width of 0 would make every piece 0 pixels long, and the inner loop would never advance.
    if (w <= 0)
        return 0;
    // Rows are decoded from top to bottom, so decoding can stop at the lower clip edge. Rows above
    // the clip still have to be decoded to reach the later ones.
    while (py < bm->h && y + py < b && rle_next(&rd, &op) && op.kind != RLE_END)
    {
        i32 k = 0;
        while (k < op.count && py < bm->h)
        {
            // One operation may run over row ends and is drawn in pieces. With w = 10, px = 8 and
            // a count of 5, the first piece is 2 pixels and the next row gets 3.
            i32 n = op.count - k < w - px ? op.count - k : w - px;
            i32 sy = y + py, sx = x + px;
            // Skips draw nothing but still advance the position below.
            if (op.kind != RLE_SKIP && sy >= t && sy < b)
            {
                i32 a = sx > l ? sx : l, e = sx + n < r ? sx + n : r;
                if (a < e)
                {
                    if (op.kind == RLE_RUN)
                    {
                        if (norm)
                            std::memset(gfx_pixel_ptr(a, sy), op.value, (size_t)(e - a));
                        else
                        {
                            gfx_cur_canvas->colour = op.value;
                            // The line call takes an inclusive right end, hence e - 1.
                            GFX_SPAN(GFX_SPAN_HLINE, GfxHLineFn)
                            (a, sy, e - 1, op.value, gfx_cur_canvas->fill_parm);
                        }
                    }
                    else
                    {
                        // k counts the literals used by earlier pieces and a - sx those cut on the
                        // left. With k = 2, sx = -3 and a = 0, copying starts at the sixth byte.
                        const u8* src = op.data + k + (a - sx);
                        if (norm)
                            std::memcpy(gfx_pixel_ptr(a, sy), src, (size_t)(e - a));
                        else
                            for (i32 i = a; i < e; i++)
                            {
                                // Literal pixels always stay inside the clip rectangle.
                                if (i >= gfx_clip_l() && i < gfx_clip_r() && sy >= gfx_clip_t() &&
                                    sy < gfx_clip_b())
                                    gfx_fill_pixel(src[i - a], i, sy);
                            }
                    }
                }
            }
            k += n;
            px += n;
            if (px == w)
            {
                px = 0;
                py++;
            }
        }
    }
    gfx_cur_canvas->colour = saved_colour;
    return 0;
}

// Under the normal fill the bitmap is unpacked and drawn through the canvas entry of its new type,
// two table slots per type. Other fills are decoded in place, without the rectangle bounds. If
// unpacking fails, nothing is drawn.
int rle_mode3(GfxBitmap* bm, i32 x, i32 y)
{
    if (gfx_cur_canvas->fill_type != GFX_FILL_NORM)
        return rle_draw_in_place(bm, x, y, false);
    GfxBitmap u;
    if (bitmap_unpack_rle(bm, &u) != 0)
        return 0;
    return GFX_ENTRY(CANVAS_OP_BITMAP + 2 * u.type, GfxBitmapFn)(&u, x, y);
}

// The span list is ignored; clipping goes by the rectangle.
int rle_mode4(GfxBitmap* bm, i32 x, i32 y, GfxSpanList*)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    if (x + bm->w <= l || x >= r || y + bm->h <= t || y >= b)
        return GFX_CLIP_ALL;
    int code = (x < l ? GFX_CLIP_LEFT : 0) | (x + bm->w > r ? GFX_CLIP_RIGHT : 0) |
               (y < t ? GFX_CLIP_TOP : 0) | (y + bm->h > b ? GFX_CLIP_BOTTOM : 0);
    // Only a bitmap wholly inside the clip can take the unclipped entry, which unpacks it.
    // Anything cut, or drawn with another fill, is decoded in place.
    if (!code && gfx_cur_canvas->fill_type == GFX_FILL_NORM)
    {
        GFX_ENTRY(CANVAS_OP_BITMAP + 2 * GFX_BMT_RLE8, GfxBitmapFn)(bm, x, y);
        return 0;
    }
    rle_draw_in_place(bm, x, y, true);
    return code;
}

// Run-length textures in the scan modes: unpack, then the unpacked type's slot.
void rle_setup(GfxScanState* s, GfxPolyVertex** v, GfxBitmap* tex)
{
    GfxBitmap u;
    if (bitmap_unpack_rle(&s->tex, &u) != 0)
        return;
    // Subtracting the run-length base leaves the mode, which is kept under the new type:
    // GFX_BMT_RLE8 * M + 20 becomes 2 * M + 20 for an unpacked type 2. The state gets the new
    // texture and slot before the call, so the next setup finds its own type there.
    i32 slot = u.type * M + (s->count - GFX_BMT_RLE8 * M);
    s->tex = u;
    s->count = slot;
    GFX_FILL(slot, GfxSetupFn)(s, v, &s->tex);
}

// Entries.

int bitmap_device(GfxBitmap* bm, i32 x, i32 y)
{
    return flat8_norm_mode3(bm, x, y);
}
int bitmap_device_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return generic_clip(bm, x, y, [](GfxBitmap* c, i32 cx, i32 cy) { flat8_norm_mode3(c, cx, cy); });
}

// Set bits take the foreground colour; clear bits take the background, or leave the canvas alone
// when the bitmap is transparent.
int bitmap_mono(GfxBitmap* bm, i32 x, i32 y)
{
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    u8 fg = (u8)gfx_cur_canvas->colour, bg = (u8)gfx_cur_canvas->bg_colour;
    for (i32 j = 0; j < bm->h; j++)
    {
        const u8* s = bm->bits + (intptr_t)j * bm->row;
        u8* d = gfx_pixel_ptr(x, y + j);
        for (i32 i = 0; i < bm->w; i++)
        {
            // The highest bit of a byte is the leftmost pixel. With bit_offset 3, pixel 6 is bit
            // 9: byte 1, mask 0x40.
            i32 bit = bm->bit_offset + i;
            if (s[bit >> 3] & (0x80 >> (bit & 7)))
                d[i] = fg;
            else if (!trans)
                d[i] = bg;
        }
    }
    return 0;
}

int bitmap_mono_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return clip_bitmap(
        bm, x, y, false,
        [](GfxBitmap& c, i32 cut)
        {
            // Splits the cut into whole bytes and leftover bits and keeps bit_offset within 0 to
            // 7. A cut of 13 at offset 5 makes 18 bits: two bytes on, offset 2.
            c.bits += cut / 8;
            i32 bit = c.bit_offset + cut % 8;
            if (bit >= 8)
            {
                bit -= 8;
                c.bits++;
            }
            c.bit_offset = (u8)bit;
        },
        [](GfxBitmap* c, i32 x, i32 y) { bitmap_mono(c, x, y); });
}

int bitmap_flat8(GfxBitmap* bm, i32 x, i32 y)
{
    return GFX_FILL(2 * M + GFX_MODE_BITMAP, GfxBitmapFn)(bm, x, y);
}
int bitmap_flat8_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return generic_clip(bm, x, y, [](GfxBitmap* c, i32 cx, i32 cy) { bitmap_flat8(c, cx, cy); });
}

int bitmap_flat24(GfxBitmap* bm, i32 x, i32 y)
{
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    // Looked up once for the whole bitmap; the pixel writer takes the three source bytes as one
    // value, first byte lowest.
    GfxRgbPixelFn put = GFX_TYPE_ENTRY(CANVAS_OP_PUT_RGB_PIXEL, GfxRgbPixelFn);
    for (i32 j = 0; j < bm->h; j++)
    {
        const u8* s = bm->bits + (intptr_t)j * bm->row;
        for (i32 i = 0; i < bm->w; i++, s += 3)
        {
            u32 rgb = s[0] | (s[1] << 8) | (s[2] << 16);
            // Transparency in 24-bit sources means all three bytes are 0, so true black is left
            // out too.
            if (trans && rgb == 0)
                continue;
            put(rgb, x + i, y + j);
        }
    }
    return 0;
}
int bitmap_flat24_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return generic_clip(bm, x, y, [](GfxBitmap* c, i32 cx, i32 cy) { bitmap_flat24(c, cx, cy); });
}

int bitmap_rle(GfxBitmap* bm, i32 x, i32 y)
{
    return GFX_FILL(GFX_BMT_RLE8 * M + GFX_MODE_BITMAP, GfxBitmapFn)(bm, x, y);
}
int bitmap_rle_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return GFX_FILL(GFX_BMT_RLE8 * M + GFX_MODE_BITMAP_CLIPPED, GfxBitmapMaskFn)(bm, x, y,
                                                                                 gfx_cur_canvas->clip_region);
}

int bitmap_trans8(GfxBitmap* bm, i32 x, i32 y)
{
    return GFX_FILL(GFX_BMT_TRANS8 * M + GFX_MODE_BITMAP, GfxBitmapFn)(bm, x, y);
}
int bitmap_trans8_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return generic_clip(bm, x, y, [](GfxBitmap* c, i32 cx, i32 cy) { bitmap_trans8(c, cx, cy); });
}

int clut_bitmap(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    return GFX_FILL(2 * M + GFX_MODE_BITMAP_CLUT, GfxBitmapClutFn)(bm, x, y, table);
}
int clut_bitmap_clipped(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    return generic_clip(bm, x, y, [table](GfxBitmap* c, i32 cx, i32 cy) { clut_bitmap(c, cx, cy, table); });
}
// Unpacks first, then calls the table draw of the unpacked type; the clipped variant sits one slot
// after the unclipped one. A failed unpack reports GFX_CLIP_ALL when clipped, since nothing was
// drawn.
template <bool Clipped> int clut_bitmap_rle(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    GfxBitmap u;
    if (bitmap_unpack_rle(bm, &u) != 0)
        return Clipped ? GFX_CLIP_ALL : 0;
    return GFX_ENTRY(CANVAS_OP_CLUT_BITMAP + 2 * u.type + (Clipped ? 1 : 0), GfxBitmapClutFn)(&u, x, y,
                                                                                              table);
}

int mask_bitmap(GfxBitmap* bm, i32 x, i32 y, GfxSpanList*)
{
    return flat8_norm_mode3(bm, x, y);
}
// Goes through the fill row's span worker, so the canvas's fill type applies here, and the
// worker's clip code is dropped in favour of 0.
int mask_bitmap_clipped(GfxBitmap* bm, i32 x, i32 y, GfxSpanList* spans)
{
    GFX_FILL(2 * M + GFX_MODE_BITMAP_CLIPPED, GfxBitmapMaskFn)(bm, x, y, spans);
    return 0;
}

// Copies from the canvas into the bitmap, so bm->bits is the destination and must be writable.
int get_bitmap(GfxBitmap* bm, i32 x, i32 y)
{
    for (i32 j = 0; j < bm->h; j++)
        std::memcpy(bm->bits + (intptr_t)j * bm->row, gfx_pixel_ptr(x, y + j), (size_t)bm->w);
    return 0;
}
int get_bitmap_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    // The clip moves the buffer start along with the canvas position, so pixels outside the clip
    // keep their old contents in the buffer.
    return generic_clip(bm, x, y, [](GfxBitmap* c, i32 cx, i32 cy) { get_bitmap(c, cx, cy); });
}

// Writes each row backwards from its right end: with x = 10 and w = 4, source column 0 lands on 13
// and column 3 on 10. Index 0 is drawn like any other value, whatever the transparency flag says.
int hflip(GfxBitmap* bm, i32 x, i32 y, const u8* table)
{
    for (i32 j = 0; j < bm->h; j++)
    {
        const u8* s = bm->bits + (intptr_t)j * bm->row;
        u8* d = gfx_pixel_ptr(x + bm->w - 1, y + j);
        for (i32 i = 0; i < bm->w; i++)
            d[-i] = table ? table[s[i]] : s[i];
    }
    return 0;
}

int hflip_clipped(GfxBitmap* bm, i32 x, i32 y, const u8* table)
{
    return clip_bitmap(
        bm, x, y, true, [](GfxBitmap& c, i32 cut) { c.bits += cut; },
        [table](GfxBitmap* c, i32 x, i32 y) { hflip(c, x, y, table); });
}

int hflip_bitmap(GfxBitmap* bm, i32 x, i32 y)
{
    return hflip(bm, x, y, nullptr);
}
int hflip_bitmap_clipped(GfxBitmap* bm, i32 x, i32 y)
{
    return hflip_clipped(bm, x, y, nullptr);
}
u8* default_table(u8* table)
{
    return table ? table : gfx_screen ? gfx_screen->default_clut : nullptr;
}
int hflip_clut_bitmap(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    table = default_table(table);
    return table ? hflip(bm, x, y, table) : 0;
}
int hflip_clut_bitmap_clipped(GfxBitmap* bm, i32 x, i32 y, u8* table)
{
    table = default_table(table);
    return table ? hflip_clipped(bm, x, y, table) : GFX_CLIP_ALL;
}

// Averages two palette colours in packed form and looks up the nearest index, so gfx_inverse_table
// must already be built.
u8 avg2(u8 a, u8 b)
{
    const u32* packed = gfx_default_device.packed_colours;
    // Halving before adding keeps the sum within 32 bits, as blue reaches the top bit. After the
    // shift by 5 the upper five bits of red are in bits 0 to 4, and the masks below collect green
    // and blue beside them.
    u32 s = (packed[a] / 2 + packed[b] / 2) >> 5;
    return gfx_inverse_table[((s >> 12) & 0x7C00) + ((s >> 6) & 0x3E0) + (s & 0x1F)];
}

// Draws at the canvas origin without clipping, so the canvas must hold 2 * w by 2 * h pixels. The
// even rows are finished first, because the odd rows are averaged from them.
int double_size_smooth(GfxBitmap* bm)
{
    const GfxBitmap& c = gfx_cur_canvas->bm;
    for (i32 k = 0; k < bm->h; k++)
    {
        const u8* s = bm->bits + (intptr_t)k * bm->row;
        u8* d = c.bits + (intptr_t)(2 * k) * c.row;
        for (i32 j = 0; j < bm->w; j++)
        {
            // The last pixel pairs with itself rather than the byte after the row.
            u8 next = j + 1 < bm->w ? s[j + 1] : s[j];
            d[2 * j] = s[j];
            d[2 * j + 1] = avg2(s[j], next);
        }
    }
    for (i32 k = 0; k < bm->h; k++)
    {
        u8* d = c.bits + (intptr_t)(2 * k + 1) * c.row;
        if (k + 1 == bm->h)
        {
            // There is no row below to average with, so the last row is cleared to index 0.
            std::memset(d, 0, (size_t)(2 * bm->w));
            break;
        }
        const u8* above = d - c.row;
        const u8* below = d + c.row;
        for (i32 j = 0; j < 2 * bm->w; j++)
            d[j] = avg2(above[j], below[j]);
    }
    return 0;
}

// Averages each 2 by 2 block into one pixel at the canvas origin. An odd last row or column is
// dropped: 5 by 5 gives 2 by 2.
int half_size_smooth(GfxBitmap* bm)
{
    const GfxBitmap& c = gfx_cur_canvas->bm;
    const u32* packed = gfx_default_device.packed_colours;
    for (i32 k = 0; k + 1 < bm->h; k += 2)
    {
        const u8* s0 = bm->bits + (intptr_t)k * bm->row;
        const u8* s1 = s0 + bm->row;
        u8* d = c.bits + (intptr_t)(k / 2) * c.row;
        for (i32 j = 0; j + 1 < bm->w; j += 2)
        {
            // The shift and mask leave each channel as 8 clean bits with room for a sum of four.
            // Four reds of 200 add up to 800, and 800 >> 5 = 25 is their average cut to five bits.
            u32 sum = ((packed[s0[j]] >> 2) & 0x3FC7F8FF) + ((packed[s0[j + 1]] >> 2) & 0x3FC7F8FF) +
                      ((packed[s1[j]] >> 2) & 0x3FC7F8FF) + ((packed[s1[j + 1]] >> 2) & 0x3FC7F8FF);
            u32 s = sum >> 5;
            d[j / 2] = gfx_inverse_table[((s >> 6) & 0x3E0) + (s & 0x1F) + ((s >> 12) & 0x7C00)];
        }
    }
    return 0;
}

// Scaled one-bit bitmaps.
int scale_mono_draw(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h, bool clipped)
{
    // An empty source has no bit to sample: even its first byte may not exist.
    if (w <= 0 || h <= 0 || bm->w <= 0 || bm->h <= 0)
        return clipped ? GFX_CLIP_ALL : 0;
    bool trans = bm->flags & GFX_BMF_TRANSPARENT;
    // Steps in 64 bits: a wide source clipped far to the left goes past 32.
    i64 du = ((i64)bm->w * 65536) / w, dv = ((i64)bm->h * 65536) / h;
    i64 u0 = (!clipped && !trans) ? du / 16 + bm->bit_offset : bm->bit_offset * (i64)65536 + du / 2;
    // Starting half a step in samples each row at its middle. Two source rows scaled to four give
    // a step of 32768 and positions 16384, 49152, 81920 and 114688, that is rows 0, 0, 1, 1.
    i64 v = dv / 2;
    i32 x0 = x, x1 = x + w, y0 = y, y1 = y + h;
    int code = 0;
    if (clipped)
    {
        i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
        if (x > r || x + w <= l || y > b || y + h <= t)
            return GFX_CLIP_ALL;
        if (x0 < l)
        {
            // Moves the sampling position past the cut columns, so the visible part shows the same
            // source pixels as it would with a wider clip.
            u0 += du * (l - x0);
            x0 = l;
            code |= GFX_CLIP_LEFT;
        }
        if (y0 < t)
        {
            v += dv * (t - y0);
            y0 = t;
            code |= GFX_CLIP_TOP;
        }
        if (x1 > r)
        {
            x1 = r;
            code |= GFX_CLIP_RIGHT;
        }
        if (y1 > b)
        {
            y1 = b;
            code |= GFX_CLIP_BOTTOM;
        }
    }
    u8 fg = (u8)gfx_cur_canvas->colour, bg = (u8)gfx_cur_canvas->bg_colour;
    for (i32 py = y0; py < y1; py++, v += dv)
    {
        const u8* s = bm->bits + (intptr_t)(v >> 16) * bm->row;
        u8* d = gfx_pixel_ptr(0, py);
        i64 u = u0;
        for (i32 px = x0; px < x1; px++, u += du)
        {
            // u is a bit position in 16.16 form: u >> 19 is the byte, the three bits below it the
            // bit within. Position 13 reads byte 1 with mask 0x04.
            if (s[u >> 19] & (0x80 >> ((u >> 16) & 7)))
                d[px] = fg;
            else if (!trans)
                d[px] = bg;
        }
    }
    return code;
}
int scale_mono(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h)
{
    return scale_mono_draw(bm, x, y, w, h, false);
}
int scale_mono_clipped(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h)
{
    return scale_mono_draw(bm, x, y, w, h, true);
}

// Stores a draw under the tables' common pointer type. A caller has to cast it back to its exact
// signature, so a new entry must match the function type used where its slot is called.
template <typename T> GfxFunc fn(T f)
{
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

// t is the canvas table; f holds GFX_FILL_TYPES rows of GFX_FILL_ROW_SIZE slots. Canvas offsets
// are twice the source type, with the clipped draw in the odd slot.
void gfx_install_blit_entries(GfxFunc* t, GfxFunc* f)
{
    t[CANVAS_OP_DOUBLE_SIZE_SMOOTH] = fn(&double_size_smooth);
    t[CANVAS_OP_HALF_SIZE_SMOOTH] = fn(&half_size_smooth);
    t[CANVAS_OP_BITMAP + 0] = fn(&bitmap_device);
    t[CANVAS_OP_BITMAP_CLIPPED + 0] = fn(&bitmap_device_clipped);
    t[CANVAS_OP_BITMAP + 2] = fn(&bitmap_mono);
    t[CANVAS_OP_BITMAP_CLIPPED + 2] = fn(&bitmap_mono_clipped);
    t[CANVAS_OP_BITMAP + 4] = fn(&bitmap_flat8);
    t[CANVAS_OP_BITMAP_CLIPPED + 4] = fn(&bitmap_flat8_clipped);
    t[CANVAS_OP_BITMAP + 6] = fn(&bitmap_flat24);
    t[CANVAS_OP_BITMAP_CLIPPED + 6] = fn(&bitmap_flat24_clipped);
    t[CANVAS_OP_BITMAP + 8] = fn(&bitmap_rle);
    t[CANVAS_OP_BITMAP_CLIPPED + 8] = fn(&bitmap_rle_clipped);
    t[CANVAS_OP_BITMAP + 10] = fn(&bitmap_trans8);
    t[CANVAS_OP_BITMAP_CLIPPED + 10] = fn(&bitmap_trans8_clipped);
    t[CANVAS_OP_CLUT_BITMAP + 4] = fn(&clut_bitmap);
    t[CANVAS_OP_CLUT_BITMAP + 5] = fn(&clut_bitmap_clipped);
    t[CANVAS_OP_CLUT_BITMAP + 8] = fn(&clut_bitmap_rle<false>);
    t[CANVAS_OP_CLUT_BITMAP + 9] = fn(&clut_bitmap_rle<true>);
    t[CANVAS_OP_SCALE_BITMAP + 2] = fn(&scale_mono);
    t[CANVAS_OP_SCALE_BITMAP + 3] = fn(&scale_mono_clipped);
    t[CANVAS_OP_MASK_BITMAP + 4] = fn(&mask_bitmap);
    t[CANVAS_OP_MASK_BITMAP + 5] = fn(&mask_bitmap_clipped);
    t[CANVAS_OP_GET_BITMAP + 4] = fn(&get_bitmap);
    t[CANVAS_OP_GET_BITMAP + 5] = fn(&get_bitmap_clipped);
    t[CANVAS_OP_HFLIP_BITMAP + 4] = fn(&hflip_bitmap);
    t[CANVAS_OP_HFLIP_BITMAP + 5] = fn(&hflip_bitmap_clipped);
    t[CANVAS_OP_HFLIP_CLUT_BITMAP + 4] = fn(&hflip_clut_bitmap);
    t[CANVAS_OP_HFLIP_CLUT_BITMAP + 5] = fn(&hflip_clut_bitmap_clipped);

    // Every fill type gets the same workers, since they read fill_type from the canvas when they
    // run.
    for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
    {
        GfxFunc* row = f + fill * GFX_FILL_ROW_SIZE;
        row[2 * M + GFX_MODE_BITMAP] = fn(&flat8_mode3);
        row[2 * M + GFX_MODE_BITMAP_CLIPPED] = fn(&flat8_mode4);
        row[2 * M + GFX_MODE_BITMAP_CLUT] = fn(&flat8_mode5);
        row[5 * M + GFX_MODE_BITMAP] = fn(&trans8_mode3);
        row[4 * M + GFX_MODE_BITMAP] = fn(&rle_mode3);
        row[4 * M + GFX_MODE_BITMAP_CLIPPED] = fn(&rle_mode4);
        // The scan modes of run-length textures all start in rle_setup, which passes on to the
        // same mode of the unpacked type. GFX_MODE_POLY is left as it is.
        for (int mode = 15; mode <= 52; mode++)
            if (mode != GFX_MODE_POLY)
                row[4 * M + mode] = fn(&rle_setup);
    }
}
