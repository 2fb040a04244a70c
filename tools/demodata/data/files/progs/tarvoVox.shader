// Voxel objects: every vertex of a voxel sits at the pixel's centre (column,
// row, depth byte); its 3-bit corner spreads it to a cube corner of edge
// uSize (bit 0 x, bit 1 y, bit 2 z), voxels uDist apart and uDepth depth
// steps to one voxel step. With uZScale 0 the cube is flattened to a square
// turned to the viewer (uVoxInverse undoes the view's rotation); with 1 it
// is a cube in the object's frame. The face axis (0, 512, 1024) darkens the
// three face pairs by light levels 0, 2 and 4 of the palette index.
#ifdef HLSL
cbuffer RenderView
{
    float4x4 uProjectionMatrix;
    float4x4 uModelViewMatrix;
};
cbuffer VoxelObjectVertex
{
    float4x4 uVoxModelView;
    float4x4 uVoxInverse;
    float uSize;
    float uDist;
    float uDepth;
    float uZScale;
};
#else
#include "renderview.inc"
UNIFORM_BLOCK VoxelObjectVertex
{
    mat4 uVoxModelView;
    mat4 uVoxInverse;
    float uSize;
    float uDist;
    float uDepth;
    float uZScale;
};
#endif

#ifdef SHADER_VERTEX
#ifdef HLSL
struct VertexOut
{
    float4 position : SV_Position;
    nointerpolation int2 colour : TEXCOORD0;
};
VertexOut main(float3 attrib0 : ATTRIB0, int attrib1 : ATTRIB1, int attrib2 : ATTRIB2, int attrib3 : ATTRIB3)
{
    // (No ternary operator or matrix cast: not every HLSL compiler has them.)
    float3 corner = (float3(float((attrib3 & 1) != 0), float((attrib3 & 2) != 0), float((attrib3 & 4) != 0)) - 0.5) *
                    uSize;
    float3 offset = corner;
    if (uZScale < 0.5)
        offset = mul(uVoxInverse, float4(corner.xy, 0.0, 0.0)).xyz;
    float3 centre = float3(attrib0.x, -attrib0.y, attrib0.z / max(uDepth, 1.0)) * uDist;
    VertexOut o;
    // Matrices on the left, as the GLSL has them (the buffers hold them column by column).
    o.position = mul(uProjectionMatrix, mul(uVoxModelView, float4(centre + offset, 1.0)));
    o.colour = int2(attrib2 & 255, (attrib1 >> 8) & 15);
    return o;
}
#else
var_in vec3 attrib0;
var_in int attrib1;
var_in int attrib2;
var_in int attrib3;
flat var_out ivec2 vColour;

void main()
{
    vec3 corner = vec3((attrib3 & 1) != 0 ? 0.5 : -0.5, (attrib3 & 2) != 0 ? 0.5 : -0.5,
                       (attrib3 & 4) != 0 ? 0.5 : -0.5) * uSize;
    vec3 offset = corner;
    if (uZScale < 0.5)
        offset = mat3(uVoxInverse) * vec3(corner.xy, 0.0);
    vec3 centre = vec3(attrib0.x, -attrib0.y, attrib0.z / max(uDepth, 1.0)) * uDist;
    vColour = ivec2(attrib2 & 255, (attrib1 >> 8) & 15);
    gl_Position = uProjectionMatrix * (uVoxModelView * vec4(centre + offset, 1.0));
}
#endif
#endif

#ifdef SHADER_PIXEL
#ifdef HLSL
Texture2D uLightTable : register(t0);
SamplerState uLightTableSampler : register(s0);
float4 main(float4 position : SV_Position, nointerpolation int2 colour : TEXCOORD0) : SV_Target
{
    return float4(uLightTable.Load(int3(colour.x, colour.y, 0)).rgb, 1.0);
}
#else
SAMPLER sampler2D uLightTable;
flat var_in ivec2 vColour;

void main()
{
    outFragment0 = vec4(texelFetch(uLightTable, vColour, 0).rgb, 1.0);
}
#endif
#endif
