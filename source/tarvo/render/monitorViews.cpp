/*
 * Renders what camera objects see into two off-screen views and hands out their canvases as
 * pictures for screens. Drawing code sets bits in monitor_requests; render_monitor_views then
 * gives slots 1 and 2 to the lowest-numbered live cameras, draws the views that are due through
 * one shared camera record and clears the requests. monitor_bitmap reads the slots of the last
 * such pass, so a picture trails its first request.
 */
#include "source/tarvo/render/monitorViews.h"

#include "source/present/vdRenderer.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"

#include <cstring>

u8 monitor_requests;
u8 monitor_slot_of[SURVEILLANCE_LINKS];
ObjID monitor_last_shown[3];
u32 monitor_frame_counter;
ViewRecord* monitor_views[2];
CameraRecord monitor_camera;

namespace
{
bool Gpu()
{
    return vd::cRenderer && !vd::cRenderer->IsSoftwareRenderer();
}

void NothingAfterDraw(GfxCanvas*, GfxCanvas*, i32, i32, u32) {}

// A link is shown only while its camera is a live object.
bool LiveCamera(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
} // namespace

i32 monitor_view_size()
{
    return 128;
}

void create_monitor_views()
{
    free_monitor_views();
    const i32 s = monitor_view_size();
    for (ViewRecord*& v : monitor_views)
    {
        v = view_create(&monitor_camera, nullptr, 0x80000080u, 0, 0, 0, s, s);
        v->post_draw = &NothingAfterDraw;
        v->camera_hook = nullptr;
        v->custom_draw = nullptr;
    }
    monitor_camera = CameraRecord{};
    monitor_camera.flags = CAM_FOLLOW_OBJECT;
    monitor_camera.object = (ObjID)player_state.player_obj;
}

void free_monitor_views()
{
    for (ViewRecord*& v : monitor_views)
        if (v)
        {
            view_free(v);
            v = nullptr;
        }
}

void init_renderer_views()
{
    vdRendererLocal* r = vd::cRenderer;
    if (!r)
        return;
    const i32 s = monitor_view_size();
    for (int context = 4; context <= 5; context++)
    {
        r->SelectView(context);
        r->ReleaseRenderTargets();
        if (!r->IsSoftwareRenderer())
        {
            // 80 degrees matches the fov of 0 passed to view_create, which ViewRecord defines as
            // 80.
            r->SetViewSize(0, 0, s, s, 80.f);
            r->CreateRenderTargets();
        }
    }
}

void render_monitor_views()
{
    if (!monitor_requests)
        return;
    monitor_frame_counter++;
    std::memset(monitor_slot_of, 0, sizeof monitor_slot_of);
    u8 next = 1;
    for (i32 i = 0; i < SURVEILLANCE_LINKS && next <= 2; i++)
        if ((monitor_requests >> i) & 1 && LiveCamera(surveillance_links[i].camera))
            monitor_slot_of[i] = next++;
    const bool both = next > 2;
    for (i32 i = 0; i < SURVEILLANCE_LINKS; i++)
    {
        const u8 n = monitor_slot_of[i];
        if (!n || !monitor_views[n - 1])
            continue;
        const ObjID id = surveillance_links[i].camera;
        // A slot whose camera changed is drawn at once; otherwise its canvas keeps the old picture
        // until its turn. One slot alone is due on every fourth counted frame. With both in use,
        // slot 1 is due at counts 4 and 12, slot 2 at 8 and 16.
        if (id == monitor_last_shown[n])
        {
            if (monitor_frame_counter & 3)
                continue;
            if (both && (((monitor_frame_counter >> 2) ^ n) & 1))
                continue;
        }
        monitor_last_shown[n] = id;
        const bool gpu = Gpu();
        if (gpu)
        {
            // Slots 1 and 2 map to renderer contexts 4 and 5, the pair init_renderer_views sets
            // up.
            vd::cRenderer->SelectView(n + 3);
            vd::cRenderer->BeginViewDraw();
        }
        monitor_camera.flags = CAM_FOLLOW_OBJECT;
        monitor_camera.object = id;
        render_view(monitor_views[n - 1]);
        if (gpu)
            vd::cRenderer->EndViewDraw();
    }
    monitor_requests = 0;
}

GfxBitmap* monitor_bitmap(i32 camera)
{
    if (camera < 0 || camera >= SURVEILLANCE_LINKS)
        return nullptr;
    const u8 n = monitor_slot_of[camera];
    return n && monitor_views[n - 1] ? &monitor_views[n - 1]->canvas.bm : nullptr;
}
