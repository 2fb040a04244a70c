// Scan-line texture mappers run by the scan drivers: scaled boxes, linear,
// floor and wall maps, their lit and lookup variants, and silhouettes.
#include <cstring>
#include <initializer_list>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

// Shares the signature of the setups below, so gfx_install_tmap_slots can store it in the same
// table for solid fills.
void setup_flat_solid(GfxScanState* s, GfxPolyVertex**, GfxBitmap*);

namespace
{
// Flags that select a span at compile time through the template argument M. Bits 1, 2 and 4 form
// the run-time mode that Pick indexes; 8, 16 and 32 are base bits fixed by the slot. Since M is
// constant, the tests on it in the pixel code cost nothing per pixel.
enum
{
    // Texel 0 leaves the destination pixel untouched.
    SM_TRANS = 1,
    SM_POW2 = 2,
    // Has no effect together with SM_LIT, because apply tests the lit bit first.
    SM_LOOKUP = 4,
    SM_SILHOUETTE = 8, // the silhouette spans
    SM_LIT = 16,       // lit spans
    SM_TRANS8 = 32     // type-5 textures
};

inline i32 clampi(i32 v, i32 lo, i32 hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Texel at (u, v) under the state's addressing; row-table coordinates are
// clamped into the texture.
template <int M> inline u8 texel(const GfxScanState* s, fix u, fix v)
{
    // The mask is applied to the whole offset, so a u past the right side carries into the next
    // row. With a 64x64 texture (wlog 6, mask 4095), u = 65 and v = 2 give 128 + 65 = 193, which
    // is row 3, column 1. Negative coordinates wrap the same way and stay inside the texture.
    if (M & SM_POW2)
        return s->tex.bits[((((u32)v >> 16) << s->tex.wlog) + ((u32)u >> 16)) & (u32)s->tex_mask];
    // The last valid index is w - 1 or h - 1, so coordinates outside repeat the border texel. This
    // path needs the row_table that setup_addressing builds.
    i32 iu = clampi(u >> 16, 0, s->tex.w - 1), iv = clampi(v >> 16, 0, s->tex.h - 1);
    return s->tex.bits[s->row_table[iv] + iu];
}

// Writes texel t (with intensity i for lit spans) into *p.
template <int M> inline void apply(const GfxScanState* s, u8* p, u8 t, fix i)
{
    if ((M & SM_TRANS) && t == 0)
        return;
    // A silhouette uses the texel only as a stencil: a nonzero one writes the fill colour, and
    // neither translucency, light nor lookup applies.
    if (M & SM_SILHOUETTE)
    {
        if (t)
            *p = (u8)s->colour;
        return;
    }
    u8 out = t;
    if (M & SM_TRANS8)
    {
        // The texel picks a table and the pixel already on the canvas indexes it, so *p must be
        // read before it is overwritten. A texel with no table is drawn as its own colour.
        const u8* tt = gfx_translucency_tables[t];
        if (tt)
            out = tt[*p];
    }
    // Runs after translucency, so the mixed colour is what gets lit or looked up. The whole part
    // of i selects a row of 256 entries: i = 3.5 and colour 10 read entry 3 * 256 + 10 = 778. The
    // mask keeps the row within 0 to 255 for negative or overflowing intensities.
    if (M & SM_LIT)
        out = gfx_screen->light_table[((i >> 16) & 0xFF) * 256 + out];
    else if (M & SM_LOOKUP)
        out = s->table[out];
    *p = out;
}

// Texture coordinates and intensities step in wrapping 16.16 arithmetic: a
// model may give extreme coordinates, and every texel lookup masks or
// clamps what it is given.
inline fix wrap_add(fix a, fix b)
{
    // The sum is done unsigned because signed overflow is undefined in C++, while unsigned
    // arithmetic wraps.
    return (fix)((u32)a + (u32)b);
}
inline fix wrap_sub(fix a, fix b)
{
    return (fix)((u32)a - (u32)b);
}

// One linear run of pixels [first, last) on row pointer dst.
template <int M>
inline void draw_run(const GfxScanState* s, u8* dst, i32 first, i32 last, fix u, fix v, fix i, fix du, fix dv,
                     fix di, bool guard)
{
    fix wl = (fix)s->tex.w << 16, hl = (fix)s->tex.h << 16;
    for (i32 x = first; x < last; x++)
    {
        // A guarded run ends at its first texel outside the texture, instead of smearing the
        // clamped border texel. If the first texel is already outside, nothing is drawn on the
        // row.
        if (guard && (u < 0 || v < 0 || v >= hl || u >= wl))
            return;
        apply<M>(s, dst + x, texel<M>(s, u, v), i);
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
        i = wrap_add(i, di);
    }
}

inline u8* row_ptr(i32 line)
{
    // The product is widened before multiplying so that line times row cannot overflow 32 bits on
    // a 64-bit build.
    return gfx_cur_canvas->bm.bits + (intptr_t)line * gfx_cur_canvas->bm.row;
}

// Steps both edges by one scan line. Only the first params values move, so the count must cover
// each value the span reads: u and v, plus the intensity in p[2] for lit spans.
inline void advance_edges(GfxScanState* s, int params)
{
    for (GfxScanEdge& e : s->edge)
    {
        e.pos = wrap_add(e.pos, e.dpos);
        for (int k = 0; k < params; k++)
            e.p[k] = wrap_add(e.p[k], e.dp[k]);
    }
}

// Walks the rows (wall columns) between the two edges: draw(first, last, l,
// r) draws one with pixels (EveryRow: every one, walls keep their intensity
// step from column to column), then the edges (lit ones carry an
// intensity), the line and, for Depth spans, the line depth step on. Edges
// that have crossed end the polygon (1).
template <bool Depth, bool EveryRow, class Draw> int walk_spans(GfxScanState* s, bool lit, Draw draw)
{
    // Edge 1 is the left (for walls the top) and edge 0 the right (bottom). Both are references
    // into the state, so stepping them changes s itself, and after a full walk the state stands on
    // the line following the last one drawn.
    GfxScanEdge& l = s->edge[1];
    GfxScanEdge& r = s->edge[0];
    for (i32 k = 0; k < s->count; k++)
    {
        // The range is half open: edges at 2.25 and 5.0 cover pixels 3 and 4. Polygons sharing an
        // edge therefore neither overlap nor leave a gap along it.
        i32 first = gfx_ceil(l.pos), last = gfx_ceil(r.pos);
        // Equal bounds are just an empty row and the walk goes on; only a strict crossing stops
        // it, before the edges or the line are stepped.
        if (last < first)
            return 1;
        if (EveryRow || last > first)
            draw(first, last, l, r);
        // Depth has to advance on empty rows too, in step with the edges, or the next division
        // would pair values from different lines.
        if (Depth)
            s->line_depth = wrap_add(s->line_depth, s->line_depth_step);
        advance_edges(s, lit ? 3 : 2);
        s->line++;
    }
    return 0;
}

// Linear rows (span_linear / span_linear_lit / silhouette / trans8).
template <int M> int span_linear_t(GfxScanState* s)
{
    constexpr bool lit = M & SM_LIT;
    return walk_spans<false, false>(
        s, lit,
        [s](i32 first, i32 last, const GfxScanEdge& l, const GfxScanEdge& r)
        {
            // walk_spans calls this only when last > first, which means r.pos is greater than
            // l.pos and the divisor is positive.
            fix dx = wrap_sub(r.pos, l.pos);
            fix du = fix_div(wrap_sub(r.p[0], l.p[0]), dx), dv = fix_div(wrap_sub(r.p[1], l.p[1]), dx);
            fix di = lit ? fix_div(wrap_sub(r.p[2], l.p[2]), dx) : 0;
            // Distance from the exact edge to the first pixel, used to move the coordinates onto
            // that pixel. With l.pos = 2.25 and first = 3, pre is 0.75, and du = 0.5 advances u by
            // 0.375. Translucent spans start from the uncorrected edge values.
            fix pre = (M & SM_TRANS8) ? 0 : (fix)(((i64)first * 65536) - l.pos);
            fix u = wrap_add(l.p[0], (fix)(((i64)du * pre) >> 16)),
                v = wrap_add(l.p[1], (fix)(((i64)dv * pre) >> 16));
            fix i = lit ? wrap_add(l.p[2], (fix)(((i64)di * pre) >> 16)) : 0;
            // True only for transparent lookup spans (1 + 4) on textures that use the row table;
            // power-of-two ones wrap and need no such stop.
            bool guard = (M & 7) == 5 && !(M & (SM_TRANS8 | SM_SILHOUETTE | SM_LIT));
            draw_run<M>(s, row_ptr(s->line), first, last, u, v, i, du, dv, di, guard);
        });
}

// Floor rows: u, v (and i) at both ends divided by the line depth.
template <int M> int span_floor_t(GfxScanState* s)
{
    constexpr bool lit = M & SM_LIT;
    return walk_spans<true, false>(
        s, lit,
        [s](i32 first, i32 last, const GfxScanEdge& l, const GfxScanEdge& r)
        {
            // One depth serves the entire row, so u and v are linear between its ends. Dividing at
            // the two ends and interpolating gives correct perspective without a division per
            // pixel: an edge value of 3.0 at depth 0.5 is u = 6.0.
            fix d = s->line_depth;
            fix ul = fix_div(l.p[0], d), ur = fix_div(r.p[0], d);
            fix vl = fix_div(l.p[1], d), vr = fix_div(r.p[1], d);
            fix il = lit ? fix_div(l.p[2], d) : 0, ir = lit ? fix_div(r.p[2], d) : 0;
            fix dx = wrap_sub(r.pos, l.pos);
            fix du = fix_div(wrap_sub(ur, ul), dx), dv = fix_div(wrap_sub(vr, vl), dx),
                di = lit ? fix_div(wrap_sub(ir, il), dx) : 0;
            fix pre = (fix)(((i64)first * 65536) - l.pos);
            draw_run<M>(s, row_ptr(s->line), first, last, wrap_add(ul, (fix)(((i64)du * pre) >> 16)),
                        wrap_add(vl, (fix)(((i64)dv * pre) >> 16)),
                        wrap_add(il, (fix)(((i64)di * pre) >> 16)), du, dv, di, false);
        });
}

// True within 1/256 either way in 16.16; span_wall_t uses it to detect a nearly flat intensity.
inline bool small(fix d)
{
    return d >= -256 && d <= 256;
}

// Wall columns. UCOL: u constant per column with the row-masked addressing.
template <int M, bool UCOL> int span_wall_t(GfxScanState* s)
{
    constexpr bool lit = M & SM_LIT;
    const GfxBitmap& c = gfx_cur_canvas->bm;
    return walk_spans<true, true>(
        s, lit,
        [s, &c](i32 first, i32 last, const GfxScanEdge& t, const GfxScanEdge& b)
        {
            fix d = s->line_depth;
            fix ut = fix_div(t.p[0], d), ub = fix_div(b.p[0], d);
            fix vt = fix_div(t.p[1], d), vb = fix_div(b.p[1], d);
            fix it = lit ? fix_div(t.p[2], d) : 0, ib = lit ? fix_div(b.p[2], d) : 0;
            fix dy = wrap_sub(b.pos, t.pos);
            fix pre = (fix)(((i64)first * 65536) - t.pos);
            fix di = 0;
            if (lit)
            {
                // A nearly constant intensity gets a small bias on its top value before the step
                // is computed, so the step then runs back towards the bottom value. For it =
                // 327680 and ib = 327780 the difference of 100 is small; adding 1024 leaves -924
                // to spread over the column, or -231 per pixel when dy is 4.0.
                fix delta = wrap_sub(ib, it);
                if (UCOL)
                {
                    if (small(delta))
                        it += s->wall_first ? 512 : 1024;
                }
                else
                {
                    // The first column judges its own difference; later ones judge what the
                    // previous column stored, so the decision lags by one column.
                    bool bias = s->wall_first ? small(delta) : small(s->wall_prev_di);
                    if (bias)
                        it += 1024;
                }
                di = fix_div(wrap_sub(ib, it), dy);
                // An empty column stores the undivided difference in place of a per-pixel step.
                // This is why walk_spans must call walls for empty columns as well.
                if (!UCOL)
                    s->wall_prev_di = last > first ? di : wrap_sub(ib, it);
            }
            // Cleared even when the first column has no pixels; only a wall setup raises it again.
            s->wall_first = false;
            fix du = UCOL ? 0 : fix_div(wrap_sub(ub, ut), dy), dv = fix_div(wrap_sub(vb, vt), dy);
            fix u = wrap_add(ut, UCOL ? 0 : (fix)(((i64)du * pre) >> 16)),
                v = wrap_add(vt, (fix)(((i64)dv * pre) >> 16));
            fix i = wrap_add(it, (fix)(((i64)di * pre) >> 16));
            if (UCOL && lit && small(di))
                i += 256;
            // Points at the first pixel of the column; moving down one pixel adds a whole canvas
            // row.
            u8* p = c.bits + (intptr_t)first * c.row + s->line;
            for (i32 y = first; y < last; y++, p += c.row)
            {
                u8 tx;
                if (UCOL)
                    // Only the row term wraps; the sum is kept inside the texture too.
                    tx = s->tex.bits[(((u32)u >> 16) + ((((u32)v >> 16) << s->tex.wlog) & (u32)s->tex_mask)) &
                                     (u32)s->tex_mask];
                else
                    tx = texel<M>(s, u, v);
                apply<M>(s, p, tx, i);
                u = wrap_add(u, du);
                v = wrap_add(v, dv);
                i = wrap_add(i, di);
            }
        });
}

// Scaled boxes: texel = bits[(v >> 16) * row + (u >> 16)].
template <int M> int span_box_t(GfxScanState* s)
{
    GfxScanEdge& l = s->edge[1];
    GfxScanEdge& r = s->edge[0];
    i32 first = gfx_ceil(l.pos), last = gfx_ceil(r.pos);
    if (last <= first)
        return 1;
    // Stretching 32 texels over 64 pixels gives du = 0.5, so each texel is drawn twice.
    fix du = fix_div(wrap_sub(r.p[0], l.p[0]), wrap_sub(r.pos, l.pos));
    fix u0 = wrap_add(l.p[0], (fix)(((i64)du * (((i64)first * 65536) - l.pos)) >> 16));
    for (i32 k = 0; k < s->count; k++)
    {
        u8* dst = row_ptr(s->line);
        const u8* src = s->tex.bits + (intptr_t)clampi(l.p[1] >> 16, 0, s->tex.h - 1) * s->tex.row;
        fix u = u0;
        // Intensity is passed as 0 because no box is set up with SM_LIT.
        for (i32 x = first; x < last; x++, u = wrap_add(u, du))
            apply<M>(s, dst + x, src[clampi(u >> 16, 0, s->tex.w - 1)], 0);
        // Only v changes from row to row, and only the left edge carries it.
        l.p[1] = wrap_add(l.p[1], l.dp[1]);
        s->line++;
    }
    return 0;
}

// Power-of-two or row-table addressing: sets the mask or the row table.
bool setup_addressing(GfxScanState* s, bool* pow2)
{
    *pow2 = s->tex.row == (1 << s->tex.wlog) && s->tex.h == (1 << s->tex.hlog);
    // The stride is tested, not just the size, because the mask form treats wlog as the distance
    // between rows. A 64x32 texture with a stride of 64 gets mask 2047; the same texture with
    // padded rows takes the row table.
    if (*pow2)
    {
        s->tex_mask = (1 << (s->tex.wlog + s->tex.hlog)) - 1;
        return true;
    }
    if (s->tex.h <= 0)
        return false;
    // The table must stay allocated while the span runs, since texel reads it for each pixel.
    s->row_table = (i32*)gfx_tmp_alloc(4 * s->tex.h);
    if (!s->row_table)
        return false; // refuse the polygon when the arena is short
    for (i32 k = 0; k < s->tex.h; k++)
        s->row_table[k] = k * s->tex.row;
    return true;
}

template <template <int> class Span, int Base> struct Pick
{
    // Chooses the instantiation for the span mode bits 1, 2, 4.
    static GfxSpanFn get(int mode)
    {
        // Instantiates all eight variants of a family for one base, in the order of the mode bits,
        // so that the mode is directly the index.
        static const GfxSpanFn kRuns[8] = {&Span<Base | 0>::run, &Span<Base | 1>::run, &Span<Base | 2>::run,
                                           &Span<Base | 3>::run, &Span<Base | 4>::run, &Span<Base | 5>::run,
                                           &Span<Base | 6>::run, &Span<Base | 7>::run};
        return kRuns[mode & 7];
    }
};
template <int M> struct LinearSpan
{
    static int run(GfxScanState* s) { return span_linear_t<M>(s); }
};
template <int M> struct FloorSpan
{
    static int run(GfxScanState* s) { return span_floor_t<M>(s); }
};
template <int M> struct WallSpan
{
    static int run(GfxScanState* s) { return span_wall_t<M, false>(s); }
};
template <int M> struct BoxSpan
{
    static int run(GfxScanState* s) { return span_box_t<M>(s); }
};

enum Family
{
    FAM_LINEAR,
    FAM_FLOOR,
    FAM_WALL
};

// The span of one family for the base bits (0, lit, silhouette, and for
// families with Trans8 the 8-bit translucent one) and the mode bits.
template <template <int> class Span, bool Trans8> GfxSpanFn pick_span(int base, int mode)
{
    switch (base)
    {
        case 0:
            return Pick<Span, 0>::get(mode);
        case SM_LIT:
            return Pick<Span, SM_LIT>::get(mode);
        default:
            // The compile-time test keeps floor and wall spans from being instantiated with
            // SM_TRANS8. For those families any base other than 0 or lit gives the silhouette
            // span.
            if constexpr (Trans8)
                if (base != SM_SILHOUETTE)
                    return Pick<Span, SM_TRANS8>::get(mode);
            return Pick<Span, SM_SILHOUETTE>::get(mode);
    }
}

// Installs a linear/floor/wall span: base bits (lit, silhouette, trans8)
// plus transparency and lookup; power-of-two chosen from the texture.
void setup_family(GfxScanState* s, Family fam, int base, bool trans, bool lookup)
{
    // Lit spans need the screen's light table, lookup spans a table.
    if ((base & SM_LIT) && (!gfx_screen || !gfx_screen->light_table))
        return;
    if (lookup && !s->table)
        return;
    bool pow2;
    if (!setup_addressing(s, &pow2))
        return;
    // Has to follow setup_addressing, because the chosen span must match whichever of tex_mask and
    // row_table was filled in.
    int mode = (trans ? SM_TRANS : 0) | (pow2 ? SM_POW2 : 0) | (lookup ? SM_LOOKUP : 0);
    s->span_mode = (u8)mode;
    s->colour = (u8)gfx_cur_canvas->fill_parm;
    GfxEdgeFn edge;
    bool lit = base & SM_LIT;
    // The edge function and the span are a pair: the span expects the edge to supply u and v, an
    // intensity if lit, and depth for floors and walls. Walls step their edges along x, hence the
    // scan_edge_y functions.
    switch (fam)
    {
        case FAM_LINEAR:
            edge = lit ? scan_edge_x_uvi : scan_edge_x_uv;
            s->span = pick_span<LinearSpan, true>(base, mode);
            break;
        case FAM_FLOOR:
            edge = lit ? scan_edge_x_uviw : scan_edge_x_uvw;
            s->span = pick_span<FloorSpan, false>(base, mode);
            break;
        default:
            edge = lit ? scan_edge_y_uviw : scan_edge_y_uvw;
            s->span = pick_span<WallSpan, false>(base, mode);
            s->wall_first = true;
            break;
    }
    s->edge_fn[0] = s->edge_fn[1] = edge;
}

// Turns one combination of choices into a distinct plain function, which is what a slot can hold.
template <int Fam, int Base, bool Trans, bool Lookup> void setup(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    setup_family(s, (Family)Fam, Base, Trans, Lookup);
}

// Walls with u constant per column: power-of-two textures only.
template <bool Lit> void setup_wall_ucol(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    // The UCOL span always addresses through tex_mask and has no row-table path, so other textures
    // are refused here.
    if (s->tex.row != (1 << s->tex.wlog) || s->tex.h != (1 << s->tex.hlog))
        return;
    if (Lit ? (!gfx_screen || !gfx_screen->light_table) : !s->table)
        return;
    s->tex_mask = (1 << (s->tex.wlog + s->tex.hlog)) - 1;
    // Same bits as in setup_family: 2 is power-of-two, 6 adds lookup. Lit is not recorded in the
    // mode.
    s->span_mode = Lit ? 2 : 6;
    s->span = Lit ? &span_wall_t<SM_LIT | SM_POW2, true> : &span_wall_t<SM_LOOKUP | SM_POW2, true>;
    s->edge_fn[0] = s->edge_fn[1] = Lit ? scan_edge_y_uviw : scan_edge_y_uvw;
    s->wall_first = true;
}

template <int M> void setup_box(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    if ((M & SM_LOOKUP) && !s->table)
        return;
    s->span_mode = (u8)(M & 15);
    s->colour = (u8)gfx_cur_canvas->fill_parm;
    s->span = &span_box_t<M>;
    // Only the left edge gets a step function, since span_box_t steps v on that edge itself and
    // reads the right one just for its position and u.
    s->edge_fn[1] = &scan_edge_box;
}

void setup_box_solid(GfxScanState* s, GfxPolyVertex**, GfxBitmap*)
{
    s->colour = (u8)gfx_cur_canvas->fill_parm;
    s->span_mode = 0;
    s->span = &span_flat;
    s->edge_fn[1] = &scan_edge_box;
    // Reads s->line, so the starting line must be set before this setup is called.
    s->dst = row_ptr(s->line);
}

// Mode 22: double the texture with the blend table, then the transparent
// linear lookup map of the doubled copy.
void setup_double_blend_linear(GfxScanState* s, GfxPolyVertex** v, GfxBitmap* tex)
{
    if (!gfx_ensure_temp_bitmap() || !gfx_blend_table || s->tex.h < 2)
        return;
    // Both dimensions double, so the copy takes four times the pixels: 32x32 needs 4096 bytes.
    i32 need = 4 * s->tex.w * s->tex.h;
    u8* dst = gfx_temp_bitmap_bits;
    // A texture that already starts the temporary buffer is the source of the doubling, so the
    // copy goes behind its last row to avoid overwriting pixels still to be read.
    if (s->tex.bits == gfx_temp_bitmap_bits)
        dst += s->tex.row * s->tex.h;
    if (dst + need > gfx_temp_bitmap_bits + gfx_temp_bitmap_size)
        return;
    GfxBlendDest d = {dst, 2 * s->tex.w};
    bitmap_double_blend(&s->tex, &d);
    GfxBitmap doubled = s->tex;
    bitmap_init(&doubled, dst, GFX_BMT_FLAT8, s->tex.flags, 2 * s->tex.w, 2 * s->tex.h);
    s->tex = doubled;
    // This is the offset within a fill row of t2[34], the slot holding the same setup called on
    // the next line. The spans read count as a number of lines, so it must be set again before one
    // runs.
    s->count = 2 * GFX_MODES_PER_TYPE + 34;
    setup<FAM_LINEAR, 0, true, true>(s, v, tex);
}

// Erases the function type so that setups fit the common table. A slot must be cast back to the
// setup signature before it is called.
template <typename T> GfxFunc fn(T f)
{
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

// Slots are indexed by fill type, then bitmap type, then mode. Only types 2 and 5 are filled in,
// and any slot not assigned here keeps its previous content.
void gfx_install_tmap_slots(GfxFunc* f)
{
    const int M = GFX_MODES_PER_TYPE;
    for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
    {
        GfxFunc* row = f + fill * GFX_FILL_ROW_SIZE;
        GfxFunc* t2 = row + 2 * M;
        GfxFunc* t5 = row + 5 * M;
        if (fill == GFX_FILL_SOLID)
        {
            for (GfxFunc* g : {t2, t5})
            {
                g[15] = g[17] = g[19] = fn(&setup_box_solid);
                // The silhouette bit is already part of 9, so the argument equals 9: silhouette
                // plus transparency.
                g[16] = g[18] = g[20] = fn(&setup_box<SM_SILHOUETTE | 9>);
            }
            t2[21] = fn(&setup_flat_solid);
            // Odd modes are the opaque ones, where a solid fill needs no texture at all. The even
            // modes below must still read it to find the holes.
            for (int m = 23; m <= 63; m += 2)
                t2[m] = fn(&setup_flat_solid);
            for (int m : {23, 27, 29, 31, 33})
                t5[m] = fn(&setup_flat_solid);
            for (int m : {30, 32, 34})
            {
                t2[m] = fn(&setup<FAM_LINEAR, SM_SILHOUETTE, true, false>);
                t5[m] = fn(&setup<FAM_LINEAR, SM_SILHOUETTE, true, false>);
            }
            for (int m : {36, 38, 40})
                t2[m] = fn(&setup<FAM_FLOOR, SM_SILHOUETTE, true, false>);
            for (int m = 42; m <= 52; m += 2)
                t2[m] = fn(&setup<FAM_WALL, SM_SILHOUETTE, true, false>);
            continue;
        }
        // Every mapper in this branch goes through the lookup table, including modes 31, 37 and
        // 43, which are lit under the plain fills.
        if (fill == GFX_FILL_CLUT)
        {
            t2[15] = t2[17] = t2[19] = fn(&setup_box<4>);
            t2[16] = t2[18] = t2[20] = fn(&setup_box<5>);
            t5[15] = t5[17] = t5[19] = fn(&setup_box<SM_TRANS8 | 4>);
            t5[16] = t5[18] = t5[20] = fn(&setup_box<SM_TRANS8 | 5>);
            // Opaque triangles (23, 27) are mapped like any other polygon.
            for (int m : {23, 27, 29, 31, 33})
                t2[m] = fn(&setup<FAM_LINEAR, 0, false, true>);
            for (int m : {23, 27, 29, 31, 33})
                t5[m] = fn(&setup<FAM_LINEAR, SM_TRANS8, false, true>);
            for (int m : {30, 32, 34})
            {
                t2[m] = fn(&setup<FAM_LINEAR, 0, true, true>);
                t5[m] = fn(&setup<FAM_LINEAR, SM_TRANS8, true, true>);
            }
            for (int m : {35, 37, 39})
                t2[m] = fn(&setup<FAM_FLOOR, 0, false, true>);
            for (int m : {36, 38, 40})
                t2[m] = fn(&setup<FAM_FLOOR, 0, true, true>);
            for (int m : {41, 43, 45})
                t2[m] = fn(&setup<FAM_WALL, 0, false, true>);
            for (int m = 42; m <= 52; m += 2)
                t2[m] = fn(&setup<FAM_WALL, 0, true, true>);
            // These slots accept only power-of-two textures, unlike the general wall mapper used
            // for 41, 43 and 45.
            for (int m : {47, 49, 51})
                t2[m] = fn(&setup_wall_ucol<false>);
            continue;
        }
        // Plain, xor and blend share the plain mappers.
        t2[15] = fn(&setup_box<0>);
        t2[16] = fn(&setup_box<1>);
        t2[19] = fn(&setup_box<4>);
        t2[20] = fn(&setup_box<5>);
        t5[15] = fn(&setup_box<SM_TRANS8 | 0>);
        t5[16] = fn(&setup_box<SM_TRANS8 | 1>);
        t5[19] = fn(&setup_box<SM_TRANS8 | 4>);
        t5[20] = fn(&setup_box<SM_TRANS8 | 5>);
        if (fill == GFX_FILL_NORM)
            t2[22] = fn(&setup_double_blend_linear);
        // Opaque triangles (23, 27) are mapped like any other polygon.
        t2[23] = t2[29] = fn(&setup<FAM_LINEAR, 0, false, false>);
        t2[30] = fn(&setup<FAM_LINEAR, 0, true, false>);
        t2[31] = fn(&setup<FAM_LINEAR, SM_LIT, false, false>);
        t2[32] = fn(&setup<FAM_LINEAR, SM_LIT, true, false>);
        t2[27] = t2[33] = fn(&setup<FAM_LINEAR, 0, false, true>);
        t2[34] = fn(&setup<FAM_LINEAR, 0, true, true>);
        t5[23] = t5[29] = fn(&setup<FAM_LINEAR, SM_TRANS8, false, false>);
        t5[30] = fn(&setup<FAM_LINEAR, SM_TRANS8, true, false>);
        t5[27] = t5[33] = fn(&setup<FAM_LINEAR, SM_TRANS8, false, true>);
        t5[34] = fn(&setup<FAM_LINEAR, SM_TRANS8, true, true>);
        t2[35] = fn(&setup<FAM_FLOOR, 0, false, false>);
        t2[36] = fn(&setup<FAM_FLOOR, 0, true, false>);
        t2[37] = fn(&setup<FAM_FLOOR, SM_LIT, false, false>);
        t2[38] = fn(&setup<FAM_FLOOR, SM_LIT, true, false>);
        t2[39] = fn(&setup<FAM_FLOOR, 0, false, true>);
        t2[40] = fn(&setup<FAM_FLOOR, 0, true, true>);
        t2[41] = t2[47] = fn(&setup<FAM_WALL, 0, false, false>);
        t2[42] = t2[48] = fn(&setup<FAM_WALL, 0, true, false>);
        t2[43] = fn(&setup<FAM_WALL, SM_LIT, false, false>);
        t2[44] = t2[50] = fn(&setup<FAM_WALL, SM_LIT, true, false>);
        t2[45] = fn(&setup<FAM_WALL, 0, false, true>);
        t2[46] = t2[52] = fn(&setup<FAM_WALL, 0, true, true>);
        // Only the normal fill uses the constant-u wall mappers; the others take the general ones,
        // which also handle textures that are not a power of two.
        if (fill == GFX_FILL_NORM)
        {
            t2[49] = fn(&setup_wall_ucol<true>);
            t2[51] = fn(&setup_wall_ucol<false>);
        }
        else
        {
            t2[49] = fn(&setup<FAM_WALL, SM_LIT, false, false>);
            t2[51] = fn(&setup<FAM_WALL, 0, false, true>);
        }
    }
}
