/*
 * Runs the nested busy cursor, the zoom-rectangle animation and the palette brightness. Push and
 * pop share busy_cursor_depth, so inner pairs only count and the outermost pair changes the
 * focus's cursor stack. The zoom is either handed to start_zoom_box or played here in a blocking
 * loop timed by the replaceable clock and wait functions.
 */
#include "source/tarvo/utils/uiMisc.h"

#include <chrono>
#include <thread>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/utils/uiDraw.h"
#include "zulEngine/source/core/cvar.h"

UiCursorRecord busy_cursor = {};
u8 busy_cursor_depth = 0;

namespace
{
u32 RealTimeNow()
{
    return game_tick_counter;
}
// Audio logs show the nested busy cursor while their stream opens.
void RealTimeWait()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

u32 (*ui_realtime_now)() = &RealTimeNow;
void (*ui_realtime_wait)() = &RealTimeWait;

u32 ui_realtime_clock()
{
    // 280 ticks a second: 7 for every 25 milliseconds.
    return (u32)((u64)sound_timer_clock_ms() * 7 / 25);
}

void set_busy_cursor(const UiCursor* cursor)
{
    if (!cursor)
        return;
    // The record is copied but still points at the caller's bitmap, which must stay alive.
    busy_cursor.base = *cursor;
    busy_cursor.width = (u16)(cursor->bitmap ? cursor->bitmap->w : 0);
    busy_cursor.height = (u16)(cursor->bitmap ? cursor->bitmap->h : 0);
}

i32 push_cursor_nested()
{
    if (busy_cursor_depth > 0)
    {
        ++busy_cursor_depth;
        return UI_OK;
    }
    // Counted even when there is no focus to show it on, so the matching pop stays balanced.
    busy_cursor_depth = 1;
    if (!ui_current_focus)
        return UI_NULL_ARG;
    const i32 r = push_cursor(&ui_current_focus->cursors, &busy_cursor.base);
    refresh_cursor();
    return r;
}

i32 pop_cursor_nested()
{
    // The test keeps the unsigned count from wrapping below zero.
    if (busy_cursor_depth > 0)
        --busy_cursor_depth;
    if (busy_cursor_depth >= 1)
        return UI_OK;
    busy_cursor_depth = 0;
    if (!ui_current_focus)
        return UI_NULL_ARG;
    // The bottom cursor stays on the stack.
    if (ui_current_focus->cursors.count <= 1)
        return UI_NOTHING_TO_POP;
    pop_global_cursor();
    refresh_cursor();
    return UI_OK;
}

namespace
{
void DrawZoomStep(const i16 r[4])
{
    ui_draw_box(r[0], r[1], r[2], r[3]);
    ui_draw_box(r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1);
}

bool CvarOn(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c && c->GetBool();
}
} // namespace

void animate_zoom_rect(const i16 from[4], const i16 to[4])
{
    if (CvarOn("parallel_zoom_boxes"))
    {
        start_zoom_box(from, to);
        return;
    }
    GfxCanvas* c = gfx_cur_canvas;
    const i32 fill = c->fill_type, colour = c->colour;
    // With XOR, drawing the same box a second time erases it, so no background needs saving.
    c->fill_type = GFX_FILL_XOR;
    c->colour = 2;
    canvas_select(c); // the fill rows follow the fill type
    const u32 start = ui_realtime_now();
    u32 last = start;
    for (i32 d = 0; d <= 7; ++d)
    {
        const i32 n = 7 - d;
        i16 r[4];
        // Steps evenly from one rectangle to the other: from 0 to 70, step 3 gives (0 * 4 + 70 *
        // 3) / 7 = 30.
        for (int k = 0; k < 4; ++k)
            r[k] = (i16)((from[k] * n + to[k] * d) / 7);
        DrawZoomStep(r);
        // Holds each step for 10 ticks, about 36 ms. The default counter moves only when the timer
        // is serviced, so the wait would not end without that call.
        while (ui_realtime_now() - last < 10)
        {
            service_sound_timer();
            ui_realtime_wait();
        }
        last = ui_realtime_now();
        DrawZoomStep(r);
    }
    c->fill_type = fill;
    c->colour = colour;
    canvas_select(c);
    // The blocked time is not game time.
    if (time_running)
        game_time_counter_mark += ui_realtime_now() - start;
}

fix palette_brightness_gamma(i32 level)
{
    // The u16 cast turns a negative level into a large one, which then reads as 99.
    u32 l = (u16)level;
    if (l > 99)
        l = 99;
    // The remaining brightness is squared and half is added: level 50 gives 0.5, squared 0.25, so
    // a gamma of 0.75 (0xC000).
    const u32 b = 0x10000 - (l * 0x10000 / 100);
    return (fix)(((u64)b * b >> 16) + 0x8000);
}

void set_palette_brightness(i32 level)
{
    // Does nothing while no palette exists.
    if (vd::cPalette)
        vd::cPalette->SetGamma(palette_brightness_gamma(level));
}

void ui_install_busy_cursor_hooks()
{
    vd::SetBusyCursor([](bool show) { show ? push_cursor_nested() : pop_cursor_nested(); });
}
