// The reach of the libraries below the game into the parts above them: the
// classic game (mode loop, simulation), the presentation, the game renderer,
// the menus, audio, frame interpolation and achievements. Each part has its
// own table and fills it from its library's bind function (called at
// start-up by BindLayers); tests install recording doubles the same way.
//
// Usage:
//   vd::GameHooks().classicCurrentLoop = &CurrentLoop;
//   VD_CALL(vd::PresentHooks(), uiUploadSliceBitmap, slice, bitmap);
//
// Each group of slots says which thread calls it. A step whose slot is unset is skipped; the start-up
// wiring's test fails on a slot no bind fills.
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulInputEvent;

struct PlayerRecord;

struct GfxBitmap;

struct Point3d;

// The classic view's state while it builds a face: the tile being drawn,
// its four current points and the current texture number.
struct vdClassicFaceState
{
    i32 tileX, tileY;
    Point3d* points[4];
    i32 texture;
};

// The classic game's side (the mode loop and the sound services the
// presentation and the game sound read), which the game systems fill.
struct vdGameHooks
{
    // The classic mode loop that is current (game thread).
    i32 (*classicCurrentLoop)();

    // Game sound effects and audio logs: what they read of the game
    // simulation, the world objects and the player interface (game thread).
    // Reports a classic critical error code as a console error; play goes on.
    void (*soundReportCriticalError)(u16 code);

    // Queues a call to run on the game thread at its next tick.
    void (*soundPostToGameThread)(void (*function)(void* argument), void* argument);

    // Gives the screen back after an audio log that held it: the whole
    // window as the view, view kind 2, and the recorded mode-loop request.
    void (*soundRestoreHeldScreen)();

    // The state of the moving-tile entry at a tile (0 when none is there).
    int (*soundMovingTileState)(int tileX, int tileY);

    // The level's ambience flag.
    bool (*soundLevelAmbience)();

    // The music byte of a level tile (zone in its top 3 bits, special tile
    // bit 1, alert bit 4); -1 when there is no level.
    int (*musicTileByte)(int tileX, int tileY);

    // The classic game time and state flags byte (bit 0x10: fast stars).
    u32 (*classicGameTime)();
    u8 (*classicStateFlags)();

    // The front-end menu's mark that its tune plays, which the music restart
    // clears and sets when it starts the title loop again.
    bool (*menuTitleMusicPlaying)();
    void (*menuSetTitleMusicPlaying)(bool playing);
};

// The presentation's side for the classic libraries below it (UI
// coordinates, the cursor slice, sprite blending), which the presentation
// fills.
struct vdPresentHooks
{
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
};

// The classic view's side, which the game renderer fills.
struct vdClassicRenderHooks
{
    // The player object's physics position (16.16) and its three body
    // angles in 16-bit units; false when the player has no physics state.
    bool (*playerPhysicsState)(int position[3], int angles[3]);

    // The three view angles of the player state (16-bit units).
    void (*playerEyeAngles)(int angles[3]);

    // True in cyberspace, with the camera orientation (nine 16.16 values).
    bool (*cyberspaceOrientation)(int orientation[9]);

    // The classic 3D view and player interface as the game renderer's frame
    // drives them (game thread). Filled by the classic view and interface.
    // Places the 3D view's canvas in the screen slices for the layout.
    void (*classicViewCanvasSetup)();

    // Stores the field of view (degrees) in the three view records and
    // recomputes each.
    void (*classicSetViewFov)(i32 fov);

    // Recomputes the 3D-view slice scale (after a field-of-view change).
    void (*classicSetViewSliceScale)();

    // The canvases-valid byte, its clearing, and freeing and creating the
    // game canvases again.
    bool (*classicCanvasesValid)();
    void (*classicInvalidateCanvases)();
    void (*classicRecreateCanvases)();

    // Sets up the renderer's auxiliary views 4 and 5 again.
    void (*classicSetupAuxViews)();

    // The 3D view's two GPU-submission switches and its stereo switch.
    void (*classicSetGpuSwitches)(bool on, bool stereo);

    // What the game renderer's face and object drawing reads of the classic
    // view (game thread): the face state, the level texture table (rows of
    // 11 bytes as "textprop" stores them) and the animation groups ({current
    // frame, frame count} bytes), each with its count, the detail level for
    // a distance, and the current canvas's fill type.
    const vdClassicFaceState* (*classicFaceState)();
    const u8* (*classicTextureTable)(i32* count);
    const u8* (*classicAnimGroups)(i32* count);
    i32 (*classicDetailForDistance)(i32 distance);
    i32 (*classicCanvasFillType)();

    // The classic 3D library's object parameter buffer (32 bytes).
    const u8* (*classicObjectParams)();

    // The classic star table: the star count (std_num), three 1.15
    // direction components and a palette index per star.
    i32 (*classicStars)(const i16** directions, const u8** colours);

    // A bitmap of the classic object art table by art index (null: none).
    const GfxBitmap* (*classicObjectArt)(i32 index);

    // Hands the classic view the models' texture ids (each model's list
    // ended by -1), each model's start in that list and the model count.
    void (*classicSetModelTextures)(const i32* list, const i32* starts, i32 count);
};

// The game sound's side, which the sound library fills.
struct vdSoundHooks
{
    // Game music, filled by the game music (game thread). The music output
    // reports it when it finds it unset.
    // Restarts the music output after a change of music_driver.
    void (*musicRestart)();
};

// The busy cursor, which the utilities fill.
struct vdBusyCursorHooks
{
    // Shows (true) or hides (false) the nested busy cursor.
    void (*soundBusyCursor)(bool show);
};

// The game shell's side (world state, mission list, object files), which
// the shell fills.
struct vdGameShellHooks
{
    // Frame interpolation and achievements read the world state (game
    // thread). Filled by the world objects, the physics and the missions.
    // The one player record.
    PlayerRecord* (*playerRecord)();

    // The 872 object location records of 16 bytes; the first three ints of
    // each are the object's x, y, z (16.16).
    int* (*objectLocations)();

    // The player's location (x, y in 8.8 tile units) and heading byte; false
    // when there is no player object.
    bool (*soundPlayerLocation)(i32* x, i32* y, u8* heading);

    // An object's location (8.8 tile units); false for an unknown object.
    bool (*soundObjectLocation)(i32 object, i32* x, i32* y);
};

// The menus' side, which the menus fill.
struct vdMenuScreenHooks
{
    // Menus (ProcessEvent on the main thread; the save list on the classic
    // game's thread).
    bool (*menuActive)();
    bool (*menuCapturingKey)();

    // True when the menu took the event as a key binding.
    bool (*menuCaptureBinding)(const zulInputEvent& event);
    void (*menuQueueEvent)(const zulInputEvent& event);
    void (*menuBuildSaveList)();
};

// The program's state report for the app runs, which the program fills.
struct vdTestReportHooks
{
    // Once at the end of each tick (game thread): the program's state report
    // for the app runs, when they ask for one (filled by the program).
    void (*testReportTick)();
};

namespace vd
{
vdGameHooks& GameHooks();
vdPresentHooks& PresentHooks();
vdClassicRenderHooks& ClassicRenderHooks();
vdSoundHooks& SoundHooks();
vdBusyCursorHooks& BusyCursorHooks();
vdGameShellHooks& GameShellHooks();
vdMenuScreenHooks& MenuScreenHooks();
vdTestReportHooks& TestReportHooks();
} // namespace vd

// Calls a slot of a table with the given arguments, or does nothing while it
// is unset: VD_CALL(vd::PresentHooks(), uiUploadSliceBitmap, slice, bitmap).
#define VD_CALL(hooks, slot, ...)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        if ((hooks).slot)                                                                                    \
            (hooks).slot(__VA_ARGS__);                                                                       \
    } while (0)
