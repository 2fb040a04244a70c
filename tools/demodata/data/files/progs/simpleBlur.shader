// A Gaussian blur of the texture on unit 0 in one pass over a square of
// taps. uParams: the texture's width and height, the radius in texels (up
// to 8) and the distance between taps in texels.
#include "postprocess.inc"

#ifdef SHADER_PIXEL
UNIFORM vec4 uParams;

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    float radius = clamp(uParams.z, 0.0, 8.0);
    vec2 tap = vec2(uParams.w, uParams.w) / uParams.xy;
    float sigma = max(radius * 0.5, 0.5);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float total = 0.0;
#define BLUR_TAP(x, y) \
    { \
        float inside = step(abs(float(x)), radius) * step(abs(float(y)), radius); \
        float w = inside * exp(-float((x) * (x) + (y) * (y)) / (2.0 * sigma * sigma)); \
        sum += TEX0(uv + vec2(float(x), float(y)) * tap) * w; \
        total += w; \
    }
    // Stays twofold: GLSL loops over the radius alone, HLSL has no working loops.
#ifdef HLSL
#define BLUR_ROW(y) \
    BLUR_TAP(-8, y) BLUR_TAP(-7, y) BLUR_TAP(-6, y) BLUR_TAP(-5, y) BLUR_TAP(-4, y) BLUR_TAP(-3, y) \
    BLUR_TAP(-2, y) BLUR_TAP(-1, y) BLUR_TAP(0, y) BLUR_TAP(1, y) BLUR_TAP(2, y) BLUR_TAP(3, y) BLUR_TAP(4, y) \
    BLUR_TAP(5, y) BLUR_TAP(6, y) BLUR_TAP(7, y) BLUR_TAP(8, y)
    BLUR_ROW(-8) BLUR_ROW(-7) BLUR_ROW(-6) BLUR_ROW(-5) BLUR_ROW(-4) BLUR_ROW(-3) BLUR_ROW(-2) BLUR_ROW(-1)
    BLUR_ROW(0) BLUR_ROW(1) BLUR_ROW(2) BLUR_ROW(3) BLUR_ROW(4) BLUR_ROW(5) BLUR_ROW(6) BLUR_ROW(7) BLUR_ROW(8)
#else
    // Only the taps inside the radius: the square of 17 x 17 costs 3.5 times
    // the taps of the usual radius 4, all of them weighted 0.
    int reach = int(radius);
    for (int y = -reach; y <= reach; ++y)
    {
        for (int x = -reach; x <= reach; ++x)
            BLUR_TAP(x, y)
    }
#endif
    return sum / total;
}
#endif

#include "postprocessmain.inc"
