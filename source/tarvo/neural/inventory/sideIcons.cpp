/*
 * Places and draws the two icon columns and answers the mouse on them, reading ware state through
 * the ware tables. side_icons_init_positions has to run first, since the regions, the drawing and
 * the hit test take their rectangles from side_icons, and the canvases are made there. A region
 * carries its column's first icon number as handler data, from which side_icon_mouse works out the
 * icon under the pointer. Clicks and side_icon_toggle end in ware_toggle, and the new state
 * appears when side_icons_draw next reads the status bytes, which is also what advances a blink.
 */
#include "source/tarvo/neural/inventory/sideIcons.h"

#include <cstdlib>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/core/cvar.h"

// The row number is the icon number, which also picks the art and the popup string. The last value
// is the sound played while blinking; zero means silent, so icon 7 alone has one.
const SideIconDef side_icon_defs[SIDE_ICONS] = {
    {0, 0x50100, 0}, {0, 0x50105, 0}, {0, 0x50002, 0},   {0, 0x50104, 0}, {0, 0x50102, 0},
    {0, 0x50000, 0}, {0, 0x50101, 0}, {0, 0x50103, 107}, {0, 0x50107, 0}, {0, 0x50108, 0},
};
SideIcon side_icons[SIDE_ICONS];
GfxCanvas side_icon_canvas[2];
UiRegion side_icon_region[2][2];
i32 last_hovered_side_icon = -1;

namespace
{
constexpr u16 ART = 1360;
// Blinks stop after six blinks (twelve phase changes).
constexpr u8 BLINK_CHANGES = 12;
UiCursorRecord s_popup[2];
GfxBitmap s_popup_bitmap[2];

bool IconsInCyberspace()
{
    return player_in_cyberspace();
}

bool PopupsOn()
{
    zulCvar* c = Cvar_Find("popup_cursors");
    return c && c->GetInt() != 0;
}

// Gives 0 both for a ware the player lacks and for an icon without a ware, so callers need one
// test for either.
u8 Version(i32 icon)
{
    const i32 n = side_icon_ware(icon);
    return n >= 0 ? *ware_version((u32)side_icon_defs[icon].kind, (u32)n) : 0;
}

u8* Status(i32 icon)
{
    const i32 n = side_icon_ware(icon);
    return n >= 0 ? ware_status((u32)side_icon_defs[icon].kind, (u32)n) : nullptr;
}

void DrawIcon(i32 r)
{
    const SideIconDef& d = side_icon_defs[r];
    if (fullscreen_view && (IconsInCyberspace() || !fullscreen_show_side_icons))
        return;
    if (d.kind < 0)
        return;
    // Rows are relative to the column's canvas, so the top margin that side_icons_init_positions
    // added comes off again and the first icon lands on row 0.
    const i32 row = side_icons[r].y0 - ui_value(26);
    if (Version(r) == 0)
    {
        // Art 0 marks an empty place in the normal view. In fullscreen the cleared canvas is left
        // bare instead.
        if (!fullscreen_view)
            ui_draw_res_bitmap_at(RES_REF(ART, 0), 0, row);
        return;
    }
    u8* status = Status(r);
    bool on = status && (*status & WARE_STATUS_ON);
    // Bit 0x04 of the status byte asks for a blink. The art then follows the clock, changing every
    // 256 ticks, whatever the ware's real on state is.
    if (status && (*status & 0x04))
    {
        SideIcon& s = side_icons[r];
        const u8 phase = (u8)((ui_realtime_now() >> 8) & 1);
        on = phase != 0;
        if (phase != s.last_phase)
        {
            if (phase == 1 && d.sound != 0 && sound_effects_on)
                play_sound_effect((int)d.sound, 1, 0, 0, 0);
            // Phase changes are counted as they are drawn, so an icon that isn't drawn doesn't use
            // up its blink. The twelfth change clears the request and the count, giving the next
            // blink its full length.
            if (++s.changes >= BLINK_CHANGES)
            {
                *status &= (u8)~0x04;
                s.changes = 0;
            }
        }
        s.last_phase = phase;
    }
    // Each icon has an off and an on picture after art 0: icon 3 uses 7 for off and 8 for on.
    ui_draw_res_bitmap_at(RES_REF(ART, 2 * r + (on ? 2 : 1)), 0, row);
}

void SetCursor(UiRegion* region, UiCursor* c)
{
    if (region && region->r)
    {
        set_region_base_cursor(region, c ? c : &game_screen_default_cursor, true);
        refresh_cursor();
    }
}

// The icon's rectangle in window pixels, for the zoom to an MFD.
void IconWindowRect(UiRegion* region, i32 icon, i16 out[4])
{
    vdUIPoint a{side_icons[icon].x0, side_icons[icon].y0}, b{side_icons[icon].x1, side_icons[icon].y1}, wa,
        wb;
    vdUICoords::ElementToScreen(region, a, wa);
    vdUICoords::ElementToScreen(region, b, wb);
    out[0] = wa.x;
    out[1] = wa.y;
    out[2] = wb.x;
    out[3] = wb.y;
}
} // namespace

// Turns the icon's triple into an index by subtracting the index of its class's first triple, so
// 0x50105 is counted from 0x50000. Returns -1 for a bad icon, a row without a kind, or a result
// outside the 15 hardware wares.
i32 side_icon_ware(i32 icon)
{
    if (icon < 0 || icon >= SIDE_ICONS || side_icon_defs[icon].kind < 0)
        return -1;
    const u32 t = side_icon_defs[icon].triple;
    const i32 first = triple_type_index((i32)(t & 0xFF0000));
    const i32 n = triple_type_index((i32)t) - first;
    return first >= 0 && n >= 0 && n < 15 ? n : -1;
}

void side_icons_init_positions()
{
    const i32 x[2] = {ui_value(27), ui_value(28)};
    const i32 top = ui_value(26), h = ui_value(29), gap = ui_value(31), w = ui_value(30);
    for (i32 i = 0; i < SIDE_ICONS; ++i)
    {
        SideIcon& s = side_icons[i];
        s.x0 = (i16)x[i / 5];
        // Icons fill a column from the top: icon 7 is in column 1, two steps of height plus gap
        // below the top.
        s.y0 = (i16)(top + (h + gap) * (i % 5));
        s.x1 = (i16)(s.x0 + w);
        s.y1 = (i16)(s.y0 + h);
    }
    // Canvases that already have bits are kept, so a later call just works out the rectangles
    // again.
    if (vd::cSlices)
        for (i32 c = 0; c < 2; ++c)
            if (!side_icon_canvas[c].bm.bits)
                vd::cSlices->CreateCanvas(&side_icon_canvas[c], 12 + c, 32, 32, 256);
}

void side_icons_create_regions(UiRegion* parent, i32 view)
{
    if (view < 0 || view > 1)
        return;
    for (i32 c = 0; c < 2; ++c)
    {
        // A second call for the same view replaces its regions. The old one is destroyed before
        // its record is zeroed, because destroying it needs the record.
        UiRegion* region = &side_icon_region[view][c];
        if (region->r)
            destroy_region(region);
        std::memset(region, 0, sizeof *region);
        const SideIcon& first = side_icons[5 * c];
        const SideIcon& last = side_icons[5 * c + 4];
        // The region spans from the first icon's top left to the fifth's bottom right, gaps
        // included, so side_icon_mouse has to reject the gaps itself.
        UiRect r = {first.x0, first.y0, last.x1, last.y1};
        if (!parent || create_region(parent, region, &r, 0, 0x0F, nullptr) != 0)
            continue;
        region->element = 14 + c;
        i32 id = 0;
        install_region_handler(region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &side_icon_mouse,
                               (void*)(intptr_t)(5 * c), &id);
        set_region_base_cursor(region, &game_screen_default_cursor, false);
    }
}

void biometric_pickup_animation()
{
    // The pointer in window pixels, boxes around it.
    const i32 ww = vdUICoords::WindowWidth(), wh = vdUICoords::WindowHeight();
    // The pointer is scaled from the interface's window size to window pixels; without a known
    // window width or height it is used as it is.
    const i32 px = ww > 0 ? (i32)(ui_pointer[0] * (float)ww / ui_window_size[0]) : (i32)ui_pointer[0];
    const i32 py = wh > 0 ? (i32)(ui_pointer[1] * (float)wh / ui_window_size[1]) : (i32)ui_pointer[1];
    if (loop_current == 0)
        biometric_reset();
    // The monitor's screen: (21, 0)-(44, 22) of the biometric element's
    // 270 x 40 units.
    vdUIRect e;
    vdUICoords::GetElementRect(16, e);
    const i32 ew = e.x1 - e.x0, eh = e.y1 - e.y0;
    const i16 from[4] = {(i16)(px - 5), (i16)(py - 5), (i16)(px + 5), (i16)(py + 5)};
    // The element may be shown at any size, so the units are scaled: at 540 pixels wide, unit 21
    // lies 42 pixels from its left edge.
    const i16 monitor[4] = {(i16)(e.x0 + 21 * ew / 270), (i16)e.y0, (i16)(e.x0 + 44 * ew / 270),
                            (i16)(e.y0 + 22 * eh / 40)};
    animate_zoom_rect(from, monitor);
    const i16 small[4] = {(i16)(px - 3), (i16)(py - 3), (i16)(px + 3), (i16)(py + 3)};
    const i32 view = fullscreen_view ? 1 : 0;
    for (i32 a = 0; a < SIDE_ICONS; ++a)
    {
        if (side_icon_defs[a].kind < 0)
            continue;
        i16 icon[4];
        IconWindowRect(&side_icon_region[view][a / 5], a, icon);
        animate_zoom_rect(small, icon);
    }
}

void side_icons_free()
{
    // Nulling the pointer makes a repeated call harmless and lets side_icon_mouse free and rebuild
    // the popup later.
    for (GfxBitmap& b : s_popup_bitmap)
    {
        std::free(b.bits);
        b.bits = nullptr;
    }
}

void side_icons_draw()
{
    for (i32 c = 0; c < 2; ++c)
    {
        if (!side_icon_canvas[c].bm.bits)
            continue;
        canvas_push(&side_icon_canvas[c]);
        GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
        for (i32 r = 5 * c; r < 5 * c + 5; ++r)
            DrawIcon(r);
        canvas_pop();
        if (vd::cSlices)
            vd::cSlices->MarkDirty(12 + c);
    }
}

// Returns true only when a press or double click on an owned icon was acted on; hovering alone
// leaves the event to others.
bool side_icon_mouse(UiEvent* event, UiRegion* region, void* data)
{
    const i32 first = (i32)(intptr_t)data;
    const i32 column = first >= 5 ? 1 : 0;
    bool handled = false;
    if (IconsInCyberspace() || (fullscreen_view && !fullscreen_show_side_icons))
    {
        last_hovered_side_icon = -1;
        SetCursor(region, nullptr);
        return false;
    }
    const i32 dy = event->y - ui_value(26);
    // One step is an icon plus its gap: with a height of 20 and a gap of 4, a dy of 50 gives row
    // 2. The checks below reject the gaps, and test the row before it indexes side_icons.
    const i32 a = first + (dy < 0 ? 0 : dy / (ui_value(29) + ui_value(31)));
    const bool inside = dy >= 0 && a < first + 5 && event->x >= side_icons[a].x0 &&
                        event->x < side_icons[a].x1 && event->y >= side_icons[a].y0 &&
                        event->y < side_icons[a].y1;
    if (!inside || Version(a) == 0)
    {
        SetCursor(region, nullptr);
        last_hovered_side_icon = -1;
        return false;
    }
    // The popup is built once when the pointer enters an icon. The icon is remembered even if
    // popup_create fails, so a failure isn't retried on every move.
    if (PopupsOn() && a != last_hovered_side_icon)
    {
        std::free(s_popup_bitmap[column].bits);
        s_popup_bitmap[column].bits = nullptr;
        char text[64];
        get_string_by_ref(RES_REF(0x86C, 70 + a), text, sizeof text);
        if (popup_create(&s_popup[column], &s_popup_bitmap[column], text, 3 + column, 0xFFFF0000u) >= 0)
            SetCursor(region, &s_popup[column].base);
        last_hovered_side_icon = a;
    }
    const u16 action = event->type == UI_EVENT_MOUSE_BUTTON ? event->mouse.action : 0;
    const i32 kind = side_icon_defs[a].kind, ware = side_icon_ware(a);
    if (action & UI_MOUSE_PRESS(1))
    {
        const u8 m = mfd_pick_for_function(MFD_FUNC_ITEM, 1);
        const u8 other = (u8)(1 - m);
        // When both MFDs have the same slot selected, the other one goes back to its saved
        // function before this one takes the item panel.
        if (player_state.mfd_current_slot[other] == player_state.mfd_current_slot[m])
            mfd_restore_saved_function(other);
        i16 from[4];
        IconWindowRect(region, a, from);
        mfd_zoom_from_rect(from, m);
        mfd_show_inventory_item(2, ware, true);
        if (!IconsInCyberspace())
        {
            // In the normal view an MFD already on slot 1 is left alone; in fullscreen the change
            // is made regardless.
            if (player_state.mfd_current_slot[m] != 1)
                mfd_change_slot(m, 1);
            else if (fullscreen_view)
                mfd_change_slot(m, 1);
        }
        handled = true;
    }
    else if (action & (UI_MOUSE_PRESS(0) | UI_MOUSE_DCLICK(0)))
    {
        ware_toggle((u32)kind, (u32)ware);
        handled = true;
    }
    if (!PopupsOn())
    {
        // Forgetting the icon makes the popup appear at the next move once popups are switched on
        // again.
        last_hovered_side_icon = -1;
        SetCursor(region, nullptr);
    }
    return handled;
}

// In cyberspace just icon 1 passes, the fullscreen ware, which ware_toggle accepts there. True
// means the request reached ware_toggle, which applies its own conditions.
bool side_icon_toggle(i32 icon)
{
    if (icon < 0 || icon >= SIDE_ICONS)
        return false;
    if (IconsInCyberspace() && icon != 1)
        return false;
    const i32 ware = side_icon_ware(icon);
    if (ware < 0)
        return false;
    ware_toggle((u32)side_icon_defs[icon].kind, (u32)ware);
    return true;
}
