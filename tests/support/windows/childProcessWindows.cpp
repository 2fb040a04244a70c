// The Windows child: this executable again, filtered to the running test.
#include "tests/support/childProcess.h"

#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Holds the decimal call index while a child is being started. RunInChild treats a process in
// which it is set as the child.
constexpr const char* kChildVar = "ZULTEST_CHILD_CALL";
// Carries the pipe's write handle as a decimal number. An inherited handle has the same value in
// the child, so the number can be used there directly.
constexpr const char* kOutputVar = "ZULTEST_CHILD_OUTPUT";

// Gives "Suite.Name", the form that --gtest_filter matches, or an empty string when no test is
// running.
std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// The index of this call among the running test's RunInChild calls.
int NextCallIndex()
{
    // The count restarts when the test name changes. The child runs the same test from its start,
    // so the third call gets index 2 in both processes.
    static std::string s_test;
    static int s_index = 0;
    const std::string test = CurrentTestName();
    if (test != s_test)
    {
        s_test = test;
        s_index = 0;
    }
    return s_index++;
}

std::wstring Widen(const std::string& text)
{
    // UTF-8 text never needs more UTF-16 units than it has bytes, so this size is enough. The
    // resize below trims it, down to nothing on failure.
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], (int)out.size());
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

[[noreturn]] void RunHere(const std::function<void()>& fn, HANDLE output)
{
    // The captured output replaces the standard output that the re-run test
    // had so far (the null device), for both the C stream and the handle.
    fflush(stdout);
    const int fd = _open_osfhandle((intptr_t)output, _O_WRONLY | _O_BINARY);
    if (fd >= 0)
        _dup2(fd, 1);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    fn();
    fflush(stdout);
    // Ends the child without returning into the test or running exit handlers, which is why stdout
    // is flushed first. If fn returns, the exit code is 0.
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);
}
} // namespace

namespace zultest
{
int RunInChild(const std::function<void()>& fn, std::string* output)
{
    // Counted before the child check, so that parent and child number their calls alike.
    const int index = NextCallIndex();
    if (const char* target = getenv(kChildVar))
    {
        // The re-run test inside a child: only the chosen call runs.
        if (atoi(target) != index)
            return -1;
        const char* handle = getenv(kOutputVar);
        RunHere(fn,
                handle ? (HANDLE)(intptr_t)_strtoi64(handle, nullptr, 10) : GetStdHandle(STD_OUTPUT_HANDLE));
    }

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    // The child inherits the write end but not the read end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + Widen(CurrentTestName());

    // The child's environment: ours plus the call index and the pipe's handle.
    _putenv_s(kChildVar, std::to_string(index).c_str());
    _putenv_s(kOutputVar, std::to_string((long long)(intptr_t)writeEnd).c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    // Whatever the child prints before the chosen call goes to the null device; RunHere then
    // switches stdout to the pipe.
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi = {};
    fflush(stdout);
    // The null environment argument hands the child this process's current environment, so both
    // variables have to be set by now. If kChildVar stayed set afterwards, the next RunInChild
    // here would take the child branch.
    const BOOL started =
        CreateProcessW(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    _putenv_s(kChildVar, "");
    _putenv_s(kOutputVar, "");
    // While the parent holds a write handle the pipe does not end, and the read loop below would
    // wait forever.
    CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started)
    {
        CloseHandle(readEnd);
        return -1;
    }

    std::string text;
    char buf[512];
    DWORD got = 0;
    // The pipe is drained before the wait, because a child blocked on a full pipe would not exit.
    // ReadFile fails once the last write handle is closed.
    while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0)
        text.append(buf, got);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (output)
        *output = text;
    return (int)code;
}

void SetEnv(const char* name, const char* value)
{
    _putenv_s(name, value);
}

int ProcessId()
{
    return (int)GetCurrentProcessId();
}
} // namespace zultest
