// The largest velocity of each tile, one axis per pass: over uMotionBlurParams.z
// texels of unit 0 along x (w = 0) or y (w = 1). uMotionBlurParams.xy: the
// source's size. The packed values stay packed.
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    ivec2 pixel = ivec2(floor(fragCoord));
    int count = int(uMotionBlurParams.z);
    int vertical = int(uMotionBlurParams.w);
    ivec2 stepBy = ivec2(1 - vertical, vertical);
    ivec2 first = pixel + (pixel * stepBy) * (count - 1);
    ivec2 last = ivec2(uMotionBlurParams.xy) - ivec2(1, 1);
    vec4 best = vec4(0.5, 0.5, 0.0, 1.0);
    float bestLength = 0.0;
// (The step declares nothing: written out through several macros, the
// preprocessor joins a declaration's type to its name.)
#define TILE_TEXEL(i) FETCH0(min(first + stepBy * (i), last), 0)
#define TILE_STEP(i) \
    { \
        l = length(TILE_TEXEL(i).rg - vec2(0.5, 0.5)); \
        best = mix(best, TILE_TEXEL(i), step(bestLength + 0.000001, l)); \
        bestLength = max(bestLength, l); \
    }
    float l = 0.0;
    // Up to 256 steps in HLSL: tiles of images 5120 pixels wide.
    REPEAT_BELOW(TILE_STEP, count, 256)
    return best;
}
#endif

#include "postprocessmain.inc"
