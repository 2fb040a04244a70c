// Untextured lines and shapes (debug shapes, console backgrounds): the
// vertex colour alone.
#include "renderview.inc"

#ifdef SHADER_VERTEX
#ifdef HLSL
struct VertexOut
{
    float4 position : SV_Position;
    float4 colour : COLOR0;
};
VertexOut main(float3 attrib0 : ATTRIB0, float4 attrib2 : ATTRIB2)
{
    VertexOut o;
    o.position = mul(uProjectionMatrix, mul(uModelViewMatrix, float4(attrib0, 1.0)));
    o.colour = attrib2;
    return o;
}
#else
var_in vec3 attrib0;
var_in vec4 attrib2;
var_out vec4 vColour;

void main()
{
    vColour = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}
#endif
#endif

#ifdef SHADER_PIXEL
#ifdef HLSL
float4 main(float4 position : SV_Position, float4 colour : COLOR0) : SV_Target
{
    return colour;
}
#else
var_in vec4 vColour;

void main()
{
    outFragment0 = vColour;
}
#endif
#endif
