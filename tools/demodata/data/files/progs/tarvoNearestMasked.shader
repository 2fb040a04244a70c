// Lit 8-bit pictures, nearest texel: the index on unit 1 is looked up in
// the light table on unit 0 (256 x 16, row = light level); the vertex
// colour's red byte carries the light code (level * 16 + 7). Index 0 is
// transparent.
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
TEXTURE2D(uLightTable, 0)
TEXTURE2D(uIndices, 1)

PIXEL_MAIN
{
    float index = floor(TEX(uIndices, vTexCoord).r * 255.0 + 0.5);
    DISCARD_IF(index < 0.5)
    int level = clamp(int(floor(vColour.r * 255.0 + 0.5)) / 16, 0, 15);
    outFragment0 = FETCH(uLightTable, ivec2(int(index), level), 0) * float(index >= 0.5);
}
PIXEL_END
#endif
