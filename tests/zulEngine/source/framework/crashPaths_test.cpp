// Crashes on the engine's own threads: a job and a tic of the game thread
// write to a bad address in a copy of this test program started from a
// temporary folder (the report lands next to the program); the crash report
// is written and the main thread ends the process with the fatal error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_testEnv.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/jobSystem.h"

namespace
{
zulPlatformApp* const g_liveApp = zulPlatform::cApp;
volatile int* volatile g_badAddress = (int*)0x10;

void CrashingJob(void*)
{
    *g_badAddress = 1;
}

void CrashJobThread()
{
    Cvar_Set("jobs_concurrentThreads", "2");
    zul::cJobSystem->Init();
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("crashing", 4, 1, true);
    batch->AddJob(&CrashingJob, nullptr, 0);
    batch->Dispatch();
    for (;;) // the worker's crash ends the process
        zulPlatform::cThread->Yield();
}

void CrashGameThread()
{
    enginetest::ScopedEngineDoubles doubles;
    zulPlatform::cApp = g_liveApp;
    zul::cRenderCommands->Init();
    zulEngineLocal engine;
    zul::cEngine = &engine;
    doubles.game.engine = &engine;
    doubles.game.onTick = []
    {
        static int tics = 0;
        if (++tics == 3)
            *g_badAddress = 1;
    };
    Cvar_Set("r_gameThreadRenderCommands", "1");
    engine.RunBegin();
    enginetest::RunFor(engine, doubles.timer, 1000.0, 1.0);
    _exit(9); // not reached: the crash is fatal
}

// Runs this program's copy in dir with the child test selected; returns the
// wait status and the child's standard output and error.
int RunCopy(const zultest::TempDir& dir, const char* mode, std::string& out)
{
    const std::string exe = dir.File("crashpaths");
    std::filesystem::copy_file("/proc/self/exe", exe, std::filesystem::copy_options::overwrite_existing);
    const std::string outFile = dir.File("child_output");
    pid_t pid = fork();
    if (pid == 0)
    {
        setenv("ZUL_CRASH_PATH_CHILD", mode, 1);
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        freopen(outFile.c_str(), "w", stdout);
        dup2(fileno(stdout), fileno(stderr));
        execl(exe.c_str(), exe.c_str(), "--gtest_filter=CrashPathChild.Run", (char*)nullptr);
        _exit(100);
    }
    // A child that has not ended after two minutes has hung: it is stopped
    // and reported (status -1) with its output, rather than left spinning
    // after the test run's timeout.
    int status = 0;
    for (int waited = 0;; waited += 100)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (waited >= 120000)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        usleep(100 * 1000);
    }
    out = dir.Read("child_output");
    return status;
}
} // namespace

// The crashing side; does nothing unless started by the tests below.
TEST(CrashPathChild, Run)
{
    const char* mode = getenv("ZUL_CRASH_PATH_CHILD");
    if (!mode)
        GTEST_SKIP();
    if (std::string(mode) == "job")
        CrashJobThread();
    else
        CrashGameThread();
    _exit(9);
}

TEST(CrashPaths, CrashingJobWritesTheReportAndIsFatal)
{
    struct Case
    {
        const char* mode;
        const char* message;
    } cases[] = {
        {"job", "zulJobThread crashed, exiting. See CRASHLOG.TXT/ulmaren.dmp for information."},
        {"game", "Game thread crashed, exiting. See CRASHLOG.TXT/ulmaren.dmp for information."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        zultest::TempDir dir;
        std::string out;
        const int status = RunCopy(dir, c.mode, out);
        ASSERT_NE(status, -1) << "the crashing copy hung\n" << out;
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 3) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        const std::string log = dir.Read("CRASHLOG.TXT");
        EXPECT_NE(log.find("crashpaths caused an Access Violation Exception (0xc0000005)"), std::string::npos)
            << log.substr(0, 300);
    }
}
