// Fills the game shell's table of the presentation (vdPresentHooks).
#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdUICoords.h"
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

namespace
{
void FrameState()
{
    GpuStep(
        []
        {
            if (!zulRHI::cState)
                return;
            zulRHI::cState->SetCullMode(RHICULL_BACK);
            zulRHI::cState->SetCullEnabled(true);
        });
}

void EndFrameState()
{
    GpuStep(
        []
        {
            if (zulRHI::cState)
                zulRHI::cState->SetTextureUnit(0);
        });
}

// The mission's models, voxel objects and star field, built by the mission
// load, get their GPU buffers (each a render command when recorded) before
// the load's scratch memory is purged.
void UploadMissionResources()
{
    vd::cModelManager->UploadAll();
    vd::cVoxManager->UploadAll();
    vd::cStarManager->Upload();
}

void HideSlicesForFrame(bool paused)
{
    if (paused)
        vd::cSlices->Hide(1);
    else
        vd::cSlices->HideAll();
    vd::cSlices->SetScroll(0, 0);
}

// A wide picture (the splash) is fitted whole into the window with its own
// aspect; any other background keeps the layout's placement, which scales
// the wide menu art to the window's height around the page.
void ShowResourceBitmap(i32 slice, u32 ref, bool wide)
{
    if (slice < 0 || slice >= vdSliceSetLocal::SLICE_COUNT)
        return;
    vd::cSlices->SetAxisUnits(slice, 0, wide ? 3 : 0, 0);
    const i32 b = vd::cSlices->Slice(slice).source;
    if (b < vdSliceSetLocal::BITMAP_COUNT)
        vd::cSlices->SetResourceBitmap(b, (i32)ref);
    vd::cSlices->Show(slice);
}

bool PointInElement(int element, int x, int y)
{
    return vdUICoords::PointInElement(element, vdUICoords::LayoutToWindow({(i16)x, (i16)y}));
}

bool ElementScreenRect(int element, int* x, int* y, int* w, int* h)
{
    if (element < 0 || element >= vdUICoords::REGION_COUNT)
        return false;
    vdUIRect window;
    vdUICoords::GetElementRect(element, window);
    const vdUIRect r = vdUICoords::WindowToLayout(window);
    *x = r.x0;
    *y = r.y0;
    *w = r.x1 - r.x0;
    *h = r.y1 - r.y0;
    return true;
}
} // namespace

void vd::FillPresentHooks()
{
    vdPresentHooks& h = vd::PresentHooks();
    h.rendererBeginFrame = [] { vd::cRenderer->BeginFrame(); };
    h.rendererFrameState = &FrameState;
    h.rendererEndFrameState = &EndFrameState;
    h.rendererUploadClusters = [] { vd::cRenderer->UploadClusters(); };
    h.rendererDrawChangedViews = [] { vd::cRenderer->DrawChangedViews(); };
    h.paletteStartFrameBlock = [] { vd::cPalette->StartFrameBlock(); };
    h.paletteSwapFrameBlocks = [] { vd::cPalette->SwapFrameBlocks(); };
    h.paletteSelectRenderBlock = &vd::SelectPaletteRenderBlock;
    h.paletteSelectShadeSet = [] { vd::cPalette->SelectShadeSet(); };
    h.atlasClear = [] { vd::cAtlas->Clear(); };
    h.atlasResetTemp = [] { vd::cAtlas->ResetTemp(); };
    h.bmcacheReset = [] { vd::cBMCache->Reset(); };
    h.bmcacheResetFrameBlock = [] { vd::cBMCache->Reset(); };
    h.slicesFlipBuffers = [] { vd::cSlices->FlipBuffers(); };
    h.slicesHideForFrame = &HideSlicesForFrame;
    h.slicesUpdateTextures = [] { vd::cSlices->UpdateTextures(); };
    h.slicesComposite = [] { vd::cSlices->Composite(); };
    h.uiCoordsSetAnchor = &vdUICoords::SetAnchor;
    h.uiCoordsSetWindowSize = &vdUICoords::SetWindowSize;
    h.uiCoordsRefresh = &vdUICoords::Refresh;
    h.uiCoordsScaleChanged = &vdUICoords::ScaleChanged;
    // Its GPU buffers follow in the mission's upload step, as the voxels'
    // and the models'.
    h.modelsLoadAll = [] { vd::cModelManager->LoadAll(zulTag_Mission); };
    h.voxelsLoadAll = [] { vd::cVoxManager->LoadAll(zulTag_Mission); };
    h.starsBuild = [] { vd::cStarManager->Build(zulTag_Mission); };
    h.gpuUploadMissionResources = &UploadMissionResources;
    h.uiPointInElement = &PointInElement;
    h.uiElementScreenRect = &ElementScreenRect;
    h.uiUploadSliceBitmap = [](int b, const GfxBitmap* bitmap) { vd::cSlices->UploadBitmap(b, bitmap); };
    h.slicesShowResourceBitmap = &ShowResourceBitmap;
    h.slicesShowSlice = [](i32 slice) { vd::cSlices->Show(slice); };
    h.slicesHideSlice = [](i32 slice) { vd::cSlices->Hide(slice); };
    h.spriteBlendEnabled = [] { return r_sprite_blend.GetBool(); };
}
