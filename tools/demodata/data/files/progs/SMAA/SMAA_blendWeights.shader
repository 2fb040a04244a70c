// Morphological anti-aliasing, pass 2: for every edge of pass 1 (unit 0,
// sampled bilinearly) finds how far the edge runs each way and how it ends
// (the crossing edges at both ends), and looks up in the area table (unit 2)
// how much of this pixel the line that reconstructs that shape covers:
// red/green for the top edge (this pixel towards the one above, the one
// above towards this one), blue/alpha for the left edge likewise. The
// searches step two pixels a fetch, reading two edge flags of each row at
// once through bilinear filtering; the search table (unit 1) turns the last
// fetch into the exact end. uRTSize: 1 / width, 1 / height, width, height.
#include "../postprocess.inc"

#ifdef SHADER_PIXEL
#ifdef HLSL
float4 uRTSize;
#else
uniform vec4 uRTSize;
#endif
// Fetches a search makes (two pixels each).
#define SMAA_STEPS 16
// The search table's size before it was cropped to 64 x 16.
#define SmaaSearchLength(e, offset) \
    TEX1(vec2((32.0 * (e).x + 66.0 * (offset) + 0.5) / 64.0, (32.5 - 32.0 * (e).y) / 16.0)).r
// The area table: a 16 x 16 cell of quadratically spaced distances for
// each pair of end codes (0, 1, 3, 4 from 0, 0.25, 0.75, 1).
#define SmaaArea(dist, e1, e2) \
    TEX2((16.0 * floor(4.0 * vec2(e1, e2) + vec2(0.5, 0.5)) + sqrt(dist) + vec2(0.5, 0.5)) / vec2(160.0, 560.0)).rg
// One step of a search: while the fetched pair of pixels still carries the
// edge on both and no crossing edge, go on. along: the search axis (0 x, 1 y).
#define SMAA_STEP(coord, e, end, dir, alongY) \
    { \
        float pos = mix(coord.x, coord.y, alongY); \
        float go = step(0.0, (end - pos) * (dir) - 0.000001) * step(0.8282, mix(e.y, e.x, alongY)) * \
                   (1.0 - step(0.01, mix(e.x, e.y, alongY))); \
        e = mix(e, TEX0(coord).rg, go); \
        coord += go * 2.0 * (dir) * mix(vec2(uRTSize.x, 0.0), vec2(0.0, uRTSize.y), alongY); \
    }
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
    for (int i = 0; i < SMAA_STEPS; ++i) \
        SMAA_STEP(coord, e, end, dir, alongY)
#endif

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
    float reading = 255.0 / 127.0;

    // The edge on top: search left and right along the row.
    vec2 c = off0.xy;
    vec2 e = vec2(0.0, 1.0);
    SMAA_SEARCH(c, e, ends.x, -1.0, 0.0)
    float left = c.x + px.x * (3.25 - reading * SmaaSearchLength(e, 0.0));
    c = off0.zw;
    e = vec2(0.0, 1.0);
    SMAA_SEARCH(c, e, ends.y, 1.0, 0.0)
    float right = c.x - px.x * (3.25 - reading * SmaaSearchLength(e, 0.5));
    vec2 d = abs(floor(uRTSize.zz * vec2(left, right) - fragCoord.xx + vec2(0.5, 0.5)));
    // The crossing edges at both ends: left edges of the row above (0.25)
    // and of this row (0.75).
    float e1 = TEX0(vec2(left, off1.y)).r;
    float e2 = TEX0(vec2(right + px.x, off1.y)).r;
    vec2 top = SmaaArea(d, e1, e2) * step(0.5, edge.g);

    // The edge on the left: search up and down along the column.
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
    e1 = TEX0(vec2(off0.x, up)).g;
    e2 = TEX0(vec2(off0.x, down + px.y)).g;
    vec2 side = SmaaArea(d, e1, e2) * step(0.5, edge.r);
    return vec4(top, side);
}
#endif

#include "../postprocessmain.inc"
