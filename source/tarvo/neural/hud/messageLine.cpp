#include "source/tarvo/neural/hud/messageLine.h"

#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiValues.h"

char last_message[MESSAGE_TEXT_SIZE];
i32 message_deadline = 0;
u8 message_repeating = 0;
u8 message_undrawn = 0;
GfxCanvas message_canvas;
bool (*message_area_taken)() = nullptr;

namespace
{
bool AreaTaken()
{
    return message_area_taken && message_area_taken();
}

i32 Now()
{
    return (i32)ui_realtime_now();
}

// A text longer than the line is cut at the line's edge. The normal and
// the full-screen rectangles (corners at UI values 20, 21 and 18, 19) have
// the same size (values 22 and 23), and the message canvas is the line
// itself, laid at the corner of either: so the clip is that size from the
// canvas's corner, and it is the message canvas that is clipped, never the
// canvas current when the message is given (an MFD or panel mid-draw).
void ClipToLine()
{
    if (!message_canvas.bm.bits)
        return;
    canvas_push(&message_canvas);
    ui_set_clip_rect(0, 0, ui_value(22), ui_value(23));
    canvas_pop();
}
} // namespace

void message_line_reset()
{
    last_message[0] = 0;
    message_deadline = 0;
    message_repeating = 0;
    message_undrawn = 0;
}

void message_line_clear()
{
    message_line_reset();
    hud_clear_flag(HUD_FLAG_LAST_MESSAGE);
    message_line_draw("");
}

void message_line_draw(const char* text)
{
    if (!message_canvas.bm.bits)
        return;
    canvas_push(&message_canvas);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    if (res_desc_table[603].data)
        message_canvas.font = (GfxFont*)res_desc_table[603].data;
    message_canvas.colour = 2;
    ui_draw_string_outlined(text, 2, 1, fullscreen_view ? 1 : 0);
    canvas_pop();
    if (vd::cSlices)
        vd::cSlices->MarkDirty(11);
}

u32 show_message_line(const char* text)
{
    char work[MESSAGE_WORK_SIZE];
    std::strncpy(work, text ? text : "", sizeof work - 1);
    work[sizeof work - 1] = 0;
    hud_mark_breaks(work);
    const bool redraw = text == last_message;
    if (loop_current == 0 || loop_current == 1)
    {
        ClipToLine();
        if (!message_repeating && !redraw && std::strcmp(text ? text : "", last_message) == 0)
        {
            message_repeating = 1;
            message_deadline = Now() + MESSAGE_REPEAT_DELAY;
            hud_clear_flag(HUD_FLAG_LAST_MESSAGE);
            return 0;
        }
        message_repeating = 0;
        message_undrawn = 0;
        if ((!fullscreen_view && !AreaTaken()) || paused)
        {
            message_line_draw(work);
            hud_clear_flag(HUD_FLAG_LAST_MESSAGE);
        }
        else if (work[0])
            hud_set_flag(HUD_FLAG_LAST_MESSAGE, MESSAGE_FULLSCREEN_TIME);
    }
    else if (message_repeating)
        return 0;
    else
        // Given while a menu or the map is up (a failed save): the view's
        // next tick draws it for the rest of its time.
        message_undrawn = text && text[0] ? 1 : 0;
    if (!redraw)
    {
        // Into the log too, so what the player was told can be read back.
        if (text && text[0])
            tw_printf("Message: %s\n", text);
        message_deadline = Now() + MESSAGE_SHOW_TIME;
        std::strncpy(last_message, text ? text : "", sizeof last_message - 1);
        last_message[sizeof last_message - 1] = 0;
    }
    return 0;
}

u32 show_resource_message(u32 ref)
{
    const u16 id = (u16)(ref >> 16), index = (u16)ref;
    const u8* block = (id < RES_MAX_IDS) ? (const u8*)res_desc_table[id].data : nullptr;
    u16 count = 0;
    if (block)
        std::memcpy(&count, block, sizeof count);
    if (!block || index >= count)
        return show_message_line("");
    char text[MESSAGE_TEXT_SIZE];
    return show_message_line(get_string_by_ref(ref, text, sizeof text));
}

void message_line_tick()
{
    if (message_undrawn && Now() - message_deadline < 0)
    {
        show_message_line(last_message);
        return;
    }
    if (Now() - message_deadline < 0)
        return;
    if (message_repeating)
        show_message_line(last_message);
    else if (!fullscreen_view && !AreaTaken())
        show_message_line("");
}
