// The renderer's steps in the engine's start-up, frame and shutdown, which
// the engine calls directly. A program without a graphics back end has no
// RHI: the engine asks HasBackEnd and then runs its own minimal steps.
//
// They live in engineSteps.cpp and nothing else there: the engine's tests
// link their own definitions of these functions in its place.
#pragma once

class zulRHITexture;

// What the software cursor needs to know each frame.
struct zulCursorInputs
{
    int mouseX;
    int mouseY;
    int windowHeight;
    int textureWidth;
    int textureHeight;
};

namespace zulRenderSteps
{
// True once a back end has registered (the front end's wiring is installed).
bool HasBackEnd();

// Start-up, in the engine's Init order (main thread): the RHI picks and
// starts a back end, then the renderer sets up its command frames,
// broadcasts "OnInit" and creates its resources.
void InitRHI();
void InitRenderer();

// Shutdown, in the engine's Shutdown order (main thread). ReleaseResources
// releases every render resource's RHI objects and broadcasts
// "OnRHIRelease".
void ReleaseResources();
void DestroyGlobalTextures();
void ShutdownShaders();
void ShutdownContext();

// Main loop (main thread): presents the finished frame; frees the textures
// and render targets nothing used lately.
void SwapBuffers();
void PurgeUnused();
// The default cursor image's texture; null while it has none.
zulRHITexture* DefaultCursorTexture();

// Frame work, where render commands run.
void BeginFrame();
void EndFrame();
void CursorInputs(zulRHITexture* texture, zulCursorInputs* out);
void DrawCursorQuad(zulRHITexture* texture, float x, float y, float width, float height);
} // namespace zulRenderSteps
