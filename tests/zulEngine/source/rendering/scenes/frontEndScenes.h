// Front-end scenes: small drawings made only through the rendering front end
// (batcher, screen drawing, render-target cache, global textures, render
// view) over whatever back end is current in the zulRHI globals. The
// recording back end checks their calls; each real back end's tests run the
// same scenes, read the back buffer and compare the expected pixels.
//
// Usage (after zulRenderer::OnInit on the back end, on the main thread):
//   std::vector<zulScenePixel> expect = zulScenes::WhiteQuadOnBlack(64, 64);
//   zulRHI::cState->ReadBackBuffer(pixels);   // then compare
#pragma once
#include <vector>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rendering/renderView.h"

struct zulScenePixel
{
    i32 x, y;
    u8 rgba[4];
};

namespace zulScenes
{
// Clears the window to black and draws "_white" over its left half.
std::vector<zulScenePixel> WhiteQuadOnBlack(i32 width, i32 height);
// Clears a cached render target to red, then draws its texture over the
// whole window through the viewport quad.
std::vector<zulScenePixel> RenderTargetToWindow(i32 width, i32 height);
// A fixed camera (fov 90, aspect 4:3, near 0.01, far 64, eye (1, 2, 3))
// uploaded into "RenderView"; returns the view it used.
zulRenderView UploadFixedView(i32 width, i32 height);
} // namespace zulScenes
