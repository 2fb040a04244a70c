// The engine's life cycle: start-up and shutdown in their fixed order (a
// recorded trace), command-line cvars and their lock until the first frame,
// the quit path's thread check, the engine's own Error and its state record.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_testEnv.h"
#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/rendererEvents.h"

using namespace enginetest;

namespace
{
// The forked child inherits this path. It travels through a global because the exit hook is a
// plain function pointer and can capture nothing.
std::string g_traceFile;

// Installed as TestApp::onExit, which ExitNow calls after adding "app:ExitNow", so that entry is
// the last one in the file. It must not return: ExitNow would then throw ProcessExit and the child
// would not end with code 0.
void WriteTraceAndExit()
{
    std::ofstream out(g_traceFile);
    // Entries contain newlines of their own ("print:...\n"), so each one is ended by the control
    // character 0x1f instead.
    for (const std::string& e : GetTrace().Entries())
        out << e << '\x1f';
    // std::_Exit runs no destructors and need not flush streams, so without this close the
    // buffered entries could be lost.
    out.close();
    std::_Exit(0);
}

// Splits on the separator WriteTraceAndExit puts after each entry, so no empty entry follows the
// last one. A file that cannot be opened gives an empty list, which then fails the comparisons in
// the test.
std::vector<std::string> ReadTrace(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> entries;
    std::string e;
    while (std::getline(in, e, '\x1f'))
        entries.push_back(e);
    return entries;
}

// Puts the renderer's events into the same trace as the doubles' entries, so their place in the
// order can be checked as well.
struct ShutdownListener
{
    void OnShutdown() { GetTrace().Add("event:OnShutdown"); }
    void OnRHIRelease() { GetTrace().Add("event:OnRHIRelease"); }
};

// Returns the entries from the first one equal to `from` through the next one equal to `to`, both
// included. Without `from` the result is empty; without `to` it runs to the end of the trace, so a
// missing end mark shows up as a mismatch. The "rhi:" filter needs the colon: "rhiInit" and
// "rhiContextShutdown" pass through.
std::vector<std::string> Slice(const std::vector<std::string>& all, const std::string& from,
                               const std::string& to)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& e : all)
    {
        if (e == from)
            in = true;
        // Another test of this process may have added the listing command
        // already; the warning about that is the command registry's business.
        // The Windows thread affinity reports the machine's NUMA nodes while
        // the job system starts; that line is the platform's, not the order's.
        if (in && e.rfind("rhi:", 0) != 0 && e.rfind("console:", 0) != 0 &&
            e.rfind("print:RelationNumaNode count:", 0) != 0 &&
            e != "warning:Cmd_AddCommand: listRuntimeClasses already defined\n")
            out.push_back(e);
        // Tested apart from the filter, so the slice ends here even if the `to` entry itself was
        // filtered out.
        if (in && e == to)
            break;
    }
    return out;
}

TEST(EngineLifeCycle, InitAndShutdownRunInOrder)
{
    // Forked, so that the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    zultest::TempDir dir;
    // Set before the fork, so that parent and child agree on the file.
    g_traceFile = dir.File("trace.txt");
    const std::string basePath = dir.Path();
    // The block runs in the child, whose trace lives in its own memory; the file is the way back
    // to the parent. The doubles come first because their constructor clears the trace and
    // installs the app that is set up next. The names and values after -setvar are read in pairs:
    // cl_maxlatetics gets 5, and no_such_cvar is there to provoke a warning. Quit has to reach
    // ExitNow, whose hook ends the child with code 0; a Quit that returned would fail the test.
    EXPECT_EXIT(
        {
            ScopedEngineDoubles doubles;
            static ShutdownListener listener;
            zulRenderer::Events().Add("OnShutdown", &listener, &ShutdownListener::OnShutdown);
            zulEngineLocal* engine = zul::EngineLocal();
            zul::cEngine = engine;
            doubles.game.engine = engine;
            doubles.app.onExit = &WriteTraceAndExit;
            doubles.app.userPath = basePath + "/";
            doubles.app.SetCommandLine({"vantor", "-setvar", "cl_maxlatetics", "5", "no_such_cvar", "1",
                                        "-basepath", basePath, "-window"});
            engine->Init();
            GetTrace().Add("-- init done");

            // Command-line values hold against later assignments until the
            // first frame has passed.
            Cvar_Set("cl_maxlatetics", "9");
            GetTrace().Add(std::string("before first frame: ") + Cvar_Find("cl_maxlatetics")->GetString());
            GetTrace().Add(std::string("zf_basepath: ") + zf_basepath.GetString());
            engine->RunBegin();
            RunFor(*engine, doubles.timer, 100.0, 1.0);
            Cvar_Set("cl_maxlatetics", "7");
            GetTrace().Add(std::string("after first frame: ") + Cvar_Find("cl_maxlatetics")->GetString());

            engine->Quit();
        },
        ::testing::ExitedWithCode(0), "");

    const std::vector<std::string> trace = ReadTrace(g_traceFile);
    const std::vector<std::string> init = Slice(trace, "timer:Init", "-- init done");
    // The lists are compared whole, so an extra line fails the test just as a missing or moved one
    // does. The no_such_cvar warning stands before "Cvar System Initialized": command-line values
    // are applied while the cvar system starts, ahead of the file system and the game.
    const std::vector<std::string> expectedInit = {
        "timer:Init",
        "warning:Cvar_Set: variable no_such_cvar not found\n",
        "print:Cvar System Initialized\n",
        "print:Runtime Object Initialized\n",
        "print:File System Initialized\n",
        "game:Init",
        "inputInit",
        "jobsInit",
        "app:InitVideo",
        "print:Initializing RHI and renderer\n",
        "rhiInit",
        "rendererInit",
        // The console's start-up, which looks for its font (this base folder
        // has none).
        "warning:zulFont::LoadTrueTypeFont: Unable to load fonts/FreeUniversal-Regular.ttf\n",
        "-- init done",
    };
    EXPECT_EQ(init, expectedInit);

    const std::vector<std::string> shutdown = Slice(trace, "game:Shutdown", "app:ExitNow");
    // The game stops first, while all it might use is still up. The job system goes before the
    // renderer, the renderer's resources before the file and cvar systems, and the RHI context
    // last before the exit. A step added to Shutdown that leaves a trace entry needs its place in
    // this list.
    const std::vector<std::string> expectedShutdown = {
        "game:Shutdown",
        "movieStop",
        "app:ApplyDisplayRestart",
        "print:Shutting down job system\n",
        "jobsShutdown",
        "print:Shutting down renderer\n",
        "event:OnShutdown",
        "renderResourcesRelease",
        "globalTexturesDestroy",
        "print:Shutting down file system\n",
        "print:Shutting down cvar system\n",
        "inputShutdown",
        "socialShutdown",
        "rhiShadersShutdown",
        "rhiContextShutdown",
        "app:ExitNow",
    };
    EXPECT_EQ(shutdown, expectedShutdown);

    // Searches the whole trace, because the entries checked below lie between "-- init done" and
    // "game:Shutdown", outside both slices.
    auto has = [&](const std::string& entry)
    { return std::find(trace.begin(), trace.end(), entry) != trace.end(); };
    // Still the 5 from the command line, although 9 was assigned after Init.
    EXPECT_TRUE(has("before first frame: 5"));
    EXPECT_TRUE(has("zf_basepath: " + basePath));
    // The same kind of assignment takes effect once RunFor has run its passes: 7 replaces 5.
    EXPECT_TRUE(has("after first frame: 7"));
    // The console's history was written at shutdown.
    EXPECT_TRUE(dir.Exists("consoleHistory.txt"));
}

TEST(EngineLifeCycle, WithoutABackEndTheEngineRunsItsOwnRendererSteps)
{
    // A new process, whose render command lists are fresh; the console keeps
    // its history in a user folder of its own, which it removes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the check that failed: 2 for the command lists after Init, 3 for the
    // null audio and music, 5 for null audio not stopped, 6 for a back-end step that ran anyway, 4
    // for OnRHIRelease not sent exactly once. backEnd is cleared after the doubles are built,
    // since their constructor sets it to true. The user folder is released by hand because
    // std::_Exit runs no destructors.
    EXPECT_EXIT(
        {
            std::unique_ptr<zultest::TempDir> userDir(new zultest::TempDir);
            ScopedEngineDoubles doubles;
            doubles.app.userPath = userDir->Path() + "/";
            RenderSteps().backEnd = false;
            static ShutdownListener listener;
            zulRenderer::Events().Add("OnRHIRelease", &listener, &ShutdownListener::OnRHIRelease);
            zulEngineLocal* engine = zul::EngineLocal();
            zul::cEngine = engine;
            engine->Init();
            int code = 0;
            if (zul::cRenderCommands->GetFrameIndex() != 1 || !zul::cRenderCommands->GetFrame(0).block)
                code = 2;
            else if (zul::cAudio != zulAudioNull::Instance() || zul::cMusic != zulMusicNull::Instance())
                code = 3;
            engine->Shutdown();
            if (code == 0 && !zulAudioNull::Instance()->IsStopped())
                code = 5;
            else if (code == 0 && GetTrace().Count("rhiInit") + GetTrace().Count("rendererInit") +
                                          GetTrace().Count("renderResourcesRelease") +
                                          GetTrace().Count("rhiContextShutdown") !=
                                      0)
                code = 6;
            else if (code == 0 && GetTrace().Count("event:OnRHIRelease") != 1)
                code = 4;
            userDir.reset();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

// The live application object, taken before any test swaps it.
zulPlatformApp* const g_liveApp = zulPlatform::cApp;

// Writes to stderr rather than the trace: the death test matches the child's stderr, and with the
// live application no hook writes the trace to a file.
struct StderrShutdownListener
{
    void OnShutdown() { fprintf(stderr, "renderer shut down\n"); }
};

enum class QuitPath
{
    ConsoleCommand,
    // What the window's close event does.
    RequestQuit,
    // SDL's quit event, through the input layer's pump.
    SDLQuitEvent
};

// Carries only the parameter. No ScopedEngineDoubles is built here, so the child runs on the live
// timer, input and job system.
class EngineQuitTest : public ::testing::TestWithParam<QuitPath>
{
};

// The whole life cycle on the live application, the engine's own steps and
// the hooks the linked subsystems install: start-up, frames on the game
// thread, then the quit path, which must leave the process with exit code 0
// after the engine's Shutdown.
TEST_P(EngineQuitTest, QuitEndsTheProcessWithCodeZeroAfterShutdown)
{
    // Forked, so that the child's user folder is this test's.
    GTEST_FLAG_SET(death_test_style, "fast");
    zultest::TempDir dir;
    const std::string userHome = dir.Path();
    // Read before the fork; the child works on its inherited copy.
    const QuitPath path = GetParam();
    // Code 2 means RunBegin refused, 4 that fewer than three frames with content were drawn within
    // 20 seconds, 5 that SDL did not take the event, and 1 that the quit path came back without
    // ending the process. The pattern also checks order: the game loop's line must come before the
    // renderer's, with any output between them.
    EXPECT_EXIT(
        {
            zultest::SetEnv("XDG_DATA_HOME", userHome.c_str());
            // A window without a display server.
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            zulPlatform::cApp = g_liveApp;
            static CountingGameLoop game;
            zul::cGameLoop = &game;
            static StderrShutdownListener listener;
            zulRenderer::Events().Add("OnShutdown", &listener, &StderrShutdownListener::OnShutdown);
            zulEngineLocal* engine = zul::EngineLocal();
            zul::cEngine = engine;
            game.engine = engine;

            engine->Init();
            if (!engine->RunBegin())
                std::_Exit(2);
            // Real time: run until the game thread has drawn a few frames.
            const double start = zulPlatform::cTimer->GetSeconds();
            while (game.drawsWithContent.load() < 3 && zulPlatform::cTimer->GetSeconds() - start < 20.0)
                engine->RunPass();
            if (game.drawsWithContent.load() < 3)
                std::_Exit(4);
            if (path == QuitPath::ConsoleCommand)
            {
                // Expected not to return; if it does, control falls through to "still running" and
                // exit code 1.
                Cmd_ExecuteString("quit");
            }
            else if (path == QuitPath::RequestQuit)
            {
                zulPlatform::cApp->RequestQuit();
            }
            else
            {
                SDL_Event quit = {};
                quit.type = SDL_QUIT;
                // SDL_PushEvent returns 1 on success, 0 when an event filter dropped the event and
                // a negative value on error.
                if (SDL_PushEvent(&quit) != 1)
                    std::_Exit(5);
                const double pushed = zulPlatform::cTimer->GetSeconds();
                // Pushing only queues the event. It takes effect when a pass pumps the input, so
                // passes go on, for at most 10 seconds, until one of them ends the process.
                while (zulPlatform::cTimer->GetSeconds() - pushed < 10.0)
                    engine->RunPass();
            }
            fprintf(stderr, "still running\n");
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "game loop shut down\n(.|\n)*renderer shut down\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineQuitTest,
                         ::testing::Values(QuitPath::ConsoleCommand, QuitPath::RequestQuit,
                                           QuitPath::SDLQuitEvent));

class EngineTest : public EngineFixture
{
};

// Turns a failed assertion into a zulException that carries the condition's text, so the test can
// follow it from the game thread to the main thread.
void ThrowingAssert(const char* condition, const char*, int)
{
    throw zulException(condition);
}

// Quit is called from a tic, where the engine's thread check must fail. The assertion's exception
// is raised on the game thread and must come out of a later RunPass as the FatalError that TestApp
// throws.
TEST_F(EngineTest, QuitOnTheGameThreadIsAnAssertionFailure)
{
    // The handler is global to the process; the old one is kept and put back below for the tests
    // that follow.
    zul::AssertHandler old = zul::SetAssertHandler(&ThrowingAssert);
    // onTick is a plain function pointer, so the lambda captures nothing and reaches the engine
    // through zul::cEngine.
    doubles.game.onTick = [] { zul::cEngine->Quit(); };
    ASSERT_TRUE(engine->RunBegin());
    try
    {
        RunFor(*engine, doubles.timer, 100.0, 1.0);
        ADD_FAILURE() << "the loop went on";
    }
    catch (const FatalError& e)
    {
        EXPECT_STREQ(e.what(), "Game thread exception - !zul::cEngine->InGameThread()\n");
    }
    zul::SetAssertHandler(old);
    // Tick counts itself before it calls onTick, so the failing tic is the 1 seen here; no other
    // tic may have started after it.
    EXPECT_EQ(doubles.game.tics.load(), 1);
}

TEST_F(EngineTest, ErrorThrowsAtMost1023Characters)
{
    // 2000 characters fill the limit on their own: the "-7" is cut off with the rest, and exactly
    // 1023 x's remain.
    const std::string longText(2000, 'x');
    try
    {
        engine->Error("%s-%d", longText.c_str(), 7);
    }
    catch (const zulException& e)
    {
        EXPECT_EQ(std::string(e.GetMessage()), std::string(1023, 'x'));
    }
    try
    {
        engine->Error("short %d", 7);
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "short 7");
    }
}

TEST_F(EngineTest, StateRecordRoundTrips)
{
    ASSERT_TRUE(engine->RunBegin());
    RunFor(*engine, doubles.timer, 250.0, 1.0);
    // Lets the game thread finish its work, so that the tic count does not change between
    // WriteState and the comparisons below.
    engine->GetGameThread()->Wait();

    zulArchive outer;
    engine->WriteState(outer);
    ASSERT_EQ(outer.GetBlockCount(), 1);
    zulArchive inner(ZUL_ARCHIVE_EMPTY);
    // WriteState leaves one block in the outer archive, and that block is itself an archive with
    // the state's seven blocks. ReadState takes the inner one.
    ASSERT_TRUE(inner.Wrap(outer.GetBlock(0), (u64)outer.GetBlockSize(0)));
    EXPECT_EQ(inner.GetBlockCount(), 7);

    // A fresh engine that is never started or put into zul::cEngine, so the values compared below
    // can only come from ReadState.
    zulEngineLocal other;
    other.ReadState(inner);
    EXPECT_EQ(other.GetElapsedMS(), engine->GetElapsedMS());
    EXPECT_EQ(other.GetGameTic(), engine->GetGameTic());
    EXPECT_EQ(other.GetFramesDrawn(), engine->GetFramesDrawn());
    EXPECT_DOUBLE_EQ(other.GetFrameTime(), engine->GetFrameTime());
    // Makes sure the run got somewhere: without it, two engines that both stood at zero would pass
    // the comparisons above.
    EXPECT_GT(other.GetGameTic(), 10);
}

struct CursorCase
{
    int windowHeight;
    float x, y, width, height;
};
// The pointer is at (100, 100), the hot spot at (4, 6) and the texture is 32 by 32. At 1080 lines
// the quad starts at (100 - 4, 100 - 6) = (96, 94). At 2160 the scale is 2 and applies to the hot
// spot too: (100 - 8, 100 - 12) = (92, 88), 64 wide. At 720 the scale stays 1, as the cursor never
// shrinks.
TEST_F(EngineTest, CursorScalesWithWindowsTallerThan1080Lines)
{
    // Replaces the counting loop, whose Draw would record commands of its own.
    zulGameLoop emptyGame;
    zul::cGameLoop = &emptyGame;
    doubles.input.engineCursor = true;
    zulRefCountPtr<zulRHITexture> texture(new zulRHITexture(nullptr));
    engine->SetCursor(texture.Get(), 4, 6);
    engine->SetCursorVisible(true);
    const CursorCase cases[] = {
        {720, 96.f, 94.f, 32.f, 32.f}, {1080, 96.f, 94.f, 32.f, 32.f}, {2160, 92.f, 88.f, 64.f, 64.f}};
    for (const CursorCase& c : cases)
    {
        RenderSteps().cursorInputs = {100, 100, c.windowHeight, 32, 32};
        // Cleared for each case, so a quad left over from the one before cannot satisfy the check.
        RenderSteps().cursorQuad.clear();
        engine->Draw(); // main thread: the overlay runs at once
        EXPECT_EQ(RenderSteps().cursorQuad, (std::vector<float>{c.x, c.y, c.width, c.height}))
            << c.windowHeight;
    }
    engine->SetCursorVisible(false);
    RenderSteps().cursorQuad.clear();
    engine->Draw();
    EXPECT_TRUE(RenderSteps().cursorQuad.empty());
    // Three cases and the draw with the cursor hidden: a frame without an overlay counts too.
    EXPECT_EQ(engine->GetFramesDrawn(), 4);
}

TEST_F(EngineTest, RestartDropsTheCursorAndPostRestartRestoresTheDefault)
{
    // RenderSteps holds the default cursor as a raw pointer; this static reference keeps the
    // texture alive.
    static zulRefCountPtr<zulRHITexture> s_defaultCursor(new zulRHITexture(nullptr));
    RenderSteps().defaultCursor = s_defaultCursor.Get();
    zulRefCountPtr<zulRHITexture> custom(new zulRHITexture(nullptr));
    engine->SetCursor(custom.Get(), 3, 4);
    engine->OnReleaseCursor();
    EXPECT_EQ(engine->GetCursorTexture(), nullptr);
    engine->OnPostRestart();
    // The default comes back, not the custom cursor that was set before the release.
    EXPECT_EQ(engine->GetCursorTexture(), s_defaultCursor.Get());
}
} // namespace
