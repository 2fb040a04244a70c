// The interpolation manager: tic lengths in whole milliseconds, the fraction
// of the frame's display time within the tic, and the walk over the values
// in registration order (interpolating, or snapping with interpolation off).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_testEnv.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/interpolants.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/stats.h"

using namespace enginetest;

namespace
{
// One log for all Recorded objects, so it shows the order of calls between them. SetUp empties it.
std::vector<std::string> g_calls;

class Recorded : public zulInterpolantBase
{
public:
    explicit Recorded(const char* name) : m_name(name) {}
    void Interpolate(float fraction) override
    {
        // Adding 0.5 rounds to the nearest thousandth; a plain cast would turn 0.2499999 into 249.
        g_calls.push_back(m_name + ":I" + std::to_string((int)(fraction * 1000.0f + 0.5f)));
    }
    void SavePrevious() override { g_calls.push_back(m_name + ":S"); }
    void Snap() override { g_calls.push_back(m_name + ":N"); }

private:
    std::string m_name;
};

// Replaces only the clock. GoogleTest builds a new fixture for each test, so each starts with an
// empty manager and a timer at zero.
class InterpolantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = zulPlatform::cTimer;
        zulPlatform::cTimer = &timer;
        g_calls.clear();
    }
    void TearDown() override
    {
        zulPlatform::cTimer = m_old;
        // The cvar belongs to the whole process. It is set back here so that a test that stopped
        // early with interpolation off does not affect the next one.
        Cvar_Set("cl_interpolation", "1");
    }
    FakeTimer timer;
    zulInterpolantManagerLocal manager;

private:
    zulPlatformTimer* m_old;
};

// The length is 1000 / rate with the fraction cut off: 60 gives 16 (from 16.67), 35 gives 28 (from
// 28.57). It does not depend on the start time, so no remainder is carried from one tic to the
// next: a tic begun at 1017 ends at 1033.
TEST_F(InterpolantsTest, TicLengthIsWholeMilliseconds)
{
    struct Case
    {
        float rate;
        i64 startMs;
        i64 length;
    };
    const Case cases[] = {{60.f, 0, 16}, {60.f, 1000, 16}, {60.f, 1017, 16},
                          {30.f, 0, 33}, {10.f, 0, 100},   {35.f, 5000, 28}};
    for (const Case& c : cases)
    {
        // The return value is the rate in tics per millisecond, 0.06 for 60.
        EXPECT_DOUBLE_EQ(manager.SetTicRate(c.rate), (double)c.rate / 1000.0);
        timer.SetMS(c.startMs);
        EXPECT_EQ(manager.BeginTic(), c.length) << c.rate << " at " << c.startMs;
        EXPECT_EQ(manager.GetTicStart(), c.startMs);
        EXPECT_EQ(manager.GetNextTic(), c.startMs + c.length);
    }
}

// The expected display time is now plus the time the previous frame took to draw. At 1004 with 4
// ms of drawing the fraction is (4 + 4) / 16 = 0.5; at 1010 with 6 ms it is exactly 1. At 1040 the
// quotient would be 2.5 and is held at 1.
TEST_F(InterpolantsTest, FractionFollowsTheExpectedDisplayTime)
{
    manager.SetTicRate(60.f);
    timer.SetMS(1000);
    manager.BeginTic(); // 16 ms
    struct Case
    {
        i64 nowMs;
        i64 drawMs; // the previous frame's drawing time
        float fraction;
    };
    const Case cases[] = {{1000, 0, 0.f}, {1004, 0, 0.25f}, {1008, 0, 0.5f}, {1016, 0, 1.f},
                          {1040, 0, 1.f}, {1004, 4, 0.5f},  {1010, 6, 1.f}};
    for (const Case& c : cases)
    {
        // Starts the frame drawMs before now and ends it at now, which makes the measured drawing
        // time equal to drawMs.
        timer.SetMS(c.nowMs - c.drawMs);
        manager.MarkFrameStart();
        timer.SetMS(c.nowMs);
        manager.MarkFrameEnd();
        EXPECT_EQ(manager.GetDrawDuration(), c.drawMs);
        EXPECT_FLOAT_EQ(manager.GetFraction(), c.fraction) << c.nowMs << " draw " << c.drawMs;
    }
}

// With no tic begun there is no length to divide by; the manager must answer 1, the end of the
// tic.
TEST_F(InterpolantsTest, FractionBeforeAnyTicIsWhole)
{
    EXPECT_FLOAT_EQ(manager.GetFraction(), 1.f);
}

TEST_F(InterpolantsTest, UpdateWalksInRegistrationOrderOrSnaps)
{
    Recorded a("a"), b("b"), c("c");
    manager.Register(&a);
    manager.Register(&b);
    manager.Register(&c);
    manager.SetTicRate(60.f);
    timer.SetMS(0);
    manager.BeginTic();

    manager.SavePreviousAll();
    // 4 ms into a 16 ms tic, with no frame measured yet, gives 0.25, logged as I250.
    timer.SetMS(4);
    manager.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:S", "b:S", "c:S", "a:I250", "b:I250", "c:I250"}));
    EXPECT_EQ(manager.GetTotalInterpolants(), 3u);

    g_calls.clear();
    Cvar_Set("cl_interpolation", "0");
    manager.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:N", "b:N", "c:N"}));
    // Snapped values are not counted as interpolated, so the total falls to 0 although three are
    // still registered.
    EXPECT_EQ(manager.GetTotalInterpolants(), 0u);
}

TEST_F(InterpolantsTest, StatEngineShowsTheGroupAndCountsInterpolants)
{
    zulStatGroup* group = nullptr;
    // Find fills in `group`; the assertion ends the test before a null pointer could be used.
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("engine", group));
    EXPECT_STREQ(group->m_title.CStr(), "Engine");
    const char* names[] = {"Game Thread Time",    "Game Thread Stall Time", "Game Draw Time",
                           "Game Idle Time",      "Interpolate Time",       "Total Interpolants",
                           "Render Command Time", "Render Command Memory"};
    // Has to be an ASSERT: the loop below indexes eight entries.
    ASSERT_EQ(group->m_stats.Length(), 8u);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_STREQ(group->m_stats[i]->m_name.CStr(), names[i]);

    Recorded a("a"), b("b");
    manager.Register(&a);
    manager.Register(&b);
    // Switched off, the counter keeps what it had.
    zulEngineStats::TotalInterpolants().m_value = 7;
    // Two values are registered, so a write would have replaced the 7 with 2.
    manager.Update();
    EXPECT_EQ(zulEngineStats::TotalInterpolants().m_value, 7u);

    // The "stat engine" command toggles the group, so the test is valid only if the group starts
    // switched off.
    ASSERT_FALSE(group->m_bEnabled);
    Cmd_ExecuteString("stat engine");
    ASSERT_TRUE(zulEngineStats::TotalInterpolants().IsEnabled());
    manager.Update();
    EXPECT_EQ(zulEngineStats::TotalInterpolants().m_value, 2u);
    Cvar_Set("cl_interpolation", "0");
    manager.Update();
    EXPECT_EQ(zulEngineStats::TotalInterpolants().m_value, 0u);
    Cvar_Set("cl_interpolation", "1");
    // The second toggle switches the group off again, leaving the process-wide registry as the
    // test found it.
    Cmd_ExecuteString("stat engine");
    EXPECT_FALSE(zulEngineStats::TotalInterpolants().IsEnabled());
}

// Removing the middle value must keep the order of the others, and removing a value that is not
// there must change nothing.
TEST_F(InterpolantsTest, UnregisterTakesOneValueOut)
{
    Recorded a("a"), b("b"), c("c"), never("never");
    manager.Register(&a);
    manager.Register(&b);
    manager.Register(&c);
    manager.Unregister(&b);
    manager.Unregister(&b);     // twice: nothing more happens
    manager.Unregister(&never); // never registered
    manager.SavePreviousAll();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:S", "c:S"}));

    g_calls.clear();
    manager.Unregister(&a);
    manager.Unregister(&c);
    // The list has just been emptied, so a single "b:S" shows that neither the double removal nor
    // the emptying left anything behind.
    manager.Register(&b); // a value taken out can come back
    manager.SavePreviousAll();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b:S"}));
}
} // namespace
