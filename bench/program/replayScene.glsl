// The replay programs' scene shader (GLSL, no version line: the GL program
// puts "#version 150" first, the Vulkan build "#version 450" and REPLAY_VULKAN).
// The same pixel work as the engine's scene programs: a textured vertex
// (flag 4) carries its atlas rectangle in words A and B and its light code in
// the colour's red byte; the index looked up in its page (texture A, or B
// with flag 32) picks a column of the table, the light code its row. Index 0
// (alpha 0) is discarded. A view image (flag 8) is sampled as it is, an
// untextured vertex keeps its colour; PALETTE_ONLY leaves those two out, as
// the engine does for clusters without them. LINEAR blends four texels of
// the rectangle.
#ifdef REPLAY_VULKAN
#define IN(n) layout(location = n) in
#define OUT(n) layout(location = n) out
#define FLAT_IN(n) layout(location = n) flat in
#define FLAT_OUT(n) layout(location = n) flat out
layout(set = 0, binding = 0) uniform View
{
    mat4 projection;
    mat4 modelView;
};
layout(set = 0, binding = 1) uniform sampler2D lt;
layout(set = 0, binding = 2) uniform sampler2D ta;
layout(set = 0, binding = 3) uniform sampler2D tb;
layout(push_constant) uniform Pages
{
    ivec4 pages;
};
#else
#define IN(n) in
#define OUT(n) out
#define FLAT_IN(n) flat in
#define FLAT_OUT(n) flat out
uniform mat4 projection;
uniform mat4 modelView;
uniform sampler2D lt;
uniform sampler2D ta;
uniform sampler2D tb;
uniform ivec4 pages;
#endif

#ifdef VERTEX
IN(0) vec3 p;
IN(1) vec2 t;
IN(2) vec4 c;
IN(3) int fl;
IN(4) int wa;
IN(5) int wb;
OUT(0) vec2 vt;
OUT(1) vec4 vc;
FLAT_OUT(2) int vf;
FLAT_OUT(3) ivec4 vr;
void main()
{
    vt = t;
    vc = c;
    vf = fl;
    vr = ivec4(wa & 0xFFFF, wb & 0xFFFF, (wa >> 16) & 0xFFFF, (wb >> 16) & 0xFFFF);
    gl_Position = projection * (modelView * vec4(p, 1.0));
#ifdef REPLAY_VULKAN
    // GL's clip depth (-w..w) to Vulkan's (0..w); the viewport flips y.
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
#endif
}
#else
IN(0) vec2 vt;
IN(1) vec4 vc;
FLAT_IN(2) int vf;
FLAT_IN(3) ivec4 vr;
OUT(0) vec4 o;

vec4 Lookup(ivec2 local, bool second, int level)
{
    local = clamp(local, ivec2(0), max(vr.zw - ivec2(1), ivec2(0)));
    ivec2 page = second ? pages.zw : pages.xy;
    ivec2 texel = clamp(vr.xy + local, ivec2(0), max(page - ivec2(1), ivec2(0)));
    float v = second ? texelFetch(tb, texel, 0).r : texelFetch(ta, texel, 0).r;
    return texelFetch(lt, ivec2(int(floor(v * 255.0 + 0.5)), level), 0);
}

void main()
{
    bool second = (vf & 32) != 0;
#if !PALETTE_ONLY
    if ((vf & 4) == 0)
    {
        o = vc;
        return;
    }
    if ((vf & 8) != 0)
    {
        vec2 uv = vec2(vt.x, 1.0 - vt.y);
        o = second ? texture(tb, uv) : texture(ta, uv);
        return;
    }
#endif
    int level = clamp(int(floor(vc.r * 255.0 + 0.5)) / 16, 0, 15);
    vec2 q = vt * vec2(vr.zw);
#if LINEAR
    q -= 0.5;
    ivec2 base = ivec2(floor(q));
    vec2 f = fract(q);
    vec4 top = mix(Lookup(base, second, level), Lookup(base + ivec2(1, 0), second, level), f.x);
    vec4 bottom = mix(Lookup(base + ivec2(0, 1), second, level), Lookup(base + ivec2(1, 1), second, level), f.x);
    vec4 r = mix(top, bottom, f.y);
#else
    vec4 r = Lookup(ivec2(floor(q)), second, level);
#endif
    if (r.a <= 0.0)
        discard;
    o = r;
}
#endif
