/*
 * Moves the main camera between the player and another object by swapping player_camera.object,
 * with s_active marking the detour and s_saved_pitch holding the pitch to restore.
 */
#include "source/tarvo/render/remoteView.h"

#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/frsetup.h"

namespace
{
bool s_active = false;
i32 s_saved_pitch = 0;

void SnapView()
{
    if (vd::cInterpolation)
        vd::cInterpolation->SnapViewpoint();
}
} // namespace

void begin_object_view(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return;
    // A second begin during a view keeps the first saved pitch; otherwise the levelled 0 would
    // replace it.
    if (!s_active)
        s_saved_pitch = player_state.view_pitch;
    player_state.view_pitch = 0;
    set_view_pitch_copy(0);
    player_camera.object = id;
    s_active = true;
    SnapView();
}

bool object_view_active()
{
    return s_active;
}

void end_object_view()
{
    if (!s_active)
        return;
    s_active = false;
    camera_view = 0;
    player_camera.object = player_state.player_obj;
    player_state.view_pitch = s_saved_pitch;
    set_view_pitch_copy(s_saved_pitch);
    SnapView();
}

void camera_reset()
{
    end_object_view();
    // Needed even after the call above, which returns early when no object view is active.
    player_camera.object = player_state.player_obj;
}

bool camera_follows_object(ObjID id)
{
    const CameraRecord* cam = render_context.camera;
    return cam && (cam->flags & CAM_FOLLOW_OBJECT) && cam->object == id;
}
