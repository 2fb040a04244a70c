// The motion blur's reconstruction: colour (unit 0) gathered along the
// largest velocity of the pixel's tile neighbourhood (unit 2), each sample
// counted where its own velocity (unit 1) reaches back to this pixel or
// this pixel moves itself; a still neighbourhood keeps the pixel as it is.
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
#define MOTION_SAMPLES 15

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    vec2 maximum = uMotionBlurParams.xy;
    vec4 centre = TEX0(uv);
    // The grid is 20 x 20 tiles of ceil(size / 20) pixels.
    vec2 size = floor(vec2(1.0, 1.0) / texel + vec2(0.5, 0.5));
    ivec2 tile = ivec2(floor(floor(uv * size) / ceil(size / 20.0)));
    vec2 largest = UnpackVelocity(FETCH2(clamp(tile, ivec2(0, 0), ivec2(19, 19)), 0), maximum);
    float largestPixels = Pixels(largest, texel);
    if (largestPixels < 0.5)
        return centre;
    float own = Pixels(UnpackVelocity(TEX1(uv), maximum), texel);
    vec4 sum = centre;
    float total = 1.0;
#define MOTION_SAMPLE(i) \
    { \
        float t = (float(i) + 0.5) / float(MOTION_SAMPLES) - 0.5; \
        vec2 at = uv + largest * t; \
        float reach = abs(t) * largestPixels; \
        float theirs = Pixels(UnpackVelocity(TEX1(at), maximum), texel); \
        float w = max(step(reach, theirs * 0.5), step(reach, own * 0.5)) * step(0.25, max(theirs, own)); \
        sum += TEX0(at) * w; \
        total += w; \
    }
    // Written out (no loops, see "dialect.inc").
    MOTION_SAMPLE(0) MOTION_SAMPLE(1) MOTION_SAMPLE(2) MOTION_SAMPLE(3) MOTION_SAMPLE(4) MOTION_SAMPLE(5)
    MOTION_SAMPLE(6) MOTION_SAMPLE(7) MOTION_SAMPLE(8) MOTION_SAMPLE(9) MOTION_SAMPLE(10) MOTION_SAMPLE(11)
    MOTION_SAMPLE(12) MOTION_SAMPLE(13) MOTION_SAMPLE(14)
#undef MOTION_SAMPLE
    return sum / total;
}
#endif

#include "postprocessmain.inc"
