// The classic game's calls into the game shell above it: the shell's
// start-up (script packages, resource table, missions), loading the selected
// mission with its GPU resources, and the achievements' look at every trap
// that runs. The shell implements ClassicShell and installs it from its bind
// (bind_lib_enhanced); until then each call does nothing.
//
// Usage: tarvo::Shell().LoadSelectedMission();
#pragma once
#include "source/tarvo/core/objectId.h"

class ClassicShell
{
public:
    virtual ~ClassicShell() {}

    // Brings up the shell's script packages, resource table and missions.
    virtual void ShellInit() = 0;
    // Loads the selected mission, then uploads its GPU resources.
    virtual void LoadSelectedMission() = 0;
    // A trap object ran (the achievements count level events).
    virtual void LevelEvent(ObjID obj) = 0;
};

// The no-op default, installed while no shell is; test doubles derive from it.
class ClassicShellNone : public ClassicShell
{
public:
    void ShellInit() override {}
    void LoadSelectedMission() override {}
    void LevelEvent(ObjID) override {}
};

namespace tarvo
{
// The installed shell, or the default while none is.
ClassicShell& Shell();
// Installs the shell (its bind does, once); null puts the default back.
void Install(ClassicShell* shell);
// The installed shell, null while none is (the start-up wiring's test asks;
// tests keep and restore it).
template <class Interface> Interface* Installed();
template <> ClassicShell* Installed<ClassicShell>();
} // namespace tarvo
