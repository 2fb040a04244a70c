// Windows body of the child-process service: CreateProcessW with a quoted
// command line and anonymous pipes (only those inherited), process lookup
// through a Toolhelp snapshot, and registry reads under HKEY_LOCAL_MACHINE.
#pragma once
#include <string>

#include "zulEngine/source/platform/process.h"

class zulPlatformProcessWindows : public zulPlatformProcess
{
public:
    bool CreateChildProcess(const char* const* argv) override;
    bool IsProcessRunning(const char* name) override;
    u32 GetProcessId() override;

    // Runs the child and collects its standard output and error (carriage
    // returns turned into blanks), echoing them to standard output when asked.
    // The child's standard input is an empty pipe. False when it could not be
    // started; exitCode receives the child's exit code.
    static bool RunChild(const char* const* argv, std::string& output, bool echo, int* exitCode = nullptr);
    // The command line that hands argv unchanged to a program that splits its
    // line by the usual rules (each argument quoted, quotes and the
    // backslashes before them escaped).
    static std::wstring BuildCommandLine(const char* const* argv);
};
