// Level scripting: the triggers (class 12) and traps (class 9) whose action
// records the simulation runs when they are activated, the quest state they
// read and write through quest operands, and the condition words that gate
// them. Tile entry, radius crossing, object use, removal or destruction, a
// population falling below a threshold, a level being entered and timed
// schedule events all end in test_condition_word and then the action
// (trapActions.h holds the 25 actions).
//
// Usage:
//   u16 v = get_quest_value(0x1000 | 15);       // quest variable 15
//   set_quest_value(0x2000 | 145, 1);           // sets quest bit 145
//   check_tile_triggers(old_x, old_y, new_x, new_y);  // the player moved
//   trigger_object(id);                         // use an object from afar
#pragma once
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "zulEngine/source/common/ztypes.h"

// Quest operand flags: bits 0-11 the value or index.
#define QUEST_VAR 0x1000
#define QUEST_BIT 0x2000
#define NUM_QUEST_BITS 512

#define TRIGGER_TRIPLE(type) (0x0C0000 | (type))
#define LEVEL_ENTRY_TRIGGER 0x0C0008
#define POPULATION_TRIGGER 0x0C000B

// Trigger kinds: the type of a class-12 object of subclass 0.
enum TriggerKind
{
    TRIGGER_TILE_ENTRY = 0,
    TRIGGER_FLOOR_CONTACT = 2,
    TRIGGER_OBJECT_WATCH = 4,
    TRIGGER_RADIUS_CROSSING = 5,
    TRIGGER_RADIUS = 6,
    TRIGGER_LEVEL_ENTRY = 8,
    TRIGGER_REPEATING = 9,
    TRIGGER_SWITCH = 10,
    TRIGGER_POPULATION = 11
};

// The object whose action runs (the trap itself for the actions).
extern ObjID current_trap_object;
// Set by actions that showed a message or delivered mail.
extern u8 trap_message_shown;
extern u8 population_triggers_enabled;

u16 get_quest_value(u16 operand);
i32 set_quest_value(u16 operand, i16 value);
// True when the condition holds; on a failure with a message index the
// message is shown. *scratch gets the low byte of the distance from the
// reference when the condition names the current level's counter.
bool test_condition_word(u32 condition, ObjID obj, u8* scratch);
// Operand n (1..4) of a class-9 or class-12 object: 0, or 6 when n or the
// class is wrong.
i32 set_trap_operand(ObjID obj, i8 n, u32 value);
// flag carries trap_message_shown in and out (null: a local one).
bool activate_trap(ObjID obj, u8* flag);
i32 run_trap_action(u8 action, u32 op1, u32 op2, u32 op3, u32 op4, u8* uses, ObjID obj);
i32 trigger_object(ObjID obj);
// destroyed: 0 from destruction, 1 from removal. 6 for ObjID 0.
i32 fire_object_watch_triggers(ObjID obj, u8 destroyed);
i32 check_population_triggers();
i32 check_tile_triggers(u8 old_x, u8 old_y, u8 new_x, u8 new_y);
i32 run_level_entry_triggers();
// The level's security traps, run when its security value changes with an
// announcement: each one whose condition holds runs its action.
#define TRIPLE_SECURITY_TRAP 0x0C000C
i32 run_security_traps();
i32 apply_quest_bit_art();
// The action record of a class-9 or class-12 object (null for others):
// action, uses, condition, then the four operands.
struct TrapRecordView
{
    u8* action;
    u8* uses;
    u32* condition;
    u32* operands;
};
bool trap_record(ObjID obj, TrapRecordView* out);
// Calls fn for every active object of a class, in list order (the next one
// is read before fn runs, so fn may remove the object).
void for_each_class_object(i32 cls, void (*fn)(ObjID id, void* user), void* user);
