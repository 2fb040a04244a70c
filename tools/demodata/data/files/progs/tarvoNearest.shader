// 8-bit palette pictures, nearest texel: the index sampled on unit 1 is
// looked up in the palette on unit 0 (256 x 1) and tinted by the vertex
// colour; index 0 is transparent.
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
Texture2D uPalette : register(t0);
Texture2D uIndices : register(t1);
SamplerState uPaletteSampler : register(s0);
SamplerState uIndicesSampler : register(s1);
float4 main(float4 position : SV_Position, float2 texCoord : TEXCOORD0, float4 colour : COLOR0) : SV_Target
{
    // Index 0 gives nothing to blend (HLSL compilers without discard
    // exist, so transparency goes through the blend).
    float index = floor(uIndices.Sample(uIndicesSampler, texCoord).r * 255.0 + 0.5);
    return uPalette.Load(int3(int(index), 0, 0)) * colour * float(index >= 0.5);
}
#else
SAMPLER sampler2D uPalette;
SAMPLER sampler2D uIndices;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    float index = floor(texture(uIndices, vTexCoord).r * 255.0 + 0.5);
    if (index < 0.5)
        discard;
    outFragment0 = texelFetch(uPalette, ivec2(int(index), 0), 0) * vColour;
}
#endif
#endif
