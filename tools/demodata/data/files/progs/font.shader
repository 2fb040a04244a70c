// Text: glyph coverage from the red channel of a one-channel atlas on unit
// 0, coloured by the vertex colour.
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
TEXTURE2D(uGlyphs, 0)

PIXEL_MAIN
{
    outFragment0 = vec4(vColour.rgb, vColour.a * TEX(uGlyphs, vTexCoord).r);
}
PIXEL_END
#endif
