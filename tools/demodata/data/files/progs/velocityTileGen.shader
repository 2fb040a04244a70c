// The largest velocity of each tile, one axis per pass: over uMotionBlurParams.z
// texels of unit 0 along x (w = 0) or y (w = 1). uMotionBlurParams.xy: the
// source's size. The packed values stay packed.
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
vec4 PixelMain(vec2 uv, vec2 texel, vec2 fragCoord)
{
    ivec2 pixel = ivec2(floor(fragCoord));
    int count = int(uMotionBlurParams.z);
    int vertical = int(uMotionBlurParams.w);
    ivec2 stepBy = ivec2(1 - vertical, vertical);
    ivec2 first = pixel + (pixel * stepBy) * (count - 1);
    ivec2 last = ivec2(uMotionBlurParams.xy) - ivec2(1, 1);
    vec4 best = vec4(0.5, 0.5, 0.0, 1.0);
    float bestLength = 0.0;
    for (int i = 0; i < count; ++i)
    {
        vec4 encoded = FETCH0(min(first + stepBy * i, last), 0);
        float l = length(encoded.rg - vec2(0.5, 0.5));
        float better = step(bestLength + 0.000001, l);
        best = mix(best, encoded, better);
        bestLength = max(bestLength, l);
    }
    return best;
}
#endif

#include "postprocessmain.inc"
