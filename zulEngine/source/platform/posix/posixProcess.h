// POSIX body of the child-process service: posix_spawn with an argument
// vector and pipes, process lookup through /proc.
#pragma once
#include <string>

#include "zulEngine/source/platform/process.h"

class zulPlatformProcessPosix : public zulPlatformProcess
{
public:
    bool CreateChildProcess(const char* const* argv) override;
    bool IsProcessRunning(const char* name) override;
    u32 GetProcessId() override;

    // Runs the child and collects its standard output and error (carriage
    // returns turned into blanks), echoing them to standard output when asked.
    // The child's standard input is an empty pipe. False when it could not be
    // started; exitCode receives the child's exit status (-1 when it did not
    // exit normally).
    static bool RunChild(const char* const* argv, std::string& output, bool echo, int* exitCode = nullptr);
};
