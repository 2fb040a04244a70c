// The platform console on Windows: with "-stdout", log and console lines go
// to the standard output when it is a pipe or a console, else to the parent's
// console (attached) or a new one.
#pragma once
#include "zulEngine/source/platform/platformConsole.h"

class zulPlatformConsoleWindows : public zulPlatformConsole
{
public:
    void Init() override;
    bool IsReady() override;
    bool IsActive() override { return m_active && !m_failed; }
    bool UsesStdout() override { return m_usesStdout; }
    void Write(const char* text, size_t length) override;
    std::string ReadLine() override;

private:
    void* m_handle = nullptr;
    bool m_failed = false;
    bool m_active = false;
    bool m_usesStdout = false;
    std::string m_typed;
};
