// Line drawers of the span table (per fill type), line clipping and the
// device table's clipped line entries.
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"

namespace
{
// Draws lines for each fill type and clips them. A device entry for a free line clips copies of
// its two ends and calls the matching entry of the current span row, which walks the pixels and
// writes them through put or the current pixel writer. The meaning of parm depends on the fill: it
// may be a lookup table, a solid colour or a blend weight. The span drawers do no clipping, so
// their callers must pass ends that lie on the canvas. The two build functions at the end place
// everything in the tables.
enum
{
    F_NORM = 0,
    F_CLUT = 1,
    F_XOR = 2,
    F_BLEND = 3,
    F_SOLID = 4,
    F_GENERIC = 5
};

template <int F> inline void put(i32 x, i32 y, i32 colour, intptr_t parm)
{
    // The fill type is a template argument, so each drawer gets its own writer and the choice need
    // not be made per pixel. The generic form alone looks up the current fill row.
    if constexpr (F == F_GENERIC)
    {
        gfx_fill_pixel(colour, x, y);
    }
    else
    {
        u8* p = gfx_pixel_ptr(x, y);
        switch (F)
        {
            case F_NORM:
                *p = (u8)colour;
                break;
            case F_CLUT:
                *p = ((const u8*)parm)[(u8)colour];
                break;
            case F_XOR:
                *p ^= (u8)colour;
                break;
            case F_SOLID:
                *p = (u8)parm;
                break;
            case F_BLEND:
            {
                const u32* packed = gfx_default_device.packed_colours;
                // parm is the new colour's weight out of 65536: 0x4000 mixes one quarter of it
                // with three quarters of the pixel already there.
                i64 w = (i32)parm, v = 65536 - w;
                u32 c = packed[(u8)colour], q = packed[*p];
                // The channels sit at bits 2 to 10, 13 to 21 and 24 to 31 of a packed colour. They
                // are mixed separately, and gfx_inverse8 turns the mix back into a pixel value.
                i64 r = (w * ((c >> 2) & 0x1FF) + v * ((q >> 2) & 0x1FF)) >> 16;
                i64 g = (w * ((c >> 13) & 0x1FF) + v * ((q >> 13) & 0x1FF)) >> 16;
                i64 b = (w * (c >> 24) + v * (q >> 24)) >> 16;
                *p = gfx_inverse8((u32)r, (u32)g, (u32)b);
                break;
            }
        }
    }
}

// Walks the fixed-point line from A to B (rules of the span line) and calls
// plot(x, y, k) for pixel k of n values interpolated from va to vb.
template <typename Plot>
void walk_line(const GfxPolyVertex* A, const GfxPolyVertex* B, int nv, const i32* va, const i32* vb,
               Plot plot)
{
    fix x0 = A->x, y0 = A->y, x1 = B->x, y1 = B->y;
    // The greater coordinate on each axis drops by 1/65536, so an end exactly on a pixel boundary
    // does not claim the next pixel: x from 2.0 to 5.0 covers columns 2, 3 and 4.
    if (x0 != x1)
        (x0 > x1 ? x0 : x1) -= 1;
    if (y0 != y1)
        (y0 > y1 ? y0 : y1) -= 1;
    i32 ix0 = x0 >> 16, iy0 = y0 >> 16, ix1 = x1 >> 16, iy1 = y1 >> 16;
    i32 dx = std::abs(ix1 - ix0), dy = std::abs(iy1 - iy0);
    // Ends that fall in the same pixel plot nothing; this also keeps the divisor major above zero.
    if (dx == 0 && dy == 0)
        return;
    // The walk starts at the end with the smaller major coordinate, x for shallow and diagonal
    // lines and y for steep ones, so the loops count upwards. The interpolated values must swap
    // together with the ends.
    bool from_a = dy < dx || dx == dy ? ix0 <= ix1 : iy0 <= iy1;
    fix sx = from_a ? x0 : x1, sy = from_a ? y0 : y1, ex = from_a ? x1 : x0, ey = from_a ? y1 : y0;
    const i32* vs = from_a ? va : vb;
    const i32* ve = from_a ? vb : va;
    i32 major = dx > dy ? dx : dy;
    i32 val[3], step[3];
    for (int k = 0; k < nv; k++)
    {
        val[k] = vs[k];
        // A value going from 0 to 10.0 over a major distance of 5 steps by 2.0 a pixel, so the
        // sixth and last pixel gets the end value.
        step[k] = fix_div(ve[k] - vs[k], major << 16);
    }
    auto advance = [&]()
    {
        for (int k = 0; k < nv; k++)
            val[k] += step[k];
    };
    if (dy < dx)
    {
        // The slope is kept without a sign, in rows per column; dir carries the direction.
        i32 slope = fix_div(std::abs(ey - sy), dx << 16);
        i32 dir = ey > sy ? 1 : -1;
        // The accumulator counts towards the next row boundary in the
        // direction of travel: upwards that is the start's own row top.
        u32 acc = dir > 0 ? (u32)sy & 0xFFFF : 0xFFFF - ((u32)sy & 0xFFFF);
        i32 row = sy >> 16;
        for (i32 k = 0; k <= dx; k++)
        {
            plot((sx >> 16) + k, row, val);
            advance();
            acc += (u32)slope;
            // Going down from y = 3.25 with slope 0.5, the accumulator starts at 0.25 and reads
            // 0.75, then 1.25, so the first three columns get rows 3, 3 and 4.
            while (acc >= 0x10000)
            {
                acc -= 0x10000;
                row += dir;
            }
        }
    }
    else if (dx < dy)
    {
        // A steep line has one pixel per row, and x keeps its fraction and a signed step, so no
        // carry is needed.
        fix x = sx;
        i32 xs = fix_div(ex - sx, dy << 16);
        for (i32 k = 0; k <= dy; k++)
        {
            plot(x >> 16, (sy >> 16) + k, val);
            advance();
            x += xs;
        }
    }
    else
    {
        // Equal spans move one row per column, so whole numbers are enough.
        i32 dir = (ey >> 16) > (sy >> 16) ? 1 : -1;
        for (i32 k = 0; k <= dx; k++)
        {
            plot((sx >> 16) + k, (sy >> 16) + k * dir, val);
            advance();
        }
    }
}

template <int F> int span_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    walk_line(a, b, 0, nullptr, nullptr, [&](i32 x, i32 y, const i32*) { put<F>(x, y, colour, parm); });
    return 0;
}

int span_int_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    // The ends hold whole pixel numbers in x and y here, not 16.16. Moving them to pixel centres
    // makes both end pixels part of the line: 2 to 5 becomes 2.5 to 5.5 and covers columns 2 to 5.
    GfxPolyVertex p = *a, q = *b;
    p.x = gfx_int_fix(a->x) + 0x8000;
    p.y = gfx_int_fix(a->y) + 0x8000;
    q.x = gfx_int_fix(b->x) + 0x8000;
    q.y = gfx_int_fix(b->y) + 0x8000;
    // Going through the table lets this one function serve the rows of all fill types.
    return GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(colour, parm, &p, &q);
}

template <int F> int span_hline(i32 x0, i32 y, i32 x1, i32 colour, intptr_t parm)
{
    // The ends may come in either order, but the byte count below needs x0 <= x1.
    if (x0 > x1)
    {
        i32 t = x0;
        x0 = x1;
        x1 = t;
    }
    // A single colour over the row is one memset.
    if (F == F_NORM || F == F_SOLID || F == F_CLUT)
    {
        const u8 v = F == F_NORM ? (u8)colour : F == F_SOLID ? (u8)parm : ((const u8*)parm)[(u8)colour];
        // Both ends are included, so columns 3 to 7 are five bytes.
        std::memset(gfx_pixel_ptr(x0, y), v, (size_t)(x1 - x0 + 1));
        return 0;
    }
    // Xor and blend depend on the pixel underneath, and the generic form on the current writer, so
    // these go pixel by pixel.
    for (i32 x = x0; x <= x1; x++)
        put<F>(x, y, colour, parm);
    return 0;
}

template <int F> int span_vline(i32 x, i32 y0, i32 y1, i32 colour, intptr_t parm)
{
    if (y0 > y1)
    {
        i32 t = y0;
        y0 = y1;
        y1 = t;
    }
    // As in span_hline, the last pixel is included.
    for (i32 y = y0; y <= y1; y++)
        put<F>(x, y, colour, parm);
    return 0;
}

template <int F> int span_shaded_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    // The whole part of the interpolated i is the colour; it still passes through F, so a clut
    // fill looks it up for each pixel.
    walk_line(a, b, 1, &a->i, &b->i, [&](i32 x, i32 y, const i32* v) { put<F>(x, y, v[0] >> 16, parm); });
    return 0;
}

inline i32 rgb_colour(const i32* v)
{
    // Takes the top five bits of each 8-bit channel held in 16.16. Channels 255, 128 and 0 in v[0]
    // to v[2] give 31, 16 and 0, hence index 16 * 32 + 31 = 543.
    return gfx_inverse_table[(((u32)v[2] >> 19 & 31) << 10) | (((u32)v[1] >> 19 & 31) << 5) |
                             ((u32)v[0] >> 19 & 31)];
}

template <int F> int span_rgb_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    // Line ends carry plain 0 to 255 channels in the low byte of u, v and w; 16.16 values would
    // lose their whole part here.
    i32 va[3] = {(a->u & 0xFF) << 16, (a->v & 0xFF) << 16, (a->w & 0xFF) << 16};
    i32 vb[3] = {(b->u & 0xFF) << 16, (b->v & 0xFF) << 16, (b->w & 0xFF) << 16};
    walk_line(a, b, 3, va, vb, [&](i32 x, i32 y, const i32* v) { put<F>(x, y, rgb_colour(v), parm); });
    return 0;
}

// The polygon edge rule: the pixels an edge between the two ends bounds.
// RGB: colours interpolated and written through F (clut looks them up).
template <int F, bool RGB> int span_wire(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    // Top end first, so that rows and the y difference are not negative. On equal y, a counts as
    // the top.
    const GfxPolyVertex* t = a->y <= b->y ? a : b;
    const GfxPolyVertex* e = t == a ? b : a;
    // The edge covers rows ct to cb - 1: y from 1.2 to 4.0 gives rows 2 and 3.
    i32 ct = gfx_ceil(t->y), cb = gfx_ceil(e->y);
    i32 ch[3] = {0, 0, 0}, st[3] = {0, 0, 0};
    if (RGB)
    {
        ch[0] = (t->u & 0xFF) << 16;
        ch[1] = (t->v & 0xFF) << 16;
        ch[2] = (t->w & 0xFF) << 16;
        i32 eh[3] = {(e->u & 0xFF) << 16, (e->v & 0xFF) << 16, (e->w & 0xFF) << 16};
        i32 cols = std::abs(gfx_ceil(e->x) - gfx_ceil(t->x)), rows = cb - ct;
        // A mostly horizontal edge changes colour at each pixel, others once per row, and the
        // divisor is the count along that axis.
        bool per_column = std::abs(e->x - t->x) > std::abs(e->y - t->y) || rows <= 1;
        i32 div = per_column ? cols : rows;
        for (int k = 0; k < 3; k++)
            st[k] = div ? (eh[k] - ch[k]) / div : 0;
        auto write = [&](i32 x, i32 y) { put<F>(x, y, rgb_colour(ch), parm); };
        if (rows <= 1)
        {
            // Within a single row, left and right decide the order instead of top and bottom, so
            // the colours are set up again from those ends.
            const GfxPolyVertex* L = a->x <= b->x ? a : b;
            const GfxPolyVertex* R = L == a ? b : a;
            i32 lo = gfx_ceil(L->x), hi = gfx_ceil(R->x);
            i32 lc[3] = {(L->u & 0xFF) << 16, (L->v & 0xFF) << 16, (L->w & 0xFF) << 16};
            i32 rc[3] = {(R->u & 0xFF) << 16, (R->v & 0xFF) << 16, (R->w & 0xFF) << 16};
            for (int k = 0; k < 3; k++)
            {
                ch[k] = lc[k];
                st[k] = hi > lo ? (rc[k] - lc[k]) / (hi - lo) : 0;
            }
            for (i32 x = lo; x < hi; x++)
            {
                write(x, ct);
                for (int k = 0; k < 3; k++)
                    ch[k] += st[k];
            }
            return 0;
        }
        // At least two rows remain here, so the y difference cannot be zero.
        fix r = fix_div(e->x - t->x, e->y - t->y);
        for (i32 k = ct; k < cb; k++)
        {
            // s and f are where the edge meets row k and the next row; the outermost rows use the
            // exact ends. From (0, 0) to (6.0, 3.0) the slope is 2.0, and the rows get columns
            // 0-1, 2-3 and 4-5.
            i32 s =
                k == ct ? gfx_ceil(t->x) : gfx_ceil(t->x + (fix)(((i64)r * ((i64)k * 65536 - t->y)) >> 16));
            i32 f = k + 1 == cb ? gfx_ceil(e->x)
                                : gfx_ceil(t->x + (fix)(((i64)r * ((i64)(k + 1) * 65536 - t->y)) >> 16));
            i32 lo = s < f ? s : f, hi = s < f ? f : s;
            // A steep edge can start and finish a row in the same column; it still gets one pixel,
            // so the line has no gaps.
            if (hi - 1 < lo)
                hi = lo + 1;
            // An edge leaning left is written right to left, so that the colour steps run from the
            // top end to the bottom end.
            if (r >= 0)
                for (i32 x = lo; x < hi; x++)
                {
                    write(x, k);
                    if (per_column)
                        for (int q = 0; q < 3; q++)
                            ch[q] += st[q];
                }
            else
                for (i32 x = hi - 1; x >= lo; x--)
                {
                    write(x, k);
                    if (per_column)
                        for (int q = 0; q < 3; q++)
                            ch[q] += st[q];
                }
            if (!per_column)
                for (int q = 0; q < 3; q++)
                    ch[q] += st[q];
        }
        return 0;
    }
    // The colour is constant here, so the table is read once and the pixels are then written as
    // F_NORM. Keeping F_CLUT below would look the colour up twice.
    if (F == F_CLUT)
        colour = ((const u8*)parm)[(u8)colour];
    const int G = F == F_CLUT ? F_NORM : F;
    if (cb - ct <= 1)
    {
        i32 lo = gfx_ceil(a->x < b->x ? a->x : b->x), hi = gfx_ceil(a->x < b->x ? b->x : a->x);
        if (hi - 1 < lo)
            hi = lo + 1;
        for (i32 x = lo; x < hi; x++)
            put<G>(x, ct, colour, parm);
        return 0;
    }
    // Same row rule as the RGB branch, without the colour steps, so the order within a row does
    // not matter.
    fix r = fix_div(e->x - t->x, e->y - t->y);
    for (i32 k = ct; k < cb; k++)
    {
        i32 s = k == ct ? gfx_ceil(t->x) : gfx_ceil(t->x + (fix)(((i64)r * ((i64)k * 65536 - t->y)) >> 16));
        i32 f = k + 1 == cb ? gfx_ceil(e->x)
                            : gfx_ceil(t->x + (fix)(((i64)r * ((i64)(k + 1) * 65536 - t->y)) >> 16));
        i32 lo = s < f ? s : f, hi = s < f ? f : s;
        if (hi - 1 < lo)
            hi = lo + 1;
        for (i32 x = lo; x < hi; x++)
            put<G>(x, k, colour, parm);
    }
    return 0;
}

// Clipping.

struct ClipBox
{
    fix l, t, r, b; // r and b: last inside coordinates
};

ClipBox clip_box()
{
    // The canvas limits on the right and bottom are exclusive: a clip_right of 320.0 gives a last
    // inside coordinate of 319.0.
    const GfxCanvas* c = gfx_cur_canvas;
    return {c->clip_left, c->clip_top, c->clip_right - FIX_ONE, c->clip_bottom - FIX_ONE};
}

int out_code(fix x, fix y, const ClipBox& c)
{
    // One bit per side: 1 left, 2 top, 4 right, 8 bottom. Points on the limits count as inside,
    // and 0 means fully inside.
    return (x < c.l ? 1 : 0) | (x > c.r ? 4 : 0) | (y < c.t ? 2 : 0) | (y > c.b ? 8 : 0);
}

// Cohen-Sutherland on copies of the points; the moves (for the value
// corrections) are the distances each end travelled.
int clip_points(fix* ax, fix* ay, fix* bx, fix* by, fix* move_a, fix* move_b, const ClipBox& c = clip_box())
{
    // The direction is taken once from the original ends, so that rounding in one cut does not
    // bend the next.
    fix dx = *bx - *ax, dy = *by - *ay;
    fix oax = *ax, oay = *ay, obx = *bx, oby = *by;
    for (int iter = 0; iter < 8; iter++)
    {
        int ca = out_code(*ax, *ay, c), cb = out_code(*bx, *by, c);
        if (!ca && !cb)
        {
            // The larger of the two axis distances is reported, to match the length L that the
            // value corrections divide by. On rejection neither move is written.
            fix ma = std::abs(*ax - oax) > std::abs(*ay - oay) ? std::abs(*ax - oax) : std::abs(*ay - oay);
            fix mb = std::abs(*bx - obx) > std::abs(*by - oby) ? std::abs(*bx - obx) : std::abs(*by - oby);
            *move_a = ma;
            *move_b = mb;
            return 0;
        }
        // A shared bit puts both ends beyond the same side. This test also protects the divisions
        // below: a line with dx = 0 that is outside on the left has both ends there and stops
        // here.
        if (ca & cb)
            return GFX_CLIP_ALL;
        int code = ca ? ca : cb;
        fix* x = ca ? ax : bx;
        fix* y = ca ? ay : by;
        // For a left limit of 0, a line from (-10, 0) to (10, 20) has its first end moved to (0,
        // 10). y must be computed before x is overwritten.
        if (code & 1)
        {
            *y += fix_mul_div(c.l - *x, dy, dx);
            *x = c.l;
        }
        else if (code & 4)
        {
            *y += fix_mul_div(c.r - *x, dy, dx);
            *x = c.r;
        }
        if (code & 2)
        {
            *x += fix_mul_div(c.t - *y, dx, dy);
            *y = c.t;
        }
        else if (code & 8)
        {
            *x += fix_mul_div(c.b - *y, dx, dy);
            *y = c.b;
        }
    }
    // A line still not settled after eight rounds is treated as outside.
    return GFX_CLIP_ALL;
}

int dev_clipped_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    // Clipping works in place, so it is done on copies and the caller's vertices stay as they
    // were.
    GfxPolyVertex p = *a, q = *b;
    if (clip_line_fix(&p, &q))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_clipped_int_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    GfxPolyVertex p = *a, q = *b;
    p.x = gfx_int_fix(a->x) + 0x8000;
    p.y = gfx_int_fix(a->y) + 0x8000;
    q.x = gfx_int_fix(b->x) + 0x8000;
    q.y = gfx_int_fix(b->y) + 0x8000;
    // The ends sit at pixel centres: the last inside column (row) is the one
    // whose centre is right - 0.5, so an end there is kept, not moved to
    // right - 1.0 (which would drop the last inside column or row).
    ClipBox box = clip_box();
    box.r += 0x8000;
    box.b += 0x8000;
    fix ma, mb;
    if (clip_points(&p.x, &p.y, &q.x, &q.y, &ma, &mb, box))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_clipped_hline(i32 x0, i32 y, i32 x1, i32 colour, intptr_t parm)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    i32 lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
    // The limits are whole pixels with r and b exclusive, while both ends of the span are
    // inclusive.
    if (y < t || y >= b || hi < l || lo >= r)
        return GFX_CLIP_ALL;
    GFX_SPAN(GFX_SPAN_HLINE, GfxHLineFn)(lo < l ? l : lo, y, hi > r - 1 ? r - 1 : hi, colour, parm);
    // The result tells which ends were cut: with limits 0 and 320, a span from -5 to 400 is drawn
    // from 0 to 319 and returns both flags.
    return (hi >= r ? GFX_CLIP_RIGHT : 0) | (lo < l ? GFX_CLIP_LEFT : 0);
}

int dev_clipped_vline(i32 x, i32 y0, i32 y1, i32 colour, intptr_t parm)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    i32 lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
    // Mirrors dev_clipped_hline with the axes exchanged.
    if (x < l || x >= r || hi < t || lo >= b)
        return GFX_CLIP_ALL;
    GFX_SPAN(GFX_SPAN_VLINE, GfxVLineFn)(x, lo < t ? t : lo, hi > b - 1 ? b - 1 : hi, colour, parm);
    return (hi >= b ? GFX_CLIP_BOTTOM : 0) | (lo < t ? GFX_CLIP_TOP : 0);
}

int dev_clipped_shaded_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    GfxPolyVertex p = *a, q = *b;
    // The clipper also moves the intensity to the new ends, so the visible part keeps the shades
    // of the whole line.
    if (clip_line_shaded(&p, &q))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_SHADED_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_clipped_rgb_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    GfxPolyVertex p = *a, q = *b;
    if (clip_line_rgb(&p, &q))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_RGB_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_clipped_wire_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    GfxPolyVertex p = *a, q = *b;
    if (clip_line_fix(&p, &q))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_WIRE_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_clipped_rgb_wire_line(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b)
{
    GfxPolyVertex p = *a, q = *b;
    if (clip_line_rgb(&p, &q))
        return GFX_CLIP_ALL;
    return GFX_SPAN(GFX_SPAN_RGB_WIRE_LINE, GfxLineFn)(colour, parm, &p, &q);
}

int dev_start()
{
    // Points entry 0 of the three lists at the 8-bit tables, so that bitmap type 0 draws with
    // them.
    gfx_canvas_table_list[0] = gfx_flat8_canvas_table;
    gfx_fill_table_list[0] = gfx_flat8_fill_table;
    gfx_span_table_list[0] = gfx_flat8_span_table;
    return 0;
}

int dev_mode()
{
    // Serves both the mode query and the mode set slot and reports 0 for either.
    return 0;
}

int dev_set_palette(i32 start, i32 count, u8* rgb)
{
    if (gfx_renderer_palette)
        gfx_renderer_palette->Set(start, count, rgb);
    return 0;
}

int dev_get_palette(i32 start, i32 count, u8* rgb)
{
    // Without a renderer palette, rgb is left untouched and the result is still 0.
    if (gfx_renderer_palette)
        gfx_renderer_palette->Get(start, count, rgb);
    return 0;
}

template <typename T> GfxFunc fn(T f)
{
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

int clip_line_fix(GfxPolyVertex* a, GfxPolyVertex* b)
{
    fix ma, mb;
    // Clips in place. The ends may already have moved when GFX_CLIP_ALL comes back, so they should
    // not be used after it.
    return clip_points(&a->x, &a->y, &b->x, &b->y, &ma, &mb);
}

int clip_line_shaded(GfxPolyVertex* a, GfxPolyVertex* b)
{
    // The length must be taken before clip_points, which overwrites the ends.
    fix L = std::abs(b->x - a->x) > std::abs(b->y - a->y) ? std::abs(b->x - a->x) : std::abs(b->y - a->y);
    fix ma, mb;
    if (clip_points(&a->x, &a->y, &b->x, &b->y, &ma, &mb))
        return GFX_CLIP_ALL;
    if ((ma || mb) && a->i != b->i)
    {
        // Intensity per pixel along the longer axis. From 0 to 100.0 over 200 pixels the rate is
        // 0.5; cutting 20 pixels at a and 50 at b leaves 10.0 and 75.0.
        fix rate = fix_div(b->i - a->i, L);
        a->i += (fix)(((i64)rate * ma) >> 16);
        b->i -= (fix)(((i64)rate * mb) >> 16);
    }
    return 0;
}

int clip_line_rgb(GfxPolyVertex* a, GfxPolyVertex* b)
{
    fix L = std::abs(b->x - a->x) > std::abs(b->y - a->y) ? std::abs(b->x - a->x) : std::abs(b->y - a->y);
    fix ma, mb;
    if (clip_points(&a->x, &a->y, &b->x, &b->y, &ma, &mb))
        return GFX_CLIP_ALL;
    fix* pa[3] = {&a->u, &a->v, &a->w};
    fix* pb[3] = {&b->u, &b->v, &b->w};
    if (ma || mb)
        for (int k = 0; k < 3; k++)
        {
            // Channels are plain bytes, as in span_rgb_line. From 0 to 200 over 100.0 pixels, an a
            // end moved by 25.0 becomes 50. A channel equal at both ends needs no correction.
            i32 s = *pa[k] & 0xFF, e = *pb[k] & 0xFF;
            if (s == e)
                continue;
            // (end - start) * 2^32 / L, saturating like a fix division.
            i64 q = L ? ((i64)(e - s) * 4294967296LL) / L : (e < s ? (i64)FIX_MIN_SAT : (i64)FIX_MAX);
            if (q > FIX_MAX || q < -(i64)FIX_MAX)
                q = e < s ? (i64)FIX_MIN_SAT : (i64)FIX_MAX;
            *pa[k] = s + (i32)((q * ma) >> 32);
            *pb[k] = e - (i32)((q * mb) >> 32);
        }
    return 0;
}

void canvas_draw_line(i32 x0, i32 y0, i32 x1, i32 y1)
{
    // The coordinates go in as whole pixels, which is what the integer line entry expects; the
    // fixed-point entry would read them as 1/65536 pixel units.
    GfxPolyVertex a = {x0, y0, 0, 0, 0, 0}, b = {x1, y1, 0, 0, 0, 0};
    GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)
    (gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm, &a, &b);
}

void gfx_build_span_row(GfxFunc* row, i32 fill, bool generic)
{
    // Slots without a drawer, such as slot 7, keep the empty function.
    for (int i = 0; i < GFX_SPAN_ROW_SIZE; i++)
        row[i] = fn(&gfx_empty);
    row[GFX_SPAN_INT_LINE] = fn(&span_int_line);
    if (generic)
    {
        row[GFX_SPAN_LINE] = fn(&span_line<F_GENERIC>);
        row[GFX_SPAN_HLINE] = fn(&span_hline<F_GENERIC>);
        row[GFX_SPAN_VLINE] = fn(&span_vline<F_GENERIC>);
        // A solid fill takes its colour from parm, so interpolating one would be wasted work.
        row[GFX_SPAN_SHADED_LINE] =
            fill == GFX_FILL_SOLID ? fn(&span_line<F_GENERIC>) : fn(&span_shaded_line<F_GENERIC>);
        row[GFX_SPAN_RGB_LINE] =
            fill == GFX_FILL_SOLID ? fn(&span_line<F_GENERIC>) : fn(&span_rgb_line<F_GENERIC>);
        row[GFX_SPAN_WIRE_LINE] = fn(&span_wire<F_GENERIC, false>);
        row[GFX_SPAN_RGB_WIRE_LINE] = fn(&span_wire<F_GENERIC, true>);
        return;
    }
    switch (fill)
    {
        case GFX_FILL_NORM:
            // The bare indexes in these cases follow GfxSpanSlot: 0 line, 2 and 3 horizontal and
            // vertical, 4 shaded, 5 RGB, 6 wire and 8 RGB wire.
            row[0] = fn(&span_line<F_NORM>);
            row[2] = fn(&span_hline<F_NORM>);
            row[3] = fn(&span_vline<F_NORM>);
            row[4] = fn(&span_shaded_line<F_NORM>);
            row[5] = fn(&span_rgb_line<F_NORM>);
            row[6] = fn(&span_wire<F_NORM, false>);
            row[8] = fn(&span_wire<F_NORM, true>);
            break;
        case GFX_FILL_CLUT:
            row[0] = fn(&span_line<F_CLUT>);
            row[2] = fn(&span_hline<F_CLUT>);
            row[3] = fn(&span_vline<F_CLUT>);
            row[4] = fn(&span_shaded_line<F_CLUT>);
            row[5] = fn(&span_rgb_line<F_NORM>);
            row[6] = fn(&span_wire<F_CLUT, false>);
            row[8] = fn(&span_wire<F_CLUT, true>);
            break;
        case GFX_FILL_XOR:
            row[0] = fn(&span_line<F_XOR>);
            row[2] = fn(&span_hline<F_XOR>);
            row[3] = fn(&span_vline<F_XOR>);
            row[4] = fn(&span_shaded_line<F_XOR>);
            row[5] = fn(&span_rgb_line<F_NORM>);
            // The wire drawers here write through the current fill row, so that row must match
            // this span row when they run.
            row[6] = fn(&span_wire<F_GENERIC, false>);
            row[8] = fn(&span_wire<F_GENERIC, true>);
            break;
        case GFX_FILL_BLEND:
            row[0] = fn(&span_line<F_BLEND>);
            row[2] = fn(&span_hline<F_NORM>);
            row[3] = fn(&span_vline<F_NORM>);
            row[4] = fn(&span_shaded_line<F_NORM>);
            row[5] = fn(&span_rgb_line<F_NORM>);
            row[6] = fn(&span_wire<F_GENERIC, false>);
            row[8] = fn(&span_wire<F_GENERIC, true>);
            break;
        case GFX_FILL_SOLID:
            row[0] = fn(&span_line<F_SOLID>);
            row[2] = fn(&span_hline<F_SOLID>);
            row[3] = fn(&span_vline<F_SOLID>);
            row[4] = fn(&span_line<F_SOLID>);
            row[5] = fn(&span_line<F_SOLID>);
            row[6] = fn(&span_wire<F_SOLID, false>);
            // The RGB wire slot uses the plain form, again because the solid colour comes from
            // parm.
            row[8] = fn(&span_wire<F_SOLID, false>);
            break;
    }
}

void gfx_build_device_table(GfxFunc* slots)
{
    // slots must have room for GFX_DEVICE_TABLE_SIZE entries. The clipped line slots below sit 16
    // above their span slots, for example wire at 22 and 6.
    for (int i = 0; i < GFX_DEVICE_TABLE_SIZE; i++)
        slots[i] = fn(&gfx_empty);
    slots[GFX_DEV_START] = fn(&dev_start);
    slots[GFX_DEV_MODE_QUERY] = fn(&dev_mode);
    slots[GFX_DEV_MODE_SET] = fn(&dev_mode);
    slots[GFX_DEV_SET_PALETTE] = fn(&dev_set_palette);
    slots[GFX_DEV_GET_PALETTE] = fn(&dev_get_palette);
    slots[GFX_DEV_CLIPPED_LINE] = fn(&dev_clipped_line);
    slots[GFX_DEV_CLIPPED_INT_LINE] = fn(&dev_clipped_int_line);
    slots[GFX_DEV_CLIPPED_HLINE] = fn(&dev_clipped_hline);
    slots[GFX_DEV_CLIPPED_VLINE] = fn(&dev_clipped_vline);
    slots[GFX_DEV_CLIPPED_SHADED_LINE] = fn(&dev_clipped_shaded_line);
    slots[GFX_DEV_CLIPPED_RGB_LINE] = fn(&dev_clipped_rgb_line);
    slots[GFX_DEV_CLIPPED_WIRE_LINE] = fn(&dev_clipped_wire_line);
    slots[GFX_DEV_CLIPPED_RGB_WIRE_LINE] = fn(&dev_clipped_rgb_wire_line);
}
