/*
 * Connects the game to the player interface's modules. Two stateless classes implement the
 * abstract ObjectInterface and PlayerInterface by handing each call to a free function of the
 * module that does the work. Callers thus need only the interfaces, not the module headers
 * included here. bind_tarvo_neural installs one object of each class and then lets the modules
 * install their own hooks; it has to run before anything calls through these interfaces.
 */
#include "source/tarvo/neural/bind.h"

#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/cyberspace.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/email/textVariables.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/sequenceOverlay.h"
#include "source/tarvo/neural/inventory/sideIcons.h"
#include "source/tarvo/neural/hud/viewCursors.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/viewUse.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/mfd/targetMfd.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldObjectHooks.h"

namespace
{
// The player interface as the world objects and the game systems reach it.
class ObjectInterfaceLocal : public ObjectInterface
{
public:
    // The same function as HudSetFlag in the player interface, so both sides work on one set of
    // flags.
    void HudShowFlag(u32 flag, u32 duration) override { hud_set_flag(flag, duration); }
    // Reports a single object to the target panel. The player interface has a method of this name
    // too, but that one takes a force flag and calls another function.
    void UpdateTargetMfd(ObjID id, bool gone) override { target_mfd_object_gone(id, gone); }
    void SelectNextTarget() override { mfd_target_next(); }
    bool UsePuzzlePanel(ObjID panel, ObjID held) override { return use_puzzle_panel(panel, held); }
    u8 ObjectTypeFlags(ObjID id) override { return object_property_flags(id); }
    u8 ObjectExpireStamp(ObjID id) override { return grenade_expire_stamp(id); }
    void GrenadeExplode(const ObjLoc* loc, ObjID centre, i32 kind) override
    {
        grenade_explode_at(loc, centre, kind);
    }
    void GrenadeExplodeObject(ObjID id) override { grenade_explode_object(id); }
    void GrenadeDetonate(ObjID id) override { grenade_detonate(id); }
    void GrenadeCheckImpact(ObjID id) override { grenade_check_impact(id); }
    void PlayerRideFloor() override { player_ride_floor(); }
    // Marks the whole level as seen in the map tiles themselves, so each map view shows it, not
    // just the full-screen one.
    void AutomapRevealAll() override { automap_reveal_all(); }
    void LookAtViewPoint(i32 x, i32 y) override { look_at_view_point(x, y); }
    void UseAtViewPoint(i32 x, i32 y) override { use_at_view_point(x, y); }
};

// Install gets this object's address, so it lives at file scope for the whole run. It holds no
// data, and one is enough.
ObjectInterfaceLocal s_objectInterface;
} // namespace

// Installs the world objects' side alone; the player interface and the modules' own hooks need
// bind_tarvo_neural.
void install_object_interface()
{
    tarvo::Install(&s_objectInterface);
}

namespace
{
// Mostly one-line forwards. The exceptions convert a type, reorder arguments, fix an argument or
// add a step, and those are the ones to watch when a module function changes its signature.
class PlayerInterfaceLocal : public PlayerInterface
{
public:
    void NormalLoopEnter(i16 mode) override { normal_view_loop_enter(mode); }
    void NormalLoopExit(i16 mode) override { normal_view_loop_exit(mode); }
    void FullscreenLoopEnter(i16 mode) override { fullscreen_loop_enter(mode); }
    void FullscreenLoopExit(i16 mode) override { fullscreen_loop_exit(mode); }
    // The mode given here is the one being left; in AutomapLoopExit it is the one asked for next.
    void AutomapLoopEnter(i16 mode) override { automap_loop_enter(mode); }
    void AutomapLoopExit(i16 mode) override { automap_loop_exit(mode); }
    void AutomapLoopTick() override { automap_loop_tick(); }
    void AutomapLoopDraw() override { automap_loop_draw(); }
    void ShowMessageLine(const char* text) override { show_message_line(text); }
    void MessageLineTick() override { message_line_tick(); }
    // Any non-zero announce counts as true, so 2 and 1 do the same.
    void EmailDeliver(u16 id, u8 announce) override { email_deliver(id, announce != 0); }
    // The module function takes a third argument the interface does not offer; calls from here
    // always pass true.
    void MfdShowInventoryItem(i32 category, i32 item) override
    {
        mfd_show_inventory_item(category, item, true);
    }
    void InventoryRedraw() override { inventory_redraw(); }
    // After a language change: the texts again, every line.
    void InventoryDrawList() override { inventory_force_full_redraw(); }
    void InventoryReset() override { inventory_reset(); }
    // The order differs from load_string_array's: there the pointers come second and the count
    // last. count and size are both i32, so swapping them would compile without an error.
    void LoadStringArray(u32 first_ref, i32 count, char* buffer, i32 size, char** pointers) override
    {
        load_string_array(first_ref, pointers, buffer, size, count);
    }
    void HudSetFlag(u32 mask, u32 duration) override { hud_set_flag(mask, duration); }
    void HudClearFlag(u32 mask) override { hud_clear_flag(mask); }
    // The step is cut to a signed byte and must lie in -128..127; 200 would arrive as -56.
    void LanternApplyLight(i32 step) override { lantern_apply_light((i8)step); }
    bool LanternActive() override { return lantern_active(); }
    void DrawPauseText() override { draw_pause_text(); }
    void GameScreenInit() override { game_screen_init(); }
    // Builds the screen regions, the automap's among them. Binding does not do this, so start-up
    // has to call it separately, once.
    void GameScreenCreateRegions() override { game_screen_create_regions(); }
    void SideIconsInitPositions() override { side_icons_init_positions(); }
    void InterfaceFreeAll() override { interface_free_all(); }
    void InventoryUseSelected(i32 category) override { inventory_use_selected(category); }
    i32 InventorySelected(i32 category) override { return inventory_selected(category); }
    void InventorySelect(i32 category, i32 item) override { inventory_select(category, item); }
    i32 InventoryCount(i32 category, i32 item) override { return inventory_count(category, item); }
    // Object ids cross this interface as i16 and are cast back to ObjID here.
    void GrenadeSetTimer(i16 id) override { grenade_set_timer((ObjID)id); }
    bool GrenadeArmed(i16 id) override { return grenade_armed((ObjID)id); }
    void FullscreenResetOverlays() override { fullscreen_reset_overlays(); }
    void ViewRegionPause(bool paused) override { view_region_pause(paused); }
    void ViewMouseTick() override { view_mouse_tick(); }
    void MfdShowInfoText(ObjID id, i32 param, u32 ref, i32 param2) override
    {
        mfd_show_info_text(id, param, ref, param2);
    }
    void SetViewCursor(i32 slot) override { set_view_cursor(slot); }
    struct UiCursor* MakeObjectCursor(i16 id) override { return inventory_make_object_cursor(id); }
    void UseDrug(i32 d) override { use_drug(d); }
    // Both numbers become unsigned, so they must not be negative: -1 would arrive as 4294967295.
    void WareToggle(i32 kind, i32 index) override { ware_toggle((u32)kind, (u32)index); }
    void ReadEmailMessage(u16 base, i32 message) override { read_email_message(base, message); }
    void WaresTick() override { wares_tick(); }
    bool LanternChangeSetting() override { return lantern_hotkey(); }
    bool ShieldChangeSetting() override { return shield_hotkey(); }
    bool InventoryCyclePage(i32 direction) override { return inventory_cycle_page(direction); }
    bool InventoryCycleWeapon(i32 step) override { return inventory_cycle_weapon(step); }
    // Adds the object and also tells the caller whether it was already owned, which
    // inventory_add_object reports only through a global.
    u8 InventoryAddObject(ObjID id, bool select, bool* not_newer) override
    {
        // Cleared first, or a value left by an earlier pick-up could be read as the result of this
        // one.
        inventory_already_owned = 0;
        const u8 r = inventory_add_object(id, select);
        // Callers that don't need the answer may pass null.
        if (not_newer)
            *not_newer = inventory_already_owned != 0;
        return r;
    }
    // Refreshes the target panels as a whole, unlike the object interface's method of the same
    // name, which reports one object.
    void UpdateTargetMfd(u8 force) override { update_target_mfd_panels(force); }
    bool SideIconToggle(i32 icon) override { return side_icon_toggle(icon); }
    void UpdatePlayerSpeedFactor() override { update_player_speed_factor(); }
    bool VidmailPlaying() override { return vidmail_playing != 0; }
    i32 CyberspaceEnter(i32 level) override { return cyberspace_enter(level); }
    void CyberspaceReturn() override { cyberspace_return(); }
    bool ShowHelpRequest() override { return show_help_request(); }
    bool KeypadCommand(i32 key) override { return keypad_command(key); }
    void MfdOpenKeypad(ObjID panel, i32 kind) override { keypad_open_for_object(panel, kind); }
    void MfdOpenElevator(u8 out_of_order) override { mfd_open_elevator(out_of_order); }
    // Always returns true, so the result says nothing about whether a drug was active or changed.
    bool DrugStep() override
    {
        drug_step();
        return true;
    }
    // Runs the remove hooks and nothing more; DrugsSwitchOff also resets the brightness offset.
    // Use that one when leaving play.
    void DrugsRemove(u8 apply) override { drugs_remove(apply != 0); }
    void DrugsReapply() override { drugs_reapply(); }
    void HudClearTimedFlags() override { hud_clear_timed_flags(); }
    // Leaving play runs every drug's remove hook with the caller's flag;
    // the view's brightness offset then starts from 0, so the reapply hooks
    // build it from the record alone (a save's remove hooks take nothing
    // off, and a load may take the effects down twice).
    void DrugsSwitchOff(u8 apply) override
    {
        // The hooks must run before the reset: whatever they take off the offset afterwards would
        // be left as a starting value other than 0.
        drugs_remove(apply != 0);
        drug_view_brightness() = 0;
    }
    // Leaving play (a save, the front-end menus) switches the active wares'
    // effects off.
    void WaresReactivateAll(u8 argument) override { wares_switch_off_active(argument); }
    // The counterpart of WaresReactivateAll, which in spite of its name switches the active wares'
    // effects off.
    void WaresSwitchOnActive(u8 apply) override { wares_switch_on_active(apply); }
    void MessageLineClear() override { message_line_clear(); }
    u8 ScreenStateNoView() override { return game_screen_state_no_view(); }
    void MainViewHudDraw() override { main_view_hud_draw(); }
    void HudDrawObjectMarks(bool no_labels) override { hud_draw_object_marks(no_labels); }
    bool ObjectBoxCentre(ObjID id, i32* fx, i32* fy) override { return object_box_centre(id, fx, fy); }
    void WareTimersCheck() override { wares_check_timers(); }
    // The index becomes unsigned here as in WareToggle, so it must not be negative.
    i32 WareEnergyUse(i32 index) override { return ware_energy_use((u32)index); }
    void LoadMotionCursors(bool cyberspace) override { load_motion_cursors(cyberspace); }
    bool CurrentViewRegion(struct UiRegion** region) override
    {
        *region = game_screen_view_region();
        return true;
    }
    u8 ExtraViewProgress() override { return view_ware_progress(); }
    void StatsWareOpen(u8 page) override { stats_ware_open(page); }
    bool HudCycleColourScheme() override { return hud_cycle_colour_scheme(); }
    void MfdOpenObjectPanel(u8 func, ObjID obj) override { mfd_open_object_panel(func, obj); }
    bool ContainerTakeFirst() override { return container_take_first(); }
    void ZoomViewFromPointer() override { zoom_view_from_pointer(); }
    void ExpandTextVariables(const char* source, char* destination, size_t size) override
    {
        expand_text_variables(source, destination, size);
    }
};

// At file scope for the same reason as s_objectInterface: Install is handed its address.
PlayerInterfaceLocal s_playerInterface;
} // namespace

// Installs the player side alone, as install_object_interface does for the world objects.
void fill_player_interface_hooks()
{
    tarvo::Install(&s_playerInterface);
}

// The single entry point for binding: both interfaces first, then the eight modules that install
// hooks of their own. It reports no result. A new module with an install function needs its call
// here, or its hooks stay unset.
void bind_tarvo_neural()
{
    install_object_interface();
    fill_player_interface_hooks();
    bio_help_install();
    email_mfd_reader_install();
    game_screen_install_hooks();
    grenade_timer_install();
    grenades_install();
    look_at_install_hooks();
    map_panels_install();
    object_panels_install();
}
