#include "zulEngine/source/platform/posix/platformConsolePosix.h"
#include "zulEngine/source/platform/platformBodies.h"

#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zulEngine/source/common/platformApp.h"

namespace
{
zulPlatformConsolePosix s_console;
} // namespace

zulPlatformConsole* zulPlatform::ConsoleBody()
{
    return &s_console;
}

void zulPlatformConsolePosix::Init()
{
    if (SkipWithoutOption())
        return;
    m_handle = fileno(stdout);
    m_usesStdout = false;
    struct stat st;
    // There is no parent console to attach to here: without a usable
    // standard output, or with one on a disk file, the log stays on the
    // normal path.
    if (m_handle >= 0 && fstat(m_handle, &st) == 0 && !S_ISREG(st.st_mode))
    {
        m_active = true;
        m_usesStdout = true;
    }
    FinishInit();
}

void zulPlatformConsolePosix::Write(const char* text, size_t length)
{
    if (!IsActive())
        return;
    if (m_usesStdout)
        WriteStdout(text, length);
    else
    {
        while (length > 0)
        {
            ssize_t n = write(m_handle, text, length);
            if (n <= 0)
                break;
            text += n;
            length -= (size_t)n;
        }
    }
}

std::string zulPlatformConsolePosix::ReadLine()
{
    if (!IsActive())
        return std::string();
    // Take whatever is waiting on standard input without blocking; the
    // terminal echoes by itself.
    for (;;)
    {
        if (m_typed.size() >= kLineMax)
            break;
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        char c;
        if (read(STDIN_FILENO, &c, 1) != 1)
            break;
        if ((c == '\b' || c == 127) && !m_typed.empty())
            m_typed.pop_back();
        else
            m_typed += c;
        if (c == '\n' || c == '\r')
            break;
    }
    std::string line;
    TakeTypedLine(line);
    return line;
}
