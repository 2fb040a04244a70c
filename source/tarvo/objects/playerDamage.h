// Damage that reaches the player: scaled by the difficulty, partly absorbed
// by the shield (or the cyberspace shield), drained from the real-space or
// cyberspace hit points, shown as a red flash, and at zero hit points the
// start of the death sequence. The developer console command "take_damage"
// hurts the player by 100 on the game thread.
//
// Usage: if (take_player_damage(40, 0, 0)) ...   // the player died
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define VIEW_SEQUENCE_DEATH 0x100

// The view's sequence state (death, revival, closing, countdown): while it
// is positive no damage is taken.
extern i32 view_sequence_state;
// The percentage the shield absorbed last (shown by the HUD).
extern i16 shield_absorb_shown;
// All the damage the player took in this game.
extern u32 total_player_damage;

bool take_player_damage(i32 damage, i32 kind, u8 flags);
// The console command's body (developer only), run on the game thread.
void take_damage_command();
// Adds the console command "take_damage".
void player_damage_register_commands();
