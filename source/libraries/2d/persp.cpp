// The perspective dispatcher (linear, floor, wall or free-direction per
// polygon), its plane classifier, and the free-direction mappers.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "source/libraries/2d/gfxblit.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

namespace
{
// Wrapping 64-bit arithmetic (the classifier's products may exceed the range).
inline i64 wmul(i64 a, i64 b)
{
    return (i64)((u64)a * (u64)b);
}
// Multiplies two numbers with 29 fraction bits, so 1<<29 stands for 1.0. The 128-bit intermediate
// keeps the full product before the shift, which rounds towards minus infinity.
inline i64 mul29(i64 a, i64 b)
{
    return (i64)(((__int128)a * b) >> 29);
}
// The range is symmetric: -0x80000000 saturates as well. The caller passes the sign because qdiv
// takes it from the product rather than from the quotient.
inline i64 sat32(i64 q, bool negative)
{
    if (q > 0x7FFFFFFF || q < -0x7FFFFFFF)
        return negative ? (i64)FIX_MIN_SAT : (i64)FIX_MAX;
    return q;
}
// Quotient of a 64-bit product by d, saturating by the product's sign.
inline i64 qdiv(i64 p, i64 d)
{
    // A zero product over zero counts as positive and gives FIX_MAX. Taking the sign from p alone
    // fits positive divisors, which is what the classifier passes (F << 16).
    if (d == 0)
        return p < 0 ? (i64)FIX_MIN_SAT : (i64)FIX_MAX;
    return sat32(p / d, p < 0);
}
inline i64 iabs(i64 v)
{
    return v < 0 ? -v : v;
}
} // namespace

// Returns how the polygon is to be drawn: 5 linear, 6 along columns, 7 along rows, 8 and 9 the
// free-direction mappers for rows and columns. Results 1 (no work memory, or more than 64
// vertices) and 2 (empty canvas, fewer than three vertices, or no usable normal) make the
// dispatcher draw nothing. Only 8 and 9 fill in the plane's coefficients and slope.
int persp_classify_polygon(i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    const GfxBitmap& cb = gfx_cur_canvas->bm;
    i64 W = cb.w, H = cb.h, F = W > H ? W : H;
    if (F <= 0 || n < 3)
        return 2;
    // One block holds three arrays of n 32-bit values, hence 12 bytes per vertex. Each return
    // after this point has to free it.
    i32* work = (i32*)gfx_tmp_alloc(12 * n);
    if (!work)
        return 1;
    i32 *X = work, *Y = work + n, *Z = work + 2 * n;
    i64 zmax = 0;
    fix minx = v[0]->x, maxx = v[0]->x, miny = v[0]->y, maxy = v[0]->y;
    i64 xs[64 + 1], ys[64 + 1];
    i64* xr = n <= 64 ? xs : nullptr;
    i64* yr = n <= 64 ? ys : nullptr;
    if (!xr)
    {
        tmp_free(work);
        return 1;
    }
    for (i32 k = 0; k < n; k++)
    {
        // Coordinates become relative to the canvas centre, with an odd size rounded down: a width
        // of 641 gives a centre of 320.0. The constant term c[8] halves the sizes the same way, so
        // the two must stay in step.
        xr[k] = (i64)v[k]->x - (W & ~1) * 32768;
        yr[k] = (i64)v[k]->y - (H & ~1) * 32768;
        i64 z;
        if (v[k]->w == 0)
        {
            z = FIX_MAX;
            fix_overflow_status = FIX_STATUS_DIVIDE_BY_ZERO;
        }
        else
        {
            // Depth is the 16.16 reciprocal of w: w = 0x8000 (0.5) gives 0x20000 (2.0). A w too
            // small for the result to fit is replaced by FIX_MAX and reported through the overflow
            // status, and the polygon is still processed.
            z = ((i64)1 << 32) / v[k]->w;
            if (z > FIX_MAX || z < -(i64)FIX_MAX)
            {
                z = FIX_MAX;
                fix_overflow_status = FIX_STATUS_OVERFLOW;
            }
        }
        Z[k] = (i32)z;
        if (z > zmax)
            zmax = z;
        minx = v[k]->x < minx ? v[k]->x : minx;
        maxx = v[k]->x > maxx ? v[k]->x : maxx;
        miny = v[k]->y < miny ? v[k]->y : miny;
        maxy = v[k]->y > maxy ? v[k]->y : maxy;
    }
    i64 ext = (i64)maxx - minx > (i64)maxy - miny ? (i64)maxx - minx : (i64)maxy - miny;
    // A polygon whose larger extent is short is mapped linearly; with a detail of 2 the limit is
    // 16 pixels. The test on zmax also protects the divisions by it below.
    if ((ext >> 16) < 20 - 2 * (i64)gfx_persp_detail || zmax <= 0)
    {
        tmp_free(work);
        return 5;
    }
    i64 zmin = 0x7FFFFFFFFFFFLL;
    for (i32 k = 0; k < n; k++)
    {
        // Depths are scaled so that the farthest vertex gets 1<<29, the 1.0 of mul29. X and Y are
        // then the screen offsets times depth, divided by the larger canvas side, which puts the
        // vertices back into a 3D space of that scale.
        i64 z = (i64)Z[k] * 536870912 / zmax;
        Z[k] = (i32)z;
        X[k] = (i32)qdiv(wmul(z, xr[k]), F << 16);
        Y[k] = (i32)qdiv(wmul(z, yr[k]), F << 16);
        if (z < zmin)
            zmin = z;
    }
    // Linear mapping is also good enough when depth varies little. With a detail of 0 this holds
    // once the nearest depth exceeds 1/2 of the farthest, with 1 it takes 2/3, and with 2 it takes
    // 4/5.
    if ((zmin >> gfx_persp_detail) > 0x20000000 - zmin)
    {
        tmp_free(work);
        return 5;
    }
    // Picks the three vertices whose smallest mutual distance (|dx| + |dy|) is largest, so that
    // the plane does not rest on nearly coincident points. Ties keep the earlier triple, and the
    // search grows with the cube of n.
    i32 t = 0, j = 1, kk = 2;
    i64 best = -1;
    auto dist = [&](i32 a, i32 b) { return iabs((i64)v[a]->x - v[b]->x) + iabs((i64)v[a]->y - v[b]->y); };
    for (i32 a = 0; a < n; a++)
        for (i32 b = a + 1; b < n; b++)
            for (i32 c = b + 1; c < n; c++)
            {
                i64 s = dist(a, b);
                s = dist(b, c) < s ? dist(b, c) : s;
                s = dist(a, c) < s ? dist(a, c) : s;
                if (s > best)
                {
                    best = s;
                    t = a;
                    j = b;
                    kk = c;
                }
            }
    i64 e1x = (i64)X[j] - X[t], e1y = (i64)Y[j] - Y[t], e1z = (i64)Z[j] - Z[t];
    i64 e2x = (i64)X[kk] - X[t], e2y = (i64)Y[kk] - Y[t], e2z = (i64)Z[kk] - Z[t];
    // The normal is the cross product of the two edges. On screen, 1/z changes in proportion to Nx
    // along x and to Ny along y, so these two decide the direction of the constant-depth lines.
    i64 Nx = mul29(e2z, e1y) - mul29(e1z, e2y);
    i64 Ny = mul29(e1z, e2x) - mul29(e2z, e1x);
    i64 Nz = mul29(e2y, e1x) - mul29(e1y, e2x);
    // The cap keeps the shift counts below from going negative. A bias of 3 treats the polygon as
    // a wall when |Ny| is under roughly an eighth of |Nx|, and as a floor in the opposite case.
    i32 b = gfx_persp_axis_bias > 7 ? 7 : gfx_persp_axis_bias;
    if ((iabs(Ny) >> (7 - b)) < (iabs(Nx) >> 7))
    {
        tmp_free(work);
        return 6;
    }
    if ((iabs(Nx) >> (7 - b)) < (iabs(Ny) >> 7))
    {
        tmp_free(work);
        return 7;
    }
    i64 sq = mul29(Nz, Nz) + mul29(Nx, Nx) + mul29(Ny, Ny);
    // Collinear vertices give a zero normal, and the gradients divide by its squared length.
    if (sq == 0)
    {
        tmp_free(work);
        return 2;
    }
    auto gradient = [&](i64 d1, i64 d2, i64* gx, i64* gy, i64* gz)
    {
        // Finds the vector G in the polygon's plane with G.e1 = d1 and G.e2 = d2, that is (d1 (e2
        // x N) + d2 (N x e1)) / |N|^2. It is how fast a texture coordinate changes through space;
        // the coordinate's constant part is not included and is restored by the mapper from vertex
        // 0.
        i64 L = mul29(e2y, d1) - mul29(e1y, d2);
        i64 M = mul29(e2z, d1) - mul29(e1z, d2);
        i64 A = mul29(e2x, d1) - mul29(e1x, d2);
        *gx = (i64)(((__int128)(mul29(Ny, M) - mul29(Nz, L)) * ((__int128)1 << 29)) / -sq);
        *gy = (i64)(((__int128)(mul29(Nz, A) - mul29(M, Nx)) * ((__int128)1 << 29)) / -sq);
        *gz = (i64)(((__int128)(mul29(L, Nx) - mul29(Ny, A)) * ((__int128)1 << 29)) / -sq);
    };
    i64 gx, gy, gz, hx, hy, hz;
    gradient((i64)v[j]->u - v[t]->u, (i64)v[kk]->u - v[t]->u, &gx, &gy, &gz);
    gradient((i64)v[j]->v - v[t]->v, (i64)v[kk]->v - v[t]->v, &hx, &hy, &hz);
    // N.P has the same value at every point of the plane, so the depth along a view ray is P0 /
    // (N.ray). This turns a texture coordinate into P0 (G.ray) / (N.ray), a quotient of two
    // functions linear in x and y.
    i64 P0 = mul29(Z[t], Nz) + mul29(X[t], Nx) + mul29(Y[t], Ny);
    // The canvas centre as a 16.16 fraction of the larger side: 640 x 480 gives cx = 0.5 and cy =
    // 0.375.
    i64 cx = (W & ~1) * 32768 / F, cy = (H & ~1) * 32768 / F;
    fix* c = plane->c;
    // c[0..2] and c[3..5] are the x, y and constant terms of the numerators for u and v, with 12
    // fraction bits. The denominator in c[6..8] has 16, so it is shifted right by 4 before each
    // division.
    c[0] = (fix)(((__int128)P0 * gx) >> 33);
    c[1] = (fix)(((__int128)P0 * gy) >> 33);
    c[2] = (fix)(F * (i64)(((__int128)P0 * (gz - (wmul(gx, cx) >> 16) - (wmul(cy, gy) >> 16))) >> 29) >> 4);
    c[3] = (fix)(((__int128)P0 * hx) >> 33);
    c[4] = (fix)(((__int128)P0 * hy) >> 33);
    c[5] = (fix)(F * (i64)(((__int128)P0 * (hz - (wmul(hy, cy) >> 16) - (wmul(hx, cx) >> 16))) >> 29) >> 4);
    c[6] = (fix)(Nx >> 13);
    c[7] = (fix)(Ny >> 13);
    c[8] = (fix)((wmul(Nz, F) >> 13) - (wmul(Ny, H >> 1) >> 13) - (wmul(Nx, W >> 1) >> 13));
    tmp_free(work);
    // The slope of the constant-depth lines is taken along the axis where it is at most 1 in size.
    // The mappers rely on this, as their row may change by no more than one per pixel.
    if (iabs(Ny) < iabs(Nx))
    {
        plane->m = -fix_div((fix)sat32(Ny, Ny < 0), (fix)sat32(Nx, Nx < 0));
        return 9;
    }
    plane->m = -fix_div((fix)sat32(Nx, Nx < 0), (fix)sat32(Ny, Ny < 0));
    return 8;
}

namespace
{
// The dispatcher's initial mapper: if the slot's entry function leaves the plane alone, the call
// through plane.mapper draws nothing.
void persp_empty_mapper(GfxBitmap*, i32, GfxPolyVertex**, GfxPerspPlane*) {}

// Wrapping 32-bit arithmetic, as the accumulators of the line routines have.
inline i32 wadd(i32 a, i32 b)
{
    return (i32)((u32)a + (u32)b);
}
inline i32 wsub(i32 a, i32 b)
{
    return (i32)((u32)a - (u32)b);
}
inline i32 wmul32(i32 a, i32 b)
{
    return (i32)((u32)a * (u32)b);
}

// How a line routine writes a texel.
enum PerspWrite
{
    PW_PLAIN,
    PW_TRANS,
    PW_LOOKUP,
    PW_LOOKUP_TRANS,
    PW_LIT,
    PW_LIT_TRANS,
    PW_SILHOUETTE
};

// Draws one constant-depth line: pixels first .. end - 1 along it, the
// first part tested against the left edge, the last against the right one.
template <bool Cols, int Write> void persp_line(GfxPerspLine* l, GfxBitmap* tex)
{
    const GfxBitmap& cb = gfx_cur_canvas->bm;
    const u8* light = gfx_screen ? gfx_screen->light_table : nullptr;
    // A missing table ends the line before anything is drawn or written back to the line record.
    if ((Write == PW_LIT || Write == PW_LIT_TRANS) && !light)
        return;
    if ((Write == PW_LOOKUP || Write == PW_LOOKUP_TRANS) && !l->table)
        return;
    // The denominator is the same along the whole line, so u and v are linear on it. Four
    // divisions per line replace a division per pixel.
    l->du = fix_div(l->dnu, l->w);
    l->dv = fix_div(l->dnv, l->w);
    i32 a = l->first;
    fix u = wadd(wadd(fix_div(l->nu, l->w), l->uoff), wmul32(a, l->du));
    fix v = wadd(wadd(fix_div(l->nv, l->w), l->voff), wmul32(a, l->dv));
    fix i = l->i;
    i32 J = wadd(wadd(wmul32(l->line, 65536), wmul32(a, l->m)), 0xFFFF);
    i32 row = J >> 16;
    const u8* bits = tex->bits;
    auto put = [&]()
    {
        // The shift leaves the integer part of v already multiplied by the texture width, and the
        // mask wraps it. For a 64-wide texture, v = 3.5 (0x38000) shifted by 10 is 224, and
        // masking gives 192 = 3 * 64. This needs power-of-two sizes without row padding.
        u8 t = bits[(((u32)u >> 16) & (u32)l->umask) + (((u32)v >> l->vshift) & (u32)l->vmask)];
        if ((Write == PW_TRANS || Write == PW_LOOKUP_TRANS || Write == PW_LIT_TRANS ||
             Write == PW_SILHOUETTE) &&
            t == 0)
            return;
        u8* d = Cols ? cb.bits + (intptr_t)a * cb.row + row : cb.bits + (intptr_t)row * cb.row + a;
        if (Write == PW_SILHOUETTE)
            *d = (u8)(uintptr_t)l->table;
        else if (Write == PW_LIT || Write == PW_LIT_TRANS)
            *d = light[(((u32)i >> 16) & 0xFF) * 256 + t];
        else if (Write == PW_LOOKUP || Write == PW_LOOKUP_TRANS)
            *d = l->table[t];
        else
            *d = t;
    };
    // One pixel on; true when the row (column) changed (|m| <= 1: by one).
    auto next = [&]()
    {
        u = wadd(u, l->du);
        v = wadd(v, l->dv);
        i = wadd(i, l->di);
        J = wadd(J, l->m);
        a++;
        i32 r = J >> 16;
        bool changed = r != row;
        row = r;
        return changed;
    };
    // Edge functions: started at the part's first pixel, then stepped by the
    // same-row or the row-change increment.
    i32 f = wsub(wadd(wmul32(a, l->left_same), l->left_k), wmul32(row, l->left_rc));
    while (a < l->left_end)
    {
        if (f <= 0)
            put();
        f = wadd(f, next() ? l->left_row : l->left_same);
    }
    while (a < l->full_end)
    {
        put();
        next();
    }
    // The right side is a different edge, so its function is evaluated afresh at the pixel and row
    // reached so far.
    f = wsub(wadd(wmul32(a, l->right_same), l->right_k), wmul32(row, l->right_rc));
    while (a < l->end)
    {
        if (f >= 0)
            put();
        f = wadd(f, next() ? l->right_row : l->right_same);
    }
    l->pos = J;
    l->u = u;
    l->v = v;
    l->i = i;
}

// The polygon in the mapper's own axes: `a` along the constant-depth lines
// (x for the rows variant, y for the columns one), `b` across them.
struct PerspGeom
{
    GfxPolyVertex** v;
    i32 n;
    bool cols;
    fix m;
    i32 width;
    fix A(i32 k) const { return cols ? v[k]->y : v[k]->x; }
    fix B(i32 k) const { return cols ? v[k]->x : v[k]->y; }
    // Skewed coordinate L = b - m a and the line number ceil(L).
    fix L(i32 k) const { return (fix)(i32)((i64)B(k) - (((i64)m * A(k)) >> 16)); }
    i32 line(i32 k) const { return gfx_ceil(L(k)); }
    // Adding n keeps the dividend non-negative when stepping back from vertex 0 with dir = -1.
    i32 next(i32 k, i32 dir) const { return (k + dir + n) % n; }
};

// An edge function F(a, r) = a dy - r dx + k, zero on the edge P-Q.
struct PerspEdgeFn
{
    i32 dx, dy, k;
    void Make(const PerspGeom& g, i32 p, i32 q)
    {
        // Divided by the canvas width so that the products stay in range.
        dx = (i32)(((i64)g.A(q) - g.A(p)) / g.width);
        dy = (i32)(((i64)g.B(q) - g.B(p)) / g.width);
        k = wsub((i32)(wmul(g.B(p), dx) >> 16), (i32)(wmul(g.A(p), dy) >> 16));
    }
    i32 At(i32 a, i32 r) const { return wsub(wadd(wmul32(a, dy), k), wmul32(r, dx)); }
    // Swaps the two sides of the edge. All three terms must change together, or the zero line
    // would move.
    void Negate()
    {
        dx = wsub(0, dx);
        dy = wsub(0, dy);
        k = wsub(0, k);
    }
};

// One side of the polygon: its current edge P-Q, where the edge crosses the
// current line, and (lit mappers) the intensity.
struct PerspChain
{
    i32 dir;
    i32 p, q, qline;
    // Position along the line at which the edge crosses it, and the change of that position from
    // one line to the next, both 16.16.
    fix x, step;
    PerspEdgeFn f;
    i32 lo_ceil, hi_ceil; // smaller and larger ceil of the ends' a
    fix i, di;

    void Setup(const PerspGeom& g, i32 np, i32 nq)
    {
        p = np;
        q = nq;
        qline = g.line(q);
        f.Make(g, p, q);
        i64 Pa = g.A(p), Pb = g.B(p), lc = g.line(p);
        // Putting the line b = l + m a into the edge equation gives a (dy - m dx) = (l - Pb) dx +
        // Pa dy. Dividing by the left factor yields the crossing, and moving l by one line shifts
        // it by dx over the same factor.
        i32 den = wsub(f.dy, (i32)(((i64)g.m * f.dx) >> 16));
        i32 num = wadd((i32)(wmul(lc * 65536 - Pb, f.dx) >> 16), (i32)(wmul(f.dy, Pa) >> 16));
        x = fix_div(num, den);
        step = fix_div(f.dx, den);
        // Not negative one unit back along the line from Q: outside for a
        // left edge, inside for a right edge.
        i64 back = (wmul((i64)g.A(q) - 65536, f.dy) >> 16) - (wmul((i64)g.B(q) - g.m, f.dx) >> 16) + f.k;
        if (back < 0)
            f.Negate();
        // On an edge nearly parallel to the lines, the crossing can run far past the vertices.
        // These limits keep the span within the edge's own ends.
        i32 ca = gfx_ceil(g.A(p)), cq = gfx_ceil(g.A(q));
        lo_ceil = ca < cq ? ca : cq;
        hi_ceil = ca < cq ? cq : ca;
        i = g.v[p]->i;
        // Intensity is spread over the lines the edge covers; an edge that starts and ends on the
        // same line gets no step, which avoids dividing by zero.
        i32 lines = qline - (i32)lc;
        di = lines > 0 ? (fix)(((i64)g.v[q]->i - g.v[p]->i) / lines) : 0;
    }
    void Start(const PerspGeom& g, i32 s)
    {
        Setup(g, s, g.next(s, dir));
        x = wsub(x, step); // the drawing starts one line above the top line
    }
    // After a line: the next line is `cur`; move to the next edge on reaching Q.
    void Advance(const PerspGeom& g, i32 cur)
    {
        x = wadd(x, step);
        i = wadd(i, di);
        if (cur < qline)
            return;
        // Edges ending at or before the current line are skipped, since they cross no further
        // line. The guard stops the walk after n steps, so it cannot circle the polygon forever.
        i32 np = q, nq = g.next(q, dir);
        for (i32 guard = 0; g.line(nq) <= cur && guard < g.n; guard++)
        {
            np = nq;
            nq = g.next(nq, dir);
        }
        Setup(g, np, nq);
    }
};

inline i32 imax(i32 a, i32 b)
{
    return a > b ? a : b;
}
inline i32 imin(i32 a, i32 b)
{
    return a < b ? a : b;
}

template <bool Cols, bool Lit>
void persp_map_lines(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    const fix m = plane->m;
    // The edge functions have a single row-change increment, which covers a move of one row; a
    // steeper slope would break it.
    if (m > 0x10000 || m < -0x10000 || n < 2 || !plane->line)
        return;
    // Texel addressing by shift and mask works only when the row length and height are exact
    // powers of two.
    if (tex->row != (1 << tex->wlog) || tex->h != (1 << tex->hlog))
        return;
    const GfxCanvas* cv = gfx_cur_canvas;
    PerspGeom g{v, n, Cols, m, cv->bm.w};
    if (g.width <= 0)
        return;
    i32 top = 0, ltop = g.line(0), lbot = ltop;
    for (i32 k = 1; k < n; k++)
    {
        i32 lk = g.line(k);
        if (lk < ltop)
        {
            ltop = lk;
            top = k;
        }
        lbot = lk > lbot ? lk : lbot;
    }
    // No whole line number separates the top from the bottom, so there is nothing to draw.
    if (ltop == lbot)
        return;

    const fix* c = plane->c;
    GfxPerspLine ln = {};
    // Vertex 0 maps exactly to its own texture coordinates.
    {
        fix x0 = v[0]->x, y0 = v[0]->y;
        i64 L0 = Cols ? x0 - (((i64)m * y0) >> 16) : y0 - (((i64)m * x0) >> 16);
        // Along a constant-depth line the terms in a cancel, so W depends on the skewed coordinate
        // L alone. One coefficient and the constant are enough.
        fix w0 = (fix)(i32)((wmul(L0, Cols ? c[6] : c[7]) >> 16) + c[8]);
        i32 nu0 = (i32)((((i64)c[0] * x0) >> 16) + (((i64)c[1] * y0) >> 16) + c[2]);
        i32 nv0 = (i32)((((i64)c[3] * x0) >> 16) + (((i64)c[4] * y0) >> 16) + c[5]);
        ln.uoff = wsub(v[0]->u, fix_div(nu0, w0 >> 4));
        ln.voff = wsub(v[0]->v, fix_div(nv0, w0 >> 4));
    }
    // Per line: W, Nu and Nv at a = 0 and their steps (columns: c7, c1, c4).
    const fix cw = Cols ? c[6] : c[7], cu = Cols ? c[0] : c[1], cv_ = Cols ? c[3] : c[4];
    const fix au = Cols ? c[1] : c[0], av = Cols ? c[4] : c[3];
    // One pixel along the line also moves m pixels across it, so the numerator's step combines
    // both coefficients.
    ln.dnu = wadd((fix)(((i64)m * cu) >> 16), au);
    ln.dnv = wadd((fix)(((i64)m * cv_) >> 16), av);
    ln.table = plane->table;
    ln.m = m;
    ln.slot = plane->slot;
    ln.umask = tex->w - 1;
    ln.vmask = (tex->h - 1) << tex->wlog;
    ln.vshift = 16 - tex->wlog;
    ln.width = g.width;

    // The chains start at the two ends of the run of vertices on the top line;
    // in the columns variant the axes are exchanged, which mirrors the order.
    const i32 ldir = Cols ? 1 : -1;
    // With a flat top several vertices share the first line, and each chain must begin at its own
    // end of that run. A single top vertex leaves ls equal to rs.
    i32 ls = top, rs = top;
    for (i32 s = 0; s < n - 1 && g.line(g.next(ls, ldir)) == ltop; s++)
        ls = g.next(ls, ldir);
    for (i32 s = 0; s < n - 1 && g.line(g.next(rs, -ldir)) == ltop; s++)
        rs = g.next(rs, -ldir);
    PerspChain left, right;
    left.dir = ldir;
    right.dir = -ldir;
    left.Start(g, ls);
    right.Start(g, rs);

    // Clip rows (columns variant: columns) across the lines, and the range
    // along them.
    const i32 T = Cols ? gfx_clip_l() : gfx_clip_t(), B = Cols ? gfx_clip_r() : gfx_clip_b();
    const i32 along_lo = Cols ? gfx_clip_t() : gfx_clip_l(), along_hi = Cols ? gfx_clip_b() : gfx_clip_r();

    i32 L = ltop - 1;
    fix W = (fix)(i32)(((i64)L * cw + c[8]) >> 4);
    fix Nu = wadd(wmul32(L, cu), c[2]), Nv = wadd(wmul32(L, cv_), c[5]);
    for (; L < lbot; L++)
    {
        // Where the line L + m a stays within rows T .. B - 1.
        i32 below = along_lo, above = along_hi;
        // A level line lies on one row, so it is either entirely inside the clip range or emptied
        // by making its end equal its start.
        if (m == 0)
        {
            if (L < T || L >= B)
                above = below;
        }
        else
        {
            // Solves for the position where the rounded-up row reaches R; the low bit set is the
            // smallest step past the previous row. For L = -3, m = 0.5 and R = 0 this gives just
            // over 4, so the first pixel kept is 5: pixel 4 is still on row -1.
            auto X = [&](i32 R) { return (((((i64)R - L - 1) * 65536) | 1) * 65536) / m; };
            // A very small slope gives quotients beyond 32 bits, so they are limited before
            // narrowing.
            auto clamp = [](i64 q) {
                return (i32)(q < -0x40000000LL ? -0x40000000LL : q > 0x40000000LL ? 0x40000000LL : q);
            };
            // With a negative slope rows fall as a grows, so the two clip rows trade ends.
            i64 xa = X(m < 0 ? T : B), xb = X(m < 0 ? B : T);
            above = imin(above, clamp((xa + 0xFFFF) >> 16));
            below = imax(below, clamp((xb >> 16) + 1));
        }
        ln.line = L;
        ln.w = W;
        ln.nu = Nu;
        ln.nv = Nv;
        ln.i = left.i;
        const bool top_cap = L == ltop - 1 && ls != rs;
        const bool bottom_cap = L == lbot - 1 && left.q != right.q;
        if (top_cap || bottom_cap)
        {
            // An edge lying on the top (bottom) line alone bounds the line.
            i32 p = top_cap ? ls : left.q, q = top_cap ? rs : right.q;
            PerspEdgeFn f;
            f.Make(g, p, q);
            i32 cp = gfx_ceil(g.A(p)), cq = gfx_ceil(g.A(q));
            ln.first = imax(imin(cp, cq), below);
            ln.end = imin(imax(cp, cq), above);
            // Ending the first two parts together leaves just the left-edge loop to run, testing
            // against this one edge.
            ln.left_end = ln.full_end = ln.end;
            // Drawn where the function is at most 0: oriented by the line
            // before, which lies outside a top edge and inside a bottom one
            // (the line after a bottom edge may pass through its ends).
            i32 r = wadd(wadd(wmul32(L - 1, 65536), wmul32(ln.first, m)), 0xFFFF) >> 16;
            i32 at = f.At(ln.first, r);
            if (top_cap ? at < 0 : at > 0)
                f.Negate();
            ln.left_rc = f.dx;
            ln.left_same = f.dy;
            // When the row changes it moves up by one for a positive slope and down by one for a
            // negative slope, so dx is subtracted or added accordingly.
            ln.left_row = m > 0 ? wsub(f.dy, f.dx) : wadd(f.dy, f.dx);
            ln.left_k = f.k;
        }
        else
        {
            // Each edge sweeps from one crossing to the next within the strip between two lines,
            // and pixels in that sweep need testing. A left edge going from 10.25 to 11.75 has
            // pixels 10 and 11 tested; from 12 on they are drawn untested until the right edge's
            // sweep begins.
            fix xl0 = left.x, xl1 = wadd(left.x, left.step);
            fix xr0 = right.x, xr1 = wadd(right.x, right.step);
            fix llo = imin(xl0, xl1), lhi = imax(xl0, xl1);
            fix rlo = imin(xr0, xr1), rhi = imax(xr0, xr1);
            ln.first = imax(imax(llo >> 16, left.lo_ceil), below);
            ln.full_end = imin(imin(rlo >> 16, right.hi_ceil), above);
            ln.left_end = imin(gfx_ceil(lhi), ln.full_end);
            ln.end = imin(imin(gfx_ceil(rhi), right.hi_ceil), above);
            ln.left_rc = left.f.dx;
            ln.left_same = left.f.dy;
            ln.left_row = m > 0 ? wsub(left.f.dy, left.f.dx) : wadd(left.f.dy, left.f.dx);
            ln.left_k = left.f.k;
        }
        ln.right_rc = right.f.dx;
        ln.right_same = right.f.dy;
        ln.right_row = m > 0 ? wsub(right.f.dy, right.f.dx) : wadd(right.f.dy, right.f.dx);
        ln.right_k = right.f.k;
        if (Lit)
        {
            i32 count = ln.end - ln.first;
            i64 diff = (i64)right.i - left.i;
            // With a zero count no pixel is drawn, so the saturated step merely avoids the
            // division by zero.
            ln.di = count ? (fix)(i32)(diff / count) : (diff < 0 ? FIX_MIN_SAT : (fix)FIX_MAX);
        }
        plane->line(&ln, tex);
        W = wadd(W, cw >> 4);
        Nu = wadd(Nu, cu);
        Nv = wadd(Nv, cv_);
        // After the last line there may be no edge leading further down, so the chains are left
        // where they are.
        if (L + 1 < lbot)
        {
            left.Advance(g, L + 1);
            right.Advance(g, L + 1);
        }
    }
}

template <bool Cols, bool LitMapper, int Write>
void persp_mode_entry(GfxBitmap*, GfxPerspPlane* plane, i32, i32)
{
    // An entry function draws nothing itself: it stores the matching mapper and line routine in
    // the plane, and the dispatcher calls the mapper afterwards.
    plane->mapper = Cols ? (LitMapper ? &persp_map_cols_lit : &persp_map_cols)
                         : (LitMapper ? &persp_map_rows_lit : &persp_map_rows);
    plane->line = &persp_line<Cols, Write>;
}

template <typename T> GfxFunc fn(T f)
{
    // The slot table stores functions of differing signatures under one pointer type. A caller
    // must convert back to the real signature, as persp_map_polygon does with GfxPerspEntryFn.
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

void persp_map_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    persp_map_lines<false, false>(tex, n, v, plane);
}
void persp_map_cols(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    persp_map_lines<true, false>(tex, n, v, plane);
}
void persp_map_rows_lit(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    persp_map_lines<false, true>(tex, n, v, plane);
}
void persp_map_cols_lit(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane)
{
    persp_map_lines<true, true>(tex, n, v, plane);
}

void persp_map_polygon(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti)
{
    GfxBitmap unpacked;
    if (tex->type == GFX_BMT_RLE8)
    {
        // From here on tex refers to the local unpacked copy, so the later stages see flat texels;
        // a failed unpack draws nothing.
        if (bitmap_unpack_rle(tex, &unpacked) != 0)
            return;
        tex = &unpacked;
    }
    u8* bits = tex->bits;
    const GfxCanvas* c = gfx_cur_canvas;
    if (c->fill_type == GFX_FILL_SOLID && !(tex->flags & GFX_BMF_TRANSPARENT))
    {
        poly_scan_rows(tex, n, v, ti);
        return;
    }
    GfxPerspPlane plane;
    std::memset(&plane, 0, sizeof(plane));
    int d = persp_classify_polygon(n, v, &plane);
    // The transparent flag selects the neighbouring entry: mode 53 uses 53 for an opaque texture
    // and 54 for a transparent one.
    i32 slot = tex->type * GFX_MODES_PER_TYPE + (tex->flags & GFX_BMF_TRANSPARENT) + ti->mode;
    plane.slot = slot;
    plane.mapper = &persp_empty_mapper;
    // Only the lookup fill's parameter is a table.
    if (c->fill_type == GFX_FILL_CLUT)
        plane.table = (u8*)c->fill_parm;
    else if (ti->flags & GFX_TMAP_TABLE)
        plane.table = ti->table ? ti->table : (gfx_screen ? gfx_screen->default_clut : nullptr);
    // The mode and flags are changed on a copy, leaving the caller's record as it was.
    GfxTmapInfo r = *ti;
    switch (d)
    {
        case 5:
            // The scan mappers' modes sit at fixed distances below the perspective ones: from 53,
            // linear uses 29, lines along columns 41 and lines along rows 35.
            r.mode -= 24;
            poly_scan_rows(tex, n, v, &r);
            break;
        case 6:
            r.flags |= GFX_TMAP_LINE_DEPTH;
            r.mode -= 12;
            poly_scan_columns(tex, n, v, &r);
            break;
        case 7:
            r.flags |= GFX_TMAP_LINE_DEPTH;
            r.mode -= 18;
            poly_scan_rows(tex, n, v, &r);
            break;
        case 8:
        case 9:
        {
            // The column entries follow the row entries at a distance of six, matching the layout
            // set up by gfx_install_persp_slots.
            i32 s = d == 9 ? slot + 6 : slot;
            if (s >= 0 && s < GFX_FILL_ROW_SIZE)
            {
                GFX_FILL(s, GfxPerspEntryFn)(tex, &plane, s, r.mode);
                plane.mapper(tex, n, v, &plane);
            }
            break;
        }
        default:
            break;
    }
    tex->bits = bits;
}

void gfx_install_persp_slots(GfxFunc* f)
{
    const int M = GFX_MODES_PER_TYPE;
    for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
    {
        GfxFunc* t2 = f + fill * GFX_FILL_ROW_SIZE + 2 * M;
        if (fill == GFX_FILL_SOLID)
        {
            // Transparent textures only: their silhouette in the fill colour.
            for (int mode : {54, 56, 58})
                t2[mode] = fn(&persp_mode_entry<false, false, PW_SILHOUETTE>);
            for (int mode : {60, 62, 64})
                t2[mode] = fn(&persp_mode_entry<true, false, PW_SILHOUETTE>);
            continue;
        }
        if (fill == GFX_FILL_CLUT)
        {
            // With this fill the table is applied in all three mode pairs, so the pair that is lit
            // under other fills uses the lookup writers and unlit mappers here.
            for (int mode : {53, 55, 57})
            {
                t2[mode] = fn(&persp_mode_entry<false, false, PW_LOOKUP>);
                t2[mode + 1] = fn(&persp_mode_entry<false, false, PW_LOOKUP_TRANS>);
                t2[mode + 6] = fn(&persp_mode_entry<true, false, PW_LOOKUP>);
                t2[mode + 7] = fn(&persp_mode_entry<true, false, PW_LOOKUP_TRANS>);
            }
            continue;
        }
        // Entries 53 to 58 run along rows and 59 to 64 along columns, odd ones opaque and even
        // ones transparent. The lit writers must be paired with the lit mappers, which compute the
        // intensity step.
        t2[53] = fn(&persp_mode_entry<false, false, PW_PLAIN>);
        t2[54] = fn(&persp_mode_entry<false, false, PW_TRANS>);
        t2[55] = fn(&persp_mode_entry<false, true, PW_LIT>);
        t2[56] = fn(&persp_mode_entry<false, true, PW_LIT_TRANS>);
        t2[57] = fn(&persp_mode_entry<false, false, PW_LOOKUP>);
        t2[58] = fn(&persp_mode_entry<false, false, PW_LOOKUP_TRANS>);
        t2[59] = fn(&persp_mode_entry<true, false, PW_PLAIN>);
        t2[60] = fn(&persp_mode_entry<true, false, PW_TRANS>);
        t2[61] = fn(&persp_mode_entry<true, true, PW_LIT>);
        t2[62] = fn(&persp_mode_entry<true, true, PW_LIT_TRANS>);
        t2[63] = fn(&persp_mode_entry<true, false, PW_LOOKUP>);
        t2[64] = fn(&persp_mode_entry<true, false, PW_LOOKUP_TRANS>);
    }
}
