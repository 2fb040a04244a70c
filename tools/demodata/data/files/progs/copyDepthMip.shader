// One level of the occlusion pass's depth pyramid: each pixel of the level
// takes the depth texel (unit 0) at its own position scaled by uImageSize
// (depth size over level size). uMipIndex is the level before this one
// (-1 for the base level).
#include "postprocess.inc"

#ifdef SHADER_PIXEL
UNIFORM int uMipIndex;
UNIFORM vec2 uImageSize;

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    ivec2 source = ivec2(floor(fragCoord) * uImageSize);
    float depth = FETCH0(source, 0).r;
    return vec4(depth, depth, depth, 1.0);
}
#endif

#include "postprocessmain.inc"
