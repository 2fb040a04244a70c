/*
 * Carries log text out to the standard output or a console window and collects typed lines from
 * the keyboard. Init has to run first: it picks the output and sets the flags that Write and
 * ReadLine test. Write then takes one of two routes, the inherited standard output or the handle
 * of a console obtained here. ReadLine echoes keys through Write and keeps an unfinished line in
 * m_typed between calls.
 */
#include "zulEngine/source/platform/windows/platformConsoleWindows.h"
#include "zulEngine/source/platform/platformBodies.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <conio.h>

#include <cstdio>

#include "zulEngine/source/common/platformApp.h"

namespace
{
zulPlatformConsoleWindows s_console;

typedef BOOL(WINAPI* AttachConsoleFn)(DWORD);

// Folds both of the system's answers for "no handle" into null, so callers need a single test.
HANDLE StdoutHandle()
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}
} // namespace

zulPlatformConsole* zulPlatform::ConsoleBody()
{
    return &s_console;
}

void zulPlatformConsoleWindows::Init()
{
    if (SkipWithoutOption())
        return;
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
        // The standard handle is asked for again after attaching, since the null read earlier
        // predates the console. A new console is tried only when the parent's gives no usable
        // handle.
        if (attach && attach(ATTACH_PARENT_PROCESS) && (m_handle = StdoutHandle()) != nullptr)
            m_active = true;
        else if (AllocConsole() && (m_handle = StdoutHandle()) != nullptr)
            m_active = true;
        if (m_active)
            SetConsoleTitleW(L"Vantor Deep EE");
    }
    FinishInit();
}

void zulPlatformConsoleWindows::Write(const char* text, size_t length)
{
    if (!IsActive())
        return;
    if (m_usesStdout)
    {
        WriteStdout(text, length);
        return;
    }
    while (length > 0)
    {
        DWORD put = 0;
        // One call may take only part of the text: of 10 bytes with 4 written, the next pass sends
        // the other 6. A write of zero bytes ends the loop, which would otherwise never finish;
        // the rest is dropped.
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
            // Steps back, overwrites the character with a blank and steps back again, as a
            // backspace alone only moves the cursor.
            Write("\b \b", 3);
            continue;
        }
        const char ch = (char)c;
        m_typed += ch;
        Write(&ch, 1);
    }
    std::string line;
    // Enter arrives as a carriage return, whose echo only moves the cursor to the start of the
    // line; the newline takes it to the next one.
    if (TakeTypedLine(line))
        Write("\n", 1);
    return line;
}
