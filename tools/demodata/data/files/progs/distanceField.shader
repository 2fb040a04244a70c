// Text from a distance-field glyph atlas: the red channel holds the distance
// to the glyph's edge (0.5 on the edge); the edge is smoothed over one
// screen pixel, so the glyphs stay sharp at any scale.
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
Texture2D uGlyphs : register(t0);
SamplerState uGlyphsSampler : register(s0);
float4 main(float4 position : SV_Position, float2 texCoord : TEXCOORD0, float4 colour : COLOR0) : SV_Target
{
    float distance = uGlyphs.Sample(uGlyphsSampler, texCoord).r;
    // A fixed edge band instead of the screen derivative, and smoothstep
    // spelled out: not every HLSL compiler the back end meets has them.
    float width = 0.05;
    float t = saturate((distance - (0.5 - width)) / (2.0 * width));
    return float4(colour.rgb, colour.a * t * t * (3.0 - 2.0 * t));
}
#else
SAMPLER sampler2D uGlyphs;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    float distance = texture(uGlyphs, vTexCoord).r;
    float width = max(fwidth(distance), 0.0001);
    outFragment0 = vec4(vColour.rgb, vColour.a * smoothstep(0.5 - width, 0.5 + width, distance));
}
#endif
#endif
