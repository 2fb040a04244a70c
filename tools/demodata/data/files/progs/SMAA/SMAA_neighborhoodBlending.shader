// Morphological anti-aliasing, pass 3: blends each pixel of the colour
// texture (unit 0) with its neighbours by the weights of pass 2 (unit 1).
// A pixel's own weights are for its top (red) and left (blue) edges; the
// pixel below keeps, in green, how far this one reaches down into it, the
// pixel to the right, in alpha, how far this one reaches right. Only the
// stronger direction is used, so a pixel mixes with at most two neighbours.
#include "../postprocess.inc"

#ifdef SHADER_PIXEL
UNIFORM vec4 uRTSize;

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    ivec2 pixel = ivec2(fragCoord);
    ivec2 last = ivec2(uRTSize.zw) - ivec2(1, 1);
    vec4 own = FETCH1(pixel, 0);
    // Right, top, left, bottom.
    vec4 a = vec4(FETCH1(min(pixel + ivec2(1, 0), last), 0).a, own.r, own.b,
                  FETCH1(min(pixel + ivec2(0, 1), last), 0).g);
    vec2 here = fragCoord * uRTSize.xy;
    vec4 centre = TEX0(here);
    float total = dot(a, vec4(1.0, 1.0, 1.0, 1.0));
    // 1 where the horizontal neighbours take over.
    float horizontal = step(max(a.y, a.w), max(a.x, a.z)) * step(max(a.y, a.w) + 0.00001, max(a.x, a.z));
    vec2 weights = mix(a.yw, a.xz, horizontal);
    vec2 toFirst = mix(vec2(0.0, -uRTSize.y), vec2(uRTSize.x, 0.0), horizontal);
    vec2 toSecond = mix(vec2(0.0, uRTSize.y), vec2(-uRTSize.x, 0.0), horizontal);
    float sum = max(weights.x + weights.y, 0.00001);
    vec4 first = mix(centre, TEX0(here + toFirst), weights.x);
    vec4 second = mix(centre, TEX0(here + toSecond), weights.y);
    vec4 blended = (first * weights.x + second * weights.y) / sum;
    return mix(centre, blended, step(0.00001, total) * step(0.00001, weights.x + weights.y));
}
#endif

#include "../postprocessmain.inc"
