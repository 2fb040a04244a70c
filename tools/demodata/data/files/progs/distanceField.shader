// Text from a distance-field glyph atlas: the red channel holds the distance
// to the glyph's edge (0.5 on the edge); the edge is smoothed over one
// screen pixel, so the glyphs stay sharp at any scale.
#include "renderview.inc"

#ifdef SHADER_VERTEX
var_in vec3 attrib0;
var_in vec2 attrib1;
var_in vec4 attrib2;
var_out vec2 vTexCoord;
var_out vec4 vColour;

void main()
{
    vTexCoord = attrib1;
    vColour = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}
#endif

#ifdef SHADER_PIXEL
SAMPLER sampler2D uGlyphs;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    float distance = texture(uGlyphs, vTexCoord).r;
    float width = max(fwidth(distance), 0.0001);
    outFragment0 = vec4(vColour.rgb, vColour.a * smoothstep(0.5 - width, 0.5 + width, distance));
}
#endif
