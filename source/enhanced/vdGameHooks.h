// The game shell's reach into the parts of the game that plug in around it:
// the classic game (mode loop, simulation), the game renderer, the player
// interface, the menus, audio, frame interpolation and achievements. Each
// part installs its functions here when it exists (usually from a static
// initialiser); tests install recording doubles the same way. Each group
// also declares the slots the program needs with zul::DeclareHookSlots
// (framework/hookSlots.h), so that the program names any left empty.
//
// Usage:
//   vd::GameHooks().classicTick = &classic_game_tick;
//
// Slots are grouped by the part that fills them; each group says which
// thread calls it. A step whose slot is unset is skipped; the shipped
// program names the unset ones at start-up (vdGameHooks.cpp lists them).
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulInputEvent;

struct PlayerRecord;

struct GfxBitmap;

struct vdGameHooks
{
    // Frame interpolation and achievements read the world state (game
    // thread). Filled by the world objects, the physics and the missions.
    // The one player record.
    PlayerRecord* (*playerRecord)();
    // The 872 object location records of 16 bytes; the first three ints of
    // each are the object's x, y, z (16.16).
    int* (*objectLocations)();
    // The player object's physics position (16.16) and its three body
    // angles in 16-bit units; false when the player has no physics state.
    bool (*playerPhysicsState)(int position[3], int angles[3]);
    // The three view angles of the player state (16-bit units).
    void (*playerEyeAngles)(int angles[3]);
    // True in cyberspace, with the camera orientation (nine 16.16 values).
    bool (*cyberspaceOrientation)(int orientation[9]);
    // True while the current mission is the first of the mission list.
    bool (*isFirstMission)();
    // Classic game entry points and mode loop (the thread that runs the
    // classic game: the game thread, or the main thread for Init/Shutdown).
    void (*classicInit)();
    void (*classicTick)();
    void (*classicDraw)();
    void (*classicShutdown)();
    // When a mode is current: request mode -1 and apply it, so its exit runs.
    void (*classicExitCurrentMode)();
    // Frees the classic 640 by 480 screen buffer.
    void (*classicFreeScreenBuffer)();
    // Runs the calls posted to the game thread whose context matches the mode.
    void (*classicRunPostedCalls)();
    bool (*classicIsPaused)();
    // The controller stick (strafe, forward) read by the movement controls.
    void (*classicSetControllerStick)(i32 strafe, i32 forward);
    // Reopens the game's text resources after a language change.
    void (*classicOpenGameResources)();
    void (*classicFreePaletteTables)();
    void (*classicInitPaletteTables)();
    void (*classicFreeObjectArtCache)();
    void (*classicPreloadAtlasBitmaps)();
    // Ends the program with a classic critical error code.
    void (*classicCriticalError)(u16 code);

    // Classic UI library: events into the region tree (game thread), except
    // readModifierKeys, which ProcessEvent calls on the main thread.
    void (*uiDispatchKeyEvent)(const zulInputEvent& event);
    void (*uiMoveMousePointer)(float dx, float dy);
    // A classic gamepad-button event (0x10) at the pointer.
    void (*uiDispatchGamepadButton)(i32 button, bool down);
    // A classic character event (0x20) at the pointer.
    void (*uiDispatchCharacter)(i32 codePoint, i32 modifiers);
    // One pointer-move event (8) at the pointer when the classic code asks
    // for one per tic; the slot decides whether it asked.
    void (*uiDispatchPointerTick)();
    void (*uiPostMouseButton)(i32 button, bool down);
    void (*uiSetCursorForPointer)(u32 packedPosition);
    i32 (*uiReadModifierKeys)();
    bool (*uiMouseLookOn)();
    void (*uiSetPointer)(float x, float y);
    void (*uiGetPointer)(float* x, float* y);

    // Game renderer (the thread that runs Tick and Frame; Start and the
    // mission load on the classic game's thread).
    void (*rendererWindowSize)(i32* width, i32* height);
    void (*rendererBeginFrame)();
    // Back faces culled, culling on (recorded as a render command when due).
    void (*rendererFrameState)();
    // Texture unit 0 at the end of the frame.
    void (*rendererEndFrameState)();
    void (*rendererUploadClusters)();
    // Draws each of the 7 views whose changed flag is set, clearing it.
    void (*rendererDrawChangedViews)();
    void (*paletteStartFrameBlock)();
    void (*paletteSwapFrameBlocks)();
    void (*paletteSelectRenderBlock)();
    void (*paletteSelectShadeSet)();
    void (*atlasClear)();
    void (*atlasResetTemp)();
    // Composes the atlas pages and creates their textures.
    void (*atlasBuild)();
    void (*bmcacheReset)();
    void (*bmcacheResetFrameBlock)();
    void (*slicesFlipBuffers)();
    // paused: only slice 1 is hidden; else all 34. Vertical scrolling off.
    void (*slicesHideForFrame)(bool paused);
    // Cursor slice 27, pickup slice 28 and scan slice 29 for this frame.
    void (*slicesUpdateOverlays)();
    void (*slicesUpdateTextures)();
    void (*slicesComposite)();
    // UI anchor (12..15): scale per axis and offset in pixels.
    void (*uiCoordsSetAnchor)(i32 anchor, float scaleX, float scaleY, i32 offsetX, i32 offsetY);
    void (*uiCoordsSetWindowSize)(i32 width, i32 height);
    void (*uiCoordsRefresh)();
    // True when ui_xscale or ui_yscale differ from the last refresh.
    bool (*uiCoordsScaleChanged)();
    // Mission art: models, voxel objects and the star field (built with
    // "mission" scratch memory), then their GPU buffers.
    void (*modelsLoadAll)();
    void (*voxelsLoadAll)();
    void (*starsBuild)();
    void (*gpuUploadMissionResources)();

    // Player interface and world objects (the classic game's thread).
    bool (*worldLoadShadeTables)();
    void (*worldLoadObjectProperties)();
    void (*worldLoadObjectArt)();
    void (*interfacePopupsLoadBitmaps)();
    void (*interfaceLoadHudFrames)();
    // Inventory text bitmap, popups, MFD buffers, side icons after a
    // language change.
    void (*interfaceReloadLanguageArt)();
    // Reloads the four vitals bar bitmaps (resource 601, items 7 to 10).
    void (*interfaceReloadVitals)();

    // Menus (ProcessEvent on the main thread; the save list on the classic
    // game's thread).
    bool (*menuActive)();
    bool (*menuCapturingKey)();
    // True when the menu took the event as a key binding.
    bool (*menuCaptureBinding)(const zulInputEvent& event);
    void (*menuQueueEvent)(const zulInputEvent& event);
    void (*menuBuildSaveList)();

    // Audio and music (the classic game's thread).
    bool (*audioMusicOn)();
    void (*audioLoadDigiparm)();
    void (*audioLoadTimbreBank)();
    // Frees the mixer's loaded chunks and loads the 114 effect samples again.
    void (*audioReloadSamples)();

    // The game renderer's UI coordinates and cursor slice, for the classic
    // UI library (game thread). Positions are the pointer's as the UI
    // library holds them.
    // True when the point lies inside the UI element's screen rectangle.
    bool (*uiPointInElement)(int element, int x, int y);
    // The element's screen rectangle (x, y, width, height); false when the
    // element is unknown.
    bool (*uiElementScreenRect)(int element, int* x, int* y, int* w, int* h);
    // Shows the bitmap on a screen slice (the cursor's is slice 25).
    void (*uiUploadSliceBitmap)(int slice, const GfxBitmap* bitmap);

    // The game renderer's "r_sprite_blend" setting, for the classic 3D
    // library's bitmap sprites (game thread).
    bool (*spriteBlendEnabled)();

    // Game music: the music sequence slots and the music data path, filled
    // by the game music (game thread). The music output reports each one it
    // needs and finds unset.
    // The slot (0..7) that holds the sequence of a handle index (handle / 4)
    // and is active, or -1.
    int (*musicSlotForHandle)(int handleIndex);
    // Clears the 8 slots and the table of slots by handle.
    void (*musicSlotsClear)();
    // Calls release (function 152) for every slot with a handle.
    void (*musicSlotsRelease)();
    // Reads a file through the "music" data path into memory freed with
    // ZUL_FREE; null when it cannot be read.
    void* (*musicLoadFile)(const char* name, int* size);
    // Restarts the music output after a change of music_driver.
    void (*musicRestart)();
};

namespace vd
{
vdGameHooks& GameHooks();
} // namespace vd
