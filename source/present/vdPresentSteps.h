// The presentation's steps in the game shell's tick and frame, its mission
// load and its menus, which the shell calls directly: the game renderer,
// palette, atlas, bitmap cache, screen slices, UI coordinates and the
// mission's models, voxels and stars.
//
// They live in vdPresentSteps.cpp and nothing else there: the shell's tests
// link their own definitions of these functions in its place.
#pragma once

#include "zulEngine/source/common/ztypes.h"

namespace vdPresent
{
// Game renderer (the thread that runs Tick and Frame).
void RendererBeginFrame();
// Back faces culled, culling on (recorded as a render command when due).
void RendererFrameState();
// Texture unit 0 at the end of the frame.
void RendererEndFrameState();
void RendererUploadClusters();
// Draws each of the 7 views whose changed flag is set, clearing it.
void RendererDrawChangedViews();

void PaletteStartFrameBlock();
void PaletteSwapFrameBlocks();
void PaletteSelectRenderBlock();
void PaletteSelectShadeSet();
void AtlasClear();
void AtlasResetTemp();
void BMCacheReset();

void SlicesFlipBuffers();
// paused: only slice 1 is hidden; else all 34. Vertical scrolling off.
void SlicesHideForFrame(bool paused);
// Cursor slice 27, pickup slice 28 and scan slice 29 for this frame.
void SlicesUpdateTextures();
void SlicesComposite();
// The menus' slices (game thread). Shows resource art on a screen slice,
// fitted to the window's width (wide) or in window pixels.
void SlicesShowResourceBitmap(i32 slice, u32 ref, bool wide);
void SlicesShowSlice(i32 slice);
void SlicesHideSlice(i32 slice);

// UI anchor (12..15): scale per axis and offset in pixels.
void UICoordsSetAnchor(i32 anchor, float scaleX, float scaleY, i32 offsetX, i32 offsetY);
void UICoordsSetWindowSize(i32 width, i32 height);
void UICoordsRefresh();
// True when ui_xscale or ui_yscale differ from the last refresh.
bool UICoordsScaleChanged();

// Mission art (the classic game's thread): models, voxel objects and the
// star field, built with "mission" scratch memory, then their GPU buffers
// (each a render command when recorded), before that memory is purged.
void ModelsLoadAll();
void VoxelsLoadAll();
void StarsBuild();
void UploadMissionResources();
} // namespace vdPresent
