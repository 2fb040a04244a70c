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
#include <cstdint>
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
// per vertex, then the face's slack and number for the comparison (see
// FaceSlack). Each face's corners are put in the order the software view
// hands them to its mapper, so that the comparison can tell the faces it
// leaves undrawn (see RequireSamePictures): walls come in the order top 0,
// bottom 0, top 1, bottom 1 (the renderer's winding 0), floors in it, and
// ceilings in the reverse of it (the renderer turns them over itself).
constexpr int kFloats = 9;
struct Slack
{
    f32 pixels, units;
};
Slack FaceSlack(const std::vector<const Point3d*>& face);
struct FaceRecorder : vdRendererLocal
{
    std::vector<f32>* out = nullptr;
    std::vector<const Point3d*> face;
    f32 layer = 0;
    i32 faces = 0;
    bool ceiling = false;
    void Begin(bool isCeiling = false)
    {
        face.clear();
        ceiling = isCeiling;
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
        if (ceiling)
            std::reverse(face.begin(), face.end());
        const Slack slack = out && face.size() >= 3 ? FaceSlack(face) : Slack{0, 1};
        // Numbered 1 to 255 over and over: 0 is the empty background.
        const f32 number = (f32)(faces++ % 255 + 1);
        for (size_t k = 1; out && k + 1 < face.size(); k++)
            for (const Point3d* p : {face[0], face[k], face[k + 1]})
            {
                const f32 v[kFloats] = {p->x / 65536.f, p->y / 65536.f, p->z / 65536.f,
                                        p->u / 256.f,   p->v / 256.f,   layer,
                                        slack.pixels,   slack.units,    number};
                out->insert(out->end(), v, v + kFloats);
            }
        face.clear();
    }
    void AddPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void AddFlatPointVertex(int, i32, int n) override { Vertex(face_points[n & 7]); }
    void AddFlatFaceVertex(const Point3d* p, int, i32, const vdFaceOffset*) override { Vertex(p); }
    void BeginTexturedFace(int) override { Begin(); }
    void BeginTexturedFaceFloor(int) override { Begin(); }
    void BeginTexturedFaceCeiling(int) override { Begin(true); }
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

// The comparison's own drawing (not timed), per pixel: red, the cell times
// 16 plus 1 on a face that neither stands upright nor lies level; green, how
// far the software view's cell may lie from this one (pixels, see
// RequireSamePictures); blue, how many pixels a cell spans here at the
// least; alpha, the face's number (0: nothing drawn). The picture lies half
// a pixel right of and below the timed program's.
const char* const kLookVertexShader =
    "#version 150\nin vec3 p; in vec3 t; in vec3 q; out vec3 v; flat out vec3 k;\n"
    "void main() { v = t; k = q; gl_Position = vec4(p.x + p.z * %.9g, p.y - p.z * %.9g, p.z * %.9g - %.9g, "
    "p.z); }\n";
const char* const kLookShader =
    "#version 150\nin vec3 v; flat in vec3 k; out vec4 o; uniform sampler2DArray s;\n"
    "void main() {\n"
    // Texture repeats per pixel along x and y, and that map's largest
    // stretch and its least one (the determinant over the largest).
    "  vec2 a = dFdx(v.xy), b = dFdy(v.xy);\n"
    "  float det = abs(a.x * b.y - a.y * b.x), f = dot(a, a) + dot(b, b);\n"
    "  float most = sqrt(0.5 * (f + sqrt(max(f * f - 4.0 * det * det, 0.0))));\n"
    "  float inset = det > 0.0 ? k.y * 1.41421356 * most / (256.0 * det) : 255.0;\n"
    "  float cell = floor(floor(texture(s, v).r * 255.0 + 0.5) / 16.0);\n"
    "  o = vec4((cell * 16.0 + (k.x < 0.0 ? 1.0 : 0.0)) / 255.0,\n"
    "           min(ceil(1.0 + inset + max(k.x, 0.0)), 255.0) / 255.0,\n"
    "           min(floor(0.25 / most), 255.0) / 255.0, k.z / 255.0);\n"
    "}\n";

struct Minimal
{
    GLuint program = 0, look = 0, texture = 0, colour = 0, depth = 0, fbo = 0;
    std::vector<GLuint> vaos, lookVaos, vbos;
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
        char lookVs[320];
        std::snprintf(lookVs, sizeof lookVs, kLookVertexShader, 1.0 / kW, 1.0 / kH,
                      (double)((kFar + kNear) / (kFar - kNear)), (double)(2 * kFar * kNear / (kFar - kNear)));
        look = zulbench::LinkMinimalProgram(lookVs, kLookShader);
        zulGL::BindAttribLocation(look, 2, "q");
        zulGL::LinkProgram(look);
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
        // A vertex array of ATTRIBUTES three-float attributes a vertex.
        auto vertexArray = [this](const std::vector<f32>& data, int attributes)
        {
            GLuint vao = 0, vbo = 0;
            zulGL::GenVertexArrays(1, &vao);
            zulGL::BindVertexArray(vao);
            zulGL::GenBuffers(1, &vbo);
            zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
            zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * 4), data.data(), GL_STATIC_DRAW);
            for (int a = 0; a < attributes; a++)
            {
                zulGL::EnableVertexAttribArray((GLuint)a);
                zulGL::VertexAttribPointer((GLuint)a, 3, GL_FLOAT, GL_FALSE, attributes * 12,
                                           (const void*)(uintptr_t)(a * 12));
            }
            vbos.push_back(vbo);
            return vao;
        };
        for (const std::vector<f32>& v : views)
        {
            // The timed drawing keeps its own buffer of position and texture
            // coordinate (24 bytes a vertex): the comparison's third
            // attribute must not make the timed side fetch more.
            std::vector<f32> timed;
            timed.reserve(v.size() / kFloats * 6);
            for (size_t i = 0; i + kFloats <= v.size(); i += kFloats)
                timed.insert(timed.end(), v.begin() + (std::ptrdiff_t)i, v.begin() + (std::ptrdiff_t)i + 6);
            vaos.push_back(vertexArray(timed, 2));
            lookVaos.push_back(vertexArray(v, kFloats / 3));
            counts.push_back((GLsizei)(v.size() / kFloats));
        }
        zulGL::BindVertexArray(0);
        zulbench::MakeMinimalTarget(kW, kH, colour, depth, fbo);
    }
    void Frame(i32 k, bool looking = false)
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        zulGL::Viewport(0, 0, kW, kH);
        // The timed drawing: every face, nearest in front (no culling, a
        // depth test, plain writes), at least the work of what the software
        // view shows. The comparison's drawing keeps the software view's own
        // rules (see RequireSamePictures): a face only where its corners run
        // clockwise on the canvas (GL's back faces: its picture stands as the
        // canvas does, and its front faces run counter-clockwise), and each
        // face over the ones before it.
        if (looking)
        {
            zulGL::Enable(GL_CULL_FACE);
            zulGL::CullFace(GL_FRONT);
        }
        else
            zulGL::Disable(GL_CULL_FACE);
        zulGL::Disable(GL_BLEND);
        zulGL::Disable(GL_SCISSOR_TEST);
        zulGL::Enable(GL_DEPTH_TEST);
        zulGL::DepthFunc(looking ? GL_ALWAYS : GL_LESS);
        zulGL::DepthMask(GL_TRUE);
        zulGL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        zulGL::ClearColor(0, 0, 0, looking ? 0.f : 1.f);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zulGL::UseProgram(looking ? look : program);
        zulGL::BindVertexArray((looking ? lookVaos : vaos)[(size_t)k]);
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

// How far (pixels) the software view's handling of depth can put a cell
// edge of this face off its true place, beyond the sample point and the
// inset (see RequireSamePictures); -1 for a face that neither stands upright
// nor lies level. The face is clipped to the view and measured: W and H
// pixels wide and high, N lines across for its mapper (columns for an
// upright face, rows for a level one), depths z0 <= z1, r = z1 / z0.
// - A face whose depth varies by at most z0 / 32 (or that is under ten
//   pixels) is mapped affinely. Along a line of L pixels affine and
//   perspective mapping part by at most L (sqrt r - 1) / (sqrt r + 1); the
//   mapper steps along the edges, then along the lines: at most
//   (W + H) (sqrt r - 1) / (sqrt r + 1).
// - Any other face is mapped through w = 65536 / z per line, made by a
//   whole-number step over the count of lines between the ends' rounded-up
//   lines (both ends' w quartered until the last one is at most 2.0): the far
//   end's w is off by the rise w1 - w0 over N (the count is off by one line
//   at most) plus min(N, w1 - w0) (the truncations). An error e in the ratio
//   of the ends' weights moves a point of a perspective mapping across N
//   pixels by at most N e / 4, so the face's slack is
//   (r - 1) / 4 + N min(N, w1 - w0) / (4 w0), w0 the smaller (quartered) w.
Slack FaceSlack(const std::vector<const Point3d*>& face)
{
    struct P
    {
        double x, y, z;
    };
    std::vector<P> poly;
    for (const Point3d* p : face)
        poly.push_back({p->x / 65536.0, p->y / 65536.0, p->z / 65536.0});
    double nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < poly.size(); i++)
    {
        const P &a = poly[i], &b = poly[(i + 1) % poly.size()];
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    }
    const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    const bool upright = std::fabs(ny) <= 1e-3 * n, level = std::fabs(nx) + std::fabs(nz) <= 1e-3 * n;
    // The clipper's planes in its order: behind the eye, then the four
    // sides; each one that cuts the face rounds the new corners' texture
    // coordinates down to whole 256ths.
    f32 units = 1;
    for (int plane = 0; plane < 5; plane++)
        for (const P& p : poly)
            if (plane == 0 ? p.z < 1.0 / 65536
                           : p.z < (plane == 1   ? -p.x
                                    : plane == 2 ? p.y
                                    : plane == 3 ? p.x
                                                 : -p.y))
            {
                units++;
                break;
            }
    if (n == 0 || (!upright && !level))
        return {n == 0 ? 0.f : -1.f, units};
    for (int plane = 0; plane < 4; plane++)
    {
        auto inside = [plane](const P& p) {
            return p.z - (plane == 0 ? p.x : plane == 1 ? -p.x : plane == 2 ? p.y : -p.y);
        };
        std::vector<P> kept;
        for (size_t i = 0; i < poly.size(); i++)
        {
            const P &a = poly[i], &b = poly[(i + 1) % poly.size()];
            const double da = inside(a), db = inside(b);
            if (da >= 0)
                kept.push_back(a);
            if ((da >= 0) != (db >= 0))
            {
                const double t = da / (da - db);
                kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
            }
        }
        poly.swap(kept);
    }
    if (poly.size() < 3)
        return {0, units};
    double x0 = kW, x1 = 0, y0 = kH, y1 = 0, z0 = 1e9, z1 = 0;
    for (const P& p : poly)
    {
        const double z = std::max(p.z, 1.0 / 65536);
        x0 = std::min(x0, kW / 2 * (1 + p.x / z)), x1 = std::max(x1, kW / 2 * (1 + p.x / z));
        y0 = std::min(y0, kH / 2 * (1 - p.y / z)), y1 = std::max(y1, kH / 2 * (1 - p.y / z));
        z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    const double w = std::max(x1 - x0, 0.0), h = std::max(y1 - y0, 0.0), r = z1 / z0;
    if (z1 - z0 <= z0 / 32 || std::max(w, h) < 10)
        return {(f32)((w + h) * (std::sqrt(r) - 1) / (std::sqrt(r) + 1)), units};
    const double lines = (upright ? w : h) + 1;
    double w0 = 65536 / z1, w1 = 65536 / z0;
    while (w1 > 0x20000)
        w0 /= 4, w1 /= 4;
    return {(f32)((r - 1) / 4 + lines * std::min(lines, w1 - w0) / (4 * w0)), units};
}

// Before any timing, every view is drawn once by each side, outside the
// timed frames, and the pictures are compared by the cell each pixel shows
// (the texel's upper four bits, kept by both sides; 0 where nothing was
// drawn). The minimal side draws this with its own program (kLookShader),
// its picture moved half a pixel right and down: it then samples each pixel
// at the pixel's top left corner and covers the pixels whose corner a face
// holds, as the software view does (a span starts at its rounded-up edge and
// takes the texel there). It draws by the software view's two rules of
// what shows where faces overlap, not by depth:
// - the polygon filler draws a face only when its corners run clockwise on
//   the canvas: its two edge walks cross at once otherwise and it stops. The
//   tile kinds with two half-tile heights (18 to 21) hand over their floor
//   step and their ceiling step along the diagonal wound alike, yet where
//   the ceiling follows the floor (slope mode 0) the ceiling step faces the
//   raised half: seen from there it runs counter-clockwise and is not
//   drawn, and what lies behind it shows (view 67: the ceiling step of tile
//   (21, 18), a strip along its diagonal, 834 of the view's 903 pixels
//   apart when GL drew every face by depth);
// - faces are painted in the order handed over (tiles far to near; in a
//   tile its walls, inner faces, floor, then ceiling), each over the ones
//   before it: seen from the lowered half, which it is wound towards, such
//   a ceiling step is drawn, and the higher ceiling of its own tile, drawn
//   after it, covers it even where the step lies nearer (view 67, tile
//   (22, 18): the other 69 pixels).
// The program also gives each pixel its reach, how far the software view's
// cell may lie from GL's there, the sum of:
// - one pixel of rounding: the 16.16 corners and edge steps, and the 16.16
//   texture steps along a line (under 640 / 65536 of a texel over the
//   widest one, below 0.1 pixel);
// - the inset: texture coordinates are 8.8 (256 to a texture), every
//   corner's are pulled one unit towards 0 (u - 1 or u + 1) before the
//   mapping, and each clip plane that cuts the face rounds its new corners'
//   down by less than one more: k units, k = 1 + the planes cutting the
//   face. A cell edge moves by k sqrt(2) / 256 of a texture at most, that is
//   k sqrt(2) / (256 s) pixels, s the least stretch of the map from pixels
//   to the texture there (3.5 pixels for k = 1 where a texel is ten pixels
//   wide);
// - the face's slack (FaceSlack): its affine mapping or its depth steps.
// A pixel is apart when its cell shows nowhere within its reach of the same
// place in the other picture (nothing counts as a cell), or when GL drew a
// face there and it shows nothing more than a pixel off the seams. Left out,
// their shares printed:
// - seams, within a pixel's reach of where GL's picture passes from one
//   face to another: the inset moves the texture against the face's
//   outline, so along it the software view shows a strip of the texture's
//   next cell, which GL shows nowhere; and the two rasterisers' rounding
//   lets a pixel show the face behind;
// - pixels within their reach of the canvas edge whose cell the other side
//   shows nowhere on the canvas: their place may lie past the edge;
// - cells narrower than two pixels: a sample that the errors above move
//   across a cell edge shows the next cell, and a cell that thin may hold no
//   sample of the other side within reach;
// - faces that neither stand upright nor lie level: the software view maps a
//   sloped inner face with the wall mapper, holding u for a whole column at
//   its value on the face's upper edge and stepping v linearly down it, and
//   a sloped floor through the plane mapper, whose near-axis cases hold the
//   depth along a row or column: a cell there can be off by as much as the
//   face's own extent.
// What these rules leave is 58 pixels over the 100 views, at most 7 in one
// view (view 31):
// - 52 on cells two to five pixels across, on level floors (canvas rows 264
//   to 302) and upright walls, where one side shows a cell that the other
//   shows only one to three pixels beyond the reach. Mostly at a corner of
//   cells: one cell edge lies a pixel off there, as the reach allows, while
//   the other runs nearly along the rows, so the cell lies beside it in the
//   other picture only along that shallow edge, several pixels per row
//   (view 31: seven pixels in two such runs on the floor, where the edge
//   between two rows of cells lies one row higher in the software view's
//   picture); else a cell that GL shows one pixel wide and the software
//   view skips;
// - 6 on the canvas's top row and last column, on sloped faces cut there,
//   that GL covers and the software view leaves empty.
// kMostApart is those 58 pixels, 0.0001% of the pixels compared: a change
// that puts one more pixel apart must say here which rule moves it. A
// projection 1% wider (GL's x and y over 1.01) puts 143734 pixels apart;
// the wrong reference draws only the first tenth of each view's triangles,
// leaving most of the canvas empty off any seam.
constexpr i64 kMostApart = 58;
struct Looked
{
    std::vector<u8> reach, width, face;
    std::vector<bool> sloped;
};

// How many pixels (chessboard steps) each place lies from the nearest one
// whose 3 x 3 block in GL's picture shows two faces.
std::vector<u8> FaceEdgeDistance(const Looked& l)
{
    std::vector<u8> d((size_t)kW * kH, 255);
    for (i32 y = 0; y < kH; y++)
        for (i32 x = 0; x < kW; x++)
        {
            const u8 face = l.face[(size_t)(y * kW + x)];
            for (i32 v = std::max(0, y - 1); v <= std::min(kH - 1, y + 1); v++)
                for (i32 u = std::max(0, x - 1); u <= std::min(kW - 1, x + 1); u++)
                    if (l.face[(size_t)(v * kW + u)] != face)
                        d[(size_t)(y * kW + x)] = 0;
        }
    auto relax = [&](i32 x, i32 y, i32 u, i32 v)
    {
        if (u >= 0 && u < kW && v >= 0 && v < kH)
        {
            u8& here = d[(size_t)(y * kW + x)];
            here = (u8)std::min<i32>(here, d[(size_t)(v * kW + u)] + 1);
        }
    };
    for (i32 y = 0; y < kH; y++)
        for (i32 x = 0; x < kW; x++)
            for (i32 u = x - 1; u <= x + 1; u++)
                relax(x, y, u, y - 1), relax(x, y, x - 1, y);
    for (i32 y = kH - 1; y >= 0; y--)
        for (i32 x = kW - 1; x >= 0; x--)
            for (i32 u = x - 1; u <= x + 1; u++)
                relax(x, y, u, y + 1), relax(x, y, x + 1, y);
    return d;
}

struct Counts
{
    i64 seams = 0, border = 0, narrow = 0, sloped = 0;
};

// The pixels of picture `a` apart from picture `b` (see above).
i32 Unmatched(const std::vector<u8>& a, const std::vector<u8>& b, const Looked& l,
              const std::vector<u8>& edge, Counts* shares)
{
    i32 count = 0;
    for (i32 y = 0; y < kH; y++)
        for (i32 x = 0; x < kW; x++)
        {
            const size_t i = (size_t)(y * kW + x);
            const i32 r = std::max(1, (i32)l.reach[i]);
            const u8 want = a[i];
            const bool drawn = l.face[i] != 0;
            // Off the rasterisers' seams every place GL drew must show a
            // cell on both sides.
            if (drawn && want == 0 && edge[i] > 0)
            {
                count++;
                continue;
            }
            if (edge[i] < r)
            {
                shares->seams++;
                continue;
            }
            if (drawn && (l.sloped[i] || l.width[i] < 2))
            {
                (l.sloped[i] ? shares->sloped : shares->narrow)++;
                continue;
            }
            bool found = false;
            for (i32 v = std::max(0, y - r); !found && v <= std::min(kH - 1, y + r); v++)
                for (i32 u = std::max(0, x - r); !found && u <= std::min(kW - 1, x + r); u++)
                    found = b[(size_t)(v * kW + u)] == want;
            // The other side may have put this cell past the canvas edge.
            if (!found && (x < r || y < r || x + r >= kW || y + r >= kH))
            {
                shares->border++;
                continue;
            }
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
    Counts shares;
    i64 apart = 0;
    i32 worst = -1, worstView = 0, mostReach = 0;
    const size_t canvas = (size_t)kW * kH;
    std::vector<u8> a(canvas), b(canvas), worstOurs, worstReference;
    Looked look{std::vector<u8>(canvas), std::vector<u8>(canvas), std::vector<u8>(canvas),
                std::vector<bool>(canvas)};
    for (i32 k = 0; k < kViews; k++)
    {
        std::memset(g_view->owner.bm.bits, 0, canvas);
        RenderFrom(g_points[(size_t)k]);
        g_minimal.Frame(k, true);
        const std::vector<u8> pixels = g_minimal.Picture();
        for (size_t i = 0; i < canvas; i++)
        {
            a[i] = g_view->owner.bm.bits[i] >> 4;
            b[i] = pixels[i * 4] >> 4;
            look.sloped[i] = pixels[i * 4] & 1;
            look.reach[i] = pixels[i * 4 + 1];
            look.width[i] = pixels[i * 4 + 2];
            look.face[i] = pixels[i * 4 + 3];
            mostReach = std::max(mostReach, (i32)look.reach[i]);
        }
        const std::vector<u8> edge = FaceEdgeDistance(look);
        const i32 view = Unmatched(a, b, look, edge, &shares) + Unmatched(b, a, look, edge, &shares);
        apart += view;
        if (view > worst)
        {
            worst = view, worstView = k;
            worstOurs = a, worstReference = b;
        }
    }
    g_minimal.counts = counts;
    // Both directions looked at each place once.
    const double looked = 2.0 * kViews * (double)canvas;
    std::printf(
        "%s: pixels apart %lld over the views, %d in view %d; left out: seams %.4f, canvas edge %.5f, "
        "cells under two pixels %.4f, sloped faces %.4f; reach up to %d pixels\n",
        what, (long long)apart, worst, worstView, (double)shares.seams / looked,
        (double)shares.border / looked, (double)shares.narrow / looked, (double)shares.sloped / looked,
        mostReach);
    if (apart <= kMostApart)
        return;
    char why[160];
    std::snprintf(why, sizeof why, "%lld pixels apart over the views, %d in view %d (at most %lld)",
                  (long long)apart, worst, worstView, (long long)kMostApart);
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
        recorder.faces = 0;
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
        triangles += v.size() / (3 * kFloats);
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
