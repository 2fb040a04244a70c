// The 3D view fills the slots through which the game renderer and the
// classic game reach it.
#include "source/enhanced/vdGameHooks.h"
#include "source/tarvo/gamesys/worldObjectHooks.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/gameView.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewRay.h"
#include "source/tarvo/render/viewSetup.h"

namespace
{
struct Install
{
    Install()
    {
        world_object_hooks.move_object_direct = [](ObjID id, i32 control, i32 value)
        { move_object_direct(id, control, value); };
        world_object_hooks.render_game_view = &render_game_view;
        world_object_hooks.init_render_octant_tables = [] { init_render_octant_tables(); };
        world_object_hooks.init_star_field = &init_star_field;
        world_object_hooks.screen_point_to_ray = &screen_point_to_ray;
        render_context.hooks.post_draw = &draw_view_effects;
        render_context.hooks.custom_draw = &draw_view_custom;
        world_object_hooks.view_brightness_offset = [] { return &render_context.light.brightness_offset; };
        vd::GameHooks().classicViewCanvasSetup = &view_canvas_setup;
        vd::GameHooks().classicSetViewFov = &view_set_main_fov;
        vd::GameHooks().classicSetGpuSwitches = [](bool on, bool stereo)
        {
            r_submit = on;
            r_skip_software = on;
            r_renderer_camera = on && stereo;
        };
    }
} s_install;
} // namespace
