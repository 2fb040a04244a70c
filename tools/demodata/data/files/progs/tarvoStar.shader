// The star field: one small square per star, its palette index (attribute
// 1) looked up in the light table on unit 0 at the brightest level.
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
    nointerpolation int colour : TEXCOORD0;
};
VertexOut main(float3 attrib0 : ATTRIB0, int attrib1 : ATTRIB1)
{
    VertexOut o;
    // Matrices on the left, as the GLSL has them (the buffers hold them column by column).
    o.position = mul(uProjectionMatrix, mul(uModelViewMatrix, float4(attrib0, 1.0)));
    o.colour = attrib1;
    return o;
}
#else
var_in vec3 attrib0;
var_in int attrib1;
flat var_out int vColour;

void main()
{
    vColour = attrib1;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}
#endif
#endif

#ifdef SHADER_PIXEL
#ifdef HLSL
Texture2D uLightTable : register(t0);
SamplerState uLightTableSampler : register(s0);
float4 main(float4 position : SV_Position, nointerpolation int colour : TEXCOORD0) : SV_Target
{
    return float4(uLightTable.Load(int3(colour & 255, 0, 0)).rgb, 1.0);
}
#else
SAMPLER sampler2D uLightTable;
flat var_in int vColour;

void main()
{
    outFragment0 = vec4(texelFetch(uLightTable, ivec2(vColour & 255, 0), 0).rgb, 1.0);
}
#endif
#endif
