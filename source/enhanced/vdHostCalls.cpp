// The game shell's side of the classic game's host_calls: start-up, mission
// loading and the achievements' level events. Nothing calls this file by
// name: every program that links the shell asks the linker for it
// (enhanced/CMakeLists.txt names the marker).
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdSocial.h"
#include "source/tarvo/core/hostCalls.h"

extern "C" const char vd_host_calls = 1;

namespace
{
[[maybe_unused]] const bool s_host_calls = []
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
    return true;
}();
} // namespace
