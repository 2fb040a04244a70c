// The reader's MFD functions: 14 shows the message being read (its picture,
// title and footer), 15 is the reader ware's panel with the buttons of the
// three message lists.
#include "source/tarvo/mfd/emailMfd.h"

#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/digivoice.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/provider.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/messageTexts.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "zulEngine/source/core/cvar.h"

// While set, drawing the message keeps the static playing; closing the function clears it and
// stops the sound.
u8 reader_static_sound = 0;

namespace
{
// The sample behind play_sound_effect(30, ...) below. The two numbers must change together, or the
// static is neither found nor stopped.
constexpr i32 STATIC_SAMPLE = SFX_FIRST_SAMPLE + 30;

u8 ButtonShown(u8 mfd)
{
    return player_state.mfd_current_slot[mfd];
}

// The picture last drawn on an MFD (function 14's private bytes).
u16 DrawnPicture(u8 mfd)
{
    // Two bytes per MFD, low byte first: picture 0x0123 on MFD 1 is stored as 0x23 in byte 2 and
    // 0x01 in byte 3.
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
    for (snd_voice_params& p : snd_params)
        if ((p.flags & SND_FLAG_IN_USE) && p.sample == STATIC_SAMPLE && p.voice)
            snd_voice_release(p.voice);
}

// Asked before starting the static, so that repeated drawing does not stack voices.
bool StaticSoundPlaying()
{
    for (const snd_voice_params& p : snd_params)
        if ((p.flags & SND_FLAG_IN_USE) && p.sample == STATIC_SAMPLE && p.voice)
            return true;
    return false;
}

// Joins a fixed label and the message's string 3 in one buffer, the second limited to the space
// left, and draws them at the bottom of the panel.
void DrawFooter(u32 id)
{
    char text[320];
    get_string_by_ref(RES_REF(0x86C, 37), text, sizeof text);
    const size_t n = std::strlen(text);
    get_string_by_ref(RES_REF(id, 3), text + n, sizeof text - n);
    for (char* c = text; *c; ++c)
        if (*c == 1 || *c == 2)
            *c = ' ';
    GfxFont* f = (GfxFont*)ResGetPtr(603);
    if (!f || !gfx_cur_canvas)
        return;
    // The wrapped copy serves only to measure the height; the unwrapped text is drawn, with
    // wrapping turned on for that call. Using the same font and the panel's width keeps the
    // measured height in step with the drawing.
    char wrapped[320];
    std::memcpy(wrapped, text, sizeof wrapped);
    mfd_wrap_string(wrapped, ui_value(9) - 1, 603);
    i32 w = 0, h = 0;
    mfd_string_size(wrapped, 603, &w, &h);
    // mfd_string_wrap is shared by other drawing, so its old value is put back afterwards.
    const u8 keep = mfd_string_wrap;
    mfd_string_wrap = 1;
    mfd_draw_string(text, 0, ui_value(10) - h - 1, gfx_cur_canvas->colour, 603);
    mfd_string_wrap = keep;
}
} // namespace

// Closing is handled first, then a message that does not exist, then drawing. The picture is
// redrawn only when it differs from the last one on this MFD or a full draw is asked for.
void mfd_email_expose(MfdRecord* mfd, u8 flags)
{
    if (flags == MFD_EXPOSE_CLOSE)
    {
        reader_static_sound = 0;
        StopStaticSound();
        return;
    }
    MfdReader& reader = tarvo::Reader();
    const i32 m = reader.CurrentMessage();
    // A negative number would put the id below EMAIL_RES_BASE, so 0 stands in until the test below
    // rejects it.
    const u32 id = EMAIL_RES_BASE + (u32)(m < 0 ? 0 : m);
    if (m < 0 || id > res_highest_id || !ResExists((ResId)id))
    {
        // Without a message to show, the panel slot is emptied instead of keeping a stale
        // reference.
        player_state.message_field = EMAIL_NO_MESSAGE;
        mfd_set_slot_function(MFD_FUNC_EMPTY, MFD_PANEL_SLOT, true, MFD_SLOT_EMPTY, true);
        return;
    }
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    EmailHeader h;
    reader.ParseHeader(get_string_by_ref(RES_REF(id, 0), nullptr, 0), &h);
    // The first MFD showing the reader's slot takes the first picture, the next one the second.
    const bool first = mfd->id == 0 || ButtonShown(0) != MFD_PANEL_SLOT;
    // With both MFDs on the panel slot, MFD 0 gets picture 0 with title and footer and MFD 1 gets
    // picture 1 alone. If only MFD 1 shows the slot, it counts as the first.
    const u16 picture = h.picture[first ? 0 : 1];
    if (picture == DrawnPicture(mfd->id) && !(flags & MFD_EXPOSE_FULL))
        return;
    SetDrawnPicture(mfd->id, picture);
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
    if (picture < 256 && ResExists(0x28))
    {
        const u32 ref = RES_REF(0x28, picture);
        const i32 w = res_bitmap_width(ref), ht = res_bitmap_height(ref);
        ui_draw_res_bitmap(ref, (ui_value(9) - w) / 2, (ui_value(10) - ht) / 2);
    }
    if (reader_static_sound && !StaticSoundPlaying())
    {
        // The static needs audiolog_setting to exist and be 0.
        zulCvar* c = Cvar_Find("audiolog_setting");
        if (c && c->GetInt() == 0)
            play_sound_effect(30, -1, 0, 0, 0);
    }
    if (first)
    {
        char title[160], text[320];
        reader.ListName(m, title, sizeof title);
        std::snprintf(text, sizeof text, "%s\n%s", title, get_string_by_ref(RES_REF(id, 2), nullptr, 0));
        gfx_cur_canvas->colour = h.colour;
        mfd_draw_string(text, 0, 0, h.colour, 603);
        DrawFooter(id);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
    // Only MFD 0 does this, so drawing MFD 1 cannot set off another round.
    if (mfd->id == 0 && ButtonShown(1) == MFD_PANEL_SLOT)
        mfd_set_slot_function(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT, false, MFD_SLOT_IN_USE, true);
}

bool mfd_email_handler(MfdRecord*, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    // Any of the three buttons counts, on the press; releases and motion are left unhandled.
    if (!(event->mouse.action & (UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2))))
        return false;
    MfdReader& reader = tarvo::Reader();
    if (!reader.ReaderOwned())
        reader.ShowMessage(RES_REF(0x871, 40));
    else
        reader.Read(player_state.message_field);
    return true;
}

// The e-mail list function ------------------------------------------------------

namespace
{
bool ListButton(MfdRecord*, u32 cell, UiEvent*, void*)
{
    // The low 16 bits hold the column, which is the button's number in this one-row grid.
    const u32 b = cell & 0xFFFF;
    if (b >= EMAIL_LIST_BUTTONS)
        return true;
    tarvo::Reader().OpenList((i16)b, email_list_pages[b]);
    mfd_set_slot_function(MFD_FUNC_EMAIL_LIST, MFD_ITEM_SLOT, false, MFD_SLOT_IN_USE, false);
    return true;
}

i32 ListInit(MfdFunc* row)
{
    const i32 W = ui_value(9), H = ui_value(10);
    const i32 w = res_bitmap_width(RES_REF(0x26, 6)), h = res_bitmap_height(RES_REF(0x26, 6));
    // The strip takes its height from the button art and ends 2 above the bottom, where ListExpose
    // draws the buttons. Changing one place without the other would part the clicks from the
    // pictures.
    const i16 rect[4] = {0, (i16)(H - h - 2), (i16)W, (i16)(H - 2)};
    const i32 r = mfd_grid_gadget_create(&row->gadgets[0], rect, (u32)EMAIL_LIST_BUTTONS | 1u << 16,
                                         (u32)w | (u32)h << 16, &ListButton);
    if (r == 0)
        row->gadget_count = 1;
    return r;
}

// Keeps the reader switched on while the list is visible on either MFD, then redraws the buttons
// whose state changed.
void ListExpose(MfdRecord* mfd, u8 flags)
{
    PlayerRecord& p = player_state;
    bool shown = (flags & (MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL)) != 0;
    if (flags == MFD_EXPOSE_CLOSE)
    {
        // Closing the list on one MFD leaves the reader on if the other still shows it.
        u8 other = (u8)(1 - mfd->id);
        shown = mfd_get_slot_func(other, ButtonShown(other)) == MFD_FUNC_EMAIL_LIST;
    }
    MfdReader& reader = tarvo::Reader();
    // ToggleReader flips the state, so it is called only when the state is wrong.
    if (reader.ReaderOn() != shown)
        reader.ToggleReader();
    if (!flags || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    if (flags & MFD_EXPOSE_FULL)
        mfd_clear();
    const i32 W = ui_value(9), H = ui_value(10);
    const i32 h = res_bitmap_height(RES_REF(0x26, 6));
    for (i32 b = 0; b < EMAIL_LIST_BUTTONS; ++b)
    {
        const u8 lit = reader.InventoryPage() == email_list_pages[b] ? 1 : 0;
        // Holds lit + 1 for each MFD and button: 1 unlit, 2 lit, so a zero byte matches neither
        // and forces a draw. Button 1 uses item 7 unlit and 10 lit.
        u8& drawn = p.mfd_func_data[MFD_FUNC_EMAIL_LIST][EMAIL_LIST_BUTTONS * (mfd->id & 1) + b];
        if (!(flags & MFD_EXPOSE_FULL) && drawn == lit + 1)
            continue;
        ui_draw_res_bitmap(RES_REF(0x26, (lit ? 9 : 6) + b), (W * b) / EMAIL_LIST_BUTTONS, H - h - 2);
        drawn = (u8)(lit + 1);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}
} // namespace

namespace tarvo
{
ZUL_PROVIDER(MfdReader, MfdReaderNone, Reader, Install, Installed)
} // namespace tarvo

// The list has no event handler of its own, since its clicks arrive through the grid that ListInit
// creates.
void email_mfd_install()
{
    mfd_install_function(MFD_FUNC_EMAIL_READ, &mfd_email_expose, &mfd_email_handler, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_EMAIL_LIST, &ListExpose, nullptr, &ListInit, &mfd_gadget_free);
}
