// Installs the OS bodies into the platform API (common/): the service
// pointers and the services interface (see platformBodies.h for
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

namespace
{
// The OS bodies' side of the services the base libraries call.
class zulPlatformServicesLocal : public zulPlatformServices
{
public:
    std::string BaseFolder() override { return zulPlatform::BaseFolder(); }
    int CaptureStack(void** frames, int max, int skip) override
    {
        return zulPlatform::CaptureStack(frames, max, skip);
    }
    bool RunWithCrashReport(void (*fn)(void* data), void* data) override
    {
        return zulPlatform::RunWithCrashReport(fn, data);
    }
    bool DeveloperMode() override { return zulPlatform::DeveloperMode(); }
};
} // namespace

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
    // Made on first use: this runs during static initialisation.
    static zulPlatformServicesLocal s_services;
    zulPlatform::Install(&s_services);
}
