// The periodic passes of the game systems that walk the object store:
// class-2 objects whose time is up leave the world, the repeating triggers
// fire every five seconds, and the objects standing on a tile are visited.
// They reach the game systems' tick through world_object_hooks.
//
// Usage:
//   install_world_pass_calls();   // once at start-up
//   run_timed_objects();          // from the game systems, while time runs
#pragma once
#include "source/tarvo/objects/objects.h"

// The game time after which the repeating triggers (12/0/9) fire again.
extern u32 repeating_trigger_time;

void run_timed_objects();
void run_repeating_triggers();
// Calls fn for every object with a reference on the tile (none off the map).
void for_each_object_on_tile(i32 x, i32 y, void (*fn)(ObjID id, void* user), void* user);
// Creates the cyberspace guardian (14/3/5) at the tile of the last 8/5/4
// object and makes it hostile; clears the spawn time either way.
void spawn_cyberspace_guardian();
// Once a second of game time: the critters, sound sources and sound
// volumes within seven tiles of the player set the music's danger level
// and countdown, the nearness value, and play their sounds.
extern u32 ambient_check_time;
void run_ambient_checks();
void install_world_pass_calls();
