// The front-end scenes.
#include "frontEndScenes.h"

#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
const u8 kWhite[4] = {255, 255, 255, 255};

// Brings the window to a known state for 2D drawing. The target is unbound first so that the
// viewport and the clear apply to the window, and the scissor goes off before Clear because it
// could limit the cleared area. Blending is off so that drawn colours replace what is there.
void Begin2D(i32 width, i32 height)
{
    zulRHIState* state = zulRHI::cState;
    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetViewport(0, 0, width, height));
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    state->Clear(RHICLEAR_ALL);
    zulRenderDraw::SetViewportOrtho();
    zulRHI::cShaders->BindDefaultShader();
    zulRenderUtils::SetDefaultRaster();
    zulRenderUtils::ResetDepthStencil();
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetTextureUnit(0);
}
} // namespace

std::vector<zulScenePixel> zulScenes::WhiteQuadOnBlack(i32 width, i32 height)
{
    Begin2D(width, height);
    zul::cTextureManager->FindTexture("_white")->Bind();
    zul::cBatchedVertices->AddQuad(0.0f, 0.0f, 0.0f, (f32)width / 2.0f, (f32)height, 0.0f, 0.0f, 1.0f, 1.0f,
                                   kWhite);
    zul::cBatchedVertices->DrawTriangles();
    // The samples lie in the middle of each half, away from the edge between them: at 64 by 64
    // they are (16, 32) and (48, 32).
    return {{width / 4, height / 2, {255, 255, 255, 255}}, {width * 3 / 4, height / 2, {0, 0, 0, 255}}};
}

std::vector<zulScenePixel> zulScenes::RenderTargetToWindow(i32 width, i32 height)
{
    zulRefCountPtr<zulRHITexture> colour = zulRTCache::GetTexture(width, height, 1, RPF_RGBA8, 2, 1);
    zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(width, height);
    target->SetAttachment(0, colour.Get(), 0, 0);
    zulRenderDraw::BindTargetAndClear(target.Get(), 1.0f, 0.0f, 0.0f, 1.0f);
    // Leaves the target and clears the window to black, so any red seen later must come through
    // the texture. The texture is bound afterwards, once unit 0 is selected.
    Begin2D(width, height);
    zulRHI::cState->BindTexture(colour.Get());
    zulRenderDraw::DrawViewportQuad();
    // Opposite corners show that the quad reaches the whole window.
    return {{0, 0, {255, 0, 0, 255}}, {width - 1, height - 1, {255, 0, 0, 255}}};
}

zulRenderView zulScenes::UploadFixedView(i32 width, i32 height)
{
    zulRenderView view;
    view.width = (f32)width;
    view.height = (f32)height;
    view.aspect = (f32)width / (f32)height;
    view.fov = 90.0f;
    view.zNear = 0.01f;
    view.zFar = 64.0f;
    view.focalY = 1.0f;
    // At 90 degrees tan(fov / 2) is 1, so focalY is 1 and focalX equals the aspect, 1.333 for 640
    // by 480.
    view.focalX = view.aspect;
    view.eyePosition = zulVec3(1.0f, 2.0f, 3.0f);
    view.SetupProjection();
    view.modelView.RotateZ(0.5f);
    view.modelView.m[12] = -1.0f;
    view.modelView.m[13] = -2.0f;
    view.modelView.m[14] = -3.0f;
    view.rotation.RotateZ(0.5f);
    // Needs the finished projection and model-view, translation included. Later changes to either
    // would not reach clip.
    view.clip = view.modelView * view.projection;
    view.Update();
    return view;
}
