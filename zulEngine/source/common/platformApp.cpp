// Portable bodies of the platform application: messages, the log, the command
// line, restart requests and the standard-stream redirection.
#include "zulEngine/source/common/platformApp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "zulEngine/source/common/formatArgs.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/common/platformHooks.h"

namespace
{
constexpr size_t kMessageSize = 4096;
constexpr int kConsoleLineMax = 511;

zulPlatform::ConsolePrintLineFn g_consolePrintLine = nullptr;
zulPlatform::FatalErrorHandler g_fatalHandler = nullptr;

// Messages may come from any thread at once; each thread formats into its
// own buffer so one message never overwrites another.
char* MessageBuffer()
{
    thread_local char buffer[kMessageSize];
    return buffer;
}
} // namespace

namespace zulPlatform
{
void SetConsolePrintLine(ConsolePrintLineFn fn)
{
    g_consolePrintLine = fn;
}

void ConsolePrintLine(zulColor colour, const char* line)
{
    if (g_consolePrintLine)
        g_consolePrintLine(colour, line);
}

FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler)
{
    FatalErrorHandler old = g_fatalHandler;
    g_fatalHandler = handler;
    return old;
}

FatalErrorHandler GetFatalErrorHandler()
{
    return g_fatalHandler;
}

bool IsHeadless()
{
    const char* value = getenv("ZUL_HEADLESS");
    return value && strcmp(value, "1") == 0;
}
} // namespace zulPlatform

void zulPlatformApp::PrintColoured(zulColor colour, const char* text)
{
    if (g_consolePrintLine)
    {
        // The console takes one line at a time of at most 511 characters.
        char piece[kConsoleLineMax + 1];
        const char* p = text;
        bool first = true;
        while (first || *p)
        {
            first = false;
            const char* end = strchr(p, '\n');
            if (!end)
                end = p + strlen(p);
            size_t len = (size_t)(end - p);
            while (len > (size_t)kConsoleLineMax)
            {
                memcpy(piece, p, kConsoleLineMax);
                piece[kConsoleLineMax] = 0;
                g_consolePrintLine(colour, piece);
                p += kConsoleLineMax;
                len -= kConsoleLineMax;
            }
            memcpy(piece, p, len);
            piece[len] = 0;
            g_consolePrintLine(colour, piece);
            p = end;
            if (*p == '\n')
                ++p;
        }
    }
    LogLine("%s", text);
}

void zulPlatformApp::Printf(const char* format, ...)
{
    char* buffer = MessageBuffer();
    ZUL_FORMAT_ARGS(buffer, kMessageSize, format);
    PrintColoured(zulColors::White, buffer);
}

void zulPlatformApp::CPrintf(zulColor colour, const char* format, ...)
{
    char* buffer = MessageBuffer();
    ZUL_FORMAT_ARGS(buffer, kMessageSize, format);
    PrintColoured(colour, buffer);
}

void zulPlatformApp::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VWarning(format, args);
    va_end(args);
}

void zulPlatformApp::VWarning(const char* format, va_list args)
{
    char* buffer = MessageBuffer();
    vsnprintf(buffer, kMessageSize, format, args);
    PrintColoured(zulColors::Yellow, buffer);
}

void zulPlatformApp::DPrintf(const char* format, ...)
{
    if (!zulPlatform::Services().DeveloperMode())
        return;
    char* buffer = MessageBuffer();
    ZUL_FORMAT_ARGS(buffer, kMessageSize, format);
    // CPrintf formats into the same per-thread buffer: hand it a copy.
    std::string text(buffer);
    CPrintf(zulColors::LightGrey, "%s", text.c_str());
}

void zulPlatformApp::DebugOutput(const char* text)
{
    fputs(text, stdout);
}

void zulPlatformApp::LogLine(const char* format, ...)
{
    char text[3584];
    ZUL_FORMAT_ARGS(text, 3583, format);

    // Every message is a line of its own, as on the console: one that lacks
    // its newline must not glue the next message to it.
    size_t len = strlen(text);
    if (len == 0 || text[len - 1] != '\n')
    {
        if (len > sizeof(text) - 2)
            len = sizeof(text) - 2;
        text[len++] = '\n';
        text[len] = 0;
    }
    if (zulPlatform::cConsole && zulPlatform::cConsole->UsesStdout())
    {
        DebugOutput(text);
        return;
    }
    zulDateTime dt;
    GetLocalTime(dt);
    // The line keeps at most 1023 characters, the time prefix and the
    // newline included.
    char line[1024];
    int prefix = snprintf(line, sizeof(line), "%02d:%02d:%02d: ", dt.hours, dt.minutes, dt.seconds);
    if (prefix < 0)
        prefix = 0;
    size_t room = sizeof(line) - 1 - (size_t)prefix;
    if (len > room)
    {
        len = room;
        text[len - 1] = '\n';
    }
    memcpy(line + prefix, text, len);
    line[prefix + len] = 0;
    DebugOutput(line);
    // Each line reaches the file at once: a crash or a hang keeps the whole
    // log, and it can be followed while the program runs.
    fflush(stdout);
}

void zulPlatformApp::GetLocalTime(zulDateTime& out)
{
    time_t now = time(nullptr);
    struct tm local = {};
    // localtime's result is shared; the message functions run on many threads.
    static std::mutex lock;
    std::tm* shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        shared = std::localtime(&now);
        if (shared)
            local = *shared;
    }
    if (!shared)
    {
        out = zulDateTime{};
        return;
    }
    out.seconds = local.tm_sec;
    out.minutes = local.tm_min;
    out.hours = local.tm_hour;
    out.day = local.tm_mday;
    out.month = local.tm_mon;
    out.year = local.tm_year;
    // The day of the month padded with a space, as asctime writes it: the C
    // library of Windows has no %e.
    char names[32];
    strftime(names, sizeof(names), "%a %b", &local);
    char text[64];
    snprintf(text, sizeof(text), "%s %2d %02d:%02d:%02d %d\n", names, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec, local.tm_year + 1900);
    out.text = text;
}

int zulPlatformApp::CheckParm(const char* text)
{
    for (int i = 1; i < m_argc; ++i)
    {
        const char* a = m_argv[i];
        const char* b = text;
        while (*a && *b && tolower((unsigned char)*a) == tolower((unsigned char)*b))
        {
            ++a;
            ++b;
        }
        if (*a == 0 && *b == 0)
            return i;
    }
    return 0;
}

int zulPlatformApp::GetCPUCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? (int)n : 1;
}

std::string zulPlatformApp::GetUserPath(const char*, const char*)
{
    if (!m_userPath.empty())
    {
        std::string path = m_userPath;
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        return path;
    }
    return "./";
}

const char* zulPlatformApp::GetUserPath()
{
    m_userPathCache = GetUserPath("Pellmoor Studios", "Vantor Deep EE");
    return m_userPathCache.c_str();
}

int zulPlatformApp::ShowMessageBox(u32 flags, const char* title, const char* message, int buttonCount,
                                   const char* const* buttonTexts, int defaultButton)
{
    zulMessageBoxButton buttons[8];
    if (buttonCount > 8)
        buttonCount = 8;
    for (int i = 0; i < buttonCount; ++i)
    {
        buttons[i].flags = i == defaultButton
                               ? (u32)(ZUL_MESSAGEBOX_RETURNKEY_DEFAULT | ZUL_MESSAGEBOX_ESCAPEKEY_DEFAULT)
                               : 0u;
        buttons[i].id = i;
        buttons[i].text = buttonTexts[i];
    }
    zulMessageBoxDesc desc = {flags, title, message, buttonCount, buttons};
    return ShowMessageBox(desc);
}

void zulPlatformApp::Restart()
{
    Printf("zulPlatformApp::Restart: Requesting video restart...\n");
    m_videoRestart = true;
}

void zulPlatformApp::RestartRHI()
{
    Printf("zulPlatformApp::RestartRHI: Requesting RHI restart...\n");
    m_rhiRestart = true;
}

namespace
{
// Opens a log file for writing without emptying it and takes its lock; the
// lock lasts while any descriptor of that open file lives. -1 when the file
// cannot be opened or another running copy of the program holds it.
int OpenLockedLog(const std::string& path)
{
#ifdef _WIN32
    // Denying other writers is the lock: a second copy's open fails.
    int fd = -1;
    if (_sopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_TEXT, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
#endif
}

// "stdout.txt" for the first copy, "stdout2.txt" for the second.
std::string LogName(const char* name, int copy)
{
    if (copy <= 1)
        return name;
    std::string n = name;
    const size_t dot = n.rfind('.');
    return n.insert(dot == std::string::npos ? n.size() : dot, std::to_string(copy));
}
} // namespace

FILE* zulPlatformApp::ReopenOnBaseFile(FILE* stream, const char* name)
{
    // Each running copy keeps its own log: a file another copy holds is left
    // as it is (opening it for writing would wipe that copy's log) and the
    // next numbered name is taken. Standard output picks the number first so
    // that both logs of one copy share it.
    constexpr int kMaxCopies = 9;
    for (int copy = m_logCopy > 0 ? m_logCopy : 1; copy <= kMaxCopies; ++copy)
    {
        const int fd = OpenLockedLog(std::string(GetBasePath()) + LogName(name, copy));
        if (fd < 0)
            continue;
        fflush(stream);
#ifdef _WIN32
        const bool moved = _chsize_s(fd, 0) == 0 && _dup2(fd, _fileno(stream)) == 0;
        _close(fd);
#else
        const bool moved = ftruncate(fd, 0) == 0 && dup2(fd, fileno(stream)) >= 0;
        close(fd);
#endif
        if (!moved)
            return nullptr;
        clearerr(stream);
        m_logCopy = copy;
        return stream;
    }
    return nullptr;
}

void zulPlatformApp::RedirectStdout()
{
    m_stdoutFile = ReopenOnBaseFile(stdout, "stdout.txt");
}

void zulPlatformApp::RedirectStderr()
{
    m_stderrFile = ReopenOnBaseFile(stderr, "stderr.txt");
}

void zulPlatformApp::TerminateProcess()
{
    fflush(stdout);
    fflush(stderr);
    std::_Exit(3);
}
