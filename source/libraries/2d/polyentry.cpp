// Polygon, texture-map and scaled-bitmap entries of the canvas table, and
// the polygon clippers they use.
#include <cstring>
#include <initializer_list>

#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

// Turns canvas-table calls for filled polygons, texture maps and scaled bitmaps into calls to the
// scan drivers, clipping to the canvas's fixed-point bounds on the way. An entry describes its job
// in a GfxTmapInfo; clipped forms cut polygons with poly_clip_vertices and boxes with
// clip_scaled_box before drawing. The polygon clipper returns a temporary block that the entry
// releases after drawing. gfx_cur_canvas must be set throughout. canvas_clip_polygon works apart
// from that path, on the points its caller has put in gfx_clip_points.
fix gfx_clip_points[GFX_CLIP_POINTS_MAX][2];

namespace
{
struct ClipPass
{
    // Indexes a vertex's raw fields, so x and y must stay its first two.
    int coord; // 0 x, 1 y
    fix bound;
    bool lower; // inside when coord >= bound (else <= bound)
};

inline bool inside(const i32* p, const ClipPass& c)
{
    return c.lower ? p[c.coord] >= c.bound : p[c.coord] <= c.bound;
}

void clip_passes(ClipPass passes[4])
{
    const GfxCanvas* c = gfx_cur_canvas;
    passes[0] = {0, c->clip_left, true};
    passes[1] = {1, c->clip_top, true};
    passes[2] = {0, c->clip_right, false};
    passes[3] = {1, c->clip_bottom, false};
}

// The intersection of edge A-B with the pass boundary into `out` (k fields).
void intersect(const i32* a, const i32* b, int k, const ClipPass& c, i32* out)
{
    fix ca = a[c.coord], cb = b[c.coord];
    // Taken in 64 bits, since 0x70000000 minus -0x70000000 is 0xE0000000, more than a signed
    // 32-bit value holds.
    const i64 num = (i64)c.bound - ca, den = (i64)cb - ca;
    for (int f = 0; f < k; f++)
    {
        // An edge from (0, 0) to (10, 20) cut at x = 5 has num 5 and den 10, so y becomes 20 * 5 /
        // 10 = 10. The cut coordinate is set to the bound itself, so rounding cannot put the point
        // outside.
        const i64 span = (i64)b[f] - a[f];
        if (f == c.coord)
            out[f] = c.bound;
        else if (num == (fix)num && den == (fix)den && span == (fix)span)
            out[f] = a[f] + fix_mul_div((fix)num, (fix)span, (fix)den);
        else // vertices far apart: exact, and so between a[f] and b[f]
            out[f] = (i32)(a[f] + (i64)((__int128)num * span / (den ? den : 1)));
    }
}
} // namespace

// Clips the first k fields of n vertices against the four bounds in turn and returns the new
// count. The list in *holder mixes the caller's own vertices with new ones inside the block, so
// the input must outlive it. The caller frees *holder whenever it is not null, also when the count
// is 0; it is null after a bad n or k or a failed allocation.
i32 poly_clip_vertices(i32 n, i32 k, GfxPolyVertex** v, GfxPolyVertex*** holder)
{
    *holder = nullptr;
    if (n < 1 || k < 2 || k > 6)
        return 0;
    // Two pointer lists of 2n entries, then room for 4n new vertices; a
    // vertex is read as a whole record, so the block has slack for that.
    i32 bytes = n * (k + 2) * 16 + (i32)sizeof(GfxPolyVertex);
    u8* block = (u8*)gfx_tmp_alloc(bytes);
    if (!block)
        return 0;
    // An edge emits at most one new point and its end vertex, so 2n entries hold the first pass
    // whatever the shape; later passes are checked against the same limit.
    i32 cap = 2 * n;
    i32** lists[2] = {(i32**)block, (i32**)block + cap};
    i32* fresh = (i32*)(block + 2 * cap * sizeof(i32*));
    i32 fresh_left = 4 * n;
    ClipPass passes[4];
    clip_passes(passes);

    i32** in = (i32**)v;
    i32 count = n;
    int which = 0;
    for (const ClipPass& c : passes)
    {
        i32** out = lists[which];
        i32 m = 0;
        bool overflow = false;
        for (i32 j = 0; j < count && !overflow; j++)
        {
            i32* A = in[(j + count - 1) % count];
            i32* B = in[j];
            bool bi = inside(B, c), ai = inside(A, c);
            // A new point is needed where the edge crosses the boundary. An incoming edge that
            // ends exactly on it adds none, since B itself is kept and would be doubled.
            bool need_new = (bi && !ai && B[c.coord] != c.bound) || (!bi && ai);
            if (need_new)
            {
                if (m >= cap || fresh_left <= 0)
                {
                    overflow = true;
                    break;
                }
                intersect(A, B, k, c, fresh);
                out[m++] = fresh;
                // New vertices lie k fields apart, not a whole record apart. With k = 4 the fields
                // after the fourth are the next vertex's data, so the drawing code must not use
                // them.
                fresh += k;
                fresh_left--;
            }
            if (bi)
            {
                if (m >= cap)
                {
                    overflow = true;
                    break;
                }
                out[m++] = B;
            }
        }
        if (overflow)
        {
            // Running out of room drops the whole polygon rather than returning part of its
            // outline.
            m = 0;
        }
        in = out;
        count = m;
        // The list just written is the next pass's input, so output moves to the other one. After
        // four passes the result is in the second list.
        which ^= 1;
        if (count == 0)
            break;
    }
    *holder = (GfxPolyVertex**)block;
    // The result is the last pass's list; move it to the front when needed
    // so that the holder is both the list and the block to release.
    if (count > 0 && in != (i32**)block)
        std::memmove(block, in, (size_t)count * sizeof(i32*));
    return count;
}

// Clips gfx_clip_points in place and returns the new count, 0 when nothing is left or n is
// refused. With room for 64 points, 60 is the largest n accepted.
i32 canvas_clip_polygon(i32 n)
{
    // At most 64 output points; a pass adds at most one point per input
    // point, so larger inputs are refused rather than overrun the block.
    if (n < 1 || n + 4 > GFX_CLIP_POINTS_MAX)
        return 0;
    fix* block = (fix*)gfx_tmp_alloc(512);
    if (!block)
        return 0;
    ClipPass passes[4];
    clip_passes(passes);
    fix(*pts)[2] = gfx_clip_points;
    fix(*tmp)[2] = (fix(*)[2])block;
    i32 count = n;
    for (const ClipPass& c : passes)
    {
        i32 m = 0;
        for (i32 j = 0; j < count && m < GFX_CLIP_POINTS_MAX; j++)
        {
            const i32* A = pts[(j + count - 1) % count];
            const i32* B = pts[j];
            bool bi = inside(B, c), ai = inside(A, c);
            if ((bi && !ai && B[c.coord] != c.bound) || (!bi && ai))
                intersect(A, B, 2, c, tmp[m++]);
            if (bi && m < GFX_CLIP_POINTS_MAX)
            {
                tmp[m][0] = B[0];
                tmp[m][1] = B[1];
                m++;
            }
        }
        std::memcpy(pts, tmp, (size_t)m * sizeof(fix) * 2);
        count = m;
    }
    tmp_free(block);
    return count;
}

// Clips a box given by its top left corner a and bottom right corner b, moving u and v with the
// edges. a->u and a->v must be 0 on entry, because clipping overwrites them. The caller tests for
// a box beyond the right bound.
int clip_scaled_box(GfxPolyVertex* a, GfxPolyVertex* b)
{
    const GfxCanvas* c = gfx_cur_canvas;
    if (b->x <= c->clip_left || a->y >= c->clip_bottom || b->y <= c->clip_top)
        return GFX_CLIP_ALL;
    fix du = fix_div(b->u - a->u, b->x - a->x);
    fix dv = fix_div(b->v - a->v, b->y - a->y);
    int code = 0;
    if (a->x < c->clip_left)
    {
        // With 32 texels over x from 0 to 64, du is 0.5, and a left bound of 16 moves a->u to 8.
        a->u = (fix)(((i64)du * (c->clip_left - a->x)) >> 16);
        a->x = c->clip_left;
        code |= GFX_CLIP_LEFT;
    }
    if (b->x > c->clip_right)
    {
        b->x = c->clip_right;
        // Measured from corner a as already clipped, so the left side must come first. In the same
        // box a right bound of 48 gives b->u = 8 + 0.5 * 32 = 24.
        b->u = a->u + (fix)(((i64)du * (c->clip_right - a->x)) >> 16);
        code |= GFX_CLIP_RIGHT;
    }
    if (a->y < c->clip_top)
    {
        a->v = (fix)(((i64)dv * (c->clip_top - a->y)) >> 16);
        a->y = c->clip_top;
        code |= GFX_CLIP_TOP;
    }
    if (b->y > c->clip_bottom)
    {
        b->y = c->clip_bottom;
        b->v = a->v + (fix)(((i64)dv * (c->clip_bottom - a->y)) >> 16);
        code |= GFX_CLIP_BOTTOM;
    }
    return code;
}

namespace
{
bool pow2_row(const GfxBitmap* t)
{
    return (1 << t->wlog) == t->row;
}

// Polygon fills: the pseudo bitmap carries the colour and the fill kind.
template <int Kind, bool Clipped> int poly_fill(i32 colour, i32 n, GfxPolyVertex** v)
{
    GfxBitmap pseudo;
    std::memset(&pseudo, 0, sizeof(pseudo));
    // The colour travels in the pointer field and the fill's setup casts it back; it is not an
    // address.
    pseudo.bits = (u8*)(intptr_t)colour;
    pseudo.type = (u8)Kind;
    GfxTmapInfo ti = {GFX_MODE_POLY, 0, 0, nullptr};
    if (!Clipped)
    {
        if (n >= 3)
            poly_scan_rows(&pseudo, n, v, &ti);
        return 0;
    }
    GfxPolyVertex** out = nullptr;
    // All six fields are clipped, because depending on Kind the fill steps u, v and w as colour
    // channels or i as a shade.
    i32 m = n >= 3 ? poly_clip_vertices(n, 6, v, &out) : 0;
    int result = GFX_CLIP_ALL;
    if (m >= 3)
    {
        poly_scan_rows(&pseudo, m, out, &ti);
        result = 0;
    }
    if (out)
        tmp_free(out);
    return result;
}

// Shared body of the texture-map entries: clip (fields > 0), then draw.
int tmap_draw(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti, int fields, bool persp)
{
    // fields is the number of vertex fields to clip; 0 means no clipping. Unclipped calls return 0
    // whether or not anything was drawn, clipped ones GFX_CLIP_ALL when fewer than three vertices
    // remain.
    GfxPolyVertex** out = nullptr;
    if (n < 3)
        return fields ? GFX_CLIP_ALL : 0;
    if (fields)
    {
        n = poly_clip_vertices(n, fields, v, &out);
        v = out;
    }
    int result = GFX_CLIP_ALL;
    if (n >= 3)
    {
        if (persp)
            persp_map_polygon(tex, n, v, ti);
        else
            poly_scan_rows(tex, n, v, ti);
        result = 0;
    }
    if (out)
        tmp_free(out);
    return fields ? result : 0;
}

template <bool Clipped> int linear_map(GfxBitmap* tex, i32 n, GfxPolyVertex** v)
{
    if (!pow2_row(tex) && gfx_cur_canvas->fill_type != GFX_FILL_CLUT)
        return Clipped ? GFX_CLIP_ALL : 0;
    // Decided before clipping: a triangle cut to four or more corners keeps the triangle mode,
    // since cutting leaves u and v the same linear function of x and y.
    bool tri = n == 3 && !(tex->flags & GFX_BMF_TRANSPARENT);
    GfxTmapInfo ti = {(i16)(tri ? GFX_MODE_LINEAR_TRI : GFX_MODE_LINEAR), 0, 0, nullptr};
    return tmap_draw(tex, n, v, &ti, Clipped ? 4 : 0, false);
}

template <bool Clipped> int linear_map_lit(GfxBitmap* tex, i32 n, GfxPolyVertex** v)
{
    if (!pow2_row(tex) && gfx_cur_canvas->fill_type != GFX_FILL_CLUT)
        return Clipped ? GFX_CLIP_ALL : 0;
    GfxTmapInfo ti = {GFX_MODE_LINEAR_LIT, 0, 0, nullptr};
    return tmap_draw(tex, n, v, &ti, Clipped ? 4 : 0, false);
}

template <bool Clipped> int linear_map_clut(GfxBitmap* tex, i32 n, GfxPolyVertex** v, u8* table)
{
    bool tri = n == 3 && !(tex->flags & GFX_BMF_TRANSPARENT);
    // A null table makes the scan driver use the screen's default_clut; the lookup fill's own
    // table goes before both.
    GfxTmapInfo ti = {(i16)(tri ? GFX_MODE_LINEAR_TRI_CLUT : GFX_MODE_LINEAR_CLUT), GFX_TMAP_TABLE, 0, table};
    return tmap_draw(tex, n, v, &ti, Clipped ? 4 : 0, false);
}

template <int Mode, bool Clipped> int persp_map(GfxBitmap* tex, i32 n, GfxPolyVertex** v)
{
    if (!pow2_row(tex))
        return Clipped ? GFX_CLIP_ALL : 0;
    GfxTmapInfo ti = {(i16)Mode, 0, 0, nullptr};
    return tmap_draw(tex, n, v, &ti, Clipped ? 5 : 0, true);
}

template <bool Clipped> int persp_map_clut(GfxBitmap* tex, i32 n, GfxPolyVertex** v, u8* table)
{
    if (!pow2_row(tex))
        return Clipped ? GFX_CLIP_ALL : 0;
    GfxTmapInfo ti = {GFX_MODE_PERSP_CLUT, GFX_TMAP_TABLE, 0, table};
    return tmap_draw(tex, n, v, &ti, Clipped ? 5 : 0, true);
}

template <int Mode, bool Wall> int floor_wall(GfxBitmap* tex, i32 n, GfxPolyVertex** v)
{
    if (!pow2_row(tex) || n < 3)
        return 0;
    // The driver gives each scan line a single depth: a column for walls, a row for floors.
    GfxTmapInfo ti = {(i16)Mode, GFX_TMAP_LINE_DEPTH, 0, nullptr};
    if (Wall)
        poly_scan_columns(tex, n, v, &ti);
    else
        poly_scan_rows(tex, n, v, &ti);
    return 0;
}

template <int Mode, bool Wall> int floor_wall_clut(GfxBitmap* tex, i32 n, GfxPolyVertex** v, u8* table)
{
    if (!pow2_row(tex) || n < 3)
        return 0;
    GfxTmapInfo ti = {(i16)Mode, GFX_TMAP_LINE_DEPTH | GFX_TMAP_TABLE, 0, table};
    if (Wall)
        poly_scan_columns(tex, n, v, &ti);
    else
        poly_scan_rows(tex, n, v, &ti);
    return 0;
}

int scale_draw(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h, u8* table, bool clipped, bool lookup)
{
    // An empty source has no texel to sample.
    if (bm->w <= 0 || bm->h <= 0)
        return clipped && !lookup ? GFX_CLIP_ALL : 0;
    // The box goes to the row driver as a two-vertex polygon, with texel 0, 0 at a and the
    // bitmap's size at b. Ten texels over 20 pixels step by half a texel.
    GfxPolyVertex a = {gfx_int_fix(x), gfx_int_fix(y), 0, 0, 0, 0};
    GfxPolyVertex b = {gfx_int_fix(x + w), gfx_int_fix(y + h), gfx_int_fix(bm->w), gfx_int_fix(bm->h), 0, 0};
    GfxTmapInfo ti = {(i16)(lookup ? GFX_MODE_SCALE_CLUT : GFX_MODE_SCALE), (u8)(lookup ? GFX_TMAP_TABLE : 0),
                      0, table};
    int code = 0;
    if (clipped)
    {
        // clip_scaled_box does not test this side, so it has to be done here.
        if (gfx_int_fix(x) >= gfx_cur_canvas->clip_right)
            return GFX_CLIP_ALL;
        code = clip_scaled_box(&a, &b);
        if (code == GFX_CLIP_ALL)
            return GFX_CLIP_ALL;
    }
    GfxPolyVertex* v[2] = {&a, &b};
    poly_scan_rows(bm, 2, v, &ti);
    // The lookup form reports partial clipping as 0; a box wholly outside has already returned
    // GFX_CLIP_ALL in both forms.
    return lookup ? 0 : code;
}

template <bool Clipped> int scale_bitmap(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h)
{
    return scale_draw(bm, x, y, w, h, nullptr, Clipped, false);
}

template <bool Clipped> int scale_bitmap_clut(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h, u8* table)
{
    return scale_draw(bm, x, y, w, h, table, Clipped, true);
}

template <typename T> GfxFunc fn(T f)
{
    // Entries of different signatures share one table, so a caller must cast back to the exact
    // type before calling.
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

void gfx_install_poly_entries(GfxFunc* t)
{
    // Fill kind K sits at 25 + 2 * K with its clipped form right after, and must match the source
    // types in gfx_install_scan_slots.
    t[25] = fn(&poly_fill<0, false>);
    t[26] = fn(&poly_fill<0, true>);
    t[27] = fn(&poly_fill<1, false>);
    t[28] = fn(&poly_fill<1, true>);
    t[29] = fn(&poly_fill<2, false>);
    t[30] = fn(&poly_fill<2, true>);
    t[31] = fn(&poly_fill<3, false>);
    t[32] = fn(&poly_fill<3, true>);
    t[33] = fn(&poly_fill<4, false>);
    t[34] = fn(&poly_fill<4, true>);
    t[CANVAS_OP_WALL_MAP] = fn(&floor_wall<GFX_MODE_WALL, true>);
    t[CANVAS_OP_WALL_MAP_LIT] = fn(&floor_wall<GFX_MODE_WALL_LIT, true>);
    t[CANVAS_OP_WALL_MAP_CLUT] = fn(&floor_wall_clut<GFX_MODE_WALL_CLUT, true>);
    t[CANVAS_OP_FLOOR_MAP] = fn(&floor_wall<GFX_MODE_FLOOR, false>);
    t[CANVAS_OP_FLOOR_MAP_LIT] = fn(&floor_wall<GFX_MODE_FLOOR_LIT, false>);
    t[CANVAS_OP_FLOOR_MAP_CLUT] = fn(&floor_wall_clut<GFX_MODE_FLOOR_CLUT, false>);
    // Per-type entries come in pairs: type 4 has its unclipped form at offset 8 and its clipped
    // form at 9.
    for (int ty : {2, 3, 4, 5})
    {
        t[CANVAS_OP_LINEAR_MAP + 2 * ty] = fn(&linear_map<false>);
        t[CANVAS_OP_LINEAR_MAP + 2 * ty + 1] = fn(&linear_map<true>);
    }
    for (int ty : {2, 4})
    {
        t[CANVAS_OP_LINEAR_MAP_LIT + 2 * ty] = fn(&linear_map_lit<false>);
        t[CANVAS_OP_LINEAR_MAP_LIT + 2 * ty + 1] = fn(&linear_map_lit<true>);
        t[CANVAS_OP_PERSP_MAP + 2 * ty] = fn(&persp_map<GFX_MODE_PERSP, false>);
        t[CANVAS_OP_PERSP_MAP + 2 * ty + 1] = fn(&persp_map<GFX_MODE_PERSP, true>);
        t[CANVAS_OP_PERSP_MAP_LIT + 2 * ty] = fn(&persp_map<GFX_MODE_PERSP_LIT, false>);
        t[CANVAS_OP_PERSP_MAP_CLUT + 2 * ty] = fn(&persp_map_clut<false>);
        t[CANVAS_OP_PERSP_MAP_CLUT + 2 * ty + 1] = fn(&persp_map_clut<true>);
    }
    for (int ty : {2, 4, 5})
    {
        t[CANVAS_OP_LINEAR_MAP_CLUT + 2 * ty] = fn(&linear_map_clut<false>);
        t[CANVAS_OP_LINEAR_MAP_CLUT + 2 * ty + 1] = fn(&linear_map_clut<true>);
        t[CANVAS_OP_SCALE_BITMAP + 2 * ty] = fn(&scale_bitmap<false>);
        t[CANVAS_OP_SCALE_BITMAP + 2 * ty + 1] = fn(&scale_bitmap<true>);
        t[CANVAS_OP_CLUT_SCALE_BITMAP + 2 * ty] = fn(&scale_bitmap_clut<false>);
        t[CANVAS_OP_CLUT_SCALE_BITMAP + 2 * ty + 1] = fn(&scale_bitmap_clut<true>);
    }
}
