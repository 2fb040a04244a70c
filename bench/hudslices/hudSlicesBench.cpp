// A HUD frame of the screen slices on the "opengl" back end against a minimal
// OpenGL program: 20 dirty 8-bit bitmaps (up to 640x480) uploaded and drawn
// as quads through the palette each frame, each frame finished on the GPU.
// Both draw the same pictures (index 1 everywhere, one changed row per bitmap
// and frame), compared before the frames are timed. Prints the frame time ratio. Run under an X server or with
// SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "source/present/vdPalette.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "bench/support/glBenchStart.h"
#include "bench/support/glPairs.h"
#include "bench/support/sameOutput.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
constexpr int kW = 640, kH = 480, kBitmaps = 20;

GfxCanvas g_canvas[kBitmaps];
vdSliceRect g_rects[kBitmaps];
int g_tick = 0;

int BitmapW(int b)
{
    return kW - b * 24;
}
int BitmapH(int b)
{
    return kH - b * 18;
}

bool Start()
{
    if (!zulbench::StartOpenGL("vd_bench_hudslices", kW, kH))
        return false;

    u8 rgb[256 * 3];
    for (int i = 0; i < 256 * 3; i++)
        rgb[i] = (u8)(i * 7);
    vd::cPalette->Init();
    vd::cPalette->Set(0, 256, rgb);
    // As a tic and a frame hand it over: the colours reach the render block.
    vd::cPalette->SwapFrameBlocks();
    vd::cPalette->SelectRenderBlock();
    vdUICoords::SetWindowSize(kW, kH);
    vdUICoords::Refresh();
    vdSliceSetLocal& slices = *vd::cSlices;
    slices.SetWindowSize(kW, kH);
    slices.LayoutHud();
    // Slices 4 to 23 show bitmaps 0 to 19 at the window's pixel scale.
    for (int b = 0; b < kBitmaps; b++)
    {
        slices.CreateCanvas(&g_canvas[b], b, BitmapW(b), BitmapW(b), BitmapH(b));
        const int n = 4 + b;
        slices.SetBitmapIndex(n, b);
        slices.SetRegion(n, 0);
        slices.SetPosition(n, (float)(b * 8), (float)(b * 6));
        slices.Show(n);
        // Index 1 everywhere, as the minimal program's textures start.
        for (u8* buffer : slices.Bitmap(b).buffers)
            std::memset(buffer, 1, (size_t)BitmapW(b) * BitmapH(b));
    }
    return true;
}

// Each frame every bitmap changes a row and is marked dirty.
void Touch(u8* bits, int b)
{
    const int row = g_tick % BitmapH(b);
    for (int x = 0; x < BitmapW(b); x++)
        bits[(size_t)row * BitmapW(b) + x] = (u8)(g_tick + x);
}

void EngineFrame()
{
    vdSliceSetLocal& slices = *vd::cSlices;
    ++g_tick;
    // A tic points every canvas at the buffer of the frame it draws.
    slices.FlipBuffers();
    for (int b = 0; b < kBitmaps; b++)
    {
        Touch(g_canvas[b].bm.bits, b);
        slices.MarkDirty(b);
    }
    slices.UpdateTextures();
    slices.Composite();
    // The frame's work is recorded as render commands; the main thread runs
    // them where the engine would.
    zul::cRenderCommands->FlushCommands();
    zulGL::Finish();
}

// The same frame: 20 R8 textures updated whole, one palette texture, one
// program looking the index up, one draw per quad.
struct Minimal
{
    GLuint program = 0, vao = 0, vbo = 0, palette = 0;
    GLuint textures[kBitmaps] = {};
    std::vector<u8> pixels[kBitmaps];
    void Init()
    {
        const char* vs =
            "#version 150\nin vec2 p; in vec2 t; out vec2 v;\n"
            "void main() { v = t; gl_Position = vec4(p.x / 320.0 - 1.0, 1.0 - p.y / 240.0, 0.0, 1.0); }\n";
        const char* fs =
            "#version 150\nin vec2 v; out vec4 o; uniform sampler2D pal; uniform sampler2D idx;\n"
            "void main() { float i = texture(idx, v).r;\n"
            "  if (i == 0.0) discard;\n"
            "  o = texelFetch(pal, ivec2(int(i * 255.0 + 0.5), 0), 0); }\n";
        program = zulbench::LinkMinimalProgram(vs, fs);
        zulGL::UseProgram(program);
        zulGL::Uniform1i(zulGL::GetUniformLocation(program, "pal"), 0);
        zulGL::Uniform1i(zulGL::GetUniformLocation(program, "idx"), 1);
        std::vector<f32> v;
        for (int b = 0; b < kBitmaps; ++b)
        {
            const vdSliceRect& r = g_rects[b];
            const f32 x = r.x, y = r.y, w = r.width, h = r.height;
            const f32 q[6][4] = {{x, y, 0, 0},     {x + w, y, 1, 0},     {x, y + h, 0, 1},
                                 {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
            for (auto& c : q)
                v.insert(v.end(), c, c + 4);
        }
        zulGL::GenVertexArrays(1, &vao);
        zulGL::BindVertexArray(vao);
        zulGL::GenBuffers(1, &vbo);
        zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
        zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * 4), v.data(), GL_STATIC_DRAW);
        zulGL::EnableVertexAttribArray(0);
        zulGL::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        zulGL::EnableVertexAttribArray(1);
        zulGL::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        // The engine's palette colours, so that both sides draw the same picture.
        std::vector<u8> rgba(256 * 4);
        std::memcpy(rgba.data(), vd::cPalette->RenderBlock().gamma, rgba.size());
        zulGL::GenTextures(1, &palette);
        zulGL::BindTexture(GL_TEXTURE_2D, palette);
        zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        zulGL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        zulGL::GenTextures(kBitmaps, textures);
        for (int b = 0; b < kBitmaps; ++b)
        {
            pixels[b].assign((size_t)BitmapW(b) * BitmapH(b), 1);
            zulGL::BindTexture(GL_TEXTURE_2D, textures[b]);
            zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, BitmapW(b), BitmapH(b), 0, GL_RED, GL_UNSIGNED_BYTE,
                              pixels[b].data());
            zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        zulGL::BindVertexArray(0);
    }
    void Frame()
    {
        ++g_tick;
        zulGL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        zulGL::Viewport(0, 0, kW, kH);
        zulGL::ClearColor(0, 0, 0, 0);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        zulGL::Enable(GL_BLEND);
        // The engine culls back faces; these quads turn the other way.
        zulGL::Disable(GL_CULL_FACE);
        zulGL::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
        zulGL::UseProgram(program);
        zulGL::BindVertexArray(vao);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D, palette);
        zulGL::ActiveTexture(GL_TEXTURE1);
        for (int b = 0; b < kBitmaps; ++b)
        {
            Touch(pixels[b].data(), b);
            zulGL::BindTexture(GL_TEXTURE_2D, textures[b]);
            zulGL::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, BitmapW(b), BitmapH(b), GL_RED, GL_UNSIGNED_BYTE,
                                 pixels[b].data());
            zulGL::DrawArrays(GL_TRIANGLES, b * 6, 6);
        }
        zulGL::Finish();
    }
};
Minimal g_minimal;

} // namespace

int main(int argc, char** argv)
{
    zulbench::PinThreads();
    benchmark::Initialize(&argc, argv);
    if (!Start())
    {
        std::fprintf(stderr, "hudslices: no OpenGL window\n");
        return 1;
    }
    EngineFrame();
    for (int b = 0; b < kBitmaps; b++)
        g_rects[b] = vd::cSlices->PlaceSlice(4 + b);
    EngineFrame();
    const std::vector<u8> ours = zulbench::ReadGLPixels(kW, kH);
    std::vector<u8> reference;
    {
        zulbench::GLStateSnapshot keep;
        g_minimal.Init();
        g_minimal.Frame();
        reference = zulbench::ReadGLPixels(kW, kH);
    }
    // Every pixel, so that the rows allowed to differ below cannot hide it.
    if (zulbench::WrongSide("hudslices"))
        for (u8& c : reference)
            c ^= 0xFF;
    // Each side shows its bitmaps' rows touched on its own ticks (the
    // engine's canvases have two buffers, used in turn): those rows, at most
    // two a bitmap, may differ; everything else must be the same.
    zulbench::RequireSamePicture("hudslices", ours, reference, kW, kH, {0, (size_t)kBitmaps * 2 * kW},
                                 (size_t)kW * kH / 2);
    zulbench::Print("hudslices.frame",
                    zulbench::PairGLFrames(
                        &EngineFrame, [] { g_minimal.Frame(); }, 10),
                    "slice set HUD frame time over the minimal GL program's");
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
