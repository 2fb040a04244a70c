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
#if defined(HLSL)
cbuffer PostProcess_SAO
{
    float4 uParams1;
    float4 uParams2;
    float4 uTextureSizes[6];
};
#elif defined(EMULATE_UNIFORM_BUFFERS)
uniform vec4 uParams1;
uniform vec4 uParams2;
uniform vec4 uTextureSizes[6];
#else
UNIFORM_BLOCK PostProcess_SAO
{
    vec4 uParams1;
    vec4 uParams2;
    vec4 uTextureSizes[6];
};
#endif

#define SAO_SAMPLES 12

vec3 Position(ivec2 pixel, int mip)
{
    ivec2 size = ivec2(uTextureSizes[mip].xy);
    ivec2 texelAt = clamp(ivec2(pixel.x >> mip, pixel.y >> mip), ivec2(0, 0), size - ivec2(1, 1));
    float depth = FETCH0(texelAt, mip).r;
    // Texel k of level m holds the depth of base pixel k * 2^m.
    return vec3(float(texelAt.x << mip), float(texelAt.y << mip), depth * uParams1.w);
}

vec4 PixelMain(vec2 uv, vec2 texel, vec2 fragCoord)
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
    for (int i = 0; i < SAO_SAMPLES; ++i)
    {
        float alpha = (float(i) + 0.5) / float(SAO_SAMPLES);
        float angle = alpha * turns * 6.2831853 + rotation;
        float reach = alpha * radius;
        int mip = int(clamp(floor(log2(max(reach, 1.0))) - 2.0, 0.0, 5.0));
        ivec2 at = pixel + ivec2(floor(vec2(cos(angle), sin(angle)) * reach + vec2(0.5, 0.5)));
        vec3 v = Position(at, mip) - p;
        float vv = dot(v, v);
        float vn = dot(v, n);
        // How far the sample rises above the tangent plane (the cosine),
        // fading out towards the edge of the sampled disc.
        float falloff = max(radius * radius - dot(v.xy, v.xy), 0.0) / (radius * radius);
        occlusion += falloff * max(vn / sqrt(vv + 0.0001) - bias, 0.0);
    }
    float visibility = max(0.0, 1.0 - occlusion * uParams1.z * 2.0 / float(SAO_SAMPLES));
    visibility = pow(visibility, uParams2.y * 0.5 + 0.5);
    return vec4(visibility, depth, 0.0, 1.0);
}
#endif

#include "postprocessmain.inc"
