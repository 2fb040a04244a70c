// The game systems' actions that the world objects, the critters and the
// physics driver start: traps and triggers, quest values, the level change,
// the level music, the game strings, the view's centre, the static dissolve,
// tile hazards, freelook, the pointer's state and the end of a game. The game systems (and the
// physics driver) fill the slots at start-up; an empty slot that is called
// is named once in the log and gives its result type's zero. Every slot is
// called on the game thread only.
//
// Usage:
//   HOOK_CALL_R(game_system_hooks, trigger_object, 0, id);
//   char name[64]; game_string(ref, name, sizeof name);
#pragma once
#include <cstddef>

#include "source/tarvo/core/hookCall.h"
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

struct MapTile;

struct GameSystemHooks
{
    // Runs an object's trap; *message_shown (may be null) tells whether it
    // showed a message. True when the trap ran.
    bool (*activate_trap)(ObjID id, u8* message_shown);
    // Triggers an object (a trigger, a trap or a switch by its class).
    i32 (*trigger_object)(ObjID id);
    // The watch triggers of an object that was hit (destroyed: 1).
    i32 (*fire_object_watch_triggers)(ObjID id, u8 destroyed);
    // The end callback of an animation that fires a trigger.
    i32 (*animation_end_trigger)(ObjID id, u32 data);
    // Whether a trigger's condition word holds (see test_condition_word).
    bool (*test_condition_word)(u32 condition, ObjID obj, u8* scratch);
    // A quest value by its operand (quest bits and variables).
    u16 (*get_quest_value)(u16 operand);
    // Changes to a level; non-zero when it could not.
    i32 (*change_level)(i32 level);
    // Starts the current level's music; false when there is none.
    bool (*start_level_music)();
    // A game string by its resource reference, copied into dst.
    const char* (*get_string_by_ref)(u32 ref, char* dst, size_t dst_len);
    // The centre of the 3D view in classic screen units.
    void (*view_centre_point)(i32* x, i32* y);
    // One step of the static dissolve over a rectangle of the screen.
    bool (*draw_static_dissolve)(u8* mask, i32 x, i32 y, i32 w, i32 h, i32 count, bool fill);
    // The hazards (radiation, biohazard, fall damage...) of a tile at a height.
    void (*apply_tile_hazards)(const MapTile* tile, i32 z, i32 height_shift);
    // The pointer lets go of the object it holds (object mode ends).
    void (*clear_object_on_cursor)();
    // Ends every confinement of the pointer and the right-button state.
    void (*reset_mouse_limits)();
    // The game ends (endgame set): the music changes and the death
    // cutscene plays, then the front end opens.
    void (*switch_endgame)(u8 endgame);
};

extern GameSystemHooks game_system_hooks;


// Freelook follows the persistent setting again after a use ended: the
// physics driver, which keeps freelook, hands its sync over from its bind.
// The setter gives back the callback it replaced; without one the call does
// nothing.
using FreelookSyncFn = void (*)();
FreelookSyncFn set_freelook_sync(FreelookSyncFn sync);
void freelook_sync();

// The game string through its slot; an empty string when the slot is empty.
const char* game_string(u32 ref, char* dst, size_t dst_len);
