/*
 * Composes a window-sized 8-bit picture of the screen frame from one art bitmap.
 * build_screen_frame notes the scale and window size, unpacks the art into flat rows, lets
 * screen_frame_compose draw it, and hands the result to slice 4. Composing places the anchored
 * pieces first and uses their returned rectangles to tile or fill the spans between them. Drawing
 * goes to the current canvas, so the window canvas must be pushed beforehand.
 * screen_frame_outdated compares the noted values with the present ones to tell whether a rebuild
 * is due.
 */
#include "source/tarvo/neural/hud/screenFrame.h"

#include <cstdlib>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "zulEngine/source/common/zassert.h"

namespace
{
// Scale and window size of the last build. The -1 values match no real window, so the frame counts
// as outdated until it is first built.
struct FrameSeen
{
    float sx = -1, sy = -1;
    i32 w = -1, h = -1;
} s_seen;

const char kFile[] = "source/tarvo/neural/game_screen";

// A rectangle in window pixels, after scaling.
struct Placed
{
    i32 x, y, w, h;
};

// A piece's window rectangle by its anchor.
Placed Place(const vdUIAnchor& a, i32 w, i32 h, float sx, float sy)
{
    Placed p;
    p.w = (i32)(w * sx);
    p.h = (i32)(h * sy);
    const i32 W = vdUICoords::WindowWidth(), H = vdUICoords::WindowHeight();
    // From the right or bottom the anchor's offset is the margin beyond the piece: in a window
    // 1024 wide, offset 10 and width 200 give x = 1024 - 10 - 200 = 814.
    p.x = a.fromRight ? W - a.x - p.w : a.x;
    p.y = a.fromBottom ? H - a.y - p.h : a.y;
    return p;
}

// Draws one source rectangle of the art into a window rectangle. Equal sizes are copied directly;
// otherwise ui_stretch_flat8 is tried first, and the canvas's own scaler takes over when it
// returns false.
void DrawScaled(const GfxBitmap* art, i32 sx, i32 sy, i32 sw, i32 sh, const Placed& at)
{
    if (at.w <= 0 || at.h <= 0)
        return;
    GfxBitmap sub;
    frame_sub_bitmap(&sub, art, sx, sy, sw, sh);
    if (sub.w <= 0 || sub.h <= 0)
        return;
    if (sub.w == at.w && sub.h == at.h)
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * sub.type, GfxBitmapFn)(&sub, at.x, at.y);
    else if (!ui_stretch_flat8(&sub, at.x, at.y, at.w, at.h))
        GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * sub.type + 1, GfxScaleFn)(&sub, at.x, at.y, at.w, at.h);
}

// Returns the window rectangle so that the neighbouring gaps can start or end exactly at the
// piece's edges.
Placed Piece(const GfxBitmap* art, i32 x, i32 y, i32 w, i32 h, int anchor)
{
    const vdUIAnchor& a = vdUICoords::Anchor(anchor);
    const Placed p = Place(a, w, h, a.scaleX, a.scaleY);
    DrawScaled(art, x, y, w, h, p);
    return p;
}

// Narrows the current canvas's clip for one draw call and restores it afterwards. The new clip is
// the overlap with the old one, so it never widens: x 600 to 700 inside a clip of 0 to 640 becomes
// 600 to 640.
void WithClip(i32 x0, i32 y0, i32 x1, i32 y1, void (*draw)(void*), void* data)
{
    GfxCanvas* c = gfx_cur_canvas;
    const fix l = c->clip_left, t = c->clip_top, r = c->clip_right, b = c->clip_bottom;
    c->clip_left = gfx_int_fix(x0 > (l >> 16) ? x0 : (l >> 16));
    c->clip_top = gfx_int_fix(y0 > (t >> 16) ? y0 : (t >> 16));
    c->clip_right = gfx_int_fix(x1 < (r >> 16) ? x1 : (r >> 16));
    c->clip_bottom = gfx_int_fix(y1 < (b >> 16) ? y1 : (b >> 16));
    draw(data);
    c->clip_left = l;
    c->clip_top = t;
    c->clip_right = r;
    c->clip_bottom = b;
}

struct Gap
{
    const GfxBitmap* art;
    i32 sx, sy, sw, sh; // source
    i32 x0, x1, y0, y1; // window span
    i32 step_w, step_h; // scaled piece size
    // True repeats the piece downwards from y0, false repeats it to the right from x0.
    bool column;
};

// Repeats the piece at its scaled size and leaves the overhang to WithClip. From 282 to 700 in
// steps of 200, tiles start at 282, 482 and 682, and the last shows 18 pixels. The step test keeps
// a piece scaled down to nothing from looping forever.
void DrawGap(void* data)
{
    const Gap& g = *(const Gap*)data;
    if (g.column)
        for (i32 y = g.y0; y < g.y1 && g.step_h > 0; y += g.step_h)
            DrawScaled(g.art, g.sx, g.sy, g.sw, g.sh, {g.x0, y, g.step_w, g.step_h});
    else
        for (i32 x = g.x0; x < g.x1 && g.step_w > 0; x += g.step_w)
            DrawScaled(g.art, g.sx, g.sy, g.sw, g.sh, {x, g.y0, g.step_w, g.step_h});
}

// Uses the canvas colour that screen_frame_compose picked from the art; an empty or reversed span
// draws nothing.
void FillRect(i32 x0, i32 y0, i32 x1, i32 y1)
{
    if (x1 > x0 && y1 > y0)
        GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

// A row gap between two pieces, at an anchor's y.
void RowGap(const GfxBitmap* art, i32 sx, i32 sy, i32 sw, i32 sh, int anchor, i32 x0, i32 x1)
{
    const vdUIAnchor& a = vdUICoords::Anchor(anchor);
    const Placed p = Place(a, sw > 0 ? sw : 0, sh, a.scaleX, a.scaleY);
    // Art 640 wide has no columns between its pieces (c - 320 is 0), so the span is filled with
    // the plain colour instead of tiles.
    if (sw <= 0)
    {
        FillRect(x0, p.y, x1, p.y + p.h);
        return;
    }
    Gap g = {art, sx, sy, sw, sh, x0, x1, p.y, p.y + p.h, p.w, p.h, false};
    WithClip(x0, p.y, x1, p.y + p.h, &DrawGap, &g);
}

// The frame's side: the edge piece, then its column down to y_end.
void Side(const GfxBitmap* art, i32 sx, i32 w, int anchor, i32 y_end, i32 B)
{
    const Placed edge = Piece(art, sx, 47, w, 267, anchor);
    const vdUIAnchor& a = vdUICoords::Anchor(anchor);
    // The rows between the edge piece, which ends at 47 + 267 = 314, and the bottom pieces, which
    // start at B - 166. Art 600 high leaves 120 rows, 314 to 434.
    const i32 ch = B - 480;
    const i32 y0 = edge.y + edge.h;
    const Placed p = Place(a, w, ch > 0 ? ch : 0, a.scaleX, a.scaleY);
    if (ch <= 0)
    {
        FillRect(edge.x, y0, edge.x + edge.w, y_end);
        return;
    }
    Gap g = {art, sx, 314, w, ch, edge.x, edge.x + edge.w, y0, y_end, edge.w, p.h, true};
    WithClip(edge.x, y0, edge.x + edge.w, y_end, &DrawGap, &g);
}
} // namespace

// Cuts a rectangle out of the art, reporting and then trimming whatever lies outside. A negative
// start shortens the size first: x -5 with w 20 becomes x 0 with w 15. Only then are the far edges
// checked, using the corrected values.
void frame_sub_bitmap(GfxBitmap* out, const GfxBitmap* art, i32 x, i32 y, i32 w, i32 h)
{
    if (x < 0)
    {
        ::zul::AssertFailed("x >= 0", kFile, __LINE__);
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        ::zul::AssertFailed("y >= 0", kFile, __LINE__);
        h += y;
        y = 0;
    }
    if (x + w > art->w)
    {
        ::zul::AssertFailed("x + w <= sbm->w", kFile, __LINE__);
        // A start beyond the art moves to its edge, which leaves a width of 0 rather than a
        // negative one.
        if (x > art->w)
            x = art->w;
        w = art->w - x;
    }
    if (y + h > art->h)
    {
        ::zul::AssertFailed("y + h <= sbm->h", kFile, __LINE__);
        if (y > art->h)
            y = art->h;
        h = art->h - y;
    }
    bitmap_init_sub(art, out, x, y, w > 0 ? w : 0, h > 0 ? h : 0);
}

// Expects window to be the current canvas and art to be flat 8-bit, since a pixel is read from it
// directly. Source positions count from the art's left, middle and right, so wider art only
// lengthens the gaps.
void screen_frame_compose(GfxCanvas* window, const GfxBitmap* art)
{
    const i32 A = art->w, B = art->h, c = A / 2;
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    // The art's pixel at (2, 2) gives the fill colour for gaps that have no art of their own.
    window->colour = (A > 2 && B > 2) ? art->bits[2 * art->row + 2] : 0;
    const Placed p1 = Piece(art, 0, 0, 282, 69, 6);
    const Placed p2 = Piece(art, c - 38, 0, 92, 59, 7);
    // The source gap runs from the left piece's end to the centre piece's start: art 1024 wide has
    // c = 512, so it is 192 wide, from 282 to 474.
    RowGap(art, 282, 0, c - 320, 56, 6, p1.x + p1.w, p2.x);
    const Placed p4 = Piece(art, A - 268, 0, 268, 57, 9);
    RowGap(art, c + 54, 0, A - c - 322, 56, 9, p2.x + p2.w, p4.x);
    // The bottom corners come before the sides because their top edges are where the side columns
    // must stop.
    const Placed p6 = Piece(art, 0, B - 166, 168, 166, 2);
    const Placed p7 = Piece(art, A - 174, B - 166, 174, 166, 3);
    Side(art, 0, 56, 4, p6.y, B);
    Side(art, A - 61, 61, 5, p7.y, B);
    const Placed p10 = Piece(art, c - 152, B - 166, 306, 166, 1);
    RowGap(art, 168, B - 166, c - 320, 166, 2, p6.x + p6.w, p10.x);
    RowGap(art, c + 154, B - 166, A - c - 328, 166, 3, p10.x + p10.w, p7.x);
    // The notch over the bottom-left piece.
    const vdUIAnchor& a2 = vdUICoords::Anchor(2);
    const vdUIAnchor& a4 = vdUICoords::Anchor(4);
    // The notch's source rows end where the bottom-left piece begins, and its window bottom rests
    // on p6.y. It is drawn last because it overlaps the left side, which is 56 wide while the
    // notch starts at 50. At scale 1.5 it measures 49 by 90.
    const i32 nw = (i32)(33 * a2.scaleX), nh = (i32)(60 * a2.scaleY);
    DrawScaled(art, 50, B - 226, 33, 60, {a4.x + (i32)(50 * a4.scaleX), p6.y - nh, nw, nh});
}

bool screen_frame_outdated()
{
    return s_seen.sx != vdUICoords::UIScaleX() || s_seen.sy != vdUICoords::UIScaleY() ||
           s_seen.w != vdUICoords::WindowWidth() || s_seen.h != vdUICoords::WindowHeight();
}

void build_screen_frame()
{
    // Noted before anything can fail, so with the art missing the frame still counts as current
    // until the scale or window size changes.
    s_seen = {vdUICoords::UIScaleX(), vdUICoords::UIScaleY(), vdUICoords::WindowWidth(),
              vdUICoords::WindowHeight()};
    if (!res_desc_table[SCREEN_FRAME_ART].data)
        return;
    u16 items = 0;
    std::memcpy(&items, res_desc_table[SCREEN_FRAME_ART].data, sizeof items);
    // The block begins with its item count; the second item is used when there is one, otherwise
    // the first.
    GfxBitmap item = res_bitmap_item(RES_REF(SCREEN_FRAME_ART, items > 1 ? 1 : 0));
    // A flat copy of the art, so every piece reads plain rows.
    GfxCanvas art_canvas;
    // The extra byte keeps the request above zero for an empty item, so a null result means that
    // memory ran out.
    u8* art_pixels = (u8*)std::calloc((size_t)item.w * item.h + 1, 1);
    const i32 W = s_seen.w, H = s_seen.h;
    // A window without area gets no buffer, and the composing below is then skipped.
    u8* window_pixels = W > 0 && H > 0 ? (u8*)std::calloc((size_t)W * H, 1) : nullptr;
    if (art_pixels && window_pixels)
    {
        canvas_init(&art_canvas, art_pixels, GFX_BMT_FLAT8, item.w, item.w, item.h);
        canvas_push(&art_canvas);
        GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * item.type, GfxBitmapFn)(&item, 0, 0);
        canvas_pop();
        GfxCanvas window;
        canvas_init(&window, window_pixels, GFX_BMT_FLAT8, W, W, H);
        canvas_push(&window);
        screen_frame_compose(&window, &art_canvas.bm);
        canvas_pop();
        if (vd::cSlices)
            vd::cSlices->SetBitmap(4, &window.bm);
    }
    // Both buffers serve this build only; free accepts the null that a skipped or failed
    // allocation leaves.
    std::free(art_pixels);
    std::free(window_pixels);
}
