// The main loop and the game thread, driven by a fake clock: tics per second
// of fake time, clamping of long frames and dropped tics, frames without a
// tic, the hand-over of render commands between the threads, and game-thread
// failures ending as fatal errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_testEnv.h"
#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/interpolants.h"
#include "zulEngine/source/platform/input.h"

using namespace enginetest;

// The live application object, taken before any test swaps it.
static zulPlatformApp* const g_realAppForTest = zulPlatform::cApp;

// In a forked child: the live application, with its user folder (which the
// first-run check looks into) inside the test's folder.
static void UseLiveApp(const std::string& userHome)
{
    zultest::SetEnv("XDG_DATA_HOME", userHome.c_str());
    zulPlatform::cApp = g_realAppForTest;
}

namespace
{
class MainLoopTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ResetCvars();
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        ResetCvars();
    }
    static void ResetCvars()
    {
        Cvar_Set("cl_engineFPS", "60");
        Cvar_Set("cl_engineHZ", "60");
        Cvar_Set("cl_maxlatetics", "16");
        Cvar_Set("r_gameThreadRenderCommands", "1");
    }
    void Begin() { ASSERT_TRUE(engine->RunBegin()); }
};

struct RateCase
{
    const char* fps;
    const char* hz;
    double seconds;
    int minTics;
    int maxTics;
    bool idleFrames; // some frames run no tic
};

class MainLoopRateTest : public MainLoopTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(MainLoopRateTest, FakeSecondsGiveTheTicsOfTheRate)
{
    const RateCase& c = GetParam();
    Cvar_Set("cl_engineFPS", c.fps);
    Cvar_Set("cl_engineHZ", c.hz);
    // A cursor on show: each frame's overlay draws it.
    static zulRefCountPtr<zulRHITexture> s_cursor(new zulRHITexture(nullptr));
    RenderSteps().defaultCursor = s_cursor.Get();
    doubles.input.engineCursor = true;
    Begin();
    RunFor(*engine, doubles.timer, c.seconds * 1000.0, 1.0);
    engine->GetGameThread()->Wait();

    CountingGameLoop& game = doubles.game;
    EXPECT_GE(game.tics.load(), c.minTics);
    EXPECT_LE(game.tics.load(), c.maxTics);
    EXPECT_EQ(engine->GetGameTic(), game.tics.load());
    EXPECT_EQ(game.ticOrderErrors.load(), 0);

    // Only frames in which a tic ran count as drawn; every frame still ends.
    EXPECT_EQ(engine->GetFramesDrawn(), game.drawsWithContent.load());
    if (c.idleFrames)
        EXPECT_GT(game.draws.load(), game.drawsWithContent.load());
    else
        EXPECT_EQ(game.draws.load(), game.drawsWithContent.load());
    // The last frame's list is still waiting for the next pass.
    const int ends = GetTrace().Count("rhi:EndFrame");
    EXPECT_GE(ends, game.draws.load() - 1);
    EXPECT_LE(ends, game.draws.load());
    const int overlays = RenderSteps().cursorQuads;
    EXPECT_GE(overlays, engine->GetFramesDrawn() - 1);
    EXPECT_LE(overlays, engine->GetFramesDrawn());
    // Only frames with content are presented, each one at the next pass.
    const int swaps = GetTrace().Count("rhi:SwapBuffers");
    EXPECT_GE(swaps, engine->GetFramesDrawn() - 2);
    EXPECT_LE(swaps, engine->GetFramesDrawn());

    // Truncated to whole milliseconds frame by frame.
    EXPECT_GE(engine->GetElapsedMS(), (int)(c.seconds * 1000.0) - game.draws.load() - 17);
    EXPECT_LE(engine->GetElapsedMS(), (int)(c.seconds * 1000.0));
}

INSTANTIATE_TEST_SUITE_P(Rates, MainLoopRateTest,
                         ::testing::Values(RateCase{"60", "60", 10.0, 598, 600, false},
                                           RateCase{"144", "60", 5.0, 298, 300, true},
                                           RateCase{"60", "30", 5.0, 148, 150, true},
                                           RateCase{"30", "60", 4.0, 238, 240, false}));

struct StallCase
{
    double stallMs;
    const char* maxLate;
    int expectedTics;
    double expectedFrameTime;
    int expectedFps;
};

class MainLoopStallTest : public MainLoopTest, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(MainLoopStallTest, LongFramesAreClampedAndLateTicsDropped)
{
    const StallCase& c = GetParam();
    Cvar_Set("cl_maxlatetics", c.maxLate);
    Begin();
    RunFor(*engine, doubles.timer, 100.0, 1.0);
    engine->GetGameThread()->Wait();
    const int ticsBefore = doubles.game.tics.load();
    const int elapsedBefore = engine->GetElapsedMS();

    doubles.timer.AdvanceMS(c.stallMs);
    engine->RunPass();
    engine->GetGameThread()->Wait();

    EXPECT_EQ(doubles.game.tics.load() - ticsBefore, c.expectedTics);
    // The frame also holds what had gathered since the previous frame.
    if (c.stallMs >= 1000.0)
        EXPECT_DOUBLE_EQ(engine->GetFrameTime(), 1.0);
    else
        EXPECT_NEAR(engine->GetFrameTime(), c.expectedFrameTime + 0.008, 0.009);
    EXPECT_EQ(engine->GetFPS(), c.expectedFps);
    // Elapsed time counts the whole stall, unclamped.
    EXPECT_GE(engine->GetElapsedMS() - elapsedBefore, (int)c.stallMs);
    EXPECT_LE(engine->GetElapsedMS() - elapsedBefore, (int)c.stallMs + 17);

    // The loop carries on at the normal rate afterwards.
    const int ticsAfterStall = doubles.game.tics.load();
    RunFor(*engine, doubles.timer, 1000.0, 1.0);
    engine->GetGameThread()->Wait();
    EXPECT_NEAR(doubles.game.tics.load() - ticsAfterStall, 60, 1);
}

INSTANTIATE_TEST_SUITE_P(Stalls, MainLoopStallTest,
                         ::testing::Values(StallCase{1000.0, "16", 16, 1.0, 1},
                                           StallCase{5000.0, "16", 16, 1.0, 1},
                                           StallCase{1000.0, "60", 60, 1.0, 1},
                                           StallCase{500.0, "4", 4, 0.5, 2}));

TEST_F(MainLoopTest, CommandsRunOnceInOrderAcrossRecordingSwitches)
{
    Begin();
    CountingGameLoop& game = doubles.game;

    // Deferred: a frame's list runs during the next pass.
    RunFor(*engine, doubles.timer, 200.0, 1.0);
    engine->GetGameThread()->Wait();
    EXPECT_EQ(game.executed.load(), game.recorded.load() - 1);

    // Switched off: the list recorded on the game thread last frame still
    // runs, then everything runs in the frame that makes it.
    Cvar_Set("r_gameThreadRenderCommands", "0");
    RunFor(*engine, doubles.timer, 200.0, 1.0);
    EXPECT_EQ(game.executed.load(), game.recorded.load());

    // Back on: the one-frame offset resumes.
    Cvar_Set("r_gameThreadRenderCommands", "1");
    RunFor(*engine, doubles.timer, 200.0, 1.0);
    engine->GetGameThread()->Wait();
    EXPECT_EQ(game.executed.load(), game.recorded.load() - 1);

    EXPECT_EQ(game.executeOrderErrors.load(), 0);
    EXPECT_EQ(game.executedOffMainThread.load(), 0);
    std::lock_guard<std::mutex> lock(game.executedMutex);
    for (size_t i = 0; i < game.executedIds.size(); ++i)
        ASSERT_EQ(game.executedIds[i], (int)i);
}

TEST_F(MainLoopTest, HandshakeUnderLoadLosesAndDoublesNoTic)
{
    CountingGameLoop& game = doubles.game;
    game.spinPerTic = 20000;
    game.flushInDraw = true;
    // The main thread is busy too, between present and hand-over.
    RenderSteps().onPurge = []
    {
        volatile int sink = 0;
        for (int i = 0; i < 20000; ++i)
            sink = sink + i;
    };
    Cvar_Set("cl_engineFPS", "144");
    Begin();
    // Five seconds: 720 frames, 300 of them with a tic and a flush. What
    // costs is each frame's hand-over, a wake-up of the other thread that on
    // a loaded machine waits for the scheduler; these are enough hand-overs
    // of each kind to catch a lost or doubled tic.
    RunFor(*engine, doubles.timer, 5000.0, 1.0);
    engine->GetGameThread()->Wait();

    EXPECT_GE(game.tics.load(), 298);
    EXPECT_LE(game.tics.load(), 300);
    EXPECT_EQ(engine->GetGameTic(), game.tics.load());
    EXPECT_EQ(game.ticOrderErrors.load(), 0);
    EXPECT_EQ(game.executeOrderErrors.load(), 0);
    EXPECT_EQ(game.executedOffMainThread.load(), 0);
    // Only the last frame's second command may still wait for the next pass.
    EXPECT_GE(game.executed.load(), game.recorded.load() - 1);
    EXPECT_LE(game.executed.load(), game.recorded.load());
}

TEST_F(MainLoopTest, TicTimesReachTheInterpolationManager)
{
    Cvar_Set("cl_engineHZ", "30");
    Begin();
    RunFor(*engine, doubles.timer, 100.0, 1.0);
    engine->GetGameThread()->Wait();
    EXPECT_DOUBLE_EQ(zul::cInterpolantManager->GetTicsPerMS(), 0.03);
    EXPECT_EQ(zul::cInterpolantManager->GetTicLength(), 33);
}

// A key pressed and released between two frames reaches the game: the press
// is seen for exactly one tic, whether or not the frame before ran a tic.
TEST_F(MainLoopTest, KeyTapBetweenFramesIsSeenForOneTic)
{
    static i32 action = -1;
    if (action < 0)
    {
        action = zulActions::GetActionCount();
        zulActions::AddAction(action, "mainlooptest_tap");
    }
    zulActions::UnbindAll();
    zulActions::Bind(119, "mainlooptest_tap", 0);
    static std::vector<i32> seen;
    doubles.game.onTick = [] { seen.push_back(zulActions::GetStates(0)[(u32)action].value); };
    Begin();

    // 1 ms frames at 60 tics per second: most frames run no tic, some one.
    for (int tap = 0; tap < 40; ++tap)
    {
        RunFor(*engine, doubles.timer, 3.0 + tap, 1.0);
        engine->GetGameThread()->Wait();
        seen.clear();
        zulInputEvent down, up;
        down.type = ZUL_INPUT_KEY_DOWN;
        up.type = ZUL_INPUT_KEY_UP;
        down.data1 = up.data1 = 119;
        doubles.input.GetEventQueue().Push(down);
        doubles.input.GetEventQueue().Push(up);
        RunFor(*engine, doubles.timer, 60.0, 1.0);
        engine->GetGameThread()->Wait();
        int pressed = 0;
        for (i32 v : seen)
            pressed += v == 1;
        ASSERT_EQ(pressed, 1) << "tap " << tap;
    }
    zulActions::UnbindAll();
}

// Failures on the game thread end the process from the main thread.
class MainLoopFatalTest : public MainLoopTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(MainLoopFatalTest, ExceptionOnTheGameThreadIsFatalOnTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    zultest::TempDir dir;
    const std::string userHome = dir.Path();
    Cvar_Set("r_gameThreadRenderCommands", GetParam());
    EXPECT_EXIT(
        {
            // The real application: its Error ends the process with code 3.
            UseLiveApp(userHome);
            doubles.game.throwOnTic = 3;
            engine->RunBegin();
            RunFor(*engine, doubles.timer, 1000.0, 1.0);
        },
        ::testing::ExitedWithCode(3), "Error - Game thread exception - boom");
}

INSTANTIATE_TEST_SUITE_P(DeferredAndInline, MainLoopFatalTest, ::testing::Values("1", "0"));

enum class QuitBy
{
    ConsoleCommand,
    WindowClose
};

class MainLoopQuitTest : public MainLoopTest, public ::testing::WithParamInterface<QuitBy>
{
};

QuitBy g_quitBy;
int g_pumps;

TEST_P(MainLoopQuitTest, QuitStopsTheGameAndExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    zultest::TempDir dir;
    const std::string userHome = dir.Path();
    g_quitBy = GetParam();
    EXPECT_EXIT(
        {
            UseLiveApp(userHome);
            g_pumps = 0;
            doubles.input.onPump = []
            {
                if (++g_pumps < 20)
                    return;
                if (g_quitBy == QuitBy::ConsoleCommand)
                    Cmd_ExecuteString("quit");
                else
                    zul::cEngine->Quit(); // what the window's close event does
            };
            engine->RunBegin();
            RunFor(*engine, doubles.timer, 10000.0, 1.0);
            fprintf(stderr, "still running\n");
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "game loop shut down");
}

INSTANTIATE_TEST_SUITE_P(Paths, MainLoopQuitTest,
                         ::testing::Values(QuitBy::ConsoleCommand, QuitBy::WindowClose));

// The "screenshot" command runs between frames, right after a swap: the picture
// is read from the next finished frame, once.
// Work posted for the main thread runs in every pass, after the pass's input
// events, also in a pass that has none: a menu's last key must not leave
// its command waiting for another key.
TEST_F(MainLoopTest, AfterInputEventsRunsInEveryPassAfterTheEvents)
{
    static std::vector<bool> drainedAtCall;
    drainedAtCall.clear();
    doubles.input.GetEventQueue().Push(zulInputEvent{});
    doubles.input.GetEventQueue().Push(zulInputEvent{});
    zul::SetAfterInputEvents(
        []
        {
            zulInputEvent left;
            drainedAtCall.push_back(!zulPlatform::cInput->GetEventQueue().TryPop(left));
        });
    Begin();
    RunFor(*engine, doubles.timer, 100.0, 1.0);
    engine->GetGameThread()->Wait();
    zul::SetAfterInputEvents(nullptr);
    // Six frames or so at 60 per second: the first pass takes both events.
    ASSERT_GE(drainedAtCall.size(), 2u);
    for (bool drained : drainedAtCall)
        EXPECT_TRUE(drained);
}

TEST_F(MainLoopTest, ScreenshotsWaitForTheNextFinishedFrame)
{
    zultest::TempDir dir;
    const std::string oldBase = zf_basepath.GetString();
    zf_basepath.Set(dir.Path().c_str());
    // These doubles have no back buffer: the screenshot, once taken, says
    // that it could not read one.
    const std::string taken = "warning:Screenshot: the back buffer could not be read, nothing saved\n";
    Begin();
    RunFor(*engine, doubles.timer, 50.0, 1.0);
    engine->Screenshot();
    EXPECT_EQ(GetTrace().Count(taken), 0);
    RunFor(*engine, doubles.timer, 50.0, 1.0);
    engine->GetGameThread()->Wait();
    EXPECT_EQ(GetTrace().Count(taken), 1);
    EXPECT_FALSE(dir.Exists("shot000.png"));
    zf_basepath.Set(oldBase.c_str());
}
} // namespace
