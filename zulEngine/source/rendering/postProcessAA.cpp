// Anti-aliasing: the sample count of the multisampling modes and the FXAA
// and SMAA filter passes over the finished colour texture.
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/smaaTables.h"
#include "zulEngine/source/rendering/texture.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

// The game renderer declares its own cvar of this name; lookups by name find
// the one registered last, and the engine's binds run before the game's, so
// this one keeps its default unless set directly.
static zulCvar r_antialiasing(zulCvar::kListed, "r_antialiasing", "0", "Sets a antialiasing mode",
                              CVF_INT | CVF_ARCHIVE);

namespace
{
// A lookup texture of the SMAA blending-weight pass: one of the program's
// constant tables, uploaded under its name, by which the texture manager
// finds it.
struct SMAATable
{
    const char* name;
    const u8* texels;
    i32 width, height;
    zulRHIPixelFormat format;
};
constexpr SMAATable kAreaTable{"_areaTex", zulSMAATables::kArea, zulSMAATables::kAreaWidth,
                               zulSMAATables::kAreaHeight, RPF_RG8};
constexpr SMAATable kSearchTable{"_searchTex", zulSMAATables::kSearch, zulSMAATables::kSearchWidth,
                                 zulSMAATables::kSearchHeight, RPF_R8};

template <const SMAATable& kTable> class zulSMAATableTexture : public zulTextureRenderResource
{
public:
    explicit zulSMAATableTexture(const char* = nullptr) {}
    void InitRHI() override
    {
        SetName(kTable.name);
        zul::cTextureManager->AddTexture(m_name.CStr(), this);
        InitFromData(kTable.texels, kTable.width, kTable.height, kTable.format, 1, 1, 1);
    }
};

zulGlobalTexturePtr<zulGlobalRenderResource<zulSMAATableTexture<kAreaTable>>> s_areaTexture(nullptr);
zulGlobalTexturePtr<zulGlobalRenderResource<zulSMAATableTexture<kSearchTable>>> s_searchTexture(nullptr);

zulShader s_fxaa("fxaa");
zulShader s_fxaaFast("fxaa_fast");
zulShader s_smaaEdges("SMAA/SMAA_edgeDetection");
zulShader s_smaaWeights("SMAA/SMAA_blendWeights");
zulShader s_smaaBlend("SMAA/SMAA_neighborhoodBlending");

// A filtered colour texture for a target of the cache.
zulRefCountPtr<zulRHITexture> AttachColour(zulRHIRenderTarget* target, zulRHIPixelFormat format, i32 filter)
{
    zulRefCountPtr<zulRHITexture> texture =
        zulRTCache::GetTexture(target->m_width, target->m_height, target->m_samples, format, filter, 1);
    target->SetAttachment(0, texture.Get(), 0, 0);
    return texture;
}

class zulRenderPostProcessAALocal final : public zulRenderPostProcessAA
{
public:
    bool IsMultisampled() override { return m_bMultisampled; }

    i32 GetSampleCount() override
    {
        m_bMultisampled = false;
        const i32 mode = r_antialiasing.GetInt();
        if (mode < 1 || mode > 4)
            return 0;
        m_bMultisampled = true;
        return 1 << mode;
    }

    void ApplyFXAA(zulRHI2DTexture* texture, bool fast) override
    {
        zulRHIState* state = zulRHI::cState;
        const i32* viewport = state->GetViewport();
        zulShader& program = fast ? s_fxaaFast : s_fxaa;
        if (!viewport || !texture || !zulPostProcess::Usable(program))
            return;
        const i32 width = viewport[2], height = viewport[3];
        state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
        program.Get()->Bind();
        zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(width, height);
        zulRefCountPtr<zulRHITexture> result = AttachColour(target.Get(), RPF_RGBA8, 1);
        state->BindRenderTargetAndClear(target.Get(), 0.0f, 0.0f, 0.0f, 0.0f, 15);
        state->SetTextureUnit(0);
        state->BindTexture(texture);
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, texture->m_width, texture->m_height));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();
        texture->CopyFrom(target->GetAttachment(0));
        target->DetachAttachment(0);
    }

    // The edge pass also marks in the stencil every pixel the blend can
    // change: those on an edge, and those next to a contrast that may be a
    // neighbour's edge. The weights and blend passes run on marked pixels
    // only; elsewhere the cleared weights (none) and the copied picture stand,
    // as those passes would have left them. Most of a picture lies on no
    // edge, and a software rasteriser drops a block whose pixels all fail the
    // stencil test before running the program, where the program's own early
    // return still costs every statement.
    void ApplySMAA(zulRHI2DTexture* texture) override
    {
        if (!zulPostProcess::Usable(s_smaaEdges) || !zulPostProcess::Usable(s_smaaWeights) ||
            !zulPostProcess::Usable(s_smaaBlend) || !texture)
            return;
        zulRHIState* state = zulRHI::cState;
        const i32* viewport = state->GetViewport();
        if (!viewport)
            return;
        const i32 width = viewport[2], height = viewport[3];
        const f32 rtSize[4] = {1.0f / (f32)width, 1.0f / (f32)height, (f32)width, (f32)height};
        zulRenderUtils::SetOpaqueRaster();
        zulRenderUtils::ResetDepthStencil();
        zulRefCountPtr<zulRHIRenderTarget> target = MaskedTarget(width, height);

        zulRefCountPtr<zulRHITexture> edgeTexture = AttachColour(target.Get(), RPF_RGBA8, 1);
        zulRenderDraw::BindTargetAndClear(target.Get(), 0.0f, 0.0f, 0.0f, 0.0f);
        zulRHIShader* smaaEdges = s_smaaEdges.Get();
        smaaEdges->Bind();
        smaaEdges->SetUniformVec4("uRTSize", rtSize);
        state->SetTextureUnit(0);
        state->BindTexture(texture);
        state->SetDrawState(state->GetDrawState().SetStencilTestEnabled(true).SetStencilState(
            RHICMP_ALWAYS, RHICMP_ALWAYS, 1, 255, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_REPLACE,
            RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_REPLACE));
        zulRenderDraw::DrawViewportQuad(true);
        state->UnbindRenderTarget();

        zulRefCountPtr<zulRHITexture> weightTexture = AttachColour(target.Get(), RPF_RGBA8, 1);
        state->BindRenderTarget(target.Get(), 15);
        state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 0.0f));
        state->Clear(RHICLEAR_COLOR);
        zulRHIShader* smaaWeights = s_smaaWeights.Get();
        smaaWeights->Bind();
        smaaWeights->SetUniformVec4("uRTSize", rtSize);
        state->SetTextureUnit(2);
        BindLookup("_areaTex");
        state->SetTextureUnit(1);
        BindLookup("_searchTex");
        state->SetTextureUnit(0);
        state->BindTexture(edgeTexture.Get());
        state->SetDrawState(state->GetDrawState().SetStencilState(
            RHICMP_EQUAL, RHICMP_EQUAL, 1, 255, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP,
            RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP));
        zulRenderDraw::DrawViewportQuad(true);
        state->UnbindRenderTarget();
        edgeTexture.Release();

        zulRefCountPtr<zulRHITexture> output = AttachColour(target.Get(), RPF_RGBA8, 1);
        output->As2D()->CopyFrom(texture);
        zulRHIShader* smaaBlend = s_smaaBlend.Get();
        smaaBlend->Bind();
        smaaBlend->SetUniformVec4("uRTSize", rtSize);
        state->BindRenderTarget(target.Get(), 15);
        state->SetTextureUnit(1);
        state->BindTexture(weightTexture.Get());
        state->SetTextureUnit(0);
        state->BindTexture(texture);
        state->SetDrawState(state->GetDrawState().SetViewport(0, 0, texture->m_width, texture->m_height));
        zulRenderDraw::DrawViewportQuad(true);
        state->UnbindRenderTarget();
        zulRenderUtils::ResetDepthStencil();
        texture->CopyFrom(output.Get());
        target->DetachAttachment(0);
    }

    void Apply(zulRHI2DTexture* texture) override
    {
        if (m_bMultisampled)
            return;
        switch (r_antialiasing.GetInt())
        {
            case 5:
                ApplyFXAA(texture, false);
                break;
            case 6:
                ApplyFXAA(texture, true);
                break;
            case 7:
                ApplySMAA(texture);
                break;
            default:
                break;
        }
    }

    i32 GetMode() override { return r_antialiasing.GetInt(); }

private:
    static void BindLookup(const char* name);
    static zulRefCountPtr<zulRHIRenderTarget> MaskedTarget(i32 width, i32 height);

    bool m_bMultisampled = false;
};

zulRenderPostProcessAALocal s_aa;
} // namespace

zulRenderPostProcessAA* zul::cPostProcessAA = &s_aa;

void zulBind::PostProcessAA()
{
    Cvar_Register({&r_antialiasing});
}

bool zulPostProcess::Usable(zulShader& program)
{
    zulRHIShader* shader = program.Get();
    return shader && !shader->m_bError;
}

// A target of the cache with depth and stencil buffers (the stencil holds
// the edge pass's marks), colour attachments taken off.
zulRefCountPtr<zulRHIRenderTarget> zulRenderPostProcessAALocal::MaskedTarget(i32 width, i32 height)
{
    const zulRenderTargetCacheKey key = {width, height, 1, RHICLEAR_ALL, 0};
    zulRHIRenderTarget* target = zulRTCache::FindRenderTarget(key);
    if (target)
    {
        for (i32 i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
            target->DetachAttachment(i);
        return zulRefCountPtr<zulRHIRenderTarget>(target);
    }
    target = zulRHI::cState->CreateRenderTarget(width, height, RHICLEAR_ALL, 1);
    zulRefCountPtr<zulRHIRenderTarget> result(target);
    zulRTCache::AddRenderTarget(key, target);
    return result;
}

// The lookup textures bind as texture resources do: the default texture
// while one has no RHI texture (or is not registered).
void zulRenderPostProcessAALocal::BindLookup(const char* name)
{
    zulTextureRenderResource* lookup =
        zul::cTextureManager ? zul::cTextureManager->FindTexture(name) : nullptr;
    if (lookup)
        lookup->Bind();
    else if (zulTextures::Default() && zulTextures::Default()->m_texture)
        zulRHI::cState->BindTexture(zulTextures::Default()->m_texture.Get());
}
