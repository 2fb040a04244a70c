// The renderer's steps in the engine's life cycle (see engineSteps.h).
#include "zulEngine/source/rendering/engineSteps.h"

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

bool zulRenderSteps::HasBackEnd()
{
    return zulRenderer::IsWired();
}

// Has to run before InitRenderer and before the frame steps below, which use zulRHI::cState
// without testing it.
void zulRenderSteps::InitRHI()
{
    zulRHI::Initialize();
}

void zulRenderSteps::InitRenderer()
{
    zulRenderer::OnInit();
}

// Part of the shutdown sequence; the renderer gives up its RHI objects here, while ShutdownContext
// is a separate, later step.
void zulRenderSteps::ReleaseResources()
{
    zulRenderer::OnRHIRelease();
}

void zulRenderSteps::DestroyGlobalTextures()
{
    zulRenderer::DestroyGlobalTextures();
}

void zulRenderSteps::ShutdownShaders()
{
    zulRenderer::ShutdownShaders();
}

void zulRenderSteps::ShutdownContext()
{
    zulRenderer::ShutdownContext();
}

void zulRenderSteps::SwapBuffers()
{
    zulRHI::cState->SwapBuffers();
}

// Textures and render targets are purged by separate calls, so a caller that wants both needs only
// this step.
void zulRenderSteps::PurgeUnused()
{
    zulRTCache::PurgeUnusedTextures();
    zulRTCache::PurgeUnusedRenderTargets();
}

zulRHITexture* zulRenderSteps::DefaultCursorTexture()
{
    return zulRenderer::DefaultCursorTexture();
}

void zulRenderSteps::BeginFrame()
{
    zulRHI::cState->BeginFrame();
}

void zulRenderSteps::EndFrame()
{
    zulRHI::cState->EndFrame();
}

// The engine's cursor sits at the pointer and grows with tall windows.
void zulRenderSteps::CursorInputs(zulRHITexture* texture, zulCursorInputs* out)
{
    // Each source may be absent, and its values then become 0, so every field of out is written on
    // each call. Without a texture the size is 0 x 0, and without an application object the window
    // height is 0.
    const zulPlatformInput* input = zulPlatform::cInput;
    out->mouseX = input ? input->GetMouseX() : 0;
    out->mouseY = input ? input->GetMouseY() : 0;
    out->windowHeight = zulPlatform::cApp ? zulPlatform::cApp->GetWindowHeight() : 0;
    out->textureWidth = texture ? texture->m_width : 0;
    out->textureHeight = texture ? texture->m_height : 0;
}

// Position and size pass through unchanged, so any scaling from CursorInputs must be done by the
// caller beforehand.
void zulRenderSteps::DrawCursorQuad(zulRHITexture* texture, float x, float y, float width, float height)
{
    zulRenderDraw::DrawTextureQuad(texture, x, y, width, height);
}
