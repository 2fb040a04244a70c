// The default program: the batcher's vertices (position, texture
// coordinate, colour) through the view matrices, the texture of unit 0
// times the vertex colour.
#include "renderview.inc"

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
Texture2D uTexture0 : register(t0);
SamplerState uTexture0Sampler : register(s0);
float4 main(float4 position : SV_Position, float2 texCoord : TEXCOORD0, float4 colour : COLOR0) : SV_Target
{
    return uTexture0.Sample(uTexture0Sampler, texCoord) * colour;
}
#else
SAMPLER sampler2D uTexture0;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    outFragment0 = texture(uTexture0, vTexCoord) * vColour;
}
#endif
#endif
