// Engine movie frames: the Y, Cb and Cr planes as one-channel textures on
// units 0, 1 and 2 (chroma at its own, smaller size), turned into RGB by the
// BT.601 studio-range rule and tinted by the vertex colour.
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
Texture2D uLuma : register(t0);
Texture2D uChromaBlue : register(t1);
Texture2D uChromaRed : register(t2);
SamplerState uLumaSampler : register(s0);
SamplerState uChromaBlueSampler : register(s1);
SamplerState uChromaRedSampler : register(s2);
float4 main(float4 position : SV_Position, float2 texCoord : TEXCOORD0, float4 colour : COLOR0) : SV_Target
{
    float y = 1.164383 * (uLuma.Sample(uLumaSampler, texCoord).r - 16.0 / 255.0);
    float cb = uChromaBlue.Sample(uChromaBlueSampler, texCoord).r - 0.5;
    float cr = uChromaRed.Sample(uChromaRedSampler, texCoord).r - 0.5;
    float3 rgb = float3(y + 1.596027 * cr, y - 0.391762 * cb - 0.812968 * cr, y + 2.017232 * cb);
    return float4(saturate(rgb), 1.0) * colour;
}
#else
SAMPLER sampler2D uLuma;
SAMPLER sampler2D uChromaBlue;
SAMPLER sampler2D uChromaRed;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    float y = 1.164383 * (texture(uLuma, vTexCoord).r - 16.0 / 255.0);
    float cb = texture(uChromaBlue, vTexCoord).r - 0.5;
    float cr = texture(uChromaRed, vTexCoord).r - 0.5;
    vec3 rgb = vec3(y + 1.596027 * cr, y - 0.391762 * cb - 0.812968 * cr, y + 2.017232 * cb);
    outFragment0 = vec4(clamp(rgb, 0.0, 1.0), 1.0) * vColour;
}
#endif
#endif
