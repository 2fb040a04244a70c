// Untextured lines and shapes (debug shapes, console backgrounds): the
// vertex colour alone.
#include "renderview.inc"

#ifdef SHADER_VERTEX
var_in vec3 attrib0;
var_in vec4 attrib2;
var_out vec4 vColour;

void main()
{
    vColour = attrib2;
    gl_Position = uProjectionMatrix * (uModelViewMatrix * vec4(attrib0, 1.0));
}
#endif

#ifdef SHADER_PIXEL
var_in vec4 vColour;

void main()
{
    outFragment0 = vColour;
}
#endif
