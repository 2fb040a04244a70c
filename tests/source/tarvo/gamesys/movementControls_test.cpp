/*
 * Drives the player's movement input from key events and stick values to the control bytes, and
 * checks those bytes. A simulated key goes through the engine's action bindings, and the next
 * frame clears the inputs and reads the held actions into motion_controls, stick_controls and
 * latest_controls. The fixture binds one key to each action name and keeps a tic counter of its
 * own, which the engine queries. Key state lasts from frame to frame, so a test that needs a key
 * up has to release it or run the fixture's SetUp again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/playerState.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/platform/input.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
// The position in this list fixes the key code, and both binding and pressing go through KeyOf, so
// names may be added or reordered freely.
const char* const kActions[] = {
    "fire",      "forward",  "back",      "slideleft", "slideright", "rotateleft", "rotateright", "jump",
    "leanup",    "leanleft", "leanright", "eyeup",     "eyedown",    "runleft",    "runright",    "speed",
    "thrust",    "climb",    "dive",      "bankleft",  "bankright",  "climbleft",  "climbright",  "diveleft",
    "diveright", "rollleft", "rollright", "leveleye",  "stand",      "crouch",     "prone"};
const int kActionCount = sizeof kActions / sizeof kActions[0];

PlayerRecord& s_player = player_state;
// The cyberspace flag the code reads is the level map's.
u8& s_cyber = level_map.cyberspace;
// Not reset by SetUp: it keeps rising across cases and tests, so a later event never falls on an
// earlier tic.
i32 s_tic;

// Key code of action i: 'a' + i would collide with nothing bound here.
i32 KeyOf(int action)
{
    return 200 + action;
}

// Each key event comes on a tic of its own, as a player's would, so a
// release is not deferred behind its press.
void Press(const char* name, bool down)
{
    // The tic advances even when the name matches no entry below, in which case no key event is
    // sent.
    ++s_tic;
    for (int i = 0; i < kActionCount; ++i)
        if (std::strcmp(kActions[i], name) == 0)
            zulActions::ProcessKey(KeyOf(i), !down, 0, down ? ZUL_INPUT_KEY_DOWN : ZUL_INPUT_KEY_UP, 0);
}

struct MovementTest : ::testing::Test
{
    // The savers are members, so they are constructed before SetUp overwrites the player record
    // and the tables. Calling SetUp again inside a test leaves them as they are.
    HostTablesSaver savedGame;
    TableSaver<PlayerRecord> savedPlayer{player_state};
    WorldTablesSaver savedWorld;

    void SetUp() override
    {
        // Other tests register actions of their own: each one is added
        // under the next free id, so no two names share a state.
        for (int i = 0; i < kActionCount; ++i)
            if (zulActions::FindAction(kActions[i]) < 0)
                zulActions::AddAction(zulActions::GetActionCount(), kActions[i]);
        zulActions::SetTicQuery([] { return s_tic; });
        zulActions::UnbindAll();
        for (int i = 0; i < kActionCount; ++i)
            zulActions::Bind(KeyOf(i), kActions[i], 0);
        // Some tests end with keys still held, crouch for one; fresh states keep these from
        // counting as pressed in the next test or case.
        for (actionState& s : zulActions::GetStates(0))
            s = actionState();
        std::memset(&s_player, 0, sizeof s_player);
        s_cyber = false;
        // The controls are read in this mode; in modes 2 to 9 the read writes nothing, and the
        // tests would see zeros.
        loop_current = LOOP_NORMAL;
        run_toggle = 0;
        std::memset(latest_controls, 0, sizeof latest_controls);
        controller_stick[0] = controller_stick[1] = 0;
    }
    void TearDown() override
    {
        zulActions::UnbindAll();
        // The query reads this file's counter, which stands still once these tests are over.
        zulActions::SetTicQuery(nullptr);
    }

    void Frame()
    {
        clear_movement_inputs();
        read_movement_controls();
    }
};
} // namespace

TEST_F(MovementTest, HeldKeysGiveControlBytes)
{
    // Each row checks one control byte, so an action that drives two takes two rows: "runleft"
    // gives forward 100 and turn -50.
    struct Case
    {
        const char* keys[3];
        u8 toggle;
        bool cyber;
        int control;
        int value;
    } cases[] = {
        {{"forward"}, 0, false, MC_FORWARD, 50},
        {{"forward", "speed"}, 0, false, MC_FORWARD, 100},
        // Running forward beats walking back; walking forward ties and keeps the first.
        {{"forward", "back", "speed"}, 0, false, MC_FORWARD, 100},
        {{"forward", "back"}, 0, false, MC_FORWARD, 50},
        {{"back"}, 0, false, MC_FORWARD, -50},
        // With the run toggle on, "speed" walks.
        {{"forward"}, 1, false, MC_FORWARD, 100},
        {{"forward", "speed"}, 1, false, MC_FORWARD, 50},
        {{"slideleft"}, 0, false, MC_SIDEWAYS, -50},
        {{"rotateright", "speed"}, 0, false, MC_TURN, 100},
        {{"runleft"}, 0, false, MC_FORWARD, 100},
        {{"runleft"}, 0, false, MC_TURN, -50},
        {{"jump"}, 0, false, MC_JUMP, 50},
        {{"leanright"}, 0, false, MC_LEAN, 100},
        {{"eyedown"}, 0, false, MC_EYE, -100},
        // Cyberspace actions, and real-space ones that do nothing there.
        {{"forward"}, 0, true, MC_FORWARD, 0},
        {{"climbright"}, 0, true, MC_FORWARD, -100},
        {{"climbright"}, 0, true, MC_TURN, 100},
        {{"thrust"}, 0, true, MC_JUMP, 50},
        {{"rollleft"}, 0, true, MC_SIDEWAYS, -100},
        {{"thrust"}, 0, false, MC_JUMP, 0},
    };
    for (const Case& c : cases)
    {
        // Starts each row from released keys and a cleared player record; the toggle and the
        // cyberspace flag must be set after it, since it resets both.
        SetUp();
        run_toggle = c.toggle;
        s_cyber = c.cyber;
        // Rows naming fewer than three keys leave the remaining pointers null.
        for (const char* k : c.keys)
            if (k)
                Press(k, true);
        Frame();
        EXPECT_EQ(motion_controls[c.control], c.value) << c.keys[0] << " control " << c.control;
        EXPECT_EQ(latest_controls[c.control], c.value) << c.keys[0];
        for (const char* k : c.keys)
            if (k)
                Press(k, false);
        Frame();
        EXPECT_EQ(motion_controls[c.control], 0) << c.keys[0] << " after release";
    }
}

TEST_F(MovementTest, PostureLeanAndLevelEye)
{
    // Starts away from zero, so that the zero expected below can come only from "leveleye".
    s_player.view_pitch = 1234;
    Press("crouch", true);
    Press("prone", true);
    Press("leanup", true);
    Press("leveleye", true);
    Frame();
    EXPECT_EQ(s_player.move_state_2[0], 2); // prone wins
    // "leanup" is reported through lean_input and leaves the lean control byte at 0.
    EXPECT_EQ(lean_input, 1);
    EXPECT_EQ(motion_controls[MC_LEAN], 0);
    EXPECT_EQ(s_player.view_pitch, 0);
    Press("prone", false);
    Frame();
    // Crouch was never released, so letting go of prone falls back to it.
    EXPECT_EQ(s_player.move_state_2[0], 1);
}

TEST_F(MovementTest, StickCurveAndConsumption)
{
    // Half deflection, 16350 of 32700, gives 100 * 0.109 = 10.9, expected as 10: the fraction is
    // dropped. The sign carries over, so -16350 gives -10.
    struct Case
    {
        i32 strafe, forward;
        int sideways_out, forward_out;
    } cases[] = {
        {0, 32767, 0, 100},       {0, -32700, 0, -100}, {0, 16350, 0, 10}, // 0.5^3.2 = 0.109
        {32767, 32767, 100, 100}, {-16350, 0, -10, 0},  {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        classic_set_controller_stick(c.strafe, c.forward);
        Frame();
        EXPECT_EQ(stick_controls[STICK_FORWARD], c.forward_out) << c.strafe << "," << c.forward;
        EXPECT_EQ(stick_controls[STICK_SIDEWAYS], c.sideways_out) << c.strafe << "," << c.forward;
        // Reading uses the stick up: a frame with no new stick value finds it centred.
        EXPECT_EQ(controller_stick[0], 0);
        EXPECT_EQ(controller_stick[1], 0);
    }
}

TEST_F(MovementTest, OtherModesWriteNothingAndKeepTheStick)
{
    for (i16 mode = 2; mode <= 9; ++mode)
    {
        loop_current = mode;
        Press("forward", true);
        classic_set_controller_stick(100, 32767);
        Frame();
        EXPECT_EQ(motion_controls[MC_FORWARD], 0) << mode;
        EXPECT_EQ(stick_controls[STICK_FORWARD], 0) << mode;
        // The value set before the frame is still there, because a mode that does not read the
        // stick does not consume it either.
        EXPECT_EQ(controller_stick[1], 32767) << mode;
    }
}

TEST_F(MovementTest, NoValueKeepsTheLatestByte)
{
    Press("forward", true);
    Press("speed", true);
    Frame();
    EXPECT_EQ(latest_controls[MC_FORWARD], 100);
    // Frame's two calls are made separately here, because the marker must be written after the
    // clear and before the read.
    clear_movement_inputs();
    motion_controls[MC_FORWARD] = CONTROL_NO_VALUE;
    Press("forward", false);
    read_movement_controls();
    EXPECT_EQ(latest_controls[MC_FORWARD], 100);
}

TEST_F(MovementTest, FatigueLimitsForwardAndJump)
{
    // Above 1400, each 280 of fatigue takes one off: 4200 is 10 steps over, so forward 100 becomes
    // 90 and jump 50 becomes 40. At 10000 there are 30 whole steps, giving forward 70, but jump is
    // expected at 25, not 20.
    struct Case
    {
        i32 fatigue;
        i8 drug0;
        int forward, jump;
    } cases[] = {
        {0, 0, 100, 50},
        {1400 + 280 * 10, 0, 90, 40},
        {10000, 0, 70, 25},
        {10000, 3, 100, 50}, // drug 0 raises the threshold to 10000
    };
    for (const Case& c : cases)
    {
        s_player.fatigue = c.fatigue;
        s_player.drug_timer[0] = c.drug0;
        Press("forward", true);
        Press("speed", true);
        Press("jump", true);
        // The fatigue limit is checked through the whole input step rather than Frame, and its
        // result is read from latest_controls.
        classic_input_step();
        EXPECT_EQ(latest_controls[MC_FORWARD], c.forward) << c.fatigue;
        EXPECT_EQ(latest_controls[MC_JUMP], c.jump) << c.fatigue;
    }
}
