#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/libraries/palette/palette.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
std::vector<std::string> s_trace;
u32 s_enter_sets_extra = 0;
bool s_enter_requests_again = false;

void Enter(i16 m)
{
    s_trace.push_back("enter" + std::to_string(m) + "<" + std::to_string(loop_previous));
    loop_flags_extra |= s_enter_sets_extra;
    if (s_enter_requests_again)
    {
        loop_requested = 3;
        game_request_flags |= LOOP_CHANGE_PENDING;
    }
}
void Exit(i16 m)
{
    s_trace.push_back("exit" + std::to_string(m) + ">" + std::to_string(loop_requested));
}
void Tick()
{
    s_trace.push_back("tick" + std::to_string(loop_current));
}
void Draw()
{
    s_trace.push_back("draw" + std::to_string(loop_current));
}

struct ModeLoopTest : ::testing::Test
{
    void SetUp() override
    {
        s_trace.clear();
        s_enter_sets_extra = 0;
        s_enter_requests_again = false;
        loop_table_init();
        for (int m = 0; m < NUM_LOOPS; ++m)
            if (m != 4)
            {
                loop_table.enter[m] = &Enter;
                loop_table.exit[m] = &Exit;
                loop_table.tick[m] = m == 6 ? nullptr : &Tick;
                loop_table.draw[m] = &Draw;
            }
        loop_current = -1;
        loop_requested = 0;
        loop_previous = -1;
        loop_flags_extra = 0;
        game_request_flags = LOOP_NO_INPUT;
    }
    void Request(i16 m)
    {
        loop_requested = m;
        game_request_flags |= LOOP_CHANGE_PENDING;
    }
    std::string Trace()
    {
        std::string t;
        for (const std::string& s : s_trace)
            t += s + " ";
        s_trace.clear();
        return t;
    }
};
} // namespace

TEST_F(ModeLoopTest, ChangesRunExitThenEnterThenTheNewTick)
{
    const struct
    {
        i16 request;
        const char* trace;
        bool alive;
    } steps[] = {
        {9, "enter9<-1 tick9 ", true},
        {0, "exit9>0 enter0<9 tick0 ", true},
        {0, "exit0>0 enter0<0 tick0 ", true}, // the same mode runs both again
        {4, "exit0>4 ", true},                // mode 4 runs nothing
        {6, "enter6<4 ", true},               // no tick in the cutscene
        {-1, "exit6>-1 ", false},
    };
    for (const auto& s : steps)
    {
        Request(s.request);
        EXPECT_EQ(classic_game_tick(), s.alive) << s.request;
        EXPECT_EQ(Trace(), s.trace) << s.request;
    }
    // After the quit nothing ticks again.
    EXPECT_FALSE(classic_game_tick());
    EXPECT_EQ(Trace(), "");
    classic_game_draw();
    EXPECT_EQ(Trace(), "");
}

TEST_F(ModeLoopTest, RequestsInsideEnterWaitAndExtraFlagsPersistUntilTheNextChange)
{
    s_enter_sets_extra = 0x4;
    s_enter_requests_again = true;
    Request(8);
    classic_game_tick();
    EXPECT_EQ(loop_current, 8);
    EXPECT_EQ(Trace(), "enter8<-1 tick8 ");
    game_request_flags &= ~0x4u;
    s_enter_sets_extra = 0;
    s_enter_requests_again = false;
    apply_loop_change(); // the request made in enter
    EXPECT_EQ(loop_current, 3);
    EXPECT_EQ(Trace(), "exit8>3 enter3<8 ");
    // The change emptied loop_flags_extra, so 0x4 no longer comes back.
    game_request_flags &= ~0x4u;
    apply_loop_change();
    EXPECT_EQ(game_request_flags & 0x4u, 0u);
}

TEST_F(ModeLoopTest, ExtraFlagsReturnAfterEveryApply)
{
    s_enter_sets_extra = 0x4;
    Request(8);
    apply_loop_change();
    game_request_flags &= ~0x4u;
    apply_loop_change();
    EXPECT_NE(game_request_flags & 0x4u, 0u);
}

TEST_F(ModeLoopTest, ZoomBoxStepsEveryTenTicksThenEnds)
{
    const i16 from[4] = {0, 0, 70, 70};
    const i16 to[4] = {70, 140, 140, 210};
    game_tick_counter = 1000;
    start_zoom_box(from, to);
    const struct
    {
        u32 tick;
        bool active;
        i16 x0;
        i16 y0;
    } frames[] = {{1000, true, 0, 0},    {1009, true, 0, 0},    {1010, true, 10, 20},  {1035, true, 30, 60},
                  {1070, true, 70, 140}, {1079, true, 70, 140}, {1080, false, 70, 140}};
    vdSliceSetLocal& slices = *vd::cSlices;
    for (const auto& f : frames)
    {
        game_tick_counter = f.tick;
        slices.SetCompositeFlag(0);
        classic_game_draw();
        EXPECT_EQ(zoom_box_animation.active, f.active) << f.tick;
        EXPECT_EQ(zoom_box_animation.current[0], f.x0) << f.tick;
        EXPECT_EQ(zoom_box_animation.current[1], f.y0) << f.tick;
        // A running box is this frame's outline in the composite.
        EXPECT_EQ(slices.CompositeFlag(), f.active ? 1 : 0) << f.tick;
        if (f.active)
        {
            EXPECT_FLOAT_EQ(slices.FrameRect()[0], f.x0) << f.tick;
            EXPECT_FLOAT_EQ(slices.FrameRect()[1], f.y0) << f.tick;
        }
    }
    slices.SetCompositeFlag(0);
}

TEST_F(ModeLoopTest, FreelookFollowsToggleModeAndCarrying)
{
    // Mouse look only in the game views and never while paused.
    const struct
    {
        i16 mode;
        bool toggle;
        u8 paused;
        bool look;
    } rows[] = {
        {0, true, 0, true},  {1, true, 0, true},  {0, false, 0, false}, {2, true, 0, false},
        {8, true, 0, false}, {9, true, 0, false}, {0, true, 1, false},  {1, true, 0, true},
    };
    for (const auto& r : rows)
    {
        Request(r.mode);
        freelook_toggle = r.toggle;
        paused = r.paused;
        classic_game_tick();
        EXPECT_EQ(mouse_look_active, r.look) << r.mode << " " << r.toggle << " " << (int)r.paused;
    }
    paused = 0;
}

TEST_F(ModeLoopTest, CarryingAnObjectSuspendsOrEndsFreelook)
{
    static zulCvar persistent("persistent_freelook", "0", "test double", CVF_BOOL);
    const struct
    {
        const char* persistent;
        ObjID carried;
        bool toggle_after;
        bool look;
    } rows[] = {
        {"1", 0, true, true},   {"1", 5, true, false},  // picked up: suspended
        {"1", 0, true, true},                           // dropped: back on
        {"0", 0, true, true},   {"0", 5, false, false}, // picked up: freelook off
        {"0", 0, false, false},
    };
    Request(0);
    freelook_toggle = true;
    for (const auto& r : rows)
    {
        persistent.Set(r.persistent);
        object_on_cursor = r.carried;
        classic_game_tick();
        EXPECT_EQ(freelook_toggle, r.toggle_after) << r.persistent << " " << r.carried;
        EXPECT_EQ(mouse_look_active, r.look) << r.persistent << " " << r.carried;
    }
    object_on_cursor = 0;
    persistent.Set("0");
}

// A running fade with no game timer behind it: the counter never moves, so
// the runner gives up instead of holding the game thread for ever, and the
// fade is left where it was.
TEST_F(ModeLoopTest, PaletteEffectReturnsWithoutATimer)
{
    static const u8 from[3] = {0, 0, 0}, to[3] = {60, 60, 60};
    palette_init_effects();
    const i32 slot = palette_start_fade(5, 5, from, to, 30, 0, 0);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(palette_effect_running((u8)slot));
    sound_timer_callback = nullptr;
    run_palette_effect((u8)slot);
    EXPECT_TRUE(palette_effect_running((u8)slot));
    // No effect at all returns at once.
    run_palette_effect(255);
    palette_shutdown_effects();
}

TEST_F(ModeLoopTest, SoundTimerRunsOncePerPeriodAndCountsAStallAsOneFrame)
{
    static u32 s_now = 0;
    static int s_calls = 0;
    s_calls = 0;
    s_now = 5000;
    u32 (*saved_clock)() = sound_timer_clock_ms;
    sound_timer_clock_ms = [] { return s_now; };
    sound_timer_callback = [] { ++s_calls; };
    sound_timer_period_us = 3571; // 280 a second
    service_sound_timer();        // the first service counts 16 ms
    EXPECT_EQ(s_calls, 4);
    s_now += 1000; // a second: 280 periods, minus the carry
    service_sound_timer();
    EXPECT_EQ(s_calls, 4 + 280);
    s_now += 60000; // a stall: one frame
    service_sound_timer();
    EXPECT_EQ(s_calls, 4 + 280 + 4);
    sound_timer_callback = nullptr;
    sound_timer_clock_ms = saved_clock;
}

// Resource movies and audio logs run on the sound library's game clock: the
// tics must drive it in every mode, the cutscene mode (no tick of its own)
// too, or a movie never gets past its first frame.
TEST_F(ModeLoopTest, TicsRunTheGameClockInEveryMode)
{
    static u32 s_now = 0;
    s_now = 1000;
    u32 (*saved_clock)() = sound_timer_clock_ms;
    sound_timer_clock_ms = [] { return s_now; };
    ASSERT_GE(snd_timers_game_startup(nullptr), 0);
    Request(6);
    for (int i = 0; i < 63; ++i) // about a second in 16 ms tics
    {
        EXPECT_TRUE(classic_game_tick());
        s_now += 16;
    }
    EXPECT_EQ(loop_current, 6);
    // 1008 ms of 1/280 s steps, 16.16 seconds; the first tic counts 16 ms.
    EXPECT_NEAR(game_clock_fix_seconds, 65536, 65536 / 50);
    const i32 before = game_clock_fix_seconds;
    s_now += 60000; // a stall counts as one frame
    classic_game_tick();
    EXPECT_LE(game_clock_fix_seconds - before, 5 * GAME_CLOCK_SECONDS_STEP);
    snd_timers_clear();
    snd_timers_tick_reset();
    sound_timer_clock_ms = saved_clock;
}
