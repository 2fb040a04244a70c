// Child processes and process lookup (zulPlatform::cProcess), and the
// registry reads that only Windows can answer. A child is started from an
// argument vector, never through a shell, and inherits nothing but the pipes
// that carry its standard input and output.
//
// Usage:
//   const char* argv[] = {"glslangValidator", "-V", path, nullptr};
//   zulPlatform::cProcess->CreateChildProcess(argv);   // output to the console
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulStr;

class zulPlatformProcess
{
public:
    virtual ~zulPlatformProcess() {}
    // Runs argv[0] (searched on the PATH when it has no separator) with the
    // null-terminated argv, waits for its output to end, echoes the output to
    // standard output and prints it line by line to the console in light grey.
    // False when the child could not be started.
    virtual bool CreateChildProcess(const char* const* argv) = 0;
    // True when a process runs whose executable has this name (a trailing
    // ".exe" is optional).
    virtual bool IsProcessRunning(const char* name) = 0;
    virtual u32 GetProcessId() = 0;
};

namespace zulPlatform
{
extern zulPlatformProcess* cProcess;

// A string value under HKEY_LOCAL_MACHINE (32-bit view first, then 64-bit).
// False, and out unchanged, when the key or value is missing or there is no
// registry.
bool ReadLocalMachineRegistryString(const char* keyPath, const char* valueName, zulStr& out);
// The same under "Software/<vendor>/<product>".
bool ReadSoftwareRegistryString(const char* vendor, const char* product, const char* valueName, zulStr& out);
// Called once before the renderer starts: memory freed during a frame stays
// with the process for the next one instead of going back to the system.
// Software GPU drivers allocate and free large vertex and scene stores on
// every draw; returned each time, their pages are faulted in afresh.
void KeepFreedMemory();
} // namespace zulPlatform
