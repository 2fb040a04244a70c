// Text from a distance-field glyph atlas: the red channel holds the distance
// to the glyph's edge (0.5 on the edge); the edge is smoothed over one
// screen pixel, so the glyphs stay sharp at any scale.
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
    float distance = TEX(uGlyphs, vTexCoord).r;
    // A fixed edge band where the screen derivative is missing.
    float width = max(FWIDTH(distance, 0.05), 0.0001);
    outFragment0 = vec4(vColour.rgb, vColour.a * smoothstep(0.5 - width, 0.5 + width, distance));
}
PIXEL_END
#endif
