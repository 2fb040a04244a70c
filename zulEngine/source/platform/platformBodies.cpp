// Installs the OS bodies into the platform API (common/): the service
// pointers and the slots of zulPlatform::Hooks() (see platformBodies.h for
// who calls it).
#include "zulEngine/source/platform/platformBodies.h"

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/platform/crashReport.h"
#include "zulEngine/source/platform/stackTrace.h"

void zulPlatform::InstallBodies()
{
    // Once: a test or a tool may have put its own application in since.
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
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
