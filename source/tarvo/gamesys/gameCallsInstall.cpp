/*
 * Fills entries of the game_calls table with the game systems' functions, so that code holding
 * only the table can reach them.
 */
#include "source/tarvo/gamesys/gameCallsInstall.h"

#include "source/tarvo/aiphys/driver/physicsDriver.h"
#include "source/tarvo/core/gameCalls.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"

// Plain assignments, so a repeated call leaves these entries the same; they must be set before
// anything calls through them.
void install_game_calls()
{
    game_calls.activate_trap = &activate_trap;
    game_calls.trigger_object = &trigger_object;
    game_calls.fire_object_watch_triggers = &fire_object_watch_triggers;
    game_calls.animation_end_trigger = &animation_end_trigger;
    game_calls.test_condition_word = &test_condition_word;
    game_calls.get_quest_value = &get_quest_value;
    game_calls.change_level = &change_level;
    game_calls.start_level_music = &start_level_music;
    // Takes the reference as a plain u32 and passes the arguments on unchanged, so a null dst
    // still returns the string in place.
    game_calls.get_string_by_ref = [](u32 ref, char* dst, size_t dst_len)
    { return get_string_by_ref(ref, dst, dst_len); };
    game_calls.view_centre_point = &view_centre_point;
    game_calls.draw_static_dissolve = &draw_static_dissolve;
    game_calls.apply_tile_hazards = &apply_tile_hazards;
    game_calls.sync_persistent_freelook = &sync_persistent_freelook;
}
