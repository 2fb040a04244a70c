#version 450
// More than a hundred operations, most of them behind a branch on a uniform:
// the software driver compiles a copy with the uniforms' values put in.
layout(std140, set = 0, binding = 0) uniform Block
{
    mat4 uA;
    mat4 uB;
    mat4 uC;
    float uSize;
    float uZScale;
};
void main()
{
    vec3 corner = vec3(float(gl_VertexIndex % 2), float(gl_VertexIndex / 2), 0.0);
    vec4 p = vec4(corner * uSize, 1.0);
    if (uZScale < 0.5)
        p = uA * (uB * (uC * (uA * (uB * (uC * p)))));
    gl_Position = p;
}
