// Voxel objects: every vertex of a voxel sits at the pixel's centre (column,
// row, depth byte); its 3-bit corner spreads it to a cube corner of edge
// uSize (bit 0 x, bit 1 y, bit 2 z), voxels uDist apart and uDepth depth
// steps to one voxel step. With uZScale 0 the cube is flattened to a square
// turned to the viewer (uVoxInverse undoes the view's rotation); with 1 it
// is a cube in the object's frame. The face axis (0, 512, 1024) darkens the
// three face pairs by light levels 0, 2 and 4 of the palette index.
#define ATTRIBS(A) A(vec3, 0) A(int, 1) A(int, 2) A(int, 3)
#define VARYINGS(V) V(FLAT, ivec2, vColour, 0)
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

#ifdef SHADER_VERTEX
VERTEX_MAIN
{
    vec3 corner = (vec3(float((attrib3 & 1) != 0), float((attrib3 & 2) != 0), float((attrib3 & 4) != 0)) -
                   vec3(0.5, 0.5, 0.5)) *
                  uSize;
    // The flattened square and the cube are both worked out and one kept by
    // a weight, not chosen by a branch on the uniform: with the branch,
    // lavapipe compiled this program again in the middle of a walk (one
    // frame three times the others).
    vec3 turned = MUL(uVoxInverse, vec4(corner.xy, 0.0, 0.0)).xyz;
    vec3 offset = turned + (corner - turned) * step(0.5, uZScale);
    vec3 centre = vec3(attrib0.x, -attrib0.y, attrib0.z / max(uDepth, 1.0)) * uDist;
    vColour = ivec2(attrib2 & 255, (attrib1 >> 8) & 15);
    gl_Position = MUL(uProjectionMatrix, MUL(uVoxModelView, vec4(centre + offset, 1.0)));
}
VERTEX_END
#endif

#ifdef SHADER_PIXEL
TEXTURE2D(uLightTable, 0)

PIXEL_MAIN
{
    outFragment0 = vec4(FETCH(uLightTable, vColour, 0).rgb, 1.0);
}
PIXEL_END
#endif
