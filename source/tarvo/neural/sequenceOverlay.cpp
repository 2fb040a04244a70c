// The sequences over the main view and the main view's HUD draw.
#include "source/tarvo/neural/sequenceOverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Draws the timed text sequences over the main view, choosing among them by the state word that
// draw_sequence_overlay splits into a kind and a step. The revival text depends on that step
// alone, while the closing and the countdown work from game time. The closing also acts on the
// game as it draws: a drawn frame starts its effects, panel changes and last log, and two static
// values keep such an act from running again in the frames that follow. main_view_hud_draw puts
// the sequence over the status text and draws the full-screen parts last.
const u8 kRevivalColours[5] = {51, 54, 65, 68, 89};
const char kDots[] = "........";
const i32 kSecond = 280;
const u16 kTextFont = 612, kDigitFont = 608;
const u8 kClosingColour = 54;
i32 s_closing_second = -1;
// The closing sequence's last act runs once.
bool s_closing_told = false;
const u16 kClosingLog = 28, kClosingMessage = 60;

GfxCanvas* Canvas()
{
    return gfx_cur_canvas;
}
void UseFont(u16 id)
{
    if (GfxFont* f = ui_font_if_loaded(id))
        Canvas()->font = f;
}
void Text(i32 item, i32 x, i32 y)
{
    char text[160];
    get_string_by_ref(RES_REF(0x87E, (u16)item), text, sizeof text);
    ui_draw_string(text, x, y);
}
void TwoDigits(i32 value, i32 x, i32 y, bool outlined)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", std::clamp(value, 0, 99));
    if (outlined)
        ui_draw_string_outlined(digits, x, y, 1);
    else
        ui_draw_string(digits, x, y);
}

// A further line is completed every four steps until the fifth at step 16, and the line after it
// shows as many dots as the low three bits of d. At d = 6 the first two lines stand complete and
// the third has six dots.
void DrawRevival(i32 d)
{
    UseFont(kTextFont);
    const i32 last = d > 19 ? 4 : std::min(d / 4, 4);
    for (i32 i = 0; i <= last; ++i)
    {
        Canvas()->colour = kRevivalColours[i];
        ui_draw_string(kDots, 30, 14 * i + 5);
        Text(i, 56, 14 * i + 5);
    }
    // The next line's dots run out one by one.
    if (last < 4)
    {
        char dots[sizeof kDots] = {};
        std::memcpy(dots, kDots, (size_t)(d & 7));
        Canvas()->colour = kRevivalColours[last + 1];
        ui_draw_string(dots, 30, 14 * (last + 1) + 5);
    }
}

// The closing's static values are reset with the sequence, so that a later closing starts from its
// first second and can tell its end again.
void EndSequence()
{
    end_view_sequence();
    s_closing_second = -1;
    s_closing_told = false;
}

// The last act of the closing sequence: the station shakes, both MFDs turn
// to their fourth slot over an empty information panel, and the last log
// speaks (unless texts only are wanted) and shows in the reader (unless
// speech only is wanted).
void TellTheEnd()
{
    s_closing_told = true;
    render_extra_flags = (render_extra_flags & ~VIEW_EFFECT_MASK) | 4u;
    mfd_show_info_text(0, 0, RES_REF(0x86C, 0), kClosingColour);
    for (u8 m = 0; m < NUM_MFDS; ++m)
        mfd_change_slot(m, MFD_PANEL_SLOT);
    mfd_refresh_both();
    zulCvar* setting = Cvar_Find("audiolog_setting");
    // A missing setting counts as 2, which gives both the speech and the text.
    const i32 mode = setting ? setting->GetInt() : 2;
    if (mode != 0)
        audiolog_play(kClosingLog);
    if (mode != 1)
        read_email_message(EMAIL_RES_BASE, kClosingMessage);
}

// Works in whole seconds of 280 ticks: texts for 0 and 1, a count from 18 down to 16 for 2 to 4,
// one text for 5 to 17, the last act from 18, and the end at 22. first is true in only one frame
// of a second. The last act is tested by a range and a flag, so it still runs if no frame falls in
// second 18.
void DrawClosing(u32 now)
{
    const i32 e = (i32)((now - view_sequence_start) / kSecond);
    const bool first = e != s_closing_second;
    s_closing_second = e;
    Canvas()->colour = kClosingColour;
    if (e <= 1)
    {
        UseFont(kTextFont);
        Text(26, 30, 20);
        Text(27, 50, 45);
    }
    else if (e <= 4)
    {
        UseFont(kTextFont);
        Text(28, 50, 30);
        Text(29, 95, 80);
        UseFont(kDigitFont);
        TwoDigits(20 - e, 85, 45, false);
    }
    else if (e <= 17)
    {
        UseFont(kTextFont);
        Text(30, 75, 50);
        // The station shakes ever harder towards the end.
        if (first && e > 10)
            render_extra_flags = (render_extra_flags & ~VIEW_EFFECT_MASK) | 4u;
    }
    else if (e <= 21)
    {
        if (first && !s_closing_told)
            TellTheEnd();
        if (first && e == 21)
            render_extra_flags &= ~VIEW_EFFECT_MASK;
    }
    else
        EndSequence();
}

void DrawCountdown(u32 now)
{
    // The comparison comes first because the unsigned difference would wrap to a huge number once
    // the end has passed.
    const i32 left = now >= COUNTDOWN_END_TIME ? 0 : (i32)((COUNTDOWN_END_TIME - now) / kSecond);
    UseFont(kDigitFont);
    Canvas()->colour = kClosingColour;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", left < 100 ? left : 0);
    i32 w = 0, h = 0;
    if (Canvas()->font)
        font_string_size(Canvas()->font, digits, &w, &h);
    // The outline setting is shared with other drawing, so it is set to 0 for this string only and
    // then put back.
    const u8 units = ui_outline_units_classic;
    ui_outline_units_classic = 0;
    ui_draw_string_outlined(digits, (Canvas()->bm.w - w) / 2, (Canvas()->bm.h - h) / 2, 1);
    ui_outline_units_classic = units;
}
} // namespace

void draw_sequence_overlay()
{
    if (!Canvas())
        return;
    const u32 now = player_state.game_time;
    // The low byte is the step and the next four bits are the kind: 0x406 is the countdown at step
    // 6.
    const i32 d = view_sequence_state & 0xFF;
    switch (view_sequence_state & 0xF00)
    {
        case VIEW_SEQUENCE_REVIVAL:
            DrawRevival(d);
            break;
        case VIEW_SEQUENCE_CLOSING:
            DrawClosing(now);
            break;
        case VIEW_SEQUENCE_COUNTDOWN:
            DrawCountdown(now);
            break;
        default:
            break;
    }
    if (view_sequence_state == 0)
        end_view_sequence();
}

void main_view_hud_draw()
{
    hud_draw_overlay_text();
    if (view_sequence_state && hud_overlay_canvas.bm.bits)
    {
        canvas_push(&hud_overlay_canvas);
        draw_sequence_overlay();
        canvas_pop();
        if (vd::cSlices)
        {
            vd::cSlices->MarkDirty(28);
            vd::cSlices->Show(30);
        }
    }
    if (fullscreen_view)
        fullscreen_draw_hud();
}

// The sum of two edges shifted by 15 is their midpoint in 16.16: edges 100 and 140 in a view 320
// wide give 24576, or 0.375. The shift is done in 64 bits because a sum of 65536 or more would
// overflow 32. When the result is false, fx and fy are left untouched.
bool object_box_centre(i16 id, i32* fx, i32* fy)
{
    if (!id || hud_view_width <= 0 || hud_view_height <= 0)
        return false;
    for (i32 i = 0; i < labelled_box_count; ++i)
    {
        const LabelledBox& m = labelled_boxes[i];
        if (m.id != id)
            continue;
        *fx = (i32)(((i64)(m.x0 + m.x1) << 15) / hud_view_width);
        *fy = (i32)(((i64)(m.y0 + m.y1) << 15) / hud_view_height);
        return true;
    }
    return false;
}
