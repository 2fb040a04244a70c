// The periodic passes of the game systems that walk the object store:
// class-2 objects whose time is up leave the world, the repeating triggers
// fire every five seconds, the objects standing on a tile are visited, and
// once a second the things near the player make their sounds.
// They reach the game systems' tick through GameSystems.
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
// A critter within 5 tiles makes its idle sound one time in 16 unless it
// has none, attacks or is dying: the sound due this time, or -1.
i32 critter_idle_sound_due(ObjID id, i32 distance);
// The animated fixtures (7/0/6, 7/0/7, 7/2/6, 7/2/8, 7/2/9) play their run
// once and rest; the ambient checks start a resting one again now and then.
// End callback 3 of the object animations rests the fixture when its run
// has ended and adds the run again otherwise.
#define FIXTURE_ANIM_CALLBACK 3
void restart_resting_fixture(ObjID id);
i32 gamesys_anim_end_callback(ObjID id, u64 ended);
void install_world_pass_calls();
