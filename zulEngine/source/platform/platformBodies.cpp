// Installs the OS bodies into the platform API (common/): the service
// pointers and the slots of zulPlatform::Hooks(). The installer runs before
// every other static initialiser, as the pointers' users may run in one.
// Every program that links the platform links this file (the link option in
// platform/CMakeLists.txt names zul_platform_bodies), and with it the bodies.
#include "zulEngine/source/platform/platformBodies.h"

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/platform/crashReport.h"
#include "zulEngine/source/platform/stackTrace.h"

extern "C" const char zul_platform_bodies = 1;

namespace
{
struct BodyInstaller
{
    BodyInstaller()
    {
        zulPlatform::cApp = zulPlatform::AppBody();
        zulPlatform::cFile = zulPlatform::FileBody();
        zulPlatform::cThread = zulPlatform::ThreadBody();
        zulPlatform::cTimer = zulPlatform::TimerBody();
        zulPlatform::cConsole = zulPlatform::ConsoleBody();
        zulPlatformHooks& h = zulPlatform::Hooks();
        h.baseFolder = &zulPlatform::BaseFolder;
        h.captureStack = &zulPlatform::CaptureStack;
        h.runWithCrashReport = &zulPlatform::RunWithCrashReport;
        h.developerMode = &zulPlatform::DeveloperMode;
    }
};
__attribute__((init_priority(101))) BodyInstaller s_bodyInstaller;
} // namespace
