// Tile-based velocity motion blur: velocities packed per pixel, their
// maximum over a fixed 20 x 20 tile grid, the maximum of each tile's
// neighbourhood, then the reconstruction along those velocities.
#include <algorithm>
#include "zulEngine/source/rendering/bind.h"
#include <cmath>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"

// Off by default. Both Apply and IsEnabled read it at each call, so a change at run time works
// without a restart.
zulCvar r_motionBlur(zulCvar::kListed, "r_motionBlur", "0", "Enables motion blur", CVF_BOOL | CVF_ARCHIVE);
// Used as a divisor in Apply, so going from 250 to 500 halves the velocity scale. Values at or
// below zero are raised to a tiny positive number there.
zulCvar r_motionBlurShutterSpeed(
    zulCvar::kListed, "r_motionBlurShutterSpeed", "250.0",
    "Sets the motion blur shutter speed. Smaller the value, the more sensitive the blur will become",
    CVF_FLOAT | CVF_ARCHIVE);
zulCvar r_motionBlurVisualize(zulCvar::kListed, "r_motionBlurVisualize", "0",
                              "Enables debugging visualization of motion blur", CVF_BOOL);

namespace
{
zulShader s_motionBlur("motionBlur");
zulShader s_velocityPack("velocityPack");
zulShader s_tileGen("velocityTileGen");
zulShader s_tileNeighborhood("velocityTileNeighborhood");
zulShader s_visualize("motionBlurVisualize");

// The count of tiles is fixed, so their size follows the picture: 1920 x 1080 gives tiles of 96 x
// 54 texels.
constexpr i32 kTiles = 20;
// How far (in screen units) the packed velocities and the blur reach.
constexpr f32 kMaxVelocity = 0.05f;

// Cache target with a fresh texture, cleared to opaque black.
zulRefCountPtr<zulRHIRenderTarget> ClearedTarget(i32 width, i32 height, i32 filter)
{
    zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(width, height);
    zulRefCountPtr<zulRHITexture> texture =
        zulRTCache::GetTexture(width, height, target->m_samples, RPF_RGBA8, filter, 1);
    target->SetAttachment(0, texture.Get(), 0, 0);
    zulRHI::cState->BindRenderTargetAndClear(target.Get(), 0.0f, 0.0f, 0.0f, 1.0f, 15);
    return target;
}

// Turns blending and depth off for the passes that follow. TilePass does not call this itself and
// relies on the state left by the velocity pack pass.
void PassState()
{
    zulRenderUtils::SetOpaqueRaster();
    zulRenderUtils::ResetDepthStencil();
}

// Callers bind the program first, then set the uniform through this.
void Params(zulShader& program, f32 x, f32 y, f32 z, f32 w)
{
    const f32 params[4] = {x, y, z, w};
    program.Get()->SetUniformVec4("uMotionBlurParams", params);
}

// The viewport has to be set before the quad, because DrawViewportQuad takes the quad's size from
// it. The tile targets are only 20 texels wide, so a viewport left from a full-size pass would not
// match them.
void DrawInto(zulRHIRenderTarget* target)
{
    zulRHI::cState->SetDrawState(
        zulRHI::cState->GetDrawState().SetViewport(0, 0, target->m_width, target->m_height));
    zulRenderDraw::DrawViewportQuad();
}

// A pass of the program over the source's texture (unit 0) into a new
// cleared target of the size; the parameters go to uMotionBlurParams.
zulRefCountPtr<zulRHIRenderTarget> TilePass(zulShader& program, zulRHIRenderTarget* source, i32 width,
                                            i32 height, i32 filter, const f32 (&params)[4])
{
    zulRefCountPtr<zulRHIRenderTarget> target = ClearedTarget(width, height, filter);
    program.Get()->Bind();
    Params(program, params[0], params[1], params[2], params[3]);
    zulRHI::cState->SetTextureUnit(0);
    zulRHI::cState->BindTexture(source->GetAttachment(0));
    DrawInto(target.Get());
    // The target is unbound here because the next pass samples its texture.
    zulRHI::cState->UnbindRenderTarget();
    return target;
}

class zulRenderPostProcessMotionBlurLocal final : public zulRenderPostProcessMotionBlur
{
public:
    // Runs the whole chain and writes the blurred picture back into colour. Every early return
    // comes before the first target is made, so colour is then left as it was.
    void Apply(zulRHI2DTexture* colour, zulRHITexture* a, zulRHITexture* b) override
    {
        if (!r_motionBlur.GetBool() || !colour || !a || !b)
            return;
        // All programs are checked up front, so the chain cannot stop halfway with only some
        // passes drawn.
        zulShader* const programs[] = {&s_motionBlur, &s_velocityPack, &s_tileGen, &s_tileNeighborhood};
        for (zulShader* program : programs)
            if (!zulPostProcess::Usable(*program))
                return;
        // Read once, so that the shader check here and the overlay draw below agree on the same
        // value.
        const bool visualize = r_motionBlurVisualize.GetBool();
        if (visualize && !zulPostProcess::Usable(s_visualize))
            return;
        zulRHIState* state = zulRHI::cState;
        const i32 width = colour->m_width, height = colour->m_height;
        // With a shutter value of 250 and a frame of 16 ms this is (1 / 250) / 16 = 0.00025; a
        // frame of 8 ms doubles it. The lower bounds keep a zero cvar or a zero frame time from
        // dividing by zero.
        const f32 scale = (1.0f / std::max(r_motionBlurShutterSpeed.GetFloat(), 0.000001f)) /
                          std::max((f32)(FrameSeconds() * 1000.0), 0.000001f);

        zulRefCountPtr<zulRHIRenderTarget> velocity = ClearedTarget(width, height, 2);
        s_velocityPack.Get()->Bind();
        Params(s_velocityPack, scale, kMaxVelocity, kMaxVelocity, 0.0f);
        // Unit 1 is filled before unit 0, which leaves unit 0 selected for the draw.
        state->SetTextureUnit(1);
        state->BindTexture(a);
        state->SetTextureUnit(0);
        state->BindTexture(b);
        PassState();
        DrawInto(velocity.Get());
        state->UnbindRenderTarget();

        // The reduction goes one axis at a time. This pass shrinks the width to 20 columns and
        // keeps the full height. The tile width is rounded up so that 20 tiles cover the picture:
        // 1366 / 20 = 68.3 becomes 69, and 20 x 69 = 1380.
        zulRefCountPtr<zulRHIRenderTarget> rows =
            TilePass(s_tileGen, velocity.Get(), kTiles, height, 2,
                     {(f32)velocity->m_width, (f32)velocity->m_height, std::ceil((f32)width / kTiles), 0.0f});
        // Second half of the reduction: the rows shrink to 20 as well, and the last parameter
        // changes from 0 to 1 to tell the shared program which axis it handles.
        zulRefCountPtr<zulRHIRenderTarget> tiles =
            TilePass(s_tileGen, rows.Get(), kTiles, kTiles, 2,
                     {(f32)rows->m_width, (f32)rows->m_height, std::ceil((f32)height / kTiles), 1.0f});
        zulRefCountPtr<zulRHIRenderTarget> neighbourhood = TilePass(
            s_tileNeighborhood, tiles.Get(), kTiles, kTiles, 1, {kMaxVelocity, kMaxVelocity, 0.0f, 0.0f});

        // A separate target is needed because colour is sampled by this pass and cannot be drawn
        // into at the same time.
        zulRefCountPtr<zulRHIRenderTarget> result = ClearedTarget(width, height, 2);
        state->SetTextureUnit(2);
        state->BindTexture(neighbourhood->GetAttachment(0));
        state->SetTextureUnit(1);
        state->BindTexture(velocity->GetAttachment(0));
        state->SetTextureUnit(0);
        state->BindTexture(colour);
        s_motionBlur.Get()->Bind();
        Params(s_motionBlur, kMaxVelocity, kMaxVelocity, 0.0f, 0.0f);
        PassState();
        DrawInto(result.Get());
        if (visualize)
        {
            // The overlay is blended over the finished blur while the result target is still bound
            // with its viewport, so the plain quad call is enough.
            s_visualize.Get()->Bind();
            state->SetTextureUnit(0);
            state->BindTexture(neighbourhood->GetAttachment(0));
            Params(s_visualize, kMaxVelocity, kMaxVelocity, 0.0f, 0.0f);
            zulRenderUtils::SetAlphaBlend();
            zulRenderDraw::DrawViewportQuad();
        }
        state->UnbindRenderTarget();
        state->ResetViewport();
        // The copy waits until the result is no longer bound as a target.
        colour->CopyFrom(result->GetAttachment(0));
        // Undoes the SetAttachment of ClearedTarget for each of the five targets, after the copy
        // has made the last read of their textures.
        for (zulRHIRenderTarget* target :
             {velocity.Get(), rows.Get(), tiles.Get(), neighbourhood.Get(), result.Get()})
            target->DetachAttachment(0);
    }

    // Reports the cvar alone. Apply can still do nothing while this is true, for example when a
    // shader is not usable.
    bool IsEnabled() override { return r_motionBlur.GetBool(); }

private:
    // The engine's frame time; a test engine without one counts as 0.
    static double FrameSeconds() { return zul::EngineSteps().FrameSeconds(); }
};

zulRenderPostProcessMotionBlurLocal s_motionBlurObject;
} // namespace

zulRenderPostProcessMotionBlur* zul::cPostProcessMotionBlur = &s_motionBlurObject;

void zulBind::PostProcessMotionBlur()
{
    Cvar_Register({&r_motionBlur, &r_motionBlurShutterSpeed, &r_motionBlurVisualize});
}
