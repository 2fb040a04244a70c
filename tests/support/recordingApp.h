// A platform application double for tests: it records what would be printed
// and warned instead of printing it, turns a fatal error into an exception,
// and answers the command line and the user folder from the test. Messages
// may come from any thread.
//
// Usage: zultest::ScopedRecordingApp capture;      // installed as cApp
//        ...code under test...
//        EXPECT_NE(capture.app.warnings.find("not found"), std::string::npos);
//
// RecordingAppOf<Base> records on top of another application (the SDL one,
// for tests of the window code). A test needing more (a trace, another end
// on a fatal error) overrides Record or Fatal.
//
// Header-only; it records on top of the platform's application steps, so a
// test program using it links the platform library.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zulEngine/source/platform/platformAppBase.h"

namespace zultest
{
// What Error throws.
struct FatalError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// printf-style text of any length.
inline std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return std::string();
    std::string text((size_t)size + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize((size_t)size);
    return text;
}

template <class Base> class RecordingAppOf : public Base
{
public:
    enum class Kind
    {
        Print,   // Printf, CPrintf (and so DPrintf)
        Warning, // Warning, VWarning
    };

    // Everything printed and everything warned, joined.
    std::string printed;
    std::string warnings;
    // The same, one entry per call.
    std::vector<std::string> printList;
    std::vector<std::string> warningList;
    // What CPrintf printed, one entry per call, with its colour.
    std::vector<std::pair<zulColor, std::string>> coloured;
    // The answer of GetUserPath when not empty (end it with '/').
    std::string userPath;
    // Guards the records against messages from other threads.
    mutable std::mutex mutex;

    RecordingAppOf() { SetCommandLine({"zultest"}); }

    void Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const std::string text = FormatV(format, args);
        va_end(args);
        Record(Kind::Print, text);
    }
    void CPrintf(zulColor colour, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const std::string text = FormatV(format, args);
        va_end(args);
        {
            std::lock_guard<std::mutex> lock(mutex);
            coloured.emplace_back(colour, text);
        }
        Record(Kind::Print, text);
    }
    void Warning(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VWarning(format, args);
        va_end(args);
    }
    void VWarning(const char* format, va_list args) override { Record(Kind::Warning, FormatV(format, args)); }
    [[noreturn]] void Error(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const std::string text = FormatV(format, args);
        va_end(args);
        Fatal(text);
        std::abort(); // not reached: Fatal does not return
    }
    std::string GetUserPath(const char* organisation, const char* application) override
    {
        return userPath.empty() ? Base::GetUserPath(organisation, application) : userPath;
    }

    // The window size the platform layer reports, as a video mode sets it.
    void SetRecordedWindowSize(i32 width, i32 height)
    {
        this->m_windowWidth = width;
        this->m_windowHeight = height;
    }

    // The command line, program name first.
    void SetCommandLine(const std::vector<std::string>& args)
    {
        m_storage = args;
        m_pointers.clear();
        for (std::string& a : m_storage)
            m_pointers.push_back(&a[0]);
        this->SetArgs((int)m_pointers.size(), m_pointers.data());
    }
    void SetShuttingDown(bool on) { this->m_shuttingDown = on; }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        printed.clear();
        warnings.clear();
        printList.clear();
        warningList.clear();
        coloured.clear();
    }
    // Whether a warning so far contains text.
    bool Warned(const char* text) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& w : warningList)
            if (w.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t WarningCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return warningList.size();
    }

protected:
    virtual void Record(Kind kind, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (kind == Kind::Print)
        {
            printed += text;
            printList.push_back(text);
        }
        else
        {
            warnings += text;
            warningList.push_back(text);
        }
    }
    // The end of Error, given its text.
    [[noreturn]] virtual void Fatal(const std::string& text) { throw FatalError(text); }

private:
    std::vector<std::string> m_storage;
    std::vector<char*> m_pointers;
};

using RecordingApp = RecordingAppOf<zulPlatformAppBase>;

// Installs an application as zulPlatform::cApp for a scope.
template <class App> class ScopedAppOf
{
public:
    ScopedAppOf() : m_previous(zulPlatform::cApp) { zulPlatform::cApp = &app; }
    ~ScopedAppOf() { zulPlatform::cApp = m_previous; }
    ScopedAppOf(const ScopedAppOf&) = delete;
    ScopedAppOf& operator=(const ScopedAppOf&) = delete;

    App app;

private:
    zulPlatformApp* m_previous;
};

using ScopedRecordingApp = ScopedAppOf<RecordingApp>;
} // namespace zultest
