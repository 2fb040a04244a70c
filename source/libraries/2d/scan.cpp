// The row and column scan drivers, the edge routines, and the flat, shaded
// and RGB polygon fills (mode 21 of the pseudo source types).
#include <cstring>
#include <initializer_list>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

// Walks a polygon from its first scan line to its last and fills the lines between its two edges.
// scan_drive finds the ends, builds a GfxScanState and lets a setup routine, given directly or
// found in the fill table, choose the span and edge routines. Section by section, the edge
// routines then set each side's position, steps and end line, and the span routine draws up to the
// nearer end. The same walk does rows or, with x and y exchanged, columns. The flat, shaded and
// RGB fills further down are one set of such routines.
static int span_none(GfxScanState*)
{
    return 0;
}
static void edge_none(GfxScanState*, GfxPolyVertex**, GfxPolyVertex**, int) {}

// Edge and span values step in wrapping 16.16 arithmetic: vertices far
// apart give nonsense values, never undefined ones (lookups mask or clamp).
static inline fix wadd(fix a, fix b)
{
    return (fix)((u32)a + (u32)b);
}
static inline fix wsub(fix a, fix b)
{
    return (fix)((u32)a - (u32)b);
}

static inline i32 line_of(fix v)
{
    // Rounds up to the first whole line at or after v: 2.0 gives 2, 2.25 gives 3 and -0.5 gives 0.
    // Sections run up to but not including their rounded end, so polygons that share an edge do
    // not draw a line twice. The result wraps to 16 bits.
    return (i16)(((i64)v + 0xFFFF) >> 16);
}

static u8* state_table(const GfxTmapInfo* ti)
{
    // Only the lookup fill's parameter is a table (blend: a weight, xor and
    // solid: a colour).
    const GfxCanvas* c = gfx_cur_canvas;
    // The lookup fill's own table goes before the one in ti, and a null ti->table falls back to
    // the screen's default.
    if (c->fill_type == GFX_FILL_CLUT)
        return (u8*)c->fill_parm;
    if (ti->flags & GFX_TMAP_TABLE)
        return ti->table ? ti->table : (gfx_screen ? gfx_screen->default_clut : nullptr);
    return nullptr;
}

// Runs the walk of one driver. cols: the column driver (x and y exchanged,
// sides exchanged).
static void scan_drive(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti, bool cols,
                       GfxSetupFnPtr direct = nullptr, u8* direct_table = nullptr)
{
    if (n < 2)
        return;
    auto coord = [cols](const GfxPolyVertex* p) { return cols ? p->x : p->y; };
    i32 top = 0, bot = 0;
    for (i32 k = 1; k < n; k++)
    {
        if (line_of(coord(v[k])) < line_of(coord(v[top])))
            top = k;
        if (line_of(coord(v[k])) > line_of(coord(v[bot])))
            bot = k;
    }
    i32 top_line = line_of(coord(v[top])), bot_line = line_of(coord(v[bot]));
    // The polygon covers no whole line. Leaving here also keeps the depth division below from
    // dividing by zero.
    if (top_line == bot_line)
        return;

    GfxScanState s;
    std::memset(&s, 0, sizeof(s));
    fix* saved_w = nullptr;
    if (ti->flags & GFX_TMAP_LINE_DEPTH)
    {
        fix tw = v[top]->w, bw = v[bot]->w;
        if (bw > 0x20000)
        {
            saved_w = (fix*)gfx_tmp_alloc(4 * n);
            if (!saved_w)
                return; // no room to restore the caller's vertices: refuse
            for (i32 k = 0; k < n; k++)
                saved_w[k] = v[k]->w;
            // Both depths are divided by 4 together, which keeps their ratio apart from dropped
            // bits. A bottom depth of 9.0 becomes 2.25 and then 0.5625, the first value not above
            // 2.0.
            while (bw > 0x20000)
            {
                bw >>= 2;
                tw >>= 2;
            }
        }
        // Depth is taken as linear in the line number from the top to the bottom vertex.
        // s.line_depth is that line's value at the first whole scan line rather than at the
        // vertex.
        i32 step = (bw - tw) / (bot_line - top_line);
        fix ty = coord(v[top]);
        s.line_depth_step = step;
        // Wrapping 16.16 sums: extreme vertices give nonsense depths, never
        // undefined arithmetic; the texel lookups clamp or mask.
        s.line_depth = (fix)((u32)tw + (u32)(fix)(((i64)step * ((i64)top_line * 65536 - ty)) >> 16));
        // The edge routines read the vertices' w, so each vertex gets its value on that same
        // straight line.
        for (i32 k = 0; k < n; k++)
            v[k]->w = (fix)((u32)tw + (u32)(fix)(((i64)step * ((i64)coord(v[k]) - ty)) >> 16));
    }

    i32 slot = (tex->flags & GFX_BMF_TRANSPARENT) + tex->type * GFX_MODES_PER_TYPE + ti->mode;
    // count carries the slot number into the setup routine; the walk later reuses it for the
    // number of lines.
    s.count = slot;
    s.line = top_line;
    // A copy, so that a setup may change the header without touching the caller's bitmap.
    s.tex = *tex;
    s.table = direct ? direct_table : state_table(ti);
    s.span = &span_none;
    s.edge_fn[0] = s.edge_fn[1] = &edge_none;
    if (direct)
        direct(&s, v, &s.tex);
    else if (slot >= 0 && slot < GFX_FILL_ROW_SIZE)
        GFX_FILL(slot, GfxSetupFn)(&s, v, &s.tex);

    if (s.span != &span_none)
    {
        // Rows: side 1 walks backwards; columns: side 1 walks forwards.
        i32 at[2] = {top, top};
        GfxPolyVertex* start[2] = {v[top], v[top]};
        i32 dir[2] = {cols ? -1 : 1, cols ? 1 : -1};
        i32 line = top_line;
        for (;;)
        {
            for (int side = 1; side >= 0; side--)
            {
                if (line_of(coord(v[at[side]])) > line)
                    continue;
                while (line_of(coord(v[at[side]])) <= line)
                {
                    // The last vertex met on the current line starts the new edge, which drops
                    // level edges and stretches that lead back up.
                    if (line_of(coord(v[at[side]])) == line)
                        start[side] = v[at[side]];
                    at[side] = (at[side] + dir[side] + n) % n;
                }
                s.edge_fn[side](&s, &v[at[side]], &start[side], side);
            }
            i32 e1 = s.edge[1].end, e0 = s.edge[0].end;
            // The section stops where the shorter edge ends, as that side then needs a new edge.
            i32 end = e1 < e0 ? e1 : e0;
            s.count = end - line;
            if (s.span(&s) || end >= bot_line || s.count <= 0)
                break;
            line = end;
        }
    }

    // Freed here, so a setup that fills in row_table must take it from the temporary allocator.
    if (s.row_table)
        tmp_free(s.row_table);
    if (saved_w)
    {
        for (i32 k = 0; k < n; k++)
            v[k]->w = saved_w[k];
        tmp_free(saved_w);
    }
}

void poly_scan_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti)
{
    if (!poly_output_enabled)
        return;
    scan_drive(tex, n, v, ti, false);
}

void poly_scan_rows_setup(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxSetupFnPtr setup, u8* table)
{
    if (!poly_output_enabled)
        return;
    // The given setup replaces the fill-table lookup, and table reaches it without the choices
    // made in state_table.
    GfxTmapInfo ti = {0, 0, 0, nullptr};
    scan_drive(tex, n, v, &ti, false, setup, table);
}

void poly_scan_columns(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti)
{
    // An opaque source under the solid fill has one colour throughout, so the direction of the
    // scan does not show.
    if (gfx_cur_canvas->fill_type == GFX_FILL_SOLID && !(tex->flags & GFX_BMF_TRANSPARENT))
    {
        poly_scan_rows(tex, n, v, ti);
        return;
    }
    scan_drive(tex, n, v, ti, true);
}

int poly_clip_scan_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti)
{
    GfxPolyVertex** out = nullptr;
    // x, y, u and v are clipped; a new vertex has no further fields of its own, so the mode in ti
    // must not need them.
    i32 m = poly_clip_vertices(n, 4, v, &out);
    int result = GFX_CLIP_ALL;
    if (m > 2)
    {
        poly_scan_rows(tex, m, out, ti);
        result = 0;
    }
    if (out)
        tmp_free(out);
    return result;
}

// Edge routines. Rows: pos = x per line; columns: pos = y per column.

struct EdgeBase
{
    GfxPolyVertex* S;
    GfxPolyVertex* E;
    fix d;   // extent along the driver's axis
    fix pre; // pre-step to the first line
};

static EdgeBase edge_base(GfxScanState* s, GfxPolyVertex** slot, GfxPolyVertex** start, int side, bool cols)
{
    EdgeBase b;
    b.S = *start;
    b.E = *slot;
    fix sa = cols ? b.S->x : b.S->y, ea = cols ? b.E->x : b.E->y;
    fix sp = cols ? b.S->y : b.S->x, ep = cols ? b.E->y : b.E->x;
    b.d = ea - sa;
    // The distance from the start vertex to its first whole line, at least 0 and below 1.0. A
    // start at 2.25 with dpos 2.0 has pre 0.75, so pos begins 1.5 past the vertex.
    b.pre = (fix)(((i64)line_of(sa) * 65536) - sa);
    GfxScanEdge& e = s->edge[side];
    e.end = line_of(ea);
    // b.d is not zero, as the driver hands over edges that end on a later line than they start.
    e.dpos = fix_div(wsub(ep, sp), b.d);
    e.pos = wadd(sp, (fix)(((i64)e.dpos * b.pre) >> 16));
    return b;
}

static void edge_linear(GfxScanState* s, const EdgeBase& b, int side, int k, fix sv, fix ev)
{
    GfxScanEdge& e = s->edge[side];
    e.dp[k] = fix_div(wsub(ev, sv), b.d);
    e.p[k] = wadd(sv, (fix)(((i64)e.dp[k] * b.pre) >> 16));
}

static void edge_persp(GfxScanState* s, const EdgeBase& b, int side, int k, fix sp, fix ep)
{
    GfxScanEdge& e = s->edge[side];
    i64 diff = (i64)ep - sp;
    // A change of 1/16 or more along the edge is interpolated between the two ends, each
    // multiplied by its own w.
    if (diff >= 0x1000 || diff <= -0x1000)
    {
        fix value = (fix)(((i64)sp * b.S->w) >> 16);
        e.dp[k] = fix_div(wsub((fix)(((i64)ep * b.E->w) >> 16), value), b.d);
        e.p[k] = wadd(value, (fix)(((i64)e.dp[k] * b.pre) >> 16));
    }
    else
    {
        // A nearly constant value is multiplied by the line depth and its step instead, so
        // s->line_depth must stand at the edge's first line. The one-unit nudge goes up when the
        // fraction is below a half and down otherwise, which keeps a value such as 3.0 from being
        // truncated to just under 3.
        i32 adj = (sp & 0xFFFF) < 0x8000 ? 1 : -1;
        e.p[k] = wadd((fix)(((i64)sp * s->line_depth) >> 16), adj);
        e.dp[k] = wadd((fix)(((i64)sp * s->line_depth_step) >> 16), adj);
    }
}

// An edge of the row driver (Cols: the column driver) carrying the vertex
// values Params in the edge's parameter slots, in order, each stepped
// linearly or (Persp) through the line depth.
template <bool Cols, bool Persp, fix GfxPolyVertex::*... Params>
static void scan_edge(GfxScanState* s, GfxPolyVertex** slot, GfxPolyVertex** start, int side)
{
    [[maybe_unused]] const EdgeBase b = edge_base(s, slot, start, side, Cols);
    // The fold runs left to right, so the first of Params gets slot 0. With no Params, edge_base
    // still sets position and end.
    [[maybe_unused]] int k = 0;
    ((Persp ? edge_persp : edge_linear)(s, b, side, k++, b.S->*Params, b.E->*Params), ...);
}

const GfxEdgeFn scan_edge_x = &scan_edge<false, false>;
const GfxEdgeFn scan_edge_x_i = &scan_edge<false, false, &GfxPolyVertex::i>;
// Here u, v and w hold colour channels, which span_rgb reads back from slots 0 to 2.
const GfxEdgeFn scan_edge_x_rgb =
    &scan_edge<false, false, &GfxPolyVertex::u, &GfxPolyVertex::v, &GfxPolyVertex::w>;
const GfxEdgeFn scan_edge_x_uv = &scan_edge<false, false, &GfxPolyVertex::u, &GfxPolyVertex::v>;
const GfxEdgeFn scan_edge_x_uvi =
    &scan_edge<false, false, &GfxPolyVertex::u, &GfxPolyVertex::v, &GfxPolyVertex::i>;
const GfxEdgeFn scan_edge_x_uvw = &scan_edge<false, true, &GfxPolyVertex::u, &GfxPolyVertex::v>;
const GfxEdgeFn scan_edge_x_uviw =
    &scan_edge<false, true, &GfxPolyVertex::u, &GfxPolyVertex::v, &GfxPolyVertex::i>;
const GfxEdgeFn scan_edge_y_uvw = &scan_edge<true, true, &GfxPolyVertex::u, &GfxPolyVertex::v>;
const GfxEdgeFn scan_edge_y_uviw =
    &scan_edge<true, true, &GfxPolyVertex::u, &GfxPolyVertex::v, &GfxPolyVertex::i>;

void scan_edge_box(GfxScanState* s, GfxPolyVertex** slot, GfxPolyVertex** start, int side)
{
    // One call sets both sides from the corners of a two-vertex box, left from S and right from E.
    // u is constant down each side, and v steps alike on both.
    GfxPolyVertex* S = *start;
    GfxPolyVertex* E = *slot;
    GfxScanEdge& l = s->edge[1];
    GfxScanEdge& r = s->edge[0];
    l.pos = S->x;
    r.pos = E->x;
    l.dpos = r.dpos = 0;
    l.p[0] = S->u;
    r.p[0] = E->u;
    l.end = r.end = line_of(E->y);
    fix pre = (fix)(((i64)line_of(S->y) * 65536) - S->y);
    fix dv = fix_div(wsub(E->v, S->v), wsub(E->y, S->y));
    l.p[1] = r.p[1] = wadd(S->v, (fix)(((i64)dv * pre) >> 16));
    l.dp[1] = r.dp[1] = dv;
}

// Flat, shaded and RGB fills.

// Walks the rows between the left and the right edge: fill(dst, first, last,
// l, r) draws a row's pixels [first, last), then the edges' positions and
// their first params values step on. Edges that have crossed end the polygon (1).
template <class Fill> static int walk_rows(GfxScanState* s, int params, Fill fill)
{
    const GfxBitmap& c = gfx_cur_canvas->bm;
    GfxScanEdge& l = s->edge[1];
    GfxScanEdge& r = s->edge[0];
    u8* dst = s->dst;
    for (i32 k = 0; k < s->count; k++)
    {
        // Draws from the rounded-up left to just before the rounded-up right, without clipping.
        // Equal values give an empty row; crossed ones, as when the vertices run the other way
        // round, return 1 and stop the driver.
        i32 first = line_of(l.pos), last = line_of(r.pos);
        if (last < first)
        {
            s->dst = dst;
            return 1;
        }
        fill(dst, first, last, l, r);
        dst += c.row;
        l.pos = wadd(l.pos, l.dpos);
        r.pos = wadd(r.pos, r.dpos);
        for (int q = 0; q < params; q++)
        {
            l.p[q] = wadd(l.p[q], l.dp[q]);
            r.p[q] = wadd(r.p[q], r.dp[q]);
        }
    }
    // Kept for the next section, which goes on at the following row.
    s->dst = dst;
    return 0;
}

int span_flat(GfxScanState* s)
{
    const u8 colour = (u8)s->colour;
    // May be null; setup_flat_trans tests for that before it chooses a mode that reads it.
    const u8* table = gfx_translucency_tables[colour];
    return walk_rows(s, 0,
                     [s, colour, table](u8* dst, i32 first, i32 last, const GfxScanEdge&, const GfxScanEdge&)
                     {
                         switch (s->span_mode)
                         {
                             case 0:
                                 for (i32 x = first; x < last; x++)
                                     dst[x] = colour;
                                 break;
                             case 16:
                                 for (i32 x = first; x < last; x++)
                                     dst[x] = table[dst[x]];
                                 break;
                             case 20:
                                 for (i32 x = first; x < last; x++)
                                     dst[x] = s->table[table[dst[x]]];
                                 break;
                         }
                     });
}

static int span_shaded(GfxScanState* s)
{
    return walk_rows(s, 1,
                     [s](u8* dst, i32 first, i32 last, const GfxScanEdge& l, const GfxScanEdge& r)
                     {
                         fix di = fix_div(wsub(r.p[0], l.p[0]), wsub(r.pos, l.pos));
                         // Starts at the first whole pixel, not at the edge. From 10.0 at x = 2.25
                         // to 18.0 at 6.25, di is 2.0 and pixel 3 gets 10 + 2 * 0.75 = 11.5, so
                         // index 11.
                         fix i = wadd(l.p[0], (fix)(((i64)di * (((i64)first * 65536) - l.pos)) >> 16));
                         for (i32 x = first; x < last; x++, i = wadd(i, di))
                         {
                             u8 idx = (u8)(i >> 16);
                             switch (s->span_mode)
                             {
                                 case 0:
                                     dst[x] = idx;
                                     break;
                                 case 4:
                                     dst[x] = s->table[idx];
                                     break;
                                 case 16:
                                     // The table has 16 rows: a wider mask would read past it
                                     // for intensities from 16 up.
                                     dst[x] = gfx_colour_rows[(idx & 15) * 256 + dst[x]];
                                     break;
                                 case 20:
                                     dst[x] = s->table[gfx_colour_rows[(idx & 15) * 256 + dst[x]]];
                                     break;
                             }
                         }
                     });
}

static int span_rgb(GfxScanState* s)
{
    return walk_rows(s, 3,
                     [s](u8* dst, i32 first, i32 end, const GfxScanEdge& l, const GfxScanEdge& r)
                     {
                         fix pre = (fix)(((i64)first * 65536) - l.pos);
                         fix ch[3], st[3];
                         for (int q = 0; q < 3; q++)
                         {
                             st[q] = fix_div(wsub(r.p[q], l.p[q]), wsub(r.pos, l.pos));
                             ch[q] = wadd(l.p[q], (fix)(((i64)pre * st[q]) >> 16));
                         }
                         for (i32 x = first; x < end; x++)
                         {
                             // Channels are 16.16 with 0 to 255 before the point, so bits 19 to 23
                             // are the top five. Slot 0 takes the lowest place in the index.
                             u8 idx =
                                 gfx_inverse_table[(((u32)ch[2] >> 19 & 31) << 10) |
                                                   (((u32)ch[1] >> 19 & 31) << 5) | ((u32)ch[0] >> 19 & 31)];
                             dst[x] = s->span_mode == 4 ? s->table[idx] : idx;
                             for (int q = 0; q < 3; q++)
                                 ch[q] = wadd(ch[q], st[q]);
                         }
                     });
}

static void setup_rows(GfxScanState* s, GfxSpanFn span, GfxEdgeFn edge, u8 mode)
{
    s->span = span;
    s->edge_fn[0] = s->edge_fn[1] = edge;
    s->span_mode = mode;
    // Needs s->line, which the driver sets before it calls a setup.
    s->dst = gfx_cur_canvas->bm.bits + (intptr_t)s->line * gfx_cur_canvas->bm.row;
}

static i32 pseudo_colour(const GfxBitmap* tex)
{
    // Undoes the cast made in poly_fill.
    return (i32)(intptr_t)tex->bits;
}

// Under the solid fill every flat mode draws the fill parameter.
void setup_flat_solid(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    s->colour = (u8)gfx_cur_canvas->fill_parm;
    setup_rows(s, &span_flat, scan_edge_x, 0);
}

static void setup_flat(GfxScanState* s, GfxPolyVertex**, GfxBitmap* tex)
{
    s->colour = (u8)pseudo_colour(tex);
    // One colour needs one lookup, done here so that the span can write it plainly.
    if (gfx_cur_canvas->fill_type == GFX_FILL_CLUT)
        s->colour = s->table[(u8)s->colour];
    setup_rows(s, &span_flat, scan_edge_x, 0);
}

static void setup_flat_trans(GfxScanState* s, GfxPolyVertex**, GfxBitmap* tex)
{
    s->colour = (u8)pseudo_colour(tex);
    bool clut = gfx_cur_canvas->fill_type == GFX_FILL_CLUT;
    // Without a translucency table for this colour the fill is opaque. With one, mode 20 looks up
    // each blended pixel, so the colour itself must not be translated first.
    if (gfx_translucency_tables[(u8)s->colour])
        setup_rows(s, &span_flat, scan_edge_x, clut ? 20 : 16);
    else
    {
        if (clut)
            s->colour = s->table[(u8)s->colour];
        setup_rows(s, &span_flat, scan_edge_x, 0);
    }
}

static void setup_shaded(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    // The index changes from pixel to pixel, so the lookup is left to the span.
    setup_rows(s, &span_shaded, scan_edge_x_i, gfx_cur_canvas->fill_type == GFX_FILL_CLUT ? 4 : 0);
}

static void setup_shaded_trans(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    bool clut = gfx_cur_canvas->fill_type == GFX_FILL_CLUT;
    // Without gfx_colour_rows there is nothing to blend with, so the opaque modes are used.
    u8 mode = gfx_colour_rows ? (clut ? 20 : 16) : (clut ? 4 : 0);
    setup_rows(s, &span_shaded, scan_edge_x_i, mode);
}

void setup_rgb_fill(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    setup_rows(s, &span_rgb, scan_edge_x_rgb, 0);
}

void setup_rgb_fill_lookup(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    setup_rows(s, &span_rgb, scan_edge_x_rgb, 4);
}

void gfx_install_scan_slots(GfxFunc* f)
{
    auto fn = [](auto p) { return reinterpret_cast<GfxFunc>(p); };
    for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
    {
        // A slot is type * M + mode, the same sum that scan_drive forms; the pseudo bitmaps' flags
        // are 0, so nothing is added for transparency.
        GfxFunc* row = f + fill * GFX_FILL_ROW_SIZE;
        const int M = GFX_MODES_PER_TYPE;
        if (fill == GFX_FILL_SOLID)
        {
            for (int kind : {0, 1, 2, 3, 4})
                row[kind * M + GFX_MODE_POLY] = fn(&setup_flat_solid);
            continue;
        }
        row[0 * M + GFX_MODE_POLY] = fn(&setup_flat);
        row[1 * M + GFX_MODE_POLY] = fn(&setup_shaded);
        // The RGB fill gets its lookup form here, while the flat and shaded setups test fill_type
        // when they run.
        row[2 * M + GFX_MODE_POLY] = fill == GFX_FILL_CLUT ? fn(&setup_rgb_fill_lookup) : fn(&setup_rgb_fill);
        row[3 * M + GFX_MODE_POLY] = fn(&setup_flat_trans);
        row[4 * M + GFX_MODE_POLY] = fn(&setup_shaded_trans);
    }
}
