// Shared GoogleTest entry: every test runs headless, so a modal box never
// waits for a person (it is logged and answered with its default).
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
#ifdef _WIN32
    _putenv("ZUL_HEADLESS=1");
#else
    setenv("ZUL_HEADLESS", "1", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
