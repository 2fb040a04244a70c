#include "zulEngine/source/platform/windows/platformConsoleWindows.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <conio.h>

#include <cstdio>

#include "zulEngine/source/platform/platformApp.h"

namespace
{
constexpr size_t kLineMax = 1024;
zulPlatformConsoleWindows s_console;

typedef BOOL(WINAPI* AttachConsoleFn)(DWORD);

HANDLE StdoutHandle()
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}
} // namespace

namespace zulPlatform
{
zulPlatformConsole* cConsole = &s_console;
}

void zulPlatformConsoleWindows::Init()
{
    if (!zulPlatform::cApp->CheckParm("-stdout"))
    {
        m_failed = m_active = false;
        return;
    }
    m_handle = StdoutHandle();
    m_usesStdout = false;
    if (m_handle)
    {
        // A disk file answers the file-information query; a pipe or a
        // console does not, and only those take the console's lines.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(m_handle, &info))
        {
            m_active = true;
            m_usesStdout = true;
        }
    }
    else
    {
        AttachConsoleFn attach =
            (AttachConsoleFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AttachConsole");
        if (attach && attach(ATTACH_PARENT_PROCESS) && (m_handle = StdoutHandle()) != nullptr)
            m_active = true;
        else if (AllocConsole() && (m_handle = StdoutHandle()) != nullptr)
            m_active = true;
        if (m_active)
            SetConsoleTitleW(L"Vantor Deep EE");
    }
    if (m_active)
        zulPlatform::ConsolePrintLine(zulColors::White, "Dedicated console initialized");
    else
        m_failed = true;
}

bool zulPlatformConsoleWindows::IsReady()
{
    if (!m_active && !m_failed)
        Init();
    return m_active;
}

void zulPlatformConsoleWindows::Write(const char* text, size_t length)
{
    if (!IsActive())
        return;
    if (m_usesStdout)
    {
        fwrite(text, 1, length, stdout);
        fflush(stdout);
        return;
    }
    while (length > 0)
    {
        DWORD put = 0;
        if (!WriteFile((HANDLE)m_handle, text, (DWORD)length, &put, nullptr) || put == 0)
            break;
        text += put;
        length -= put;
    }
}

std::string zulPlatformConsoleWindows::ReadLine()
{
    if (!IsActive())
        return std::string();
    // Every key waiting in the keyboard buffer, without blocking; echoed here
    // since the console does not echo unbuffered reads.
    while (m_typed.size() < kLineMax && _kbhit())
    {
        const int c = _getch();
        if (c == '\b' && !m_typed.empty())
        {
            m_typed.pop_back();
            Write("\b \b", 3);
            continue;
        }
        const char ch = (char)c;
        m_typed += ch;
        Write(&ch, 1);
    }
    if (!m_typed.empty() && (m_typed.back() == '\n' || m_typed.back() == '\r'))
    {
        Write("\n", 1);
        std::string line = m_typed.substr(0, m_typed.size() - 1);
        m_typed.clear();
        return line;
    }
    return std::string();
}
