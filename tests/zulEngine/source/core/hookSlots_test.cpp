// The report of hook slots the program needs and lacks.
#include "zulEngine/source/core/hookSlots.h"

#include <gtest/gtest.h>

#include "tests/support/recordingApp.h"

namespace
{
struct FakeHooks
{
    void (*first)();
    int (*second)(int);
    void (*optional)();
};
FakeHooks g_fake{};

const bool s_declared =
    zul::DeclareHookSlots("FakeHooks", {ZUL_HOOK_SLOT(g_fake, first), ZUL_HOOK_SLOT(g_fake, second)});

void First() {}
} // namespace

TEST(HookSlots, ReportNamesEveryNeededSlotLeftEmpty)
{
    zultest::ScopedRecordingApp capture;
    ASSERT_TRUE(s_declared);
    g_fake = FakeHooks{};
    g_fake.first = &First;

    // Off unless the program turns it on.
    EXPECT_EQ(zul::ReportMissingHookSlots(), 0);
    EXPECT_FALSE(capture.app.Warned("FakeHooks"));

    zul::EnableHookSlotReport();
    const int missing = zul::ReportMissingHookSlots();
    zul::EnableHookSlotReport(false);
    EXPECT_GE(missing, 1);
    EXPECT_TRUE(capture.app.Warned("Hook slot FakeHooks.second is not installed: its step is skipped\n"));
    EXPECT_FALSE(capture.app.Warned("FakeHooks.first"));
    EXPECT_FALSE(capture.app.Warned("FakeHooks.optional"));

    // A slot filled later is no longer named.
    capture.app.Clear();
    g_fake.second = [](int v) { return v; };
    zul::ReportMissingHookSlots(true);
    EXPECT_FALSE(capture.app.Warned("FakeHooks"));
}
