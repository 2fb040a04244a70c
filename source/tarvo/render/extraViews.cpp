#include "source/tarvo/render/extraViews.h"

#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"

ViewRecord* extra_views[EXTRA_VIEWS];
u8 extra_view_shown[EXTRA_VIEWS];
u8 extra_views_active;
u8 game_canvases_valid;

namespace
{
// Per view: its view context, the slice showing it and its slice bitmap.
const i32 kContext[EXTRA_VIEWS] = {1, 3, 2};
const i32 kSlice[EXTRA_VIEWS] = {19, 21, 20};
const i32 kBitmap[EXTRA_VIEWS] = {18, 20, 19};
// The hardware ware that opens the extra views.
const i32 VIEW_WARE = 2;

bool Software()
{
    return !vd::cRenderer || vd::cRenderer->IsSoftwareRenderer();
}
} // namespace

void create_extra_view(u32 bits, i32 x, i32 y, i32 w, i32 h, i32 index, i32 slice, i32 bitmap, i32 context,
                       i32 fov)
{
    if (index < 0 || index >= EXTRA_VIEWS || w <= 0 || h <= 0)
        return;
    const bool software = Software();
    ViewRecord* v = view_create(nullptr, nullptr, bits | (software ? 0x80u : 0x880u), fov, x, y, w, h);
    extra_views[index] = v;
    if (software)
    {
        if (vd::cSlices)
        {
            vd::cSlices->CreateCanvas(&v->canvas, bitmap, w, w, h);
            vd::cSlices->SetBitmapIndex(slice, bitmap);
        }
        return;
    }
    vdRendererLocal* r = vd::cRenderer;
    r->SelectView(context);
    r->SetViewSize(0, 0, w, h, (f32)fov);
    r->CreateRenderTargets();
    if (vd::cSlices)
    {
        vd::cSlices->SetBitmapIndex(slice, vdSliceSetLocal::SOURCE_VIEW);
        vd::cSlices->SetViewIndex(slice, context);
    }
}

void game_canvases_create()
{
    const vdUIRegion& r4 = vdUICoords::Region(4);
    const vdUIRegion& r8 = vdUICoords::Region(8);
    const vdUIRegion& r1 = vdUICoords::Region(1);
    const vdUIRegion& r13 = vdUICoords::Region(13);
    create_extra_view(0x20, vdUICoords::GetValue640(6), vdUICoords::GetValue640(8), r4.width, r4.height, 0,
                      kSlice[0], kBitmap[0], kContext[0], 80);
    create_extra_view(0x60, vdUICoords::GetValue640(7), vdUICoords::GetValue640(8), r8.width, r8.height, 1,
                      kSlice[1], kBitmap[1], kContext[1], 80);
    create_extra_view(0x40, vdUICoords::GetValue640(20), vdUICoords::GetValue640(21), r1.width,
                      r1.y + r1.height - r13.y, 2, kSlice[2], kBitmap[2], kContext[2], 110);
    game_canvases_valid = 1;
}

void game_canvases_free()
{
    for (i32 j = 0; j < EXTRA_VIEWS; j++)
    {
        ViewRecord* v = extra_views[j];
        if (!v)
            continue;
        // The slice bitmap keeps its buffers (the slice set owns them) but
        // no longer draws from this canvas.
        if (vd::cSlices && vd::cSlices->Bitmap(kBitmap[j]).canvas == &v->canvas)
            vd::cSlices->Bitmap(kBitmap[j]).canvas = nullptr;
        view_free(v);
        extra_views[j] = nullptr;
    }
    game_canvases_valid = 0;
}

void extra_view_expose(i32 mfd, bool on)
{
    if (mfd >= 0 && mfd < EXTRA_VIEWS)
        extra_view_shown[mfd] = on ? 1 : 0;
}

void render_extra_views()
{
    // The rear view follows the inventory's view page; at the ware's first
    // version the views refresh once a second and a progress line fills
    // the rest of it.
    const u8 progress = tarvo::Interface().ExtraViewProgress();
    extra_view_shown[2] = (progress & 1) ? 1 : 0;
    if (progress & 2)
        return;
    bool drawn = false;
    extra_view_drawing = 1;
    const bool software = Software();
    for (i32 j = 0; j < EXTRA_VIEWS; j++)
    {
        if (!extra_view_shown[j] || !extra_views[j])
            continue;
        if (!software)
        {
            vd::cRenderer->SelectView(kContext[j]);
            vd::cRenderer->BeginViewDraw();
        }
        render_view(extra_views[j]);
        if (!software)
            vd::cRenderer->EndViewDraw();
        // Over the full-screen view a drawn view keeps its overlay bit set.
        if (fullscreen_view)
            fullscreen_hud_flags |= (u8)(1 << j);
        if (software && vd::cSlices)
            vd::cSlices->MarkDirty(kBitmap[j]);
        if (vd::cSlices && j < 2)
            vd::cSlices->Show(j == 0 ? 19 : 21);
        drawn = true;
    }
    extra_view_drawing = 0;
    extra_views_active = drawn ? 1 : 0;
    // The view ware follows the views: views shown while it is off switch it
    // on, the last view closed switches it off. The toggle itself checks
    // the energy (refusing with a message), takes the energy use, plays the
    // switch sound and refreshes the HUD and the MFDs.
    const bool ware_on = (player->hardware_status[VIEW_WARE] & 1) != 0;
    if (drawn != ware_on && !level_map.cyberspace && (player->hardware_version[VIEW_WARE] || ware_on))
        tarvo::Interface().WareToggle(0, VIEW_WARE);
}
