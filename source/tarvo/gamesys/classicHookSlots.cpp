// The slots of the classic game's neighbour tables that the shipped program
// needs; it names each one still empty after start-up.
#include "source/tarvo/gamesys/classicHookSlots.h"

#include "source/tarvo/physics/physTerrain.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "zulEngine/source/core/hookSlots.h"

namespace
{
// Slots are counted by size: the struct must be exactly 86 pointers wide, 688 bytes where a
// pointer takes 8, to match the 86 names declared below. Adding one function pointer makes it 696
// bytes and stops the build until both this number and the list are brought up to date. The check
// sees only the struct's size, not the list, so raising the number alone compiles and leaves the
// new slot undeclared. Exchanging one slot for another keeps the size, so the assert stays quiet
// then too.
static_assert(sizeof(PlayerInterfaceHooks) == 86 * sizeof(void*),
              "every slot of PlayerInterfaceHooks is listed here");
// This table holds a single slot, so its size equals one pointer. A second slot doubles the size
// and fails here, the sign that the one-entry list for the table has to grow as well.
static_assert(sizeof(PhysTerrainHooks) == 1 * sizeof(void*), "every slot of PhysTerrainHooks is listed here");
// The same rule with 40 slots, 320 bytes where a pointer takes 8. It relies on the struct holding
// nothing but pointers the size of void*: a counter or flag added to the table would also change
// the size and trip the assert, though it is no slot to declare.
static_assert(sizeof(WorldObjectHooks) == 40 * sizeof(void*),
              "every slot of WorldObjectHooks is listed here");
} // namespace

// Lists the 86 slots of the player interface table by member name. Each entry gives the table
// variable and the member, so renaming or removing a member in the struct means changing its entry
// here too. The function takes no arguments and hands nothing back; its whole effect is the one
// declaration call. A slot that may rightly stay empty in the shipped program would be reported if
// it stood in this list, so the list and the size check above go together with the rule that every
// slot of the table is needed.
static void declare_player_interface_hooks_slots()
{
    // The call sits in the initialiser of a function-local static, so it runs the first time
    // control gets here and is skipped on later calls. That is what lets start-up code run the
    // declaration more than once without adding the 86 names again. The language also makes a
    // second thread arriving meanwhile wait for the first to finish. The value of the flag is
    // never tested; the cast to void after it only keeps the compiler from warning about an unused
    // variable.
    static const bool once = zul::DeclareHookSlots(
        "player_interface_hooks", {ZUL_HOOK_SLOT(player_interface_hooks, set_palette_brightness),
                                   ZUL_HOOK_SLOT(player_interface_hooks, show_message_line),
                                   ZUL_HOOK_SLOT(player_interface_hooks, message_line_tick),
                                   ZUL_HOOK_SLOT(player_interface_hooks, email_deliver),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_set_slot_function),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_refresh_both),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_free_all_gadgets),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_init_functions),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_show_inventory_item),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_redraw),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_draw_list),
                                   ZUL_HOOK_SLOT(player_interface_hooks, load_string_array),
                                   ZUL_HOOK_SLOT(player_interface_hooks, hud_set_flag),
                                   ZUL_HOOK_SLOT(player_interface_hooks, hud_clear_flag),
                                   ZUL_HOOK_SLOT(player_interface_hooks, lantern_apply_light),
                                   ZUL_HOOK_SLOT(player_interface_hooks, lantern_active),
                                   ZUL_HOOK_SLOT(player_interface_hooks, draw_pause_text),
                                   ZUL_HOOK_SLOT(player_interface_hooks, game_screen_init),
                                   ZUL_HOOK_SLOT(player_interface_hooks, game_screen_create_regions),
                                   ZUL_HOOK_SLOT(player_interface_hooks, game_canvases_create),
                                   ZUL_HOOK_SLOT(player_interface_hooks, side_icons_init_positions),
                                   ZUL_HOOK_SLOT(player_interface_hooks, interface_free_all),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_use_selected),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_selected),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_select),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_count),
                                   ZUL_HOOK_SLOT(player_interface_hooks, grenade_set_timer),
                                   ZUL_HOOK_SLOT(player_interface_hooks, grenade_armed),
                                   ZUL_HOOK_SLOT(player_interface_hooks, fullscreen_reset_overlays),
                                   ZUL_HOOK_SLOT(player_interface_hooks, view_region_pause),
                                   ZUL_HOOK_SLOT(player_interface_hooks, has_automap_ware),
                                   ZUL_HOOK_SLOT(player_interface_hooks, normal_loop_enter),
                                   ZUL_HOOK_SLOT(player_interface_hooks, normal_loop_exit),
                                   ZUL_HOOK_SLOT(player_interface_hooks, fullscreen_loop_enter),
                                   ZUL_HOOK_SLOT(player_interface_hooks, fullscreen_loop_exit),
                                   ZUL_HOOK_SLOT(player_interface_hooks, automap_loop_enter),
                                   ZUL_HOOK_SLOT(player_interface_hooks, automap_loop_exit),
                                   ZUL_HOOK_SLOT(player_interface_hooks, automap_loop_tick),
                                   ZUL_HOOK_SLOT(player_interface_hooks, automap_loop_draw),
                                   ZUL_HOOK_SLOT(player_interface_hooks, game_loop_draw),
                                   ZUL_HOOK_SLOT(player_interface_hooks, view_mouse_tick),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_show_info_text),
                                   ZUL_HOOK_SLOT(player_interface_hooks, set_view_cursor),
                                   ZUL_HOOK_SLOT(player_interface_hooks, make_object_cursor),
                                   ZUL_HOOK_SLOT(player_interface_hooks, use_drug),
                                   ZUL_HOOK_SLOT(player_interface_hooks, ware_toggle),
                                   ZUL_HOOK_SLOT(player_interface_hooks, read_email_message),
                                   ZUL_HOOK_SLOT(player_interface_hooks, wares_tick),
                                   ZUL_HOOK_SLOT(player_interface_hooks, lantern_change_setting),
                                   ZUL_HOOK_SLOT(player_interface_hooks, shield_change_setting),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_cycle_page),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_cycle_weapon),
                                   ZUL_HOOK_SLOT(player_interface_hooks, inventory_add_object),
                                   ZUL_HOOK_SLOT(player_interface_hooks, update_target_mfd),
                                   ZUL_HOOK_SLOT(player_interface_hooks, side_icon_toggle),
                                   ZUL_HOOK_SLOT(player_interface_hooks, update_player_speed_factor),
                                   ZUL_HOOK_SLOT(player_interface_hooks, vidmail_playing),
                                   ZUL_HOOK_SLOT(player_interface_hooks, cyberspace_enter),
                                   ZUL_HOOK_SLOT(player_interface_hooks, cyberspace_return),
                                   ZUL_HOOK_SLOT(player_interface_hooks, show_help_request),
                                   ZUL_HOOK_SLOT(player_interface_hooks, keypad_command),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_open_keypad),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_open_elevator),
                                   ZUL_HOOK_SLOT(player_interface_hooks, drug_step),
                                   ZUL_HOOK_SLOT(player_interface_hooks, drugs_remove),
                                   ZUL_HOOK_SLOT(player_interface_hooks, drugs_reapply),
                                   ZUL_HOOK_SLOT(player_interface_hooks, hud_clear_timed_flags),
                                   ZUL_HOOK_SLOT(player_interface_hooks, drugs_switch_off),
                                   ZUL_HOOK_SLOT(player_interface_hooks, wares_reactivate_all),
                                   ZUL_HOOK_SLOT(player_interface_hooks, wares_switch_on_active),
                                   ZUL_HOOK_SLOT(player_interface_hooks, message_line_clear),
                                   ZUL_HOOK_SLOT(player_interface_hooks, screen_state_no_view),
                                   ZUL_HOOK_SLOT(player_interface_hooks, main_view_hud_draw),
                                   ZUL_HOOK_SLOT(player_interface_hooks, object_box_centre),
                                   ZUL_HOOK_SLOT(player_interface_hooks, ware_timers_check),
                                   ZUL_HOOK_SLOT(player_interface_hooks, ware_energy_use),
                                   ZUL_HOOK_SLOT(player_interface_hooks, load_motion_cursors),
                                   ZUL_HOOK_SLOT(player_interface_hooks, current_view_region),
                                   ZUL_HOOK_SLOT(player_interface_hooks, extra_view_progress),
                                   ZUL_HOOK_SLOT(player_interface_hooks, stats_ware_open),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_init_state),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_button_command),
                                   ZUL_HOOK_SLOT(player_interface_hooks, hud_cycle_colour_scheme),
                                   ZUL_HOOK_SLOT(player_interface_hooks, mfd_open_object_panel),
                                   ZUL_HOOK_SLOT(player_interface_hooks, container_take_first),
                                   ZUL_HOOK_SLOT(player_interface_hooks, zoom_view_from_pointer)});
    (void)once;
}

// Handles the physics table in the same form as the larger ones, although it has one entry, so
// that a new slot needs just another list entry and a new count in the size check.
static void declare_phys_terrain_hooks_slots()
{
    // This static belongs to this function alone: having declared the player interface table
    // already does not stop the physics table from being declared, and the reverse holds too.
    static const bool once = zul::DeclareHookSlots(
        "phys_terrain_hooks", {ZUL_HOOK_SLOT(phys_terrain_hooks, check_terrain_collision)});
    (void)once;
}

// Lists the 40 slots of the world object table, the last of the three tables. Some members sound
// alike but are separate slots, such as move_object_to and move_object_direct, or
// trigger_critter_triples and level_critter_triples; each needs its own entry, because filling one
// says nothing about the other.
static void declare_world_object_hooks_slots()
{
    // The quoted table name is plain text that the compiler does not compare with the variable
    // given in the entries. Here, as for the other two tables, it repeats the variable's name, so
    // keep the two alike when renaming, or the declared name will no longer lead a reader to the
    // table.
    static const bool once = zul::DeclareHookSlots(
        "world_object_hooks", {ZUL_HOOK_SLOT(world_object_hooks, object_type_flags),
                               ZUL_HOOK_SLOT(world_object_hooks, object_rides_floor),
                               ZUL_HOOK_SLOT(world_object_hooks, object_resting_height),
                               ZUL_HOOK_SLOT(world_object_hooks, move_object_to),
                               ZUL_HOOK_SLOT(world_object_hooks, invalidate_tile_render_cache),
                               ZUL_HOOK_SLOT(world_object_hooks, grenade_explode),
                               ZUL_HOOK_SLOT(world_object_hooks, fixture_target),
                               ZUL_HOOK_SLOT(world_object_hooks, object_expire_stamp),
                               ZUL_HOOK_SLOT(world_object_hooks, set_view_effect),
                               ZUL_HOOK_SLOT(world_object_hooks, player_ride_floor),
                               ZUL_HOOK_SLOT(world_object_hooks, automap_reveal_all),
                               ZUL_HOOK_SLOT(world_object_hooks, camera_reset),
                               ZUL_HOOK_SLOT(world_object_hooks, object_type_index),
                               ZUL_HOOK_SLOT(world_object_hooks, level_art_refs),
                               ZUL_HOOK_SLOT(world_object_hooks, trigger_critter_triples),
                               ZUL_HOOK_SLOT(world_object_hooks, level_critter_triples),
                               ZUL_HOOK_SLOT(world_object_hooks, critter_type_index),
                               ZUL_HOOK_SLOT(world_object_hooks, critter_art_base),
                               ZUL_HOOK_SLOT(world_object_hooks, load_level_textures),
                               ZUL_HOOK_SLOT(world_object_hooks, object_view_active),
                               ZUL_HOOK_SLOT(world_object_hooks, in_cyberspace),
                               ZUL_HOOK_SLOT(world_object_hooks, init_render_octant_tables),
                               ZUL_HOOK_SLOT(world_object_hooks, init_star_field),
                               ZUL_HOOK_SLOT(world_object_hooks, init_renderer_views),
                               ZUL_HOOK_SLOT(world_object_hooks, load_object_art),
                               ZUL_HOOK_SLOT(world_object_hooks, physics_init),
                               ZUL_HOOK_SLOT(world_object_hooks, step_player_physics),
                               ZUL_HOOK_SLOT(world_object_hooks, grenade_check_impact),
                               ZUL_HOOK_SLOT(world_object_hooks, move_object_direct),
                               ZUL_HOOK_SLOT(world_object_hooks, check_tile_triggers),
                               ZUL_HOOK_SLOT(world_object_hooks, look_at_view_point),
                               ZUL_HOOK_SLOT(world_object_hooks, use_at_view_point),
                               ZUL_HOOK_SLOT(world_object_hooks, throw_held_object),
                               ZUL_HOOK_SLOT(world_object_hooks, screen_point_to_ray),
                               ZUL_HOOK_SLOT(world_object_hooks, apply_player_tile_hazards),
                               ZUL_HOOK_SLOT(world_object_hooks, begin_object_view),
                               ZUL_HOOK_SLOT(world_object_hooks, end_object_view),
                               ZUL_HOOK_SLOT(world_object_hooks, render_game_view),
                               ZUL_HOOK_SLOT(world_object_hooks, pick_at_view_point),
                               ZUL_HOOK_SLOT(world_object_hooks, view_brightness_offset)});
    (void)once;
}

// Declares the three tables one after another. Calling it again is harmless, since each helper
// keeps its own once-only static and the second pass only tests those flags. It fills no slot
// itself: installing the functions is the work of the code that owns them, and a slot counts as
// needed here whether or not anything has been installed yet. A further hook table needs its own
// size check, its own helper and a call in this function.
void declare_classic_hook_slots()
{
    // No helper reads what another has done, so the order of these three calls carries no
    // dependency.
    declare_player_interface_hooks_slots();
    declare_phys_terrain_hooks_slots();
    declare_world_object_hooks_slots();
}
