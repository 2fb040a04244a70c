// Crash reports: a copy of this test program, started from a temporary
// folder, crashes on purpose; the report lands next to that copy.
#include "zulEngine/source/platform/crashReport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUL_TEST_MALLOC_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "tests/support/tempDir.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
volatile int* volatile g_badAddress = (int*)0x10;

void WriteToBadAddress(void*)
{
    *g_badAddress = 1;
}

void RaiseFpe(void*)
{
    raise(SIGFPE);
}

// Runs out of stack; the limit is never reached (it keeps the recursion
// from looking endless to the compiler).
volatile int g_depthLimit = 0;
int Deep(int depth)
{
    volatile char pad[256];
    pad[0] = (char)depth;
    if (g_depthLimit && depth > g_depthLimit)
        return 0;
    return Deep(depth + 1) + pad[0];
}

// The stack runs out inside malloc. With the sanitizer's allocation hook the
// recursion runs within the allocation itself, and an allocation made before
// the report is whole (by the fault handler) ends the child with 11: with the
// allocator's lock held by the faulting call, it would wait forever. (The
// sanitizer's own stack bookkeeping allocates when the handler jumps out,
// after the report: that one is let through.)
#if ZUL_TEST_MALLOC_HOOKS
bool g_armed = false;
bool g_inAllocation = false;
char g_reportPath[4096];

bool ReportIsWhole()
{
    static const char end[] = "===== [end of CRASHLOG.TXT] =====\r\n";
    const size_t length = sizeof(end) - 1;
    const int fd = open(g_reportPath, O_RDONLY);
    if (fd < 0)
        return false;
    char tail[sizeof(end)];
    const off_t size = lseek(fd, 0, SEEK_END);
    const bool whole = size >= (off_t)length &&
                       pread(fd, tail, length, size - (off_t)length) == (ssize_t)length &&
                       memcmp(tail, end, length) == 0;
    close(fd);
    return whole;
}

void OnMalloc(const volatile void*, size_t)
{
    if (g_inAllocation)
    {
        // Not _exit: the sanitizer prepares for a call that does not return
        // by querying the stack, which allocates again.
        if (!ReportIsWhole())
            syscall(SYS_exit_group, 11);
        g_inAllocation = false;
        return;
    }
    if (!g_armed)
        return;
    g_armed = false;
    g_inAllocation = true;
    Deep(0);
}
void OnFree(const volatile void*) {}

void OverflowInsideMalloc(void*)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    snprintf(g_reportPath, sizeof(g_reportPath), "%s/CRASHLOG.TXT", exe.substr(0, exe.rfind('/')).c_str());
    __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    g_armed = true;
    void* volatile block = malloc(16);
    free(block);
}
#else
int DeepAllocating(int depth)
{
    void* volatile block = malloc(64);
    const int rest = g_depthLimit && depth > g_depthLimit ? 0 : DeepAllocating(depth + 1);
    free(block);
    return rest;
}

void OverflowInsideMalloc(void*)
{
    DeepAllocating(0);
}
#endif

// Holds stdout's lock (the log's) for good once started.
std::atomic<bool> g_logLocked{false};
void HoldTheLogForGood()
{
    flockfile(stdout);
    g_logLocked = true;
    for (;;)
        pause();
}

// Faults while holding a lock that the way out then waits for.
std::mutex g_heldByTheFault;
void FaultHoldingALock(void*)
{
    g_heldByTheFault.lock();
    WriteToBadAddress(nullptr);
}

int CrashingMain(int, char**)
{
    WriteToBadAddress(nullptr);
    return 0;
}

// Runs this program's copy in dir with the child test selected; returns the
// wait status and the child's standard output.
int RunCopy(const zultest::TempDir& dir, const char* mode, std::string& out)
{
    std::string exe = dir.File("crashprobe");
    std::filesystem::copy_file("/proc/self/exe", exe, std::filesystem::copy_options::overwrite_existing);
    std::string outFile = dir.File("child_stdout");
    pid_t pid = fork();
    if (pid == 0)
    {
        setenv("ZUL_CRASH_CHILD", mode, 1);
        freopen(outFile.c_str(), "w", stdout);
        execl(exe.c_str(), exe.c_str(), "--gtest_filter=CrashChild.Run", (char*)nullptr);
        _exit(100);
    }
    // A handler that hangs must fail the test, not stall it: after a minute
    // the child is killed and the status is -1.
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited)
    {
        if (waited == 1200)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        usleep(50 * 1000);
    }
    out = dir.Read("child_stdout");
    return status;
}
} // namespace

// The crashing side; does nothing unless started by the tests below.
TEST(CrashChild, Run)
{
    const char* mode = getenv("ZUL_CRASH_CHILD");
    if (!mode)
        GTEST_SKIP();
    std::string m = mode;
    if (m == "main")
        zulPlatform::RunMainWithCrashReport(&CrashingMain, 0, nullptr);
    else if (m == "fpe")
        _exit(zulPlatform::RunWithCrashReport(&RaiseFpe, nullptr) ? 7 : 8);
    else if (m == "malloc")
        _exit(zulPlatform::RunWithCrashReport(&OverflowInsideMalloc, nullptr) ? 7 : 8);
    else if (m == "loglock")
    {
        std::thread(&HoldTheLogForGood).detach();
        while (!g_logLocked)
            usleep(1000);
        _exit(zulPlatform::RunWithCrashReport(&WriteToBadAddress, nullptr) ? 7 : 8);
    }
    else if (m == "aftermath")
    {
        if (zulPlatform::RunWithCrashReport(&FaultHoldingALock, nullptr))
            g_heldByTheFault.lock();
        _exit(8);
    }
    else if (m == "twice")
    {
        bool first = zulPlatform::RunWithCrashReport(&WriteToBadAddress, nullptr);
        fprintf(stdout, "first %d\n", first);
        fflush(stdout);
        zulPlatform::RunWithCrashReport(&WriteToBadAddress, nullptr);
    }
    _exit(9);
}

TEST(CrashReport, AccessViolationInMainWritesTheReportThenTheFatalError)
{
    zultest::TempDir dir;
    std::string out;
    int status = RunCopy(dir, "main", out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(out.find("(no minidump on this platform)"), std::string::npos) << out;
    EXPECT_NE(out.find("Exception caught in main: see CRASHLOG.TXT for info\n"), std::string::npos) << out;

    const std::string log = dir.Read("CRASHLOG.TXT");
    ASSERT_FALSE(log.empty());
    const std::string head =
        "IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n"
        "crashprobe caused an Access Violation Exception (0xc0000005)\r\nin module crashprobe at ";
    EXPECT_EQ(log.rfind(head, 0), 0u) << log.substr(0, 300);
    const char* expected[] = {
        "\r\n\r\nEngine version: 3.9\r\nGame version: 1.2.16\r\n\r\nError occurred at ",
        "Access violation at 0000000000000010. The memory could not be written.\r\n",
        "\r\nContext:\r\nSegCs:        0x",
        "\r\nR15: 0x",
        "\r\nBytes at CS:IP:\r\n",
        "\r\n\r\nBacktrace:\r\n",
        "\r\nStack:\r\n0x",
        "\r\n===== [end of CRASHLOG.TXT] =====\r\n",
    };
    size_t at = 0;
    for (const char* piece : expected)
    {
        size_t found = log.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_TRUE(std::regex_search(
        log, std::regex("Error occurred at \\d+/\\d+/\\d{4} \\d\\d:\\d\\d:\\d[02468]\\.\r\n")));
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\nOperating system: \\d+\\.\\d+\\.\\d+\r\n")));
    // The backtrace names frames, the stack dump holds rows of words; the
    // report (longer than its 8 KB buffer when the stack is deep) is whole.
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\nBacktrace:\r\n([0-9a-f]{16}\r\n)+")));
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\nStack:\r\n0x[0-9a-f]{16}: [0-9a-f]{16} ")))
        << log.substr(log.find("Stack:"), 300);
    const std::string end = "===== [end of CRASHLOG.TXT] =====\r\n";
    EXPECT_EQ(log.size() - log.rfind(end), end.size());
}

TEST(CrashReport, UnmappedSignalIsAnUnknownException)
{
    zultest::TempDir dir;
    std::string out;
    int status = RunCopy(dir, "fpe", out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    const std::string log = dir.Read("CRASHLOG.TXT");
    EXPECT_NE(log.find("crashprobe caused an Unknown Exception (0x00000000)"), std::string::npos)
        << log.substr(0, 300);
    EXPECT_EQ(log.find("Access violation at"), std::string::npos);
}

// The handler allocates nothing and takes no lock: a fault inside the
// allocator still ends with the whole report.
TEST(CrashReport, StackOverflowInsideMallocIsReported)
{
    zultest::TempDir dir;
    std::string out;
    int status = RunCopy(dir, "malloc", out);
    ASSERT_NE(status, -1) << "the crash handler hung";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 11) << "the crash handler allocated";
    EXPECT_EQ(WEXITSTATUS(status), 7);
    const std::string log = dir.Read("CRASHLOG.TXT");
    EXPECT_NE(log.find("crashprobe caused a Stack Overflow Exception (0xc00000fd)\r\nin module "),
              std::string::npos)
        << log.substr(0, 300);
    // The stack pointer may lie in the guard page itself: the rows or
    // "Could not access stack." then.
    EXPECT_NE(log.find("\r\nStack:\r\n"), std::string::npos);
    const std::string end = "===== [end of CRASHLOG.TXT] =====\r\n";
    EXPECT_EQ(log.size() - log.rfind(end), end.size());
}

// The way out of a reported crash waits for no lock: another thread holding
// the log's (stdout's) lock does not keep the crash's log line back, and a
// lock the crashed code held ends the process with the fatal error's code
// within seconds instead of hanging it.
TEST(CrashReport, TheWayOutOfACrashWaitsForNoLock)
{
    {
        zultest::TempDir dir;
        std::string out;
        const int status = RunCopy(dir, "loglock", out);
        ASSERT_NE(status, -1) << "the crash's way out waited for the log";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 7);
        EXPECT_NE(out.find("Crash report written to "), std::string::npos) << out;
        EXPECT_NE(out.find("CRASHLOG.TXT (no minidump on this platform)\n"), std::string::npos) << out;
        EXPECT_NE(dir.Read("CRASHLOG.TXT").find("===== [end of CRASHLOG.TXT] ====="), std::string::npos);
    }
    {
        zultest::TempDir dir;
        std::string out;
        const int status = RunCopy(dir, "aftermath", out);
        ASSERT_NE(status, -1) << "the crash's way out hung";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_NE(dir.Read("CRASHLOG.TXT").find("===== [end of CRASHLOG.TXT] ====="), std::string::npos);
    }
}

TEST(CrashReport, SecondCrashOnTheSameThreadIsNotReported)
{
    zultest::TempDir dir;
    std::string out;
    int status = RunCopy(dir, "twice", out);
    EXPECT_NE(out.find("\nfirst 1\n"), std::string::npos) << out;
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}
