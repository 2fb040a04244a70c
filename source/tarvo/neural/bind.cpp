#include "source/tarvo/neural/bind.h"

#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/cyberspace.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/email/textVariables.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/sequenceOverlay.h"
#include "source/tarvo/neural/hud/sideIcons.h"
#include "source/tarvo/neural/hud/viewCursors.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/hud/viewUse.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/neural/panels/targetMfd.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldObjectHooks.h"

namespace
{
// The player interface as the world objects and the game systems reach it.
class ObjectInterfaceLocal : public ObjectInterface
{
public:
    void HudShowFlag(u32 flag, u32 duration) override { hud_set_flag(flag, duration); }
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
    void AutomapRevealAll() override { automap_reveal_all(); }
    void LookAtViewPoint(i32 x, i32 y) override { look_at_view_point(x, y); }
    void UseAtViewPoint(i32 x, i32 y) override { use_at_view_point(x, y); }
};

ObjectInterfaceLocal s_objectInterface;
} // namespace

void install_object_interface()
{
    tarvo::Install(&s_objectInterface);
}

void fill_player_interface_hooks()
{
    player_interface_hooks = PlayerInterfaceHooks{
        .normal_loop_enter = &normal_view_loop_enter,
        .normal_loop_exit = &normal_view_loop_exit,
        .fullscreen_loop_enter = &fullscreen_loop_enter,
        .fullscreen_loop_exit = &fullscreen_loop_exit,
        .automap_loop_enter = &automap_loop_enter,
        .automap_loop_exit = &automap_loop_exit,
        .automap_loop_tick = &automap_loop_tick,
        .automap_loop_draw = &automap_loop_draw,
        .show_message_line = [](const char* text) { show_message_line(text); },
        .message_line_tick = &message_line_tick,
        .email_deliver = [](u16 id, u8 announce) { email_deliver(id, announce != 0); },
        .mfd_show_inventory_item = [](i32 category, i32 item)
        { mfd_show_inventory_item(category, item, true); },
        .inventory_redraw = &inventory_redraw,
        // After a language change: the texts again, every line.
        .inventory_draw_list = &inventory_force_full_redraw,
        .inventory_reset = &inventory_reset,
        .load_string_array = [](u32 first_ref, i32 count, char* buffer, i32 size, char** pointers)
        { load_string_array(first_ref, pointers, buffer, size, count); },
        .hud_set_flag = [](u32 mask, u32 duration) { hud_set_flag(mask, duration); },
        .hud_clear_flag = [](u32 mask) { hud_clear_flag(mask); },
        .lantern_apply_light = [](i32 step) { lantern_apply_light((i8)step); },
        .lantern_active = &lantern_active,
        .draw_pause_text = &draw_pause_text,
        .game_screen_init = &game_screen_init,
        .game_screen_create_regions = [] { game_screen_create_regions(); },
        .side_icons_init_positions = &side_icons_init_positions,
        .interface_free_all = &interface_free_all,
        .inventory_use_selected = &inventory_use_selected,
        .inventory_selected = &inventory_selected,
        .inventory_select = &inventory_select,
        .inventory_count = &inventory_count,
        .grenade_set_timer = [](i16 id) { grenade_set_timer((ObjID)id); },
        .grenade_armed = [](i16 id) { return grenade_armed((ObjID)id); },
        .fullscreen_reset_overlays = &fullscreen_reset_overlays,
        .view_region_pause = &view_region_pause,
        // The automap ware is the map ware (hardware 6).
        .has_automap_ware = [] { return player_state.hardware_version[6] != 0; },
        .view_mouse_tick = &view_mouse_tick,
        .mfd_show_info_text = &mfd_show_info_text,
        .set_view_cursor = &set_view_cursor,
        .make_object_cursor = &inventory_make_object_cursor,
        .use_drug = [](i32 d) { use_drug(d); },
        .ware_toggle = [](i32 kind, i32 index) { ware_toggle((u32)kind, (u32)index); },
        .read_email_message = [](u16 base, i32 message) { read_email_message(base, message); },
        .wares_tick = &wares_tick,
        .lantern_change_setting = &lantern_hotkey,
        .shield_change_setting = &shield_hotkey,
        .inventory_cycle_page = &inventory_cycle_page,
        .inventory_cycle_weapon = &inventory_cycle_weapon,
        .inventory_add_object = [](ObjID id, bool select, bool* not_newer) -> u8
        {
            inventory_already_owned = 0;
            const u8 r = inventory_add_object(id, select);
            if (not_newer)
                *not_newer = inventory_already_owned != 0;
            return r;
        },
        .update_target_mfd = &update_target_mfd_panels,
        .side_icon_toggle = &side_icon_toggle,
        .update_player_speed_factor = &update_player_speed_factor,
        .vidmail_playing = [] { return vidmail_playing != 0; },
        .cyberspace_enter = [](i32 level) { return cyberspace_enter(level); },
        .cyberspace_return = &cyberspace_return,
        .show_help_request = &show_help_request,
        .keypad_command = &keypad_command,
        .mfd_open_keypad = &keypad_open_for_object,
        .mfd_open_elevator = &mfd_open_elevator,
        .drug_step = &drug_step,
        .drugs_remove = [](u8 apply) { drugs_remove(apply != 0); },
        .drugs_reapply = &drugs_reapply,
        .hud_clear_timed_flags = &hud_clear_timed_flags,
        // Leaving play runs every drug's remove hook with the caller's flag;
        // the view's brightness offset then starts from 0, so the reapply hooks
        // build it from the record alone (a save's remove hooks take nothing
        // off, and a load may take the effects down twice).
        .drugs_switch_off =
            [](u8 apply)
        {
            drugs_remove(apply != 0);
            drug_view_brightness() = 0;
        },
        // Leaving play (a save, the front-end menus) switches the active wares'
        // effects off.
        .wares_reactivate_all = &wares_switch_off_active,
        .wares_switch_on_active = &wares_switch_on_active,
        .message_line_clear = &message_line_clear,
        .screen_state_no_view = &game_screen_state_no_view,
        .main_view_hud_draw = &main_view_hud_draw,
        .hud_draw_object_marks = &hud_draw_object_marks,
        .object_box_centre = &object_box_centre,
        .ware_timers_check = &wares_check_timers,
        .ware_energy_use = [](i32 index) { return ware_energy_use((u32)index); },
        .load_motion_cursors = &load_motion_cursors,
        .current_view_region = &game_screen_view_region,
        .extra_view_progress = &view_ware_progress,
        .stats_ware_open = &stats_ware_open,
        .hud_cycle_colour_scheme = &hud_cycle_colour_scheme,
        .mfd_open_object_panel = [](u8 func, ObjID obj) { mfd_open_object_panel(func, obj); },
        .container_take_first = &container_take_first,
        .zoom_view_from_pointer = &zoom_view_from_pointer,
        .expand_text_variables = &expand_text_variables,
    };
}

void bind_tarvo_neural()
{
    install_object_interface();
    fill_player_interface_hooks();
    bio_help_install();
    game_screen_install_hooks();
    grenade_timer_install();
    grenades_install();
    look_at_install_hooks();
    map_panels_install();
    object_panels_install();
}
