// The game shell's side of the classic game's shell_hooks: start-up, mission
// loading and the achievements' level events.
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdSocial.h"
#include "source/tarvo/core/shellHooks.h"

void vd_install_shell_hooks()
{
    shell_hooks.shell_init = &vd_classic_shell_init;
    shell_hooks.load_mission = []
    {
        vd::Mission().LoadMission();
        vd::Mission().UploadGpuResources();
    };
    shell_hooks.level_event = [](ObjID obj)
    {
        if (vd::cSocial)
            vd::cSocial->OnLevelEvent(obj);
    };
}
