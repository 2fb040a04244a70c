// The platform application: the one object through which every subsystem
// prints, warns, logs, ends the program on a fatal error, asks the user a
// question and reads the command line. Reached as zulPlatform::cApp; the live
// object is the SDL application with the OS overrides of the target.
//
// Usage: zulPlatform::cApp->Printf("loaded %s\n", name);
//        zulPlatform::cApp->Error("zulFoo::Bar - %s", why);   // never returns
#pragma once
#include <cstdarg>

#include "zulEngine/source/common/ztypes.h"

struct zulColor
{
    u8 r, g, b, a;
};

class zulPlatformApp
{
public:
    virtual ~zulPlatformApp() {}

    // Messages. Printf white, Warning yellow, DPrintf light grey and only with
    // the cvar "developer" on; each goes to the console and to LogLine.
    virtual void Printf(const char* format, ...);
    virtual void CPrintf(zulColor colour, const char* format, ...);
    virtual void Warning(const char* format, ...);
    virtual void VWarning(const char* format, va_list args);
    virtual void DPrintf(const char* format, ...);
    virtual void LogLine(const char* format, ...);
    virtual void DebugOutput(const char* text);

    // The fatal error: logs, shows the "Error" box (logged only under
    // ZUL_HEADLESS=1) and ends the process with exit code 3.
    [[noreturn]] virtual void Error(const char* format, ...) = 0;

    // Returns the id of the chosen button, -2 when no box can be shown.
    virtual int ShowMessageBox(u32 flags, const char* title, const char* message, int buttonCount,
                               const char* const* buttonTexts, int defaultButton);
    virtual int AskYesNo(const char* title, const char* format, ...);
    [[noreturn]] virtual void TerminateProcess();

    // Command line: index (1 or more) of the argument equal to text, 0 if absent.
    virtual int CheckParm(const char* text);
    int Argc() const { return m_argc; }
    char** Argv() const { return m_argv; }
    void SetArgs(int argc, char** argv)
    {
        m_argc = argc;
        m_argv = argv;
    }

    virtual const char* GetBasePath();
    virtual const char* GetUserPath();

protected:
    int m_argc = 0;
    char** m_argv = nullptr;
};

namespace zulPlatform
{
extern zulPlatformApp* cApp;
}
