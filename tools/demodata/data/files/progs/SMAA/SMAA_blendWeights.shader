// Morphological anti-aliasing, pass 2: for every edge of pass 1 (unit 0,
// sampled bilinearly) finds how far the edge runs each way and how it ends
// (the crossing edges at both ends), and looks up in the area table (unit 2)
// how much of this pixel the line that reconstructs that shape covers:
// red/green for the top edge (this pixel towards the one above, the one
// above towards this one), blue/alpha for the left edge likewise. The
// searches step two pixels a fetch, reading two edge flags of each row at
// once through bilinear filtering; the search table (unit 1) turns the last
// fetch into the exact end. uRTSize: 1 / width, 1 / height, width, height.
// A pixel with edges on top and left (or on top, with its right neighbour's
// left edge) may sit on a staircase of one-pixel steps: such diagonal lines
// are searched first, corner to corner, and looked up in the area table's
// right half; a line found there takes the pixel, and no straight search
// runs. Straight edges that end in a real corner of a shape (the crossing
// edge goes on past the next row) are blended less near that end, so boxes
// keep square corners.
#include "../postprocess.inc"

#ifdef SHADER_PIXEL
#ifdef HLSL
float4 uRTSize;
#else
uniform vec4 uRTSize;
#endif
// Fetches a search makes (two pixels each).
#define SMAA_STEPS 16
// Pixels a diagonal search visits at most.
#define SMAA_DIAG_STEPS 8
// The share of blending kept at a real corner.
#define SMAA_CORNER_ROUNDING 0.25
// The search table's size before it was cropped to 64 x 16.
#define SmaaSearchLength(e, offset) \
    SEARCH(vec2((32.0 * (e).x + 66.0 * (offset) + 0.5) / 64.0, (32.5 - 32.0 * (e).y) / 16.0)).r
// The area table: a 16 x 16 cell of quadratically spaced distances for
// each pair of end codes (0, 1, 3, 4 from 0, 0.25, 0.75, 1).
#define SmaaArea(dist, e1, e2) \
    AREA((16.0 * floor(4.0 * vec2(e1, e2) + vec2(0.5, 0.5)) + sqrt(dist) + vec2(0.5, 0.5)) / vec2(160.0, 560.0)).rg
// The diagonal half: a 20 x 20 cell of linear distances for each pair of end
// codes 0..3 (2 x the crossing edge before the end + the one after it).
#define SmaaAreaDiag(dist, codes) \
    AREA((vec2(80.5, 0.5) + 20.0 * (codes) + (dist)) / vec2(160.0, 560.0)).rg
// Reads inside branches and searches: the level is given in GLSL, so no
// derivatives are needed (HLSL's textures here have one level).
#ifdef HLSL
#define EDGES(uv) TEX0(uv)
#define SEARCH(uv) TEX1(uv)
#define AREA(uv) TEX2(uv)
#else
#define EDGES(uv) textureLod(uTexture0, uv, 0.0)
#define SEARCH(uv) textureLod(uTexture1, uv, 0.0)
#define AREA(uv) textureLod(uTexture2, uv, 0.0)
#endif
// The edge flags of the pixel whose centre is at p (in pixels): exact, the
// fetch lands on the texel's centre.
#define EDGE_AT(p) EDGES((p) * px)
// One step of a search: while the fetched pair of pixels still carries the
// edge on both and no crossing edge, go on. alongY: the search axis (0 x,
// 1 y); dir: -1 or 1 along it.
#define SMAA_STEP(coord, e, end, dir, alongY) \
    going = step(0.0, (end - mix(coord.x, coord.y, alongY)) * (dir) - 0.000001) * \
            step(0.8282, mix(e.y, e.x, alongY)) * (1.0 - step(0.01, mix(e.x, e.y, alongY))); \
    e = mix(e, EDGES(coord).rg, going); \
    coord += going * 2.0 * (dir) * mix(vec2(uRTSize.x, 0.0), vec2(0.0, uRTSize.y), alongY);
#ifdef HLSL
#define SMAA_SEARCH(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_STEP(coord, e, end, dir, alongY) SMAA_STEP(coord, e, end, dir, alongY)
#else
#define SMAA_SEARCH(coord, e, end, dir, alongY) \
    for (int i = 0; i < steps; ++i) \
    { \
        SMAA_STEP(coord, e, end, dir, alongY) \
        if (going < 0.5) \
            break; \
    }
#endif
// One step of a diagonal search from pixel p by dir (in pixels), while the
// pixel reached still carries both flags of the line: its top edge, and the
// left edge of the pixel at shift from it. n counts the pixels passed (from
// -1), e holds the last pixel's flags (left, top).
#define SMAA_DIAG_STEP(p, n, e, dir, shift) \
    going = step(0.9, e.x * e.y) * step(n, float(SMAA_DIAG_STEPS) - 1.5); \
    p += going * (dir); \
    n += going; \
    e = mix(e, vec2(EDGE_AT(p + (shift)).r, EDGE_AT(p).g), going);
#ifdef HLSL
#define SMAA_DIAG_SEARCH(p, n, e, dir, shift) \
    SMAA_DIAG_STEP(p, n, e, dir, shift) SMAA_DIAG_STEP(p, n, e, dir, shift) \
    SMAA_DIAG_STEP(p, n, e, dir, shift) SMAA_DIAG_STEP(p, n, e, dir, shift) \
    SMAA_DIAG_STEP(p, n, e, dir, shift) SMAA_DIAG_STEP(p, n, e, dir, shift) \
    SMAA_DIAG_STEP(p, n, e, dir, shift) SMAA_DIAG_STEP(p, n, e, dir, shift)
#else
#define SMAA_DIAG_SEARCH(p, n, e, dir, shift) \
    for (int i = 0; i < diagSteps; ++i) \
    { \
        SMAA_DIAG_STEP(p, n, e, dir, shift) \
        if (going < 0.5) \
            break; \
    }
#endif
// How much of a straight edge's blending survives at its ends (dist: the
// pixels to each end): at the nearer end (both at the middle) each crossing
// edge that goes on past the neighbouring row (nextA, nextB: one row or
// column on; farA, farB: two back) takes three quarters of it.
#define SMAA_CORNERS(weights, dist, nextA, nextB, farA, farB) \
    nearer = step(dist.xy, dist.yx); \
    rounding = (1.0 - SMAA_CORNER_ROUNDING) * nearer / (nearer.x + nearer.y); \
    weights *= clamp(vec2(1.0, 1.0) - rounding.x * vec2(nextA, farA) - rounding.y * vec2(nextB, farB), 0.0, 1.0);

PIXEL_MAIN(uv, texel, fragCoord)
{
    vec2 px = uRTSize.xy;
    vec2 here = fragCoord * px;
    // Fetch positions between four pixels: 0.25 towards the previous pixel
    // along the search and 0.125 towards the previous row across it.
    vec4 off0 = here.xyxy + px.xyxy * vec4(-0.25, -0.125, 1.25, -0.125);
    vec4 off1 = here.xyxy + px.xyxy * vec4(-0.125, -0.25, -0.125, 1.25);
    vec4 ends = vec4(off0.x, off0.z, off1.y, off1.w) + px.xxyy * vec4(-2.0, 2.0, -2.0, 2.0) * float(SMAA_STEPS);
    vec2 edge = FETCH0(ivec2(fragCoord), 0).rg;
    // Most pixels lie on no edge.
    if (edge.r + edge.g < 0.5)
        return vec4(0.0, 0.0, 0.0, 0.0);
    float reading = 255.0 / 127.0;
    float going = 0.0;
#ifndef HLSL
    // A bound the compiler cannot see through: a loop it unrolled would run
    // every step for every pixel instead of stopping where the edge ends.
    int steps = SMAA_STEPS + int(min(uRTSize.x, 0.0));
    int diagSteps = SMAA_DIAG_STEPS + int(min(uRTSize.x, 0.0));
#endif
    vec4 result = vec4(0.0, 0.0, 0.0, 0.0);
    vec2 nearer;
    vec2 rounding;
    // Cleared when a diagonal line takes the pixel.
    float vertical = edge.r;

    vec2 c;
    vec2 e;
    vec2 d;
    float e1;
    float e2;
    if (edge.g > 0.5)
    {
        // Diagonals ("/" first: pixels down-left and up-right with edges on
        // top and left); dd: the pixels to each end, then 1 for an end the
        // search did not reach (its crossing edges are not known).
        vec2 diag = vec2(0.0, 0.0);
        vec4 dd = vec4(0.0, 0.0, 0.0, 0.0);
        vec2 p;
        float n;
        vec2 lo;
        vec2 hi;
        vec4 crossing;
        if (edge.r > 0.5)
        {
            p = fragCoord;
            n = -1.0;
            e = vec2(1.0, 1.0);
            SMAA_DIAG_SEARCH(p, n, e, vec2(-1.0, 1.0), vec2(0.0, 0.0))
            // A last pixel with only the top edge still belongs to the line.
            dd.x = n + step(0.9, e.y);
            dd.z = step(0.9, e.x * e.y);
        }
        p = fragCoord;
        n = -1.0;
        e = vec2(1.0, 1.0);
        SMAA_DIAG_SEARCH(p, n, e, vec2(1.0, -1.0), vec2(0.0, 0.0))
        dd.y = n;
        dd.w = step(0.9, e.x * e.y);
        // Lines of three pixels or fewer are left to the straight searches.
        if (dd.x + dd.y > 2.0)
        {
            lo = fragCoord + vec2(-dd.x, dd.x);
            hi = fragCoord + vec2(dd.y, -dd.y);
            crossing = vec4(EDGE_AT(lo + vec2(-1.0, 0.0)).g, EDGE_AT(lo).r, EDGE_AT(hi + vec2(1.0, 0.0)).g,
                            EDGE_AT(hi + vec2(1.0, -1.0)).r);
            diag += SmaaAreaDiag(dd.xy, (2.0 * crossing.xz + crossing.yw) * (vec2(1.0, 1.0) - dd.zw));
        }
        // The other diagonal: pixels up-left and down-right with a top edge,
        // their right neighbours with a left edge.
        dd = vec4(0.0, 0.0, 0.0, 0.0);
        p = fragCoord;
        n = -1.0;
        e = vec2(1.0, 1.0);
        SMAA_DIAG_SEARCH(p, n, e, vec2(-1.0, -1.0), vec2(1.0, 0.0))
        dd.x = n;
        dd.z = step(0.9, e.x * e.y);
        if (EDGE_AT(fragCoord + vec2(1.0, 0.0)).r > 0.5)
        {
            p = fragCoord;
            n = -1.0;
            e = vec2(1.0, 1.0);
            SMAA_DIAG_SEARCH(p, n, e, vec2(1.0, 1.0), vec2(1.0, 0.0))
            dd.y = n + step(0.9, e.y);
            dd.w = step(0.9, e.x * e.y);
        }
        if (dd.x + dd.y > 2.0)
        {
            lo = fragCoord - dd.xx;
            hi = fragCoord + dd.yy;
            crossing = vec4(EDGE_AT(lo + vec2(-1.0, 0.0)).g, EDGE_AT(lo + vec2(0.0, -1.0)).r,
                            EDGE_AT(hi + vec2(1.0, 0.0)).g, EDGE_AT(hi + vec2(1.0, 0.0)).r);
            diag += SmaaAreaDiag(dd.xy, (2.0 * crossing.xz + crossing.yw) * (vec2(1.0, 1.0) - dd.zw)).gr;
        }
        result.rg = diag;
        vertical *= step(diag.x + diag.y, 0.000001);
    }

    // The edge on top, unless a diagonal took it: search left and right
    // along the row.
    if (edge.g * step(result.r + result.g, 0.000001) > 0.5)
    {
        c = off0.xy;
        e = vec2(0.0, 1.0);
        SMAA_SEARCH(c, e, ends.x, -1.0, 0.0)
        float left = c.x + px.x * (3.25 - reading * SmaaSearchLength(e, 0.0));
        c = off0.zw;
        e = vec2(0.0, 1.0);
        SMAA_SEARCH(c, e, ends.y, 1.0, 0.0)
        float right = c.x - px.x * (3.25 - reading * SmaaSearchLength(e, 0.5));
        d = abs(floor(uRTSize.zz * vec2(left, right) - fragCoord.xx + vec2(0.5, 0.5)));
        // The crossing edges at both ends: left edges of the row above (0.25)
        // and of this row (0.75).
        e1 = EDGES(vec2(left, off1.y)).r;
        e2 = EDGES(vec2(right + px.x, off1.y)).r;
        result.rg = SmaaArea(d, e1, e2);
        SMAA_CORNERS(result.rg, d, EDGES(vec2(left, here.y + px.y)).r, EDGES(vec2(right + px.x, here.y + px.y)).r,
                     EDGES(vec2(left, here.y - 2.0 * px.y)).r, EDGES(vec2(right + px.x, here.y - 2.0 * px.y)).r)
    }

    // The edge on the left: search up and down along the column.
    if (vertical > 0.5)
    {
        c = off1.xy;
        e = vec2(1.0, 0.0);
        SMAA_SEARCH(c, e, ends.z, -1.0, 1.0)
        float up = c.y + px.y * (3.25 - reading * SmaaSearchLength(e.yx, 0.0));
        c = off1.zw;
        e = vec2(1.0, 0.0);
        SMAA_SEARCH(c, e, ends.w, 1.0, 1.0)
        float down = c.y - px.y * (3.25 - reading * SmaaSearchLength(e.yx, 0.5));
        d = abs(floor(uRTSize.ww * vec2(up, down) - fragCoord.yy + vec2(0.5, 0.5)));
        // Top edges of the column to the left (0.25) and of this one (0.75).
        e1 = EDGES(vec2(off0.x, up)).g;
        e2 = EDGES(vec2(off0.x, down + px.y)).g;
        result.ba = SmaaArea(d, e1, e2);
        SMAA_CORNERS(result.ba, d, EDGES(vec2(here.x + px.x, up)).g, EDGES(vec2(here.x + px.x, down + px.y)).g,
                     EDGES(vec2(here.x - 2.0 * px.x, up)).g, EDGES(vec2(here.x - 2.0 * px.x, down + px.y)).g)
    }
    return result;
}
#endif

#include "../postprocessmain.inc"
