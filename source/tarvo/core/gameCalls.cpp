/*
 * Holds the table of game calls, empty at first, and wraps its string slot so that callers need no
 * null check of the slot.
 */
#include "source/tarvo/core/gameCalls.h"

#include "source/tarvo/core/hookCall.h"
#include "zulEngine/source/core/hookSlots.h"

GameCalls game_calls = {};

namespace
{
// A slot added to the struct stops the build here until the count is raised, a reminder to extend
// the list below too.
static_assert(sizeof(GameCalls) == 13 * sizeof(void*), "every slot of GameCalls is listed here");
} // namespace

// With the slot empty, the call is reported and dst becomes an empty string; a null dst is
// returned as null.
const char* game_string(u32 ref, char* dst, size_t dst_len)
{
    if (game_calls.get_string_by_ref)
        return game_calls.get_string_by_ref(ref, dst, dst_len);
    hook_report_unset("game_calls", "get_string_by_ref");
    if (dst && dst_len > 0)
        dst[0] = 0;
    return dst;
}

void declare_game_calls_slots()
{
    // The static's initialiser runs once, so repeated calls declare nothing twice.
    static const bool once = zul::DeclareHookSlots(
        "game_calls",
        {ZUL_HOOK_SLOT(game_calls, activate_trap), ZUL_HOOK_SLOT(game_calls, trigger_object),
         ZUL_HOOK_SLOT(game_calls, fire_object_watch_triggers),
         ZUL_HOOK_SLOT(game_calls, animation_end_trigger), ZUL_HOOK_SLOT(game_calls, test_condition_word),
         ZUL_HOOK_SLOT(game_calls, get_quest_value), ZUL_HOOK_SLOT(game_calls, change_level),
         ZUL_HOOK_SLOT(game_calls, start_level_music), ZUL_HOOK_SLOT(game_calls, get_string_by_ref),
         ZUL_HOOK_SLOT(game_calls, view_centre_point), ZUL_HOOK_SLOT(game_calls, draw_static_dissolve),
         ZUL_HOOK_SLOT(game_calls, apply_tile_hazards), ZUL_HOOK_SLOT(game_calls, sync_persistent_freelook)});
    (void)once;
}
