#include "source/tarvo/render/gameView.h"

#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/render/extraViews.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/remoteView.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/sound/sfx.h"

u32 cyber_cells_last_step = 0;

namespace
{
void draw_game_views(vdRendererLocal* r, bool gpu, bool on_slice);
}

void render_game_view()
{
    labelled_box_count = 0;
    // A new frame: its noise bitmap and effect canvas are made afresh.
    end_view_overlay_frame();
    // The view radius and the cyberspace state, as the texture hook sets them.
    set_texture_hook(-1);
    if (transition_static_end != -1 && (i32)player_state.game_time >= transition_static_end)
    {
        render_extra_flags &= ~FR_CUSTOM_MODE_MASK;
        transition_static_end = -1;
        // The passage's sound ends with its static.
        sound_stop_all();
    }
    vdRendererLocal* r = vd::cRenderer;
    const bool gpu = r && !r->IsSoftwareRenderer();
    // The software renderer shows the main view through CPU bitmap 3 only:
    // another default view has nothing the slice could show.
    const bool on_slice = !gpu && view_use_slice_pixels(render_context.default_view);
    if (gpu || !r || on_slice)
        draw_game_views(r, gpu, on_slice);
    // The cyberspace cells live on every 64 units of game time. A game time
    // below the last step (a game loaded from earlier) steps at once.
    const u32 now = player_state.game_time;
    if (level_map.cyberspace && now - cyber_cells_last_step > 64)
    {
        cyber_cells_last_step = now & ~63u;
        step_cyberspace_cells();
    }
}

namespace
{
void draw_game_views(vdRendererLocal* r, bool gpu, bool on_slice)
{
    if (gpu)
    {
        r->ResetClusters();
        r->SelectView(0);
        r->BeginViewDraw();
    }
    // The player's camera looks from the player's object unless a detached
    // camera mode or a remote view has taken it over.
    if (render_context.camera == &player_camera && camera_mode == 0 && !object_view_active())
        player_camera.object = player_state.player_obj;
    render_view(nullptr);
    const float anchor[3] = {lib3d_view_pos[0] / 65536.f, lib3d_view_pos[1] / 65536.f,
                             lib3d_view_pos[2] / 65536.f};
    if (vd::cSlices)
        vd::cSlices->UpdateStereoAnchor(anchor);
    if (gpu)
        r->EndViewDraw();
    const bool shown = gpu || on_slice;
    if (!gpu && shown && vd::cSlices)
        vd::cSlices->MarkDirty(3);
    if (shown && vd::cSlices)
        vd::cSlices->Show(3);
    if (extra_views_active)
        render_extra_views();
    render_monitor_views();
}
} // namespace
