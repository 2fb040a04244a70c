/*
 * Checks the zoom-box animation, the busy cursor and the brightness curve against exact numbers.
 * Fakes for the clock and the wait go in through global function pointers, so a blocking animation
 * runs to its end without real time passing. The cursor test makes its own focus context current
 * and compares the cursor stack's count with the one it began with.
 */
#include <gtest/gtest.h>

#include "source/host/vdGameHooks.h"
#include "tests/support/hostTables.h"

#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/utils/uiMisc.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Once a test has set it, time moves only in FakeWait, one unit a call, so the number of waits
// equals the time that has passed.
u32 s_now = 0;
int s_waits = 0;
int s_timer_fires = 0;
u32 FakeNow()
{
    return s_now;
}
void FakeWait()
{
    ++s_now;
    ++s_waits;
}
u32 s_ms = 0;
// Each reading is 5 ms after the last, a full sound_timer_period_us of 5000.
u32 FakeMs()
{
    return s_ms += 5;
}
void TimerFired()
{
    ++s_timer_fires;
}

TEST(UiMisc, BlockingZoomTakesEightStepsOfTenUnitsAndLeavesNothing)
{
    zulCvar* parallel = Cvar_Find("parallel_zoom_boxes");
    ASSERT_NE(parallel, nullptr);
    parallel->Set("0", 0);
    hudtest::RegisterGameModes();
    hudtest::Canvas cv(200, 200);
    cv.Select();
    // A marker value: the drawing must hand the caller's colour back.
    cv.c.colour = 9;
    ui_realtime_now = &FakeNow;
    ui_realtime_wait = &FakeWait;
    sound_timer_callback = &TimerFired;
    sound_timer_period_us = 5000;
    sound_timer_clock_ms = &FakeMs;
    s_now = 1000;
    s_waits = 0;
    time_running = 1;
    game_time_counter_mark = 500;
    const i16 from[4] = {10, 10, 20, 20}, to[4] = {30, 40, 60, 70};
    animate_zoom_rect(from, to);
    EXPECT_EQ(s_waits, 80);
    // Eight steps of ten waits move the mark by 80, from 500 to 580.
    EXPECT_EQ(game_time_counter_mark, 580u) << "the blocked time is not game time";
    EXPECT_GT(s_timer_fires, 0) << "the sound timers keep running";
    EXPECT_EQ(hudtest::CountColour(cv, 0, 0, 0, 200, 200), 200 * 200) << "xor boxes erase themselves";
    EXPECT_EQ(cv.c.colour, 9);
    EXPECT_EQ(cv.c.fill_type, GFX_FILL_NORM);
    sound_timer_callback = nullptr;
    time_running = 0;
    parallel->Set("1", 0);
    ui_scale_reset();
}

TEST(UiMisc, ParallelZoomIsHandedToTheTick)
{
    zulCvar* parallel = Cvar_Find("parallel_zoom_boxes");
    ASSERT_NE(parallel, nullptr);
    parallel->Set("1", 0);
    // Cleared first, so the 8 read back below can only come from this call.
    zoom_box_animation = {};
    const i16 from[4] = {1, 2, 3, 4}, to[4] = {5, 6, 7, 8};
    animate_zoom_rect(from, to);
    EXPECT_EQ(zoom_box_animation.to[3], 8);
}

TEST(UiMisc, BusyCursorNestsOnce)
{
    UiRegion root;
    UiRect r = {0, 0, 320, 200};
    ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
    UiCursor arrow = {};
    UiFocusContext ctx;
    ASSERT_EQ(init_focus_context(&ctx, &root, &arrow), 0);
    UiFocusContext* previous = ui_current_focus;
    ui_current_focus = &ctx;
    const i32 base = ctx.cursors.count;
    EXPECT_EQ(push_cursor_nested(), UI_OK);
    // The second push only deepens the nesting: the stack stays at base + 1 until the second pop.
    EXPECT_EQ(push_cursor_nested(), UI_OK);
    EXPECT_EQ(ctx.cursors.count, base + 1);
    EXPECT_EQ(pop_cursor_nested(), UI_OK);
    EXPECT_EQ(ctx.cursors.count, base + 1);
    EXPECT_EQ(pop_cursor_nested(), UI_OK);
    EXPECT_EQ(ctx.cursors.count, base);
    EXPECT_EQ(pop_cursor_nested(), UI_NOTHING_TO_POP);
    // The menu's busy cursor, handed over when the menu starts, is the one
    // pushed.
    GfxBitmap hourglass = {};
    hourglass.w = 12;
    hourglass.h = 14;
    // The hotspot packs two 16-bit halves, 3 low and 4 high, giving 0x40003.
    const UiCursor menu_busy = {nullptr, &hourglass, 3u | 4u << 16};
    // The record is global and hourglass is a local, so the old record is put back before the test
    // ends.
    const UiCursorRecord kept = busy_cursor;
    set_busy_cursor(&menu_busy);
    EXPECT_EQ(push_cursor_nested(), UI_OK);
    EXPECT_EQ(ctx.cursors.items[ctx.cursors.count - 1]->bitmap, &hourglass);
    EXPECT_EQ(ctx.cursors.items[ctx.cursors.count - 1]->hotspot, 3u | 4u << 16);
    EXPECT_EQ(busy_cursor.width, 12);
    EXPECT_EQ(busy_cursor.height, 14);
    EXPECT_EQ(pop_cursor_nested(), UI_OK);
    busy_cursor = kept;
    // The sound's callback shows and hides the same cursor.
    ASSERT_NE(vd::CurrentCallback(vd::SetBusyCursor), nullptr);
    vd::ShowBusyCursor(true);
    EXPECT_EQ(ctx.cursors.count, base + 1);
    vd::ShowBusyCursor(false);
    EXPECT_EQ(ctx.cursors.count, base);
    // Without a current focus both calls fail, and neither may change the depth, or later pushes
    // and pops would no longer pair up.
    ui_current_focus = nullptr;
    EXPECT_EQ(push_cursor_nested(), UI_NULL_ARG);
    EXPECT_EQ(pop_cursor_nested(), UI_NULL_ARG);
    EXPECT_EQ(busy_cursor_depth, 0);
    // ctx is a local, so the global must stop pointing at it before it is freed.
    ui_current_focus = previous;
    free_focus_context(&ctx);
    destroy_region(&root);
}

TEST(UiMisc, BrightnessLevels)
{
    EXPECT_EQ(palette_brightness_gamma(0), 0x18000);
    // Levels above 99 read as 99. The gamma falls as the level rises, from 1.5 (0x18000 in 16.16)
    // at level 0.
    EXPECT_EQ(palette_brightness_gamma(150), palette_brightness_gamma(99));
    EXPECT_LT(palette_brightness_gamma(99), 0x8200);
    EXPECT_GT(palette_brightness_gamma(50), palette_brightness_gamma(60));
}
} // namespace
