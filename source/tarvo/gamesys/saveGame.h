// Saving and loading games, and starting a new one. All of the game's
// persistent state lives in the working archive "currsave.dat" in the
// savegame folder (player record, global schedule, comment, one level
// archive per visited level); saving copies it to a slot file, loading
// copies a checked slot file over it, and a new game starts from a copy of
// the mission archive that the resource table names "mission".
//
// Usage (game thread, from the menus' save, load and new-game pages):
//   make_save_file_name(3); save_game_to_slot("Before the reactor");
//   load_game_from_slot(3);
//   load_game_from_slot(SAVE_SLOT_NEW_GAME);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum : i32
{
    SAVE_GAME_CANNOT_OPEN = 8,
    // The mission archive's player record in its oldest form.
    SAVE_PLAYER_RECORD_OLDEST = 1357,
};

// The sum of the four difficulty settings of the game being started.
extern i32 difficulty_total;
// The text of the last refused load (file and problem), for the caller.
extern char save_load_problem[160];

// Saves into the file named in save_file_name with a UTF-8 comment: 0, or
// SAVE_GAME_CANNOT_OPEN when the working archive cannot be opened; a slot
// file that cannot be written is reported, not fatal (the working archive
// still holds the game).
i32 save_game_to_slot(const char* comment);
// 0 on success or when the slot holds no valid save (nothing is done),
// SAVE_GAME_CANNOT_OPEN when the mission archive is missing, else the copy's
// error (a damaged slot is refused and "currsave.dat" keeps its contents).
// SAVE_SLOT_NEW_GAME starts a new game.
i32 load_game_from_slot(i32 slot);
