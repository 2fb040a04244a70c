// The OS-neutral half of the platform console: the state that Init decides
// (active, failed, writes through the C standard output), the queries over
// it, the write through the standard-output stream and the typed line. An OS
// body decides in Init how output is reached, and writes to its own handle
// and reads keys its own way.
#pragma once
#include <string>

#include "zulEngine/source/common/platformConsole.h"

class zulPlatformConsoleGeneric : public zulPlatformConsole
{
public:
    bool IsReady() override;
    bool IsActive() override { return m_active && !m_failed; }
    bool UsesStdout() override { return m_usesStdout; }

protected:
    // Without "-stdout": neither active nor failed; true when that is so.
    bool SkipWithoutOption();
    // The end of Init: announces an active console, or marks it failed.
    void FinishInit();
    // Writes through the standard-output stream, flushed.
    void WriteStdout(const char* text, size_t length);
    // Once the typed text ends in LF or CR: the line without that end into
    // line, the typed text cleared, true. Otherwise false.
    bool TakeTypedLine(std::string& line);

    static constexpr size_t kLineMax = 1024;
    bool m_failed = false;
    bool m_active = false;
    bool m_usesStdout = false;
    std::string m_typed;
};
