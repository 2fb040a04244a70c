// Screen drawing, the render screen and the 2D state presets.
#include "zulEngine/source/rendering/renderDraw.h"

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/texture.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
zulRenderScreenLocal s_renderScreen;

const u8 kWhite[4] = {255, 255, 255, 255};

// An empty batch issues no draw call.
void DrawBatch()
{
    if (zul::cBatchedVertices->GetVertexCount() != 0)
        zul::cBatchedVertices->DrawTriangles();
}
} // namespace

zulRenderScreen* zul::cRenderScreen = &s_renderScreen;

// Passing height as the bottom and 0 as the top is what turns y downwards: pixel (0, 0) maps to
// clip (-1, 1) and (width, height) to (1, -1).
zulMatrix zulRenderDraw::PixelOrtho(f32 width, f32 height)
{
    zulMatrix m;
    m.SetOrtho(0.0f, width, height, 0.0f, -1.0f, 1.0f);
    return m;
}

// Looks the cvars up by name at each call, so a resize is seen at once. Callers must be ready for
// 0.
void zulRenderDraw::WindowSize(f32& width, f32& height)
{
    zulCvar* w = Cvar_Find("v_width");
    zulCvar* h = Cvar_Find("v_height");
    width = w ? (f32)w->GetInt() : 0.0f;
    height = h ? (f32)h->GetInt() : 0.0f;
}

// Elements 2 and 3 of the viewport are its width and height. Without a viewport the matrices stay
// as they were.
void zulRenderDraw::SetViewportOrtho()
{
    const i32* viewport = zulRHI::cState->GetViewport();
    if (!viewport)
        return;
    zulRenderView::WriteScreenMatrices(zulMatrix(), PixelOrtho((f32)viewport[2], (f32)viewport[3]));
}

void zulRenderDraw::DrawLetterboxedQuad(f32 sourceWidth, f32 sourceHeight)
{
    f32 W, H;
    WindowSize(W, H);
    // Also keeps the aspect divisions below away from zero.
    if (W <= 0.0f || H <= 0.0f || sourceWidth <= 0.0f || sourceHeight <= 0.0f)
        return;
    // Both guards must be constructed before the matrices are written, and they live until after
    // the draw.
    zulScopedProjection keepProjection;
    zulScopedModelView keepModelView;
    zulRenderView::WriteScreenMatrices(zulMatrix(), PixelOrtho(W, H));
    f32 width, height;
    // A window wider than the source is filled in height, else in width. A 640 x 480 source in
    // 1920 x 1080 compares 1.78 with 1.33, so height is 1080, width is 1080 * 640 / 480 = 1440 and
    // x is 240. A 1920 x 1080 source in 1024 x 768 gets 1024 x 576 with y at 96.
    if (W / H > sourceWidth / sourceHeight)
    {
        height = H;
        width = H * sourceWidth / sourceHeight;
    }
    else
    {
        width = W;
        height = W * sourceHeight / sourceWidth;
    }
    const f32 x = W > width ? (W - width) / 2.0f : 0.0f;
    const f32 y = H > height ? (H - height) / 2.0f : 0.0f;
    zul::cBatchedVertices->AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, kWhite);
    DrawBatch();
}

// Draws with whatever shader, textures and blending are bound. The quad covers the viewport's
// size, so the viewport must be set before the call.
void zulRenderDraw::DrawViewportQuad(bool keepDepthStencil)
{
    zulRHIState* state = zulRHI::cState;
    const i32* viewport = state->GetViewport();
    if (!viewport)
        return;
    const f32 w = (f32)viewport[2], h = (f32)viewport[3];
    zulScopedProjection keepProjection;
    zulScopedModelView keepModelView;
    zulRenderView::WriteScreenMatrices(zulMatrix(), PixelOrtho(w, h));
    const bool flip = zulRHI::cCtx && zulRHI::cCtx->IsOpenGL();
    // On OpenGL v runs from 1 at the top to 0 at the bottom, on other backends from 0 to 1.
    zul::cBatchedVertices->AddQuad(0.0f, 0.0f, 0.0f, w, h, 0.0f, flip ? 1.0f : 0.0f, 1.0f, flip ? 0.0f : 1.0f,
                                   kWhite);
    // Culling is turned off so the quad shows whichever way it winds. This replaces the culling a
    // preset such as SetOpaqueRaster has set, and it stays off afterwards.
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false).SetCullMode(0).SetPolygonMode(0));
    if (!keepDepthStencil)
        zulRenderUtils::ResetDepthStencil();
    DrawBatch();
}

// The target must not be null, as its size is read here. The scissor is set to the full target so
// that a smaller rectangle from earlier drawing cannot clip the pass.
void zulRenderDraw::BindTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a)
{
    zulRHIState* state = zulRHI::cState;
    state->BindRenderTargetAndClear(target, r, g, b, a, 15);
    state->SetDrawState(state->GetDrawState()
                            .SetViewport(0, 0, target->m_width, target->m_height)
                            .SetScissorEnabled(true)
                            .SetScissorRect(0, 0, target->m_width, target->m_height));
}

// Sets shader, raster, blending and matrices itself and leaves them set, unlike the two quads
// above, which hold scoped guards for the matrices.
void zulRenderDraw::DrawTextureQuad(zulRHITexture* texture, f32 x, f32 y, f32 width, f32 height)
{
    zulRHIState* state = zulRHI::cState;
    if (!state)
        return;
    SetViewportOrtho();
    if (zulRHI::cShaders)
        zulRHI::cShaders->BindDefaultShader();
    zulRenderUtils::SetDefaultRaster();
    zulRenderUtils::SetAlphaBlend();
    zulRenderUtils::ResetDepthStencil();
    state->SetTextureUnit(0);
    state->BindTexture(texture);
    zul::cBatchedVertices->AddQuad(x, y, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, kWhite);
    DrawBatch();
}

// ---------------------------------------------------------------------------

void zulRenderUtils::ResetDepthStencil()
{
    zulRHIState* state = zulRHI::cState;
    // Each preset here reads the current draw state, changes the named fields and sets it again,
    // so fields it does not name keep their values.
    state->SetDrawState(state->GetDrawState()
                            .SetDepthTestEnabled(false)
                            .SetDepthWrite(false)
                            .SetDepthFunc(RHICMP_ALWAYS)
                            .SetStencilTestEnabled(false)
                            .SetStencilWriteMask(255)
                            .SetStencilState(RHICMP_ALWAYS, RHICMP_ALWAYS, 0, 255, RHISTENCIL_KEEP,
                                             RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP,
                                             RHISTENCIL_KEEP, RHISTENCIL_KEEP));
}

// Leaves blending untouched, so callers that need it on or off must set it as well.
void zulRenderUtils::SetDefaultRaster()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(
        state->GetDrawState().SetCullEnabled(true).SetCullMode(RHICULL_BACK).SetPolygonMode(0));
}

void zulRenderUtils::SetOpaqueRaster()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(
        state->GetDrawState()
            .SetCullEnabled(true)
            .SetCullMode(RHICULL_BACK)
            .SetPolygonMode(0)
            .SetBlendEnabled(false)
            .SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO));
}

// Binds to the texture unit selected at the time. When neither resource has an RHI texture, the
// unit keeps what it had.
void zulRenderUtils::BindWhiteTexture()
{
    zulTextureRenderResource* white = zulTextures::White();
    zulTextureRenderResource* fallback = zulTextures::Default();
    if (white && white->GetRHITexture())
        zulRHI::cState->BindTexture(white->GetRHITexture());
    else if (fallback && fallback != white && fallback->GetRHITexture())
        zulRHI::cState->BindTexture(fallback->GetRHITexture());
}

// The alpha channel uses the same factors as colour, so drawing alpha 0.5 over an opaque target
// leaves 0.5 * 0.5 + 1 * 0.5 = 0.75 in it.
void zulRenderUtils::SetAlphaBlend()
{
    zulRHIState* state = zulRHI::cState;
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true).SetBlendFunc(
        RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA));
}

// ---------------------------------------------------------------------------

void zulRenderScreenLocal::SetVirtualSize(f32 width, f32 height)
{
    m_virtualWidth = width;
    m_virtualHeight = height;
    // The viewport size is captured here and reused by Fit, so a changed viewport needs another
    // call before points are converted.
    const i32* viewport = zulRHI::cState ? zulRHI::cState->GetViewport() : nullptr;
    m_viewportWidth = viewport ? (f32)viewport[2] : 0.0f;
    m_viewportHeight = viewport ? (f32)viewport[3] : 0.0f;
    const f32 W = m_viewportWidth, H = m_viewportHeight;
    m_matrix = zulRenderDraw::PixelOrtho(W, H);
    const f32 sx = W / width, sy = H / height;
    // The smaller ratio lets the whole virtual screen fit. For 640 x 480 in 1920 x 1080 the ratios
    // are 3 and 2.25, so 2.25 is used and the picture is 1440 pixels wide.
    const f32 s = sx < sy ? sx : sy;
    // These are the x and y columns of the matrix; the translation is kept out of the scaling and
    // adjusted separately below.
    for (int i : {0, 1, 2, 4, 5, 6})
        m_matrix.m[i] *= s;
    // Centres the picture in clip units. In the example the shift is 1 - 2.25 / 3 = 0.25, which
    // over half of 1920 is 240 pixels, the same offset Fit returns. The other branch subtracts
    // because clip y points up while pixel y points down.
    if (sy < sx)
        m_matrix.m[12] += 1.0f - sy / sx;
    else
        m_matrix.m[13] -= 1.0f - sx / sy;
    zulRenderView::WriteScreenMatrices(zulMatrix(), m_matrix);
}

// Repeats the mapping of SetVirtualSize in pixels. That call must come first with sizes other than
// zero, since both are divisors here.
void zulRenderScreenLocal::Fit(f32& scale, f32& offsetX, f32& offsetY) const
{
    const f32 sx = m_viewportWidth / m_virtualWidth, sy = m_viewportHeight / m_virtualHeight;
    scale = sx < sy ? sx : sy;
    offsetX = sy < sx ? (m_viewportWidth - m_virtualWidth * scale) / 2.0f : 0.0f;
    offsetY = sy < sx ? 0.0f : (m_viewportHeight - m_virtualHeight * scale) / 2.0f;
}

void zulRenderScreenLocal::WindowToVirtual(f32& x, f32& y)
{
    f32 s, ox, oy;
    Fit(s, ox, oy);
    // The scale is 0 when no viewport was known; the point is then left unchanged instead of
    // dividing by zero.
    if (s == 0.0f)
        return;
    // With scale 2.25 and offset 240, window x 240 becomes 0 and 1680 becomes 640. Points in the
    // side bars are not clamped and fall outside 0 to 640.
    x = (x - ox) / s;
    y = (y - oy) / s;
}

void zulRenderScreenLocal::VirtualToWindow(f32& x, f32& y, f32& width, f32& height)
{
    f32 s, ox, oy;
    Fit(s, ox, oy);
    // The inverse of WindowToVirtual: x 320 becomes 320 * 2.25 + 240 = 960. Width and height are
    // only scaled, as an offset has no meaning for a size.
    x = x * s + ox;
    y = y * s + oy;
    width *= s;
    height *= s;
}
