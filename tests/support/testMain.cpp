// Shared GoogleTest entry: every test runs headless, so a modal box never
// waits for a person (it is logged and answered with its default), the
// binary's binds run once, and its registered state resets before each test.
#include <gtest/gtest.h>
#include <cstdlib>

#include "tests/support/stateReset.h"

namespace
{
class StateResetListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { zultest::RunStateResets(); }
};
} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _putenv("ZUL_HEADLESS=1");
#else
    setenv("ZUL_HEADLESS", "1", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    zultest::RunBinds();
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    return RUN_ALL_TESTS();
}
