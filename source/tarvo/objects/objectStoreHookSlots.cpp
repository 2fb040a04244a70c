// The slots of the world objects' calls into the parts above them that the
// shipped program needs; it names each one still empty after start-up.
#include "source/tarvo/objects/objectStoreHooks.h"
#include "zulEngine/source/core/hookSlots.h"

namespace
{
static_assert(sizeof(ObjectStoreHooks) == 32 * sizeof(void*),
              "every slot of ObjectStoreHooks is listed here");
} // namespace

void declare_object_store_hooks_slots()
{
    static const bool once = zul::DeclareHookSlots(
        "object_store_hooks", {ZUL_HOOK_SLOT(object_store_hooks, fill_container_contents),
                               ZUL_HOOK_SLOT(object_store_hooks, population_triggers_enabled),
                               ZUL_HOOK_SLOT(object_store_hooks, population_trigger_check),
                               ZUL_HOOK_SLOT(object_store_hooks, activate_trap),
                               ZUL_HOOK_SLOT(object_store_hooks, run_watch_triggers),
                               ZUL_HOOK_SLOT(object_store_hooks, free_path_slot),
                               ZUL_HOOK_SLOT(object_store_hooks, hud_show_flag),
                               ZUL_HOOK_SLOT(object_store_hooks, mfd_set_slot_function),
                               ZUL_HOOK_SLOT(object_store_hooks, redraw_status),
                               ZUL_HOOK_SLOT(object_store_hooks, count_energy_used),
                               ZUL_HOOK_SLOT(object_store_hooks, run_security_traps),
                               ZUL_HOOK_SLOT(object_store_hooks, check_security_zero),
                               ZUL_HOOK_SLOT(object_store_hooks, post_to_game_thread),
                               ZUL_HOOK_SLOT(object_store_hooks, update_target_mfd),
                               ZUL_HOOK_SLOT(object_store_hooks, select_next_target),
                               ZUL_HOOK_SLOT(object_store_hooks, create_object_body),
                               ZUL_HOOK_SLOT(object_store_hooks, voxel_clear_keys),
                               ZUL_HOOK_SLOT(object_store_hooks, voxel_add_key),
                               ZUL_HOOK_SLOT(object_store_hooks, object_art_loaded),
                               ZUL_HOOK_SLOT(object_store_hooks, atlas_clear),
                               ZUL_HOOK_SLOT(object_store_hooks, atlas_preload_bitmaps),
                               ZUL_HOOK_SLOT(object_store_hooks, atlas_set_texture_entry),
                               ZUL_HOOK_SLOT(object_store_hooks, atlas_compose_pages),
                               ZUL_HOOK_SLOT(object_store_hooks, atlas_upload),
                               ZUL_HOOK_SLOT(object_store_hooks, set_texture_hook),
                               ZUL_HOOK_SLOT(object_store_hooks, evaluate_condition),
                               ZUL_HOOK_SLOT(object_store_hooks, critical_error),
                               ZUL_HOOK_SLOT(object_store_hooks, read_data_file),
                               ZUL_HOOK_SLOT(object_store_hooks, grenade_explode_object),
                               ZUL_HOOK_SLOT(object_store_hooks, grenade_detonate),
                               ZUL_HOOK_SLOT(object_store_hooks, use_puzzle_panel),
                               ZUL_HOOK_SLOT(object_store_hooks, object_collision)});
    (void)once;
}
