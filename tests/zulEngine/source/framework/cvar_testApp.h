// A platform application for the cvar, command and configuration tests: it
// records every message instead of printing it, turns a fatal error into an
// exception, and answers the user folder and the command line from the test.
// Install it for a scope with zultest::ScopedCaptureApp.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "zulEngine/source/platform/platformApp.h"

namespace zultest
{
class CaptureApp : public zulPlatformApp
{
public:
    std::string printed;  // Printf and CPrintf
    std::string warnings; // Warning
    std::string userPath; // ends with '/'

    void Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        printed += Format(format, args);
        va_end(args);
    }
    void CPrintf(zulColor, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        printed += Format(format, args);
        va_end(args);
    }
    void Warning(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        warnings += Format(format, args);
        va_end(args);
    }
    [[noreturn]] void Error(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::string text = Format(format, args);
        va_end(args);
        throw std::runtime_error(text);
    }
    std::string GetUserPath(const char*, const char*) override { return userPath; }

    // The command line, program name first.
    void SetCommandLine(const std::vector<std::string>& args)
    {
        m_storage = args;
        m_pointers.clear();
        for (std::string& a : m_storage)
            m_pointers.push_back(&a[0]);
        SetArgs((int)m_pointers.size(), m_pointers.data());
    }
    void Clear()
    {
        printed.clear();
        warnings.clear();
    }

private:
    static std::string Format(const char* format, va_list args)
    {
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        return buffer;
    }
    std::vector<std::string> m_storage;
    std::vector<char*> m_pointers;
};

class ScopedCaptureApp
{
public:
    ScopedCaptureApp() : m_previous(zulPlatform::cApp)
    {
        app.SetCommandLine({"zultest"});
        zulPlatform::cApp = &app;
    }
    ~ScopedCaptureApp() { zulPlatform::cApp = m_previous; }
    ScopedCaptureApp(const ScopedCaptureApp&) = delete;
    ScopedCaptureApp& operator=(const ScopedCaptureApp&) = delete;

    CaptureApp app;

private:
    zulPlatformApp* m_previous;
};
} // namespace zultest
