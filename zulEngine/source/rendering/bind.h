// The start-up wiring of zul_rendering: its settings, command and statistics,
// its caches' subscriptions to the renderer's events, and the front end's
// wiring into the platform (handed to the RHI, which installs
// it once a back end exists). bind_zul_rendering() is called,
// lowest layer first, by the program's start-up (app/bindLayers.cpp) and by
// the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_rendering();

// Each file's share of the bind, called only by bind_zul_rendering.
namespace zulBind
{
void RenderHooks();
void Renderer();
void RenderView();
void RenderCommandList();
void PostProcessAO();
void PostProcessAA();
void PostProcessMotionBlur();
// The render-target cache and the geometry batcher hear the renderer's
// restart (and the cache its release of the back end's objects).
void RTCache();
void BatchedVertices();
} // namespace zulBind
