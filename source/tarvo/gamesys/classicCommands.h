// The classic game's console commands: one command node per row of the command table, registered in
// table order by register_classic_commands (the game systems' bind). Each handler runs on the main
// thread, reads its arguments and posts one call to the game thread (the
// classic state belongs to it); a missing required argument prints the
// command's usage text and posts nothing. The bodies below run on the game
// thread; the developer ones do nothing unless the cvar "developer" is on.
//
// Usage: typed at the console ("level 6 5", "summon_obj cyber_vessak"), or
// run by key bindings and configuration scripts.
#pragma once
#include "zulEngine/source/common/ztypes.h"

// The commands and their names in table order, for tests; a name outside
// the table is null.
i32 classic_command_count();
const char* classic_command_name(i32 index);

// Adds the commands to the console's list (once).
void register_classic_commands();

// The triple summon_obj reads from its argument: the first row of the name
// table with that exact name (when its triple is not 0), else the argument
// read as hexadecimal.
i32 summon_triple_from_argument(const char* argument);

// Game-thread bodies (the posted calls).
bool show_string_body(u16 a, void*, u64 b);
bool objdump_body(u16 a, void*, u64 b);
bool player_pos_body(u16 a, void*, u64 b);
bool player_mass_body(u16 a, void*, u64 b);
bool player_hardness_body(u16 a, void*, u64 b);
bool summon_obj_body(u16 a, void*, u64 b);
bool level_body(u16 a, void*, u64 b);
bool toggle_speed_body(u16 a, void*, u64 b);
bool toggle_freelook_body(u16 a, void*, u64 b);
bool options_from_game(u16 a, void*, u64 b);
