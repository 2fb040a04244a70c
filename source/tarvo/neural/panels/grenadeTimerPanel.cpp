// The grenade timer (MFD function 10): the selected grenade kind's timer in
// seconds and a slider, pressed or dragged, that sets it between the kind's
// shortest and longest times.
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"

#include <cstdio>
#include <cstdlib>

#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/equipmentPanels.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"

namespace
{
const i16 kTop = 51, kBottom = 56;
// The last timer drawn per MFD (0xFFFF: none yet).
u16 s_drawn[NUM_MFDS] = {0xFFFF, 0xFFFF};

u8* Data()
{
    return player_state.mfd_func_data[MFD_FUNC_GRENADE];
}

void Refresh()
{
    mfd_set_slot_function(MFD_FUNC_GRENADE, 1, false, MFD_SLOT_IN_USE, false);
}
} // namespace

i32 grenade_timer_kind()
{
    const i32 k = *inventory_selection_byte(inv_category_slot[3]);
    // A selection outside the seven kinds becomes -1, which callers must test before using it as
    // an index.
    return k >= 0 && k < 7 ? k : -1;
}

bool grenade_timer_limits(i32 kind, i32* shortest, i32* longest)
{
    // The timed kinds are the first types of subclass 1 (kinds 5 and 6).
    const i32 t = kind - 5;
    // Kinds below 5 have no limits; kind 5 reads entry 0.
    if (t < 0 || t >= 3)
        return false;
    *shortest = timed_explosive_props[t].b[0];
    *longest = timed_explosive_props[t].b[1];
    // Equal or reversed limits count as no timer. The outputs are already written by then, so
    // callers should go by the result.
    return *longest > *shortest;
}

// The reverse of grenade_timer_from_slider, so its splits at 21 s and at 100 tenths must match
// that function. From 1 to 30 s, a timer of 180 gives 35 + 35 * 80 / 200 = 49, the position that
// sets 180; the result is 49 + 1 - 3 = 47.
i32 grenade_timer_thumb(i32 timer, i32 shortest, i32 longest)
{
    const i32 w = GRENADE_SLIDER_RIGHT - GRENADE_SLIDER_LEFT;
    const i32 lo = shortest * 10, hi = longest * 10;
    i32 x = 0;
    if (longest < 21)
        x = hi > lo ? w * (timer - lo) / (hi - lo) : 0;
    else if (timer < 100)
        x = 100 > lo ? (w / 2) * (timer - lo) / (100 - lo) : 0;
    else
        x = w / 2 + (hi > 100 ? (w - w / 2) * (timer - 100) / (hi - 100) : 0);
    return GRENADE_SLIDER_LEFT + x - 3;
}

bool grenade_timer_slide(MfdRecord* mfd, i16 x, UiEvent* event, void*)
{
    const i32 kind = grenade_timer_kind();
    i32 lo = 0, hi = 0;
    if (kind < 0 || !grenade_timer_limits(kind, &lo, &hi))
        return false;
    const i32 a = x < 0 ? 0 : x > 70 ? 70 : x;
    player_state.grenade_timer[kind] = (u16)grenade_timer_from_slider(a, lo, hi);
    // Holds the MFD's id plus one while the left button is down, so that 0 can mean no drag.
    Data()[7] = (event->mouse.buttons & 0x01) ? (u8)(mfd->id + 1) : 0;
    Refresh();
    return true;
}

i32 grenade_timer_init(MfdFunc* row)
{
    MfdGadget& g = row->gadgets[0];
    // The drag state is allocated just once, so running this again reuses it. calloc leaves the
    // fields not set here at zero.
    if (!g.state)
        g.state = std::calloc(1, sizeof(MfdDragState));
    // Fails before the callback or the gadget count is set.
    if (!g.state)
        return 7;
    MfdDragState* st = static_cast<MfdDragState*>(g.state);
    st->callback = &grenade_timer_slide;
    g.x0 = GRENADE_SLIDER_LEFT;
    g.y0 = kTop;
    g.x1 = GRENADE_SLIDER_RIGHT;
    g.y1 = kBottom;
    g.handler = &mfd_drag_gadget_handler;
    row->gadget_count = 1;
    return 0;
}

void grenade_timer_expose(MfdRecord* mfd, u8 flags)
{
    const u8 m = (u8)(mfd->id & 1);
    if (flags == MFD_EXPOSE_CLOSE)
    {
        Data()[7] = 0;
        // Forgets the drawn value, so that the next draw does not take the panel for up to date; a
        // timer set from the slider cannot reach 0xFFFF unless the limits run to thousands of
        // seconds.
        s_drawn[m] = 0xFFFF;
        return;
    }
    if (!mfd_current_canvas || !(flags & MFD_EXPOSE_DRAW))
        return;
    const i32 kind = grenade_timer_kind();
    i32 lo = 0, hi = 0;
    const bool timed = kind >= 0 && grenade_timer_limits(kind, &lo, &hi);
    const u16 timer = kind >= 0 ? player_state.grenade_timer[kind] : 0;
    // A partial draw with an unchanged timer is skipped before the canvas is touched.
    if (!(flags & MFD_EXPOSE_FULL) && s_drawn[m] == timer)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    // A kind without a timer leaves the panel cleared, with no slider.
    if (timed)
    {
        char label[64], text[96];
        get_string_by_ref(RES_REF(0x86C, 31), label, sizeof label);
        // The timer counts tenths, so 46 prints as 4.6 without floating point.
        std::snprintf(text, sizeof text, "%s%d.%d", label, timer / 10, timer % 10);
        mfd_draw_string(text, 1, 43, 75, UI_FONT_SMALL);
        gfx_cur_canvas->colour = 75;
        ui_draw_box(GRENADE_SLIDER_LEFT, kTop, GRENADE_SLIDER_RIGHT, kBottom);
        ui_draw_res_bitmap(RES_REF(0x26, 43), grenade_timer_thumb(timer, lo, hi), kTop);
    }
    s_drawn[m] = timer;
    canvas_pop();
}

void grenade_timer_install()
{
    // No handler is given here: clicks and drags come through the gadget that grenade_timer_init
    // sets up, which calls grenade_timer_slide.
    mfd_install_function(MFD_FUNC_GRENADE, &grenade_timer_expose, nullptr, &grenade_timer_init,
                         &mfd_gadget_free);
}
