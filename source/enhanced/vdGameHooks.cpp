/*
 * Holds the one table of function pointers through which the game shell calls the other parts of
 * the game, and declares its slots to the engine by name. Parts write their functions into the
 * table through the accessor, and callers fetch the same table and call through it, so neither
 * side has to link against the other. The declaration runs as this source's static objects are
 * initialised, in the same phase in which parts usually install their functions. A size check ties
 * the struct in the header to the slot count kept here.
 */
#include "source/enhanced/vdGameHooks.h"

#include "zulEngine/source/framework/hookSlots.h"

namespace vd
{
// Returns a reference to the live table, not a copy, so an assignment through it is seen by every
// later caller. A second assignment to the same slot replaces the first; nothing is chained. The
// slots are plain pointers without a lock, so install them before another thread may call through
// them.
vdGameHooks& GameHooks()
{
    // A local static exists by the first call, so a static initialiser in any source file can
    // install a slot whatever order the files are initialised in. The empty braces set each slot
    // to null, which is what marks it as unset.
    static vdGameHooks hooks{};
    return hooks;
}
} // namespace vd

namespace
{
// Every slot the shipped program calls; a slot added to the header is added
// here too (the count check below catches one forgotten).
constexpr int kSlotCount = 85;
// Works because the struct holds nothing but function pointers, each the size of void*. With
// 8-byte pointers, 85 slots make 680 bytes; an 86th makes 688 and stops the build until the count
// is raised. A data member that is no pointer would upset this sum.
static_assert(sizeof(vdGameHooks) == kSlotCount * sizeof(void*), "every slot of vdGameHooks is listed here");
// The constant exists only so that its initialiser makes the call before the program's own
// start-up code; nobody reads it, hence maybe_unused. Other files' initialisers may run later, so
// a slot still null at this moment may yet be filled. Entries go by member name and don't follow
// the struct's order: playerRecord comes first there but after the audio slots here.
[[maybe_unused]] const bool s_slots = zul::DeclareHookSlots("vdGameHooks", {
    ZUL_HOOK_SLOT(vd::GameHooks(), classicInit),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicTick),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicDraw),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicShutdown),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicExitCurrentMode),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicFreeScreenBuffer),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicRunPostedCalls),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicIsPaused),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicSetControllerStick),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicOpenGameResources),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicFreePaletteTables),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicInitPaletteTables),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicFreeObjectArtCache),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicPreloadAtlasBitmaps),
    ZUL_HOOK_SLOT(vd::GameHooks(), classicCriticalError),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiDispatchKeyEvent),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiMoveMousePointer),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiDispatchGamepadButton),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiDispatchCharacter),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiDispatchPointerTick),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiPostMouseButton),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiSetCursorForPointer),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiReadModifierKeys),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiMouseLookOn),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiSetPointer),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiGetPointer),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererWindowSize),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererBeginFrame),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererFrameState),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererEndFrameState),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererUploadClusters),
    ZUL_HOOK_SLOT(vd::GameHooks(), rendererDrawChangedViews),
    ZUL_HOOK_SLOT(vd::GameHooks(), paletteStartFrameBlock),
    ZUL_HOOK_SLOT(vd::GameHooks(), paletteSwapFrameBlocks),
    ZUL_HOOK_SLOT(vd::GameHooks(), paletteSelectRenderBlock),
    ZUL_HOOK_SLOT(vd::GameHooks(), paletteSelectShadeSet),
    ZUL_HOOK_SLOT(vd::GameHooks(), atlasClear),
    ZUL_HOOK_SLOT(vd::GameHooks(), atlasResetTemp),
    ZUL_HOOK_SLOT(vd::GameHooks(), atlasBuild),
    ZUL_HOOK_SLOT(vd::GameHooks(), bmcacheReset),
    ZUL_HOOK_SLOT(vd::GameHooks(), bmcacheResetFrameBlock),
    ZUL_HOOK_SLOT(vd::GameHooks(), slicesFlipBuffers),
    ZUL_HOOK_SLOT(vd::GameHooks(), slicesHideForFrame),
    ZUL_HOOK_SLOT(vd::GameHooks(), slicesUpdateOverlays),
    ZUL_HOOK_SLOT(vd::GameHooks(), slicesUpdateTextures),
    ZUL_HOOK_SLOT(vd::GameHooks(), slicesComposite),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiCoordsSetAnchor),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiCoordsSetWindowSize),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiCoordsRefresh),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiCoordsScaleChanged),
    ZUL_HOOK_SLOT(vd::GameHooks(), modelsLoadAll),
    ZUL_HOOK_SLOT(vd::GameHooks(), voxelsLoadAll),
    ZUL_HOOK_SLOT(vd::GameHooks(), starsBuild),
    ZUL_HOOK_SLOT(vd::GameHooks(), gpuUploadMissionResources),
    ZUL_HOOK_SLOT(vd::GameHooks(), worldLoadShadeTables),
    ZUL_HOOK_SLOT(vd::GameHooks(), worldLoadObjectProperties),
    ZUL_HOOK_SLOT(vd::GameHooks(), worldLoadObjectArt),
    ZUL_HOOK_SLOT(vd::GameHooks(), interfacePopupsLoadBitmaps),
    ZUL_HOOK_SLOT(vd::GameHooks(), interfaceLoadHudFrames),
    ZUL_HOOK_SLOT(vd::GameHooks(), interfaceReloadLanguageArt),
    ZUL_HOOK_SLOT(vd::GameHooks(), interfaceReloadVitals),
    ZUL_HOOK_SLOT(vd::GameHooks(), menuActive),
    ZUL_HOOK_SLOT(vd::GameHooks(), menuCapturingKey),
    ZUL_HOOK_SLOT(vd::GameHooks(), menuCaptureBinding),
    ZUL_HOOK_SLOT(vd::GameHooks(), menuQueueEvent),
    ZUL_HOOK_SLOT(vd::GameHooks(), menuBuildSaveList),
    ZUL_HOOK_SLOT(vd::GameHooks(), audioMusicOn),
    ZUL_HOOK_SLOT(vd::GameHooks(), audioLoadDigiparm),
    ZUL_HOOK_SLOT(vd::GameHooks(), audioLoadTimbreBank),
    ZUL_HOOK_SLOT(vd::GameHooks(), audioReloadSamples),
    ZUL_HOOK_SLOT(vd::GameHooks(), playerRecord),
    ZUL_HOOK_SLOT(vd::GameHooks(), objectLocations),
    ZUL_HOOK_SLOT(vd::GameHooks(), playerPhysicsState),
    ZUL_HOOK_SLOT(vd::GameHooks(), playerEyeAngles),
    ZUL_HOOK_SLOT(vd::GameHooks(), cyberspaceOrientation),
    ZUL_HOOK_SLOT(vd::GameHooks(), isFirstMission),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiPointInElement),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiElementScreenRect),
    ZUL_HOOK_SLOT(vd::GameHooks(), uiUploadSliceBitmap),
    ZUL_HOOK_SLOT(vd::GameHooks(), spriteBlendEnabled),
    ZUL_HOOK_SLOT(vd::GameHooks(), musicSlotForHandle),
    ZUL_HOOK_SLOT(vd::GameHooks(), musicSlotsClear),
    ZUL_HOOK_SLOT(vd::GameHooks(), musicSlotsRelease),
    ZUL_HOOK_SLOT(vd::GameHooks(), musicLoadFile),
    ZUL_HOOK_SLOT(vd::GameHooks(), musicRestart)});
} // namespace
