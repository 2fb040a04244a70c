// The game shell's side of the classic game's host_calls: start-up, mission
// loading and the achievements' level events.
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdSocial.h"
#include "source/tarvo/core/hostCalls.h"

void vd_install_host_calls()
{
    host_calls.shell_init = &vd_classic_shell_init;
    host_calls.load_mission = []
    {
        vd::Mission().LoadMission();
        vd::Mission().UploadGpuResources();
    };
    host_calls.level_event = [](ObjID obj)
    {
        if (vd::cSocial)
            vd::cSocial->OnLevelEvent(obj);
    };
}
