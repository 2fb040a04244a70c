// Scalable ambient occlusion (a six-level depth pyramid, the occlusion pass,
// then the bilateral blur) and the blur passes.
#include <cstring>
#include "zulEngine/source/rendering/bind.h"

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

// Turns a depth texture into blurred ambient occlusion in the caller's target, and offers the
// blurs to other code. The occlusion pass samples a mip chain drawn from the depth, writes to a
// scratch texture and hands that to the bilateral blur through its public interface pointer; only
// the blur's final copy touches the target. The simple blur stands apart from this path. All
// passes work on the one global draw state and on scratch objects of the cache, so they set their
// own viewport and take their attachments off when done.
zulCvar r_ambientOcclusion(zulCvar::kListed, "r_ambientOcclusion", "0", "Enables ambient occlusion",
                           CVF_BOOL | CVF_ARCHIVE);
// Only reported through IsVisualizing; Apply does not look at it.
zulCvar r_visualizeAO(zulCvar::kListed, "r_visualizeAO", "0", "Show ambient occlusion results (debugging)",
                      CVF_BOOL);

// The "PostProcess_SAO" block.
struct cUniformBufferSAOParams
{
    f32 uParams1[4];
    f32 uParams2[4];
    // One entry per pyramid level, width and height in the first two floats and zero in the rest.
    // They are vec4s because std140 pads array elements to 16 bytes.
    f32 uTextureSizes[6][4];

    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        members.Add(uniformMemberInfo_s("uParams1", RUT_FLOAT, 16, 4, 1, 1));
        members.Add(uniformMemberInfo_s("uParams2", RUT_FLOAT, 16, 4, 1, 1));
        members.Add(uniformMemberInfo_s("uTextureSizes", RUT_FLOAT, 16, 4, 1, 6));
    }
};
// 16 + 16 + 6 * 16 = 128 bytes.
static_assert(sizeof(cUniformBufferSAOParams) == 128, "the block's std140 size");

// With offset 0 taken once and offsets 1 to 4 on both sides, the sum is 0.153170 + 2 * 0.423414 =
// 0.999998, so a symmetric blur with these weights keeps the overall level.
const f32 zulPostProcess::kGaussWeights[6] = {0.153170f, 0.144893f, 0.122649f, 0.092902f, 0.062970f, 0.0f};

namespace
{
zulShader s_sao("sao");
zulShader s_copyDepthMip("copyDepthMip");
zulShader s_blurH("bilateralBlur_H");
zulShader s_blurV("bilateralBlur_V");
zulShader s_simpleBlur("simpleBlur");
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferSAOParams>> s_saoBlock("PostProcess_SAO");

// Must match the length of uTextureSizes, which Apply fills by level index; a larger count would
// write past the block.
constexpr i32 kLevels = 6;

// The texture takes its size and sample count from the target. The caller detaches it again before
// the target goes back to general use.
zulRefCountPtr<zulRHITexture> AttachColour(zulRHIRenderTarget* target, zulRHIPixelFormat format, i32 filter)
{
    zulRefCountPtr<zulRHITexture> texture =
        zulRTCache::GetTexture(target->m_width, target->m_height, target->m_samples, format, filter, 1);
    target->SetAttachment(0, texture.Get(), 0, 0);
    return texture;
}

// The blur passes' state: as ResetDepthStencil, but with depth writes on.
void BlurState()
{
    zulRenderUtils::SetOpaqueRaster();
    zulRenderUtils::ResetDepthStencil();
    // Has to follow ResetDepthStencil, which would turn the writes off again.
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetDepthWrite(true));
}

class zulRenderPostProcessBlurLocal final : public zulRenderPostProcessBlur
{
public:
    // A separable blur: one horizontal and one vertical pass in place of a full two-dimensional
    // kernel. The destination is written only by the copy at the end, so an early return leaves it
    // as it was.
    void BilateralBlur(zulRHI2DTexture* destination, zulRHITexture* source, f32 stride) override
    {
        if (!destination || !source || !zulPostProcess::Usable(s_blurH) || !zulPostProcess::Usable(s_blurV))
            return;
        zulRHIState* state = zulRHI::cState;
        const i32 width = destination->m_width, height = destination->m_height;
        BlurState();
        zulRefCountPtr<zulRHIRenderTarget> horizontal = zulRTCache::GetRenderTarget(width, height);
        // Two float channels, because the vertical pass still needs the depth in green. The
        // vertical result can be RGBA8, as no later pass here reads depth from it.
        zulRefCountPtr<zulRHITexture> halfway = AttachColour(horizontal.Get(), RPF_RG16F, 2);
        state->BindRenderTargetAndClear(horizontal.Get(), 0.0f, 0.0f, 0.0f, 0.0f, 15);
        state->SetTextureUnit(0);
        state->BindTexture(source);
        Pass(s_blurH, stride, width, height);

        zulRefCountPtr<zulRHIRenderTarget> vertical = zulRTCache::GetRenderTarget(width, height);
        AttachColour(vertical.Get(), RPF_RGBA8, 2);
        state->BindRenderTargetAndClear(vertical.Get(), 0.0f, 0.0f, 0.0f, 0.0f, 15);
        state->SetTextureUnit(0);
        state->BindTexture(halfway.Get());
        Pass(s_blurV, stride, width, height);
        state->ResetViewport();
        // The copy reads the attachment, so it comes before the detaching.
        destination->CopyFrom(vertical->GetAttachment(0));
        horizontal->DetachAttachment(0);
        vertical->DetachAttachment(0);
    }

    // Shrinks with the default shader first, then blurs at the reduced size, which costs far fewer
    // pixels. Returns null when there is no source or the blur program is unusable, so callers
    // must check.
    zulRHITexture* SimpleBlur(zulRHITexture* source, i32 shift, i32 a, f32 b) override
    {
        if (!source || !zulPostProcess::Usable(s_simpleBlur))
            return nullptr;
        zulRHIState* state = zulRHI::cState;
        BlurState();
        // A 1920x1080 source with shift 2 gives 480x270.
        const i32 width = source->m_width >> shift, height = source->m_height >> shift;
        zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(width, height);
        zulRefCountPtr<zulRHITexture> small = AttachColour(target.Get(), RPF_RGBA8, 2);
        state->BindRenderTarget(target.Get(), 15);
        state->SetTextureUnit(0);
        state->BindTexture(source);
        zulRHI::cShaders->BindDefaultShader();
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, width, height));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();

        // The same target gets a second texture, since the small image is now the input and must
        // not be drawn into while it is sampled.
        target->DetachAttachment(0);
        zulRefCountPtr<zulRHITexture> blurred = AttachColour(target.Get(), RPF_RGBA8, 2);
        state->BindRenderTarget(target.Get(), 15);
        state->SetTextureUnit(0);
        state->BindTexture(small.Get());
        zulRHIShader* blur = s_simpleBlur.Get();
        blur->Bind();
        const f32 params[4] = {(f32)width, (f32)height, (f32)a, b};
        blur->SetUniformVec4("uParams", params);
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, width, height));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();
        state->ResetViewport();
        target->DetachAttachment(0);
        // The cache keeps its own reference.
        return blurred.Get();
    }

private:
    // Draws one direction. The caller has already bound the render target and put the input on
    // unit 0; the target is unbound again on return.
    static void Pass(zulShader& program, f32 stride, i32 width, i32 height)
    {
        zulRHIShader* shader = program.Get();
        shader->Bind();
        shader->SetUniformFloat("uStrides", stride);
        shader->SetUniformFloatArray("uGaussWeights", zulPostProcess::kGaussWeights, 6);
        const f32 size[2] = {(f32)width, (f32)height};
        shader->SetUniformVec2("uTextureSize", size);
        zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetViewport(0, 0, width, height));
        zulRenderDraw::DrawViewportQuad();
        zulRHI::cState->UnbindRenderTarget();
    }
};

class zulRenderPostProcessAOLocal final : public zulRenderPostProcessAO
{
public:
    // Parameters are read afresh on each call, so a setter takes effect at the next Apply.
    void Apply(zulRHI2DTexture* target, zulRHITexture* depth) override
    {
        if (r_ambientOcclusion.GetInt() <= 0 || !zulPostProcess::Usable(s_sao) ||
            !zulPostProcess::Usable(s_copyDepthMip) || !target || !depth)
            return;
        zulRHIState* state = zulRHI::cState;
        zulRenderUtils::SetOpaqueRaster();
        zulRenderUtils::ResetDepthStencil();
        state->UnbindAllTextures();

        cUniformBufferSAOParams block;
        // Leaves the unused components at zero rather than stack contents.
        std::memset(&block, 0, sizeof(block));
        // The block's order differs from the setters': turns come before intensity. The defaults
        // 6, 3, 2, 1000 are therefore uploaded as 6, 2, 3, 1000.
        const f32 params1[4] = {m_params[0], m_params[2], m_params[1], m_params[3]};
        const f32 params2[4] = {m_params[4], m_params[5], 0.0f, 0.0f};
        std::memcpy(block.uParams1, params1, sizeof(params1));
        std::memcpy(block.uParams2, params2, sizeof(params2));

        const i32 width = target->m_width, height = target->m_height;
        zulRHIShader* copyDepthMip = s_copyDepthMip.Get();
        copyDepthMip->Bind();
        zulRefCountPtr<zulRHITexture> pyramid;
        zulRefCountPtr<zulRHIRenderTarget> levels[kLevels];
        for (i32 i = 0; i < kLevels; ++i)
        {
            // Integer division rounds down as mip sizes do: 1920x1080 gives 960x540, 480x270,
            // 240x135, 120x67 and 60x33 for levels 1 to 5.
            const i32 divisor = 1 << i;
            levels[i] = zulRTCache::GetRenderTarget(width / divisor, height / divisor);
            zulRHIRenderTarget* level = levels[i].Get();
            block.uTextureSizes[i][0] = (f32)level->m_width;
            block.uTextureSizes[i][1] = (f32)level->m_height;
            // Allocated once with all its mips; each turn of the loop then attaches mip i to that
            // level's own target.
            if (i == 0)
                pyramid = zulRTCache::GetTexture(level->m_width, level->m_height, level->m_samples, RPF_R32F,
                                                 2, kLevels);
            level->SetAttachment(0, pyramid.Get(), i, 0);
            state->BindRenderTargetAndClear(level, 1.0f, 1.0f, 1.0f, 1.0f, 15);
            state->SetTextureUnit(0);
            // Level 0 has no finer level before it and passes -1.
            copyDepthMip->SetUniformInt("uMipIndex", i - 1);
            const f32 baseWidth = i == 0 ? (f32)width : (f32)level->m_width;
            const f32 baseHeight = i == 0 ? (f32)height : (f32)level->m_height;
            // Depth texels per level pixel, in floats so that uneven ratios survive. With depth
            // and target both 1920 wide, level 2 gets 1920 / 480 = 4.
            const f32 imageSize[2] = {(f32)depth->m_width / baseWidth, (f32)depth->m_height / baseHeight};
            copyDepthMip->SetUniformVec2("uImageSize", imageSize);
            // Every level samples the original depth, not the level before it, so the pyramid is
            // never read while one of its mips is being drawn.
            state->BindTexture(depth);
            state->SetDrawState(state->GetDrawState().SetViewport(0, 0, level->m_width, level->m_height));
            zulRenderDraw::DrawViewportQuad();
        }
        state->UnbindRenderTarget();

        s_sao.Get()->Bind();
        zulRefCountPtr<zulRHIRenderTarget> output = zulRTCache::GetRenderTarget(width, height);
        // The second channel carries the depth that BilateralBlur expects in green.
        zulRefCountPtr<zulRHITexture> occlusion = AttachColour(output.Get(), RPF_RG16F, 2);
        state->BindRenderTargetAndClear(output.Get(), 1.0f, 1.0f, 1.0f, 1.0f, 15);
        // Uploaded only now because the loop above fills in the level sizes.
        if (s_saoBlock.m_buffer)
            s_saoBlock.m_buffer->Update(&block, 0, 0);
        state->SetTextureUnit(0);
        state->BindTexture(pyramid.Get());
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, width, height));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();
        state->ResetViewport();
        // The targets return to the cache without the pyramid's mips attached. The local reference
        // to the occlusion texture keeps it valid for the blur after its own detaching.
        for (zulRefCountPtr<zulRHIRenderTarget>& level : levels)
            level->DetachAttachment(0);
        output->DetachAttachment(0);
        zul::cPostProcessBlur->BilateralBlur(target, occlusion.Get(), 1.0f);
    }

    bool IsEnabled() override { return r_ambientOcclusion.GetInt() == 1; }
    bool IsVisualizing() override { return r_visualizeAO.GetBool(); }
    void SetParameter1(f32 value) override { m_params[0] = value; }
    void SetParameter2(f32 value) override { m_params[1] = value; }
    void SetParameter3(f32 value) override { m_params[2] = value; }
    void SetParameter4(f32 value) override { m_params[3] = value; }
    void SetParameter5(f32 value) override { m_params[4] = value; }
    void SetParameter6(f32 value) override { m_params[5] = value; }

private:
    // In setter order, SetParameter1 being index 0. Values are stored unclamped.
    f32 m_params[6] = {6.0f, 3.0f, 2.0f, 1000.0f, 0.02f, 3.0f};
};

zulRenderPostProcessBlurLocal s_blur;
zulRenderPostProcessAOLocal s_ao;
} // namespace

zulRenderPostProcessAO* zul::cPostProcessAO = &s_ao;
zulRenderPostProcessBlur* zul::cPostProcessBlur = &s_blur;

void zulBind::PostProcessAO()
{
    Cvar_Register({&r_ambientOcclusion, &r_visualizeAO});
}
