// The platform console: with "-stdout" the log and the engine console's lines
// go to a terminal or a pipe instead of stdout.txt. One static object,
// zulPlatform::cConsole, initialised first thing in the application's Main.
//
// Usage: if (zulPlatform::cConsole->IsReady()) zulPlatform::cConsole->Write(text, len);
#pragma once
#include <cstddef>
#include <string>

class zulPlatformConsole
{
public:
    virtual ~zulPlatformConsole() {}
    virtual void Init() = 0;
    // Active; runs Init first when it has not decided yet.
    virtual bool IsReady() = 0;
    virtual bool IsActive() = 0;
    // Output goes through the C standard-output stream: the application then
    // keeps stdout as it is and logs without the time prefix.
    virtual bool UsesStdout() = 0;
    virtual void Write(const char* text, size_t length) = 0;
    // The completed input line without its line end, or "" while none is.
    virtual std::string ReadLine() = 0;
};

namespace zulPlatform
{
extern zulPlatformConsole* cConsole;
}
