// Pixels, clears, rectangles and boxes, ellipses and discs on 8-bit canvases.
#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"

// Draws pixels, rectangles, boxes, ellipses and discs on the current canvas, and clears it. The
// plain forms make no bounds test here, so their callers must keep the shape inside the bitmap;
// the _clipped forms test the shape or its parts against the clip box. That box is half open: its
// left and top edges belong to it, its right and bottom edges do not. Rectangles, boxes and discs
// are built from spans and ellipses from single pixels, reached through function tables.
static bool inside(i32 x, i32 y)
{
    return x >= gfx_clip_l() && x < gfx_clip_r() && y >= gfx_clip_t() && y < gfx_clip_b();
}

int gfx8_put_pixel(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = (u8)colour;
    return 0;
}

int gfx8_put_pixel_clipped(i32 colour, i32 x, i32 y)
{
    if (!inside(x, y))
        return GFX_CLIP_ALL;
    GFX_TYPE_ENTRY(CANVAS_OP_PUT_PIXEL, GfxPixelFn)(colour, x, y);
    return 0;
}

int gfx8_put_pixel_alt_clipped(i32 colour, i32 x, i32 y)
{
    if (!inside(x, y))
        return GFX_CLIP_ALL;
    GFX_TYPE_ENTRY(CANVAS_OP_PUT_PIXEL_ALT, GfxPixelFn)(colour, x, y);
    return 0;
}

int gfx8_get_pixel(i32 x, i32 y)
{
    return *gfx_pixel_ptr(x, y);
}

int gfx8_get_pixel_clipped(i32 x, i32 y)
{
    // -1 cannot be mistaken for a pixel, which is 0 to 255.
    return inside(x, y) ? *gfx_pixel_ptr(x, y) : -1;
}

static u8 rgb_index(u32 rgb)
{
    // The top five bits of each 8-bit channel form a 15-bit index, the low byte's channel lowest.
    // 0xFF8040 gives 31, 16 and 8, so entry 31 * 1024 + 16 * 32 + 8 = 32264.
    return gfx_inverse_table[(((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31)];
}

int gfx8_put_rgb_pixel(u32 rgb, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = rgb_index(rgb);
    return 0;
}

int gfx8_put_rgb_pixel_clipped(u32 rgb, i32 x, i32 y)
{
    if (!inside(x, y))
        return GFX_CLIP_ALL;
    *gfx_pixel_ptr(x, y) = rgb_index(rgb);
    return 0;
}

int gfx8_get_rgb_pixel(i32 x, i32 y)
{
    const u8* p = gfx_palette + 3 * *gfx_pixel_ptr(x, y);
    return (i32)(p[0] | (p[1] << 8) | (p[2] << 16));
}

int gfx8_get_rgb_pixel_clipped(i32 x, i32 y)
{
    return inside(x, y) ? gfx8_get_rgb_pixel(x, y) : GFX_CLIP_ALL;
}

int gfx8_clear(i32 colour)
{
    const GfxBitmap& b = gfx_cur_canvas->bm;
    // Ignores the clip box, and goes row by row so that bytes between w and row stay as they are.
    for (i32 y = 0; y < b.h; y++)
        std::memset(b.bits + (intptr_t)y * b.row, (u8)colour, (size_t)(b.w > 0 ? b.w : 0));
    return 0;
}

int gfx8_fill_pixel(i32 x, i32 y)
{
    gfx_fill_pixel(gfx_cur_canvas->colour, x, y);
    return 0;
}

int gfx8_fill_pixel_clipped(i32 x, i32 y)
{
    // Unlike the clipped put entries, this returns 0 for a pixel outside too.
    if (inside(x, y))
        gfx_fill_pixel(gfx_cur_canvas->colour, x, y);
    return 0;
}

int gfx8_map_colour(i32 value)
{
    return value & 0xFFFF;
}

int gfx8_init_sub_bitmap(GfxBitmap* sub, i32 x, i32 y, i32 w, i32 h)
{
    // sub must already hold a copy of the parent's header: its bits pointer is moved and its row
    // length kept. The rectangle is not checked against the parent.
    sub->bits += (intptr_t)y * sub->row + x;
    sub->w = (i16)w;
    sub->h = (i16)h;
    return 0;
}

int gfx_pixel_norm(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = (u8)colour;
    return 0;
}
int gfx_pixel_clut(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = ((const u8*)gfx_cur_canvas->fill_parm)[(u8)colour];
    return 0;
}
int gfx_pixel_xor(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) ^= (u8)colour;
    return 0;
}
int gfx_pixel_blend(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = (u8)colour;
    return 0;
}
int gfx_pixel_solid(i32 colour, i32 x, i32 y)
{
    *gfx_pixel_ptr(x, y) = (u8)gfx_cur_canvas->fill_parm;
    return 0;
}

// Rectangles.

static void hline(i32 x0, i32 y, i32 x1)
{
    GFX_SPAN(GFX_SPAN_HLINE, GfxHLineFn)(x0, y, x1, gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm);
}
static void vline(i32 x, i32 y0, i32 y1)
{
    GFX_SPAN(GFX_SPAN_VLINE, GfxVLineFn)(x, y0, y1, gfx_cur_canvas->colour, gfx_cur_canvas->fill_parm);
}

int gfx8_fill_rect(i32 x0, i32 y0, i32 x1, i32 y1)
{
    for (i32 y = y0; y < y1; y++)
        hline(x0, y, x1 - 1);
    return 0;
}

int gfx8_fill_rect_clipped(i32 x0, i32 y0, i32 x1, i32 y1)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    if (l >= x1 || x0 >= r || t >= y1 || y0 >= b)
        return GFX_CLIP_ALL;
    // With a clip box from 0 to 100, a rectangle from x = -5 to 50 reports GFX_CLIP_LEFT and is
    // drawn from 0 to 50.
    int code = (x0 < l ? GFX_CLIP_LEFT : 0) | (r < x1 ? GFX_CLIP_RIGHT : 0) | (y0 < t ? GFX_CLIP_TOP : 0) |
               (b < y1 ? GFX_CLIP_BOTTOM : 0);
    gfx8_fill_rect(x0 < l ? l : x0, y0 < t ? t : y0, x1 > r ? r : x1, y1 > b ? b : y1);
    return code;
}

int gfx8_box(i32 x0, i32 y0, i32 x1, i32 y1)
{
    // Each side leaves its last corner to the next, so in a box of at least two pixels each way no
    // pixel is drawn twice, which matters under an xor fill. For 0, 0, 4, 4 the top covers x 0 to
    // 2, the right y 0 to 2, the bottom x 1 to 3 and the left y 1 to 3.
    if (x1 - 2 >= x0)
        hline(x0, y0, x1 - 2);
    if (y1 - 2 >= y0)
        vline(x1 - 1, y0, y1 - 2);
    if (x0 < x1 - 1)
        hline(x0 + 1, y1 - 1, x1 - 1);
    if (y0 < y1 - 1)
        vline(x0, y0 + 1, y1 - 1);
    return 0;
}

int gfx8_box_clipped(i32 x0, i32 y0, i32 x1, i32 y1)
{
    i32 c = gfx_cur_canvas->colour;
    intptr_t p = gfx_cur_canvas->fill_parm;
    GfxHLineFn h = GFX_DEVICE(GFX_DEV_CLIPPED_HLINE, GfxHLineFn);
    GfxVLineFn v = GFX_DEVICE(GFX_DEV_CLIPPED_VLINE, GfxVLineFn);
    int code = 0;
    if (x1 - 2 >= x0)
        code |= h(x0, y0, x1 - 2, c, p);
    if (y1 - 2 >= y0)
        code |= v(x1 - 1, y0, y1 - 2, c, p);
    if (x0 < x1 - 1)
        code |= h(x0 + 1, y1 - 1, x1 - 1, c, p);
    if (y0 < y1 - 1)
        code |= v(x0, y0 + 1, y1 - 1, c, p);
    return code;
}

// Ellipses: the horizontal radius is given in units of a 320-wide screen.

static void ellipse_radii(i32 r, i32* rx, i32* ry)
{
    // On a 640-wide screen a radius of 10 becomes 2.0 * 10 = 20 pixels. The result must stay below
    // 32768 to fit 16.16.
    fix frx = (fix)(((i64)gfx_screen_w * 65536 / 320) * r);
    fix fry = fix_div(frx, gfx_aspect);
    *rx = frx >> 16;
    *ry = fry >> 16;
}

// The 24.8 midpoint walk; plot(x, y) gets offsets from the centre.
template <typename Plot> static void ellipse_midpoint(i32 rx, i32 ry, Plot plot)
{
    // Scaling by 256 makes A / 4 and B / 4 whole numbers.
    i64 a = (i64)rx * rx, b = (i64)ry * ry;
    i64 A = a * 256, B = b * 256;
    i64 x = 0, y = ry;
    i64 d = B - A * ry + A / 4;
    // The flat part takes one x per step and lowers y when d is not negative, until the curve gets
    // steeper than 45 degrees. Radii of 2 and 2 plot (1, 2) here, then (2, 1) and (2, 0) below.
    while (B * (x + 1) < A * y - A / 2)
    {
        i64 inc = B * (2 * x + 3);
        if (d >= 0)
        {
            inc += A * (2 - 2 * y);
            y -= 1;
        }
        x += 1;
        plot((i32)x, (i32)y);
        d += inc;
    }
    d = B * (x * x + x) + B / 4 + A * (y - 1) * (y - 1) - a * b * 256;
    // The steep part takes one y per step and widens x while d is negative. It stops at y = 0, so
    // a zero radius ends too.
    while (y > 0)
    {
        i64 inc = A * (3 - 2 * y);
        y -= 1;
        if (d < 0)
        {
            inc += B * (2 * x + 2);
            x += 1;
        }
        plot((i32)x, (i32)y);
        d += inc;
    }
}

int gfx8_ellipse(i32 x0, i32 y0, i32 r)
{
    i32 rx, ry;
    ellipse_radii(r, &rx, &ry);
    i32 c = gfx_cur_canvas->colour;
    GfxPixelFn put = GFX_TYPE_ENTRY(CANVAS_OP_PUT_PIXEL, GfxPixelFn);
    ellipse_midpoint(rx, ry,
                     [&](i32 x, i32 y)
                     {
                         put(c, x0 + x, y0 + y);
                         put(c, x0 - x, y0 + y);
                         put(c, x0 + x, y0 - y);
                         put(c, x0 - x, y0 - y);
                     });
    return 0;
}

static bool ellipse_outside(i32 x, i32 y, i32 rx, i32 ry)
{
    return gfx_clip_l() >= x + rx || gfx_clip_r() < x - rx || gfx_clip_t() >= y + ry || gfx_clip_b() < y - ry;
}

int gfx8_ellipse_clipped(i32 x0, i32 y0, i32 r)
{
    i32 rx, ry;
    ellipse_radii(r, &rx, &ry);
    if (ellipse_outside(x0, y0, rx, ry))
        return GFX_CLIP_ALL;
    i32 c = gfx_cur_canvas->colour;
    GfxPixelFn put = GFX_ENTRY(CANVAS_OP_PUT_PIXEL_CLIPPED, GfxPixelFn);
    if (rx == 0 && ry == 0)
    {
        // Both regions would step by nothing for ever: the ellipse is its centre.
        put(c, x0, y0);
        return 0;
    }
    auto plot4 = [&](i64 x, i64 y)
    {
        put(c, (i32)(x0 + x), (i32)(y0 + y));
        put(c, (i32)(x0 - x), (i32)(y0 + y));
        put(c, (i32)(x0 + x), (i32)(y0 - y));
        put(c, (i32)(x0 - x), (i32)(y0 - y));
    };
    i64 a2 = (i64)rx * rx, b2 = (i64)ry * ry;
    i64 x = 0, y = ry;
    // d decides whether y drops; t and u are what a y step and an x step add to it. e and s hold
    // a2 * y and b2 * x, so e >= s covers the flat part, from the top to the 45-degree point.
    i64 d = 2 * b2 + a2 * (1 - 2 * (i64)ry), t = a2 * (4 - 4 * (i64)ry), u = 6 * b2, e = a2 * ry, s = 0;
    while (e >= s)
    {
        plot4(x, y);
        if (d >= 0)
        {
            e -= a2;
            y -= 1;
            d += t;
            t += 4 * a2;
        }
        d += u;
        u += 4 * b2;
        x += 1;
        s += b2;
    }
    // The steep part starts afresh at (rx, 0) and walks towards the first, with the roles of x and
    // y exchanged.
    x = rx;
    y = 0;
    d = 2 * a2 + b2 * (1 - 2 * (i64)rx);
    t = b2 * (4 - 4 * (i64)rx);
    u = 6 * a2;
    e = b2 * rx;
    s = 0;
    // The loop below tests at its end, so a negative radius must be turned away before it plots.
    if (e < 0)
        return 0;
    for (;;)
    {
        plot4(x, y);
        if (d >= 0)
        {
            e -= b2;
            x -= 1;
            d += t;
            t += 4 * b2;
        }
        d += u;
        u += 4 * a2;
        s += a2;
        if (e < s)
            break;
        y += 1;
    }
    return 0;
}

int gfx8_disc(i32 x0, i32 y0, i32 r)
{
    i32 rx, ry;
    ellipse_radii(r, &rx, &ry);
    // While x steps and y stays, the same two rows are drawn again with a wider span.
    ellipse_midpoint(rx, ry,
                     [&](i32 x, i32 y)
                     {
                         hline(x0 - x, y0 + y, x0 + x);
                         hline(x0 - x, y0 - y, x0 + x);
                     });
    return 0;
}

int gfx8_disc_clipped(i32 x0, i32 y0, i32 r)
{
    i32 rx, ry;
    ellipse_radii(r, &rx, &ry);
    if (ellipse_outside(x0, y0, rx, ry))
        return GFX_CLIP_ALL;
    GfxHLineFn h = GFX_DEVICE(GFX_DEV_CLIPPED_HLINE, GfxHLineFn);
    i32 c = gfx_cur_canvas->colour;
    intptr_t p = gfx_cur_canvas->fill_parm;
    ellipse_midpoint(rx, ry,
                     [&](i32 x, i32 y)
                     {
                         h(x0 - x, y0 + y, x0 + x, c, p);
                         h(x0 - x, y0 - y, x0 + x, c, p);
                     });
    return 0;
}
