// The classic 3D view drawing the demo level from 100 viewpoints on the
// software path into a 640 x 480 canvas, against a minimal OpenGL 3.2
// program drawing the faces the same views submit to the game renderer
// (textured triangles in view space through the view's own projection,
// depth tested, both sides of every face, one draw per view into a 640 x
// 480 target, finished on the GPU). Before the figures, both sides' pictures
// of every view are compared. Prints the frame time ratio and the submit
// path's CPU time per frame. Run under an X server or with
// SDL_VIDEODRIVER=offscreen.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
#include "source/tarvo/render/tileDraw.h"
#include "tools/levelwriter/levelWriter.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
constexpr int kW = 640, kH = 480, kViews = 100;
// The texture slots fold onto this many textures, the same on both sides.
constexpr int kLayers = 15;

// A texel of texture `layer` (side x side texels): its upper four bits
// number one of kCells x kCells cells of the texture, never 0 (the light
// table keeps them), so they tell in both pictures which face and which part
// of it a pixel shows.
constexpr int kCells = 4;
u8 Texel(i32 layer, i32 x, i32 y, i32 side)
{
    const i32 cell = x * kCells / side + kCells * (y * kCells / side);
    return (u8)(16 * (1 + (layer + cell) % 15) + ((x ^ y) & 15));
}

struct Viewpoint
{
    fix x, y;
    i32 heading;
};
std::vector<Viewpoint> g_points;
ViewRecord* g_view = nullptr;
CameraRecord g_camera;

// The faces one view submits as triangles: x, y, z (view space, scaled so
// that the view's frustum is |x| <= z, |y| <= z), u, v and the texture layer
// per vertex. Walls come in the order top 0, bottom 0, top 1, bottom 1 (the
// renderer's winding 0) and are put in outline order; floors and ceilings
// come in it.
struct FaceRecorder : vdRendererLocal
{
    std::vector<f32>* out = nullptr;
    std::vector<const Point3d*> face;
    f32 layer = 0;
    void Begin()
    {
        face.clear();
        // The bitmap the software path maps this face with.
        layer = (f32)(animated_texture_slot(face_texture_slot) % LEVEL_TEXTURES % kLayers);
    }
    void Vertex(const Point3d* p)
    {
        if (p)
            face.push_back(p);
    }
    void End(bool wall)
    {
        if (wall && face.size() == 4)
            face = {face[0], face[2], face[3], face[1]};
        for (size_t k = 1; out && k + 1 < face.size(); k++)
            for (const Point3d* p : {face[0], face[k], face[k + 1]})
            {
                const f32 v[6] = {p->x / 65536.f, p->y / 65536.f, p->z / 65536.f,
                                  p->u / 256.f,   p->v / 256.f,   layer};
                out->insert(out->end(), v, v + 6);
            }
        face.clear();
    }
    void AddPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void AddFlatPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFlatFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void BeginTexturedFace(int) override { Begin(); }
    void BeginTexturedFaceFloor(int) override { Begin(); }
    void BeginTexturedFaceCeiling(int) override { Begin(); }
    void EndFaceWinding0(int) override { End(true); }
    void EndFaceWinding1(int) override { End(false); }
    void EndFaceWinding2(int) override { End(false); }
    void BeginFlatFace() override { Begin(); }
    void TrianglesWinding0(int) override { End(true); }
    void TrianglesWinding1(int) override { End(false); }
    void TrianglesWinding2(int) override { End(false); }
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
                        b->bits[y * b->row + x] = Texel(slot % kLayers, x, y, b->w);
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

// Depth for the minimal program: the software view clips only at z > 0, so
// the near plane lies nearer than any face the views hand over (their eyes
// stand well inside open tiles), the far plane beyond the whole map.
constexpr f32 kNear = 1.f / 256, kFar = 128.f;

struct Minimal
{
    GLuint program = 0, texture = 0, colour = 0, depth = 0, fbo = 0;
    std::vector<GLuint> vaos, vbos;
    std::vector<GLsizei> counts;
    void Init(const std::vector<std::vector<f32>>& views)
    {
        // The software view's projection: a point at (x, y, z) lands at
        // (W/2 (1 + x/z), H/2 (1 - y/z)) on the canvas, so x/z and y/z are
        // the normalised device coordinates as they are.
        char vs[320];
        std::snprintf(vs, sizeof vs,
                      "#version 150\nin vec3 p; in vec3 t; out vec3 v;\n"
                      "void main() { v = t; gl_Position = vec4(p.x, p.y, p.z * %.9g - %.9g, p.z); }\n",
                      (double)((kFar + kNear) / (kFar - kNear)), (double)(2 * kFar * kNear / (kFar - kNear)));
        const char* fs = "#version 150\nin vec3 v; out vec4 o; uniform sampler2DArray s;\n"
                         "void main() { o = texture(s, v); }\n";
        program = zulbench::LinkMinimalProgram(vs, fs);
        // One 64 x 64 layer per texture, its texels the software
        // textures' in grey.
        std::vector<u8> pixels((size_t)kLayers * 64 * 64 * 4);
        for (int l = 0; l < kLayers; l++)
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++)
                {
                    u8* t = &pixels[(size_t)((l * 64 + y) * 64 + x) * 4];
                    t[0] = t[1] = t[2] = Texel(l, x, y, 64);
                    t[3] = 255;
                }
        zulGL::GenTextures(1, &texture);
        zulGL::BindTexture(GL_TEXTURE_2D_ARRAY, texture);
        zulGL::TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 64, 64, kLayers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.data());
        zulGL::TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulGL::TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        zulGL::BindTexture(GL_TEXTURE_2D_ARRAY, 0);
        for (const std::vector<f32>& v : views)
        {
            GLuint vao = 0, vbo = 0;
            zulGL::GenVertexArrays(1, &vao);
            zulGL::BindVertexArray(vao);
            zulGL::GenBuffers(1, &vbo);
            zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
            zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * 4), v.data(), GL_STATIC_DRAW);
            zulGL::EnableVertexAttribArray(0);
            zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
            zulGL::EnableVertexAttribArray(1);
            zulGL::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, (const void*)12);
            vaos.push_back(vao);
            vbos.push_back(vbo);
            counts.push_back((GLsizei)(v.size() / 6));
        }
        zulGL::BindVertexArray(0);
        zulbench::MakeMinimalTarget(kW, kH, colour, depth, fbo);
    }
    void Frame(i32 k)
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        zulGL::Viewport(0, 0, kW, kH);
        // The software view draws every face it is handed, nearest in
        // front: no culling, a depth test, plain writes.
        zulGL::Disable(GL_CULL_FACE);
        zulGL::Disable(GL_BLEND);
        zulGL::Disable(GL_SCISSOR_TEST);
        zulGL::Enable(GL_DEPTH_TEST);
        zulGL::DepthFunc(GL_LESS);
        zulGL::DepthMask(GL_TRUE);
        zulGL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        zulGL::ClearColor(0, 0, 0, 1);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zulGL::UseProgram(program);
        zulGL::BindVertexArray(vaos[(size_t)k]);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D_ARRAY, texture);
        zulGL::DrawArrays(GL_TRIANGLES, 0, counts[(size_t)k]);
        zulGL::BindVertexArray(0);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        zulGL::Finish();
    }
    // The last frame's picture, rows top-down as the canvas's.
    std::vector<u8> Picture()
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        std::vector<u8> p = zulbench::ReadGLPixels(kW, kH);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        return zulbench::FlipRows(p, kW, kH);
    }
};
Minimal g_minimal;
FaceRecorder* g_recorder = nullptr;

// Before any timing, every view drawn once by each side, outside the timed
// frames, and compared by the cell each pixel shows (the texel's upper four
// bits, kept by both sides; 0 where nothing was drawn). A pixel counts as
// apart when its cell shows nowhere within one pixel of the same place in
// the other picture (the two rasterisers round a face's edges differently);
// either picture's pixels apart may be at most 2% of the canvas over all
// views and 10% in any one view. Two rules of the software view put its
// cells further off GL's: it maps a sloped inner face column by column as
// if it stood upright, and where the eye stands near a wall (a texel some
// ten pixels wide) its texel steps put a cell's edge two to four pixels off
// GL's, along every cell edge of that wall (measured: 0.99% over the views,
// 7.7% in the worst, view 87; 60 of the 100 views have no sloped face and
// still up to 2.5%, all along cell edges). Those two limits are measured,
// not derived: how far the texel steps drift has no bound written down.
// Another projection (1% wider already) or culled faces put more than twice
// the limit apart over the views.
// Coverage: the level is closed and every eye stands in an open tile, so a
// face lies behind every pixel and each side must cover the canvas but for
// the seams where a rasteriser leaves a pixel between two faces; a seam
// pixel the other side drew counts as apart, so each side's cover may fall
// short of the whole by no more than the apart limit over the views
// (measured 0.999 on both). The two sides' covers need no limit of their
// own: a pixel one side covers and the other leaves empty is apart. The
// cover check keeps two empty pictures, which would agree everywhere, out.
// The wrong reference draws only the first tenth of each view's triangles.
const double kMostApartOverViews = 0.02, kMostApartInView = 0.10;
const double kLeastCoverage = 1 - kMostApartOverViews;

// The pixels of picture `a` whose cell shows nowhere within one pixel of the
// same place in picture `b`.
i32 Unmatched(const std::vector<u8>& a, const std::vector<u8>& b)
{
    i32 count = 0;
    for (i32 y = 0; y < kH; y++)
        for (i32 x = 0; x < kW; x++)
        {
            const u8 want = a[(size_t)(y * kW + x)];
            bool found = false;
            for (i32 v = std::max(0, y - 1); !found && v <= std::min(kH - 1, y + 1); v++)
                for (i32 u = std::max(0, x - 1); !found && u <= std::min(kW - 1, x + 1); u++)
                    found = b[(size_t)(v * kW + u)] == want;
            count += !found;
        }
    return count;
}

// Both cell pictures as PGM files in the folder ZUL_BENCH_PICTURES, when
// set, for a look at what differed.
void KeepCells(const char* what, const std::vector<u8>& ours, const std::vector<u8>& reference)
{
    const char* folder = std::getenv("ZUL_BENCH_PICTURES");
    if (!folder || !*folder)
        return;
    for (int side = 0; side < 2; side++)
    {
        const std::string path = std::string(folder) + "/" + what + (side ? "-reference.pgm" : "-ours.pgm");
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fprintf(f, "P5\n%d %d\n15\n", kW, kH);
            std::fwrite((side ? reference : ours).data(), 1, (size_t)kW * kH, f);
            std::fclose(f);
        }
    }
}

void RequireSamePictures()
{
    const char* what = "classicview.frame";
    std::vector<GLsizei> counts = g_minimal.counts;
    if (zulbench::WrongSide("classicview.frame"))
        for (GLsizei& c : g_minimal.counts)
            c = c / 30 * 3;
    double ours = 0, minimal = 0, apart = 0;
    i32 worst = -1, worstView = 0;
    std::vector<u8> a((size_t)kW * kH), b((size_t)kW * kH), worstOurs, worstReference;
    for (i32 k = 0; k < kViews; k++)
    {
        std::memset(g_view->owner.bm.bits, 0, (size_t)kW * kH);
        RenderFrom(g_points[(size_t)k]);
        g_minimal.Frame(k);
        const std::vector<u8> pixels = g_minimal.Picture();
        for (size_t i = 0; i < a.size(); i++)
        {
            a[i] = g_view->owner.bm.bits[i] >> 4;
            b[i] = pixels[i * 4] >> 4;
            ours += a[i] != 0;
            minimal += b[i] != 0;
        }
        const i32 view = std::max(Unmatched(a, b), Unmatched(b, a));
        apart += view;
        if (view > worst)
        {
            worst = view, worstView = k;
            worstOurs = a, worstReference = b;
        }
    }
    g_minimal.counts = counts;
    const double canvas = (double)kW * kH;
    ours /= kViews * canvas;
    minimal /= kViews * canvas;
    apart /= kViews * canvas;
    std::printf("%s: share of the canvas covered over the views: ours %.3f, minimal GL %.3f; pixels apart "
                "%.4f over the views, %.4f in view %d\n",
                what, ours, minimal, apart, worst / canvas, worstView);
    char why[160];
    if (ours < kLeastCoverage || minimal < kLeastCoverage)
        std::snprintf(why, sizeof why, "they cover %.3f and %.3f of the canvas (at least %.2f each)", ours,
                      minimal, kLeastCoverage);
    else if (apart > kMostApartOverViews || worst > kMostApartInView * canvas)
        std::snprintf(why, sizeof why,
                      "%.4f of the pixels apart over the views, %.4f in view %d (at most %.2f and %.2f)",
                      apart, worst / canvas, worstView, kMostApartOverViews, kMostApartInView);
    else
        return;
    KeepCells(what, worstOurs, worstReference);
    zulbench::RefuseOutput(what, why);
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
        triangles += v.size() / 18;
    g_minimal.Init(views);
    RequireSamePictures();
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
