// The classic game's, the player interface's, the game sound's and the world
// objects' steps in the game shell's tests, linked in place of their own
// (gameSteps_double.cpp): a step does nothing but tell the test, when it
// listens, and answers what the test sets.
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace gametest
{
struct GameStepsDouble
{
    // Each step's name, the input steps' with their arguments ("key 97",
    // "move 10.000 -4.000", "stick 100 -200", "pad 3 down", "char 9786",
    // "button 0 down 25"), when set. The pointer, cursor, modifier and quick
    // pick-up steps are not told.
    void (*record)(const char* step) = nullptr;
    // What IsPaused, MouseLookOn and LoadShadeTables answer.
    bool paused = false;
    bool mouseLook = false;
    bool shadeTablesLoaded = true;
    // The pointer SetPointer leaves and GetPointer reads.
    float pointer[2] = {0.f, 0.f};
    // The last critical error code (0: none).
    u16 criticalCode = 0;
};
GameStepsDouble& GameSteps();
} // namespace gametest
