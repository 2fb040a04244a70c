// Untextured lines and shapes (debug shapes, console backgrounds): the
// vertex colour alone.
#define ATTRIBS(A) A(vec3, 0) A(vec4, 2)
#define VARYINGS(V) V(SMOOTH, vec4, vColour, 0)
#include "renderview.inc"

#ifdef SHADER_VERTEX
VERTEX_MAIN
{
    vColour = attrib2;
    gl_Position = MUL(uProjectionMatrix, MUL(uModelViewMatrix, vec4(attrib0, 1.0)));
}
VERTEX_END
#endif

#ifdef SHADER_PIXEL
PIXEL_MAIN
{
    outFragment0 = vColour;
}
PIXEL_END
#endif
