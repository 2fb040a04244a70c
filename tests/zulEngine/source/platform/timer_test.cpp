/*
 * Checks the timer's rounding and separate zero points on a clock moved by hand, then its counter,
 * Sleep and elapsed readings on the real clock.
 */
#include <gtest/gtest.h>

#include "zulEngine/source/common/timer.h"

namespace
{
// The real timer's arithmetic over a clock the test moves by hand.
class ManualClockTimer : public zulPlatformTimerSDL
{
public:
    i64 now = 1000000000;

protected:
    i64 NowNanoseconds() override { return now; }
};
} // namespace

TEST(Timer, MillisecondsAndSecondsEachKeepTheirOwnZero)
{
    ManualClockTimer t;
    EXPECT_EQ(t.GetMS(), 0);
    t.now += 5 * 1000000 + 999999; // 5.999999 ms
    EXPECT_EQ(t.GetMS(), 5);       // truncated, not rounded
    EXPECT_DOUBLE_EQ(t.GetSeconds(), 0.0);
    t.now += 1500999; // 1.500999 ms later
    // Milliseconds run from the first GetMS: 5999999 + 1500999 = 7500998 ns, so 7. Seconds run
    // from the first GetSeconds, which came later, so they see 1500999 ns, cut to 1500
    // microseconds.
    EXPECT_EQ(t.GetMS(), 7);
    EXPECT_DOUBLE_EQ(t.GetSeconds(), 0.0015); // whole microseconds only
    t.now += 2000000000;
    EXPECT_EQ(t.GetMS(), 2007);
    EXPECT_DOUBLE_EQ(t.GetSeconds(), 2.0015);
}

TEST(Timer, PerformanceCounter)
{
    zulPlatformTimer* t = zulPlatform::cTimer;
    ASSERT_NE(t, nullptr);
    t->Init();
    const u64 freq = t->GetPerformanceFrequency();
    ASSERT_GT(freq, 0u);
    // As many ticks as the frequency make one second.
    EXPECT_DOUBLE_EQ(t->TicksToMS(freq), 1000.0);
    EXPECT_DOUBLE_EQ(t->TicksToMS(0), 0.0);
    const u64 a = t->GetPerformanceCounter();
    t->Sleep(2);
    EXPECT_GT(t->GetPerformanceCounter(), a);
}

TEST(Timer, RealClockIsMonotonic)
{
    zulPlatformTimerSDL t;
    const i64 ms = t.GetMS();
    const f64 s = t.GetSeconds();
    t.Sleep(3);
    EXPECT_GE(t.GetMS(), ms + 3);
    EXPECT_GE(t.GetSeconds(), s + 0.003);
}
