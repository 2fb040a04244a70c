// The star field: one small square per star, its palette index (attribute
// 1) looked up in the light table on unit 0 at the brightest level.
#define ATTRIBS(A) A(vec3, 0) A(int, 1)
#define VARYINGS(V) V(FLAT, int, vColour, 0)
#include "renderview.inc"

#ifdef SHADER_VERTEX
VERTEX_MAIN
{
    vColour = attrib1;
    gl_Position = MUL(uProjectionMatrix, MUL(uModelViewMatrix, vec4(attrib0, 1.0)));
}
VERTEX_END
#endif

#ifdef SHADER_PIXEL
TEXTURE2D(uLightTable, 0)

PIXEL_MAIN
{
    outFragment0 = vec4(FETCH(uLightTable, ivec2(vColour & 255, 0), 0).rgb, 1.0);
}
PIXEL_END
#endif
