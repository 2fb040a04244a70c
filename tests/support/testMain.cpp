// Shared GoogleTest entry: every test runs headless, so a modal box never
// waits for a person (it is logged and answered with its default), the
// binary's binds run once, and its registered state resets before each test.
#include <gtest/gtest.h>
#include <cstdlib>

#include "tests/support/stateReset.h"

#ifdef __linux__
#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <string>
#endif

namespace
{
#ifdef __linux__
// A window's GPU drivers are unloaded when it closes, before the leak check
// at exit, so their own blocks would be reported through frames without a
// library name, and only a suppression of the library that loaded them (SDL,
// which also runs our callbacks) could hide them. Held here and never
// unloaded, the drivers keep their names, which the suppressions list.
void KeepGpuDriversLoaded()
{
    // The drivers live beside the C library (the sanitizers intercept
    // dlopen itself, so its address names this program).
    Dl_info libc = {};
    if (!dladdr((void*)&gnu_get_libc_version, &libc) || !libc.dli_fname)
        return;
    std::string dir = libc.dli_fname;
    dir.erase(dir.find_last_of('/') + 1);
    for (const char* driver : {"libGL.so.1", "libGLX_mesa.so.0", "libEGL_mesa.so.0", "dri/swrast_dri.so",
                               "libvulkan.so.1", "libvulkan_lvp.so"})
        dlopen((dir + driver).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
#endif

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
#ifdef __linux__
    KeepGpuDriversLoaded();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    zultest::RunBinds();
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    return RUN_ALL_TESTS();
}
