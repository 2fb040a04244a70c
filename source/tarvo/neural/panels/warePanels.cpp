// The lantern, shield, movement-mode and target-ware panels.
#include "source/tarvo/neural/panels/warePanels.h"

#include <cstdio>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/equipmentPanels.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"

namespace
{
// Draws four hardware panels and handles the presses on them, with shared routines that take the
// panel's function number. WareOf turns that number into the ware whose version and status are
// read from player_state, and ButtonX and ButtonY give the layout used both for drawing the
// buttons and for finding the pressed one. The panels keep no state of their own: a press goes
// through ware_panel_input to ware_setting_button_press, and the next draw shows what the status
// byte then holds.
const u16 kSmallFont = 603;
const i32 kButton = 16; // the buttons' art is 16 units square

i32 W()
{
    return ui_value(9);
}
i32 H()
{
    return ui_value(10);
}
i32 WareOf(u8 func)
{
    return func == MFD_FUNC_LANTERN  ? WARE_LANTERN
           : func == MFD_FUNC_SHIELD ? WARE_SHIELD
           : func == MFD_FUNC_WARE   ? 1
                                     : WARE_MOTION;
}
// For the lantern and the shield the product is formed before the division, so rounding does not
// add up along the row. With a width of 80, for example, the lantern's buttons start at 2, 31 and
// 60, the shield's at 2, 27 and 52, and the others at 10, 40 and 70.
i32 ButtonX(u8 func, i32 i)
{
    if (func == MFD_FUNC_LANTERN)
        return 2 + i * (W() - kButton - 6) / 2;
    if (func == MFD_FUNC_SHIELD)
        return 2 + i * (W() - 4) / 3;
    return W() / 8 + (3 * W() / 8) * i;
}
i32 ButtonY(u8 func)
{
    return func == MFD_FUNC_WARE_SETTINGS ? 48 : 45;
}
// The number of buttons drawn follows the ware's version up to two for the movement modes and
// three otherwise. A shield of version 4 has a single button, which Expose and ware_panel_input
// treat separately.
i32 Buttons(u8 func)
{
    const i32 v = player_state.hardware_version[WareOf(func)];
    if (func == MFD_FUNC_WARE_SETTINGS)
        return v < 2 ? v : 2;
    if (func == MFD_FUNC_SHIELD && v == 4)
        return 1;
    return v < 3 ? v : 3;
}

void Expose(MfdRecord* mfd, u8 flags, u8 func)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    const i32 ware = WareOf(func);
    const i32 version = player_state.hardware_version[ware];
    if (!version)
    {
        mfd_empty_expose(mfd, flags);
        return;
    }
    const u8 status = player_state.hardware_status[ware];
    const bool on = (status & WARE_STATUS_ON) != 0;
    // The chosen setting is the top two bits of the status byte, so 0x80 means setting 2. It is
    // read whether the ware is on or off, and the box below marks it in both cases.
    const i32 setting = status >> 6;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
    mfd_clear();
    ui_draw_res_bitmap_if_present(RES_REF(0x25, 1), 0, 0);
    const u32 title = RES_REF(0x0881, 7 + 5 * ware);
    if (ui_res_item_present(title) && ResExists(kSmallFont) && res_desc_table[kSmallFont].data)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d", (const char*)ResGetRefPtr(title), version);
        mfd_draw_string(line, 1, 2, 53, kSmallFont);
    }
    if (func == MFD_FUNC_WARE)
        ui_draw_res_bitmap_if_present(RES_REF(0x26, 44), W() / 2 - kButton / 2, H() - 13);
    else if (func == MFD_FUNC_SHIELD && version == 4)
        ui_draw_res_bitmap_if_present(RES_REF(0x26, on ? 18 : 22), W() / 2 - kButton / 2, 45);
    else
    {
        // These are the first pictures of consecutive runs, so adding i gives the button's own:
        // lantern button 2 is picture 2 when lit and 5 when dark. Only the chosen button of a ware
        // that is on is lit.
        const i32 lit = func == MFD_FUNC_LANTERN ? 0 : func == MFD_FUNC_SHIELD ? 15 : 26;
        const i32 dark = func == MFD_FUNC_LANTERN ? 3 : func == MFD_FUNC_SHIELD ? 19 : 23;
        for (i32 i = 0; i < Buttons(func); ++i)
        {
            const i32 x = ButtonX(func, i), y = ButtonY(func);
            ui_draw_res_bitmap_if_present(RES_REF(0x26, (i == setting && on ? lit : dark) + i), x, y);
            if (i == setting)
            {
                gfx_cur_canvas->colour = 90;
                ui_draw_box(x - 1, y - 1, x + kButton, y + kButton);
            }
        }
    }
    canvas_pop();
}
void ExposeLantern(MfdRecord* m, u8 f)
{
    Expose(m, f, MFD_FUNC_LANTERN);
}
void ExposeShield(MfdRecord* m, u8 f)
{
    Expose(m, f, MFD_FUNC_SHIELD);
}
void ExposeModes(MfdRecord* m, u8 f)
{
    Expose(m, f, MFD_FUNC_WARE_SETTINGS);
}
void ExposeTarget(MfdRecord* m, u8 f)
{
    Expose(m, f, MFD_FUNC_WARE);
}
// The function number is built in as a template argument because the handler's own arguments do
// not carry it. The position is made relative to the MFD's origin, from which the layout is
// measured.
template <u8 F> bool Handler(MfdRecord* mfd, UiEvent* e)
{
    if (e->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    return ware_panel_input(F, mfd->id, e->x - mfd->screen[0], e->y - mfd->screen[1], e->mouse.action);
}
} // namespace

i32 ware_panel_button_at(u8 func, i32 x, i32 y)
{
    const i32 y0 = ButtonY(func);
    if (y < y0 || y >= y0 + kButton)
        return -1;
    for (i32 i = 0; i < 3; ++i)
    {
        const i32 x0 = ButtonX(func, i);
        if (x >= x0 && x < x0 + kButton)
            return i;
    }
    return -1;
}

bool ware_panel_input(u8 func, u8, i32 x, i32 y, u16 action)
{
    if (!(action & UI_MOUSE_PRESS(0)))
        return false;
    if (func == MFD_FUNC_WARE)
    {
        const i32 centre = W() / 2;
        if (y < H() - 13 || x < centre - 30 || x > centre + 30)
            return false;
        if (!player_state.target_obj)
            mfd_target_next();
        // Outside cyberspace an MFD that currently shows this panel turns to slot 3, which may be
        // more than the one that was pressed.
        if (!level_map.cyberspace)
            for (u8 m = 0; m < NUM_MFDS; ++m)
                if (mfd_get_slot_func(m, player_state.mfd_current_slot[m]) == MFD_FUNC_WARE)
                    mfd_change_slot(m, 3);
        return true;
    }
    const i32 ware = WareOf(func);
    if (func == MFD_FUNC_SHIELD && player_state.hardware_version[ware] == 4)
    {
        // One button is drawn, but nearly the full width of the row from y 45 to 60 takes the
        // press, which is passed on as button 0.
        if (y < 45 || y >= 45 + kButton || x < 2 || x > W() - 4)
            return false;
        return ware_setting_button_press((u32)ware, 0);
    }
    const i32 b = ware_panel_button_at(func, x, y);
    if (b < 0)
        return false;
    const bool used = ware_setting_button_press((u32)ware, b);
    if (used)
        mfd_request_update();
    return used;
}

void ware_panels_install()
{
    mfd_install_function(MFD_FUNC_LANTERN, &ExposeLantern, &Handler<MFD_FUNC_LANTERN>, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_SHIELD, &ExposeShield, &Handler<MFD_FUNC_SHIELD>, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_WARE_SETTINGS, &ExposeModes, &Handler<MFD_FUNC_WARE_SETTINGS>, nullptr,
                         nullptr);
    mfd_install_function(MFD_FUNC_WARE, &ExposeTarget, &Handler<MFD_FUNC_WARE>, nullptr, nullptr);
}
