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
// The text of the last refused load or failed save (file and problem), for
// the caller's message.
extern char save_load_problem[160];

// Saves into the file named in save_file_name with a UTF-8 comment, the
// save's check value written last: 0, or SAVE_GAME_CANNOT_OPEN when a file
// could not be written (a full disk, a read-only folder) or no level is in
// place. A failure is logged with its reason and left in save_load_problem;
// every file keeps its previous contents and the game goes on.
i32 save_game_to_slot(const char* comment);
// 0 on success; SAVE_SLOT_UNREADABLE for a slot the save list did not find
// loadable, SAVE_GAME_CANNOT_OPEN when the mission archive is missing, else
// the check's or the copy's error. A refused slot is refused before the
// running game is touched: the game, "currsave.dat" and the level in place
// stay as they were, and save_load_problem says why. SAVE_SLOT_NEW_GAME
// starts a new game.
i32 load_game_from_slot(i32 slot);
