// The motion blur's per-pixel velocity: the screen position of each pixel
// now (unit 0, red and green in texture units) minus its position in the
// previous frame (unit 1), times the exposure (uMotionBlurParams.x per
// millisecond of the frame), clamped and packed.
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    vec2 now = TEX0(uv).rg;
    vec2 before = TEX1(uv).rg;
    vec2 maximum = uMotionBlurParams.yz;
    return PackVelocity((now - before) * uMotionBlurParams.x * 1000.0, maximum);
}
#endif

#include "postprocessmain.inc"
