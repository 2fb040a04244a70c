// The classic game's reach into the player interface (HUD, inventory,
// messages, the game screen and the automap), into the MFDs and into the
// game canvases: one table for each library that fills it from its bind;
// tests install doubles the same way. Slots
// are named after the operations and called on the game thread (the start-up
// and shutdown ones on the main thread, before and after the game thread).
// An empty slot that is called is named once in the log (hookCall.h).
//
// Usage: HOOK_CALL(player_interface_hooks, show_message_line, "Music off.");
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"
#include <cstddef>

typedef void (*LoopModeOp)(i16 mode);
typedef void (*LoopFrameOp)();

struct PlayerInterfaceHooks
{
    // The mode rows the interface provides: enter and exit of the game views
    // (modes 0, 1, 2, 3, 5, 7) and of the automap (8), its tick and draw.
    LoopModeOp normal_loop_enter;
    LoopModeOp normal_loop_exit;
    LoopModeOp fullscreen_loop_enter;
    LoopModeOp fullscreen_loop_exit;
    LoopModeOp automap_loop_enter;
    LoopModeOp automap_loop_exit;
    LoopFrameOp automap_loop_tick;
    LoopFrameOp automap_loop_draw;
    void (*show_message_line)(const char* text);
    // Once per tick of the game views: the message line's time ran out.
    void (*message_line_tick)();
    // Message id = kind << 8 | index; notify flag.
    void (*email_deliver)(u16 id, u8 notify);
    void (*mfd_show_inventory_item)(i32 category, i32 item);
    void (*inventory_redraw)();
    void (*inventory_draw_list)();
    // A game is started or loaded: the panel is as the run's first game
    // found it (the first page, nothing to return to, no button flashing),
    // whatever page the game left behind was on.
    void (*inventory_reset)();
    void (*load_string_array)(u32 first_ref, i32 count, char* buffer, i32 size, char** pointers);
    void (*hud_set_flag)(u32 mask, u32 duration);
    void (*hud_clear_flag)(u32 mask);
    void (*lantern_apply_light)(i32 argument);
    // True when the lantern ware is switched on.
    bool (*lantern_active)();
    void (*draw_pause_text)();
    // Start-up and shutdown of the game screen, its regions and canvases.
    void (*game_screen_init)();
    void (*game_screen_create_regions)();
    void (*side_icons_init_positions)();
    void (*interface_free_all)();
    // The inventory panels: use the grenade (category 3), drug (1) or
    // miscellaneous software (9) selected there.
    void (*inventory_use_selected)(i32 category);
    // The selected item of a category, and its selection.
    i32 (*inventory_selected)(i32 category);
    void (*inventory_select)(i32 category, i32 item);
    // How many of an item of a category the player carries.
    i32 (*inventory_count)(i32 category, i32 item);
    // Arms a timed grenade from its type's delay.
    void (*grenade_set_timer)(i16 id);
    bool (*grenade_armed)(i16 id);
    // The three full-screen overlay regions back to their places.
    void (*fullscreen_reset_overlays)();
    // The pause handling of the game view's region: swallow pointer motion,
    // take the focus for keys and buttons, or give both back.
    void (*view_region_pause)(bool paused);
    // Sends the current 3D view region a pointer-move event at the pointer
    // with the current buttons (none current: nothing), so the view's mouse
    // handler runs every frame.
    void (*view_mouse_tick)();
    // Shows a text in the information panel (MFD function 17) for an
    // object, with two parameters of the panel.
    void (*mfd_show_info_text)(ObjID id, i32 param, u32 ref, i32 param2);
    // Shows motion cursor slot 0..15 in the 3D view.
    void (*set_view_cursor)(i32 slot);
    // The cursor picture of an object held at the cursor (its art, with
    // the label of an armed grenade), or null.
    struct UiCursor* (*make_object_cursor)(i16 id);
    // The inventory's reach into wares, drugs and the message reader.
    void (*use_drug)(i32 kind);
    void (*ware_toggle)(i32 ware_kind, i32 index);
    void (*read_email_message)(u16 list, i32 position);
    // Once a second of game time: every ware that is on.
    void (*wares_tick)();
    // The hot keys of the lantern's and shield's settings, the inventory
    // page and the weapon; true when they acted.
    bool (*lantern_change_setting)();
    bool (*shield_change_setting)();
    bool (*inventory_cycle_page)(i32 direction);
    bool (*inventory_cycle_weapon)(i32 step);
    // Offers an object to the inventory (results as inventory_add_object);
    // *not_newer tells that an offered ware was not newer than the one
    // carried (the inventory said so itself).
    u8 (*inventory_add_object)(ObjID id, bool select, bool* not_newer);
    // The object in use is checked (force 0) or dropped (force 1), closing
    // the MFD panels that show it.
    void (*update_target_mfd)(u8 force);
    // "side_icon <n>": toggles the ware of side icon n; false when refused.
    bool (*side_icon_toggle)(i32 icon);
    // Once per tick while time runs: the player's movement limit follows
    // posture, lean and the walking body.
    void (*update_player_speed_factor)();
    // A video mail is playing (free look stays off).
    bool (*vidmail_playing)();
    // A level change takes the player into cyberspace (level 10 or 14 and
    // up) while the real-space level is current; 0.
    i32 (*cyberspace_enter)(i32 level);
    // A level change has taken the player from cyberspace back to real
    // space (the real-space level is read): the MFD slots and functions,
    // the held object, the effects and the mode of before the visit return.
    void (*cyberspace_return)();
    // "showhelp": the help request of the view; "keypad <n>": a key of the
    // keypad shown on an MFD (false when none shows it).
    bool (*show_help_request)();
    bool (*keypad_command)(i32 key);
    // Object use opens the keypad of a panel object with a kind (0 takes
    // codes) and an empty entry, in an MFD that shows it.
    void (*mfd_open_keypad)(ObjID panel, i32 kind);
    // Object use opens the elevator panel (its data already set); a
    // non-zero out value shows it out of order.
    void (*mfd_open_elevator)(u8 out_of_order);
    // The drugs: one step of their timers and effects, and the hooks that
    // take their effects down (apply: also the view's) and put them back.
    void (*drug_step)();
    void (*drugs_remove)(u8 apply);
    void (*drugs_reapply)();
    // Before a save and when the menus take over: the HUD lines that run
    // out are cleared, every drug's switch-off function runs and the
    // active hardware wares are switched on again (argument as given).
    void (*hud_clear_timed_flags)();
    void (*drugs_switch_off)(u8 argument);
    void (*wares_reactivate_all)(u8 argument);
    // After a save (0) and after loading a game (1): the on functions of
    // the active hardware wares run again (apply as given, no UI update).
    void (*wares_switch_on_active)(u8 apply);
    // Loading a game leaves an empty message line.
    void (*message_line_clear)();
    // The enters of the cutscene, automap and front-end modes: the screen
    // state becomes 4 (no game view), no view rectangle or view region is
    // current; returns the interface's setting byte, which the mode puts
    // into its loop flags (value 4).
    u8 (*screen_state_no_view)();
    // Over the main view each frame: the HUD's overlay text with a running
    // death, revival, closing or countdown sequence, and in the full-screen
    // view the HUD parts shown over it.
    void (*main_view_hud_draw)();
    // Over every other view (side, rear and display views): the HUD's
    // object marks, without their labels when no_labels is set.
    void (*hud_draw_object_marks)(bool no_labels);
    // The labelled-object box drawn for an object this frame: its centre
    // as 16.16 fractions of the main view; false when it has none.
    bool (*object_box_centre)(ObjID id, i32* fx, i32* fy);
    // At each player-status pass in cyberspace: the programs whose timers
    // ran out end (their expiry behaviour).
    void (*ware_timers_check)();
    // The energy use of an owned hardware ware (0 when not owned).
    i32 (*ware_energy_use)(i32 index);
    // A level was read: the motion cursors of its space (real space or
    // cyberspace) into the view's cursor slots.
    void (*load_motion_cursors)(bool cyberspace);
    // The 3D view's region of the current mode (null without a game view):
    // the view the pointer's places, picks and cursors refer to.
    struct UiRegion* (*current_view_region)();
    // Before the extra views are drawn: bit 0 the inventory shows its view
    // page (the rear view takes its place), bit 1 the view ware's progress
    // line was drawn this frame instead of the views.
    u8 (*extra_view_progress)();
    // The statistics ware (hardware ware 14) shows page 0 to 2: its panel
    // opens as when the ware is switched on.
    void (*stats_ware_open)(u8 page);
    // "hud_color": the HUD's text colours step to the next scheme.
    bool (*hud_cycle_colour_scheme)();
    // Object use opens the panel of obj (function func: the switch panel
    // 12, the container 23) in slot 4 of an MFD that shows it; obj becomes
    // the panel object.
    void (*mfd_open_object_panel)(u8 func, ObjID obj);
    // The open container is used again with nothing held: one of its items
    // goes onto the cursor (false when it is empty).
    bool (*container_take_first)();
    // A monitor puts the main view on its camera: a zoom rectangle from a
    // 10 x 10 box around the pointer to the 3D view.
    void (*zoom_view_from_pointer)();
    // The player's values in a text ($N name, $K kills, $D deaths, $T time,
    // $C difficulty, $S score) written into destination (size bytes, ended).
    void (*expand_text_variables)(const char* source, char* destination, size_t size);
};

inline PlayerInterfaceHooks player_interface_hooks = {};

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
PaletteBrightnessFn set_palette_brightness_callback(PaletteBrightnessFn apply);
void apply_palette_brightness(i32 level);

// The game screen's canvases, which the renderer creates: it hands its
// maker over from its bind. The setter gives back the callback it replaced;
// without one the call does nothing.
using GameCanvasesCreateFn = void (*)();
GameCanvasesCreateFn set_game_canvases_create(GameCanvasesCreateFn create);
void create_game_canvases();
