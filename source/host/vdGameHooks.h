// The reach of the libraries below the game into the parts above them: the
// classic game (mode loop, simulation), the presentation, the game renderer,
// the menus, audio, frame interpolation and achievements. Each part above
// implements one interface here with one class and installs its one object
// from its library's bind function (called at start-up by BindLayers); a
// seam of one function is a callback the part above hands over the same way.
// Tests install small classes of their own.
//
// Usage:
//   vd::Install(&s_classicGame);                 // in the provider's bind
//   const i32 loop = vd::ClassicGame().ClassicCurrentLoop();
//
// Each group of functions says which thread calls it. Until a provider is
// installed (tests, or a program that leaves a part out) its interface is a
// no-op default: each call does nothing and answers "none" (false, 0, -1 or
// null, as each function says), which is what a caller without that part
// wants. The start-up wiring's test fails on any provider no bind installs,
// so in the program every call has its body.
#pragma once
#include "zulEngine/source/common/ztypes.h"
#include "source/host/vdCallback.h"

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
// presentation and the game sound read), which the game systems implement.
class vdClassicGame
{
public:
    virtual ~vdClassicGame() {}

    // The classic mode loop that is current (game thread); -1 without a game.
    virtual i32 ClassicCurrentLoop() = 0;

    // Game sound effects and audio logs: what they read of the game
    // simulation, the world objects and the player interface (game thread).
    // Reports a classic critical error code as a console error; play goes on.
    virtual void SoundReportCriticalError(u16 code) = 0;

    // Queues a call to run on the game thread at its next tick.
    virtual void SoundPostToGameThread(void (*function)(void* argument), void* argument) = 0;

    // Gives the screen back after an audio log that held it: the whole
    // window as the view, view kind 2, and the recorded mode-loop request.
    virtual void SoundRestoreHeldScreen() = 0;

    // The state of the moving-tile entry at a tile (0 when none is there).
    virtual int SoundMovingTileState(int tileX, int tileY) = 0;

    // The level's ambience flag.
    virtual bool SoundLevelAmbience() = 0;

    // The music byte of a level tile (zone in its top 3 bits, special tile
    // bit 1, alert bit 4); -1 when there is no level.
    virtual int MusicTileByte(int tileX, int tileY) = 0;

    // The classic game time and state flags byte (bit 0x10: fast stars).
    virtual u32 ClassicGameTime() = 0;
    virtual u8 ClassicStateFlags() = 0;

    // The front-end menu's mark that its tune plays, which the music restart
    // clears and sets when it starts the title loop again.
    virtual bool MenuTitleMusicPlaying() = 0;
    virtual void MenuSetTitleMusicPlaying(bool playing) = 0;
};

// The presentation's side for the classic libraries below it (UI
// coordinates, the cursor slice, sprite blending), which the presentation
// implements.
class vdPresentation
{
public:
    virtual ~vdPresentation() {}

    // The game renderer's UI coordinates and cursor slice, for the classic
    // UI library (game thread). Positions are the pointer's as the UI
    // library holds them.
    // True when the point lies inside the UI element's screen rectangle.
    virtual bool UiPointInElement(int element, int x, int y) = 0;

    // The element's screen rectangle (x, y, width, height); false when the
    // element is unknown.
    virtual bool UiElementScreenRect(int element, int* x, int* y, int* w, int* h) = 0;

    // Shows the bitmap on a screen slice (the cursor's is slice 25).
    virtual void UiUploadSliceBitmap(int slice, const GfxBitmap* bitmap) = 0;

    // The game renderer's "r_sprite_blend" setting, for the classic 3D
    // library's bitmap sprites (game thread).
    virtual bool SpriteBlendEnabled() = 0;
};

// The classic view's side, which the classic view and interface implement
// for the game renderer.
class vdClassicView
{
public:
    virtual ~vdClassicView() {}

    // The player object's physics position (16.16) and its three body
    // angles in 16-bit units; false when the player has no physics state.
    virtual bool PlayerPhysicsState(int position[3], int angles[3]) = 0;

    // The three view angles of the player state (16-bit units).
    virtual void PlayerEyeAngles(int angles[3]) = 0;

    // True in cyberspace, with the camera orientation (nine 16.16 values).
    virtual bool CyberspaceOrientation(int orientation[9]) = 0;

    // The classic 3D view and player interface as the game renderer's frame
    // drives them (game thread).
    // Places the 3D view's canvas in the screen slices for the layout.
    virtual void ClassicViewCanvasSetup() = 0;

    // Stores the field of view (degrees) in the three view records and
    // recomputes each.
    virtual void ClassicSetViewFov(i32 fov) = 0;

    // Recomputes the 3D-view slice scale (after a field-of-view change).
    virtual void ClassicSetViewSliceScale() = 0;

    // The canvases-valid byte, its clearing, and freeing and creating the
    // game canvases again.
    virtual bool ClassicCanvasesValid() = 0;
    virtual void ClassicInvalidateCanvases() = 0;
    virtual void ClassicRecreateCanvases() = 0;

    // Sets up the renderer's auxiliary views 4 and 5 again.
    virtual void ClassicSetupAuxViews() = 0;

    // The 3D view's two GPU-submission switches and its stereo switch.
    virtual void ClassicSetGpuSwitches(bool on, bool stereo) = 0;

    // What the game renderer's face and object drawing reads of the classic
    // view (game thread): the face state, the level texture table (rows of
    // 11 bytes as "textprop" stores them) and the animation groups ({current
    // frame, frame count} bytes), each with its count, the detail level for
    // a distance, and the current canvas's fill type.
    virtual const vdClassicFaceState* ClassicFaceState() = 0;
    virtual const u8* ClassicTextureTable(i32* count) = 0;
    virtual const u8* ClassicAnimGroups(i32* count) = 0;
    virtual i32 ClassicDetailForDistance(i32 distance) = 0;
    virtual i32 ClassicCanvasFillType() = 0;

    // The classic 3D library's object parameter buffer (32 bytes).
    virtual const u8* ClassicObjectParams() = 0;

    // The classic star table: the star count (std_num), three 1.15
    // direction components and a palette index per star.
    virtual i32 ClassicStars(const i16** directions, const u8** colours) = 0;

    // A bitmap of the classic object art table by art index (null: none).
    virtual const GfxBitmap* ClassicObjectArt(i32 index) = 0;

    // Hands the classic view the models' texture ids (each model's list
    // ended by -1), each model's start in that list and the model count.
    virtual void ClassicSetModelTextures(const i32* list, const i32* starts, i32 count) = 0;
};

// The game shell's side for the game sound (where the player and the
// objects stand), which the shell implements (game thread).
class vdGameShell
{
public:
    virtual ~vdGameShell() {}

    // The player's location (x, y in 8.8 tile units) and heading byte; false
    // when there is no player object.
    virtual bool SoundPlayerLocation(i32* x, i32* y, u8* heading) = 0;

    // An object's location (8.8 tile units); false for an unknown object.
    virtual bool SoundObjectLocation(i32 object, i32* x, i32* y) = 0;
};

// The menus' side, which the menus implement.
class vdMenuScreen
{
public:
    virtual ~vdMenuScreen() {}

    // Menus (ProcessEvent on the main thread; the save list on the classic
    // game's thread).
    virtual bool MenuActive() = 0;
    virtual bool MenuCapturingKey() = 0;

    // True when the menu took the event as a key binding.
    virtual bool MenuCaptureBinding(const zulInputEvent& event) = 0;
    virtual void MenuQueueEvent(const zulInputEvent& event) = 0;
    virtual void MenuBuildSaveList() = 0;
};

// The interfaces' no-op defaults, installed while no provider is: every
// call does nothing and answers "none". Test doubles derive from them and
// override what they watch.
class vdClassicGameNone : public vdClassicGame
{
public:
    i32 ClassicCurrentLoop() override { return -1; }
    void SoundReportCriticalError(u16) override {}
    void SoundPostToGameThread(void (*)(void*), void*) override {}
    void SoundRestoreHeldScreen() override {}
    int SoundMovingTileState(int, int) override { return 0; }
    bool SoundLevelAmbience() override { return false; }
    int MusicTileByte(int, int) override { return -1; }
    u32 ClassicGameTime() override { return 0; }
    u8 ClassicStateFlags() override { return 0; }
    bool MenuTitleMusicPlaying() override { return false; }
    void MenuSetTitleMusicPlaying(bool) override {}
};

class vdPresentationNone : public vdPresentation
{
public:
    bool UiPointInElement(int, int, int) override { return false; }
    bool UiElementScreenRect(int, int*, int*, int*, int*) override { return false; }
    void UiUploadSliceBitmap(int, const GfxBitmap*) override {}
    bool SpriteBlendEnabled() override { return false; }
};

class vdClassicViewNone : public vdClassicView
{
public:
    bool PlayerPhysicsState(int[3], int[3]) override { return false; }
    void PlayerEyeAngles(int[3]) override {}
    bool CyberspaceOrientation(int[9]) override { return false; }
    void ClassicViewCanvasSetup() override {}
    void ClassicSetViewFov(i32) override {}
    void ClassicSetViewSliceScale() override {}
    // Valid, so that a frame without a classic view recreates nothing.
    bool ClassicCanvasesValid() override { return true; }
    void ClassicInvalidateCanvases() override {}
    void ClassicRecreateCanvases() override {}
    void ClassicSetupAuxViews() override {}
    void ClassicSetGpuSwitches(bool, bool) override {}
    const vdClassicFaceState* ClassicFaceState() override { return nullptr; }
    const u8* ClassicTextureTable(i32* count) override;
    const u8* ClassicAnimGroups(i32* count) override;
    i32 ClassicDetailForDistance(i32) override { return 0; }
    i32 ClassicCanvasFillType() override { return 0; }
    const u8* ClassicObjectParams() override { return nullptr; }
    i32 ClassicStars(const i16** directions, const u8** colours) override;
    const GfxBitmap* ClassicObjectArt(i32) override { return nullptr; }
    void ClassicSetModelTextures(const i32*, const i32*, i32) override {}
};

class vdGameShellNone : public vdGameShell
{
public:
    bool SoundPlayerLocation(i32*, i32*, u8*) override { return false; }
    bool SoundObjectLocation(i32, i32*, i32*) override { return false; }
};

class vdMenuScreenNone : public vdMenuScreen
{
public:
    bool MenuActive() override { return false; }
    bool MenuCapturingKey() override { return false; }
    bool MenuCaptureBinding(const zulInputEvent&) override { return false; }
    void MenuQueueEvent(const zulInputEvent&) override {}
    void MenuBuildSaveList() override {}
};

namespace vd
{
// The installed providers, or the no-op defaults while none is.
vdClassicGame& ClassicGame();
vdPresentation& Presentation();
vdClassicView& ClassicView();
vdMenuScreen& MenuScreen();
vdGameShell& GameShell();

// Installs a provider (its bind does, once); null puts the default back.
void Install(vdClassicGame* game);
void Install(vdPresentation* presentation);
void Install(vdClassicView* view);
void Install(vdMenuScreen* menus);
void Install(vdGameShell* shell);

// The installed provider, null while none is (the start-up wiring's test
// asks; tests keep and restore it).
template <class Interface> Interface* Installed();
template <> vdClassicGame* Installed<vdClassicGame>();
template <> vdPresentation* Installed<vdPresentation>();
template <> vdClassicView* Installed<vdClassicView>();
template <> vdMenuScreen* Installed<vdMenuScreen>();
template <> vdGameShell* Installed<vdGameShell>();

// The seams of one function (vdCallback.h): each a callback its provider
// hands over from its bind.
// Game music (game thread), set by the game music: restarts the music
// output after a change of music_driver.
using MusicRestartFn = void (*)();
VD_SEAM(MusicRestartFn, SetMusicRestart, MusicRestart)

// The busy cursor, set by the utilities: shows (true) or hides (false) the
// nested busy cursor.
using BusyCursorFn = void (*)(bool show);
VD_SEAM(BusyCursorFn, SetBusyCursor, ShowBusyCursor)

// Once at the end of each tick (game thread): the program's state report
// for the app runs, when they ask for one (set by the program).
using TestReportTickFn = void (*)();
VD_SEAM(TestReportTickFn, SetTestReportTick, TestReportTick)

// Frame interpolation reads the world state (game thread), set by the
// physics driver: the 872 object location records of 16 bytes; the first
// three ints of each are the object's x, y, z (16.16). Null while none is set.
using ObjectLocationsFn = int* (*)();
VD_SEAM(ObjectLocationsFn, SetObjectLocations, ObjectLocations)

} // namespace vd
