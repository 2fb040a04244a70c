#include "source/tarvo/core/gameSystemHooks.h"

#include "source/tarvo/core/hookCall.h"
#include "zulEngine/source/core/hookSlots.h"

GameSystemHooks game_system_hooks = {};

namespace
{
static_assert(sizeof(GameSystemHooks) == 15 * sizeof(void*), "every slot of GameSystemHooks is listed here");
} // namespace

const char* game_string(u32 ref, char* dst, size_t dst_len)
{
    if (game_system_hooks.get_string_by_ref)
        return game_system_hooks.get_string_by_ref(ref, dst, dst_len);
    hook_report_unset("game_system_hooks", "get_string_by_ref");
    if (dst && dst_len > 0)
        dst[0] = 0;
    return dst;
}

void declare_game_system_hooks_slots()
{
    static const bool once = zul::DeclareHookSlots(
        "game_system_hooks",
        {ZUL_HOOK_SLOT(game_system_hooks, activate_trap), ZUL_HOOK_SLOT(game_system_hooks, trigger_object),
         ZUL_HOOK_SLOT(game_system_hooks, fire_object_watch_triggers),
         ZUL_HOOK_SLOT(game_system_hooks, animation_end_trigger),
         ZUL_HOOK_SLOT(game_system_hooks, test_condition_word),
         ZUL_HOOK_SLOT(game_system_hooks, get_quest_value), ZUL_HOOK_SLOT(game_system_hooks, change_level),
         ZUL_HOOK_SLOT(game_system_hooks, start_level_music),
         ZUL_HOOK_SLOT(game_system_hooks, get_string_by_ref),
         ZUL_HOOK_SLOT(game_system_hooks, view_centre_point),
         ZUL_HOOK_SLOT(game_system_hooks, draw_static_dissolve),
         ZUL_HOOK_SLOT(game_system_hooks, apply_tile_hazards),
         ZUL_HOOK_SLOT(game_system_hooks, sync_persistent_freelook),
         ZUL_HOOK_SLOT(game_system_hooks, clear_object_on_cursor),
         ZUL_HOOK_SLOT(game_system_hooks, reset_mouse_limits)});
    (void)once;
}
