// The 3D view fills the slots through which the game renderer and the
// classic game reach it.
#include "source/enhanced/vdGameHooks.h"
#include "source/tarvo/gamesys/worldObjectHooks.h"
#include "source/tarvo/render/frsetup.h"

namespace
{
struct Install
{
    Install()
    {
        world_object_hooks.move_object_direct = [](ObjID id, i32 control, i32 value)
        { move_object_direct(id, control, value); };
        vd::GameHooks().classicSetGpuSwitches = [](bool on, bool stereo)
        {
            r_submit = on;
            r_skip_software = on;
            r_renderer_camera = on && stereo;
        };
    }
} s_install;
} // namespace
