// The batcher on the "opengl" back end against a minimal OpenGL program:
// 10,000 textured quads per frame, each frame finished on the GPU. Prints
// the frame time ratio and the start-up time to the first presented frame
// (over several fresh starts of this program), from each process's start.
// Both sides must draw the same picture first (the program stops otherwise).
// Run under an X server or with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "bench/support/glBenchStart.h"
#include "bench/support/glPairs.h"
#include "bench/support/sameOutput.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
constexpr int kQuads = 10000;
constexpr int kSize = 256;
const u8 kWhite[4] = {255, 255, 255, 255};

bool Start()
{
    if (!zulbench::StartOpenGL("zul_bench_glbatch", kSize, kSize))
        return false;
    return true;
}

void EngineFrame()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
    state->SetDrawState(state->GetDrawState().SetClearColor(0, 0, 0, 1));
    state->Clear(RHICLEAR_ALL);
    zulRenderDraw::SetViewportOrtho();
    zulRHI::cShaders->BindDefaultShader();
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetTextureUnit(0);
    zul::cTextureManager->FindTexture("_white")->Bind();
    for (int i = 0; i < kQuads; ++i)
        zul::cBatchedVertices->AddQuad((f32)(i % 100) * 2.0f, (f32)(i / 100) * 2.0f, 0.0f, 4.0f, 4.0f, 0, 0,
                                       1, 1, kWhite);
    zul::cBatchedVertices->DrawTriangles();
    zulGL::Finish();
    // The end of the engine's frame: the batcher starts its next frame empty
    // (without it the adds of later frames pile up, overflow and draw nothing).
    state->SwapBuffers();
}

// The same quads: one buffer made once, one program, one draw.
struct Minimal
{
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    GLsizei count = 0;
    void Init()
    {
        const char* vs =
            "#version 150\nin vec2 p; in vec2 t; out vec2 v;\n"
            "void main() { v = t; gl_Position = vec4(p.x / 128.0 - 1.0, 1.0 - p.y / 128.0, 0.0, 1.0); }\n";
        const char* fs = "#version 150\nin vec2 v; out vec4 o; uniform sampler2D s;\n"
                         "void main() { o = texture(s, v); }\n";
        program = zulbench::LinkMinimalProgram(vs, fs);
        std::vector<f32> v;
        for (int i = 0; i < kQuads; ++i)
        {
            const f32 x = (f32)(i % 100) * 2.0f, y = (f32)(i / 100) * 2.0f;
            const f32 q[6][4] = {{x, y, 0, 0},     {x + 4, y, 1, 0},     {x, y + 4, 0, 1},
                                 {x + 4, y, 1, 0}, {x + 4, y + 4, 1, 1}, {x, y + 4, 0, 1}};
            for (auto& c : q)
                v.insert(v.end(), c, c + 4);
        }
        count = kQuads * 6;
        zulGL::GenVertexArrays(1, &vao);
        zulGL::BindVertexArray(vao);
        zulGL::GenBuffers(1, &vbo);
        zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
        zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * 4), v.data(), GL_STATIC_DRAW);
        zulGL::EnableVertexAttribArray(0);
        zulGL::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        zulGL::EnableVertexAttribArray(1);
        zulGL::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        const u8 white[4] = {255, 255, 255, 255};
        zulGL::GenTextures(1, &texture);
        zulGL::BindTexture(GL_TEXTURE_2D, texture);
        zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulGL::BindVertexArray(0);
    }
    void Frame()
    {
        zulGL::Viewport(0, 0, kSize, kSize);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        zulGL::UseProgram(program);
        zulGL::BindVertexArray(vao);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D, texture);
        zulGL::DrawArrays(GL_TRIANGLES, 0, count);
        zulGL::Finish();
    }
};
Minimal g_minimal;

} // namespace

// One start of this program in a child process: the seconds it printed,
// -1 when it printed none or failed.
double ChildStartup(const char* self)
{
    const std::string command = std::string("'") + self + "' --startup-only";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double seconds = -1;
    char line[256];
    while (std::fgets(line, sizeof line, child))
        std::sscanf(line, "startup %lf", &seconds);
    if (pclose(child) != 0)
        return -1;
    return seconds;
}

int main(int argc, char** argv)
{
    zulbench::PinThreads();
    const bool startupOnly = argc > 1 && std::strcmp(argv[1], "--startup-only") == 0;
    if (!startupOnly)
        benchmark::Initialize(&argc, argv);
    if (!Start())
    {
        std::fprintf(stderr, "glbatch: no OpenGL window\n");
        return 1;
    }
    EngineFrame();
    zulRHI::cState->SwapBuffers();
    if (startupOnly)
    {
        // From the process's start: loading and static initialisers count.
        const double seconds = zulbench::SecondsSinceProcessStart();
        if (seconds <= 0)
        {
            std::fprintf(stderr, "glbatch: the system does not tell when this process started\n");
            std::_Exit(1);
        }
        std::printf("startup %.6f\n", seconds);
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The batcher grows to the frame's size over the first frames (a frame
    // that overflows draws what fitted): the pictures are compared once the
    // engine's frame is whole.
    for (int i = 0; i < 8; ++i)
        EngineFrame();
    const std::vector<u8> ours = zulbench::ReadGLPixels(kSize, kSize);
    std::vector<u8> reference;
    {
        zulbench::GLStateSnapshot keep;
        g_minimal.Init();
        g_minimal.Frame();
        reference = zulbench::ReadGLPixels(kSize, kSize);
    }
    if (zulbench::WrongSide("glbatch"))
        for (u8& c : reference)
            c ^= 0xFF;
    zulbench::RequireSamePicture("glbatch", ours, reference, kSize, kSize, {}, (size_t)kQuads);
    zulbench::Print("glbatch.frame",
                    zulbench::PairGLFrames(
                        &EngineFrame, [] { g_minimal.Frame(); }, 10),
                    "batcher frame time over the minimal GL program's");
    // Start-up: fresh processes, each to its first presented frame.
    // A start that failed has no time: the figure is missing, not faster.
    zulbench::Figure startup =
        zulbench::Repeat([&] { return ChildStartup(argv[0]); }, zulbench::Clock::WallPinned, 7);
    if (startup.low <= 0)
    {
        std::fprintf(stderr, "glbatch: a start-up run failed\n");
        startup.rounds.clear();
    }
    zulbench::Print("glbatch.startup", startup,
                    "seconds from the process's start to the first presented frame");
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    std::fflush(stdout);
    std::_Exit(0);
}
