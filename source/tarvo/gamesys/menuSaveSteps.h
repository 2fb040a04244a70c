// The saves and loads the front-end menus ask of the game: a numbered slot
// saved with its comment, a slot loaded or a new game started, why the last
// one failed, and the whole check a load runs on a file of the save folder.
//
// They live in menuSaveSteps.cpp and nothing else there: the menus' tests
// link their own definitions in its place.
//
// Usage: if (!game_save_to_slot(2, "Reactor")) show(game_save_load_problem());
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Saves the game into slot 0-7 with the comment; true when it was written.
bool game_save_to_slot(i32 slot, const char* comment);

// Loads slot 0-7, or SAVE_SLOT_NEW_GAME to start a new game; true when it
// was loaded or started.
bool game_load_slot(i32 slot);

// Why the last save or load failed (file and reason; "" when it did not).
const char* game_save_load_problem();

// True when the file would load, without touching the game; else false and
// why in problem (size bytes).
bool game_save_file_check(const char* file, char* problem, i32 size);
