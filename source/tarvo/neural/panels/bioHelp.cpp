/*
 * Shows the biometric tracks that are not reset as a paged list and lets clicks switch them on or
 * off. A click on the strip goes through the region handler, which picks a display and puts the
 * panel in its slot 4. Drawing and clicking both turn a row into a track through the same
 * listed-track lookup, so they agree on what a row means. Changes to the page or a track only mark
 * the slot for redrawing. The region must exist before the panel's init runs, since init gives it
 * its cursor.
 */
#include "source/tarvo/neural/panels/bioHelp.h"

#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"

UiRegion bio_help_region;

namespace
{
const i32 kW = 74, kH = 58;
const i32 kRows = 4;

UiCursorRecord s_cursor;
GfxBitmap s_cursor_bitmap;

// Bytes of the panel's data: 0 and 1 hold the enabled tracks last drawn on each display, 2 the
// page, 3 the listed count, 4 and 5 the listed tracks per display.
u8* Data()
{
    return player_state.mfd_func_data[MFD_FUNC_BIO_HELP];
}

bool Listed(i32 k)
{
    return !bio_tracks[k].reset;
}

void Refresh()
{
    mfd_set_slot_function(MFD_FUNC_BIO_HELP, 4, false, MFD_SLOT_IN_USE, false);
}

bool InCyberspace()
{
    return level_map.cyberspace != 0;
}
} // namespace

u8& bio_help_page()
{
    return Data()[2];
}

i32 bio_help_listed_count()
{
    i32 n = 0;
    for (i32 k = 0; k < BIO_TRACKS; k++)
        n += Listed(k) ? 1 : 0;
    return n;
}

i32 bio_help_listed_track(i32 n)
{
    // The countdown moves only on listed tracks, because the test stops early on the others. With
    // tracks 0, 2 and 5 listed, n = 1 gives track 2 and n = 3 gives -1.
    for (i32 k = 0; k < BIO_TRACKS; k++)
        if (Listed(k) && n-- == 0)
            return k;
    return -1;
}

bool bio_help_open(UiEvent* event, UiRegion*, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x0A))
        return false;
    PlayerRecord& p = player_state;
    const u8 m = mfd_pick_for_function(MFD_FUNC_BIO_HELP, 4);
    if (m >= NUM_MFDS)
        return true;
    const u8 other = (u8)(m ^ 1);
    // If the other display has the same slot open, it gets its saved function back before this one
    // takes the panel.
    if (p.mfd_current_slot[other] == p.mfd_current_slot[m])
        mfd_restore_saved_function(other);
    const i16 from[4] = {(i16)(event->ux - 5), (i16)(event->uy - 5), (i16)(event->ux + 5),
                         (i16)(event->uy + 5)};
    mfd_zoom_from_rect(from, m);
    mfd_set_slot_function(MFD_FUNC_BIO_HELP, 4, true, MFD_SLOT_IN_USE, true);
    // In cyberspace display 0 is not switched to the slot; the function is only installed there.
    if (!InCyberspace() || m == 1)
    {
        if (p.mfd_current_slot[m] != 4)
            mfd_select_slot(m, 4, true);
        else if (fullscreen_view)
            mfd_select_slot(m, 4, true);
    }
    return true;
}

i32 bio_help_init(MfdFunc* row)
{
    const i16 rect[4] = {1, 1, kW - 6, kH - 1};
    row->gadget_count = 1;
    const i32 r = mfd_grid_gadget_create(&row->gadgets[0], rect, 1 | kRows << 16, (kW - 7) | 11 << 16,
                                         &bio_help_toggle_track);
    // The bio-help cursor over the biometric display.
    std::free(s_cursor_bitmap.bits);
    s_cursor_bitmap = {};
    if (load_res_bitmap_scaled(&s_cursor, &s_cursor_bitmap, RES_REF(0x26, 0x39), true, 0) == 0 &&
        bio_help_region.r)
        set_region_base_cursor(&bio_help_region, &s_cursor.base, false);
    return r;
}

void bio_help_expose(MfdRecord* mfd, u8 flags)
{
    if (!mfd_current_canvas || !(flags & MFD_EXPOSE_DRAW))
        return;
    u8* d = Data();
    const u8 m = (u8)(mfd->id & 1);
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    u8 listed = 0, visible = 0;
    i32 count = 0;
    for (i32 k = 0; k < BIO_TRACKS; k++)
    {
        if (!Listed(k))
            continue;
        // One bit per track in a byte, so this holds for eight tracks at most.
        listed |= (u8)(1 << k);
        count++;
        if (bio_tracks[k].enabled)
            visible |= (u8)(1 << k);
    }
    d[3] = (u8)count;
    d[4 + m] = listed;
    if (count > kRows)
        ui_draw_res_bitmap(RES_REF(0x26, 0x37 + (bio_help_page() & 1)), kW - 6, kH - 10);
    if ((flags & MFD_EXPOSE_FULL) || d[m] != visible)
    {
        const i32 first = (bio_help_page() & 1) * kRows;
        for (i32 row = 0; row < kRows; row++)
        {
            const i32 k = bio_help_listed_track(first + row);
            if (k < 0)
                break;
            // Rows are 14 pixels apart: 56 * row / 4 + 1 gives 1, 15, 29 and 43.
            const i32 y = (kH - 2) * row / kRows + 1;
            ui_draw_res_bitmap(RES_REF(0x26, 0x2E + k), 1, y);
            if (!bio_tracks[k].enabled)
                ui_draw_res_bitmap(RES_REF(0x26, 0x36), 1, y);
            char name[64];
            get_string_by_ref(RES_REF(0x86C, 42 + k), name, sizeof name);
            mfd_draw_string(name, 14, y + 3, 90, UI_FONT_SMALL);
        }
    }
    d[m] = visible;
    canvas_pop();
}

bool bio_help_toggle_track(MfdRecord*, u32 cell, UiEvent* event, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x0A))
        return false;
    const i32 row = (i32)(cell >> 16);
    // Row 2 on page 1 is listed entry 6, not track 6: tracks left out of the list shift the
    // numbers.
    const i32 k = bio_help_listed_track(row + (bio_help_page() & 1) * kRows);
    if (k < 0)
        return false;
    bio_tracks[k].enabled = (u8)!bio_tracks[k].enabled;
    // The player's record mirrors the switch as one bit per track; track 3 is 0x08.
    if (bio_tracks[k].enabled)
        player_state.sel_byte_2 |= (u8)(1 << k);
    else
        player_state.sel_byte_2 &= (u8) ~(1 << k);
    Refresh();
    return true;
}

bool bio_help_handler(MfdRecord* mfd, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x0A) ||
        bio_help_listed_count() <= kRows)
        return false;
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    // Only the corner where the page icon is drawn, beyond x 68 and y 48, turns the page.
    if (x <= kW - 6 || y <= kH - 10)
        return false;
    bio_help_page() ^= 1;
    Refresh();
    return true;
}

void bio_help_create_region(UiRegion* parent)
{
    if (bio_help_region.r)
        destroy_region(&bio_help_region);
    // With no parent the record stays zeroed, and init then sees no region and sets no cursor.
    std::memset(&bio_help_region, 0, sizeof bio_help_region);
    // Over the biometric strip at the top of the screen. The record is ours
    // (static), not the library's: no flag 0x1000, which would have
    // destroy_region free it.
    UiRect r = {4, 0, 142, 22};
    if (!parent || create_region(parent, &bio_help_region, &r, 2, 0x000F, nullptr) != 0)
        return;
    bio_help_region.element = 16;
    i32 id = 0;
    install_region_handler(&bio_help_region, UI_EVENT_MOUSE_BUTTON, &bio_help_open, nullptr, &id);
}

void bio_help_install()
{
    mfd_install_function(MFD_FUNC_BIO_HELP, &bio_help_expose, &bio_help_handler, &bio_help_init,
                         &mfd_gadget_free);
}
