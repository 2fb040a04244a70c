// The reader's MFD functions: 14 shows the message being read (its picture,
// title and footer), 15 is the reader ware's panel with the buttons of the
// three message lists; and the reader ware's on and off operations.
#include "source/tarvo/neural/email/emailReader.h"

#include <cstring>
#include <iterator>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
constexpr i32 STATIC_SAMPLE = SFX_FIRST_SAMPLE + 30;
// The list buttons' inventory pages: e-mails, log groups, data.
constexpr i32 LIST_BUTTONS = 3;
// The reader is a ware: the item category of the wares.
constexpr u8 WARE_CATEGORY = 2;
const i16 kListPages[LIST_BUTTONS] = {50, 7, 8};

bool InCyberspace()
{
    return player_in_cyberspace();
}

u8 CurrentButton(u8 mfd)
{
    return player_state.mfd_current_slot[mfd];
}

// The picture last drawn on an MFD (function 14's private bytes).
u16 DrawnPicture(u8 mfd)
{
    // Each MFD owns two bytes here, low byte first: MFD 0 uses bytes 0 and 1, MFD 1 uses bytes 2
    // and 3. SetDrawnPicture must keep the same layout.
    const u8* d = &player_state.mfd_func_data[MFD_FUNC_EMAIL_READ][2 * (mfd & 1)];
    return (u16)(d[0] | d[1] << 8);
}

void SetDrawnPicture(u8 mfd, u16 v)
{
    u8* d = &player_state.mfd_func_data[MFD_FUNC_EMAIL_READ][2 * (mfd & 1)];
    d[0] = (u8)v;
    d[1] = (u8)(v >> 8);
}

void StopStaticSound()
{
    // The loop does not stop at the first match, so every voice still playing the sample is
    // released.
    for (snd_voice_params& p : snd_params)
        if ((p.flags & SND_FLAG_IN_USE) && p.sample == STATIC_SAMPLE && p.voice)
            snd_voice_release(p.voice);
}

bool StaticSoundPlaying()
{
    for (const snd_voice_params& p : snd_params)
        if ((p.flags & SND_FLAG_IN_USE) && p.sample == STATIC_SAMPLE && p.voice)
            return true;
    return false;
}

// Draws a label and the message's item 3 along the bottom of the current canvas. The colour is the
// canvas's own, so the caller sets it first.
void DrawFooter(u32 id)
{
    char text[320];
    get_string_by_ref(RES_REF(0x86C, 37), text, sizeof text);
    const size_t n = std::strlen(text);
    // The item goes straight after the label in the same buffer, within what the label left free.
    get_string_by_ref(RES_REF(id, 3), text + n, sizeof text - n);
    // Codes 1 and 2 are layout marks, a blank and a soft hyphen to the reader; here both become
    // plain blanks.
    for (char* c = text; *c; ++c)
        if (*c == 1 || *c == 2)
            *c = ' ';
    GfxFont* f = (GfxFont*)ResGetPtr(603);
    if (!f || !gfx_cur_canvas)
        return;
    char wrapped[320];
    std::memcpy(wrapped, text, sizeof wrapped);
    // The wrapped copy only serves to measure the height. The unwrapped text is what gets drawn,
    // with wrapping switched on, and the height places its last line just above the panel's bottom
    // edge.
    mfd_wrap_string(wrapped, ui_value(9) - 1, 603);
    i32 w = 0, h = 0;
    mfd_string_size(wrapped, 603, &w, &h);
    const u8 keep = mfd_string_wrap;
    mfd_string_wrap = 1;
    mfd_draw_string(text, 0, ui_value(10) - h - 1, gfx_cur_canvas->colour, 603);
    mfd_string_wrap = keep;
}
} // namespace

void mfd_email_expose(MfdRecord* mfd, u8 flags)
{
    // The flag goes down before the voices are released, so a later expose does not start the
    // sound again.
    if (flags == MFD_EXPOSE_CLOSE)
    {
        reader_static_sound = 0;
        StopStaticSound();
        return;
    }
    const i32 m = email_current_message();
    const u32 id = EMAIL_RES_BASE + (u32)(m < 0 ? 0 : m);
    if (m < 0 || id > res_highest_id || !ResExists((ResId)id))
    {
        player_state.message_field = EMAIL_NO_MESSAGE;
        mfd_set_slot_function(MFD_FUNC_EMPTY, MFD_PANEL_SLOT, true, MFD_SLOT_EMPTY, true);
        return;
    }
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    EmailHeader h;
    email_parse_header(get_string_by_ref(RES_REF(id, 0), nullptr, 0), &h, false);
    // The first MFD showing the reader's slot takes the first picture, the next one the second.
    const bool first = mfd->id == 0 || CurrentButton(0) != MFD_PANEL_SLOT;
    const u16 picture = h.picture[first ? 0 : 1];
    // An unchanged picture ends the expose here unless a full redraw is asked for, so title and
    // footer are not drawn again either.
    if (picture == DrawnPicture(mfd->id) && !(flags & MFD_EXPOSE_FULL))
        return;
    SetDrawnPicture(mfd->id, picture);
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    // Numbers below 256 are still pictures. Larger ones stand for videos (see email_video_of) or,
    // as 0xFFFF, for no picture, and leave the panel blank behind the text.
    if (picture < 256 && ResExists(0x28))
    {
        const u32 ref = RES_REF(0x28, picture);
        const i32 w = res_bitmap_width(ref), ht = res_bitmap_height(ref);
        ui_draw_res_bitmap(ref, (ui_value(9) - w) / 2, (ui_value(10) - ht) / 2);
    }
    // Checking for a playing voice first keeps repeated exposes from stacking the sound. It starts
    // only when audiolog_setting exists and is 0.
    if (reader_static_sound && !StaticSoundPlaying())
    {
        zulCvar* c = Cvar_Find("audiolog_setting");
        if (c && c->GetInt() == 0)
            play_sound_effect(30, -1, 0, 0, 0);
    }
    // Title and footer belong to the first MFD alone; a second one shows just its picture.
    if (first)
    {
        char title[160], text[320];
        email_list_name(m, title, sizeof title);
        std::snprintf(text, sizeof text, "%s\n%s", title, get_string_by_ref(RES_REF(id, 2), nullptr, 0));
        gfx_cur_canvas->colour = h.colour;
        mfd_draw_string(text, 0, 0, h.colour, 603);
        DrawFooter(id);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
    // MFD 1 on the same slot shows the message's second picture, so its function is set again once
    // MFD 0 has drawn.
    if (mfd->id == 0 && CurrentButton(1) == MFD_PANEL_SLOT)
        mfd_set_slot_function(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT, false, MFD_SLOT_IN_USE, true);
}

// A press of any of the three mouse buttons opens the message's text in the inventory panel, or
// only shows a message line if the player has no reader ware. Other mouse actions are left to
// other handlers.
bool mfd_email_handler(MfdRecord*, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    if (!(event->mouse.action & (UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2))))
        return false;
    if (player_state.hardware_version[WARE_READER] == 0)
        show_resource_message(RES_REF(0x871, 40));
    else
        read_email_message(0, player_state.message_field);
    return true;
}

// The e-mail list function ------------------------------------------------------

namespace
{
// The low 16 bits of the cell are the column, which is the index into kListPages. A column past
// the last button is swallowed without effect.
bool ListButton(MfdRecord*, u32 cell, UiEvent*, void*)
{
    const u32 b = cell & 0xFFFF;
    if (b >= LIST_BUTTONS)
        return true;
    reader_base = EMAIL_RES_BASE;
    inventory_return_page = (i16)b;
    inventory_set_page(kListPages[b]);
    mfd_set_slot_function(MFD_FUNC_EMAIL_LIST, MFD_ITEM_SLOT, false, MFD_SLOT_IN_USE, false);
    return true;
}

i32 ListInit(MfdFunc* row)
{
    const i32 W = ui_value(9), H = ui_value(10);
    const i32 w = res_bitmap_width(RES_REF(0x26, 6)), h = res_bitmap_height(RES_REF(0x26, 6));
    const i16 rect[4] = {0, (i16)(H - h - 2), (i16)W, (i16)(H - 2)};
    // Columns go in the low half and rows in the high half: three buttons in one row give 0x10003.
    // The cell size is packed the same way, width low and height high.
    const i32 r = mfd_grid_gadget_create(&row->gadgets[0], rect, (u32)LIST_BUTTONS | 1u << 16,
                                         (u32)w | (u32)h << 16, &ListButton);
    // The gadget is counted only once it was created; a failure code goes back to the caller with
    // the count untouched.
    if (r == 0)
        row->gadget_count = 1;
    return r;
}

// Besides drawing the buttons, this keeps the reader ware switched on exactly while its panel is
// showing, by toggling it when the two disagree.
void ListExpose(MfdRecord* mfd, u8 flags)
{
    PlayerRecord& p = player_state;
    bool shown = (flags & (MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL)) != 0;
    if (flags == MFD_EXPOSE_CLOSE)
    {
        // When this MFD closes, the panel still counts as shown if the other MFD has it, and the
        // ware then stays on.
        u8 other = (u8)(1 - mfd->id);
        shown = mfd_get_slot_func(other, CurrentButton(other)) == MFD_FUNC_EMAIL_LIST;
    }
    if (((p.hardware_status[WARE_READER] & WARE_STATUS_ON) != 0) != shown)
        ware_toggle(WARE_HARDWARE, WARE_READER);
    if (!flags || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    if (flags & MFD_EXPOSE_FULL)
        mfd_clear();
    const i32 W = ui_value(9), H = ui_value(10);
    const i32 h = res_bitmap_height(RES_REF(0x26, 6));
    for (i32 b = 0; b < LIST_BUTTONS; ++b)
    {
        const u8 lit = inventory_page == kListPages[b] ? 1 : 0;
        // Holds lit + 1, so 1 is an unlit button, 2 a lit one, and 0 matches neither and forces a
        // draw. Each MFD has three bytes: button 2 on MFD 1 uses byte 5.
        u8& drawn = p.mfd_func_data[MFD_FUNC_EMAIL_LIST][LIST_BUTTONS * (mfd->id & 1) + b];
        if (!(flags & MFD_EXPOSE_FULL) && drawn == lit + 1)
            continue;
        // Pictures 6 to 8 are the unlit buttons and 9 to 11 the lit ones, so the lit data button
        // is 9 + 2 = 11.
        ui_draw_res_bitmap(RES_REF(0x26, (lit ? 9 : 6) + b), (W * b) / LIST_BUTTONS, H - h - 2);
        drawn = (u8)(lit + 1);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}
} // namespace

// The reader ware ------------------------------------------------------------------

void reader_ware_on(bool act)
{
    PlayerRecord& p = player_state;
    // Read before the mark is cleared below, because it decides which list opens.
    const bool mark = (p.hardware_status[WARE_READER] & READER_STATUS_NEW_MESSAGE) != 0;
    p.quest_bits[READER_QUEST_BYTE] &= (u8)~READER_QUEST_NEW_MESSAGE;
    p.hardware_status[WARE_READER] &= (u8)~READER_STATUS_NEW_MESSAGE;
    reader_base = EMAIL_RES_BASE;
    // Without act only the new-message marks and the text base are reset; panel and MFDs stay as
    // they are.
    if (!act)
        return;
    // A waiting e-mail opens the e-mail list. Otherwise the list of the last delivered kind opens:
    // kind 1 gives page 7, the log groups.
    const u16 k = mark ? 0 : (email_last_kind < LIST_BUTTONS ? email_last_kind : 0);
    inventory_set_page(kListPages[k]);
    mfd_item_shown(0) = mfd_item_shown(1) = WARE_CATEGORY;
    const i32 type = triple_type_index(0x050000) + WARE_READER;
    u16 c = obj_type_props(type).mfd_func;
    if (c == 0 || c >= MFD_NUM_FUNCS)
        c = MFD_FUNC_ITEM;
    // The wares' selection becomes the reader, and its panel takes over the
    // item slot.
    const u8 slot = inv_category_slot[WARE_CATEGORY];
    // Both the category being left and the one being entered forget their drawn selection. The old
    // index is checked first since sel_byte may lie outside the array.
    if (p.sel_byte < std::size(inventory_drawn_selection))
        inventory_drawn_selection[p.sel_byte] = -1;
    inventory_drawn_selection[slot] = -1;
    p.sel_byte = slot;
    mfd_set_slot_function((u8)c, MFD_ITEM_SLOT, true, MFD_SLOT_IN_USE, true);
    *inventory_selection_byte(slot) = WARE_READER;
    const u8 m = mfd_pick_for_function(MFD_FUNC_EMAIL_LIST, MFD_ITEM_SLOT);
    const u8 other = (u8)(1 - m);
    // If both MFDs stand on the same slot, the other one gets its saved function back, so the
    // panel does not appear twice.
    if (CurrentButton(other) == CurrentButton(m))
        mfd_restore_saved_function(other);
    // Cyberspace entry has put both MFDs on its own slot, so the slot is not switched there.
    if (!InCyberspace())
        mfd_change_slot(m, MFD_ITEM_SLOT);
}

void reader_ware_off(bool act)
{
    if (!act)
        return;
    // The search starts from 0xFF and moves m on to each MFD still showing the list, so both are
    // restored if need be.
    u8 m = 0xFF;
    while (mfd_find_next_showing(MFD_FUNC_EMAIL_LIST, &m))
        mfd_restore_saved_function(m);
}

void email_reader_install()
{
    email_install_inventory_mail();
    mfd_install_function(MFD_FUNC_EMAIL_READ, &mfd_email_expose, &mfd_email_handler, nullptr, nullptr);
    // The list panel has gadgets, so it brings an init and a free function; the message panel
    // needs neither.
    mfd_install_function(MFD_FUNC_EMAIL_LIST, &ListExpose, nullptr, &ListInit, &mfd_gadget_free);
}
