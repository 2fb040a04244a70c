// The presentation's steps for the game shell (see vdPresentSteps.h).
#include "source/present/vdPresentSteps.h"

#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdUICoords.h"
#include "source/present/vdVoxManager.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rhi/rhi.h"

void vdPresent::RendererBeginFrame()
{
    vd::cRenderer->BeginFrame();
}

void vdPresent::RendererFrameState()
{
    // zulRHI::cState is touched only inside the work handed over here, and its null test sits
    // there too, so the state is looked at when the work runs and not when this step is called.
    vd::RunOnMainThread(
        []
        {
            if (!zulRHI::cState)
                return;
            // Starts from the current draw state, so only the two culling settings change and the
            // blend, depth and viewport settings stay as they were.
            zulRHI::cState->SetDrawState(
                zulRHI::cState->GetDrawState().SetCullMode(RHICULL_BACK).SetCullEnabled(true));
        });
}

void vdPresent::RendererEndFrameState()
{
    vd::RunOnMainThread(
        []
        {
            // The palette programs leave unit 1 current. Going back to unit 0 lets later code that
            // binds a texture without choosing a unit reach unit 0.
            if (zulRHI::cState)
                zulRHI::cState->SetTextureUnit(0);
        });
}

void vdPresent::RendererUploadClusters()
{
    vd::cRenderer->UploadClusters();
}

// Goes after RendererUploadClusters, since the views draw from the geometry that step uploads.
void vdPresent::RendererDrawChangedViews()
{
    vd::cRenderer->DrawChangedViews();
}

void vdPresent::PaletteStartFrameBlock()
{
    vd::cPalette->StartFrameBlock();
}

void vdPresent::PaletteSwapFrameBlocks()
{
    vd::cPalette->SwapFrameBlocks();
}

void vdPresent::PaletteSelectRenderBlock()
{
    // Goes through the free function and not the palette's own method, so that a recorded frame
    // switches blocks in order with its draws.
    vd::SelectPaletteRenderBlock();
}

void vdPresent::PaletteSelectShadeSet()
{
    vd::cPalette->SelectShadeSet();
}

void vdPresent::AtlasClear()
{
    vd::cAtlas->Clear();
}

void vdPresent::AtlasResetTemp()
{
    vd::cAtlas->ResetTemp();
}

void vdPresent::BMCacheReset()
{
    vd::cBMCache->Reset();
}

void vdPresent::SlicesFlipBuffers()
{
    vd::cSlices->FlipBuffers();
}

void vdPresent::SlicesHideForFrame(bool paused)
{
    if (paused)
        vd::cSlices->Hide(1);
    else
        vd::cSlices->HideAll();
    vd::cSlices->SetScroll(0, 0);
}

void vdPresent::SlicesUpdateTextures()
{
    vd::cSlices->UpdateTextures();
}

void vdPresent::SlicesComposite()
{
    vd::cSlices->Composite();
}

// A wide picture (the splash) is fitted whole into the window with its own
// aspect; any other background keeps the layout's placement, which scales
// the wide menu art to the window's height around the page.
void vdPresent::SlicesShowResourceBitmap(i32 slice, u32 ref, bool wide)
{
    // The index is used directly on the slice set below, so one outside 0 to SLICE_COUNT - 1 is
    // dropped and nothing is shown.
    if (slice < 0 || slice >= vdSliceSetLocal::SLICE_COUNT)
        return;
    vd::cSlices->SetAxisUnits(slice, 0, wide ? 3 : 0, 0);
    const i32 b = vd::cSlices->Slice(slice).source;
    // A source of BITMAP_COUNT or more is no bitmap slot; ref is then ignored and the slice is
    // shown with the source it has.
    if (b < vdSliceSetLocal::BITMAP_COUNT)
        vd::cSlices->SetResourceBitmap(b, (i32)ref);
    vd::cSlices->Show(slice);
}

void vdPresent::SlicesShowSlice(i32 slice)
{
    vd::cSlices->Show(slice);
}

void vdPresent::SlicesHideSlice(i32 slice)
{
    vd::cSlices->Hide(slice);
}

void vdPresent::UICoordsSetAnchor(i32 anchor, float scaleX, float scaleY, i32 offsetX, i32 offsetY)
{
    vdUICoords::SetAnchor(anchor, scaleX, scaleY, offsetX, offsetY);
}

void vdPresent::UICoordsSetWindowSize(i32 width, i32 height)
{
    vdUICoords::SetWindowSize(width, height);
}

void vdPresent::UICoordsRefresh()
{
    vdUICoords::Refresh();
}

bool vdPresent::UICoordsScaleChanged()
{
    return vdUICoords::ScaleChanged();
}

void vdPresent::ModelsLoadAll()
{
    vd::cModelManager->LoadAll(zulTag_Mission);
}

void vdPresent::VoxelsLoadAll()
{
    vd::cVoxManager->LoadAll(zulTag_Mission);
}

// Its GPU buffers follow in the mission's upload step, as the voxels' and the
// models'.
void vdPresent::StarsBuild()
{
    vd::cStarManager->Build(zulTag_Mission);
}

// Goes after ModelsLoadAll, VoxelsLoadAll and StarsBuild, because it uploads what they prepared.
void vdPresent::UploadMissionResources()
{
    vd::cModelManager->UploadAll();
    vd::cVoxManager->UploadAll();
    vd::cStarManager->Upload();
}
