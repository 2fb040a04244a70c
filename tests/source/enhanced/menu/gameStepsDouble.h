// The game's saves and the message line in the menus' tests, linked in place
// of the game's own (saveStepsDouble.cpp, messageLineStepsDouble.cpp): each
// calls what the test sets; unset, a save fails, a load or a file check
// passes, the problem is "" and the message line shows nothing.
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace menutest
{
struct GameStepsDouble
{
    bool (*save)(i32 slot, const char* comment) = nullptr;
    bool (*load)(i32 slot) = nullptr;
    const char* (*problem)() = nullptr;
    bool (*check)(const char* file, char* problem, i32 size) = nullptr;
    void (*show)(u32 ref) = nullptr;
    void (*text)(const char* text) = nullptr;
};
GameStepsDouble& GameSteps();
} // namespace menutest
