// The 25 trap actions: the vocabulary of level scripting. Each takes four
// operands, mostly quest operands decoded with get_quest_value, and acts on
// the level, its objects and the player; run_trap_action (traps.h) calls
// them through trap_action_table. Actions that step themselves (light
// ramps, delayed triggers, sequences) re-schedule their own trap.
//
// Usage:
//   trap_action_table[TRAP_SET_QUEST](index, value, msg_set, msg_clear);
//   fire_trigger_spec(target | delay_tenths << 16);
#pragma once
#include "source/tarvo/core/trapHooks.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define NUM_TRAP_ACTIONS 25

enum TrapActionType
{
    TRAP_NONE = 0,
    TRAP_TELEPORT = 1,
    TRAP_PLAYER_STATS = 2,
    TRAP_CLONE_OBJECT = 3,
    TRAP_SET_QUEST = 4,
    TRAP_CUTSCENE = 5,
    TRAP_FIRE_OBJECTS = 6,
    TRAP_LIGHT_RAMP = 7,
    TRAP_VIEW_EFFECT = 8,
    TRAP_MOVE_FLOOR = 9,
    TRAP_SET_TILE = 10,
    TRAP_DELAYED_TRIGGER = 11,
    TRAP_SEQUENCE = 12,
    TRAP_DESTROY_OBJECTS = 13,
    TRAP_NONE_2 = 14,
    TRAP_DELIVER_EMAIL = 15,
    TRAP_ADJUST_STAT = 16,
    TRAP_SET_OBJECT_DATA = 17,
    TRAP_ANIMATE_OBJECTS = 18,
    TRAP_SPECIAL = 19,
    TRAP_SWAP_TEXTURES = 20,
    TRAP_SET_CRITTER_ORDERS = 21,
    TRAP_SHOW_TEXT = 22,
    TRAP_SPAWN_OBJECTS = 23,
    TRAP_CHANGE_TYPE = 24
};

typedef u16 (*TrapAction)(u32 op1, u32 op2, u32 op3, u32 op4);
extern const TrapAction trap_action_table[NUM_TRAP_ACTIONS];

// The timers of the view effects the traps start. The effect bits
// themselves go into the renderer's render_extra_flags, the colours and
// strengths into view_effects (viewEffects.h), which the 3D view reads.
struct TrapViewEffects
{
    i16 shake;
    i16 duration;
    i16 flash_timer;
    u8 flash_phase;
    i16 effect_counter;
};
extern TrapViewEffects trap_view_effects;
// Clears the view-effect bits of `clear`, then sets those of `set`; the
// secondary flash byte and the shake amount take the values given, a
// negative one keeps the present value.
void set_view_effect(u32 clear, u32 set, i32 secondary_flash, i32 shake);
// Set by action 5 when its cutscene ends the game.
extern u8 game_end_flag;

// The end of a screen taken over by the end effect: the mode to return to
// is requested (with the title page as the menus' root), or, while an
// audio log plays, the screen stays held until the log stops.
void end_screen_takeover();
// The level-change destination the elevator code also uses.
extern ObjLoc level_change_destination;

i32 fire_trigger_spec(i32 word);
i32 queue_destroy_object(u16 op);
i32 set_object_data(ObjID obj, i32 a, i32 b, i32 c);
i32 start_object_animation(ObjID obj, u32 first, u32 then, bool restart);
// End callback 6 of the animation list.
i32 animation_end_trigger(ObjID obj, u32 data);
i32 set_tile_light_area(bool low_nibble, u32 area, u32 step_word, u16 mode, u32 levels);
i32 set_critter_orders(i16 critter_row, i32 filter, u32 op_a, u32 op_b);
void set_tile_zone_flag(ObjID obj, u32 source, u32 skip);
u16 trap_view_effect(u32 op1, u32 op2, u32 op3, u32 op4);
