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
// The surveillance camera a monitor put the main view on: 1..8 for cameras
// 0..7 (the monitor's screen index less 119), 0 for none.
extern u8 camera_view;

bool use_object(ObjID obj, u8 from_inventory, ObjID held);
bool check_keypad_code(u32 operands, const u8 digits[3]);
// The ride of the open elevator panel to a level; panel_type picks the
// destination panel from the panel's record. False (with a message) when
// already there or the car's door is open.
bool use_elevator(u16 level, u8 panel_type);
// The first door of the elevator kind (common property bits 2..3 are 01)
// on the tile of loc; 0 when none.
ObjID find_elevator_door(const ObjLoc& loc);
// A solved puzzle fires its linked object (class-9 byte 12) through the
// level schedule, or at once when the schedule cannot take it.
void schedule_puzzle_trigger(ObjID puzzle);
void player_touch_object(ObjID obj, ObjID toucher);
// The items of cyberspace (class 8 subclass 5) by type: integrity,
// damage, pick-up, texts and the exit; true when the use ends there.
bool use_cyberspace_item(ObjID obj);
// Offers a touched object to the inventory and, when taken, lifts it off
// the map and tells what was picked up; false when it stays.
bool touch_pick_up(ObjID obj);
// The art resources (321 on) that the level's animated screens use: a
// 128-bit set marked from the class-7 and class-8 screens, the first marked
// resource that is registered but not loaded (-1 none), and the check after
// a level is read, which ends the program on such a resource.
#define LEVEL_ART_MARK_BYTES 16
#define LEVEL_ART_FIRST_RES 321
void mark_level_art(u8 marks[LEVEL_ART_MARK_BYTES]);
i32 find_unloaded_level_art(const u8 marks[LEVEL_ART_MARK_BYTES]);
void check_level_art_resources();
// The picked-up line is cut at this many characters.
#define TOUCH_LINE_SIZE 320
void restart_object_animation(ObjID obj);
i32 screen_flicker_step(ObjID obj, u64 user);
i32 screen_flicker_restart(ObjID obj, u64 user);
// The recall ware: the player back to the arrival point, if one is set.
void move_player_to_recall();
// The record of an object in play, or null.
ObjRecord* active_object_record(ObjID id);
void install_object_use_calls();
