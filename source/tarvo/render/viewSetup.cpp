#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/render/viewOverlay.h"

#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiScale.h"
#include "zulEngine/source/core/cvar.h"

#include <cmath>

ViewRecord* main_view = nullptr;
ViewRecord* pickup_view = nullptr;
ViewRecord* scan_view = nullptr;

namespace
{
// The canvas of CPU bitmap 3: the slice set flips its pixel pointer between
// the bitmap's two buffers each game frame. It outlives every view record,
// so the slice set never points at a freed canvas.
GfxCanvas s_slice_canvas;
bool s_slice_bound = false;
// The main view's height in window pixels, for the hand slice's scale.
i32 s_main_height = 0;

f32 FieldOfView()
{
    zulCvar* f = Cvar_Find("r_fov");
    return f ? f->GetFloat() : 74.f;
}

i32 CvarValue(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c ? c->GetInt() : 0;
}

bool CvarOn(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c && c->GetInt() != 0;
}
} // namespace

void view_setup_main(i32 x, i32 y, i32 w, i32 h, i32 vx, i32 vy, i32 vw, i32 vh)
{
    vdRendererLocal* r = vd::cRenderer;
    const bool software = !r || r->IsSoftwareRenderer();
    if (r)
    {
        r->SelectView(0);
        r->ReleaseRenderTargets();
    }
    if (main_view)
    {
        if (render_context.default_view == main_view)
            render_context.default_view = nullptr;
        view_free(main_view);
        main_view = nullptr;
    }
    const f32 fov = FieldOfView();
    const double t = 2.0 * std::tan(fov * 3.14159265358979 / 360.0);
    if (t > 0)
    {
        const i32 d1 = (i32)std::ceil(w / 128.0 / t), d2 = (i32)std::ceil(w / 64.0 / t),
                  d3 = (i32)std::ceil(w / 32.0 / t);
        render_context.detail_distance[0] = (u8)d1;
        render_context.detail_distance[1] = (u8)(d2 - d1);
        render_context.detail_distance[2] = (u8)(d3 - d2);
    }
    if (r)
        r->SetStereo(CvarOn("stereo_view"));
    u8* pixels = nullptr;
    s_slice_bound = false;
    if (software && vd::cSlices && w > 0 && h > 0)
    {
        vd::cSlices->CreateCanvas(&s_slice_canvas, 3, w, w, h);
        pixels = s_slice_canvas.bm.bits;
        s_slice_bound = pixels != nullptr;
    }
    main_view =
        view_create(nullptr, pixels, software ? 0x0F000080u : 0x0F000880u, (i32)std::ceil(fov), x, y, w, h);
    main_view->detail = 4;
    if (vd::cSlices)
    {
        vd::cSlices->SetBitmapIndex(3, software ? 3 : 32);
        vd::cSlices->SetViewIndex(3, software ? 7 : 0);
    }
    if (!software)
    {
        r->SetViewSize(x, y, w, h, fov);
        r->CreateRenderTargets();
    }
    main_view->x = vx;
    main_view->y = vy;
    main_view->w = vw;
    main_view->h = vh;
    // Picks render in software into a small view of their own: the main view
    // may have no pixels (the GPU draws it). Its first rectangle is the main
    // view's, so points of the main view scale onto its canvas.
    if (pickup_view)
        view_free(pickup_view);
    pickup_view = nullptr;
    i32 pw = CvarValue("pickup_width");
    if (pw <= 0)
        pw = w;
    const i32 ph = w > 0 ? (i32)((i64)pw * h / w) : 0;
    if (pw > 0 && ph > 0)
    {
        pickup_view = view_create(nullptr, nullptr, 0x0F000080u, (i32)std::ceil(fov), 0, 0, pw, ph);
        pickup_view->x = vx;
        pickup_view->y = vy;
        pickup_view->w = vw;
        pickup_view->h = vh;
    }
    render_context.default_view = main_view;
    hud_overlay_canvas_setup(w, h);
    s_main_height = h;
    view_set_slice_scale();
}

void view_set_slice_scale()
{
    if (!vd::cSlices || s_main_height <= 0)
        return;
    // Slice 4 (the weapon hand) scales with the view's pixels: the
    // full-screen view is 480 units high; the normal view's 3D region 108
    // classic units at the mode's Y factor (259 in mode 3). This is the
    // slice's one scale owner.
    const i32 d = fullscreen_view ? 480 : (i32)(((i64)108 * ui_factor(UI_SCALE_Y)) >> 16);
    if (d <= 0)
        return;
    const float scale = (float)s_main_height / (float)d;
    vd::cSlices->SetScale(4, scale, scale);
}

void view_canvas_setup()
{
    const bool stereo = CvarOn("stereo_view");
    const bool full = fullscreen_view || stereo;
    if (stereo)
        view_setup_main(0, 0, 512, 1080, 0, 0, 640, 480);
    else
    {
        vdUIRect rect;
        vdUICoords::GetElementRect(full ? 20 : 19, rect);
        const i32 w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
        if (w <= 0 || h <= 0)
            return;
        view_setup_main(rect.x0, rect.y0, w, h, rect.x0, rect.y0, w, h);
    }
    scan_view_setup();
    if (vd::cSlices)
        vd::cSlices->SetRegion(3, full ? 15 : 14);
    const vdUIRegion& classic = vdUICoords::Region(19);
    view_effect_canvas_setup(classic.width, classic.height);
}

bool view_use_slice_pixels(ViewRecord* view)
{
    if (!view || view != main_view || !s_slice_bound || !s_slice_canvas.bm.bits)
        return false;
    view->canvas.bm.bits = view->owner.bm.bits = s_slice_canvas.bm.bits;
    return true;
}

void view_set_main_fov(i32 degrees)
{
    if (!main_view)
        return;
    main_view->fov = degrees;
    view_set_fov(main_view);
}

void view_set_bw_vision(bool on)
{
    current_shade_table = on ? shade_table_grey : shade_table_colour;
    if (gfx_screen)
        gfx_screen->light_table = current_shade_table;
    if (vd::cPalette)
        vd::cPalette->SetCurrentShadeTable(current_shade_table);
}

void scan_view_setup()
{
    if (scan_view)
    {
        view_free(scan_view);
        scan_view = nullptr;
    }
    if (!main_view || main_view->w <= 0 || main_view->h <= 0)
        return;
    zulCvar* c = Cvar_Find("scan_width");
    i32 w = c ? c->GetInt() : 0;
    if (w <= 0)
        w = main_view->w;
    const i32 h = (i32)((i64)w * main_view->h / main_view->w);
    if (w > 4096 || h <= 0 || h > 4096)
        return;
    ViewRecord* v = view_create(nullptr, nullptr, 0x90, main_view->fov, 0, 0, w, h);
    // Picking scales points from the first rectangle (the main view's size)
    // to the canvas.
    v->x = main_view->x;
    v->y = main_view->y;
    v->w = main_view->w;
    v->h = main_view->h;
    // A pick render draws no effects or custom screens.
    v->post_draw = nullptr;
    v->camera_hook = nullptr;
    v->custom_draw = nullptr;
    scan_view = v;
}
