// The game's saves for the menus' tests (see gameStepsDouble.h).
#include "tests/source/enhanced/menu/gameStepsDouble.h"

#include "source/tarvo/gamesys/menuSaveSteps.h"

namespace menutest
{
// One set of hooks, built at the first call, serves both the tests that fill it and the functions
// below.
GameStepsDouble& GameSteps()
{
    static GameStepsDouble s_steps;
    return s_steps;
}
} // namespace menutest

// With no hook set a save fails, whereas a load or a file check succeeds; the check then leaves
// problem unwritten.
bool game_save_to_slot(i32 slot, const char* comment)
{
    return menutest::GameSteps().save && menutest::GameSteps().save(slot, comment);
}

bool game_load_slot(i32 slot)
{
    return !menutest::GameSteps().load || menutest::GameSteps().load(slot);
}

const char* game_save_load_problem()
{
    return menutest::GameSteps().problem ? menutest::GameSteps().problem() : "";
}

bool game_save_file_check(const char* file, char* problem, i32 size)
{
    return !menutest::GameSteps().check || menutest::GameSteps().check(file, problem, size);
}
