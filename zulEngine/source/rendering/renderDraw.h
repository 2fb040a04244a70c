// Screen drawing on top of the batcher and the "RenderView" block: pixel-space
// matrices for the current viewport, one quad over the viewport (the
// post-processing passes), a texture letterboxed into the window (movies), a
// render target bound for a full-target pass; the render screen, a virtual
// screen of a chosen size fitted into the viewport with its aspect kept; and
// the shared 2D state presets. Callers bind shaders and textures themselves.
// Everything here runs where render commands run (the main thread).
//
// Usage:
//   zulRenderDraw::SetViewportOrtho();
//   zul::cBatchedVertices->AddQuad(...); zul::cBatchedVertices->DrawTriangles();
#pragma once
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/math/matrix.h"

class zulRHIRenderTarget;
class zulRHITexture;

namespace zulRenderDraw
{
// The video window's size, which the window code keeps in v_width and
// v_height; 0 for a size not set.
void WindowSize(f32& width, f32& height);
// SetOrtho(0, w, h, 0, -1, 1): x to the right, y downwards, in pixels.
zulMatrix PixelOrtho(f32 width, f32 height);
// Projection identity, model-view the pixel orthographic matrix of the
// current viewport.
void SetViewportOrtho();
// The bound texture into the window with its aspect kept, centred.
void DrawLetterboxedQuad(f32 sourceWidth, f32 sourceHeight);
// One quad over the current viewport, v flipped where render targets are
// addressed bottom-up. Depth and stencil are reset first unless the caller
// keeps its own (a pass drawn only where a stencil mask allows).
void DrawViewportQuad(bool keepDepthStencil = false);
void BindTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a);
// The engine's overlay quad of a texture (the cursor), in window pixels.
void DrawTextureQuad(zulRHITexture* texture, f32 x, f32 y, f32 width, f32 height);
} // namespace zulRenderDraw

namespace zulRenderUtils
{
// Depth test and writes off, depth function always, stencil off, stencil
// write mask 255, default stencil operations.
void ResetDepthStencil();
// Back faces culled, polygons filled.
void SetDefaultRaster();
// The default raster with blending off (the alpha function set for later
// blends): the state of the full-screen passes.
void SetOpaqueRaster();
// Source alpha, one minus source alpha.
void SetAlphaBlend();
// Binds "_white" when it has its RHI texture, else the default texture when
// that is another resource with one.
void BindWhiteTexture();
} // namespace zulRenderUtils

class zulRenderScreen
{
public:
    virtual ~zulRenderScreen() {}
    virtual void SetVirtualSize(f32 width, f32 height) = 0;
    // Window pixels to virtual units under the mapping of SetVirtualSize.
    virtual void WindowToVirtual(f32& x, f32& y) = 0;
    virtual void Reserved2() {}
    // A virtual point and size in window pixels.
    virtual void VirtualToWindow(f32& x, f32& y, f32& width, f32& height) = 0;
};

class zulRenderScreenLocal final : public zulRenderScreen
{
public:
    void SetVirtualSize(f32 width, f32 height) override;
    void WindowToVirtual(f32& x, f32& y) override;
    void VirtualToWindow(f32& x, f32& y, f32& width, f32& height) override;

    const zulMatrix& GetMatrix() const { return m_matrix; }

private:
    // Pixel offset and scale of the fitted rectangle.
    void Fit(f32& scale, f32& offsetX, f32& offsetY) const;

    f32 m_virtualWidth = 0.0f;
    f32 m_virtualHeight = 0.0f;
    f32 m_viewportWidth = 0.0f;
    f32 m_viewportHeight = 0.0f;
    zulMatrix m_matrix;
};

namespace zul
{
extern zulRenderScreen* cRenderScreen;
}
