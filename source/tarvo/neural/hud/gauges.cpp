/*
 * Two HUD gauges share one screen region: the mouse handlers split it by x offset, write pitch,
 * posture and lean into player_state, and gauges_draw paints the result into the current view's
 * canvas. hud_create_status_region has to run first for a view, as it makes the region and the
 * canvas, and drawing does nothing without canvas bits. The figure does not follow the chosen
 * posture directly. It follows move_field_2, which update_player_speed_factor blends over time and
 * player_ride_floor sets at once, holding it through move_field_4.
 */
#include "source/tarvo/neural/hud/gauges.h"

#include <cstdlib>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/objects/levelMapState.h"

GfxCanvas gauge_canvas[2];
UiRegion gauge_region[2];
u8 view_angle_coarse = 0;
u16 figure_res = 0, figure_overlay_res = 0;
u8 gauges_disabled = 0;

namespace
{
constexpr u16 ART = 1372;
// Left, top, right and bottom per view, indexed like gauge_region: 0 is the normal view, 1 the
// full-screen view. Both are 44 by 22, which the offsets in the mouse handlers depend on.
constexpr i16 kRect[2][4] = {{141, 1, 185, 23}, {10, 1, 54, 23}};
i16 s_eye_y = 0, s_pitch_y = 0;
// The overlay's offsets per figure frame (x low, y high 16 bits).
const u32 kOverlayOffset[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

bool InCyberspace()
{
    return player_in_cyberspace();
}

i32 View()
{
    return fullscreen_view ? 1 : 0;
}

// The player's walking body's row, or -1.
i32 WalkerRow()
{
    const ObjID id = (ObjID)player_state.player_obj;
    // Index 0 counts as no object. The tag test matters because a valid row may belong to another
    // kind of body, whose state and parameters would be read wrongly as a walker's.
    if (id <= 0 || id >= NUM_OBJECTS || objs[id].ph < 0)
        return -1;
    const i32 row = phys_row_of(objs[id].ph);
    if (row < 0 || row >= PHYS_MAX_BODIES || phys_params[row].w[PHYS_W_TAG] != PHYS_TAG_WALKER)
        return -1;
    return row;
}

bool LeftHeld(const UiEvent* e, const UiRegion* region)
{
    if (e->type != UI_EVENT_MOUSE_BUTTON && e->type != UI_EVENT_MOUSE_MOTION)
        return false;
    if (!(e->mouse.buttons & 1))
        return false;
    // A press inside the region counts, and so does movement while the region owns the left
    // button. A drag that began elsewhere therefore leaves the gauge alone.
    return (e->mouse.action & UI_MOUSE_PRESS(0)) || ui_button_owner[0] == region;
}

void WholeWindow()
{
    ui_pointer_limits[0] = 0;
    ui_pointer_limits[1] = ui_window_size[0] - 1;
    ui_pointer_limits[2] = 0;
    ui_pointer_limits[3] = ui_window_size[1] - 1;
}

// Classic units of the region to pointer units (its layout rectangle).
float LayoutY(const UiRegion* r, i32 dy)
{
    const i32 h = r->rect.bottom - r->rect.top;
    // Linear mapping from region height to layout height; a region of zero height gives the
    // layout's top instead of dividing by zero.
    return (float)r->layout.top + (h ? (float)(r->layout.bottom - r->layout.top) * dy / h : 0.f);
}
float LayoutX(const UiRegion* r, i32 dx)
{
    const i32 w = r->rect.right - r->rect.left;
    return (float)r->layout.left + (w ? (float)(r->layout.right - r->layout.left) * dx / w : 0.f);
}

void DrawBitmapRaw(u32 ref, i32 x, i32 y)
{
    if (!ResExists((ResId)(ref >> 16)))
        return;
    ui_draw_res_bitmap_raw(ref, x, y);
}

i32 Scale(i32 v, i32 table)
{
    // The factor is 16.16 fixed point, and the product is taken in 64 bits so that it cannot
    // overflow before the shift.
    return ui_scale_mode ? (i32)(((i64)v * ui_factor(table)) >> 16) : v;
}
} // namespace

void set_view_pitch(i32 pitch)
{
    if (pitch > VIEW_PITCH_LIMIT)
        pitch = VIEW_PITCH_LIMIT;
    if (pitch < -VIEW_PITCH_LIMIT)
        pitch = -VIEW_PITCH_LIMIT;
    // Both values change together: gauges_draw places its markers from view_pitch_copy, so setting
    // view_pitch alone would leave the gauge showing the old angle.
    player_state.view_pitch = pitch;
    set_view_pitch_copy(pitch);
}

void hud_create_status_region(UiRegion* parent, i32 view)
{
    if (view < 0 || view > 1)
        return;
    UiRegion* region = &gauge_region[view];
    // Creating the region again for a view is allowed: the old one is torn down before its memory
    // is zeroed, since zeroing first would lose what destroy_region needs.
    if (region->r)
        destroy_region(region);
    std::memset(region, 0, sizeof *region);
    UiRect r = {kRect[view][0], kRect[view][1], kRect[view][2], kRect[view][3]};
    if (!parent || create_region(parent, region, &r, 0, 0x0F, nullptr) != 0)
        report_critical_error(3000);
    region->element = view == 0 ? 17 : 18;
    i32 id = 0;
    // The chain runs newest first: the view-angle handler goes in last.
    install_region_handler(region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &posture_gauge_mouse,
                           nullptr, &id);
    // This handler returns false for offsets beyond 18, which lets the event go on to the posture
    // handler installed before it.
    install_region_handler(region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &view_angle_gauge_mouse,
                           nullptr, &id);
    // The canvas is made once and kept when the region is created again.
    if (vd::cSlices && !gauge_canvas[view].bm.bits)
        vd::cSlices->CreateCanvas(&gauge_canvas[view], view == 0 ? 15 : 14, 88, 88, 53);
}

bool view_angle_gauge_mouse(UiEvent* event, UiRegion* region, void*)
{
    const i32 dx = event->x - region->rect.left, dy = event->y - region->rect.top;
    if (gauges_disabled || InCyberspace() || dx < 0 || dx > 18)
        return false;
    // Offsets 0 to 9 choose the coarse scale and 10 to 18 the fine one. This is set on hovering
    // too, so the eye and pitch art change before a click.
    view_angle_coarse = dx >= 10 ? 1 : 0;
    if (LeftHeld(event, region))
    {
        i32 pitch;
        if (view_angle_coarse == 0)
        {
            // Splits the height into thirds: rows 0-7 give k 0, rows 8-14 give 1 and rows 15-21
            // give 2, so the pitch is 5461, 0 or -5461.
            const i32 k = 3 * (dy < 0 ? 0 : dy > 21 ? 21 : dy) / 22;
            pitch = 5461 * (1 - k);
        }
        else
            pitch = VIEW_PITCH_LIMIT - (dy < 0 ? 0 : dy > 21 ? 21 : dy) * 29126 / 21;
        // Pins the pointer to its current column and to the gauge's height, so a drag moves
        // straight up and down and cannot slip onto the other scale. WholeWindow lifts the limits
        // on an event with no button down.
        ui_pointer_limits[0] = ui_pointer_limits[1] = (float)event->ux;
        ui_pointer_limits[2] = LayoutY(region, 0);
        ui_pointer_limits[3] = LayoutY(region, 21);
        set_view_pitch(pitch);
    }
    else if (!(event->mouse.buttons & 7))
        WholeWindow();
    return true;
}

bool posture_gauge_mouse(UiEvent* event, UiRegion* region, void*)
{
    const i32 dx = event->x - region->rect.left, dy = event->y - region->rect.top;
    if (InCyberspace() || dx < 21 || dx > 43)
        return false;
    if (LeftHeld(event, region))
    {
        const i32 y = dy < 0 ? 0 : dy > 21 ? 21 : dy;
        // The same thirds as the coarse view angle: row 7 gives 0, row 8 gives 1 and row 15 gives
        // 2.
        const u8 posture = (u8)(3 * y / 22);
        i32 lean = (dx - 32) * 10;
        // Takes a dead band of 10 off either side, so the three middle columns (31 to 33) mean
        // upright. Column 34 gives 20 - 10 = 10, and the last column, 43, gives 110 - 10 = 100.
        lean = lean > 10 ? lean - 10 : lean < -10 ? lean + 10 : 0;
        player_state.move_state_2[0] = posture;
        player_state.move_state_2[2] = (u8)(i8)lean;
        // The limits are set on the press alone and fence the pointer into the third that was hit,
        // so dragging sideways changes the lean but not the posture. For posture 1 the rows run
        // from 1 + 7 = 8 to 14 - 1 = 13.
        if (event->type == UI_EVENT_MOUSE_BUTTON && (event->mouse.action & UI_MOUSE_PRESS(0)))
        {
            ui_pointer_limits[0] = LayoutX(region, 21);
            ui_pointer_limits[1] = LayoutX(region, 43);
            ui_pointer_limits[2] = LayoutY(region, 1 + posture * 22 / 3);
            ui_pointer_limits[3] = LayoutY(region, -1 + (posture + 1) * 22 / 3);
        }
    }
    if (!(event->mouse.buttons & 7) || (event->mouse.action & UI_MOUSE_RELEASE(0)))
        WholeWindow();
    return true;
}

i32 posture_figure_frame(i32* lean)
{
    i32 b = 0, d = 0;
    if (!InCyberspace())
    {
        // The height value selects a row of three frames: below 9677 gives b 2, from there to
        // 19352 gives 1, and higher gives 0. The clamp covers values where l exceeds 2.
        const i32 l = 2 * (i32)player_state.move_field_2 / 19353;
        b = 2 - l;
        b = b < 0 ? 0 : b > 2 ? 2 : b;
        const i32 row = WalkerRow();
        const i32 a = row >= 0 ? phys_state[row][5].pos : 0;
        d = (i32)((i64)100 * a / 41177);
        d = d < -100 ? -100 : d > 100 ? 100 : d;
    }
    if (lean)
        *lean = d;
    // Dividing by 201 instead of 200 keeps the column within 0 to 2: d 100 gives 0, d 0 gives 300
    // / 201 = 1, and d -100 gives 600 / 201 = 2. The frame thus stays a valid index into
    // kOverlayOffset. In cyberspace b and d stay 0, which gives frame 1.
    return (100 - d) * 3 / 201 + 3 * b;
}

void gauges_draw()
{
    const i32 v = View();
    GfxCanvas* c = &gauge_canvas[v];
    if (!c->bm.bits)
        return;
    PlayerRecord& p = player_state;
    canvas_push(c);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    const u32 background = RES_REF(ART, v == 0 ? 0 : 5);
    // The art is drawn with scaling off, but clip rectangles and Scale need the real mode. It is
    // therefore saved here and switched back around those calls.
    const u8 keep_mode = ui_scale_mode;
    // View-angle gauge: background, eye marker and pitch marker.
    ui_set_clip_rect(0, 0, 19, 22);
    ui_scale_mode = 0;
    DrawBitmapRaw(background, 0, 0);
    const u32 eye = RES_REF(ART, view_angle_coarse ? 2 : 1), mark = RES_REF(ART, view_angle_coarse ? 3 : 4);
    const i32 pitch = (i16)view_pitch_copy;
    const i32 eye_base = pitch > 0 ? 8 : pitch == 0 ? 26 : 45;
    if (ResExists(ART))
    {
        // Centres the eye on one of three heights: up, level or down. It shows the sign of the
        // pitch, while the other marker shows its amount.
        s_eye_y = (i16)(eye_base - res_bitmap_height(eye) / 2);
        DrawBitmapRaw(eye, 3, s_eye_y);
        // Maps the pitch range onto about 53 rows, upwards for positive pitch: 14563 gives -26 and
        // -14563 gives 26, before the offset of 24 and a quarter of the art's height.
        s_pitch_y = (i16)(pitch * -53 / 29126 - res_bitmap_height(mark) / 4 + 24);
        DrawBitmapRaw(mark, 38 - res_bitmap_width(mark), s_pitch_y);
    }
    ui_scale_mode = keep_mode;
    // Posture gauge: the figure set by the implant's version, the overlay of
    // the sensor ware when it is on.
    figure_res = (u16)(1365 + (p.hardware_version[6] < 2 ? p.hardware_version[6] : 2));
    figure_overlay_res = 0;
    // The overlay needs bit 0 of the status. Version 4 takes resource 1371; otherwise status bits
    // 6-7 pick 1368 to 1371.
    if (p.hardware_status[2] & 1)
        figure_overlay_res = (u16)(1368 + (p.hardware_version[2] == 4 ? 3 : (p.hardware_status[2] >> 6) & 3));
    i32 d = 0;
    const i32 f = posture_figure_frame(&d);
    ui_set_clip_rect(21, 0, 44, 22);
    ui_scale_mode = 0;
    // The same background again, this time clipped to the right part; the first pass painted the
    // left part alone.
    DrawBitmapRaw(background, 0, 0);
    if (ResExists(figure_res))
    {
        const u32 frame = RES_REF(figure_res, f);
        const i32 w = res_bitmap_width(frame), h = res_bitmap_height(frame);
        // The figure slides sideways with its lean, by up to the room its width leaves: w 27 and d
        // -50 give 20 * 50 / 100 = 10, then -10.
        i32 x = (47 - w) * (d < 0 ? -d : d) / 100;
        if (d < 0)
            x = -x;
        ui_scale_mode = keep_mode;
        x += Scale(21, UI_SCALE_X) - (w + 1) / 2 + 23;
        ui_scale_mode = 0;
        // Sets the frame's bottom edge on row 53, so frames of different heights share one ground
        // line.
        const i32 y = 53 - h;
        DrawBitmapRaw(frame, x, y);
        if (figure_overlay_res && ResExists(figure_overlay_res))
        {
            const u32 o = kOverlayOffset[f];
            DrawBitmapRaw(RES_REF(figure_overlay_res, f), x - (i16)(o & 0xFFFF), y - (i16)(o >> 16));
        }
    }
    ui_scale_mode = keep_mode;
    ui_set_clip_rect(0, 0, 88, 53);
    canvas_pop();
    if (vd::cSlices)
        vd::cSlices->MarkDirty(v == 0 ? 15 : 14);
}

void player_ride_floor()
{
    PlayerRecord& p = player_state;
    const i32 posture = p.move_state_2[0] < 3 ? p.move_state_2[0] : 0;
    // Posture 0 gives 96768, stored as 48384; posture 1 gives 24192 and posture 2 gives 0.
    const u32 product = (u32)(2 - posture) * 0xBD00;
    p.move_field_2 = product >= 0x20002 ? 0xFFFF : (u16)(product / 2);
    // update_player_speed_factor leaves move_field_2 unblended until game time has passed this
    // mark.
    p.move_field_4 = p.game_time + 140;
}

void update_player_speed_factor()
{
    if (InCyberspace())
        return;
    PlayerRecord& p = player_state;
    const i32 posture = p.move_state_2[0] < 3 ? p.move_state_2[0] : 0;
    fix d = 0;
    const i32 row = WalkerRow();
    if (row >= 0)
        d = phys_params[row].w[0] - 3 * phys_params[row].w[7];
    const i32 lean = (i8)p.move_state[2], side = (i8)p.move_state[1];
    // A 16.16 weight that grows with the combined lean and side input and with lower postures. An
    // absolute sum of 100 at posture 0 gives 0x8000, one half.
    const i64 g = (i64)std::abs(std::abs(lean) + side) * (posture + 1) * 0x10000 / 200;
    d += (fix)((((i64)(2 - posture) * 0xBD00 / 2) * g) >> 16);
    // A weighted mean of the body's own value (weight 1) and the posture's height (weight g), so g
    // 0 leaves the body's value unchanged.
    const fix h = fix_div(d, (fix)(g + 0x10000));
    i64 value = p.move_field_2;
    if (p.game_time > p.move_field_4)
    {
        const i64 o = (i64)p.tick_delta * 5 * 1024;
        // Blends by (value + o * h) / (1 + o), which stays between the old value and h however
        // long the tick is. With value 10000, h 20000 and tick_delta 4, o is 0.3125 and the result
        // is about 12380. A tick_delta of 0 changes nothing.
        value = (i64)fix_div((fix)(value + ((o * h) >> 16)), (fix)(o + 0x10000));
    }
    // A negative blend is stored as 0; 0x10000 and more as 0xFFFF.
    if (value < 0)
        value = 0;
    if (value > 0xFFFF)
        value = 0xFFFF;
    p.move_field_2 = (u16)value;
}
