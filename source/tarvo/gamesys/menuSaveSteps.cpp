/*
 * Bridges the menus' slot requests to the save-game code, turning its zero-for-success results
 * into true and handing back the reason for a failure as plain text.
 */
#include "source/tarvo/gamesys/menuSaveSteps.h"

#include <cstdio>

#include "source/tarvo/gamesys/saveGame.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "zulEngine/source/common/zstring.h"

bool game_save_to_slot(i32 slot, const char* comment)
{
    // The name must be made first: save_game_to_slot gets only the comment, and && skips it when
    // no name could be made.
    return make_save_file_name(slot) && save_game_to_slot(comment) == 0;
}

bool game_load_slot(i32 slot)
{
    return load_game_from_slot(slot) == 0;
}

const char* game_save_load_problem()
{
    return save_load_problem;
}

bool game_save_file_check(const char* file, char* problem, i32 size)
{
    zulStr why;
    const bool ok = check_save_file(file, &why);
    std::snprintf(problem, (size_t)size, "%s", ok ? "" : why.CStr());
    return ok;
}
