// Morphological anti-aliasing, pass 1: marks the edges of the colour texture
// on unit 0 by luma contrast. Red: an edge on the pixel's left side, green:
// on its top side (towards memory row 0). A contrast counts only where it is
// not much weaker than the strongest one around it, so the softer edge next
// to a strong one is left alone. uRTSize: 1 / width, 1 / height, width,
// height of the viewport. Only pixels the blend may change are written (and
// so marked in the stencil): those with an edge, and those whose right or
// lower neighbour has a contrast towards them that may be that neighbour's
// edge (tested against half the threshold: a wider mark costs little, a
// narrower one would leave a pixel unblended).
#include "../postprocess.inc"

#ifdef SHADER_PIXEL
UNIFORM vec4 uRTSize;
#define SMAA_THRESHOLD 0.1
#define SMAA_ADAPTATION 2.0
#define SmaaLuma(offset) dot(TEX0(here + (offset) * uRTSize.xy).rgb, vec3(0.2126, 0.7152, 0.0722))

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    vec2 here = fragCoord * uRTSize.xy;
    float l = SmaaLuma(vec2(0.0, 0.0));
    float lLeft = SmaaLuma(vec2(-1.0, 0.0));
    float lTop = SmaaLuma(vec2(0.0, -1.0));
    vec2 delta = abs(vec2(l, l) - vec2(lLeft, lTop));
    vec2 edges = step(vec2(SMAA_THRESHOLD, SMAA_THRESHOLD), delta);
    // Pixels on the image border have no neighbour on that side.
    edges *= step(vec2(1.0, 1.0), fragCoord);
    float lRight = SmaaLuma(vec2(1.0, 0.0));
    float lBottom = SmaaLuma(vec2(0.0, 1.0));
    float lLeftLeft = SmaaLuma(vec2(-2.0, 0.0));
    float lTopTop = SmaaLuma(vec2(0.0, -2.0));
    vec2 towards = abs(vec2(l, l) - vec2(lRight, lBottom));
    vec2 around = max(towards, abs(vec2(lLeft, lTop) - vec2(lLeftLeft, lTopTop)));
    float strongest = max(max(around.x, around.y), max(delta.x, delta.y));
    edges *= step(vec2(strongest, strongest), SMAA_ADAPTATION * delta);
    DISCARD_IF(edges.x + edges.y + dot(step(vec2(0.5 * SMAA_THRESHOLD, 0.5 * SMAA_THRESHOLD), towards),
                                       vec2(1.0, 1.0)) < 0.5)
    return vec4(edges, 0.0, 0.0);
}
#endif

#include "../postprocessmain.inc"
