// What the player operates directly: doors with their locks, access cards,
// condition locks, partners and automatic closing; switches and fixtures
// that flip between two pictures; objects switched on against the player's
// energy; and the contents of containers. Object use decides which applies
// and calls in here.
//
// Usage:
//   if (!door_locked(door)) operate_door(door, 0);
//   ObjID got[4]; i32 n = collect_container_contents(got, words[0], words[1]);
#pragma once
#include "source/tarvo/objects/objects.h"

#define DOOR_NO_PARTNER 0x01
#define DOOR_SILENT 0x02
#define DOOR_CLOSE_UNIT 140 // game units per step of the close delay
#define ACCESS_CARD_TRIPLE 0x080400

bool door_locked(ObjID door);
bool operate_door(ObjID door, u8 flags);
// The sound a door makes when it moves (-1 none).
i32 door_sound(ObjID door);
i32 use_switch_object(ObjID id, bool no_panel, i32 argument);
i32 toggle_powered_object(ObjID id, bool on);
i32 collect_container_contents(ObjID out[4], u32 first, u32 second);
// Contents a container keeps to itself: inactive objects and the items the
// quest stage (mission level 0 or 1) withholds, which the 3D view skips too.
bool content_is_uncollectable(ObjID id);
// The shared count of switched-on items (32 per item).
extern u8 powered_items_energy;
// A door's state flags and its auto-close byte (0xFF: never).
void door_state(ObjID id, u16* state_flags, u8* auto_close);
