// Movie frames of 32-bit YCbCr pixels (bytes Y, Cb, Cr, unused) on unit 0,
// turned into RGB by the BT.601 studio-range rule and tinted by the vertex
// colour.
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
TEXTURE2D(uFrame, 0)

PIXEL_MAIN
{
    vec3 ycc = TEX(uFrame, vTexCoord).rgb;
    float y = 1.164383 * (ycc.r - 16.0 / 255.0);
    float cb = ycc.g - 0.5;
    float cr = ycc.b - 0.5;
    vec3 rgb = vec3(y + 1.596027 * cr, y - 0.391762 * cb - 0.812968 * cr, y + 2.017232 * cb);
    outFragment0 = vec4(saturate(rgb), 1.0) * vColour;
}
PIXEL_END
#endif
