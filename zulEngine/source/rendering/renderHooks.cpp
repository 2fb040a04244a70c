// The rendering front end's wiring: the platform layer's restart, resize and
// window hooks. The bind hands the installer to the RHI, which runs it once a
// back end's adapter is added (a program without a back end has no RHI).
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/platform/input.h"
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

    zulPlatform::RestartHookSet& restart = zulPlatform::RestartHooks();
    restart.beforeRestart = &zulRenderer::BeforeVideoRestart;
    restart.afterRestart = &zulRenderer::AfterVideoRestart;

    zulPlatform::VideoRHIHooks& video = zulPlatform::VideoHooks();
    video.hasAdapter = &zulRHI::HasAdapter;
    video.removeAdapter = &zulRHI::RemoveAdapter;
    video.contextInitialised = &zulRHI::IsContextUp;
    video.resize = &zulRenderer::ResizeWindow;

    zulPlatform::InputRHIHooks& input = zulPlatform::RHIHooks();
    input.setFullscreen = [](bool exclusive)
    {
        if (zulRHI::IsContextUp())
            zulRHI::cCtx->SetFullscreenState(!exclusive);
    };
    // Window events may arrive before the back end exists.
    input.waitWhileMinimized = []
    {
        if (zulRHI::cState)
            zulRHI::cState->WaitWhileMinimized();
    };
    input.setWindowRestored = []
    {
        if (zulRHI::cState)
            zulRHI::cState->SetWindowRestored();
    };
}

void zulBind::RenderHooks()
{
    zulRHI::SetWiringInstaller(&zulRenderer::InstallHooks);
}
