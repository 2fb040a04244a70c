// Scalable ambient occlusion from the depth pyramid on unit 0 (R32F, six
// mips). Positions are rebuilt in pixel units with depth scaled by the
// depth range, the normal from the neighbouring texels; samples on a spiral
// around the pixel (farther ones from coarser levels) that rise above the
// pixel's tangent plane occlude it. Output: red the visibility (1 open,
// 0 fully occluded), green the depth for the blur's edge test.
//   uParams1: sample radius in pixels, spiral turns, intensity, depth range
//   uParams2: bias, contrast
#include "postprocess.inc"

#ifdef SHADER_PIXEL
#define SAO_MEMBERS(M) M(vec4, uParams1) M(vec4, uParams2) M(vec4, uTextureSizes[6])
UNIFORM_BLOCK_OF(PostProcess_SAO, SAO_MEMBERS)

#define SAO_SAMPLES 12

// The size of a pyramid level (no indexing by a variable), and the level a
// sample at a distance reads (log2 of the distance less 2, 0 to 5).
#define LEVEL_SIZE(mip) (uTextureSizes[0].xy * float((mip) == 0) + uTextureSizes[1].xy * float((mip) == 1) + uTextureSizes[2].xy * float((mip) == 2) + uTextureSizes[3].xy * float((mip) == 3) + uTextureSizes[4].xy * float((mip) == 4) + uTextureSizes[5].xy * float((mip) == 5))
#define SAMPLE_LEVEL(reach) int(step(8.0, reach) + step(16.0, reach) + step(32.0, reach) + step(64.0, reach) + step(128.0, reach))
// The texel of a level holding a pixel; texel k of level m holds the depth
// of base pixel k * 2^m.
#define TEXEL_AT(pixel, mip) clamp(ivec2((pixel).x >> (mip), (pixel).y >> (mip)), ivec2(0, 0), ivec2(LEVEL_SIZE(mip)) - ivec2(1, 1))
#define POSITION_OF(t, mip) vec3(float((t).x << (mip)), float((t).y << (mip)), FETCH0(t, mip).r * uParams1.w)
#define Position(pixel, mip) POSITION_OF(TEXEL_AT(pixel, mip), mip)

POSTPROCESS_MAIN(uv, texel, fragCoord)
{
    ivec2 pixel = ivec2(floor(fragCoord));
    float depth = FETCH0(pixel, 0).r;
    vec3 p = Position(pixel, 0);
    vec3 dx = Position(pixel + ivec2(1, 0), 0) - p;
    vec3 dxBack = p - Position(pixel - ivec2(1, 0), 0);
    vec3 dy = Position(pixel + ivec2(0, 1), 0) - p;
    vec3 dyBack = p - Position(pixel - ivec2(0, 1), 0);
    // The flatter side of each axis, so a crease does not bend the normal.
    // (A side that the border clamped away is not used.)
    float useBackX = max(step(abs(dxBack.z), abs(dx.z) - 0.0001) * step(0.5, dxBack.x), 1.0 - step(0.5, dx.x));
    float useBackY = max(step(abs(dyBack.z), abs(dy.z) - 0.0001) * step(0.5, dyBack.y), 1.0 - step(0.5, dy.y));
    dx = mix(dx, dxBack, useBackX);
    dy = mix(dy, dyBack, useBackY);
    vec3 n = normalize(cross(dx, dy));
    n = n * mix(1.0, -1.0, step(0.0, n.z));

    float radius = uParams1.x;
    float turns = uParams1.y;
    float bias = uParams2.x;
    float rotation = 6.2831853 * fract(sin(dot(floor(fragCoord), vec2(12.9898, 78.233))) * 43758.547);
    float occlusion = 0.0;
    // How far the sample rises above the tangent plane (the cosine),
    // fading out towards the edge of the sampled disc.
#define SAO_SAMPLE(i) \
    { \
        float alpha = (float(i) + 0.5) / float(SAO_SAMPLES); \
        float angle = alpha * turns * 6.2831853 + rotation; \
        float reach = alpha * radius; \
        int mip = SAMPLE_LEVEL(reach); \
        ivec2 at = pixel + ivec2(floor(vec2(cos(angle), sin(angle)) * reach + vec2(0.5, 0.5))); \
        vec3 v = Position(at, mip) - p; \
        float vv = dot(v, v); \
        float vn = dot(v, n); \
        float falloff = max(radius * radius - dot(v.xy, v.xy), 0.0) / (radius * radius); \
        occlusion += falloff * max(vn / sqrt(vv + 0.0001) - bias, 0.0); \
    }
    // Written out (no loops, see "dialect.inc").
    SAO_SAMPLE(0) SAO_SAMPLE(1) SAO_SAMPLE(2) SAO_SAMPLE(3) SAO_SAMPLE(4) SAO_SAMPLE(5)
    SAO_SAMPLE(6) SAO_SAMPLE(7) SAO_SAMPLE(8) SAO_SAMPLE(9) SAO_SAMPLE(10) SAO_SAMPLE(11)
#undef SAO_SAMPLE
    float visibility = max(0.0, 1.0 - occlusion * uParams1.z * 2.0 / float(SAO_SAMPLES));
    visibility = pow(visibility, uParams2.y * 0.5 + 0.5);
    return vec4(visibility, depth, 0.0, 1.0);
}
#endif

#include "postprocessmain.inc"
