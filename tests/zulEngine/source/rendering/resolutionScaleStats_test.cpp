// The dynamic-resolution statistics: "stat" lists the group, "stat
// resolutionscale" shows its four counters in order, all at zero.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rendering/renderView.h"

TEST(ResolutionScaleStats, StatListsAndTogglesTheGroupWithItsFourCounters)
{
    zultest::ScopedRecordingApp capture;
    Cmd_ExecuteString("stat");
    EXPECT_NE(capture.app.printed.find("resolutionscale\n"), std::string::npos);

    zulStatGroup* group = nullptr;
    // ASSERT stops the test when the name is not registered, since group is dereferenced from here
    // on.
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("resolutionscale", group));
    EXPECT_EQ(group, &zulResolutionScaleStats::Group());
    EXPECT_STREQ(group->m_title.CStr(), "Resolution Scale");
    const char* names[] = {"Active Scale", "Time Fraction", "Width Percentage", "Height Percentage"};
    ASSERT_EQ(group->m_stats.Length(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(group->m_stats[i]->m_name.CStr(), names[i]);
        // The static_cast is unchecked, so each stat in this group has to be a simple float
        // counter.
        EXPECT_FLOAT_EQ(static_cast<zulStatSimpleFloatCounter*>(group->m_stats[i])->m_value, 0.0f);
        EXPECT_FLOAT_EQ(group->m_stats[i]->m_rowHeight, 15.0f);
    }

    // The group outlives the test and may start on or off, so the checks compare with its first
    // state. The second command switches it back for later tests.
    const bool was = group->m_bEnabled;
    Cmd_ExecuteString("stat resolutionscale");
    EXPECT_NE(group->m_bEnabled, was);
    // A counter has no switch of its own here: it must report the state of its group.
    EXPECT_EQ(zulResolutionScaleStats::HeightPercentage().IsEnabled(), group->m_bEnabled);
    Cmd_ExecuteString("stat resolutionscale");
    EXPECT_EQ(group->m_bEnabled, was);
}
