// Shows the tile neighbourhood velocities (unit 0) half transparent over the
// blurred picture: red for x, green for y.
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    vec2 v = UnpackVelocity(TEX0(uv), uMotionBlurParams.xy) / uMotionBlurParams.xy;
    return vec4(abs(v.x), abs(v.y), 0.0, 0.5);
}
#endif

#include "postprocessmain.inc"
