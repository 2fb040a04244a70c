// Operations on the player record: setting it up for a new game, placing
// the new player, the give-everything cheat, the suit's energy figures and
// the per-level security meter with its developer command
// "zero_vessometer".
//
// Usage:
//   reset_player_record(player);
//   place_new_player();
#pragma once
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/player.h"

// The new player's start: the middle of tile (30, 22), facing -x.
#define PLAYER_START_X 0x1E80
#define PLAYER_START_Y 0x1680
#define PLAYER_START_HEADING 0xC0 // 0xC000 as a 16-bit angle
#define HUD_FLAG_ENERGY_USE 0x2000000u
#define HUD_FLAG_SECURITY 0x100u

// Adds the "zero_vessometer" command.
void player_ops_register_commands();
void init_player_record(PlayerRecord* p);
void set_new_game_player_defaults(PlayerRecord* p);
void reset_player_record(PlayerRecord* p);
i32 place_new_player();
i32 give_player_all();
u8 set_energy_drain(u8 value);
void drain_player_energy(u8 amount);
i16 security_value_for_object(ObjID id, bool announce);
void set_level_security(i16 value, bool announce);
// The work of "zero_vessometer" on the game thread.
void zero_vessometer();
// The player's name as text: at most 20 bytes, always terminated (the
// record's field is NUL-padded and may use all 20).
const char* player_name_text();
// The player's view pitch as the 3D view keeps it: the up-and-down look that
// the camera adds to the body's pitch (unsigned, 0x10000 added when negative).
extern i32 view_pitch_copy;
// Stores the view's copy of a view pitch.
void set_view_pitch_copy(i32 pitch);
