// Statistics: the "stat" command read back through its output, toggling a
// group with its stats, timers with and without samples and their average,
// and the counters' value texts at their unit boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// The function-local static is built on the first call and then shared by every test in the
// program, so it outlives the stats that tests link to it from their own stack. A test has to
// unlink those stats before it returns, or the group keeps pointers to dead objects.
zulStatGroup& TestGroup()
{
    static zulStatGroup group("Test Group", "statstest");
    return group;
}

// Time moves only when a test adds to counter. One tick is a microsecond here: a frequency of
// 1000000 per second and a division by 1000 for milliseconds, so 2500 ticks read as 2.5 ms.
class FakeTimer : public zulPlatformTimer
{
public:
    void Init() override {}
    void Sleep(u32) override {}
    i64 GetMS() override { return 0; }
    f64 GetSeconds() override { return 0; }
    f64 TicksToMS(u64 ticks) override { return ticks / 1000.0; }
    u64 GetPerformanceCounter() override { return counter; }
    u64 GetPerformanceFrequency() override { return 1000000; }
    u64 counter = 0;
};

class StatsTest : public ::testing::Test
{
protected:
    // The global timer has to be put back in TearDown, since the fake dies with the fixture.
    void SetUp() override
    {
        m_oldTimer = zulPlatform::cTimer;
        zulPlatform::cTimer = &timer;
    }
    void TearDown() override { zulPlatform::cTimer = m_oldTimer; }

    zultest::ScopedRecordingApp capture;
    FakeTimer timer;

private:
    zulPlatformTimer* m_oldTimer = nullptr;
};

TEST_F(StatsTest, StatListsGroupsAndTogglesOneWithItsStats)
{
    zulStatSimpleCounter top("Top", &TestGroup());
    zulStatSimpleCounter child("Child", &top);
    Cmd_ExecuteString("stat");
    EXPECT_NE(capture.app.printed.find("List of stats:\n"), std::string::npos);
    EXPECT_NE(capture.app.printed.find("statstest\n"), std::string::npos);

    Cmd_ExecuteString("stat nosuchgroup");
    EXPECT_NE(capture.app.warnings.find("nosuchgroup is not a registered stat group\n"), std::string::npos);

    Cmd_ExecuteString("stat statstest");
    EXPECT_TRUE(TestGroup().m_bEnabled);
    EXPECT_TRUE(top.IsEnabled());
    // The child hangs under top, not directly under the group, so this shows that the toggle
    // reaches nested stats.
    EXPECT_TRUE(child.IsEnabled());
    Cmd_ExecuteString("stat statstest");
    EXPECT_FALSE(TestGroup().m_bEnabled);
    EXPECT_FALSE(child.IsEnabled());

    // The child goes first, while its parent is still linked.
    child.Unlink();
    top.Unlink();
    EXPECT_EQ(TestGroup().m_stats.Length(), 0u);
    EXPECT_EQ(top.m_children.Length(), 0u);
}

TEST_F(StatsTest, TimersKeepTheirLastValueAndOnlyMeasureWhenEnabled)
{
    zulStatPerformanceTimer t("Timer", &TestGroup());
    t.Begin();
    timer.counter += 5000;
    t.End();
    EXPECT_EQ(t.Value(), 0.0); // disabled: nothing measured

    t.SetEnabled(true);
    t.Begin();
    timer.counter += 2500;
    t.End();
    t.Begin();
    timer.counter += 500;
    t.End();
    // Both samples are summed: 2500 + 500 = 3000 ticks, or 3.0 ms.
    EXPECT_DOUBLE_EQ(t.Value(), 3.0);
    // No samples since: the previous value.
    EXPECT_DOUBLE_EQ(t.Value(), 3.0);
    t.Unlink();
}

TEST_F(StatsTest, CounterTextsAtTheirUnitBoundaries)
{
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which two decimals turn into
    // 1024.00.
    EXPECT_STREQ(zulStats::MemoryText(1048575), "1024.00KB");
    EXPECT_STREQ(zulStats::MemoryText(1048576), "1.00MB");
    // Bytes become bits and the divisors are decimal, yet the switch comes at 1024 kb: 128000 * 8
    // = 1024000 bits gives 1.024 Mb, and one byte less gives 1023.992 kb.
    EXPECT_STREQ(zulStats::BitstreamText(128000), "1.02Mb");
    EXPECT_STREQ(zulStats::BitstreamText(127999), "1023.99kb");
    const std::string longText(2000, 'x');
    // The text is cut to 1023 characters.
    EXPECT_EQ(std::strlen(zulStatBase::Format("%s", longText.c_str())), 1023u);
}
} // namespace
