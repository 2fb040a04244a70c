// The classic game's reach into the player interface (HUD, inventory,
// messages, the game screen and the automap), into the MFDs and into the
// game canvases: one interface for each library that implements it and
// installs it from its bind, and callbacks for the single calls; tests
// install doubles derived from the no-op defaults. The calls are named
// after the operations and made on the game thread (the start-up and
// shutdown ones on the main thread, before and after the game thread).
//
// Usage: tarvo::Interface().ShowMessageLine("Music off.");
#pragma once
#include "source/host/vdCallback.h"
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"
#include <cstddef>

class PlayerInterface
{
public:
    virtual ~PlayerInterface() {}

    // The mode rows the interface provides: enter and exit of the game views
    // (modes 0, 1, 2, 3, 5, 7) and of the automap (8), its tick and draw.
    virtual void NormalLoopEnter(i16 mode) = 0;
    virtual void NormalLoopExit(i16 mode) = 0;
    virtual void FullscreenLoopEnter(i16 mode) = 0;
    virtual void FullscreenLoopExit(i16 mode) = 0;
    virtual void AutomapLoopEnter(i16 mode) = 0;
    virtual void AutomapLoopExit(i16 mode) = 0;
    virtual void AutomapLoopTick() = 0;
    virtual void AutomapLoopDraw() = 0;
    virtual void ShowMessageLine(const char* text) = 0;
    // Once per tick of the game views: the message line's time ran out.
    virtual void MessageLineTick() = 0;
    // Message id = kind << 8 | index; notify flag.
    virtual void EmailDeliver(u16 id, u8 notify) = 0;
    virtual void MfdShowInventoryItem(i32 category, i32 item) = 0;
    virtual void InventoryRedraw() = 0;
    virtual void InventoryDrawList() = 0;
    // A game is started or loaded: the panel is as the run's first game
    // found it (the first page, nothing to return to, no button flashing),
    // whatever page the game left behind was on.
    virtual void InventoryReset() = 0;
    virtual void LoadStringArray(u32 first_ref, i32 count, char* buffer, i32 size, char** pointers) = 0;
    virtual void HudSetFlag(u32 mask, u32 duration) = 0;
    virtual void HudClearFlag(u32 mask) = 0;
    virtual void LanternApplyLight(i32 argument) = 0;
    // True when the lantern ware is switched on.
    virtual bool LanternActive() = 0;
    virtual void DrawPauseText() = 0;
    // Start-up and shutdown of the game screen, its regions and canvases.
    virtual void GameScreenInit() = 0;
    virtual void GameScreenCreateRegions() = 0;
    virtual void SideIconsInitPositions() = 0;
    virtual void InterfaceFreeAll() = 0;
    // The inventory panels: use the grenade (category 3), drug (1) or
    // miscellaneous software (9) selected there.
    virtual void InventoryUseSelected(i32 category) = 0;
    // The selected item of a category, and its selection.
    virtual i32 InventorySelected(i32 category) = 0;
    virtual void InventorySelect(i32 category, i32 item) = 0;
    // How many of an item of a category the player carries.
    virtual i32 InventoryCount(i32 category, i32 item) = 0;
    // Arms a timed grenade from its type's delay.
    virtual void GrenadeSetTimer(i16 id) = 0;
    virtual bool GrenadeArmed(i16 id) = 0;
    // The three full-screen overlay regions back to their places.
    virtual void FullscreenResetOverlays() = 0;
    // The pause handling of the game view's region: swallow pointer motion,
    // take the focus for keys and buttons, or give both back.
    virtual void ViewRegionPause(bool paused) = 0;
    // Sends the current 3D view region a pointer-move event at the pointer
    // with the current buttons (none current: nothing), so the view's mouse
    // handler runs every frame.
    virtual void ViewMouseTick() = 0;
    // Shows a text in the information panel (MFD function 17) for an
    // object, with two parameters of the panel.
    virtual void MfdShowInfoText(ObjID id, i32 param, u32 ref, i32 param2) = 0;
    // Shows motion cursor slot 0..15 in the 3D view.
    virtual void SetViewCursor(i32 slot) = 0;
    // The cursor picture of an object held at the cursor (its art, with
    // the label of an armed grenade), or null.
    virtual struct UiCursor* MakeObjectCursor(i16 id) = 0;
    // The inventory's reach into wares, drugs and the message reader.
    virtual void UseDrug(i32 kind) = 0;
    virtual void WareToggle(i32 ware_kind, i32 index) = 0;
    virtual void ReadEmailMessage(u16 list, i32 position) = 0;
    // Once a second of game time: every ware that is on.
    virtual void WaresTick() = 0;
    // The hot keys of the lantern's and shield's settings, the inventory
    // page and the weapon; true when they acted.
    virtual bool LanternChangeSetting() = 0;
    virtual bool ShieldChangeSetting() = 0;
    virtual bool InventoryCyclePage(i32 direction) = 0;
    virtual bool InventoryCycleWeapon(i32 step) = 0;
    // Offers an object to the inventory (results as inventory_add_object);
    // *not_newer tells that an offered ware was not newer than the one
    // carried (the inventory said so itself).
    virtual u8 InventoryAddObject(ObjID id, bool select, bool* not_newer) = 0;
    // The object in use is checked (force 0) or dropped (force 1), closing
    // the MFD panels that show it.
    virtual void UpdateTargetMfd(u8 force) = 0;
    // "side_icon <n>": toggles the ware of side icon n; false when refused.
    virtual bool SideIconToggle(i32 icon) = 0;
    // Once per tick while time runs: the player's movement limit follows
    // posture, lean and the walking body.
    virtual void UpdatePlayerSpeedFactor() = 0;
    // A video mail is playing (free look stays off).
    virtual bool VidmailPlaying() = 0;
    // A level change takes the player into cyberspace (level 10 or 14 and
    // up) while the real-space level is current; 0.
    virtual i32 CyberspaceEnter(i32 level) = 0;
    // A level change has taken the player from cyberspace back to real
    // space (the real-space level is read): the MFD slots and functions,
    // the held object, the effects and the mode of before the visit return.
    virtual void CyberspaceReturn() = 0;
    // "showhelp": the help request of the view; "keypad <n>": a key of the
    // keypad shown on an MFD (false when none shows it).
    virtual bool ShowHelpRequest() = 0;
    virtual bool KeypadCommand(i32 key) = 0;
    // Object use opens the keypad of a panel object with a kind (0 takes
    // codes) and an empty entry, in an MFD that shows it.
    virtual void MfdOpenKeypad(ObjID panel, i32 kind) = 0;
    // Object use opens the elevator panel (its data already set); a
    // non-zero out value shows it out of order.
    virtual void MfdOpenElevator(u8 out_of_order) = 0;
    // The drugs: one step of their timers and effects, and the hooks that
    // take their effects down (apply: also the view's) and put them back.
    // (DrugStep: false without the interface, whose caller then runs the
    // classic timers itself.)
    virtual bool DrugStep() = 0;
    virtual void DrugsRemove(u8 apply) = 0;
    virtual void DrugsReapply() = 0;
    // Before a save and when the menus take over: the HUD lines that run
    // out are cleared, every drug's switch-off function runs and the
    // active hardware wares are switched on again (argument as given).
    virtual void HudClearTimedFlags() = 0;
    virtual void DrugsSwitchOff(u8 argument) = 0;
    virtual void WaresReactivateAll(u8 argument) = 0;
    // After a save (0) and after loading a game (1): the on functions of
    // the active hardware wares run again (apply as given, no UI update).
    virtual void WaresSwitchOnActive(u8 apply) = 0;
    // Loading a game leaves an empty message line.
    virtual void MessageLineClear() = 0;
    // The enters of the cutscene, automap and front-end modes: the screen
    // state becomes 4 (no game view), no view rectangle or view region is
    // current; returns the interface's setting byte, which the mode puts
    // into its loop flags (value 4).
    virtual u8 ScreenStateNoView() = 0;
    // Over the main view each frame: the HUD's overlay text with a running
    // death, revival, closing or countdown sequence, and in the full-screen
    // view the HUD parts shown over it.
    virtual void MainViewHudDraw() = 0;
    // Over every other view (side, rear and display views): the HUD's
    // object marks, without their labels when no_labels is set.
    virtual void HudDrawObjectMarks(bool no_labels) = 0;
    // The labelled-object box drawn for an object this frame: its centre
    // as 16.16 fractions of the main view; false when it has none.
    virtual bool ObjectBoxCentre(ObjID id, i32* fx, i32* fy) = 0;
    // At each player-status pass in cyberspace: the programs whose timers
    // ran out end (their expiry behaviour).
    virtual void WareTimersCheck() = 0;
    // The energy use of an owned hardware ware (0 when not owned).
    virtual i32 WareEnergyUse(i32 index) = 0;
    // A level was read: the motion cursors of its space (real space or
    // cyberspace) into the view's cursor slots.
    virtual void LoadMotionCursors(bool cyberspace) = 0;
    // The 3D view's region of the current mode (null without a game view):
    // the view the pointer's places, picks and cursors refer to.
    // False without the interface (the caller keeps its own region).
    virtual bool CurrentViewRegion(struct UiRegion** region) = 0;
    // Before the extra views are drawn: bit 0 the inventory shows its view
    // page (the rear view takes its place), bit 1 the view ware's progress
    // line was drawn this frame instead of the views.
    virtual u8 ExtraViewProgress() = 0;
    // The statistics ware (hardware ware 14) shows page 0 to 2: its panel
    // opens as when the ware is switched on.
    virtual void StatsWareOpen(u8 page) = 0;
    // "hud_color": the HUD's text colours step to the next scheme.
    virtual bool HudCycleColourScheme() = 0;
    // Object use opens the panel of obj (function func: the switch panel
    // 12, the container 23) in slot 4 of an MFD that shows it; obj becomes
    // the panel object.
    virtual void MfdOpenObjectPanel(u8 func, ObjID obj) = 0;
    // The open container is used again with nothing held: one of its items
    // goes onto the cursor (false when it is empty).
    virtual bool ContainerTakeFirst() = 0;
    // A monitor puts the main view on its camera: a zoom rectangle from a
    // 10 x 10 box around the pointer to the 3D view.
    virtual void ZoomViewFromPointer() = 0;
    // The player's values in a text ($N name, $K kills, $D deaths, $T time,
    // $C difficulty, $S score) written into destination (size bytes, ended).
    virtual void ExpandTextVariables(const char* source, char* destination, size_t size) = 0;
};

// The no-op default, installed while no player interface is; test doubles
// derive from it.
class PlayerInterfaceNone : public PlayerInterface
{
public:
    void NormalLoopEnter(i16) override {}
    void NormalLoopExit(i16) override {}
    void FullscreenLoopEnter(i16) override {}
    void FullscreenLoopExit(i16) override {}
    void AutomapLoopEnter(i16) override {}
    void AutomapLoopExit(i16) override {}
    void AutomapLoopTick() override {}
    void AutomapLoopDraw() override {}
    void ShowMessageLine(const char*) override {}
    void MessageLineTick() override {}
    void EmailDeliver(u16, u8) override {}
    void MfdShowInventoryItem(i32, i32) override {}
    void InventoryRedraw() override {}
    void InventoryDrawList() override {}
    void InventoryReset() override {}
    void LoadStringArray(u32, i32, char*, i32, char**) override {}
    void HudSetFlag(u32, u32) override {}
    void HudClearFlag(u32) override {}
    void LanternApplyLight(i32) override {}
    bool LanternActive() override { return false; }
    void DrawPauseText() override {}
    void GameScreenInit() override {}
    void GameScreenCreateRegions() override {}
    void SideIconsInitPositions() override {}
    void InterfaceFreeAll() override {}
    void InventoryUseSelected(i32) override {}
    i32 InventorySelected(i32) override { return 0; }
    void InventorySelect(i32, i32) override {}
    i32 InventoryCount(i32, i32) override { return 0; }
    void GrenadeSetTimer(i16) override {}
    bool GrenadeArmed(i16) override { return false; }
    void FullscreenResetOverlays() override {}
    void ViewRegionPause(bool) override {}
    void ViewMouseTick() override {}
    void MfdShowInfoText(ObjID, i32, u32, i32) override {}
    void SetViewCursor(i32) override {}
    struct UiCursor* MakeObjectCursor(i16) override { return nullptr; }
    void UseDrug(i32) override {}
    void WareToggle(i32, i32) override {}
    void ReadEmailMessage(u16, i32) override {}
    void WaresTick() override {}
    bool LanternChangeSetting() override { return false; }
    bool ShieldChangeSetting() override { return false; }
    bool InventoryCyclePage(i32) override { return false; }
    bool InventoryCycleWeapon(i32) override { return false; }
    u8 InventoryAddObject(ObjID, bool, bool*) override { return 0; }
    void UpdateTargetMfd(u8) override {}
    bool SideIconToggle(i32) override { return false; }
    void UpdatePlayerSpeedFactor() override {}
    bool VidmailPlaying() override { return false; }
    // Without the interface the level change is not taken as a way in.
    i32 CyberspaceEnter(i32) override { return 1; }
    void CyberspaceReturn() override {}
    bool ShowHelpRequest() override { return false; }
    bool KeypadCommand(i32) override { return false; }
    void MfdOpenKeypad(ObjID, i32) override {}
    void MfdOpenElevator(u8) override {}
    bool DrugStep() override { return false; }
    void DrugsRemove(u8) override {}
    void DrugsReapply() override {}
    void HudClearTimedFlags() override {}
    void DrugsSwitchOff(u8) override {}
    void WaresReactivateAll(u8) override {}
    void WaresSwitchOnActive(u8) override {}
    void MessageLineClear() override {}
    u8 ScreenStateNoView() override { return 0; }
    void MainViewHudDraw() override {}
    void HudDrawObjectMarks(bool) override {}
    bool ObjectBoxCentre(ObjID, i32*, i32*) override { return false; }
    void WareTimersCheck() override {}
    i32 WareEnergyUse(i32) override { return 0; }
    void LoadMotionCursors(bool) override {}
    bool CurrentViewRegion(struct UiRegion**) override { return false; }
    u8 ExtraViewProgress() override { return 0; }
    void StatsWareOpen(u8) override {}
    bool HudCycleColourScheme() override { return false; }
    void MfdOpenObjectPanel(u8, ObjID) override {}
    bool ContainerTakeFirst() override { return false; }
    void ZoomViewFromPointer() override {}
    void ExpandTextVariables(const char*, char*, size_t) override {}
};

namespace tarvo
{
// The installed player interface, or the default while none is.
PlayerInterface& Interface();
// Installs the player interface (its bind does, once); null puts the
// default back.
void Install(PlayerInterface* interface);
// The installed player interface, null while none is (the start-up
// wiring's test asks; tests keep and restore it).
template <class Interface> Interface* Installed();
template <> PlayerInterface* Installed<PlayerInterface>();
} // namespace tarvo

// The MFDs' side, which the MFDs implement and install from their bind.
class PlayerMfds
{
public:
    virtual ~PlayerMfds() {}

    // The draw of the game views (MFD update and the game screen).
    virtual void GameLoopDraw() = 0;
    virtual void SetSlotFunction(u8 function, u8 slot, u8 forced, u8 status, u8 show) = 0;
    virtual void RefreshBoth() = 0;
    virtual void FreeAllGadgets() = 0;
    // Calls the init of the 32 MFD functions in order; non-zero on a failure.
    virtual i32 InitFunctions() = 0;
    // A game was loaded or started: the MFDs' own state (the records, the
    // current buttons, the button maps, the animation periods) is set up
    // anew over the slots the player record holds.
    virtual void InitState() = 0;
    // "mfd_button <n>": 0-4 the left MFD's slot buttons, 5-9 the right's;
    // false for other numbers.
    virtual bool ButtonCommand(i32 n) = 0;
};

// The no-op default, installed while no MFDs are; test doubles derive from
// it.
class PlayerMfdsNone : public PlayerMfds
{
public:
    void GameLoopDraw() override {}
    void SetSlotFunction(u8, u8, u8, u8, u8) override {}
    void RefreshBoth() override {}
    void FreeAllGadgets() override {}
    i32 InitFunctions() override { return 0; }
    void InitState() override {}
    bool ButtonCommand(i32) override { return false; }
};

namespace tarvo
{
// The installed MFDs, or the default while none are.
PlayerMfds& Mfds();
// Installs the MFDs (their bind does, once); null puts the default back.
void Install(PlayerMfds* mfds);
// The installed MFDs, null while none are (the start-up wiring's test asks;
// tests keep and restore them).
template <class Interface> Interface* Installed();
template <> PlayerMfds* Installed<PlayerMfds>();
} // namespace tarvo

// The palette brightness (the gamma setting) put on the screen: the
// utilities hand their setter over from their bind. The setter gives back
// the callback it replaced; without one the call does nothing.
using PaletteBrightnessFn = void (*)(i32 level);
VD_SEAM(PaletteBrightnessFn, set_palette_brightness_callback, apply_palette_brightness)

// The game screen's canvases, which the renderer creates: it hands its
// maker over from its bind. The setter gives back the callback it replaced;
// without one the call does nothing.
using GameCanvasesCreateFn = void (*)();
VD_SEAM(GameCanvasesCreateFn, set_game_canvases_create, create_game_canvases)
