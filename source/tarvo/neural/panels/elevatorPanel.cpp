// The elevator panel (MFD function 9): up to twelve floor buttons over the
// floors the car reaches; a press on an enabled floor starts the ride.
#include "source/tarvo/neural/panels/objectPanels.h"

#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/utils/uiValues.h"

// While this is nonzero, a press writes 15 into the low half of that MFD's drawn byte, and
// elevator_expose then hands this value to the out-of-order page. Until such a press the buttons
// are drawn as usual.
u8 elevator_out_of_order = 0;

namespace
{
const i32 kW = 74, kH = 58;
// Floors stop at 14 because a floor is kept in four bits and the value 15 there marks the
// out-of-order page.
const i32 kLastFloor = 14;

u8* Data()
{
    return player_state.mfd_func_data[MFD_FUNC_ELEVATOR];
}

// Reads the low byte first, which agrees with the u16 references below on a little-endian machine.
u16 Word(i32 at)
{
    return (u16)(Data()[at] | Data()[at + 1] << 8);
}

bool Shows(u8 m)
{
    return mfd_get_slot_func(m, player_state.mfd_current_slot[m]) == MFD_FUNC_ELEVATOR;
}

i32 TextWidth(const char* text, u16 font_id)
{
    return ui_font_if_loaded(font_id) ? mfd_string_width(text, font_id) : 0;
}

// Refreshes function 9 in slot 4 and draws the MFDs showing it at once.
void RefreshNow(bool notify)
{
    mfd_set_slot_function(MFD_FUNC_ELEVATOR, 4, false, MFD_SLOT_IN_USE, notify);
    for (u8 m = 0; m < NUM_MFDS && mfd_canvases_made; m++)
        if (Shows(m))
            mfd_expose_current(m, 0);
}

bool OnElevatorCar()
{
    const ObjID me = (ObjID)player_state.player_obj;
    // The range test comes before the index, so id 0 or a stale id counts as not being on the car.
    if (me <= 0 || me >= NUM_OBJECTS || !objs[me].active)
        return false;
    const MapTile* t = level_tile(objs[me].loc.x >> 8, objs[me].loc.y >> 8);
    // All three top bits of byte 1 must be set; a position without a tile fails too.
    return t && (t->bytes[1] & 0xE0) == 0xE0;
}
} // namespace

u16& elevator_reachable()
{
    // Bit f stands for floor f. The reference points straight into player_state, so assigning to
    // it changes the stored panel data.
    return *reinterpret_cast<u16*>(Data());
}

u16& elevator_enabled()
{
    return *reinterpret_cast<u16*>(Data() + 2);
}

u8& elevator_selection()
{
    // The high four bits hold the pressed button and the low four the floor, so 0x52 is button 5
    // with floor 2.
    return Data()[4];
}

u8& elevator_drawn(u8 mfd)
{
    return Data()[5 + (mfd & 1)];
}

// Buttons number the reachable floors from the lowest up, skipping gaps. With floors 1, 2 and 4
// reachable and 1 and 4 enabled, button 2 gives floor 4 and enabled_below 1, as floor 2 is not
// enabled. A button past the last reachable floor gives -1 and leaves enabled_below unwritten.
i32 elevator_button_floor(i32 button, i32* enabled_below)
{
    const u16 reachable = Word(0), enabled = Word(2);
    i32 seen = 0, below = 0;
    for (i32 f = 0; f <= kLastFloor; f++)
    {
        if (!(reachable & (1 << f)))
            continue;
        if (seen++ == button)
        {
            if (enabled_below)
                *enabled_below = below;
            return f;
        }
        if (enabled & (1 << f))
            below++;
    }
    return -1;
}

i32 elevator_init(MfdFunc* row)
{
    elevator_reachable() = 0x0FFF;
    elevator_enabled() = 0x0F0F;
    // This comes to (11, 21)-(65, 56), the outer edges of the twelve boxes elevator_expose draws;
    // change both together.
    const i16 rect[4] = {11, 21, kW - 9, kH - 2};
    row->gadget_count = 1;
    // Columns sit in the low 16 bits and rows in the high 16, the packing elevator_button_click
    // undoes.
    return mfd_grid_gadget_create(&row->gadgets[0], rect, 3 | 4 << 16, 11 | 8 << 16, &elevator_button_click);
}

void mfd_open_elevator(u8 out_of_order)
{
    const u8 m = object_panel_pick(MFD_FUNC_ELEVATOR);
    elevator_out_of_order = out_of_order;
    // Clearing both bytes drops a 15 left by an earlier press, so a newly opened panel begins with
    // its buttons.
    elevator_drawn(0) = elevator_drawn(1) = 0;
    // Object use names the panel object once this returns.
    mfd_set_slot_function(MFD_FUNC_ELEVATOR, 4, true, MFD_SLOT_IN_USE, true);
    mfd_show_object_panel(m);
}

bool elevator_button_click(MfdRecord* mfd, u32 cell, UiEvent* event, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x02))
        return false;
    if (elevator_out_of_order)
    {
        u8& drawn = elevator_drawn(mfd->id);
        drawn = (u8)((drawn & 0xF0) | 15);
        RefreshNow(false);
        return false;
    }
    const u32 column = cell & 0xFFFF, row = cell >> 16;
    // Cells count down each column first: column 2, row 1 is button 9.
    const i32 k = (i32)(column * 4 + row);
    i32 below = 0;
    const i32 floor = elevator_button_floor(k, &below);
    if (floor < 0)
        return true;
    u8& sel = elevator_selection();
    // The button is stored before the checks, so a refused press still changes it, while the floor
    // half waits for the ride.
    sel = (u8)((sel & 0x0F) | k << 4);
    if (!(elevator_enabled() & (1 << floor)))
        show_resource_message(RES_REF(0x871, 3));
    else if (!OnElevatorCar())
        show_resource_message(RES_REF(0x871, 25));
    else
    {
        // Taken after the button changed, so only its low half, the previous floor, is used if the
        // ride fails. From 0x22, pressing button 5 for floor 5 gives 0x52, then 0x55, and 0x52
        // again on failure.
        const u8 old = sel;
        sel = (u8)((sel & 0xF0) | floor);
        RefreshNow(true);
        if (!use_elevator((u16)floor, (u8)below))
        {
            elevator_selection() = (u8)((elevator_selection() & 0xF0) | (old & 0x0F));
            RefreshNow(false);
        }
    }
    return true;
}

void elevator_expose(MfdRecord* mfd, u8 flags)
{
    if (flags == MFD_EXPOSE_CLOSE)
    {
        mfd_release_panel_object(mfd->id, MFD_FUNC_ELEVATOR);
        return;
    }
    if (!mfd_current_canvas || !(flags & MFD_EXPOSE_DRAW))
        return;
    const bool full = (flags & MFD_EXPOSE_FULL) != 0;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    if (full)
        mfd_clear();
    u8& drawn = elevator_drawn(mfd->id);
    if (!elevator_out_of_order)
        drawn &= 0xF0;
    const u8 sel = elevator_selection();
    if ((drawn & 0x0F) == 15)
        panel_out_of_order_page(elevator_out_of_order);
    else
    {
        char label[16];
        if ((full || (drawn & 0x0F) != (sel & 0x0F)) && ui_font_if_loaded(UI_FONT_LARGE))
        {
            level_label(sel & 0x0F, label, sizeof label);
            mfd_draw_string(label, 50 - TextWidth(label, UI_FONT_LARGE), 3, 53, UI_FONT_LARGE);
        }
        if (full || (drawn >> 4) != (sel >> 4))
            for (i32 b = 0; b < 12; b++)
            {
                const i32 floor = elevator_button_floor(b, nullptr);
                // Buttons fill without gaps, so the first one missing ends the list.
                if (floor < 0)
                    break;
                const i32 column = b / 4, row = b % 4;
                // Integer division puts the columns at x 11, 32 and 54 and the rows at y 21, 30,
                // 39 and 48.
                const i32 x = (kW - 31) * column / 2 + 11, y = (kH - 31) * row / 3 + 21;
                const i32 colour = b == (sel >> 4) ? 76 : (elevator_enabled() & (1 << floor)) ? 90 : 96;
                gfx_cur_canvas->colour = colour;
                ui_draw_box(x, y, x + 11, y + 8);
                gfx_cur_canvas->colour = 92;
                ui_draw_box(x - 1, y - 1, x + 12, y + 9);
                level_label(floor, label, sizeof label);
                if (ui_font_if_loaded(UI_FONT_SMALL))
                    mfd_draw_string(label, x + (11 - TextWidth(label, UI_FONT_SMALL)) / 2, y + 1, colour,
                                    UI_FONT_SMALL);
            }
        // Not reached by the out-of-order page, whose 15 has to stay for the next draw.
        drawn = sel;
    }
    canvas_pop();
}
