// The platform application: messages and their console lines, the log line,
// the command line, the fatal error, the boxes and the start-up sequence.
#include "zulEngine/source/common/platformApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "nativePlatformApp.h"

namespace
{
// Runs the platform application against a scratch folder, with a recording console and a test
// engine that the fixture installs in the globals. Messages reach RecordLine as coloured lines and
// DebugOutput as log text. With record true that text is kept in logged; with it false it goes on
// to the base class, as tests reading a child's output or stdout.txt need. Cases that end the
// process run in a child, whose changes to memory the parent never sees, so results come back as
// exit codes, captured output or files in dir.
class TestApp : public zultest::NativePlatformApp
{
public:
    std::string base;
    std::string logged;
    bool record = true;
    const char* GetBasePath() override { return base.c_str(); }
    void DebugOutput(const char* text) override
    {
        if (record)
            logged += text;
        else
            zultest::NativePlatformApp::DebugOutput(text);
    }
    const std::string& UserPathField() const { return m_userPath; }
};

class TestEngine : public zulEngine
{
public:
    std::function<void()> init, run;
    void Init() override
    {
        // Calling an empty std::function throws, and Main would turn that into a fatal error, so a
        // test may leave init or run unset.
        if (init)
            init();
    }
    void Run() override
    {
        if (run)
            run();
    }
    void Quit() override {}
    void Shutdown() override {}
};

struct ConsoleLine
{
    zulColor colour;
    std::string text;
};
// Global because the console sink is a plain function pointer and cannot carry a reference to the
// fixture. The vector has no lock, so it must be filled from one thread at a time.
std::vector<ConsoleLine> g_lines;

void RecordLine(zulColor colour, const char* line)
{
    g_lines.push_back({colour, line});
}

bool SameColour(zulColor a, zulColor b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class PlatformAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        // Points the application at the scratch folder, which is where the start-up tests look for
        // stdout.txt and stderr.txt.
        app.base = dir.Path() + "/";
        g_lines.clear();
        zulPlatform::SetConsolePrintLine(&RecordLine);
        m_oldEngine = zul::cEngine;
        zul::cEngine = &engine;
    }
    void TearDown() override
    {
        zulPlatform::SetConsolePrintLine(nullptr);
        zulPlatform::cApp = m_oldApp;
        zul::cEngine = m_oldEngine;
        // The variable is global, so a test that switched it on would otherwise leave DPrintf
        // active for the next one.
        developer.Set("0");
    }
    void SetArgs(std::vector<const char*> args)
    {
        // Held in the fixture so that the pointer array outlives this call; the next SetArgs
        // replaces it.
        m_args.assign(args.begin(), args.end());
        app.SetArgs((int)m_args.size(), (char**)m_args.data());
    }

    zultest::TempDir dir;
    TestApp app;
    TestEngine engine;
    std::vector<const char*> m_args;

private:
    zulPlatformApp* m_oldApp = nullptr;
    zulEngine* m_oldEngine = nullptr;
};

TEST_F(PlatformAppTest, CheckParmMatchesWholeArgumentsIgnoringCase)
{
    SetArgs({"prog", "-USERPATH", "dir", "-window", "-stdout"});
    struct
    {
        const char* text;
        // The expected position in the argument list. 0 means not found, which is why "prog",
        // itself at position 0, also expects 0.
        int index;
    } cases[] = {{"-userpath", 1}, {"-UserPath", 1}, {"-window", 3}, {"-stdout", 4}, {"-user", 0},
                 {"-windows", 0},  {"prog", 0},      {"dir", 2},     {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(app.CheckParm(c.text), c.index) << c.text;
}

TEST_F(PlatformAppTest, PrintfSplitsIntoConsoleLinesAndLogsWholeText)
{
    const std::string long600(600, 'x');
    const std::string long1022(1022, 'y');
    struct
    {
        std::string message;
        // A console line holds at most 511 characters: 600 splits into 511 + 89, and 1022 into 511
        // + 511 with no empty third line. A final newline adds no line either, yet an empty
        // message still prints one empty line.
        std::vector<std::string> lines;
    } cases[] = {
        {long600, {std::string(511, 'x'), std::string(89, 'x')}},
        {long1022, {std::string(511, 'y'), std::string(511, 'y')}},
        {"first\nsecond", {"first", "second"}},
        {"one line\n", {"one line"}},
        {"", {""}},
        {"a\n\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases)
    {
        g_lines.clear();
        app.logged.clear();
        app.Printf("%s", c.message.c_str());
        std::vector<std::string> got;
        for (const auto& l : g_lines)
        {
            got.push_back(l.text);
            EXPECT_TRUE(SameColour(l.colour, zulColors::White));
        }
        EXPECT_EQ(got, c.lines) << c.message.size();
        // The log gets the text once, whole, after the time prefix, as one
        // line: a message without its newline is given one.
        ASSERT_GE(app.logged.size(), 10u);
        std::string line = c.message;
        if (line.empty() || line.back() != '\n')
            line += '\n';
        // A log line has at most 1023 characters, 10 of them the prefix "HH:MM:SS: ", which leaves
        // 1013 with the newline. The 1022-character message is therefore cut to 1012 characters
        // plus '\n', while the 600-character one passes whole.
        if (line.size() > 1023 - 10)
            line = line.substr(0, 1023 - 10 - 1) + '\n';
        EXPECT_EQ(app.logged.substr(10), line);
    }
}

TEST_F(PlatformAppTest, MessageColours)
{
    app.Warning("careful %d\n", 1);
    app.CPrintf(zulColor{1, 2, 3, 4}, "custom");
    // DPrintf prints nothing while developer is 0, so the third line depends on this.
    developer.Set("1");
    app.DPrintf("dev %s", "on");
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0].text, "careful 1");
    EXPECT_TRUE(SameColour(g_lines[0].colour, zulColor{255, 255, 0, 255}));
    EXPECT_TRUE(SameColour(g_lines[1].colour, zulColor{1, 2, 3, 4}));
    EXPECT_EQ(g_lines[2].text, "dev on");
    EXPECT_TRUE(SameColour(g_lines[2].colour, zulColor{224, 224, 224, 255}));
}

TEST_F(PlatformAppTest, DPrintfWithoutDeveloperProducesNothing)
{
    developer.Set("0");
    app.DPrintf("hidden %d\n", 3);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(app.logged, "");
}

TEST_F(PlatformAppTest, LogLineHasTimePrefixAndIsCut)
{
    app.LogLine("hello %s\n", "there");
    // The seconds pattern goes beyond 59 so that a leap second, written as 60, still matches.
    EXPECT_TRUE(std::regex_match(app.logged, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]: hello there\n")))
        << app.logged;
    app.logged.clear();
    // The cut keeps room for the newline: 10 characters of prefix, 1012 of text and '\n' make
    // 1023.
    app.LogLine("%s", std::string(5000, 'z').c_str());
    EXPECT_EQ(app.logged.size(), 1023u);
    EXPECT_EQ(app.logged.back(), '\n');
    // A message without its newline does not glue the next one to it.
    app.logged.clear();
    app.LogLine("first");
    app.LogLine("second\n");
    EXPECT_TRUE(std::regex_match(app.logged, std::regex("[0-9:]{8}: first\n[0-9:]{8}: second\n")))
        << app.logged;
}

TEST_F(PlatformAppTest, MessagesFromManyThreadsKeepTheirText)
{
    // RecordLine appends to an unlocked vector, which four threads must not do at once.
    zulPlatform::SetConsolePrintLine(nullptr);
    std::vector<std::string> logs(4);
    // Each thread checks what its own Printf formatted reached the log whole.
    static thread_local std::string* mine = nullptr;
    struct ThreadApp : TestApp
    {
        // Runs on the thread that called Printf, so mine selects that thread's own log. If threads
        // shared a format buffer, one thread's text would turn up in another's log.
        void DebugOutput(const char* text) override { *mine += text; }
    } threadApp;
    zulPlatform::cApp = &threadApp;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &logs, &threadApp]
            {
                // Must come before the first Printf, since mine starts out null in each new
                // thread.
                mine = &logs[t];
                for (int i = 0; i < 200; ++i)
                    threadApp.Printf("thread %d message %d %s\n", t, i,
                                     std::string(100, (char)('a' + t)).c_str());
            });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
    {
        // Message 199 is the last of the 200, so finding it shows that the thread's output arrived
        // to the end.
        std::string expected =
            "thread " + std::to_string(t) + " message 199 " + std::string(100, (char)('a' + t));
        EXPECT_NE(logs[t].find(expected), std::string::npos);
        // Searches for 100 copies of the next thread's letter; the remainder makes thread 3 look
        // for 'a', the letter of thread 0.
        EXPECT_EQ(logs[t].find(std::string(1, (char)('a' + (t + 1) % 4)) +
                               std::string(99, (char)('a' + (t + 1) % 4))),
                  std::string::npos);
    }
}

TEST_F(PlatformAppTest, ErrorEndsWithExitCode3AfterLoggingTheBox)
{
    // The process that calls Error ends, and a recorded string would end with it, so the text must
    // go to the real output.
    app.record = false;
    // The exit test matches its pattern against the child's stderr, so this covers the "Error - "
    // line there; the log line and the box are checked through the second child.
    EXPECT_EXIT(app.Error("zulFoo::Bar - broken %d\n", 7), ::testing::ExitedWithCode(3),
                "Error - zulFoo::Bar - broken 7");
    std::string out;
    EXPECT_EQ(zultest::RunInChild([&] { app.Error("fatal text"); }, &out), 3);
    EXPECT_NE(out.find(": fatal text"), std::string::npos) << out;
    EXPECT_NE(out.find("Message box \"Error\" (headless, answered \"OK\"): fatal text"), std::string::npos)
        << out;
}

static void ThrowingFatal(const char* message)
{
    // Leaves Error by an exception, so the process survives and the test can look at the message.
    throw std::runtime_error(message);
}

TEST_F(PlatformAppTest, FatalErrorHandlerDoubleSeesTheMessage)
{
    auto old = zulPlatform::SetFatalErrorHandler(&ThrowingFatal);
    try
    {
        app.Error("zulFoo::Bar - %s", "why");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // The handler receives the formatted text alone, without the "Error - " put before it on
        // stderr.
        EXPECT_STREQ(e.what(), "zulFoo::Bar - why");
    }
    zulPlatform::SetFatalErrorHandler(old);
}

TEST_F(PlatformAppTest, BoxesAnswerTheirDefaultsHeadless)
{
    // 0 stands for Yes here, as the logged answer confirms.
    EXPECT_EQ(app.AskYesNo("Overwrite %s?", "file"), 0);
    EXPECT_NE(app.logged.find("Message box \"Info\" (headless, answered \"Yes\"): Overwrite file?"),
              std::string::npos);
    // No window yet: no box at all.
    const char* texts[] = {"Exit", "Continue"};
    // The result -2 lies outside the button indexes 0 and 1, so it cannot be mistaken for an
    // answer, not even for the default button 0.
    EXPECT_EQ(app.ShowMessageBox(ZUL_MESSAGEBOX_ERROR, "t", "m", 2, texts, 0), -2);
}

TEST_F(PlatformAppTest, RestartRequests)
{
    struct VideoApp : TestApp
    {
        int inits = 0;
        bool InitVideo() override
        {
            ++inits;
            // Clears both requests itself, which is why neither is pending when the test checks at
            // the end.
            m_videoRestart = m_rhiRestart = false;
            return true;
        }
    } video;
    zulPlatform::cApp = &video;
    // With nothing requested the check must not initialise video.
    video.CheckVideoRestart();
    EXPECT_EQ(video.inits, 0);

    // With both requests pending the video restart wins: one InitVideo call, one line about the
    // dropped RHI request and one announcing the restart.
    video.Restart();
    video.RestartRHI();
    g_lines.clear();
    video.CheckVideoRestart();
    EXPECT_EQ(video.inits, 1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].text, "zulPlatformApp::CheckVideoRestart: Both video and RHI has been requested. "
                               "Aborting RHI restart request");
    EXPECT_EQ(g_lines[1].text, "-----------RESTARTING VIDEO-----------");
    EXPECT_FALSE(video.IsVideoRestartRequested());
    EXPECT_FALSE(video.IsRHIRestartRequested());
}

// --- Start-up: each case runs Main in a child, which ends the process.

TEST_F(PlatformAppTest, MainRedirectsStreamsAndRunsTheEngine)
{
    app.record = false;
    std::string order;
    engine.init = [&] { order += "init;"; };
    engine.run = [&]
    {
        order += "run;";
        // The child's copy of order is lost when it exits, so it is written to a file for the
        // parent to read.
        FILE* f = fopen((dir.Path() + "/order").c_str(), "w");
        fputs(order.c_str(), f);
        fclose(f);
    };
    SetArgs({"prog", "-USERPATH", "/some/where"});
    std::string out;
    EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }, &out), 0);
    // Nothing reaches the captured output because the log has gone to stdout.txt.
    EXPECT_EQ(out, "");
    EXPECT_EQ(dir.Read("order"), "init;run;");
    std::string log = dir.ReadText("stdout.txt");
    EXPECT_TRUE(
        std::regex_search(log, std::regex("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2}: Running game session\n")))
        << log;
    EXPECT_TRUE(dir.Exists("stderr.txt"));
}

TEST_F(PlatformAppTest, MainWithStdoutOnAPipeKeepsItAndDropsTheTime)
{
    app.record = false;
    SetArgs({"prog", "-stdout"});
    std::string out;
    EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }, &out), 0);
    // Log lines reach the pipe unchanged, without the time prefix.
    EXPECT_NE(out.find("Running game session\n"), std::string::npos) << out;
    // Stdout is a pipe here, so whoever reads it gets bare messages; stderr still goes to its
    // file.
    EXPECT_FALSE(std::regex_search(out, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}: "))) << out;
    EXPECT_FALSE(dir.Exists("stdout.txt"));
    EXPECT_TRUE(dir.Exists("stderr.txt"));
}

TEST_F(PlatformAppTest, MainWithStdoutOnAFileLogsToStdoutTxt)
{
    app.record = false;
    SetArgs({"prog", "-stdout"});
    std::string file = dir.File("redirected");
    EXPECT_EQ(zultest::RunInChild(
                  [&]
                  {
                      // Done inside the child, before Main looks at stdout, so the parent's own
                      // stdout is untouched.
                      freopen(file.c_str(), "w", stdout);
                      app.Main(app.Argc(), app.Argv());
                  }),
              0);
    // With stdout on a regular file, -stdout does not keep the stream there: the file stays empty
    // and stdout.txt gets the log, time prefix included.
    EXPECT_EQ(dir.Read("redirected"), "");
    EXPECT_NE(dir.ReadText("stdout.txt").find(": Running game session\n"), std::string::npos);
}

#ifndef _WIN32
// A second copy started from the same folder while the first runs (here
// from inside the first's run, as a player starts it twice) writes its own
// numbered logs; the first copy's log is neither emptied nor written to by
// the second. Once both have ended, a new start takes the plain names again.
// (A nested child is a fork; the Windows re-run of a test cannot nest.)
TEST_F(PlatformAppTest, SecondRunningCopyLogsToItsOwnFiles)
{
    app.record = false;
    SetArgs({"prog"});
    engine.run = [&]
    {
        app.Printf("first copy before\n");
        TestEngine second;
        second.run = [&] { app.Printf("second copy\n"); };
        // The nested Main runs whatever engine is installed. With the first engine still in place
        // it would enter this same function again and start copy after copy.
        zul::cEngine = &second;
        const int code = zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); });
        // Puts the first engine back before its own run continues, since second is about to go out
        // of scope.
        zul::cEngine = &engine;
        app.Printf("first copy after, the second ended with %d\n", code);
    };
    EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }), 0);
    const std::string first = dir.ReadText("stdout.txt");
    EXPECT_NE(first.find(": first copy before\n"), std::string::npos) << first;
    EXPECT_NE(first.find(": first copy after, the second ended with 0\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("second copy"), std::string::npos) << first;
    ASSERT_TRUE(dir.Exists("stdout2.txt"));
    EXPECT_NE(dir.ReadText("stdout2.txt").find(": second copy\n"), std::string::npos);
    EXPECT_TRUE(dir.Exists("stderr2.txt"));

    engine.run = [&] { app.Printf("a later start\n"); };
    EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }), 0);
    const std::string later = dir.ReadText("stdout.txt");
    EXPECT_NE(later.find(": a later start\n"), std::string::npos) << later;
    // The plain log is started afresh once no running copy holds it, so the text of the earlier
    // run is gone.
    EXPECT_EQ(later.find("first copy"), std::string::npos) << later;
}
#endif

// A -userpath without a folder (none, an option, an empty name) leaves the
// default folder in use, and says so.
TEST_F(PlatformAppTest, MainReadsUserPath)
{
    struct
    {
        std::vector<const char*> args;
        std::string expected;
        // Whether the log must carry the notice. Leaving the option out altogether is no mistake,
        // so the last case expects none.
        bool warned;
    } cases[] = {
        {{"prog", "-USERPATH", "/users/me"}, "/users/me", false},
        {{"prog", "-userpath"}, "", true},
        {{"prog", "-userpath", "-window"}, "", true},
        {{"prog", "-userpath", ""}, "", true},
        {{"prog"}, "", false},
    };
    for (const auto& c : cases)
    {
        // Labels a failure with the quoted third argument, or with the argument count when there
        // are fewer than three.
        SCOPED_TRACE(c.args.size() > 2 ? std::string("\"") + c.args[2] + "\""
                                       : std::to_string(c.args.size()));
        SetArgs(c.args);
        // The child starts with what logged holds at this point, so a notice kept from earlier
        // would count against this case.
        app.logged.clear();
        // Runs in the child after Main has read the arguments, and saves the path and the recorded
        // log to files for the parent.
        engine.run = [&]
        {
            FILE* f = fopen((dir.Path() + "/userpath").c_str(), "w");
            fputs(app.UserPathField().c_str(), f);
            fclose(f);
            f = fopen((dir.Path() + "/log").c_str(), "w");
            fputs(app.logged.c_str(), f);
            fclose(f);
        };
        EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }), 0);
        EXPECT_EQ(dir.Read("userpath"), c.expected);
        const std::string log = dir.Read("log");
        // Compares found with expected, so a notice that appears without cause fails as well as a
        // missing one.
        EXPECT_EQ(log.find("-userpath is given no folder; the default user folder is used") !=
                      std::string::npos,
                  c.warned)
            << log;
    }
}

TEST_F(PlatformAppTest, MainTurnsEscapingExceptionsIntoFatalErrors)
{
    app.record = false;
    struct
    {
        std::function<void()> thrower;
        std::string message;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); },
         "Standard exception caught in zulPlatformApp::Main: boom\n"},
        {[] { throw zulException("bad data"); },
         "Game-specific exception caught in zulPlatformApp::Main: bad data\n"},
        {[] { throw 42; }, "Unknown C++ exception caught in zulPlatformApp::Main\n"},
    };
    SetArgs({"prog"});
    for (const auto& c : cases)
    {
        // Thrown from Init, so the exception passes through Main before the engine's Run is
        // reached.
        engine.init = c.thrower;
        EXPECT_EQ(zultest::RunInChild([&] { app.Main(app.Argc(), app.Argv()); }), 3);
        // The message already ends in a newline and one more follows it, so the file ends in two.
        // The whole file is compared, which also requires each start to empty what the case before
        // it wrote.
        EXPECT_EQ(dir.ReadText("stderr.txt"), "Error - " + c.message + "\n");
    }
}
} // namespace
