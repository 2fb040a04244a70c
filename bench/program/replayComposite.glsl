// The replay programs' composite shader (GLSL, no version line, as
// replayScene.glsl): the window's quads, positions already in clip space.
// PALETTE: an 8-bit picture, its index looked up in the 256 x 1 palette and
// tinted by the quad's colour, index 0 discarded, as the engine's 8-bit
// picture program does; else an RGBA picture (or the view) tinted.
#ifdef REPLAY_VULKAN
#define IN(n) layout(location = n) in
#define OUT(n) layout(location = n) out
layout(set = 0, binding = 0) uniform sampler2D palette;
layout(set = 0, binding = 1) uniform sampler2D picture;
#else
#define IN(n) in
#define OUT(n) out
uniform sampler2D palette;
uniform sampler2D picture;
#endif

#ifdef VERTEX
IN(0) vec2 p;
IN(1) vec2 t;
IN(2) vec4 c;
OUT(0) vec2 vt;
OUT(1) vec4 vc;
void main()
{
    vt = t;
    vc = c;
    gl_Position = vec4(p, 0.0, 1.0);
}
#else
IN(0) vec2 vt;
IN(1) vec4 vc;
OUT(0) vec4 o;
void main()
{
#if PALETTE
    float index = floor(texture(picture, vt).r * 255.0 + 0.5);
    if (index < 0.5)
        discard;
    o = texelFetch(palette, ivec2(int(index), 0), 0) * vc;
#else
    o = texture(picture, vt) * vc;
#endif
}
#endif
