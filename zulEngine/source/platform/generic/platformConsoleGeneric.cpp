/*
 * Decides once whether the console is usable and turns typed characters into finished lines; a
 * settled success or failure stops IsReady from calling Init again.
 */
#include "zulEngine/source/platform/generic/platformConsoleGeneric.h"

#include <cstdio>

#include "zulEngine/source/common/platformApp.h"

bool zulPlatformConsoleGeneric::IsReady()
{
    if (!m_active && !m_failed)
        Init();
    return m_active;
}

bool zulPlatformConsoleGeneric::SkipWithoutOption()
{
    if (zulPlatform::cApp->CheckParm("-stdout"))
        return false;
    // With both flags false, the next IsReady runs Init again.
    m_failed = m_active = false;
    return true;
}

void zulPlatformConsoleGeneric::FinishInit()
{
    if (m_active)
        zulPlatform::ConsolePrintLine(zulColors::White, "Dedicated console initialized");
    else
        m_failed = true;
}

void zulPlatformConsoleGeneric::WriteStdout(const char* text, size_t length)
{
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

bool zulPlatformConsoleGeneric::TakeTypedLine(std::string& line)
{
    // Only the last character is tested, so "help\n" yields "help" and a lone "\n" an empty line.
    if (m_typed.empty() || (m_typed.back() != '\n' && m_typed.back() != '\r'))
        return false;
    line = m_typed.substr(0, m_typed.size() - 1);
    m_typed.clear();
    return true;
}
