// The default program: the batcher's vertices (position, texture
// coordinate, colour) through the view matrices, the texture of unit 0
// times the vertex colour.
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
SAMPLER sampler2D uTexture0;
var_in vec2 vTexCoord;
var_in vec4 vColour;

void main()
{
    outFragment0 = texture(uTexture0, vTexCoord) * vColour;
}
#endif
