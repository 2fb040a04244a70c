// The scene clusters on the "opengl" back end against a minimal OpenGL
// program: 20,000 textured quads on 3 atlas pages submitted, uploaded and
// drawn into a view's target each frame (finished on the GPU), the minimal
// program uploading the same vertex and index arrays and drawing them in as
// many draws with the same textures. The faces face the camera and cover the
// view; both must draw the same picture. Then the atlas shelf packer against
// stb_rect_pack on 5,000 rectangles (each packing must place every rectangle
// on its page without overlaps), with the share of the page each packing
// used. Every check runs before the first figure is printed. Prints the
// ratios. Run under an X server or with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include "bench/support/glBenchStart.h"
#include "bench/support/glPairs.h"
#include "bench/support/pairedRuns.h"
#include "bench/support/sameOutput.h"
#include "bench/support/rendererView.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"

namespace
{
constexpr int kW = 640, kH = 480, kFaces = 20000, kRun = 100, kRects = 5000;

// ---------------------------------------------------------------------------
// Packing

std::vector<vdAtlasLocal::Rect> g_rects;
std::vector<stbrp_rect> g_stbRects;
std::vector<stbrp_node> g_nodes(8192);

void MakeRects()
{
    u32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < kRects; i++)
    {
        const int w = 4 + (int)(next() % 125), h = 4 + (int)(next() % 125);
        g_rects.push_back({i, 0, 0, w, h, 0, (u32)i, -1});
        stbrp_rect r = {};
        r.id = i;
        r.w = w;
        r.h = h;
        g_stbRects.push_back(r);
    }
}

constexpr int kPage = 8192;
// How well a packing went: the rectangles' area over the page area up to the
// highest rectangle of the last page used (whole pages before it).
double g_oursShare = 0, g_stbShare = 0;
// Whether every packing placed all rectangles inside a page without overlaps.
bool g_oursPlaced = false, g_stbPlaced = false;

struct Placed
{
    int page, x, y, w, h;
};
// Every rectangle inside its page and none overlapping another: sorted by
// page and left edge, each is checked against those that start left of its
// right edge.
bool ValidPacking(std::vector<Placed> placed)
{
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b)
              { return a.page != b.page ? a.page < b.page : a.x < b.x; });
    for (size_t i = 0; i < placed.size(); ++i)
    {
        const Placed& a = placed[i];
        if (a.page < 0 || a.x < 0 || a.y < 0 || a.x + a.w > kPage || a.y + a.h > kPage)
            return false;
        for (size_t j = i + 1; j < placed.size() && placed[j].page == a.page && placed[j].x < a.x + a.w; ++j)
        {
            const Placed& b = placed[j];
            if (b.y < a.y + a.h && a.y < b.y + b.h)
                return false;
        }
    }
    return !placed.empty();
}

void OursPack()
{
    vd::cAtlas->Clear();
    std::vector<vdAtlasLocal::Rect> rects = g_rects;
    const int pages = vd::cAtlas->PackRects(rects, kPage, kPage);
    benchmark::DoNotOptimize(pages);
    double area = 0, top = 0;
    std::vector<Placed> placed;
    for (const vdAtlasLocal::Rect& r : rects)
    {
        placed.push_back({r.page, r.x, r.y, r.width, r.height});
        area += (double)r.width * r.height;
        if (r.page == pages - 1)
            top = std::max(top, (double)(r.y + r.height));
    }
    g_oursShare = area / ((double)kPage * ((pages - 1) * (double)kPage + top));
    g_oursPlaced = rects.size() == g_rects.size() && ValidPacking(placed);
}

void StbPack()
{
    std::vector<stbrp_rect> rects = g_stbRects;
    stbrp_context ctx;
    stbrp_init_target(&ctx, kPage, kPage, g_nodes.data(), (int)g_nodes.size());
    const int all = stbrp_pack_rects(&ctx, rects.data(), (int)rects.size());
    benchmark::DoNotOptimize(all);
    double area = 0, top = 0;
    std::vector<Placed> placed;
    for (const stbrp_rect& r : rects)
    {
        placed.push_back({r.was_packed ? 0 : -1, r.x, r.y, r.w, r.h});
        area += (double)r.w * r.h;
        // stb puts a rectangle it left out at the largest int: added as doubles.
        top = std::max(top, (double)r.y + r.h);
    }
    g_stbShare = all ? area / ((double)kPage * top) : 0;
    g_stbPlaced = all && ValidPacking(placed);
}

// ---------------------------------------------------------------------------
// Clusters

const vdAtlasEntry* g_entries[3];

bool Start()
{
    if (!zulbench::StartOpenGL("vd_bench_scenecluster", kW, kH))
        return false;
    zul::cRenderCommands->SetEnabled(false);
    u8 rgb[256 * 3];
    for (int i = 0; i < 256 * 3; i++)
        rgb[i] = (u8)(i * 7);
    vd::cPalette->Init();
    vd::cPalette->Set(0, 256, rgb);
    // Three 256 x 256 pages of four 128 x 128 slots, drawn with a pattern.
    vd::cAtlas->Clear();
    for (int t = 0; t < 12; t++)
        vd::cAtlas->QueueBitmapKey(t, 0);
    vd::cAtlas->PackPending(256, 256);
    vd::cAtlas->ClearPending();
    vd::cAtlas->ComposePages(zulTag_Mission);
    for (int p = 0; p < vd::cAtlas->PageCount(); p++)
    {
        u8* pixels = const_cast<u8*>(vd::cAtlas->PagePixels(p));
        for (int i = 0; i < 256 * 256; i++)
            pixels[i] = (u8)(1 + (i * 7 + p * 31) % 255);
    }
    vd::cAtlas->Upload();
    for (int p = 0; p < 3; p++)
        g_entries[p] = vd::cAtlas->GetTextureEntry(4 * p, 0);
    zulbench::SetUpView0(kW, kH);
    return true;
}

// Faces in runs of 100 per page, cycling the three pages: two pages share a
// cluster, the third closes it.
void Submit()
{
    vdRendererLocal& r = *vd::cRenderer;
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    zulbench::BeginView0AtOrigin();
    for (int f = 0; f < kFaces; f++)
    {
        c.SetTexture(g_entries[(f / kRun) % 3], false, false, false, 0);
        const float x = -2.f + (f % 200) * 0.02f, y = -1.5f + (f / 200) * 0.03f;
        const u8 light = (u8)(((f >> 4) & 15) * 16 + 7);
        c.AddVertex(x, y, 2.f, 0, 0, light);
        c.AddVertex(x + 0.02f, y, 2.f, 1, 0, light);
        c.AddVertex(x + 0.02f, y + 0.03f, 2.f, 1, 1, light);
        c.AddVertex(x, y + 0.03f, 2.f, 0, 1, light);
        // Wound to face the camera: the clusters cull back faces.
        c.AddTriangle(0, 2, 1, true);
        c.AddTriangle(0, 3, 2, true);
    }
    r.EndViewDraw();
}

void EngineFrame()
{
    Submit();
    vd::cRenderer->FlushClusterGeometry();
    zulGL::Finish();
}

// The same arrays and draws: one buffer upload each, one draw per cluster
// with its two page textures, a program doing the same lookups.
struct Minimal
{
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, depth = 0, light = 0;
    GLuint pages[3] = {};
    std::vector<vdClusterVertex> vertices;
    std::vector<u32> indices;
    std::vector<vdCluster> clusters;
    int pageOf[3] = {};
    void Init()
    {
        const vdSceneClusterLocal::FrameRecord& f = vd::cSceneCluster->Current();
        vertices.assign(f.vertices.begin(), f.vertices.end());
        indices.assign(f.indices.begin(), f.indices.end());
        clusters = f.clusters;
        const zulMatrix clip = vd::cRenderer->GetView(0)->eyes[0].view.clip;
        const char* vs = "#version 150\nin vec3 p; in vec2 t; in vec4 c; in int fl; in int a; in int b;\n"
                         "uniform mat4 m; out vec2 v; out vec4 col; flat out int vf; flat out ivec4 r;\n"
                         "void main() { v = t; col = c; vf = fl;\n"
                         "  r = ivec4(a & 0xFFFF, b & 0xFFFF, (a >> 16) & 0xFFFF, (b >> 16) & 0xFFFF);\n"
                         "  gl_Position = m * vec4(p, 1.0); }\n";
        const char* fs =
            "#version 150\nin vec2 v; in vec4 col; flat in int vf; flat in ivec4 r; out vec4 o;\n"
            "uniform sampler2D lt; uniform sampler2D ta; uniform sampler2D tb;\n"
            "void main() { ivec2 l = clamp(ivec2(floor(v * vec2(r.zw))), ivec2(0), r.zw - 1);\n"
            "  float s = (vf & 32) != 0 ? texelFetch(tb, r.xy + l, 0).r : texelFetch(ta, r.xy + l, 0).r;\n"
            "  int i = int(s * 255.0 + 0.5); if (i == 0) discard;\n"
            "  int level = clamp(int(col.r * 255.0 + 0.5) / 16, 0, 15);\n"
            "  o = texelFetch(lt, ivec2(i, level), 0); }\n";
        program = zulGL::CreateProgram();
        for (auto [type, text] :
             {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}})
        {
            GLuint s = zulGL::CreateShader(type);
            zulGL::ShaderSource(s, 1, &text, nullptr);
            zulGL::CompileShader(s);
            zulGL::AttachShader(program, s);
        }
        const char* names[] = {"p", "t", "c", "fl", "a", "b"};
        for (int i = 0; i < 6; i++)
            zulGL::BindAttribLocation(program, i, names[i]);
        zulGL::LinkProgram(program);
        zulGL::UseProgram(program);
        zulGL::Uniform1i(zulGL::GetUniformLocation(program, "lt"), 0);
        zulGL::Uniform1i(zulGL::GetUniformLocation(program, "ta"), 1);
        zulGL::Uniform1i(zulGL::GetUniformLocation(program, "tb"), 2);
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(program, "m"), 1, GL_FALSE, clip.m);
        zulGL::GenVertexArrays(1, &vao);
        zulGL::BindVertexArray(vao);
        zulGL::GenBuffers(1, &vbo);
        zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
        zulGL::GenBuffers(1, &ibo);
        zulGL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        for (int i = 0; i < 6; i++)
            zulGL::EnableVertexAttribArray(i);
        zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, nullptr);
        zulGL::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 36, (const void*)12);
        zulGL::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 36, (const void*)20);
        zulGL::VertexAttribIPointer(3, 1, GL_INT, 36, (const void*)24);
        zulGL::VertexAttribIPointer(4, 1, GL_INT, 36, (const void*)28);
        zulGL::VertexAttribIPointer(5, 1, GL_INT, 36, (const void*)32);
        // The same colours as the engine's light tables, so that both sides
        // draw the same picture.
        std::vector<u8> table(256 * 16 * 4);
        for (int level = 0; level < 16; level++)
            for (int i = 0; i < 256; i++)
                vd::cPalette->GetShadedColor(&table[(size_t)(level * 256 + i) * 4], i, level << 8);
        zulGL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        zulGL::GenTextures(1, &light);
        zulGL::BindTexture(GL_TEXTURE_2D, light);
        zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulGL::GenTextures(3, pages);
        std::vector<u8> pixels(256 * 256);
        for (int p = 0; p < 3; p++)
        {
            for (int i = 0; i < 256 * 256; i++)
                pixels[i] = (u8)(1 + (i * 7 + p * 31) % 255);
            zulGL::BindTexture(GL_TEXTURE_2D, pages[p]);
            zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, 256, 256, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
            zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        zulbench::MakeMinimalTarget(kW, kH, colour, depth, fbo);
        zulGL::BindVertexArray(0);
    }
    void Frame()
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        zulGL::Viewport(0, 0, kW, kH);
        zulGL::ClearColor(0, 0, 0, 1);
        // The clusters' state, set here rather than left over from the
        // engine's frames: back faces culled, no depth test or writes.
        zulGL::Disable(GL_SCISSOR_TEST);
        zulGL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        zulGL::DepthMask(GL_TRUE);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zulGL::DepthMask(GL_FALSE);
        zulGL::Disable(GL_DEPTH_TEST);
        zulGL::Enable(GL_CULL_FACE);
        zulGL::CullFace(GL_BACK);
        zulGL::Enable(GL_BLEND);
        zulGL::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
        zulGL::UseProgram(program);
        zulGL::BindVertexArray(vao);
        // The array buffer binding is not the vertex array's: bind it.
        zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
        zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 36), vertices.data(),
                          GL_DYNAMIC_DRAW);
        zulGL::BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * 4), indices.data(),
                          GL_DYNAMIC_DRAW);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D, light);
        for (const vdCluster& c : clusters)
        {
            for (int t = 0; t < 2; t++)
            {
                zulGL::ActiveTexture(GL_TEXTURE1 + t);
                zulGL::BindTexture(GL_TEXTURE_2D, pages[t < c.textureCount ? c.textures[t]->slot % 3 : 0]);
            }
            zulGL::DrawElements(GL_TRIANGLES, c.indexCount, GL_UNSIGNED_INT,
                                (const void*)(size_t)(c.firstIndex * 4));
        }
        zulGL::BindVertexArray(0);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        zulGL::Finish();
    }
};
Minimal g_minimal;

// View 0's target, or the minimal one's.
std::vector<u8> Picture(bool engine)
{
    std::vector<u8> pixels((size_t)kW * kH * 4);
    if (engine)
    {
        zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(kW, kH);
        rt->SetAttachment(0, vd::cRenderer->GetView(0)->targets[0].colour.Get(), 0, 0);
        rt->ReadAttachment(0, pixels.data());
        rt->DetachAttachment(0);
    }
    else
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, g_minimal.fbo);
        zulGL::ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return pixels;
}
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    using zulbench::Sense;
    // llvmpipe renders on its own threads: every thread on the same CPUs.
    zulbench::PinThreads();
    benchmark::Initialize(&argc, argv);
    MakeRects();
    // Each packing once, and the frame's picture below, before any figure:
    // both packings must be whole. The wrong reference is given a rectangle
    // wider than a page.
    OursPack();
    const std::vector<stbrp_rect> given = g_stbRects;
    if (zulbench::WrongSide("scenecluster.packer"))
        g_stbRects[0].w = kPage + 1;
    StbPack();
    g_stbRects = given;
    if (!g_oursPlaced || !g_stbPlaced)
    {
        const std::string why = std::string("a packing left rectangles out or overlapping (atlas ") +
                                (g_oursPlaced ? "whole" : "not whole") + ", stb " +
                                (g_stbPlaced ? "whole" : "not whole") + ")";
        zulbench::RefuseOutput("scenecluster.packer", why.c_str());
    }
    if (!Start())
    {
        std::fprintf(stderr, "scenecluster: no OpenGL window\n");
        return 1;
    }
    EngineFrame();
    std::printf("clusters: %d draws of %d faces\n", vd::cSceneCluster->GetClusterCount(), kFaces);
    const double submit = zulbench::TimeCalls(&Submit, 30, Clock::WallPinned);
    EngineFrame();
    const std::vector<u8> ours = Picture(true);
    std::vector<u8> reference;
    {
        zulbench::GLStateSnapshot keep;
        g_minimal.Init();
        g_minimal.Frame();
        reference = zulbench::FlipRows(Picture(false), kW, kH);
    }
    if (zulbench::WrongSide("scenecluster.frame"))
        for (u8& c : reference)
            c ^= 0xFF;
    zulbench::RequireSamePicture("scenecluster.frame", ours, reference, kW, kH, {}, (size_t)kW * kH / 2);
    // Every check has passed: only now any figure. The frame's first: timing
    // the packer clears the atlas the clusters' pages live in.
    std::printf("submission alone %.3f ms\n", submit * 1e3);
    zulbench::Print("scenecluster.frame",
                    zulbench::PairGLFrames(
                        &EngineFrame, [] { g_minimal.Frame(); }, 10),
                    "scene clusters frame time over the minimal GL program's");
    std::printf("page used: atlas packer %.1f%%, stb_rect_pack %.1f%% (%d rectangles on %d x %d pages)\n",
                100 * g_oursShare, 100 * g_stbShare, kRects, kPage, kPage);
    zulbench::Print("scenecluster.packer",
                    zulbench::PairCalls(&OursPack, &StbPack, Sense::Cost, Clock::ThreadCpu),
                    "atlas shelf packer time over stb_rect_pack's");
    // The packing must not buy its speed: page share against stb's.
    zulbench::Figure share;
    share.median = share.low = share.high = g_stbShare > 0 ? g_oursShare / g_stbShare : 0;
    share.rounds = {share.median};
    zulbench::Print("scenecluster.packer_page_use", share,
                    "page share used over stb_rect_pack's, deterministic");
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
