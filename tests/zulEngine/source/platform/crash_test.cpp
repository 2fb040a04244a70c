// Crash reports: a copy of this test program, started from a temporary
// folder, crashes on purpose; the report lands next to that copy.
#include "zulEngine/source/platform/crashReport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
    int status = 0;
    waitpid(pid, &status, 0);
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

TEST(CrashReport, SecondCrashOnTheSameThreadIsNotReported)
{
    zultest::TempDir dir;
    std::string out;
    int status = RunCopy(dir, "twice", out);
    EXPECT_NE(out.find("\nfirst 1\n"), std::string::npos) << out;
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}
