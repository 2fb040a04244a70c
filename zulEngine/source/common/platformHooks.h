// The platform services the base libraries reach through slots rather than
// by name: the OS bodies (platform/) sit above them and fill the slots. An
// empty slot falls back as noted, so a library test without the platform
// still runs.
//
// Usage: if (zulPlatform::Hooks().captureStack) count = zulPlatform::Hooks().captureStack(frames, 64, 0);
#pragma once
#include <string>

#include "zulEngine/source/common/ztypes.h"

struct zulPlatformHooks
{
    // The folder of "zf_basepath", or the application's base path while it
    // is unset. Unset: ".".
    std::string (*baseFolder)();
    // Return addresses of the calling thread's stack (stackTrace.h). Unset: none.
    int (*captureStack)(void** frames, int max, int skip);
    // Runs fn(data) with the crash report armed; true when it crashed
    // (crashReport.h). Unset: fn runs unguarded.
    bool (*runWithCrashReport)(void (*fn)(void* data), void* data);
    // The cvar "developer": DPrintf prints only while it is on. Unset: off.
    bool (*developerMode)();
};

namespace zulPlatform
{
zulPlatformHooks& Hooks();

// fn(data) under the crash report when the platform offers one.
inline bool RunGuarded(void (*fn)(void* data), void* data)
{
    if (Hooks().runWithCrashReport)
        return Hooks().runWithCrashReport(fn, data);
    fn(data);
    return false;
}
} // namespace zulPlatform
