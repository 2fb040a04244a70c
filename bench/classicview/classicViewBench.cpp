// The classic 3D view drawing the demo level from 100 viewpoints on the
// software path into a 640 x 480 canvas, against a minimal OpenGL 3.2
// program drawing the faces the same views submit to the game renderer
// (textured triangles in view space, one draw per view, finished on the
// GPU). Prints the frame time ratio and the submit path's CPU time per
// frame. Run under an X server or with
// SDL_VIDEODRIVER=offscreen.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/support/glBenchStart.h"
#include "bench/support/pairedRuns.h"
#include "bench/support/sameOutput.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/frsetup.h"
#include "tools/levelwriter/levelWriter.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
constexpr int kW = 640, kH = 480, kViews = 100;

struct Viewpoint
{
    fix x, y;
    i32 heading;
};
std::vector<Viewpoint> g_points;
ViewRecord* g_view = nullptr;
CameraRecord g_camera;

// The faces one view submits: x, y, z (view space), u, v per vertex.
struct FaceRecorder : vdRendererLocal
{
    std::vector<f32>* out = nullptr;
    std::vector<const Point3d*> face;
    void Vertex(const Point3d* p)
    {
        if (p)
            face.push_back(p);
    }
    void End()
    {
        for (size_t k = 1; out && k + 1 < face.size(); k++)
            for (const Point3d* p : {face[0], face[k], face[k + 1]})
            {
                const f32 v[5] = {p->x / 65536.f, p->y / 65536.f, p->z / 65536.f, p->u / 256.f, p->v / 256.f};
                out->insert(out->end(), v, v + 5);
            }
        face.clear();
    }
    void AddPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void AddFlatPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFlatFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void BeginTexturedFace(int) override { face.clear(); }
    void BeginTexturedFaceFloor(int) override { face.clear(); }
    void BeginTexturedFaceCeiling(int) override { face.clear(); }
    void EndFaceWinding0(int) override { End(); }
    void EndFaceWinding1(int) override { End(); }
    void EndFaceWinding2(int) override { End(); }
    void BeginFlatFace() override { face.clear(); }
    void TrianglesWinding0(int) override { End(); }
    void TrianglesWinding1(int) override { End(); }
    void TrianglesWinding2(int) override { End(); }
};

std::string DemoLevel()
{
    std::ifstream in(ZUL_DEMO_LEVEL1);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SetUpLevel()
{
    gfx_tables_init();
    if (!gfx_device_table)
        gfx_device_table = gfx_default_device.slots;
    if (!lib3d_init())
        return false;
    std::string why;
    if (!build_level(DemoLevel(), &why))
    {
        std::fprintf(stderr, "classicview: %s\n", why.c_str());
        return false;
    }
    init_render_map();
    init_render_octant_tables();
    // Procedural textures: a brick-like pattern per slot.
    for (i32 slot = 0; slot < LEVEL_TEXTURES; slot++)
        for (i32 size = 0; size < 4; size++)
            if (GfxBitmap* b = texture_bitmap(slot, size))
                for (i32 y = 0; y < b->h; y++)
                    for (i32 x = 0; x < b->w; x++)
                        b->bits[y * b->row + x] = (u8)(16 * (slot % 15 + 1) + ((x ^ y) & 15));
    std::memset(level_texture_props, 0, sizeof level_texture_props);
    // A light table for the lit mappers: 16 rows darkening each ramp.
    static std::vector<u8> light(16 * 256);
    for (i32 r = 0; r < 16; r++)
        for (i32 c = 0; c < 256; c++)
            light[(size_t)(r * 256 + c)] = (u8)((c & 0xF0) | ((c & 15) * (16 - r) / 16));
    static GfxScreen screen = {};
    if (!gfx_screen)
        gfx_screen = &screen;
    gfx_screen->light_table = light.data();
    render_context_reset();
    render_context.view_radius = 18;
    render_context.options = 0x0F;  // textured walls, floors and ceilings
    render_context.options2 = 0x08; // lit: the faces the game renderer is handed
    g_camera = CameraRecord{};
    render_context.camera = &g_camera;
    g_view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, kW, kH);
    g_view->detail = 3;
    // Open tiles spread over the map, each seen with its own heading.
    for (i32 k = 0; g_points.size() < kViews && k < MAP_TILES * 4; k++)
    {
        const i32 t = (k * 997) % MAP_TILES;
        const MapTile* tile = &level_tiles[t];
        if (tile->kind != 1)
            continue;
        g_points.push_back({(fix)(t % MAP_SIZE) << 16 | 0x8000, (fix)(t / MAP_SIZE) << 16 | 0x8000,
                            (i32)((k * 0x2F1B) & 0xFFFF)});
    }
    return g_points.size() == kViews;
}

void RenderFrom(const Viewpoint& p)
{
    g_camera.x = p.x;
    g_camera.y = p.y;
    g_camera.z = 0x7000;
    g_camera.heading = p.heading;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    render_view(g_view);
}

double MeanMs(void (*frame)(i32), int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame(i % kViews);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           frames;
}

struct Minimal
{
    GLuint program = 0, texture = 0;
    std::vector<GLuint> vaos, vbos;
    std::vector<GLsizei> counts;
    void Init(const std::vector<std::vector<f32>>& views)
    {
        const char* vs =
            "#version 150\nin vec3 p; in vec2 t; out vec2 v;\n"
            "void main() { v = t; gl_Position = vec4(p.x * 1.2, p.y * 1.6, p.z * 0.01 - 0.02, p.z); }\n";
        const char* fs = "#version 150\nin vec2 v; out vec4 o; uniform sampler2D s;\n"
                         "void main() { o = texture(s, v); }\n";
        program = zulbench::LinkMinimalProgram(vs, fs);
        std::vector<u8> pixels(64 * 64 * 4);
        for (size_t k = 0; k < pixels.size(); k++)
            pixels[k] = (u8)(k * 37);
        zulGL::GenTextures(1, &texture);
        zulGL::BindTexture(GL_TEXTURE_2D, texture);
        zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (const std::vector<f32>& v : views)
        {
            GLuint vao = 0, vbo = 0;
            zulGL::GenVertexArrays(1, &vao);
            zulGL::BindVertexArray(vao);
            zulGL::GenBuffers(1, &vbo);
            zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
            zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * 4), v.data(), GL_STATIC_DRAW);
            zulGL::EnableVertexAttribArray(0);
            zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
            zulGL::EnableVertexAttribArray(1);
            zulGL::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, (const void*)12);
            vaos.push_back(vao);
            vbos.push_back(vbo);
            counts.push_back((GLsizei)(v.size() / 5));
        }
        zulGL::BindVertexArray(0);
    }
    void Frame(i32 k)
    {
        zulGL::Viewport(0, 0, kW, kH);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zulGL::UseProgram(program);
        zulGL::BindVertexArray(vaos[(size_t)k]);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D, texture);
        zulGL::DrawArrays(GL_TRIANGLES, 0, counts[(size_t)k]);
        zulGL::Finish();
    }
};
Minimal g_minimal;
FaceRecorder* g_recorder = nullptr;

// Before any timing, every view drawn once by each side, outside the timed
// frames. The minimal program's projection only approaches the view's (its
// fixed factors), so the pictures differ pixel by pixel; but both draw the
// same faces over the whole canvas, so the share of the canvas each covers,
// averaged over the views, must agree within 10 points, each side covering
// at least half. A side that drew few of the faces falls outside. The wrong
// reference draws only the first tenth of each view's triangles.
const double kMostCoverageApart = 0.10, kLeastCoverage = 0.5;

void RequireSameCoverage()
{
    const char* what = "classicview.frame";
    std::vector<GLsizei> counts = g_minimal.counts;
    if (zulbench::WrongSide(what))
        for (GLsizei& c : g_minimal.counts)
            c = c / 30 * 3;
    double ours = 0, minimal = 0;
    for (i32 k = 0; k < kViews; k++)
    {
        std::memset(g_view->owner.bm.bits, 0, (size_t)kW * kH);
        RenderFrom(g_points[(size_t)k]);
        for (i32 i = 0; i < kW * kH; i++)
            ours += g_view->owner.bm.bits[i] != 0;
        g_minimal.Frame(k);
        const std::vector<u8> pixels = zulbench::ReadGLPixels(kW, kH);
        for (i32 i = 0; i < kW * kH; i++)
            minimal += (pixels[(size_t)i * 4] | pixels[(size_t)i * 4 + 1] | pixels[(size_t)i * 4 + 2]) != 0;
    }
    g_minimal.counts = counts;
    ours /= (double)kViews * kW * kH;
    minimal /= (double)kViews * kW * kH;
    std::printf("%s: share of the canvas covered over the views: ours %.3f, minimal GL %.3f\n", what, ours,
                minimal);
    if (ours < kLeastCoverage || minimal < kLeastCoverage || std::fabs(ours - minimal) > kMostCoverageApart)
    {
        char why[128];
        std::snprintf(why, sizeof why,
                      "they cover %.3f and %.3f of the canvas (at least %.2f, at most %.2f apart)", ours,
                      minimal, kLeastCoverage, kMostCoverageApart);
        zulbench::RefuseOutput(what, why);
    }
}
} // namespace

int main(int, char**)
{
    zulbench::PinThreads();
    if (!zulbench::StartOpenGL("vd_bench_classicview", kW, kH))
    {
        std::fprintf(stderr, "classicview: no OpenGL window\n");
        return 1;
    }
    if (!SetUpLevel())
    {
        std::fprintf(stderr, "classicview: the demo level gave no 100 viewpoints\n");
        return 1;
    }
    RenderFrom(g_points[0]);
    i32 drawn = 0;
    for (i32 k = 0; k < kW * kH; k++)
        drawn += g_view->owner.bm.bits[k] != 0;
    // The submit path alone: the same views handing their faces to a
    // recorder in place of the game renderer, the canvas untouched.
    static FaceRecorder recorder;
    g_recorder = &recorder;
    vdRendererLocal* saved = vd::cRenderer;
    vd::cRenderer = &recorder;
    // The recorder keeps the camera the view hands it, as the game
    // renderer's view 0 does.
    recorder.SelectView(0);
    recorder.SetViewSize(0, 0, kW, kH, 80.f);
    std::vector<std::vector<f32>> views(kViews);
    for (i32 k = 0; k < kViews; k++)
    {
        recorder.out = &views[(size_t)k];
        r_submit = r_skip_software = 1;
        RenderFrom(g_points[(size_t)k]);
    }
    recorder.out = nullptr;
    const double submit = MeanMs(
        [](i32 k)
        {
            r_submit = r_skip_software = 1;
            RenderFrom(g_points[(size_t)k]);
        },
        2 * kViews);
    r_submit = r_skip_software = 0;
    vd::cRenderer = saved;
    size_t triangles = 0;
    for (const auto& v : views)
        triangles += v.size() / 15;
    g_minimal.Init(views);
    RequireSameCoverage();
    std::printf("software render_view, 640 x 480, %d viewpoints; first view %d%% drawn; %.0f triangles per "
                "view\n",
                kViews, drawn * 100 / (kW * kH), (double)triangles / kViews);
    std::printf("submit path CPU per frame   %8.3f ms\n", submit);
    // Each side walks the viewpoints in turn, a block of frames a round.
    static i32 softwareView = 0, glView = 0;
    zulbench::Print("classicview.frame",
                    zulbench::PairFixed([] { RenderFrom(g_points[(size_t)(softwareView++ % kViews)]); },
                                        [] { g_minimal.Frame(glView++ % kViews); }, 20, zulbench::Sense::Cost,
                                        zulbench::Clock::WallPinned),
                    "software frame time over the minimal GL program's");
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
