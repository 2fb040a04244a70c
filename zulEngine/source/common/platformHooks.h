// The platform services the base libraries reach through an interface rather
// than by name: the OS bodies (platform/) sit above them and implement it.
// Until they are installed the defaults below answer, so a library test
// without the platform still runs.
//
// Usage: const int count = zulPlatform::Services().CaptureStack(frames, 64, 0);
#pragma once
#include <string>

#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/ztypes.h"

class zulPlatformServices
{
public:
    virtual ~zulPlatformServices() {}

    // The folder of "zf_basepath", or the application's base path while it
    // is unset.
    virtual std::string BaseFolder() = 0;
    // Return addresses of the calling thread's stack (stackTrace.h).
    virtual int CaptureStack(void** frames, int max, int skip) = 0;
    // Runs fn(data) with the crash report armed; true when it crashed
    // (crashReport.h).
    virtual bool RunWithCrashReport(void (*fn)(void* data), void* data) = 0;
    // The cvar "developer": DPrintf prints only while it is on.
    virtual bool DeveloperMode() = 0;
};

// Without the platform: the current folder, no stack, fn runs unguarded,
// developer mode off.
class zulPlatformServicesNone : public zulPlatformServices
{
public:
    std::string BaseFolder() override { return "."; }
    int CaptureStack(void**, int, int) override { return 0; }
    bool RunWithCrashReport(void (*fn)(void* data), void* data) override
    {
        fn(data);
        return false;
    }
    bool DeveloperMode() override { return false; }
};
template <> zulPlatformServices* zulInstalled<zulPlatformServices>();

namespace zulPlatform
{
// Installs the OS bodies' services (null puts the defaults back).
void Install(zulPlatformServices* services);
zulPlatformServices& Services();
} // namespace zulPlatform
