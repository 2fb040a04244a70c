// The rendering front end's wiring: the engine's render slots and the
// platform layer's restart, resize and window hooks. The bind hands the
// installer to the RHI, which runs it once a back end's adapter is added (a
// program without a back end has no RHI).
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/video.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace
{
// The default cursor image (wrap 1, filter 2).
zulGlobalTexture<1, 2> s_cursorTexture("gfx/cursor.png");

void SwapBuffers()
{
    zulRHI::cState->SwapBuffers();
}
void BeginFrame()
{
    zulRHI::cState->BeginFrame();
}
void EndFrame()
{
    zulRHI::cState->EndFrame();
}
void ShutdownShaders()
{
    if (zulRHI::cShaders)
        zulRHI::cShaders->Shutdown();
}
void ShutdownContext()
{
    if (zulRHI::cCtx)
        zulRHI::cCtx->Shutdown();
}
// The engine's cursor sits at the pointer and grows with tall windows.
void CursorInputs(zulRHITexture* texture, zulCursorInputs* out)
{
    const zulPlatformInput* input = zulPlatform::cInput;
    out->mouseX = input ? input->GetMouseX() : 0;
    out->mouseY = input ? input->GetMouseY() : 0;
    out->windowHeight = zulPlatform::cApp ? zulPlatform::cApp->GetWindowHeight() : 0;
    out->textureWidth = texture ? texture->m_width : 0;
    out->textureHeight = texture ? texture->m_height : 0;
}
void DrawCursorQuad(zulRHITexture* texture, float x, float y, float width, float height)
{
    zulRenderDraw::DrawTextureQuad(texture, x, y, width, height);
}
} // namespace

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
    zulEngineRenderHooks& h = zul::EngineRenderHooks();
    h.rhiInit = &zulRHI::Initialize;
    h.rendererInit = &zulRenderer::OnInit;
    h.renderResourcesRelease = &zulRenderer::OnRHIRelease;
    h.globalTexturesDestroy = &zulRenderer::DestroyGlobalTextures;
    h.rhiShadersShutdown = &ShutdownShaders;
    h.rhiContextShutdown = &ShutdownContext;
    h.rhiSwapBuffers = &SwapBuffers;
    h.evictTextures = &zulRTCache::PurgeUnusedTextures;
    h.evictRenderTargets = &zulRTCache::PurgeUnusedRenderTargets;
    h.defaultCursorTexture = &zulRenderer::DefaultCursorTexture;
    h.rhiBeginFrame = &BeginFrame;
    h.rhiEndFrame = &EndFrame;
    h.cursorInputs = &CursorInputs;
    h.drawCursorQuad = &DrawCursorQuad;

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
