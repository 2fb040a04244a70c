// The slots of the object store's table of calls into the parts around it
// that the shipped program needs; it names each one still empty after
// start-up.
#include "source/tarvo/objects/worldCalls.h"
#include "zulEngine/source/core/hookSlots.h"

namespace
{
// Reports the function pointers of the world_calls table to the engine's hook system, so that a
// pointer nobody installed can be named after start-up. The list is written out by hand, one entry
// per member, and this check ties it to the struct. The table holds nothing but function pointers,
// so its size divided by a pointer's size is its member count. Adding or removing a member stops
// the build here until the list and the 36 are brought into line.
static_assert(sizeof(WorldCalls) == 36 * sizeof(void*), "every slot of WorldCalls is listed here");
} // namespace

// Passes on only which slots exist; it installs no function and calls none. The callers of the
// table still test a slot before using it, since declaring a slot does not fill it.
void declare_world_calls_slots()
{
    // A static local is initialised the first time control reaches it, so the table is declared
    // once however often this function is called, and not at all if it never is. The entries
    // follow the member order of WorldCalls, which makes the two easy to compare side by side. The
    // check above sees the size alone: a member replaced by another of pointer size passes it, so
    // a new slot needs its own entry here as well as a new count.
    static const bool once =
        zul::DeclareHookSlots("world_calls", {ZUL_HOOK_SLOT(world_calls, add_object_animation),
                                              ZUL_HOOK_SLOT(world_calls, remove_object_animation),
                                              ZUL_HOOK_SLOT(world_calls, restart_object_animation),
                                              ZUL_HOOK_SLOT(world_calls, collect_container_contents),
                                              ZUL_HOOK_SLOT(world_calls, fill_container_contents),
                                              ZUL_HOOK_SLOT(world_calls, population_triggers_enabled),
                                              ZUL_HOOK_SLOT(world_calls, population_trigger_check),
                                              ZUL_HOOK_SLOT(world_calls, activate_trap),
                                              ZUL_HOOK_SLOT(world_calls, run_watch_triggers),
                                              ZUL_HOOK_SLOT(world_calls, free_path_slot),
                                              ZUL_HOOK_SLOT(world_calls, hud_show_flag),
                                              ZUL_HOOK_SLOT(world_calls, mfd_set_slot_function),
                                              ZUL_HOOK_SLOT(world_calls, redraw_status),
                                              ZUL_HOOK_SLOT(world_calls, count_energy_used),
                                              ZUL_HOOK_SLOT(world_calls, run_security_traps),
                                              ZUL_HOOK_SLOT(world_calls, check_security_zero),
                                              ZUL_HOOK_SLOT(world_calls, post_to_game_thread),
                                              ZUL_HOOK_SLOT(world_calls, update_target_mfd),
                                              ZUL_HOOK_SLOT(world_calls, select_next_target),
                                              ZUL_HOOK_SLOT(world_calls, create_object_body),
                                              ZUL_HOOK_SLOT(world_calls, voxel_clear_keys),
                                              ZUL_HOOK_SLOT(world_calls, voxel_add_key),
                                              ZUL_HOOK_SLOT(world_calls, object_art_loaded),
                                              ZUL_HOOK_SLOT(world_calls, atlas_clear),
                                              ZUL_HOOK_SLOT(world_calls, atlas_preload_bitmaps),
                                              ZUL_HOOK_SLOT(world_calls, atlas_set_texture_entry),
                                              ZUL_HOOK_SLOT(world_calls, atlas_compose_pages),
                                              ZUL_HOOK_SLOT(world_calls, atlas_upload),
                                              ZUL_HOOK_SLOT(world_calls, set_texture_hook),
                                              ZUL_HOOK_SLOT(world_calls, evaluate_condition),
                                              ZUL_HOOK_SLOT(world_calls, critical_error),
                                              ZUL_HOOK_SLOT(world_calls, read_data_file),
                                              ZUL_HOOK_SLOT(world_calls, grenade_explode_object),
                                              ZUL_HOOK_SLOT(world_calls, grenade_detonate),
                                              ZUL_HOOK_SLOT(world_calls, use_puzzle_panel),
                                              ZUL_HOOK_SLOT(world_calls, object_collision)});
    (void)once;
}
