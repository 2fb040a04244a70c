// The platform console on POSIX: with "-stdout" and standard output on a
// terminal or a pipe, log and console lines go there instead of stdout.txt.
#pragma once
#include "zulEngine/source/platform/platformConsole.h"

class zulPlatformConsolePosix : public zulPlatformConsole
{
public:
    void Init() override;
    bool IsReady() override;
    bool IsActive() override { return m_active && !m_failed; }
    bool UsesStdout() override { return m_usesStdout; }
    void Write(const char* text, size_t length) override;
    std::string ReadLine() override;

private:
    int m_handle = -1;
    bool m_failed = false;
    bool m_active = false;
    bool m_usesStdout = false;
    std::string m_typed;
};
