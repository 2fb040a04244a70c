// The largest tile velocity among each tile and its eight neighbours
// (unit 0: the tile grid).
#include "motionBlurCommon.inc"

#ifdef SHADER_PIXEL
POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    ivec2 pixel = ivec2(floor(fragCoord));
    ivec2 last = ivec2(floor(vec2(1.0, 1.0) / texel)) - ivec2(1, 1);
    vec4 best = vec4(0.5, 0.5, 0.0, 1.0);
    float bestLength = 0.0;
#define NEIGHBOUR(x, y) \
    { \
        vec4 encoded = FETCH0(clamp(pixel + ivec2(x, y), ivec2(0, 0), last), 0); \
        float l = length(encoded.rg - vec2(0.5, 0.5)); \
        float better = step(bestLength + 0.000001, l); \
        best = mix(best, encoded, better); \
        bestLength = max(bestLength, l); \
    }
    // Written out (no loops, see "dialect.inc").
    NEIGHBOUR(-1, -1) NEIGHBOUR(0, -1) NEIGHBOUR(1, -1)
    NEIGHBOUR(-1, 0) NEIGHBOUR(0, 0) NEIGHBOUR(1, 0)
    NEIGHBOUR(-1, 1) NEIGHBOUR(0, 1) NEIGHBOUR(1, 1)
#undef NEIGHBOUR
    return best;
}
#endif

#include "postprocessmain.inc"
