// The default program: the batcher's vertices (position, texture
// coordinate, colour) through the view matrices, the texture of unit 0
// times the vertex colour.
#define ATTRIBS(A) A(vec3, 0) A(vec2, 1) A(vec4, 2)
#define VARYINGS(V) V(SMOOTH, vec2, vTexCoord, 0) V(SMOOTH, vec4, vColour, 1)
#include "renderview.inc"

#ifdef SHADER_VERTEX
VERTEX_MAIN
{
    vTexCoord = attrib1;
    vColour = attrib2;
    gl_Position = MUL(uProjectionMatrix, MUL(uModelViewMatrix, vec4(attrib0, 1.0)));
}
VERTEX_END
#endif

#ifdef SHADER_PIXEL
TEXTURE2D(uTexture0, 0)

PIXEL_MAIN
{
    outFragment0 = TEX(uTexture0, vTexCoord) * vColour;
}
PIXEL_END
#endif
