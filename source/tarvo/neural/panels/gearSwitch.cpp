/*
 * Turns a left click inside one drawn bitmap's area into a use_object call, for two separate
 * panels. The gear side finds its object through the selected general inventory slot, the switch
 * side through player_state.open_panel_obj. Each draw function reads the on or off state back from
 * the object, so the panels hold no switch state of their own beyond what was last drawn. The
 * handlers repeat the positions used in drawing, so a moved button must be changed in both places.
 * gear_switch_install has to register the functions with the MFD system before it can call them.
 */
#include "source/tarvo/neural/panels/gearSwitch.h"

#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/itemPanel.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/objects/objectUse.h"

namespace
{
// Indexed by object type; each entry is the bitmap for "on", and the one after it is "off".
const u8 kGearButton[6] = {0, 67, 0, 67, 35, 67};

u32 GearButton(ObjID item)
{
    const i32 type = objs[item].type;
    // Types outside the table fall back to entry 0. A type 1 item uses bitmap 67 when on and 68
    // when off.
    const u8 b = type >= 0 && type < 6 ? kGearButton[type] : 0;
    return RES_REF(0x26, b + (gear_item_is_on(item) ? 0 : 1));
}

// Function 12's private bytes per MFD: the object named (u16) and the state drawn.
u16 NamedObject(u8 mfd)
{
    // Each MFD has three bytes: the object id at 0 or 3, and the drawn state in the byte after it,
    // at 2 or 5.
    return mfd_func_value<u16>(MFD_FUNC_SWITCHES, 3 * (mfd & 1));
}
void SetNamedObject(u8 mfd, u16 v)
{
    set_mfd_func_value(MFD_FUNC_SWITCHES, 3 * (mfd & 1), v);
}
u8& DrawnState(u8 mfd)
{
    return player_state.mfd_func_data[MFD_FUNC_SWITCHES][3 * (mfd & 1) + 2];
}

bool LeftPress(const UiEvent* e)
{
    return e->type == UI_EVENT_MOUSE_BUTTON && (e->mouse.action & (UI_MOUSE_PRESS(0) | UI_MOUSE_DCLICK(0)));
}

bool ValidObject(ObjID id)
{
    // Id 0 means no object, and the range is checked before objs is indexed.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
} // namespace

bool gear_item_is_on(ObjID id)
{
    // Just this one object triple has its on flag read, from bit 7. Other items, and invalid ids,
    // count as on and so get the "on" bitmap.
    if (!ValidObject(id) || obj_triple(objs[id]) != 0x080304)
        return true;
    return (objs[id].flags & 0x80) != 0;
}

ObjID gear_item()
{
    const u8 sel = player_state.current_selection[7];
    // A selection beyond the general slots means nothing is selected, and must not reach the
    // array.
    if (sel >= INV_NUM_GENERAL)
        return 0;
    const ObjID id = (ObjID)player_state.general_items[sel];
    return ValidObject(id) ? id : 0;
}

void mfd_gear_expose(MfdRecord*, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    const ObjID item = gear_item();
    if (item)
    {
        item_page_draw_object((flags & MFD_EXPOSE_FULL) != 0, obj_triple(objs[item]));
        item_page_draw_text(RES_REF(0x882, 167 + objs[item].type), 1);
        const u32 button = GearButton(item);
        if (ResExists(0x26))
            ui_draw_res_bitmap(button, (ui_value(9) - res_bitmap_width(button)) / 2, ui_value(10) - 14);
    }
    canvas_pop();
    // With nothing selected the slot is emptied, but only after canvas_pop, so the slot changes
    // with the previous canvas already restored.
    if (!item)
        mfd_set_slot_function(MFD_FUNC_EMPTY, 1, true, MFD_SLOT_EMPTY, false);
}

bool mfd_gear_handler(MfdRecord* mfd, UiEvent* event)
{
    const ObjID item = gear_item();
    if (!item || !LeftPress(event))
        return false;
    // The width comes from the bitmap for the item's present state, as in mfd_gear_expose, so the
    // click area follows what is drawn.
    const i32 w = res_bitmap_width(GearButton(item));
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    const i32 left = (ui_value(9) - w) / 2;
    if (x < left || x >= left + w || y < ui_value(10) - 14 || y >= ui_value(10) - 1)
        return false;
    use_object(item, 1, 0);
    return true;
}

bool switch_state_shown(ObjID id)
{
    if (!ValidObject(id))
        return false;
    const bool on = objs[id].frame != 0;
    // Flag 0x40 swaps the meaning: frame 0 then shows as on and a nonzero frame as off.
    return (objs[id].flags & 0x40) ? !on : on;
}

void mfd_switch_expose(MfdRecord* mfd, u8 flags)
{
    PlayerRecord& p = player_state;
    if (flags == MFD_EXPOSE_CLOSE)
    {
        // As every object panel: the last MFD leaving it empties slot 4 and
        // lets its object go.
        mfd_release_panel_object(mfd->id, MFD_FUNC_SWITCHES);
        return;
    }
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    const ObjID obj = (ObjID)p.open_panel_obj;
    const bool full = (flags & MFD_EXPOSE_FULL) != 0;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    if (ResExists(0x26))
        ui_draw_res_bitmap(RES_REF(0x26, 69), 0, 0);
    if (full || obj != NamedObject(mfd->id))
    {
        char name[128] = "";
        if (ValidObject(obj))
        {
            const u8 n = objs[obj].mark_column;
            // A nonzero mark_column picks the object's own string; zero falls back to the general
            // name for its triple.
            if (n != 0)
                get_string_by_ref(RES_REF(0x869, n), name, sizeof name);
            else
                get_object_name((u32)obj_triple(objs[obj]), name, sizeof name);
        }
        GfxFont* f = (GfxFont*)ResGetPtr(603);
        if (f && name[0])
        {
            // The breaks go in before measuring, so the size covers the wrapped lines. Wrapping is
            // then turned off for the draw and its shared setting put back afterwards.
            mfd_wrap_string(name, 62, 603);
            i32 w = 0, h = 0;
            mfd_string_size(name, 603, &w, &h);
            const u8 keep = mfd_string_wrap;
            mfd_string_wrap = 0;
            // Centres the text in a 62 by 17 box at (6, 5); text 40 wide starts at x 17.
            mfd_draw_string(name, (62 - w) / 2 + 6, (17 - h) / 2 + 5, 76, 603);
            mfd_string_wrap = keep;
        }
        SetNamedObject(mfd->id, (u16)obj);
    }
    const u8 state = switch_state_shown(obj) ? 1 : 0;
    if ((full || state != DrawnState(mfd->id)) && ResExists(0x26))
    {
        const u32 ref = RES_REF(0x26, state ? 70 : 71);
        // Centred in the 20 by 15 box at (27, 32), the same box mfd_switch_handler tests for
        // clicks.
        ui_draw_res_bitmap(ref, 27 + (20 - res_bitmap_width(ref)) / 2,
                           32 + (15 - res_bitmap_height(ref)) / 2);
        DrawnState(mfd->id) = state;
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}

bool mfd_switch_handler(MfdRecord* mfd, UiEvent* event)
{
    // LeftPress also accepts a double click, so the second test keeps an event with only that bit
    // from working the switch again.
    if (!LeftPress(event) || !(event->mouse.action & UI_MOUSE_PRESS(0)))
        return false;
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    if (x < 27 || x >= 47 || y < 32 || y >= 47)
        return false;
    use_object((ObjID)player_state.open_panel_obj, 1, 0);
    mfd_set_slot_function(MFD_FUNC_SWITCHES, 4, true, MFD_SLOT_IN_USE, true);
    return true;
}

void gear_switch_install()
{
    // The handlers do their own hit tests and own no gadgets, so the last two entries stay null.
    mfd_install_function(MFD_GEAR_FUNC, &mfd_gear_expose, &mfd_gear_handler, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_SWITCHES, &mfd_switch_expose, &mfd_switch_handler, nullptr, nullptr);
}
