// The game loop with recording hooks: the order of Init, Start, Tick, Frame
// and Shutdown steps, input from ProcessEvent to the classic code, the menu's
// share of the input, the main-thread command queue, MIDI output, the
// keyboard layouts, user packages and the heap staying untouched by steady
// Tick and Frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "source/enhanced/vdExternalScript.h"
#include "source/host/vdFile.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdGameLoop.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/libraries/tw/datapath.h"
#include "tests/source/enhanced/shellTestEnv.h"
#include "tests/support/alloc/allocCount.h"
#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/framework/actions.h"
#include "tests/source/enhanced/gameSteps_double.h"
#include "tests/source/enhanced/presentSteps_double.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
// Steps in call order, filled by the record callbacks of the two step doubles and by the MIDI
// device's Close. The tests compare the whole list, so an extra step fails as surely as a missing
// one; a test that checks several stages clears it between them.
std::vector<std::string> s_trace;
// Holds "queue N" or "capture N", where N is the number of the event's type: a key press is 0 and
// a mouse press is 4 in the expectations below.
std::vector<std::string> s_menuEvents;
bool s_menuActive = false;
bool s_menuCapturing = false;
int s_midiDevices = 0;
// Stays -1 as long as Open is not called, which tells "no device tried" from "device 0 tried". A
// test that opens more than once sets it back itself.
int s_midiOpened = -1;
bool s_midiOpenResult = true;
int s_commandRuns = 0;
// Each run appends its first argument and a semicolon, so one string shows both which commands ran
// and in what order.
std::string s_commandArgs;

// The MIDI-out device as the game loop sees it: s_midiDevices devices, Open
// recorded and answered with s_midiOpenResult.
class RecordingMidiOut : public zulPlatformMidiOut
{
public:
    int GetDeviceCount() override { return s_midiDevices; }
    bool GetDeviceName(int, char*, int) override { return false; }
    bool Open(int device) override
    {
        s_midiOpened = device;
        return s_midiOpenResult;
    }
    // Close goes into the trace while Open does not, so the shutdown test sees where the device is
    // closed and opening it beforehand leaves the trace empty.
    void Close() override { s_trace.push_back("midiOutClose"); }
    // Answers false even after a successful Open. The MIDI test expects vd_midi_is_open() to be
    // true then, so that state has to be kept outside this device.
    bool IsOpen() override { return false; }
    int ShortMessage(u32) override { return 1; }
    int LongMessage(const u8*, u32) override { return 1; }
};
RecordingMidiOut s_midiOut;

// The step doubles are shared by the whole process. Assigning fresh ones drops what an earlier
// test changed in them, such as paused, mouseLook or a replaced record callback. The callbacks are
// set after that, since the assignment would wipe them.
void InstallHooks()
{
    presenttest::PresentSteps() = presenttest::PresentStepsDouble{};
    presenttest::PresentSteps().record = [](const char* step) { s_trace.push_back(step); };
    gametest::GameSteps() = gametest::GameStepsDouble{};
    gametest::GameSteps().record = [](const char* step) { s_trace.push_back(step); };
    struct Menus : vdMenuScreenNone
    {
        bool MenuActive() override { return s_menuActive; }
        bool MenuCapturingKey() override { return s_menuCapturing; }
        void MenuQueueEvent(const zulInputEvent& e) override
        {
            s_menuEvents.push_back("queue " + std::to_string(e.type));
        }
        // Takes key presses and declines other types. A taken key must not run its binding, which
        // the menu test checks through the empty s_commandArgs.
        bool MenuCaptureBinding(const zulInputEvent& e) override
        {
            s_menuEvents.push_back("capture " + std::to_string(e.type));
            return e.type == ZUL_INPUT_KEY_DOWN;
        }
    };
    // Static because its address is handed to vd::Install and has to stay valid after this
    // function returns. It has no state of its own; its answers come from the s_menu variables, so
    // installing it again for each test is harmless.
    static Menus menus;
    vd::Install(&menus);
}

// Registered actions outlast a test. Finding "fire" means an earlier test in this process has
// registered them already, and the registration is skipped.
void RegisterActionsOnce()
{
    if (zulActions::FindAction("fire") < 0)
        vd_register_game_actions();
}

// Records the first argument alone: "vdtest_record mouse" adds "mouse;" and further words would be
// lost. Bindings, posted commands and configuration lines all use this command to show that they
// ran.
void Cmd_Recorded()
{
    ++s_commandRuns;
    s_commandArgs += std::string(Cmd_Argv(1)) + ";";
}
zulConsoleCommand recordedCmd("vdtest_record", Cmd_Recorded);

// Sets neither time nor modifiers. Tests that depend on those fill them in on the returned copy.
zulInputEvent Event(i32 type, i32 d0 = 0, i32 d1 = 0, i32 d2 = 0, i32 d3 = 0)
{
    zulInputEvent e;
    e.type = type;
    e.device = -1;
    e.data0 = d0;
    e.data1 = d1;
    e.data2 = d2;
    e.data3 = d3;
    return e;
}
} // namespace

class GameLoop : public shelltest::ShellTest
{
protected:
    // The loop, the action states and the recorders above live as long as the process, so each
    // test has to put them back to a known start here. The MIDI device is saved before it is
    // replaced, for TearDown to restore.
    void SetUp() override
    {
        shelltest::ShellTest::SetUp();
        s_trace.clear();
        s_menuEvents.clear();
        s_menuActive = s_menuCapturing = false;
        s_midiDevices = 0;
        s_midiOpened = -1;
        s_midiOpenResult = true;
        s_commandRuns = 0;
        s_commandArgs.clear();
        InstallHooks();
        savedMidiOut = zulPlatform::cMidiOut;
        zulPlatform::cMidiOut = &s_midiOut;
        RegisterActionsOnce();
        // Some tests write a held value straight into a state and leave it there, such as
        // VD_ACTION_DCLICK1 in the click test. Without this reset the next test's Tick would still
        // see the button held.
        for (actionState& s : zulActions::GetStates(0))
            s = actionState();
        loop.ResetInputState();
        // Starts as true so that a Frame which draws nothing can be seen to turn it false.
        zul::bFrameUpdated = true;
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the device goes back while the base environment
        // still stands.
        zulPlatform::cMidiOut = savedMidiOut;
        shelltest::ShellTest::TearDown();
    }
    zulPlatformMidiOut* savedMidiOut = nullptr;
    vdGameLoop& loop = vd::GameLoop();
};

// Goes through three states: a Frame before any Tick, a Tick with its Frame, and a second Frame
// without a new Tick. The first and the last must record no step and clear bFrameUpdated.
TEST_F(GameLoop, FrameDrawsOnlyAfterATic)
{
    loop.Frame();
    EXPECT_FALSE(zul::bFrameUpdated);
    EXPECT_TRUE(s_trace.empty());

    // The Frame above cleared the flag. Setting it again lets the check after the drawn Frame show
    // that drawing does not leave it false.
    zul::bFrameUpdated = true;
    loop.Tick();
    EXPECT_TRUE(loop.Ticked());
    const std::vector<std::string> tick = {"paletteSwapFrameBlocks", "slicesFlipBuffers",     "bmcacheReset",
                                           "classicRunPostedCalls",  "uiDispatchPointerTick", "classicTick"};
    EXPECT_EQ(s_trace, tick);
    s_trace.clear();
    // Makes the pause visible in the frame's trace, as the "hide paused" line.
    gametest::GameSteps().paused = true;
    loop.Frame();
    const std::vector<std::string> frame = {"rendererBeginFrame",       "rendererFrameState",
                                            "paletteSelectRenderBlock", "hide paused",
                                            "atlasResetTemp",           "bmcacheReset",
                                            "paletteSelectShadeSet",    "classicDraw",
                                            "slicesUpdateOverlays",     "slicesUpdateTextures",
                                            "rendererUploadClusters",   "rendererDrawChangedViews",
                                            "slicesComposite",          "rendererEndFrameState"};
    EXPECT_EQ(s_trace, frame);
    EXPECT_TRUE(zul::bFrameUpdated);
    EXPECT_FALSE(loop.Ticked());
    s_trace.clear();
    // The drawn Frame has used up the tic, as Ticked() shows, so this one has nothing new to draw.
    loop.Frame();
    EXPECT_TRUE(s_trace.empty());
    EXPECT_FALSE(zul::bFrameUpdated);
}

TEST_F(GameLoop, StartComputesTheAnchorsAndStartsTheClassicGame)
{
    // The size has to be known before Start, which works the anchors out from it. Two of them can
    // be checked against the 640 x 480 layout. Anchor 14: 1080 / 480 = 2.25, leaving (1920 - 640 x
    // 2.25) / 2 = 240 at the left. Anchor 12, at scale 2: (1920 - 1280) / 2 = 320 and (1080 - 960)
    // / 2 = 60.
    capture.app.SetRecordedWindowSize(1920, 1080);
    loop.Start();
    const std::vector<std::string> expected = {"paletteStartFrameBlock",
                                               "atlasClear",
                                               "anchor 12 2.00 2.00 320 60",
                                               "anchor 13 9.00 9.00 60 90",
                                               "anchor 14 2.25 2.25 240 0",
                                               "anchor 15 2.25 2.25 -320 -36",
                                               "window 1920x1080",
                                               "uiCoordsRefresh",
                                               "classicInit"};
    EXPECT_EQ(s_trace, expected);
}

// ProcessEvent takes the events in and the single Tick at the end hands them on, so the trace
// shows the order in which the classic code receives them.
TEST_F(GameLoop, InputTravelsFromProcessEventToTheClassicCode)
{
    EXPECT_FALSE(loop.ProcessEvent(Event(ZUL_INPUT_KEY_DOWN, 'a')));
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE, 10, -4));
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_DOWN, 1));
    loop.ProcessEvent(Event(ZUL_INPUT_GAMEPAD_AXES, 100, -200, 32767, 0));
    loop.ProcessEvent(Event(ZUL_INPUT_GAMEPAD_DOWN, 3));
    // A character beyond one byte, to show that the code arrives whole: 0x263A is 9786.
    loop.ProcessEvent(Event(ZUL_INPUT_CHARACTER, 0x263A));
    loop.Tick();
    // Keeps the input lines and drops the steps of the tic around them. Button lines are kept too,
    // so the mouse press, which is expected to give no line, would fail the test if it gave one.
    std::vector<std::string> events;
    for (const std::string& line : s_trace)
        if (line.compare(0, 4, "key ") == 0 || line.compare(0, 5, "move ") == 0 ||
            line.compare(0, 4, "pad ") == 0 || line.compare(0, 5, "char ") == 0 ||
            line.compare(0, 6, "stick ") == 0 || line.compare(0, 7, "button ") == 0)
            events.push_back(line);
    // Without the renderer's sensitivity cvars the scale is 1; a full turn
    // stick gives 16 units.
    const std::vector<std::string> expected = {
        "key 97", "move 10.000 -4.000", "stick 100 -200", "move 16.000 0.000", "pad 3 down", "char 9786"};
    EXPECT_EQ(events, expected);
}

namespace
{
// A mouse resting at a window point, on a window of a given size.
struct MouseAt : zulPlatformInput
{
    // Sets the resting position without any motion event, so a pointer found there can only have
    // come from asking the input service.
    MouseAt(i32 x, i32 y)
    {
        m_mouseX = x;
        m_mouseY = y;
    }
    bool HasTextEvents() override { return false; }
    i32 GetModifierMask() override { return 0; }
    bool IsCapsLockOn() override { return false; }
};
struct SizedApp : zultest::RecordingApp
{
    // While one of these is installed as cApp it takes the place of the fixture's capture.app, so
    // messages sent to the application in that time are not found in capture.
    SizedApp(i32 w, i32 h)
    {
        m_windowWidth = w;
        m_windowHeight = h;
    }
};
} // namespace

// The pointer starts where the mouse is, in layout units: the middle of any
// window is the middle of the 640 x 480 layout.
TEST_F(GameLoop, PointerStartsAtTheMousesLayoutPoint)
{
    // Points into the shared double, which SetUp has already reset in place, so the address stays
    // good and shows the new position after each Tick.
    const float* pointer = gametest::GameSteps().pointer;
    // Each axis is scaled on its own. Case 1: 640 x 640 / 1280 = 320 and 400 x 480 / 800 = 240.
    // Case 3, the last pixel column: 1919 x 640 / 1920 = 639.667, just inside the layout's right
    // edge.
    struct Case
    {
        i32 w, h, mx, my;
        float x, y;
    } cases[] = {{1280, 800, 640, 400, 320.f, 240.f},
                 {640, 480, 10, 20, 10.f, 20.f},
                 {1920, 1080, 1919, 0, 639.667f, 0.f}};
    zulPlatformInput* oldInput = zulPlatform::cInput;
    zulPlatformApp* oldApp = zulPlatform::cApp;
    for (const Case& c : cases)
    {
        MouseAt mouse(c.mx, c.my);
        SizedApp app(c.w, c.h);
        zulPlatform::cInput = &mouse;
        zulPlatform::cApp = &app;
        // Makes the next Tick place the pointer from the mouse again, so each case starts afresh
        // and not where the one before left it.
        loop.ResetInputState();
        loop.Tick();
        EXPECT_NEAR(pointer[0], c.x, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(pointer[1], c.y, 0.01f) << c.w << "x" << c.h;
    }
    // The services installed in the loop are locals of its body and gone by now. The checks inside
    // are EXPECTs, which do not return early, so this restore is reached even when a case fails.
    zulPlatform::cInput = oldInput;
    zulPlatform::cApp = oldApp;
}

// On a 1280 x 800 window a motion moves the pointer as far across the window
// as the hand moved; mouse look turns by the motion as it comes.
TEST_F(GameLoop, PointerMotionIsTakenInLayoutUnitsMouseLookAsItComes)
{
    zulPlatformApp* oldApp = zulPlatform::cApp;
    SizedApp app(1280, 800);
    zulPlatform::cApp = &app;
    // The same motion both ways. As a pointer it becomes 10 x 640 / 1280 = 5 across and -4 x 480 /
    // 800 = -2.4 down; as mouse look it stays 10 and -4.
    for (const bool look : {false, true})
    {
        gametest::GameSteps().mouseLook = look;
        s_trace.clear();
        loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE, 10, -4));
        loop.Tick();
        std::vector<std::string> moves;
        for (const std::string& line : s_trace)
            if (line.compare(0, 5, "move ") == 0)
                moves.push_back(line);
        EXPECT_EQ(moves, std::vector<std::string>{look ? "move 10.000 -4.000" : "move 5.000 -2.400"})
            << "mouse look " << look;
    }
    zulPlatform::cApp = oldApp;
}

TEST_F(GameLoop, ClicksReachTheClassicCodeEventByEventWithTheirTimes)
{
    // Returns the button lines recorded since the last call and empties the trace, so each check
    // below sees its own events alone.
    auto buttons = []
    {
        std::vector<std::string> b;
        for (const std::string& line : s_trace)
            if (line.compare(0, 7, "button ") == 0)
                b.push_back(line);
        s_trace.clear();
        return b;
    };
    auto at = [](zulInputEvent e, u32 time)
    {
        e.time = time;
        return e;
    };
    // In the trace click1 shows as button 0 and click2 as button 1. Binding both a key and a mouse
    // button to click2 sets up the shared-button case further down.
    zulActions::Bind(ZUL_KEYCODE_MOUSE + ZUL_MOUSE_LEFT, "click1", 0);
    zulActions::Bind('k', "click2", 0);
    zulActions::Bind(ZUL_KEYCODE_MOUSE + ZUL_MOUSE_RIGHT, "click2", 0);

    // Two clicks: however the frames split them, every change arrives in
    // order with the time it happened, never the time a tic read it.
    const zulInputEvent clicks[] = {at(Event(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_LEFT), 1000),
                                    at(Event(ZUL_INPUT_MOUSE_UP, ZUL_MOUSE_LEFT), 1100),
                                    at(Event(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_LEFT), 1200),
                                    at(Event(ZUL_INPUT_MOUSE_UP, ZUL_MOUSE_LEFT), 1300)};
    const std::vector<std::string> expected = {"button 0 down 1000", "button 0 up 1100", "button 0 down 1200",
                                               "button 0 up 1300"};
    // Four events a frame put both clicks into one Tick, two give one click to each, and one
    // splits every press from its release. The trace must be the same for all three.
    for (int perFrame : {4, 2, 1})
    {
        for (int i = 0; i < 4; ++i)
        {
            loop.ProcessEvent(clicks[i]);
            if ((i + 1) % perFrame == 0)
            {
                loop.Tick();
                // A second tic in the same frame gets no new events and must not report a button
                // change again.
                loop.Tick();
            }
        }
        EXPECT_EQ(buttons(), expected) << perFrame << " events a frame";
        // The app runs wait until the two counters meet: the button changes
        // the clicks add count on both sides.
        EXPECT_EQ(loop.EventsQueued(), loop.EventsHandled()) << perFrame << " events a frame";
    }

    // A key and a mouse button on the same click: held while either was
    // pressed first, released by the first release.
    loop.ProcessEvent(at(Event(ZUL_INPUT_KEY_DOWN, 'k'), 2000));
    // Of the four events only the first press and the first release show: this press at 2010 finds
    // the button already down, and the mouse release at 2030 finds it already up.
    loop.ProcessEvent(at(Event(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_RIGHT), 2010));
    loop.ProcessEvent(at(Event(ZUL_INPUT_KEY_UP, 'k'), 2020));
    loop.ProcessEvent(at(Event(ZUL_INPUT_MOUSE_UP, ZUL_MOUSE_RIGHT), 2030));
    loop.Tick();
    EXPECT_EQ(buttons(), (std::vector<std::string>{"button 1 down 2000", "button 1 up 2020"}));

    // A held "+dclick1" is a double click every tic.
    zulActions::GetStates(0)[VD_ACTION_DCLICK1].value = 1;
    loop.Tick();
    loop.Tick();
    const std::vector<std::string> doubles = buttons();
    // An ASSERT, because the lines below index both entries. They compare only the text before the
    // time, as a value set by hand comes with no event time to expect.
    ASSERT_EQ(doubles.size(), 2u);
    EXPECT_EQ(doubles[0].compare(0, 14, "button 3 down "), 0);
    EXPECT_EQ(doubles[1].compare(0, 14, "button 3 down "), 0);
    // SetUp does not clear bindings, so a test that binds keys removes them itself, or they would
    // run commands in later tests.
    zulActions::UnbindAll();
}

TEST_F(GameLoop, MenuTakesItsShareOfTheInput)
{
    zulActions::Bind(ZUL_KEYCODE_MOUSE + 1, "vdtest_record mouse", 0);
    zulActions::Bind('k', "vdtest_record key", 0);
    s_menuActive = true;
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_DOWN, 1));
    loop.ProcessEvent(Event(ZUL_INPUT_KEY_DOWN, 'k'));
    // The menu is shown both events, but the command of the mouse button's binding does not run
    // while the key's does.
    EXPECT_EQ(s_menuEvents, (std::vector<std::string>{"queue 4", "queue 0"}));
    EXPECT_EQ(s_commandArgs, "key;");
    zulInputEvent e;
    int queued = 0;
    // Pops the queue directly instead of calling Tick, to count what would reach the game: one of
    // the two events.
    while (loop.GameEvents().TryPop(e))
        ++queued;
    EXPECT_EQ(queued, 1);

    // Waiting for a key to bind: the capture may take the event.
    s_menuEvents.clear();
    s_commandArgs.clear();
    s_menuCapturing = true;
    loop.ProcessEvent(Event(ZUL_INPUT_KEY_DOWN, 'k'));
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE, 1, 1));
    // The key was offered to the capture and taken, so it was neither queued nor run as a binding.
    // The motion after it left no menu entry of either kind.
    EXPECT_EQ(s_menuEvents, std::vector<std::string>{"capture 0"});
    EXPECT_EQ(s_commandArgs, "");
    zulActions::UnbindAll();
}

TEST_F(GameLoop, PostedCommandsRunOnTheNextEventInPostingOrder)
{
    // Posts from another thread, since the queue takes commands from any of them. The join before
    // the last post fixes the order, so "last" must come out after the 50 numbers.
    std::thread producer(
        []
        {
            // The string is a temporary that is gone once the call returns, while the command runs
            // later, so the queue has to keep its own copy of the text.
            for (int i = 0; i < 50; ++i)
                vd_post_main_command(("vdtest_record " + std::to_string(i)).c_str());
        });
    producer.join();
    vd_post_main_command("vdtest_record last");
    EXPECT_EQ(s_commandRuns, 0);
    // The event's content does not matter: handling any event on the main thread runs what was
    // posted, here 50 + 1 commands.
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE));
    EXPECT_EQ(s_commandRuns, 51);
    EXPECT_EQ(s_commandArgs.substr(0, 8), "0;1;2;3;");
    EXPECT_EQ(s_commandArgs.substr(s_commandArgs.size() - 8), "49;last;");
}

TEST_F(GameLoop, ChordsOneFrameCollectsKeepTheirModifiers)
{
    // "ctrl+q" as a synthetic chord arrives: all four events in one frame,
    // the modifier state of this moment (nothing held) long past them. Each
    // event carries the modifiers it was made with.
    zulActions::Bind(ZUL_KEYCODE_CTRL + 'q', "vdtest_record chord", 0);
    auto key = [](i32 type, i32 code, i32 modifiers)
    {
        zulInputEvent e = Event(type, code, code);
        e.modifiers = modifiers;
        return e;
    };
    // The modifiers are those at the time of each event: ctrl is down for the first three and
    // already released in the last.
    const zulInputEvent chord[] = {
        key(ZUL_INPUT_KEY_DOWN, ZUL_KEY_LCTRL, ZUL_MOD_LCTRL), key(ZUL_INPUT_KEY_DOWN, 'q', ZUL_MOD_LCTRL),
        key(ZUL_INPUT_KEY_UP, 'q', ZUL_MOD_LCTRL), key(ZUL_INPUT_KEY_UP, ZUL_KEY_LCTRL, 0)};
    for (const zulInputEvent& e : chord)
        loop.ProcessEvent(e);
    // Checked before any Tick: the binding runs inside ProcessEvent, and once for the whole chord.
    EXPECT_EQ(s_commandArgs, "chord;");
    // A plain q (no modifiers on the event) runs no ctrl binding.
    loop.ProcessEvent(key(ZUL_INPUT_KEY_DOWN, 'q', 0));
    loop.ProcessEvent(key(ZUL_INPUT_KEY_UP, 'q', 0));
    EXPECT_EQ(s_commandRuns, 1);
    loop.Tick();
    zulActions::UnbindAll();
}

TEST_F(GameLoop, SteadyTickAndFrameLeaveTheHeapAlone)
{
    // Doubles that allocate nothing.
    static int calls = 0;
    // The usual callbacks append strings to s_trace, which would allocate and be counted against
    // the loop.
    gametest::GameSteps().record = [](const char*) { ++calls; };
    presenttest::PresentSteps().record = [](const char*) { ++calls; };
    // The first rounds may still allocate, for example to grow buffers. The test is about the
    // steady state after them.
    for (int warm = 0; warm < 3; ++warm)
    {
        loop.ProcessEvent(Event(ZUL_INPUT_KEY_DOWN, 'x'));
        loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE, 1, 2));
        loop.Tick();
        loop.Frame();
    }
    // New input handed in before the count starts, so that the first counted Tick has events to
    // work through and is not idle.
    loop.ProcessEvent(Event(ZUL_INPUT_KEY_DOWN, 'x'));
    loop.ProcessEvent(Event(ZUL_INPUT_MOUSE_MOVE, 1, 2));
    zulActions::GetStates(0)[VD_ACTION_CLICK1].value = 1;
    size_t allocations = 0;
    {
        zultest::AllocCount count;
        for (int i = 0; i < 20; ++i)
        {
            loop.Tick();
            loop.Frame();
        }
        // Read inside the block, while the counter still stands, and checked after it, so the test
        // macros' own allocations stay out of the number.
        allocations = count.Taken();
    }
    EXPECT_EQ(allocations, 0u);
    // Guards against a zero that comes from doing nothing: 20 rounds have to record more than 380
    // steps. The warm-up rounds are in this count too.
    EXPECT_GT(calls, 20 * 19);
}

TEST_F(GameLoop, MidiOpensTheChosenOrLastDeviceAndWarnsWithoutOne)
{
    zulCvar* device = Cvar_Find("midi_device");
    ASSERT_NE(device, nullptr);
    // With three devices "1" is taken as it is, while "7" and "-1" lie outside 0 to 2 and fall to
    // the last one, 2. With none, Open is not called and the record stays -1.
    struct Case
    {
        int devices;
        const char* setting;
        bool opens;
        int opened;
    } cases[] = {
        {3, "1", true, 1}, {3, "7", true, 2}, {3, "-1", true, 2}, {0, "0", false, -1}, {2, "0", false, 0}};
    for (const Case& c : cases)
    {
        s_midiDevices = c.devices;
        s_midiOpened = -1;
        // Only the case with two devices has an Open that fails: device 0 is tried, yet nothing is
        // open afterwards and the warning appears.
        s_midiOpenResult = c.devices != 2;
        device->Set(c.setting);
        capture.app.Clear();
        vd_midi_init();
        EXPECT_EQ(vd_midi_is_open(), c.opens) << c.devices << " " << c.setting;
        EXPECT_EQ(s_midiOpened, c.opened) << c.devices << " " << c.setting;
        EXPECT_EQ(capture.app.Warned("Error initializing MIDI System (Win32)"), !c.opens);
        // Closes after each case so that the next vd_midi_init starts from a closed state.
        vd_midi_shutdown();
        EXPECT_FALSE(vd_midi_is_open());
    }
    device->Set("0");
}

// Where the target has no MIDI-out service (Linux), nothing is opened and no
// failure is reported: music plays on the software synthesiser there.
TEST_F(GameLoop, NoMidiServiceOpensNothingAndWarnsNothing)
{
    struct NoService : RecordingMidiOut
    {
        // This is what sets the case apart from the one with no devices above: both have a count
        // of 0, but a service without devices warns and a missing service stays silent.
        bool IsService() const override { return false; }
    } none;
    zulPlatformMidiOut* previous = zulPlatform::cMidiOut;
    zulPlatform::cMidiOut = &none;
    s_midiDevices = 0;
    capture.app.Clear();
    vd_midi_init();
    // Put back before the checks, since the replacement is a local object.
    zulPlatform::cMidiOut = previous;
    EXPECT_FALSE(vd_midi_is_open());
    EXPECT_EQ(capture.app.warnings, "");
}

TEST_F(GameLoop, ShutdownTearsDownInOrderAndWritesTheConfiguration)
{
    // Shutdown is to be seen closing scripts and MIDI, so both are brought up first. Neither adds
    // a line to the trace, which therefore holds the shutdown steps alone.
    StartScripts();
    s_midiDevices = 1;
    vd_midi_init();
    loop.Shutdown();
    const std::vector<std::string> expected = {"classicExitCurrentMode", "classicShutdown",
                                               "classicFreeScreenBuffer", "midiOutClose"};
    EXPECT_EQ(s_trace, expected);
    EXPECT_NE(capture.app.printed.find("Shutting down scripting system"), std::string::npos);
    EXPECT_NE(capture.app.printed.find("Shutting down MIDI"), std::string::npos);
    EXPECT_TRUE(user.Exists("zulengine.cfg"));
}

TEST_F(GameLoop, InitRunsTheConfigurationAndBindsMissingAutomapDefaults)
{
    main.Add("enhanced.cfg", "bind home amap_scrollup\nbind end AMAP_Quit\nbind x vdtest_record enhanced\n");
    main.Add("classic.cfg", "bind y vdtest_record classic\n");
    main.Add("scripts/main.txt", "void main() {}\n");
    // Writes the package without mounting it, because Init has to find and mount it itself. That
    // is also why scripts/main.txt is added by hand above: MountMain, which would supply it, is
    // not used.
    ASSERT_TRUE(main.WriteFile(base.File("vantor.zpf")));
    std::string out;
    // Init sets up state for the whole process, so it runs in a child, which reports by printing;
    // the parent reads the text and the exit code.
    const int code = zultest::RunInChild(
        [&]
        {
            zulActions::UnbindAll();
            vd::GameLoop().Init();
            // Joins the keys bound to a command, each followed by a comma, so an unbound command
            // gives an empty string and "end,|" means the first spelling has a key and the second
            // has none.
            auto keys = [](const char* command)
            {
                zulStrArray list;
                zulActions::GetKeysForCommand(list, command, false);
                std::string names;
                for (const zulStr& k : list)
                    names += std::string(k.CStr()) + ",";
                return names;
            };
            std::printf("actions %d\n", zulActions::GetActionCount());
            std::printf("scrollup %s\n", keys("amap_scrollup").c_str());
            std::printf("recenter %s\n", keys("amap_recenter").c_str());
            std::printf("quit %s|%s\n", keys("AMAP_Quit").c_str(), keys("amap_quit").c_str());
            std::printf("enhanced %s\n", keys("vdtest_record enhanced").c_str());
            const Datapath* base_res = datapath_find("base_res");
            std::printf("base_res %d %s\n", base_res->count, base_res->paths[base_res->count - 1]);
            // The call without an argument must not end the child. After the one with 0 the
            // classic layout stands in place of the enhanced one: y is bound and x no longer is.
            Cmd_ExecuteString("load_keyboard_layout");
            Cmd_ExecuteString("load_keyboard_layout 0");
            std::printf("after classic %s|%s\n", keys("vdtest_record classic").c_str(),
                        keys("vdtest_record enhanced").c_str());
            std::fflush(stdout);
        },
        &out);
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("scrollup home,"), std::string::npos) << out;
    // "home" is taken by the configuration, yet amap_recenter gets its own default.
    EXPECT_NE(out.find("recenter home,"), std::string::npos) << out;
    // The player's binding in other letter case keeps "q" free.
    EXPECT_NE(out.find("quit end,|\n"), std::string::npos) << out;
    EXPECT_NE(out.find("enhanced x,"), std::string::npos) << out;
    EXPECT_NE(out.find("base_res 3 res/enhanced"), std::string::npos) << out;
    EXPECT_NE(out.find("after classic y,|\n"), std::string::npos) << out;
}

TEST_F(GameLoop, UserPackagesAreScannedByExtensionAndOverrideTheMainPackage)
{
    main.Add("missions/archive/mission.as", "void Register(void) { SetTitle(\"main\"); }\n");
    zpfpack::ZipWriter addon;
    addon.Add("missions/archive/mission.as", "void Register(void) { SetTitle(\"addon\"); }\n");
    addon.Add("mods/extra/mod.as", "void Register(void) {}\n");
    const std::string addonBytes = addon.Finish();
    // The same bytes go under two names, so the second is a sound package and is left out for its
    // name alone: it ends in "zpf" without the dot. The first shows that letter case does not
    // matter.
    user.Write("packages/UPPER.ZPF", addonBytes);
    user.Write("packages/lowerzpf", addonBytes);
    user.Write("packages/notes.zpf.txt", "x");
    StartShell();
    ASSERT_EQ(vd_scanned_packages().size(), 1u);
    EXPECT_NE(vd_scanned_packages()[0].find("UPPER.ZPF"), std::string::npos);
    EXPECT_EQ(vd_scanned_packages()[0], vd_native_path(user.Path() + "/packages/UPPER.ZPF"));
    EXPECT_EQ(vd_mounted_packages().size(), 1u);
    // Both packages hold this script; the title shows that the user's one, mounted over the main
    // one, is the script that ran.
    EXPECT_STREQ(vd::Mission().GetPackageTitle(0), "addon");
    EXPECT_NE(capture.app.printed.find("replaces missions/archive/mission.as"), std::string::npos);
    EXPECT_EQ(vd::Mod().GetPackageCount(), 1);

    // A reload unmounts what the last one mounted.
    user.Write("packages/UPPER.ZPF", "");
    std::remove(user.File("packages/UPPER.ZPF").c_str());
    // The scan renews the list of files and the reload mounts from it, so they run in this order.
    // With the file gone, the main package's script shows again.
    vd_scan_package_folder();
    vd_reload_packages();
    EXPECT_TRUE(vd_mounted_packages().empty());
    EXPECT_STREQ(vd::Mission().GetPackageTitle(0), "main");
}

// The user's folder is walked for packages and script packages taking only
// plain files and folders: a FIFO named as a package would block the start
// at its open, and links lead out of the user's folder.
TEST_F(GameLoop, UserFolderWalksTakeNoFifoAndNoLink)
{
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs here";
#else
    namespace fs = std::filesystem;
    zpfpack::ZipWriter addon;
    addon.Add("mods/fromzip/mod.as", "void Register(void) {}\n");
    const std::string addonBytes = addon.Finish();
    zultest::TempDir outside;
    // The link targets hold real packages and scripts, so a walk that followed a link would find
    // something and fail the checks below.
    outside.Write("real.zpf", addonBytes);
    outside.Write("mods/away/mod.as", "void Register(void) {}\n");
    user.Write("packages/plain.zpf", addonBytes);
    user.Write("mods/plain/mod.as", "void Register(void) {}\n");
    // Creates the folder the FIFO goes into, as mkfifo does not make missing folders. The readme
    // for filelink below serves the same end.
    user.Write("mods/fifo/readme.txt", "x");
    ASSERT_EQ(::mkfifo(user.File("packages/stuck.zpf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(user.File("mods/fifo/mod.as").c_str(), 0600), 0);
    std::error_code error;
    fs::create_symlink(outside.File("real.zpf"), user.File("packages/linked.zpf"), error);
    ASSERT_FALSE(error);
    // Here the package folder itself is the link; in filelink the folder is real and only its
    // script is one. Both have to be refused.
    fs::create_directory_symlink(outside.File("mods/away"), user.File("mods/away"), error);
    ASSERT_FALSE(error);
    user.Write("mods/filelink/readme.txt", "x");
    fs::create_symlink(outside.File("mods/away/mod.as"), user.File("mods/filelink/mod.as"), error);
    ASSERT_FALSE(error);
    // Names the refused ones as enabled, to show that being in the list does not bring them in.
    user.Write("mods.cfg", "1 away\n1 filelink\n1 fifo\n1 plain\n");
    StartShell();
    ASSERT_EQ(vd_scanned_packages().size(), 1u);
    EXPECT_EQ(vd_scanned_packages()[0], vd_native_path(user.Path() + "/packages/plain.zpf"));
    vdExternalScriptManager& mods = vd::Mod().Scripts();
    EXPECT_GE(mods.FindByName("plain"), 0);
    EXPECT_GE(mods.FindByName("fromzip"), 0);
    for (const char* name : {"away", "filelink", "fifo"})
        EXPECT_EQ(mods.FindByName(name), -1) << name;
#endif
}

TEST_F(GameLoop, FgetcReadsTheDecompressorInput)
{
    // The byte 0xff has to come back as 255, not as -1, or it could not be told from the end of
    // the file.
    main.Add("data/bytes.bin", std::string("\x01\xff", 2));
    MountMain();
    vdGameFile* f = vd_fopen("data/bytes.bin", 0, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vd_fopen("data/bytes.bin", 0, "r"), nullptr);
    EXPECT_EQ(vd_fopen("data/bytes.bin", 0, "rb+"), nullptr);
    vd_fgetc_source = f;
    EXPECT_EQ(vd_fgetc(), 1);
    EXPECT_EQ(vd_fgetc(), 255);
    EXPECT_EQ(vd_fgetc(), -1);
    char c;
    // Reading through vd_fgetc has moved the position of the file itself, so a direct read finds
    // nothing left.
    EXPECT_EQ(vd_fread(&c, 1, 1, f), 0u);
    // Cleared before the file is closed, as vd_fgetc would otherwise go on reading from a closed
    // file. Without a source it answers -1, the same as at the end.
    vd_fgetc_source = nullptr;
    EXPECT_EQ(vd_fgetc(), -1);
    vd_fclose(f);
}

TEST_F(GameLoop, NamesOutsideAsciiWorkForRealFilesAndUserFolders)
{
    const std::string name = user.File("caf\xc3\xa9 \xe2\x9c\x93.txt");
    vdGameFile* f = vd_fopen(name.c_str(), 1, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vd_fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(vd_fclose(f), 0);
    f = vd_fopen(name.c_str(), 1, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vd_fgetc_from(f), 'a');
    vd_fclose(f);

    // A user folder with such a name: packages, mods.cfg and the save folder.
    capture.app.userPath = user.File("\xc3\x9c"
                                     "ber") +
                           "/";
    zpfpack::ZipWriter addon;
    // The literal is cut after the byte because a hex escape runs on over following hex digits:
    // uncut, the "d" would be read as part of the number. The "ber" literals are cut for the same
    // reason.
    addon.Add("mods/m\xc3\xb6"
              "d/mod.as",
              "void Register(void) {}\n");
    user.Write("\xc3\x9c"
               "ber/packages/extra.zpf",
               addon.Finish());
    user.Write("\xc3\x9c"
               "ber/mods.cfg",
               "1 m\xc3\xb6"
               "d\n");
    // Gives SelectFromCvar a mission to choose. SetupSaveFolder comes after the choice, since the
    // folder it makes is named after the current mission.
    main.Add("missions/archive/mission.as", "void Register(void) {}\n");
    StartShell();
    EXPECT_EQ(vd_mounted_packages().size(), 1u);
    ASSERT_EQ(vd::Mod().GetPackageCount(), 1);
    EXPECT_TRUE(vd::Mod().IsEnabled(0));
    vd::Mission().SelectFromCvar();
    EXPECT_TRUE(vd::Mission().SetupSaveFolder());
    EXPECT_TRUE(user.Exists("\xc3\x9c"
                            "ber/savegame/archive"));
}

TEST_F(GameLoop, UserConfigurationReplacesTheEnhancedLayout)
{
    main.Add("enhanced.cfg", "bind x vdtest_record enhanced\n");
    main.Add("scripts/main.txt", "void main() {}\n");
    ASSERT_TRUE(main.WriteFile(base.File("vantor.zpf")));
    // The first line shows that this file was run. The second takes "m", to show that a default
    // key is given to an unbound command even when the key is in use.
    user.Write("zulengine.cfg", "bind y vdtest_record user\nbind m fire\n");
    std::string out;
    const int code = zultest::RunInChild(
        [&]
        {
            zulActions::UnbindAll();
            vd::GameLoop().Init();
            zulStrArray enhanced, mine, fullmsg;
            zulActions::GetKeysForCommand(enhanced, "vdtest_record enhanced", false);
            zulActions::GetKeysForCommand(mine, "vdtest_record user", false);
            zulActions::GetKeysForCommand(fullmsg, "amap_fullmsg", false);
            // "m" is the user's, yet amap_fullmsg is bound to nothing and gets it too.
            std::printf("enhanced %u user %u fullmsg %u\n", enhanced.Length(), mine.Length(),
                        fullmsg.Length());
            std::fflush(stdout);
        },
        &out);
    ASSERT_EQ(code, 0) << out;
    // Counts of keys: the enhanced layout's binding is absent, the user's is there, and
    // amap_fullmsg got its default.
    EXPECT_NE(out.find("enhanced 0 user 1 fullmsg 1"), std::string::npos) << out;
}

// A configuration with settings only (written by hand) binds nothing: the
// player still gets the default layout, and the configuration's own lines
// run after the layout's so that its settings win.
TEST_F(GameLoop, UserConfigurationWithoutBindingsKeepsTheEnhancedLayout)
{
    // The second line leaves a mark when the layout runs, so the order of the two configurations
    // can be read from s_commandArgs.
    main.Add("enhanced.cfg", "bind x vdtest_record enhanced\nvdtest_record layout\n");
    main.Add("scripts/main.txt", "void main() {}\n");
    ASSERT_TRUE(main.WriteFile(base.File("vantor.zpf")));
    user.Write("zulengine.cfg", "vdtest_record user\n");
    std::string out;
    const int code = zultest::RunInChild(
        [&]
        {
            zulActions::UnbindAll();
            s_commandArgs.clear();
            vd::GameLoop().Init();
            zulStrArray enhanced;
            zulActions::GetKeysForCommand(enhanced, "vdtest_record enhanced", false);
            std::printf("enhanced %u ran %s\n", enhanced.Length(), s_commandArgs.c_str());
            std::fflush(stdout);
        },
        &out);
    ASSERT_EQ(code, 0) << out;
    // The user's configuration runs first and turns out to bind nothing, then the layout runs,
    // then the configuration again. A command in such a file therefore runs twice.
    EXPECT_NE(out.find("enhanced 1 ran user;layout;user;\n"), std::string::npos) << out;
}
