// Fills the game loop's renderer, atlas and bitmap-cache slots.
#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdVoxManager.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rhi/rhi.h"

extern zulCvar r_sprite_blend;

namespace
{
template <class F> void GpuStep(F&& work)
{
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue(std::forward<F>(work));
    else
        work();
}
} // namespace

void vd::RunOnMainThread(void (*fn)())
{
    GpuStep([fn] { fn(); });
}

void vd::InstallRendererHooks()
{
    vdGameHooks& h = vd::GameHooks();
    h.rendererBeginFrame = [] { vd::cRenderer->BeginFrame(); };
    h.rendererFrameState = []
    {
        GpuStep(
            []
            {
                if (!zulRHI::cState)
                    return;
                zulRHI::cState->SetCullMode(RHICULL_BACK);
                zulRHI::cState->SetCullEnabled(true);
            });
    };
    h.rendererEndFrameState = []
    {
        GpuStep(
            []
            {
                if (zulRHI::cState)
                    zulRHI::cState->SetTextureUnit(0);
            });
    };
    h.rendererUploadClusters = [] { vd::cRenderer->UploadClusters(); };
    h.rendererDrawChangedViews = [] { vd::cRenderer->DrawChangedViews(); };
    h.atlasClear = [] { vd::cAtlas->Clear(); };
    h.atlasResetTemp = [] { vd::cAtlas->ResetTemp(); };
    h.bmcacheReset = [] { vd::cBMCache->Reset(); };
    h.bmcacheResetFrameBlock = [] { vd::cBMCache->Reset(); };
    h.spriteBlendEnabled = [] { return r_sprite_blend.GetBool(); };
    // The mission's models, voxel objects and star field, built by the
    // mission load, get their GPU buffers (each a render command when
    // recorded) before the load's scratch memory is purged.
    h.gpuUploadMissionResources = []
    {
        vd::cModelManager->UploadAll();
        vd::cVoxManager->UploadAll();
        vd::cStarManager->Upload();
    };
    vd::InstallStarHooks();
    vd::InstallVoxHooks();
    vd::InstallModelHooks();
}
