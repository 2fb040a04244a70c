#include "source/tarvo/gamesys/gameSystemHooksInstall.h"

#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"

void install_game_system_hooks()
{
    game_system_hooks.activate_trap = &activate_trap;
    game_system_hooks.trigger_object = &trigger_object;
    game_system_hooks.fire_object_watch_triggers = &fire_object_watch_triggers;
    game_system_hooks.animation_end_trigger = &animation_end_trigger;
    game_system_hooks.test_condition_word = &test_condition_word;
    game_system_hooks.get_quest_value = &get_quest_value;
    game_system_hooks.change_level = &change_level;
    game_system_hooks.start_level_music = &start_level_music;
    game_system_hooks.get_string_by_ref = [](u32 ref, char* dst, size_t dst_len)
    { return get_string_by_ref(ref, dst, dst_len); };
    game_system_hooks.view_centre_point = &view_centre_point;
    game_system_hooks.draw_static_dissolve = &draw_static_dissolve;
    game_system_hooks.apply_tile_hazards = &apply_tile_hazards;
    game_system_hooks.clear_object_on_cursor = &clear_object_on_cursor;
    game_system_hooks.reset_mouse_limits = &reset_mouse_limits;
    game_system_hooks.switch_endgame = &loop_switch_endgame;
}
