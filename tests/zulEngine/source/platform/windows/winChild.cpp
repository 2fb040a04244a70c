/*
 * Splits a test across two processes: the parent half names an action in environment variables,
 * starts the executable and collects its exit code and output. The child half reads those
 * variables inside a single test, performs the action and reports through "<<NAME value>>" markers
 * on standard output, which the parent picks apart afterwards. The environment is shared by the
 * whole process, so it is set just before the launch and cleared right after.
 */
#include "tests/zulEngine/source/platform/windows/winChild.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/crashReport.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/platform/windows/platformFileWindows.h"
#include "zulEngine/source/platform/windows/processWindows.h"

namespace wintest
{
std::string SelfPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return zulPlatformFileWindows::FromWide(path);
}

ChildResult RunSelf(const std::string& action, const std::string& exe, const std::string& extraEnv)
{
    const std::string path = exe.empty() ? SelfPath() : exe;
    SetEnvironmentVariableW(L"ZUL_WIN_CHILD", zulPlatformFileWindows::ToWidePath(action.c_str()).c_str());
    if (!extraEnv.empty())
        SetEnvironmentVariableW(L"ZUL_WIN_CHILD_ARG",
                                zulPlatformFileWindows::ToWidePath(extraEnv.c_str()).c_str());
    const char* argv[] = {path.c_str(), "--gtest_filter=WinChild.Run", nullptr};
    ChildResult result;
    result.started = zulPlatformProcessWindows::RunChild(argv, result.output, false, &result.exitCode);
    // The argument variable is written only when extraEnv is non-empty, so without this clearing a
    // later child would inherit the previous call's value.
    SetEnvironmentVariableW(L"ZUL_WIN_CHILD", nullptr);
    SetEnvironmentVariableW(L"ZUL_WIN_CHILD_ARG", nullptr);
    return result;
}

// Finds the first marker only. For "<<RETURNED 5>>" and name "RETURNED", the opening is 11
// characters and ">>" is at 12, so one character, "5", is returned. A marker cut off before its
// ">>" also gives an empty string, and a value containing ">>" ends there.
std::string Between(const std::string& output, const std::string& name)
{
    const std::string open = "<<" + name + " ";
    const size_t start = output.find(open);
    if (start == std::string::npos)
        return std::string();
    const size_t end = output.find(">>", start);
    if (end == std::string::npos)
        return std::string();
    return output.substr(start + open.size(), end - start - open.size());
}
} // namespace wintest

namespace
{
std::string ChildArg()
{
    const char* arg = getenv("ZUL_WIN_CHILD_ARG");
    return arg ? arg : "";
}

// Prints the child's own command-line arguments after the program name and
// the gtest filter, one per marker.
void PrintArguments()
{
    int count = 0;
    // A test body has no argv, so the process's own command line is split again, in wide
    // characters.
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i)
    {
        const std::string arg = zulPlatformFileWindows::FromWide(args[i]);
        // A prefix test: rfind from position 0 can match only at the start.
        if (arg.rfind("--gtest", 0) == 0)
            continue;
        printf("<<ARG %s>>\n", arg.c_str());
    }
    // The argument array and its strings are one allocation, released once.
    LocalFree(args);
}

__attribute__((noinline)) void WriteThroughNull(void*)
{
    volatile int* p = nullptr;
    *p = 42;
}

// Through a volatile pointer: a plain null store is undefined, and the
// optimiser may drop the whole call.
volatile int* volatile g_nullTarget = nullptr;

int CrashingMain(int, char**)
{
    *g_nullTarget = 42;
    return 0;
}

// The module handle is the load address, and e_lfanew leads from it to the headers holding the
// image size. A base of 0x140000000 and a size of 0x5000 print "140000000 140005000"; the end is
// exclusive.
void PrintImageRange()
{
    const unsigned char* base = (const unsigned char*)GetModuleHandleW(nullptr);
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    printf("<<IMAGE %llx %llx>>\n", (unsigned long long)base,
           (unsigned long long)(base + nt->OptionalHeader.SizeOfImage));
}
} // namespace

// The child's entry; skipped in a normal run.
TEST(WinChild, Run)
{
    const char* action = getenv("ZUL_WIN_CHILD");
    if (!action)
        GTEST_SKIP() << "only run as a child";
    const std::string what = action;
    if (what == "args")
    {
        PrintArguments();
        // ExitProcess skips the C runtime's normal exit, so buffered output must be flushed first,
        // here and in the branches below.
        fflush(stdout);
        ExitProcess(7);
    }
    if (what == "crash")
    {
        const bool crashed = zulPlatform::RunWithCrashReport(&WriteThroughNull, nullptr);
        printf("<<CRASHED %d>>\n", crashed ? 1 : 0);
        fflush(stdout);
        ExitProcess(crashed ? 0 : 1);
    }
    if (what == "main")
    {
        // The program's entry wrapper: the report, then the fatal error.
        const int result = zulPlatform::RunMainWithCrashReport(&CrashingMain, 0, nullptr);
        printf("<<RETURNED %d>>\n", result);
        fflush(stdout);
        ExitProcess(0);
    }
    if (what == "assert")
    {
        Cvar_Set("zf_basepath", ChildArg().c_str());
        PrintImageRange();
        // Flushed before the assertion, which may end the process; the RETURNED marker appears
        // only if the call comes back.
        fflush(stdout);
        zul::AssertFailed("1 == 2", __FILE__, __LINE__);
        printf("<<RETURNED 1>>\n");
        fflush(stdout);
        ExitProcess(0);
    }
    if (what == "console" || what == "noconsole")
    {
        // Standard output is the parent's pipe: with -stdout the console
        // writes its lines there.
        static char program[] = "vantor", option[] = "-stdout";
        static char* args[] = {program, option, nullptr};
        // A count of 1 hides the option from the "noconsole" case.
        zulPlatform::cApp->SetArgs(what == "console" ? 2 : 1, args);
        zulPlatform::cConsole->Init();
        printf("<<ACTIVE %d>>\n<<STDOUT %d>>\n", zulPlatform::cConsole->IsActive() ? 1 : 0,
               zulPlatform::cConsole->UsesStdout() ? 1 : 0);
        fflush(stdout);
        const char line[] = "<<CONSOLE hello>>\n";
        zulPlatform::cConsole->Write(line, sizeof(line) - 1);
        fflush(stdout);
        ExitProcess(0);
    }
    if (what == "terminate")
    {
        zulPlatform::cApp->DebugOutput("<<DEBUG seen>>\n");
        zulPlatform::cApp->TerminateProcess();
        printf("<<RETURNED 1>>\n");
        fflush(stdout);
        ExitProcess(0);
    }
    FAIL() << "unknown child action " << what;
}
