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
UNIFORM vec4 uRTSize;
// Fetches a search makes (two pixels each).
#define SMAA_STEPS 16
// Pixels a diagonal search visits at most, and the last count from which
// it still takes a step (counts start at -1).
#define SMAA_DIAG_STEPS 8
#define SMAA_DIAG_LAST 6.5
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
// Stays twofold: GLSL's searches are loops that stop where the edge ends and
// read a given level, HLSL has no working loops and no SampleLevel.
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
// The edge flags of the pixel whose centre is at p (in pixels), read
// without filtering (the nearest pixel inside the picture).
#define EDGE_AT(p) FETCH0(clamp(ivec2(p), ivec2(0, 0), ivec2(uRTSize.zw) - ivec2(1, 1)), 0)
// One step of a search: while the fetched pair of pixels still carries the
// edge on both and no crossing edge, go on. alongY: the search axis (0 x,
// 1 y); dir: -1 or 1 along it. SMAA_GOING decides, SMAA_MOVE reads the next
// pair.
#define SMAA_GOING(coord, e, end, dir, alongY) \
    going = step(0.0, (end - PICK1(coord.x, coord.y, alongY)) * (dir) - 0.000001) * \
            step(0.8282, PICK1(e.y, e.x, alongY)) * (1.0 - step(0.01, PICK1(e.x, e.y, alongY)));
#define SMAA_MOVE(coord, e, dir, alongY) \
    e = mix(e, EDGES(coord).rg, going); \
    coord += going * 2.0 * (dir) * PICK2(vec2(uRTSize.x, 0.0), vec2(0.0, uRTSize.y), alongY);
#define SMAA_STEP(coord, e, end, dir, alongY) \
    SMAA_GOING(coord, e, end, dir, alongY) \
    SMAA_MOVE(coord, e, dir, alongY)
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
// Each pass decides on the pair it has just read, so the loop ends with the
// last pair the search needs: a software rasteriser runs every pass for all
// pixels of a block, and a pass that only found the end would still read.
#define SMAA_SEARCH(coord, e, end, dir, alongY) \
    SMAA_GOING(coord, e, end, dir, alongY) \
    for (int i = 0; i < steps; ++i) \
    { \
        SMAA_MOVE(coord, e, dir, alongY) \
        SMAA_GOING(coord, e, end, dir, alongY) \
        if (going < 0.5) \
            break; \
    }
#endif
// The flags the diagonal searches read at a pixel p: "/", its own left and
// top edges; the other diagonal, the left edge of the pixel to the right
// and the pixel's top edge.
#define SMAA_RISING(p) EDGE_AT(p).rg
#define SMAA_FALLING(p) vec2(EDGE_AT((p) + vec2(1.0, 0.0)).r, EDGE_AT(p).g)
// One step of the four diagonal searches: each goes on while the pixel it
// reached carries both flags of its line and it has steps left
// (SMAA_DIAG_GOING decides, SMAA_DIAG_MOVE reads the next pixels).
#define SMAA_DIAG_GOING(ea, eb, n, goingAll) \
    goingAll = step(vec4(0.9, 0.9, 0.9, 0.9), vec4(ea.x * ea.y, ea.z * ea.w, eb.x * eb.y, eb.z * eb.w)) * \
               step(n, vec4(SMAA_DIAG_LAST, SMAA_DIAG_LAST, SMAA_DIAG_LAST, SMAA_DIAG_LAST));
#define SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_GOING(ea, eb, n, goingAll) \
    SMAA_DIAG_MOVE(pa, pb, ea, eb, n, goingAll)
#define SMAA_DIAG_MOVE(pa, pb, ea, eb, n, goingAll) \
    pa += goingAll.xxyy * vec4(-1.0, 1.0, 1.0, -1.0); \
    pb += goingAll.zzww * vec4(-1.0, -1.0, 1.0, 1.0); \
    n += goingAll; \
    ea = mix(ea, vec4(SMAA_RISING(pa.xy), SMAA_RISING(pa.zw)), goingAll.xxyy); \
    eb = mix(eb, vec4(SMAA_FALLING(pb.xy), SMAA_FALLING(pb.zw)), goingAll.zzww);
#ifdef HLSL
#define SMAA_DIAG_SEARCH(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll) SMAA_DIAG_STEP(pa, pb, ea, eb, n, goingAll)
#else
// Each pass decides on the pixels it has just read, as the straight
// searches do.
#define SMAA_DIAG_SEARCH(pa, pb, ea, eb, n, goingAll) \
    SMAA_DIAG_GOING(ea, eb, n, goingAll) \
    for (int i = 0; i < diagSteps; ++i) \
    { \
        SMAA_DIAG_MOVE(pa, pb, ea, eb, n, goingAll) \
        SMAA_DIAG_GOING(ea, eb, n, goingAll) \
        if (dot(goingAll, vec4(1.0, 1.0, 1.0, 1.0)) < 0.5) \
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

// A point given along and across the search axis, in texture or pixel units.
#define SMAA_AXIS_POINT(along, across, alongY) PICK2(vec2(along, across), vec2(across, along), alongY)
// The flag of the edge along the axis: red (left edges) for the top edge's
// ends, green (top edges) for the left edge's.
#define SMAA_FLAG(flags, alongY) dot((flags).rg, PICK2(vec2(1.0, 0.0), vec2(0.0, 1.0), alongY))
// The straight searches of one axis: alongY 0 for the top edge (searched
// left and right along the row), 1 for the left edge (up and down the
// column); results in result.rg and result.ba respectively. The pixel's
// size and place along and across the axis go into pxAlong, sizeAlong,
// fragAlong and fragAcross. The crossing edges at both ends are read from
// the row above (the column to the left) at 0.25 and from this row
// (column) at 0.75.
#define SMAA_STRAIGHT(alongY) \
    pxAlong = PICK1(px.x, px.y, alongY); \
    sizeAlong = PICK1(uRTSize.z, uRTSize.w, alongY); \
    fragAlong = PICK1(fragCoord.x, fragCoord.y, alongY); \
    fragAcross = PICK1(fragCoord.y, fragCoord.x, alongY); \
    c = PICK2(off0.xy, off1.xy, alongY); \
    e = PICK2(vec2(0.0, 1.0), vec2(1.0, 0.0), alongY); \
    SMAA_SEARCH(c, e, PICK1(ends.x, ends.z, alongY), -1.0, alongY) \
    back = PICK1(c.x, c.y, alongY) + \
           pxAlong * (3.25 - reading * SmaaSearchLength(PICK2(e, e.yx, alongY), 0.0)); \
    c = PICK2(off0.zw, off1.zw, alongY); \
    e = PICK2(vec2(0.0, 1.0), vec2(1.0, 0.0), alongY); \
    SMAA_SEARCH(c, e, PICK1(ends.y, ends.w, alongY), 1.0, alongY) \
    forth = PICK1(c.x, c.y, alongY) - \
            pxAlong * (3.25 - reading * SmaaSearchLength(PICK2(e, e.yx, alongY), 0.5)); \
    d = abs(floor(vec2(sizeAlong, sizeAlong) * vec2(back, forth) - vec2(fragAlong, fragAlong) + vec2(0.5, 0.5))); \
    e1 = SMAA_FLAG(EDGES(SMAA_AXIS_POINT(back, PICK1(off1.y, off0.x, alongY), alongY)), alongY); \
    e2 = SMAA_FLAG(EDGES(SMAA_AXIS_POINT(forth + pxAlong, PICK1(off1.y, off0.x, alongY), alongY)), alongY); \
    w = SmaaArea(d, e1, e2); \
    c = vec2(back, forth + pxAlong) * sizeAlong; \
    SMAA_CORNERS(w, d, SMAA_FLAG(EDGE_AT(SMAA_AXIS_POINT(c.x, fragAcross + 1.0, alongY)), alongY), \
                 SMAA_FLAG(EDGE_AT(SMAA_AXIS_POINT(c.y, fragAcross + 1.0, alongY)), alongY), \
                 SMAA_FLAG(EDGE_AT(SMAA_AXIS_POINT(c.x, fragAcross - 2.0, alongY)), alongY), \
                 SMAA_FLAG(EDGE_AT(SMAA_AXIS_POINT(c.y, fragAcross - 2.0, alongY)), alongY)) \
    result = PICK4(vec4(w, result.ba), vec4(result.rg, w), alongY);

POSTPROCESS_MAIN(uv, texel, fragCoord)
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
        // Diagonals, both searched at once: "/" (pixels down-left and
        // up-right with edges on top and left) in a, the other (pixels
        // up-left and down-right with a top edge, their right neighbours
        // with a left edge) in b. Per diagonal: positions back and forward
        // (pa, pb), the last flags read each way (ea, eb: left, top), and in
        // n the pixels passed each way (from -1). "/" is searched back only
        // from a pixel with a left edge, the other diagonal forward only
        // when the right neighbour has one: an unsearched way reads no
        // flags.
        vec4 pa = fragCoord.xyxy;
        vec4 pb = fragCoord.xyxy;
        vec4 ea = vec4(edge.r, edge.r, 1.0, 1.0);
        float rightLeft = step(0.5, EDGE_AT(fragCoord + vec2(1.0, 0.0)).r);
        vec4 eb = vec4(1.0, 1.0, rightLeft, rightLeft);
        vec4 n = vec4(-1.0, -1.0, -1.0, -1.0);
        vec4 goingAll = vec4(0.0, 0.0, 0.0, 0.0);
        SMAA_DIAG_SEARCH(pa, pb, ea, eb, n, goingAll)
        // Per diagonal: the pixels to each end (a last pixel with only the
        // top edge still belongs to a line), then 1 for an end the search
        // did not reach (its crossing edges are not known).
        vec4 dd = vec4(max(n.x + step(0.9, ea.y), 0.0), n.y, step(0.9, ea.x * ea.y), step(0.9, ea.z * ea.w));
        vec4 ddb = vec4(n.z, max(n.w + step(0.9, eb.w), 0.0), step(0.9, eb.x * eb.y), step(0.9, eb.z * eb.w));
        // Lines of three pixels or fewer are left to the straight searches;
        // a pixel on two diagonal lines takes the "/" one.
        float rising = step(2.5, dd.x + dd.y);
        dd = mix(ddb, dd, rising);
        vec2 diag = vec2(0.0, 0.0);
        if (dd.x + dd.y > 2.0)
        {
            // The crossing edges at the lower-left end (lo): the top edge of
            // the pixel to its left, and the left edge of the end ("/") or
            // of the pixel above it; at the upper-right end (hi): the top
            // edge of the pixel to its right, and the left edge of that
            // pixel or of the one above it ("/").
            vec2 lo = fragCoord + vec2(-dd.x, mix(-dd.x, dd.x, rising));
            vec2 hi = fragCoord + vec2(dd.y, mix(dd.y, -dd.y, rising));
            vec4 crossing = vec4(EDGE_AT(lo + vec2(-1.0, 0.0)).g, EDGE_AT(lo + vec2(0.0, rising - 1.0)).r,
                                 EDGE_AT(hi + vec2(1.0, 0.0)).g, EDGE_AT(hi + vec2(1.0, -rising)).r);
            diag = SmaaAreaDiag(dd.xy, (2.0 * crossing.xz + crossing.yw) * (vec2(1.0, 1.0) - dd.zw));
            diag = mix(diag.yx, diag, rising);
        }
        result.rg = diag;
        vertical *= step(diag.x + diag.y, 0.000001);
    }

    // The straight edges: on top, unless a diagonal took it, and on the
    // left. A software rasteriser runs every statement for every pixel of
    // a block, whichever branch its pixels take, so one loop over the axes
    // a pixel needs costs a pixel on no edge one axis's statements, not two.
    float pxAlong;
    float sizeAlong;
    float fragAlong;
    float fragAcross;
    float back;
    float forth;
    vec2 w;
#ifdef HLSL
    if (edge.g * step(result.r + result.g, 0.000001) > 0.5)
    {
        SMAA_STRAIGHT(0.0)
    }
    if (vertical > 0.5)
    {
        SMAA_STRAIGHT(1.0)
    }
#else
    float top = step(0.5, edge.g * step(result.r + result.g, 0.000001));
    float left = step(0.5, vertical);
    int axes = 2 + int(min(uRTSize.x, 0.0));
    for (int axis = 0; axis < axes; ++axis)
    {
        if (top + left < 0.5)
            break;
        float alongY = 1.0 - top;
        SMAA_STRAIGHT(alongY)
        // The top edge first, then the left one. Stopping here, not only at
        // the next pass's start, spares a block whose pixels need one axis
        // that whole pass.
        left *= top;
        top = 0.0;
        if (left < 0.5)
            break;
    }
#endif
    return result;
}
#endif

#include "../postprocessmain.inc"
