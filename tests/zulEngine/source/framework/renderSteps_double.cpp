// The renderer's engine steps for the engine tests, linked in place of the
// renderer's own: the engine's calls land in the trace.
#include "engine_testEnv.h"

namespace enginetest
{
// The object is built on the first call and shared by each step below and the tests. What a test
// sets in it, such as the purge hook or the cursor, stays set until something resets it.
RenderStepsDouble& RenderSteps()
{
    static RenderStepsDouble s_steps;
    return s_steps;
}
} // namespace enginetest

using enginetest::GetTrace;
using enginetest::RenderSteps;

bool zulRenderSteps::HasBackEnd()
{
    return RenderSteps().backEnd;
}

void zulRenderSteps::InitRHI()
{
    GetTrace().Add("rhiInit");
}

void zulRenderSteps::InitRenderer()
{
    GetTrace().Add("rendererInit");
    // The entry is added before this call, so whatever Init traces itself comes after
    // "rendererInit". The command object must exist by then, as it is reached through the global
    // pointer.
    zul::cRenderCommands->Init();
}

void zulRenderSteps::ReleaseResources()
{
    GetTrace().Add("renderResourcesRelease");
}

void zulRenderSteps::DestroyGlobalTextures()
{
    GetTrace().Add("globalTexturesDestroy");
}

void zulRenderSteps::ShutdownShaders()
{
    GetTrace().Add("rhiShadersShutdown");
}

void zulRenderSteps::ShutdownContext()
{
    GetTrace().Add("rhiContextShutdown");
}

void zulRenderSteps::SwapBuffers()
{
    // The main loop tests count this exact text, so a change here has to be made there too.
    GetTrace().Add("rhi:SwapBuffers");
}

void zulRenderSteps::PurgeUnused()
{
    // The hook is optional; the handshake test sets it to keep the main thread busy in the middle
    // of a frame.
    if (RenderSteps().onPurge)
        RenderSteps().onPurge();
}

zulRHITexture* zulRenderSteps::DefaultCursorTexture()
{
    return RenderSteps().defaultCursor;
}

void zulRenderSteps::BeginFrame()
{
    GetTrace().Add("rhi:BeginFrame");
}

void zulRenderSteps::EndFrame()
{
    GetTrace().Add("rhi:EndFrame");
}

void zulRenderSteps::CursorInputs(zulRHITexture*, zulCursorInputs* out)
{
    *out = RenderSteps().cursorInputs;
}

void zulRenderSteps::DrawCursorQuad(zulRHITexture*, float x, float y, float width, float height)
{
    // Only the last quad's place is kept, while the count keeps growing; the rate test compares
    // that count with the frames drawn.
    RenderSteps().cursorQuad = {x, y, width, height};
    ++RenderSteps().cursorQuads;
}
