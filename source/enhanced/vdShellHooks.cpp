// The game shell's side of the classic game (ClassicShell): start-up,
// mission loading and the achievements' level events.
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdSocial.h"
#include "source/tarvo/core/shellHooks.h"

namespace
{
class ClassicShellLocal : public ClassicShell
{
public:
    void ShellInit() override { vd_classic_shell_init(); }
    void LoadSelectedMission() override
    {
        vd::Mission().LoadMission();
        vd::Mission().UploadGpuResources();
    }
    void LevelEvent(ObjID obj) override
    {
        if (vd::cSocial)
            vd::cSocial->OnLevelEvent(obj);
    }
};

ClassicShellLocal s_classicShell;
} // namespace

void vd_install_shell_hooks()
{
    tarvo::Install(&s_classicShell);
}
