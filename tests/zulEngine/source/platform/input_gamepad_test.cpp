// Game controllers over SDL's virtual joysticks: slots, plugging and
// unplugging, buttons, sticks with their dead zones, triggers as buttons,
// "listjoysticks", and the vibration devices and players made for each pad.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "input_testSupport.h"
#include "tests/support/padDeviceFactory.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/inputVibration.h"

namespace
{
// Records what the pads ask of their vibration.
std::atomic<int> g_livePlayers{0};
// Atomic because the tic thread of the last test raises it inside Update() while the main thread
// reads it in its loop condition.
std::atomic<int> g_updates{0};

// The device half of the pair. RecordingPlayerFactory recognises it by its dynamic type, so a
// RecordingPlayer is made for this device type and no other.
class RecordingDevice : public zulVibrationDeviceHandle
{
public:
    int slot = -1;
    // The cast is unchecked, so the pad handed in has to be a zulGamepadHandleSDL; slot is -1
    // again after Close().
    void Open(zulGamepadHandle* pad) override { slot = static_cast<zulGamepadHandleSDL*>(pad)->slot; }
    void Close() override { slot = -1; }
    bool MatchesDeviceIndex(int) override { return false; }
    bool MatchesGamepad(zulGamepadHandle*) override { return false; }
};

// Counts itself in g_livePlayers from constructor to destructor, so a test can tell a player that
// was really deleted from one that was merely dropped from a slot.
class RecordingPlayer : public zulVibrationPlayer
{
public:
    RecordingPlayer() { ++g_livePlayers; }
    ~RecordingPlayer() override { --g_livePlayers; }
    int Play(const char*, int channel) override { return channel; }
    bool IsPlaying(int, const char*) override { return false; }
    bool IsChannelActive(int) override { return false; }
    void Pause(bool) override {}
    void StopChannel(int) override {}
    void StopAll() override { stopped = true; }
    // updates is a plain int, so it may be read only on the thread that runs the updates or once
    // that thread has stopped. g_updates is the counter to read from another thread.
    void Update() override
    {
        // Touches the object for a while, so that an update running over a
        // player being deleted is caught.
        ++updates;
        ++g_updates;
        for (int i = 0; i < 2000; ++i)
            work = work + 1;
    }
    // volatile makes each read and write in the Update() loop happen; otherwise the compiler could
    // fold the 2000 steps into one and the window for a clash would vanish.
    volatile int work = 0;
    bool stopped = false;
    int updates = 0;
};

using RecordingDeviceFactory = zultest::PadDeviceFactory<RecordingDevice>;

class RecordingPlayerFactory : public zulVibrationPlayerFactory
{
public:
    // The factory keeps no pointer to what it makes. Deleting the player is up to the side that
    // asked for it, which the tests check through g_livePlayers.
    zulVibrationPlayer* Create(zulVibrationDeviceHandle*) override { return new RecordingPlayer; }
    bool Supports(zulVibrationDeviceHandle* d) override
    {
        // A null device or one of another class gives a null cast and so false.
        return dynamic_cast<RecordingDevice*>(d) != nullptr;
    }
};

class GamepadTest : public zultest::InputFixture
{
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // A mapping hint stands in for the packaged database (tested apart).
        SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, "03000000ffff0000ffff000000000000,Hint Pad,a:b0,");
        // SDL reads the mapping hint when the controller subsystem starts, so the hint has to be
        // set before this call.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        InputFixture::TearDown(); // closes the slots
        // Entries whose pad was already unplugged by Detach() hold a null handle and are skipped,
        // so nothing is closed twice.
        for (auto& p : m_pads)
            if (p.second)
            {
                // Read before the close, since the handle can't be asked for its id afterwards.
                const SDL_JoystickID id = SDL_JoystickInstanceID(p.second);
                SDL_JoystickClose(p.second);
                // Device indices shift as pads go, so the index stored at attach time may now mean
                // another pad. The instance id stays the same, and the current index is looked up
                // from it.
                for (int i = 0; i < SDL_NumJoysticks(); ++i)
                    if (SDL_JoystickGetDeviceInstanceID(i) == id)
                        SDL_JoystickDetachVirtual(i);
            }
        m_pads.clear();
        // Cvars outlast a test, so the ones changed here go back to fixed values. The stick test,
        // for one, ends with in_joystick_xaxis at 7.
        Cvar_Set("in_skipplayerone", "0");
        Cvar_Set("in_nojoy", "0");
        Cvar_Set("in_joystick_xaxis", "2");
        Cvar_Set("in_joystick_yaxis", "1");
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // Attaches a virtual controller with its triggers at rest; returns its
    // index in m_pads.
    int Attach()
    {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Axes and buttons are numbered as in SDL's controller enums, which lets Axis() and
        // Button() pass the enum value straight to the raw joystick calls.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        desc.name = "Test Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The calls that set virtual axes and buttons need an opened joystick, so the test holds
        // its own handle beside the one the input layer opens.
        SDL_Joystick* js = SDL_JoystickOpen(index);
        EXPECT_NE(js, nullptr) << SDL_GetError();
        // A raw trigger axis rests at -32768. Left at 0 it would read as half pulled, which
        // TriggersAreButtonsPastTheirThreshold expects to be a press.
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        SDL_JoystickUpdate();
        m_pads.emplace_back(index, js);
        // Entries stay in m_pads after Detach(), so a returned index keeps its meaning for the
        // whole test.
        return (int)m_pads.size() - 1;
    }
    void Detach(int pad)
    {
        // A reference, so that setting js to null below also marks the entry in m_pads as gone for
        // TearDown(). Pad() gives null for this index from then on.
        SDL_Joystick*& js = m_pads[(size_t)pad].second;
        const SDL_JoystickID id = SDL_JoystickInstanceID(js);
        SDL_JoystickClose(js);
        js = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    SDL_Joystick* Pad(int pad) { return m_pads[(size_t)pad].second; }
    // Sets the raw value only; the input layer sees it at the next PumpAndDrain().
    void Axis(int pad, SDL_GameControllerAxis axis, i16 value)
    {
        SDL_JoystickSetVirtualAxis(Pad(pad), axis, value);
    }
    void Button(int pad, SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(Pad(pad), button, down ? 1 : 0);
    }
    std::vector<zulInputEvent> PumpAndDrain()
    {
        input.PumpEvents();
        return Drain();
    }
    static std::vector<zulInputEvent> OfType(const std::vector<zulInputEvent>& ev, i32 type)
    {
        std::vector<zulInputEvent> out;
        for (const auto& e : ev)
            if (e.type == type)
                out.push_back(e);
        return out;
    }

private:
    // The device index at attach time and the test's own open handle, which is null once the pad
    // is detached.
    std::vector<std::pair<int, SDL_Joystick*>> m_pads;
};

TEST_F(GamepadTest, ButtonsPlugAndUnplug)
{
    const int pad = Attach();
    input.Init();
    ASSERT_EQ(input.GetSlotCount(), 1u);
    EXPECT_TRUE(input.IsGamepadOpen(0));
    EXPECT_EQ(input.GetNumGamepads(), 1);
    EXPECT_STREQ(input.GetGamepadName(0), "Test Pad");
    EXPECT_EQ(input.GetGamepadId(0), ZUL_PAD_OTHER);
    EXPECT_TRUE(input.IsGamepadAttached(-1));
    EXPECT_FALSE(input.GamepadHadActivity(0, 2));
    // Throws away whatever plugging in and starting up queued, so that the exact event counts
    // below cover the test's own input alone.
    PumpAndDrain();

    Button(pad, SDL_CONTROLLER_BUTTON_A, true);
    auto ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_GAMEPAD_DOWN);
    EXPECT_EQ(ev[0].device, 0);
    EXPECT_EQ(ev[0].data0, SDL_CONTROLLER_BUTTON_A);
    // The second argument picks the kind of activity: a button answers to 2 and not to 1, while
    // the stick test gets its answer from 1.
    EXPECT_TRUE(input.GamepadHadActivity(0, 2));
    EXPECT_FALSE(input.GamepadHadActivity(0, 1));
    EXPECT_TRUE(input.GamepadUsed(-1));
    // Input from another device ends the pad's turn as the one in use, although the A button is
    // still held.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0);
    PumpAndDrain();
    EXPECT_FALSE(input.GamepadUsed(0)) << "the mouse took over";

    Button(pad, SDL_CONTROLLER_BUTTON_A, false);
    Button(pad, SDL_CONTROLLER_BUTTON_START, true);
    ev = PumpAndDrain();
    // Two changes made before one pump give two events, the release ahead of the press.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_GAMEPAD_UP);
    EXPECT_EQ(ev[1].data0, SDL_CONTROLLER_BUTTON_START);

    // Unplugged while start is held: the slot closes and start comes up.
    Detach(pad);
    ev = PumpAndDrain();
    // Exactly one event: A was released earlier and must not come up a second time, so only start
    // is still held when the pad goes.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_GAMEPAD_UP);
    EXPECT_EQ(ev[0].data0, SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(input.IsGamepadOpen(0));
    EXPECT_STREQ(input.GetGamepadName(0), "(Not Assigned)");
    EXPECT_EQ(input.GetSlotCount(), 1u) << "slots are never removed";
    EXPECT_EQ(input.GetGamepadId(0), ZUL_PAD_CLOSED);

    // Plugged back, it takes the first closed slot.
    const int again = Attach();
    PumpAndDrain();
    EXPECT_TRUE(input.IsGamepadOpen(0));
    EXPECT_EQ(input.GetSlotCount(), 1u);
    Button(again, SDL_CONTROLLER_BUTTON_B, true);
    ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    // The new pad reports as device 0, the number the first pad had.
    EXPECT_EQ(ev[0].device, 0);
}

TEST_F(GamepadTest, SticksPassTheirDeadZoneAndAxisSettings)
{
    const int pad = Attach();
    input.Init();
    PumpAndDrain();

    struct Case
    {
        const char* what;
        SDL_GameControllerAxis axis;
        i16 raw;
        const char* xaxis; // in_joystick_xaxis
        bool expectEvent;
        // Expected data0 to data3. The range is made symmetrical: raw -32768 on the right stick
        // comes out as -32767, and the inverted left stick turns the same raw value into 32767.
        i32 strafe, y, x, look;
    } cases[] = {
        {"right stick right", SDL_CONTROLLER_AXIS_RIGHTX, 32767, "2", true, 0, 0, 32767, 0},
        {"right stick left", SDL_CONTROLLER_AXIS_RIGHTX, -32768, "2", true, 0, 0, -32767, 0},
        {"left stick forward, y inverted", SDL_CONTROLLER_AXIS_LEFTY, -32768, "2", true, 0, 32767, 0, 0},
        {"left stick right strafes", SDL_CONTROLLER_AXIS_LEFTX, 32767, "2", true, 32767, 0, 0, 0},
        {"right stick down looks", SDL_CONTROLLER_AXIS_RIGHTY, 32767, "2", true, 0, 0, 0, 32767},
        {"20% inside the left dead zone", SDL_CONTROLLER_AXIS_LEFTX, 6553, "2", false, 0, 0, 0, 0},
        {"x axis set to 7", SDL_CONTROLLER_AXIS_RIGHTX, 32767, "7", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Set before the pump that reads the stick, so each row runs under its own axis setting
        // without a new Init().
        Cvar_Set("in_joystick_xaxis", c.xaxis);
        Axis(pad, c.axis, c.raw);
        auto axes = OfType(PumpAndDrain(), ZUL_INPUT_GAMEPAD_AXES);
        if (!c.expectEvent)
            EXPECT_TRUE(axes.empty()) << c.what;
        else
        {
            ASSERT_EQ(axes.size(), 1u) << c.what;
            const zulInputEvent& e = axes[0];
            EXPECT_EQ(e.device, 0) << c.what;
            EXPECT_EQ(e.data0, c.strafe) << c.what;
            EXPECT_EQ(e.data1, c.y) << c.what;
            EXPECT_EQ(e.data2, c.x) << c.what;
            EXPECT_EQ(e.data3, c.look) << c.what;
            // Works because SDL numbers the stick axes 0 to 3 in the order left x, left y, right
            // x, right y. The raw values pass unchanged: left stick forward gives -32768 here
            // while data1 holds 32767. A trigger row, axis 4 or 5, would read past the array.
            const i32 raws[4] = {e.data4, e.data5, e.data6, e.data7};
            EXPECT_EQ(raws[c.axis], c.raw) << c.what;
            EXPECT_TRUE(input.GamepadHadActivity(0, 1));
        }
        // Back to the centre, with the resulting events thrown away, so the next row starts from
        // rest.
        Axis(pad, c.axis, 0);
        PumpAndDrain();
    }
}

TEST_F(GamepadTest, TriggersAreButtonsPastTheirThreshold)
{
    const int pad = Attach();
    input.Init();
    PumpAndDrain();
    // Axis 4 is the left trigger in SDL's numbering; the figure is used for the right trigger
    // below as well.
    const i32 threshold = zulPlatformInputSDL::GetAxisThreshold(4);

    // SDL maps the raw axis -32768..32767 onto the trigger's 0..32767.
    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    // Raw 0 is the middle of the travel and becomes about 16384 of 32767, which is past the
    // threshold.
    auto ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_GAMEPAD_DOWN);
    EXPECT_EQ(ev[0].data0, ZUL_GAMEPAD_LEFT_TRIGGER);
    EXPECT_EQ(ev[0].device, 0);
    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_TRUE(PumpAndDrain().empty()) << "further travel";
    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, ZUL_INPUT_GAMEPAD_UP);
    EXPECT_EQ(ev[0].data0, ZUL_GAMEPAD_LEFT_TRIGGER);

    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768 + threshold); // at the threshold: 0
    EXPECT_TRUE(PumpAndDrain().empty());
    // Comes out as about 21384: (10000 + 32768) / 2.
    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 10000);
    ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].data0, ZUL_GAMEPAD_RIGHT_TRIGGER);
}

TEST_F(GamepadTest, SkipPlayerOneLeavesSlotZeroClosed)
{
    // Has to be set before Init(), which is where the attached pad gets its slot.
    Cvar_Set("in_skipplayerone", "1");
    const int pad = Attach();
    input.Init();
    // One pad but two slots: slot 0 exists and stays closed, and the pad lands in slot 1 and
    // reports as device 1.
    ASSERT_EQ(input.GetSlotCount(), 2u);
    EXPECT_FALSE(input.IsGamepadOpen(0));
    EXPECT_TRUE(input.IsGamepadOpen(1));
    PumpAndDrain();
    Button(pad, SDL_CONTROLLER_BUTTON_X, true);
    const auto ev = PumpAndDrain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].device, 1);
}

TEST_F(GamepadTest, NoJoyAndListJoysticks)
{
    Cvar_Set("in_nojoy", "1");
    // A pad is really there, so the empty results below come from the cvar and not from a lack of
    // hardware.
    Attach();
    input.Init();
    EXPECT_EQ(input.GetSlotCount(), 0u);
    EXPECT_EQ(input.GetNumGamepads(), 0);
    Cmd_ExecuteString("listjoysticks");
    EXPECT_EQ(app.printed, "No Joysticks\n");
    // The cvar had its effect at Init(), so the layer is shut down and started again with the new
    // value.
    input.Shutdown();

    Cvar_Set("in_nojoy", "0");
    input.Init();
    // Printed text piles up, so the first answer is cleared before the second is compared.
    app.printed.clear();
    Cmd_ExecuteString("listjoysticks");
    EXPECT_EQ(app.printed, "0   (valid)    Test Pad\n");
}

TEST_F(GamepadTest, EachOpenPadGetsAVibrationPlayerUntilItCloses)
{
    // Neither factory is handed to the input layer: they take part simply by existing, so both are
    // made before Init() opens the pad.
    RecordingDeviceFactory devices;
    RecordingPlayerFactory players;
    // Compared as a difference, so the test doesn't depend on how many players were alive before
    // it.
    const int before = zulVibration::LivePlayerCount();
    const int pad = Attach();
    input.Init();
    // The cast gives null both for a missing player and for one of another class, so the assert
    // below checks the two at once.
    auto* player = dynamic_cast<RecordingPlayer*>(input.GetGamepadVibration(0));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(zulVibration::LivePlayerCount(), before + 1);
    zulVibration::UpdateAll();
    EXPECT_EQ(player->updates, 1);
    Detach(pad);
    // This pump closes the slot and deletes the player, so the player pointer must not be used
    // from here on.
    PumpAndDrain();
    EXPECT_EQ(input.GetGamepadVibration(0), nullptr);
    EXPECT_EQ(zulVibration::LivePlayerCount(), before);
    // The count above is the engine's own; this one comes from the destructor and shows the object
    // itself is gone.
    EXPECT_EQ(g_livePlayers.load(), 0);
}

// Pads come and go on the main thread while the tic thread updates the
// players; a player is never deleted under a running update.
TEST_F(GamepadTest, UnpluggingWhileTheTicThreadUpdatesIsSafe)
{
    RecordingDeviceFactory devices;
    RecordingPlayerFactory players;
    input.Init();
    // Players of earlier tests may have raised the count, so it starts again from zero.
    g_updates = 0;
    std::atomic<bool> stop{false};
    std::thread tic(
        [&]
        {
            while (!stop.load())
                zulVibration::UpdateAll();
        });
    // At least one update must have met a live player; a loaded machine may
    // not run the tic thread inside the first rounds' windows.
    for (int i = 0; i < 60 || (g_updates.load() == 0 && i < 6000); ++i)
    {
        // There are at least 60 rounds. If no update has met a player by then, rounds go on until
        // one has, up to 6000 in all.
        const int pad = Attach();
        PumpAndDrain();
        // An EXPECT and not an ASSERT: returning early would destroy a thread that is still
        // joinable, which ends the program.
        EXPECT_NE(input.GetGamepadVibration(0), nullptr);
        Detach(pad);
        // Closes the slot and deletes the player, possibly while the tic thread is inside
        // UpdateAll(). This is the moment the test is about.
        PumpAndDrain();
    }
    stop = true;
    // The thread uses the local stop flag by reference and the players made by the local
    // factories, so it must end before the function returns.
    tic.join();
    EXPECT_EQ(g_livePlayers.load(), 0);
    EXPECT_GT(g_updates.load(), 0);
}
} // namespace
