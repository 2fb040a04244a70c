// The batcher's frame of 10,000 textured quads (the OpenGL benchmark's
// frame) on the "d3d11" back end, then on "opengl" in the same process,
// each frame finished on the GPU. Prints both mean frame times and their
// ratio; under Wine this is information only.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/recordingApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/windows/platformAppWindows.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rhi/bind.h"
#include "zulEngine/source/rhi/d3d11/bind.h"
#include "zulEngine/source/rhi/opengl/bind.h"

namespace
{
// Frame lays the quads out in rows of 100, so 10,000 make a 100 by 100 grid that fits the kSize
// square.
constexpr int kQuads = 10000;
constexpr int kSize = 256;
const u8 kWhite[4] = {255, 255, 255, 255};

class BenchApp : public zultest::RecordingAppOf<zulPlatformAppSDLWindows>
{
public:
    bool ConfigFileExists(const char*, int) override { return true; }
};

// Waits until the GPU has done everything submitted so far.
void FinishD3D11()
{
    ID3D11Device* device = zulRHID3D11::Context()->Device();
    ID3D11DeviceContext* ctx = zulRHID3D11::Context()->Immediate();
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    zulComPtr<ID3D11Query> event;
    if (FAILED(device->CreateQuery(&desc, zulComOut(event))))
        return;
    // An event query has no Begin; End places the marker behind the commands already issued, and
    // it signals once the GPU has passed them.
    ctx->End(event.Get());
    BOOL done = FALSE;
    // S_FALSE means the marker is not reached yet. Flags of 0 let GetData flush the pending
    // commands, so the loop cannot wait on work that was never sent. Any other result, an error
    // included, ends the wait.
    while (ctx->GetData(event.Get(), &done, sizeof(done), 0) == S_FALSE)
    {
    }
}

void FinishGL()
{
    zulGL::Finish();
}

// Frame finishes through this pointer, so both back ends run the same drawing code. It must match
// the live back end: Start brings up D3D11 first, and SwitchToOpenGL changes it.
void (*g_finish)() = &FinishD3D11;

void Frame()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
    // The clear colour has to be in the draw state before Clear is called.
    state->SetDrawState(state->GetDrawState().SetClearColor(0, 0, 0, 1));
    state->Clear(RHICLEAR_ALL);
    zulRenderDraw::SetViewportOrtho();
    zulRHI::cShaders->BindDefaultShader();
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetTextureUnit(0);
    zul::cTextureManager->FindTexture("_white")->Bind();
    // Quads are 4 units wide but step by 2, so neighbours overlap. Quad 9999 starts at (198, 198)
    // and ends at 202, inside the 256 viewport.
    for (int i = 0; i < kQuads; ++i)
        zul::cBatchedVertices->AddQuad((f32)(i % 100) * 2.0f, (f32)(i / 100) * 2.0f, 0.0f, 4.0f, 4.0f, 0, 0,
                                       1, 1, kWhite);
    zul::cBatchedVertices->DrawTriangles();
    // Waiting here makes the measured time include the GPU's work and not just its submission.
    g_finish();
}

double MeanFrameMs(int frames)
{
    // One untimed frame takes the first-use costs. The only buffer swap also comes before the
    // clock starts, so presenting is not part of the mean.
    Frame();
    zulRHI::cState->SwapBuffers();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        Frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           frames;
}

bool Start(BenchApp& app, const std::string& dir)
{
    // The settings and the back end the start names come from the binds.
    bind_zul_core();
    bind_zul_platform();
    bind_zul_rhi();
    bind_zul_rhi_opengl();
    bind_zul_rhi_d3d11();
    bind_zul_rendering();
    bind_zul_framework();
    zulPlatform::cApp = &app;
    app.SetCommandLine({"bench", "-basepath", dir});
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", std::to_string(kSize).c_str());
    Cvar_Set("v_height", std::to_string(kSize).c_str());
    Cvar_Set("v_vsync", "0");
    Cvar_Set("d3d11_compileShaders", "1");
    // The family is chosen before InitVideo, as it is again in SwitchToOpenGL.
    Cvar_Set("r_rhirenderfamily", "d3d11");
    if (!app.InitVideo())
        return false;
    zul::cPakFile->Init();
    zpfpack::ZipWriter zip;
    // Only the top level of the directory is listed. A missing directory throws, and main reports
    // it and returns 1.
    for (const auto& entry : std::filesystem::directory_iterator(ZUL_DEMO_PROGS))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        zip.Add("progs/" + entry.path().filename().string(), bytes.str());
    }
    zip.WriteFile(dir + "/bench.zpf");
    // The package is named without its directory, which was given to the app as -basepath.
    zul::cPakFile->LoadZipFile("bench.zpf", ZPF_KIND_ADDON, true);
    zulRHID3D11::CreateBackEnd();
    zulRHI::cCtx->Init();
    zulRHI::cState->Init();
    zulRHI::cShaders->Init();
    zulRenderer::OnInit();
    return true;
}

bool SwitchToOpenGL(BenchApp& app)
{
    // The renderer lets go of its resources while the D3D11 context still exists; only then are
    // the context and its window taken down.
    zulRenderer::OnRHIRelease();
    zulRHI::cCtx->Shutdown();
    Cvar_Set("r_rhirenderfamily", "opengl");
    app.DestroyWindow();
    if (!app.InitVideo())
        return false;
    zulRHIGL::CreateBackEnd();
    zulRHI::cCtx->Init();
    zulRHI::cState->Init();
    zulRHI::cShaders->Init();
    zulRenderer::Restart();
    // Set last, once the OpenGL context is up, because FinishGL calls into it.
    g_finish = &FinishGL;
    return true;
}
} // namespace

int main(int, char**)
{
    // zulPlatform::cApp keeps a pointer to this object, so it is static and outlives main's own
    // scope.
    static BenchApp app;
    const std::string dir = (std::filesystem::temp_directory_path() / "zul_bench_d3d11batch").string();
    std::error_code ignored;
    // With the error code, a missing directory or a failed removal does not throw.
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    double d3d11 = 0, opengl = 0;
    try
    {
        if (!Start(app, dir))
        {
            std::fprintf(stderr, "d3d11batch: no window\n");
            return 1;
        }
        d3d11 = MeanFrameMs(30);
        if (!SwitchToOpenGL(app))
        {
            std::fprintf(stderr, "d3d11batch: no OpenGL window\n");
            return 1;
        }
        opengl = MeanFrameMs(30);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "d3d11batch: %s\n", e.what());
        return 1;
    }
    std::printf("d3d11 batcher frame   %8.3f ms\nopengl batcher frame  %8.3f ms\n", d3d11, opengl);
    // Above 1 means D3D11 was slower: 3 ms against 2 ms prints 1.50x. A zero OpenGL time prints
    // 0.00x instead of dividing.
    std::printf("d3d11 / opengl = %.2fx (information: both under Wine)\n", opengl > 0 ? d3d11 / opengl : 0.0);
    // The package stays open until exit: it goes with the next run.
    return 0;
}
