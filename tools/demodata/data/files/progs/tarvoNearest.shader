// 8-bit palette pictures, nearest texel: the index sampled on unit 1 is
// looked up in the palette on unit 0 (256 x 1) and tinted by the vertex
// colour; index 0 is transparent.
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
TEXTURE2D(uPalette, 0)
TEXTURE2D(uIndices, 1)

PIXEL_MAIN
{
    float index = floor(TEX(uIndices, vTexCoord).r * 255.0 + 0.5);
    DISCARD_IF(index < 0.5)
    outFragment0 = FETCH(uPalette, ivec2(int(index), 0), 0) * vColour * float(index >= 0.5);
}
PIXEL_END
#endif
