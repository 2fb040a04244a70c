// Lit 8-bit pictures, filtered: as the nearest masked program, with the
// four nearest texels' lit colours blended (colours, not indices).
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
TEXTURE2D_SIZED(uIndices, 1)

#define INDEX(texel) floor(FETCH(uIndices, clamp(texel, ivec2(0, 0), size - ivec2(1, 1)), 0).r * 255.0 + 0.5)
#define LOOKUP(texel) (FETCH(uLightTable, ivec2(int(INDEX(texel)), level), 0) * float(INDEX(texel) >= 0.5))

PIXEL_MAIN
{
    ivec2 size = TEX_SIZE(uIndices, 1);
    int level = clamp(int(floor(vColour.r * 255.0 + 0.5)) / 16, 0, 15);
    vec2 p = vTexCoord * vec2(size) - 0.5;
    ivec2 base = ivec2(floor(p));
    vec2 f = fract(p);
    vec4 top = mix(LOOKUP(base), LOOKUP(base + ivec2(1, 0)), f.x);
    vec4 bottom = mix(LOOKUP(base + ivec2(0, 1)), LOOKUP(base + ivec2(1, 1)), f.x);
    vec4 c = mix(top, bottom, f.y);
    DISCARD_IF(c.a <= 0.0)
    outFragment0 = c * float(c.a > 0.0);
}
PIXEL_END
#endif
