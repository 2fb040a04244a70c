// What happens when the player uses an object: use_object dispatches on the
// object's class and type (doors, switches, healing stations, chargers,
// keypads, fixtures that trigger others, critters as targets); walking into
// an object, keypad codes, and the animations of animated fixtures kept
// running after a load (with the flicker of broken screens).
//
// Usage:
//   install_object_use_calls();          // once, fills the simulation's slots
//   bool handled = use_object(id, 0, 0);
#pragma once
#include "source/tarvo/objects/objects.h"

#define TOUCH_REPEAT_TIME 280

extern u16 touch_last_obj;
extern u32 touch_next_time;

bool use_object(ObjID obj, u8 from_inventory, ObjID held);
bool check_keypad_code(u32 operands, const u8 digits[3]);
// A solved puzzle fires its linked object (class-9 byte 12) through the
// level schedule, or at once when the schedule cannot take it.
void schedule_puzzle_trigger(ObjID puzzle);
void player_touch_object(ObjID obj, ObjID toucher);
void restart_object_animation(ObjID obj);
i32 screen_flicker_step(ObjID obj, u64 user);
i32 screen_flicker_restart(ObjID obj, u64 user);
void install_object_use_calls();
