// Sound timers: divisors, quantum, the game clock and the per-tic driver on
// a fake clock.
#include <gtest/gtest.h>

#include "source/libraries/anim/anim.h"
#include "source/libraries/snd/ail/sndtimer.h"

namespace
{
// The tests drive the sound timers without a real clock: they run service_timers() one step at a
// time, or hand snd_timers_tick() made-up millisecond readings and check how many steps it ran.
// The callbacks only count into s_fired and s_hookCalls, which the fixture zeroes before each test
// along with the module's global slots and clocks. Periods and the quantum are in microseconds, so
// a 16 ms reading is worth 16000 units.
int s_fired[SND_TIMER_SLOTS];
int s_hookCalls;
void fire0()
{
    s_fired[0]++;
}
void fire1()
{
    s_fired[1]++;
}
void count_hook()
{
    s_hookCalls++;
}

struct SoundTimers : ::testing::Test
{
    void SetUp() override
    {
        snd_timers_clear();
        snd_timers_tick_reset();
        for (int& f : s_fired)
            f = 0;
        s_hookCalls = 0;
        game_clock_ms = 0;
        game_clock_fix_seconds = 0;
    }
    // The hook is a global, so it is reset here; otherwise count_hook would stay installed for the
    // next test.
    void TearDown() override
    {
        snd_timers_release_all();
        snd_timers_clear();
        game_clock_hook = nullptr;
    }
};
} // namespace

// Divisor 0 gives the longest period rather than none, while divisor 1 is worth less than a
// microsecond and truncates to 0.
TEST_F(SoundTimers, DivisorPeriods)
{
    struct
    {
        u32 divisor;
        i32 period;
    } cases[] = {{9943, 8333}, {0, 54925}, {4261, 3571}, {1, 0}, {65535, 54923}};
    for (auto& c : cases)
        EXPECT_EQ(snd_timer_divisor_period(c.divisor), c.period) << c.divisor;
}

TEST_F(SoundTimers, QuantumFollowsTheShortestPeriodAndReleaseKeepsIt)
{
    int slot = snd_timer_alloc(fire0);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(snd_timer_quantum, 54925);
    // The mark of 99 shows that a new, shorter quantum restarts the accumulator of a slot other
    // than the one being changed.
    snd_timers[SND_TIMER_SYSTEM].accumulator = 99;
    snd_timer_set_period(slot, 3571);
    EXPECT_EQ(snd_timer_quantum, 3571);
    EXPECT_EQ(snd_timer_threshold, 3571);
    EXPECT_EQ(snd_timers[SND_TIMER_SYSTEM].accumulator, 0);
    int other = snd_timer_alloc(fire1);
    snd_timer_release(slot);
    EXPECT_EQ(snd_timer_quantum, 3571);
    snd_timer_release(other);
    EXPECT_EQ(snd_timer_service_entry, nullptr);
    EXPECT_EQ(snd_timer_current, -1);
}

TEST_F(SoundTimers, StoppedSlotsNeverFireAndSeventeenthAllocationFails)
{
    int a = snd_timer_register_divisor(fire0, 0, 4261);
    int b = snd_timer_register_divisor(fire1, 0, 9943);
    snd_timer_start(b);
    EXPECT_EQ(snd_timer_start(7), 0); // free slot: nothing
    EXPECT_EQ(snd_timers[7].status, 0);
    for (int i = 0; i < 280; i++)
        service_timers();
    EXPECT_EQ(s_fired[0], 0);
    // The stopped slot still holds the quantum at 3571, so 280 steps make 999880, which contains
    // 119 whole periods of 8333.
    EXPECT_EQ(s_fired[1], 280 * 3571 / 8333);
    // Two slots are taken already, so these fourteen allocations fill all sixteen; the built-in
    // system slot is not one of them.
    for (int i = 2; i < 16; i++)
        EXPECT_GE(snd_timer_alloc(fire0), 0);
    EXPECT_EQ(snd_timer_alloc(fire0), -1);
    EXPECT_EQ(snd_timer_register_divisor(fire0, 0, 1), -1);
    EXPECT_EQ(snd_timers[SND_TIMER_SYSTEM].status, 2);
    (void)a;
}

TEST_F(SoundTimers, ReleasingTheBuiltInSlotLeavesTheCountAlone)
{
    snd_timer_alloc(fire0);
    EXPECT_EQ(snd_timer_count, 1);
    snd_timer_release(SND_TIMER_SYSTEM);
    EXPECT_EQ(snd_timer_count, 1);
    EXPECT_NE(snd_timer_service_entry, nullptr);
    snd_timer_release(-1);
    snd_timer_release(3);
    EXPECT_EQ(snd_timer_count, 1);
}

TEST_F(SoundTimers, GameClockRunsAt280HzFromThePerTicDriver)
{
    int slot = snd_timers_game_startup(count_hook);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(snd_timer_ops_game, &snd_timer_ops);
    EXPECT_EQ(snd_timers[slot].status, 2);
    EXPECT_EQ(snd_timer_quantum, 3571);
    // The first reading counts 16 ms: 16000 / 3571 = 4 steps.
    EXPECT_EQ(snd_timers_tick(1000), 4);
    // One second of 16 ms tics gives 280 ticks (within one quantum).
    i64 now = 1000;
    int steps = 4;
    // 62 tics of 16 ms and one of 8 ms make 1000 ms. With the first 16 ms that is 1016000 / 3571 =
    // 284 steps, which is reached only if the remainder of each tic carries into the next.
    for (int i = 0; i < 1000 / 16; i++)
        steps += snd_timers_tick(now += 16);
    steps += snd_timers_tick(now += 8);
    EXPECT_NEAR(steps, 280 + 4, 1);
    EXPECT_EQ(s_hookCalls, steps);
    EXPECT_NEAR(game_clock_ms, steps * 1000 / 280, 1);
    EXPECT_EQ(game_clock_fix_seconds, steps * 0xEA);
    EXPECT_EQ(classic_timer_ticks, (u32)game_clock_ms);
    // A gap over a second counts as 16 ms.
    EXPECT_EQ(snd_timers_tick(now + 5000), 4);
}

TEST_F(SoundTimers, ClockMillisecondsCarryTheFraction)
{
    snd_timers_game_startup(nullptr);
    for (int i = 0; i < 280; i++)
        game_clock_tick();
    EXPECT_EQ(game_clock_ms, 999); // 280 x 0x39249 = 999.99 ms
    EXPECT_EQ(game_clock_fix_seconds, 280 * 0xEA);
}

TEST_F(SoundTimers, ServiceStopsWhenNoTimerIsAllocated)
{
    EXPECT_EQ(snd_timers_tick(0), 0);
    int slot = snd_timers_game_startup(nullptr);
    snd_timer_release(slot);
    // The same 16 ms would give four steps if a timer were still allocated.
    EXPECT_EQ(snd_timers_tick(16), 0);
}
