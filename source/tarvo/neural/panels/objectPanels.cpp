// The keypad and information-text panels.
#include "source/tarvo/neural/panels/objectPanels.h"

#include <cstdio>
#include <cstring>

#include "source/present/vdUICoords.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/mfd/targetMfd.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
const i32 kW = 74, kH = 58;
// Keys by button number (column * 4 + row): the pad reads 1 2 3 / 4 5 6 /
// 7 8 9 / - 0 C.
const u8 kKeys[12] = {1, 4, 7, 10, 2, 5, 8, 0, 3, 6, 9, 11};

PlayerRecord& P()
{
    return player_state;
}

// Row layout: byte 0 the number of digits entered, byte 1 the number at the last draw, bytes 2 to
// 4 the digits, byte 5 the kind.
u8* KeypadData()
{
    return P().mfd_func_data[MFD_FUNC_KEYPAD];
}

// Row layout: bytes 0 to 3 the string reference, 4 and 5 the object, 6 the text colour, 7 the
// picture (0 for none). mfd_show_info_text writes it and info_text_expose reads it back.
u8* InfoData()
{
    return P().mfd_func_data[MFD_FUNC_INFO];
}

// The range test comes first so that objs is not indexed with 0, a negative number or one past the
// end.
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

bool Shows(u8 m, u8 func)
{
    return mfd_get_slot_func(m, P().mfd_current_slot[m]) == func;
}

// Leaves a canvas pushed, so each expose that calls this must reach canvas_pop before it returns.
void BeginPanel(bool clear)
{
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    if (clear)
        mfd_clear();
}

// With the font not loaded the width is 0, and text that should be right-aligned or centred simply
// starts at the reference x.
i32 TextWidth(const char* text, u16 font_id)
{
    return ui_font_if_loaded(font_id) ? mfd_string_width(text, font_id) : 0;
}

// Set while mfd_release_panel_object closes the panel. A release reached from inside that call
// then clears the object instead of starting a second close.
bool s_releasing;
} // namespace

u8& keypad_count()
{
    return KeypadData()[0];
}
u8* keypad_digits()
{
    return KeypadData() + 2;
}
u8& keypad_kind()
{
    return KeypadData()[5];
}

// Scans which MFDs show func. If another one does, the panel stays open, the object is kept and 0
// is returned. If none does, or a close is already running, the object is just cleared and
// returned. If mfd is the sole one, the panel is closed on both.
ObjID mfd_release_panel_object(u8 mfd, u8 func)
{
    PlayerRecord& p = P();
    bool other = false, self = false;
    for (u8 m = 0; m < NUM_MFDS; m++)
        if (Shows(m, func))
            (m == mfd ? self : other) = true;
    // Read before closing, because a nested release zeroes the field while the caller still needs
    // the object.
    const ObjID old = (ObjID)p.open_panel_obj;
    if (other)
        return 0;
    if (!self || s_releasing)
    {
        p.open_panel_obj = 0;
        return old;
    }
    // The last MFD showing the panel closes it.
    s_releasing = true;
    // The mask has one bit per MFD.
    mfd_close_object_panel((1u << NUM_MFDS) - 1);
    s_releasing = false;
    return old;
}

void panel_out_of_order_page(i32 selector)
{
    // Bits 6 and 7 of the selector choose one of the pictures 31 to 34: 0x80 gives 31 + 2 = 33.
    ui_draw_res_bitmap(RES_REF(0x28, 31 + ((selector >> 6) & 3)), 0, 0);
    char text[256];
    get_string_by_ref(RES_REF(0x871, 62), text, sizeof text);
    // The wrap mode is shared by all MFD text, so it is put back after this one string.
    const u8 wrap = mfd_string_wrap;
    mfd_string_wrap = 1;
    mfd_draw_string(text, 2, 2, 74, UI_FONT_SMALL);
    mfd_string_wrap = wrap;
}

namespace
{
// Byte 1, the count last drawn, is left alone: after three digits it still holds 3 against the new
// 0, and the difference makes keypad_expose redraw the pad.
void KeypadClear(i32 kind)
{
    u8* d = KeypadData();
    d[0] = 0;
    d[2] = d[3] = d[4] = 0;
    d[5] = (u8)kind;
}
} // namespace

// Also serves keypad_enter as the reset before a fourth digit, which is why the kind is passed in
// again.
void mfd_open_keypad(i32 kind)
{
    KeypadClear(kind);
    mfd_set_slot_function(MFD_FUNC_KEYPAD, 4, true, MFD_SLOT_IN_USE, true);
}

u8 open_object_panel_mfd(u8 func)
{
    PlayerRecord& p = P();
    const u8 m = mfd_pick_for_function(func, 4);
    // An out-of-range pick means no MFD was found. It is returned before it can index
    // mfd_current_slot, and callers test it in the same way.
    if (m >= NUM_MFDS)
        return m;
    const u8 other = (u8)(m ^ 1);
    if (p.mfd_current_slot[other] == p.mfd_current_slot[m])
        mfd_restore_saved_function(other);
    zoom_mfd_from_click(m);
    return m;
}

namespace
{
// A 10 x 10 box in window pixels around a point in the pointer's units.
void BoxAround(float x, float y, i16 out[4])
{
    const i32 ww = vdUICoords::WindowWidth(), wh = vdUICoords::WindowHeight();
    // Scales pointer units to window pixels: x = 100 with a pointer width of 320 and a window 640
    // wide gives 200, so the box runs from 195 to 205. If either size is 0 the coordinate is used
    // as it is, which also avoids a division by zero.
    const i32 px = ww > 0 && ui_window_size[0] > 0 ? (i32)(x * (float)ww / ui_window_size[0]) : (i32)x;
    const i32 py = wh > 0 && ui_window_size[1] > 0 ? (i32)(y * (float)wh / ui_window_size[1]) : (i32)y;
    out[0] = (i16)(px - 5);
    out[1] = (i16)(py - 5);
    out[2] = (i16)(px + 5);
    out[3] = (i16)(py + 5);
}
} // namespace

void zoom_mfd_from_click(u8 mfd)
{
    i16 from[4];
    BoxAround(ui_last_click[0], ui_last_click[1], from);
    mfd_zoom_from_rect(from, mfd);
}

void zoom_view_from_pointer()
{
    i16 from[4];
    BoxAround(ui_pointer[0], ui_pointer[1], from);
    vdUIRect r;
    // The current view region's element: the full-screen root or the view.
    vdUICoords::GetElementRect(fullscreen_view ? 20 : game_view_region.element, r);
    const i16 to[4] = {(i16)r.x0, (i16)r.y0, (i16)r.x1, (i16)r.y1};
    animate_zoom_rect(from, to);
}

void mfd_show_object_panel(u8 mfd)
{
    // A failed pick ends here, so callers can pass the result of object_panel_pick without testing
    // it.
    if (mfd >= NUM_MFDS || (level_map.cyberspace && mfd == 0))
        return;
    mfd_change_slot(mfd, 4);
}

// The function on the picked MFD is saved before object_panel_take_slot puts the new panel in slot
// 4. Later, mfd_restore_saved_function can go back to it.
u8 object_panel_pick(u8 func)
{
    const u8 m = open_object_panel_mfd(func);
    if (m < NUM_MFDS)
        mfd_save_current_function(m);
    return m;
}

void object_panel_take_slot(u8 func, ObjID obj)
{
    mfd_set_slot_function(func, 4, true, MFD_SLOT_IN_USE, true);
    // Set once the panel holds slot 4: closing the function it replaced
    // releases that function's panel object.
    P().open_panel_obj = (u16)obj;
}

u8 mfd_open_object_panel(u8 func, ObjID obj)
{
    const u8 m = object_panel_pick(func);
    if (func == MFD_FUNC_CONTAINER)
    {
        // The list is read again from the container's words when drawn.
        std::memset(container_items, 0, sizeof container_items);
        container_count = 0;
        container_take_pending = 0;
    }
    object_panel_take_slot(func, obj);
    mfd_show_object_panel(m);
    return m;
}

// Clears the keypad state directly, not through mfd_open_keypad, because object_panel_take_slot
// installs the function itself and must do so before the object is stored. Frame 1 is set back to
// 0 by keypad_expose when the panel closes.
void keypad_open_for_object(ObjID panel, i32 kind)
{
    const u8 m = object_panel_pick(MFD_FUNC_KEYPAD);
    if (Active(panel))
        objs[panel].frame = 1;
    KeypadClear(kind);
    object_panel_take_slot(MFD_FUNC_KEYPAD, panel);
    mfd_show_object_panel(m);
}

// Buttons, number keys and keypad_command all end here. Keys 0 to 9 are digits, 10 erases the last
// digit and 11 clears the entry; any other value returns without sound or redraw.
void keypad_enter(i32 key)
{
    u8& count = keypad_count();
    u8* digits = keypad_digits();
    if (key == 10)
    {
        if (count > 0)
            count--;
    }
    else if (key == 11)
        count = 0;
    else if (key >= 0 && key <= 9)
    {
        // A fourth digit starts a new code: after 4 1 7, pressing 5 resets the count through the
        // same byte that count refers to, and leaves the single digit 5. The reset also keeps the
        // write below within the three digit bytes; the next byte holds the kind.
        if (count >= 3)
            mfd_open_keypad(keypad_kind());
        digits[count++] = (u8)key;
    }
    else
        return;
    const ObjID panel = (ObjID)P().open_panel_obj;
    play_sound_effect(76, 1, panel, 0, 0);
    // Erasing or clearing leaves at most two digits, so this point is reached just as the third
    // digit goes in. A keypad of non-zero kind checks no code.
    if (keypad_kind() == 0 && count == 3 && Active(panel) && objs[panel].obj_class == 9)
    {
        const Class9Record* r = static_cast<const Class9Record*>(obj_class_record(panel));
        bool matched = false;
        // Words 1 to 3 each hold a code to compare. The call stands to the left of the || so that
        // it runs for all three words even after a match; swapping the operands would skip the
        // later ones.
        for (i32 k = 1; k <= 3 && r; k++)
            matched = check_keypad_code(r->d8[k], digits) || matched;
        if (!matched && r)
        {
            // The high half of word 4 names the quest value that holds the failure message, the
            // low half the one that holds the object to trigger. Message 3 shows string 3 of 0x867
            // and, outside cyberspace, plays log 362; message 0 falls back to a fixed string.
            const u16 message = get_quest_value((u16)(r->d8[4] >> 16));
            char text[256];
            if (message)
            {
                show_message_line(get_string_by_ref(RES_REF(0x867, message), text, sizeof text));
                if (!level_map.cyberspace)
                    audiolog_play(message + 359);
            }
            else
                show_message_line(get_string_by_ref(RES_REF(0x871, 23), text, sizeof text));
            play_sound_effect(77, 1, panel, 0, 0);
            trigger_object((ObjID)get_quest_value((u16)(r->d8[4] & 0xFFFF)));
        }
    }
    mfd_set_slot_function(MFD_FUNC_KEYPAD, 4, false, MFD_SLOT_IN_USE, true);
}

bool keypad_command(i32 key)
{
    // Both MFDs share one keypad state, so the loop stops at the first that shows it; going on
    // would enter the key twice.
    for (u8 m = 0; m < NUM_MFDS; m++)
        if (Shows(m, MFD_FUNC_KEYPAD))
        {
            keypad_enter(key);
            return true;
        }
    return false;
}

bool keypad_button_click(MfdRecord*, u32 cell, UiEvent* event, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x82))
        return false;
    // The column is in the low 16 bits and the row in the high 16: column 2, row 1 is button 2 * 4
    // + 1 = 9, which kKeys maps to 6.
    const u32 column = cell & 0xFFFF, row = cell >> 16;
    const u32 b = column * 4 + row;
    if (b < 12)
        keypad_enter(kKeys[b]);
    return true;
}

bool keypad_handler(MfdRecord*, UiEvent* event)
{
    if (event->type == UI_EVENT_KEY && event->key.down && event->key.ch >= '0' && event->key.ch <= '9')
        keypad_enter(event->key.ch - '0');
    return false;
}

i32 keypad_init(MfdFunc* row)
{
    // The grid packs its sizes like a cell, with columns and width in the low half: 3 by 4 buttons
    // of 11 by 8. The rectangle runs from (19, 20) to (54, 55) and must match the boxes drawn by
    // keypad_expose.
    const i16 rect[4] = {19, 20, kW - 20, kH - 3};
    row->gadget_count = 1;
    return mfd_grid_gadget_create(&row->gadgets[0], rect, 3 | 4 << 16, 11 | 8 << 16, &keypad_button_click);
}

void keypad_expose(MfdRecord* mfd, u8 flags)
{
    if (flags == MFD_EXPOSE_CLOSE)
    {
        // While the other MFD still shows the keypad this returns 0, which is not active, so the
        // object keeps its frame.
        const ObjID old = mfd_release_panel_object(mfd->id, MFD_FUNC_KEYPAD);
        if (Active(old))
            objs[old].frame = 0;
        return;
    }
    if (!mfd_current_canvas || !(flags & MFD_EXPOSE_DRAW))
        return;
    const bool full = (flags & MFD_EXPOSE_FULL) != 0;
    BeginPanel(full);
    u8* d = KeypadData();
    // A keypad of non-zero kind looks normal until the first key goes in, then shows the
    // out-of-order page.
    if (d[5] && d[0])
        panel_out_of_order_page(d[5]);
    else if (full || d[1] != d[0])
    {
        char entry[8] = {};
        i32 n = 0;
        for (i32 i = 0; i < d[0] && i < 3; i++)
            entry[n++] = (char)('0' + d[2 + i]);
        entry[n] = 0;
        mfd_draw_string(entry, 60 - TextWidth(entry, UI_FONT_LARGE), 3, 53, UI_FONT_LARGE);
        // The latest digit is highlighted; with nothing entered, -1 matches no key. Erasing the 7
        // of 4 1 7 moves the highlight to 1.
        const i32 last = d[0] ? d[2 + d[0] - 1] : -1;
        for (i32 b = 0; b < 12; b++)
        {
            const i32 column = b / 4, row = b % 4;
            // Columns start at x = 19, 31 and 43, rows at y = 20, 29, 38 and 47, so the last box
            // ends at (54, 55), the corner of the click grid.
            const i32 x = (kW - 50) * column / 2 + 19, y = (kH - 31) * row / 3 + 20;
            const i32 colour = kKeys[b] == last ? 76 : 90;
            gfx_cur_canvas->colour = colour;
            ui_draw_box(x, y, x + 11, y + 8);
            gfx_cur_canvas->colour = 92;
            ui_draw_box(x - 1, y - 1, x + 12, y + 9);
            char label[4];
            if (kKeys[b] == 10)
                std::strcpy(label, "-");
            else if (kKeys[b] == 11)
                std::strcpy(label, "C");
            else
                std::snprintf(label, sizeof label, "%d", kKeys[b]);
            mfd_draw_string(label, x + (11 - TextWidth(label, UI_FONT_SMALL)) / 2, y + 1, colour,
                            UI_FONT_SMALL);
        }
        d[1] = d[0];
    }
    canvas_pop();
}

void mfd_show_info_text(ObjID object, i32 picture, u32 ref, i32 colour)
{
    PlayerRecord& p = P();
    const u8 m = mfd_pick_for_function(MFD_FUNC_INFO, 4);
    const u8 other = (u8)(m ^ 1);
    if (m < NUM_MFDS && p.mfd_current_slot[other] == p.mfd_current_slot[m])
        mfd_restore_saved_function(other);
    u8* d = InfoData();
    // Copied bytewise because the row is a plain byte array with no promise of alignment for wider
    // types.
    std::memcpy(d, &ref, 4);
    const i16 obj = object;
    std::memcpy(d + 4, &obj, 2);
    d[6] = (u8)colour;
    d[7] = (u8)picture;
    zulCvar* setting = Cvar_Find("audiolog_setting");
    // A missing setting counts as 2. With 0 no log is tried; with 1 the text panel is skipped when
    // audiolog_play returns 0; with 2 the text is shown as well.
    const i32 mode = setting ? setting->GetInt() : 2;
    if (mode != 0 && (ref >> 16) == 0x867 && !level_map.cyberspace)
    {
        if (audiolog_play((i32)(ref & 0xFFFF) + 359) == 0 && mode == 1)
            return;
    }
    mfd_set_slot_function(MFD_FUNC_INFO, 4, true, MFD_SLOT_IN_USE, true);
    if (object > 0 && m < NUM_MFDS)
    {
        mfd_save_current_function(m);
        p.open_panel_obj = (u16)object;
    }
    if (!level_map.cyberspace && m < NUM_MFDS)
    {
        // An MFD on another slot is switched to slot 4. One already there is selected again just
        // in full screen, and otherwise left as it is.
        if (p.mfd_current_slot[m] != 4)
            mfd_select_slot(m, 4, true);
        else if (fullscreen_view)
            mfd_select_slot(m, 4, true);
    }
}

void info_text_expose(MfdRecord* mfd, u8 flags)
{
    if (!mfd_current_canvas || !(flags & MFD_EXPOSE_DRAW))
        return;
    u8* d = InfoData();
    u32 ref;
    std::memcpy(&ref, d, 4);
    const u8 picture = d[7];
    BeginPanel(true);
    if (!picture)
    {
        if (!fullscreen_view)
            ui_draw_res_bitmap(0x00250001, 0, 0);
    }
    else
    {
        const u32 art = RES_REF(0x28, picture);
        ui_draw_res_bitmap_raw(art, (gfx_cur_canvas->bm.w - res_bitmap_width(art)) / 2,
                               (gfx_cur_canvas->bm.h - res_bitmap_height(art)) / 2);
    }
    if (level_map.cyberspace && (flags & MFD_EXPOSE_FULL) && mfd->id == 1 &&
        !(fullscreen_hud_flags & hud_overlay_bit(1)))
    {
        mfd_open_overlay(1);
        mfd_set_slot_function(MFD_FUNC_INFO, 4, false, MFD_SLOT_IN_USE, false);
    }
    // This one reference stands for no text, leaving just the picture or background.
    if ((flags & MFD_EXPOSE_FULL) && ref != 0x086C0000)
    {
        char text[512];
        get_string_by_ref(ref, text, sizeof text);
        if (text[0] && ui_font_if_loaded(UI_FONT_SMALL))
        {
            // The breaks go into the text first, so the size measured below is that of the wrapped
            // block. Wrapping is then turned off for the draw, so that the lines are not broken a
            // second time.
            mfd_wrap_string(text, kW - 2, UI_FONT_SMALL);
            i32 w = 0, h = 0;
            mfd_string_size(text, UI_FONT_SMALL, &w, &h);
            const u8 outline = mfd_string_outline, wrap = mfd_string_wrap;
            mfd_string_outline = picture ? 1 : 2;
            mfd_string_wrap = 0;
            // Text over a picture starts at the top, y = 2. Without one it is centred: a block 20
            // high starts at (58 - 20) / 2 = 19.
            mfd_draw_string(text, (kW - w) / 2, picture ? 2 : (kH - h) / 2, d[6], UI_FONT_SMALL);
            mfd_string_outline = outline;
            mfd_string_wrap = wrap;
        }
    }
    canvas_pop();
}

void object_panels_install()
{
    mfd_install_function(MFD_FUNC_KEYPAD, &keypad_expose, &keypad_handler, &keypad_init, &mfd_gadget_free);
    mfd_install_function(MFD_FUNC_INFO, &info_text_expose, nullptr, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_ELEVATOR, &elevator_expose, nullptr, &elevator_init, &mfd_gadget_free);
}
