// Lit 8-bit pictures, filtered: as the nearest masked program, with the
// four nearest texels' lit colours blended (colours, not indices).
#ifdef HLSL
cbuffer RenderView
{
    float4x4 uProjectionMatrix;
    float4x4 uModelViewMatrix;
};
#else
#include "renderview.inc"
#endif

#ifdef SHADER_VERTEX
#ifdef HLSL
struct VertexOut
{
    float4 position : SV_Position;
    float2 texCoord : TEXCOORD0;
    float4 colour : COLOR0;
};
VertexOut main(float3 attrib0 : ATTRIB0, float2 attrib1 : ATTRIB1, float4 attrib2 : ATTRIB2)
{
    VertexOut o;
    o.position = mul(uProjectionMatrix, mul(uModelViewMatrix, float4(attrib0, 1.0)));
    o.texCoord = attrib1;
    o.colour = attrib2;
    return o;
}
#else
var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;
var_out vec2 vTexCoord;
var_out vec4 vColour;

void main()
{
    vTexCoord = attrib1;
    vColour = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}
#endif
#endif

#ifdef SHADER_PIXEL
#ifdef HLSL
Texture2D uLightTable : register(t0);
Texture2D uIndices : register(t1);
SamplerState uLightSampler : register(s0);
SamplerState uIndicesSampler : register(s1);
// The back end's size of the texture on unit 1. The stage keeps to what
// every HLSL compiler knows: no functions of its own, GetDimensions,
// discard or the ternary operator (transparency goes through the blend).
float2 uTextureSize1;
#define INDEX(texel) floor(uIndices.Load(int3(clamp(texel, int2(0, 0), size - int2(1, 1)), 0)).r * 255.0 + 0.5)
#define LOOKUP(texel) (uLightTable.Load(int3(int(INDEX(texel)), level, 0)) * float(INDEX(texel) >= 0.5))
float4 main(float4 position : SV_Position, float2 texCoord : TEXCOORD0, float4 colour : COLOR0) : SV_Target
{
    int2 size = int2(uTextureSize1);
    int level = clamp(int(floor(colour.r * 255.0 + 0.5)) / 16, 0, 15);
    float2 p = texCoord * uTextureSize1 - 0.5;
    int2 base = int2(floor(p));
    float2 f = p - floor(p);
    float4 top = lerp(LOOKUP(base), LOOKUP(base + int2(1, 0)), f.x);
    float4 bottom = lerp(LOOKUP(base + int2(0, 1)), LOOKUP(base + int2(1, 1)), f.x);
    float4 c = lerp(top, bottom, f.y);
    return c * float(c.a > 0.0);
}
#else
SAMPLER sampler2D uLightTable;
SAMPLER sampler2D uIndices;
var_in vec2 vTexCoord;
var_in vec4 vColour;

vec4 Lookup(ivec2 texel, ivec2 size, int level)
{
    texel = clamp(texel, ivec2(0), size - ivec2(1));
    float index = floor(texelFetch(uIndices, texel, 0).r * 255.0 + 0.5);
    vec4 c = texelFetch(uLightTable, ivec2(int(index), level), 0);
    return index < 0.5 ? vec4(0.0) : c;
}

void main()
{
    ivec2 size = textureSize(uIndices, 0);
    int level = clamp(int(floor(vColour.r * 255.0 + 0.5)) / 16, 0, 15);
    vec2 p = vTexCoord * vec2(size) - 0.5;
    ivec2 base = ivec2(floor(p));
    vec2 f = fract(p);
    vec4 top = mix(Lookup(base, size, level), Lookup(base + ivec2(1, 0), size, level), f.x);
    vec4 bottom = mix(Lookup(base + ivec2(0, 1), size, level), Lookup(base + ivec2(1, 1), size, level), f.x);
    vec4 c = mix(top, bottom, f.y);
    if (c.a <= 0.0)
        discard;
    outFragment0 = c;
}
#endif
#endif
