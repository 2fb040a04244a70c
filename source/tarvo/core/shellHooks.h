// The classic game's calls into the game shell above it: the shell's
// start-up (script packages, resource table, missions), loading the selected
// mission with its GPU resources, and the achievements' look at every trap
// that runs. The shell fills the slots from its bind (bind_lib_enhanced); an
// empty slot that is called is named once in the log.
//
// Usage: HOOK_CALL(shell_hooks, load_mission);
#pragma once
#include "source/tarvo/core/objectId.h"

struct ShellHooks
{
    // Brings up the shell's script packages, resource table and missions.
    void (*shell_init)();
    // Loads the selected mission, then uploads its GPU resources.
    void (*load_mission)();
    // A trap object ran (the achievements count level events).
    void (*level_event)(ObjID obj);
};

extern ShellHooks shell_hooks;
