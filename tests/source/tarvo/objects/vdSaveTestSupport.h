// Shared helpers of the save-record tests: a fatal error in a child process
// whose message comes back on its standard output.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/childProcess.h"
#include "zulEngine/source/common/platformApp.h"

namespace vdtest
{
// Runs fn in a child; returns the fatal message it ended with ("" when it
// did not end through a fatal error).
inline std::string FatalMessageOf(const std::function<void()>& fn)
{
    std::string out;
    const int code = zultest::RunInChild(
        [&]
        {
            zulPlatform::SetFatalErrorHandler(
                [](const char* message)
                {
                    std::fputs(message, stdout);
                    std::fflush(stdout);
                    std::_Exit(3);
                });
            fn();
        },
        &out);
    return code == 3 ? out : std::string();
}
} // namespace vdtest
