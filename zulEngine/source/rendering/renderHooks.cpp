// The rendering front end's wiring: its side of the platform layer's restart
// and resize. The bind hands the installer to the RHI, which runs it once a
// back end's adapter is added (a program without a back end has no RHI).
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/video.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace
{
// The default cursor image (wrap 1, filter 2).
zulGlobalTexture<1, 2> s_cursorTexture("gfx/cursor.png");

// Set once the wiring is installed: a back end has registered.
bool s_wired = false;

// The renderer's side of a video or RHI restart.
class zulVideoRestartLocal : public zulVideoRestart
{
public:
    void BeforeRestart(bool video) override { zulRenderer::BeforeVideoRestart(video); }
    void AfterRestart(bool video) override { zulRenderer::AfterVideoRestart(video); }
};
} // namespace

void zulRenderer::ShutdownShaders()
{
    if (zulRHI::cShaders)
        zulRHI::cShaders->Shutdown();
}

void zulRenderer::ShutdownContext()
{
    if (zulRHI::cCtx)
        zulRHI::cCtx->Shutdown();
}

bool zulRenderer::IsWired()
{
    return s_wired;
}

zulRHITexture* zulRenderer::DefaultCursorTexture()
{
    return s_cursorTexture.GetRHITexture();
}

void zulRenderer::BeforeVideoRestart(bool video)
{
    zulRenderCommandList* commands = zul::cRenderCommands;
    if (commands->IsEnabled())
        commands->FlushCommands();
    commands->DiscardAll();
    if (zulRHIState* state = zulRHI::cState)
    {
        state->Finish();
        state->Flush();
        state->SwapBuffers();
    }
    if (!video)
        OnRHIRelease();
}

void zulRenderer::AfterVideoRestart(bool video)
{
    if (video)
    {
        if (zulRHI::cState)
            zulRHI::cState->Resize();
        OnResize();
        return;
    }
    ShutdownShaders();
    ShutdownContext();
    zulRHI::Initialize();
    Restart();
}

void zulRenderer::ResizeWindow(int, int)
{
    zul::cRenderCommands->DiscardAll();
    zulRHIState* state = zulRHI::cState;
    if (!state)
        return;
    state->Finish();
    state->Resize();
    OnResize();
    state->ResetViewport();
    state->ResetScissorRect();
}

void zulRenderer::InstallHooks()
{
    s_wired = true;

    static zulVideoRestartLocal s_restart;
    zulPlatform::Install(&s_restart);
    zulPlatform::SetRenderResize(&zulRenderer::ResizeWindow);
}

void zulBind::RenderHooks()
{
    zulRHI::SetWiringInstaller(&zulRenderer::InstallHooks);
}
