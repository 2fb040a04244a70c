// Key bindings and actions: the key-name tables, the modifier layers, held
// and impulse actions, '*' commands, the bind/unbind/listbinds commands and
// the bind lines of the configuration writer.
#include "zulEngine/source/framework/actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/platform/input.h"

namespace
{
// The tests bind keys to text, send key events through ProcessKey and look at two kinds of result.
// Console commands run through acttest_rec and leave their arguments in this list, while actions
// change a state read through State or PollAction. Bindings, states and this list are shared by
// the whole process, so the fixture clears them before each test. Time is a number the tests move
// by hand, since whether a release counts at once depends on the tic it arrives in.
std::vector<std::string> g_ran;

// Skips argument 0, the command name, and joins the rest with single blanks, so "acttest_rec ctrl"
// adds "ctrl". Without arguments it adds an empty line, which means the list's size still counts
// the runs.
void Cmd_Record()
{
    std::string line;
    for (int i = 1; i < Cmd_Argc(); ++i)
        line += (i > 1 ? " " : "") + std::string(Cmd_Argv(i));
    g_ran.push_back(line);
}
zulConsoleCommand s_recordCmd("acttest_rec", Cmd_Record);

// Returned by TestTic once SetUp has installed it as the tic query.
i32 g_tic = 0;
i32 TestTic()
{
    return g_tic;
}

// Actions are registered once for the whole process, as the game does.
enum
{
    // The values are the action ids and also the indexes into the states that State reads.
    A_FORWARD,
    A_FIRE,
    A_JUMP,
};
void RegisterActions()
{
    static bool done = false;
    // SetUp calls this before each test, but only the first call may register.
    if (done)
        return;
    done = true;
    zulActions::AddAction(A_FORWARD, "forward");
    zulActions::AddAction(A_FIRE, "fire");
    // The plus sign is part of the name and makes this an impulse action, read with PollAction;
    // the two above are held actions.
    zulActions::AddAction(A_JUMP, "+jump");
}

class ActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterActions();
        zulActions::UnbindAll();
        // Taken by reference so that the stored states are reset, not copies of them.
        for (actionState& s : zulActions::GetStates(0))
            s = actionState();
        zulActions::SetTicQuery(&TestTic);
        g_tic = 100;
        g_ran.clear();
        capture.app.Clear();
    }
    void TearDown() override
    {
        zulActions::UnbindAll();
        // Without a query, keys are stamped with the engine's own tic again.
        zulActions::SetTicQuery(nullptr);
    }
    // Sends a keyboard event for user 0, with the event type chosen to match the released flag.
    static void Key(i32 code, bool released, i32 mask = 0)
    {
        zulActions::ProcessKey(code, released, mask, released ? ZUL_INPUT_KEY_UP : ZUL_INPUT_KEY_DOWN, 0);
    }
    static actionState& State(int id) { return zulActions::GetStates(0)[(u32)id]; }

    zultest::ScopedCaptureApp capture;
};

TEST(KeyNames, TablesHoldEveryCodeAndNameOnce)
{
    int kb = 0, mouse = 0, joy = 0;
    const zulKeyName* k = zulActions::KeyboardTable(kb);
    const zulKeyName* m = zulActions::MouseTable(mouse);
    const zulKeyName* j = zulActions::JoystickTable(joy);
    // Fixed row counts catch a row that was dropped or added by accident, which the uniqueness
    // checks below wouldn't notice.
    EXPECT_EQ(kb, 982);
    EXPECT_EQ(mouse, 8);
    EXPECT_EQ(joy, 32);
    // Both sets span all three tables, so a mouse button can't share a code or name with a key. An
    // insert whose second value is false has met a duplicate.
    std::set<i32> codes;
    std::set<std::string> names;
    for (auto [rows, n] : {std::make_pair(k, kb), std::make_pair(m, mouse), std::make_pair(j, joy)})
        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE(codes.insert(rows[i].code).second) << rows[i].code;
            EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
            EXPECT_TRUE(rows[i].code >= 8 && rows[i].code < ZUL_KEYCODE_COUNT) << rows[i].name;
        }
}

TEST(KeyNames, LookupTable)
{
    // A modifier adds a multiple of 446 to the key's code: shift+a is 446 + 97 = 543, ctrl+f12 is
    // 892 + 268 = 1160. Mouse rows start at 1785 and gamepad rows at 1793, so joy_31 is 1824 and
    // joy_32 has no row. Names are case-sensitive and unknown ones give -1.
    struct Case
    {
        const char* name;
        i32 code;
    } cases[] = {
        {"Plus", 43},
        {"plus", -1},
        {"a", 97},
        {"A", -1},
        {"0", 48},
        {"shift+a", 543},
        {"ctrl+f12", 1160},
        {"alt+audiofastforward", 1783},
        {"shift+Plus", -1},
        {"alt+backquote", -1},
        {"kp_5", 292},
        {"kp_0", 297},
        {"f13", 310},
        {"f24", 321},
        {"international9", 346},
        {"lang1", 347},
        {"kp_a", 380},
        {"kp_f", 385},
        {"lgui", 414},
        {"mouse_left", 1785},
        {"mouse_misc3", 1792},
        {"joy_0", 1793},
        {"joy_31", 1824},
        {"joy_32", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zulActions::GetKeyCode(c.name), c.code) << c.name;
}

TEST(KeyNames, DisplayNamesAndLocalisationKeys)
{
    // The display name may differ from the name used to bind: mouse_left shows as "Mouse Left". A
    // gamepad row without a label of its own shows its plain name, as 1793 + 17 gives "joy_17",
    // and a code without a row gives "Key" and at least two digits.
    struct Case
    {
        i32 code;
        const char* display;
    } cases[] = {
        {39, "Quote"},         {446 + 39, "shift+quote"},
        {446 + 97, "shift+a"}, {892 + 283, "ctrl+NumPad Divide"},
        {300, "Left Shift"},   {392, "Numpad Double Ampersand"},
        {1785, "Mouse Left"},  {1790, "Mouse X1"},
        {1793, "Gamepad A"},   {1809, "Right Trigger"},
        {1810, "joy_17"},      {0, "Key00"},
        {440, "eject"},        {337, "NumPad Equals AS/400"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(zulActions::GetKeyName(c.code), c.display) << c.code;

    // Null means the row has no localisation key. A modified key can share that of its bare key,
    // as shift+tab (446 + 9) does with "$key_tab".
    struct Loc
    {
        i32 code;
        const char* locKey;
    } locs[] = {{97, nullptr},         {257, nullptr},       {310, "$key_f13"},       {43, "$key_plus"},
                {446 + 9, "$key_tab"}, {1338 + 48, nullptr}, {1786, "$mouse_middle"}, {1800, nullptr}};
    for (const Loc& l : locs)
    {
        const zulKeyName* row = zulActions::FindKeyRow(l.code);
        // Stops the test here when there is no row, because the checks below read through the
        // pointer.
        ASSERT_NE(row, nullptr) << l.code;
        if (l.locKey)
            EXPECT_STREQ(row->locKey, l.locKey) << l.code;
        else
            EXPECT_EQ(row->locKey, nullptr) << l.code;
    }
}

// One press of 'a' with the given modifiers reaches the first layer (alt,
// ctrl, shift) that is held and bound; the bare key comes last.
TEST_F(ActionsTest, PressGoesThroughTheModifierLayers)
{
    zulActions::Bind(97, "acttest_rec a", 0);
    zulActions::Bind(97 + ZUL_KEYCODE_SHIFT, "acttest_rec shift", 0);
    zulActions::Bind(97 + ZUL_KEYCODE_CTRL, "acttest_rec ctrl", 0);
    zulActions::Bind(97 + ZUL_KEYCODE_ALT, "acttest_rec alt", 0);
    zulActions::Bind(98, "acttest_rec b", 0); // no modifier layers bound

    // Left and right modifiers count the same. With ctrl and alt both held, alt wins because it is
    // tried first; 'b' has only a bare binding, so holding ctrl still reaches that.
    struct Case
    {
        i32 key;
        i32 mask;
        const char* ran;
    } cases[] = {
        {97, 0, "a"},
        {97, ZUL_MOD_LSHIFT, "shift"},
        {97, ZUL_MOD_RSHIFT, "shift"},
        {97, ZUL_MOD_LCTRL, "ctrl"},
        {97, ZUL_MOD_RCTRL, "ctrl"},
        {97, ZUL_MOD_LALT, "alt"},
        {97, ZUL_MOD_RALT, "alt"},
        {97, ZUL_MOD_LCTRL | ZUL_MOD_LALT, "alt"},
        {97, ZUL_MOD_LSHIFT | ZUL_MOD_RCTRL, "ctrl"},
        {98, ZUL_MOD_LCTRL, "b"},
        {98, 0, "b"},
    };
    for (const Case& c : cases)
    {
        g_ran.clear();
        Key(c.key, false, c.mask);
        // Exactly one layer may run per press, and this also guards the access to element 0 below.
        ASSERT_EQ(g_ran.size(), 1u) << c.key << " mask " << c.mask;
        EXPECT_EQ(g_ran[0], c.ran) << c.key << " mask " << c.mask;
        g_ran.clear();
        Key(c.key, true, c.mask);
        EXPECT_TRUE(g_ran.empty()) << "plain commands run on press only";
    }
}

TEST_F(ActionsTest, ReleaseReachesEveryLayerWhateverTheModifiers)
{
    zulActions::Bind(97 + ZUL_KEYCODE_CTRL, "fire", 0);
    zulActions::Bind(97, "forward", 0);
    Key(97, false, ZUL_MOD_LCTRL);
    EXPECT_EQ(State(A_FIRE).value, 1);
    EXPECT_EQ(State(A_FORWARD).value, 0) << "ctrl+a alone was pressed";
    // The release comes a tic after the press, so the state drops at once and isn't held over.
    g_tic = 101;
    // The release carries no modifier, yet must still end the action started by ctrl+a; otherwise
    // the player would keep firing after letting go of ctrl first.
    Key(97, true, 0); // ctrl came up first
    EXPECT_EQ(State(A_FIRE).value, 0);
}

TEST_F(ActionsTest, StarCommandsRunOnPressAndRelease)
{
    // Row 1787 is 1785 + 2: mouse buttons count from 1, so the events below use button 3. The star
    // makes the command run on both edges, with 0 added for the press and 1 for the release.
    zulActions::Bind(1787, "*acttest_rec zoom", 0);
    zulActions::ProcessKey(3, false, 0, ZUL_INPUT_MOUSE_DOWN, 0);
    zulActions::ProcessKey(3, true, 0, ZUL_INPUT_MOUSE_UP, 0);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"zoom 0", "zoom 1"}));
}

TEST_F(ActionsTest, MouseAndGamepadButtonsFindTheirRows)
{
    zulActions::Bind(1788, "acttest_rec wheel", 0);
    // Gamepad buttons count from 0, so button 16 is 1793 + 16. Its event carries ctrl, which has
    // no binding there, and falls back to the bare row.
    zulActions::Bind(1793 + 16, "acttest_rec rt", 0);
    zulActions::ProcessKey(ZUL_MOUSE_WHEEL_UP, false, 0, ZUL_INPUT_MOUSE_DOWN, 0);
    zulActions::ProcessKey(16, false, ZUL_MOD_LCTRL, ZUL_INPUT_GAMEPAD_DOWN, 0);
    // Button 9 lies past the 8 mouse rows and 40 past the 32 gamepad rows; both events must be
    // ignored and not reach a neighbouring table.
    zulActions::ProcessKey(9, false, 0, ZUL_INPUT_MOUSE_DOWN, 0);    // no such button
    zulActions::ProcessKey(40, false, 0, ZUL_INPUT_GAMEPAD_DOWN, 0); // nor this
    EXPECT_EQ(g_ran, (std::vector<std::string>{"wheel", "rt"}));
}

TEST_F(ActionsTest, HeldActionIsSeenForAtLeastOneTic)
{
    zulActions::Bind(119, "forward", 0);
    Key(119, false);
    EXPECT_EQ(State(A_FORWARD).value, 1);
    // Press and release both fall in tic 100. Clearing the value now would hide the tap from a
    // game that reads its input once per tic, so the release is deferred.
    Key(119, true); // same tic
    EXPECT_EQ(State(A_FORWARD).value, 1);
    zulActions::CommitDeferred();
    EXPECT_EQ(State(A_FORWARD).value, 1) << "not before the tic has passed";
    g_tic = 101;
    // At tic 101 the press has been visible for a full tic, so the commit clears the value and
    // removes the deferral mark.
    zulActions::CommitDeferred();
    EXPECT_EQ(State(A_FORWARD).value, 0);
    EXPECT_EQ(State(A_FORWARD).deferred, ZUL_ACTION_NO_DEFER);

    Key(119, false);
    g_tic = 105;
    // Pressed at 101 and released at 105: more than a tic has passed, so the value drops at once,
    // without a commit, and the state takes the tic of the release.
    Key(119, true);
    EXPECT_EQ(State(A_FORWARD).value, 0);
    EXPECT_EQ(State(A_FORWARD).tic, 105);
}

// Without a tic query keys are stamped with the engine's game tic.
TEST_F(ActionsTest, KeysTakeTheEngineTic)
{
    zulActions::SetTicQuery(nullptr);
    const i32 tic = zul::cEngine->GetGameTic();
    zulActions::Bind(119, "forward", 0);
    Key(119, false);
    EXPECT_EQ(State(A_FORWARD).tic, tic);
    Key(119, true);
    zulActions::CommitDeferred(tic); // a frame without a tic
    EXPECT_EQ(State(A_FORWARD).value, 1);
    zulActions::CommitDeferred(tic + 1);
    EXPECT_EQ(State(A_FORWARD).value, 0);
}

TEST_F(ActionsTest, ImpulseActionFiresOncePerPress)
{
    zulActions::Bind(32, "+jump", 0);
    Key(32, false);
    // Polling takes the impulse away, so the second poll gives 0 although the key is still down.
    // Only a new press creates another.
    EXPECT_EQ(zulActions::PollAction(A_JUMP), 1);
    EXPECT_EQ(zulActions::PollAction(A_JUMP), 0) << "held on: no second impulse";
    Key(32, true);
    EXPECT_EQ(zulActions::PollAction(A_JUMP), 0);

    // A tap whose press and release arrive in the same frame is still seen.
    Key(32, false);
    // The release must not erase an impulse that hasn't been polled yet.
    Key(32, true);
    EXPECT_EQ(zulActions::PollAction(A_JUMP), 1);
    EXPECT_EQ(zulActions::PollAction(A_JUMP), 0);
}

TEST_F(ActionsTest, BindUnbindAndListCommands)
{
    Cmd_ExecuteString("bind plus acttest_rec x");
    EXPECT_EQ(capture.app.warnings, "\"plus\" isn't a valid key\n");
    // The command is rebuilt from its arguments, so the three blanks between them shrink to one in
    // the stored binding.
    Cmd_ExecuteString("bind Plus acttest_rec   x");
    EXPECT_TRUE(zulActions::IsBound(43, "acttest_rec x", 0)) << "arguments joined with single blanks";
    capture.app.Clear();
    Cmd_ExecuteString("bind Plus acttest_rec x");
    EXPECT_EQ(capture.app.warnings, "\"Plus\" is already binded to acttest_rec x\n");
    // The repeated bind was refused with a warning and not stored twice, or one press would run
    // the command twice.
    EXPECT_EQ(zulActions::BindingCount(43, 0), 1);

    capture.app.Clear();
    // A key without a command is a usage mistake in both commands: they print their syntax and
    // change nothing.
    Cmd_ExecuteString("bind w");
    Cmd_ExecuteString("unbind w");
    EXPECT_EQ(capture.app.printed, "bind <key> <command>\nunbind <key> <command>\n");
    Cmd_ExecuteString("unbind nokey forward");
    EXPECT_EQ(capture.app.warnings, "\"nokey\" isn't a valid key\n");

    Cmd_ExecuteString("bind w forward");
    Cmd_ExecuteString("bind w acttest_rec second");
    // Binding by number skips the name check, so even code 10, which has no name, gets a binding
    // and is listed as Key10.
    zulActions::Bind(10, "odd", 0);
    capture.app.Clear();
    Cmd_ExecuteString("listbinds");
    // The list goes by key code, here 10, 43 and 119, and within one key by the order of binding.
    EXPECT_EQ(capture.app.printed,
              "\nKey10 : \"odd\"\nPlus : \"acttest_rec x\"\nw : \"forward\"\nw : \"acttest_rec second\"\n");

    // Unbinding ignores the case of the command and removes that one only; the second binding of w
    // stays.
    Cmd_ExecuteString("unbind w FORWARD");
    EXPECT_FALSE(zulActions::IsBound(119, "forward", 0));
    EXPECT_EQ(zulActions::BindingCount(119, 0), 1);

    zulStrArray keys;
    zulActions::Bind(1785, "acttest_rec second", 0);
    zulActions::GetKeysForCommand(keys, "acttest_rec second", true);
    // The keys come back as display names in code order: 119 gives "w", 1785 gives "Mouse Left".
    ASSERT_EQ(keys.Length(), 2u);
    EXPECT_STREQ(keys[0].CStr(), "w");
    EXPECT_STREQ(keys[1].CStr(), "Mouse Left");
}

TEST_F(ActionsTest, DefaultsOnlyForUnboundActions)
{
    Cmd_ExecuteString("bind up forward"); // the player's own choice
    // The action already has a key, so the default is refused even though w itself is free. An
    // unknown key name also gives false, as the last check shows.
    EXPECT_FALSE(zulActions::BindDefault("w", "forward"));
    EXPECT_FALSE(zulActions::IsBound(119, "forward", 0));
    EXPECT_TRUE(zulActions::BindDefault("mouse_left", "fire"));
    EXPECT_TRUE(zulActions::IsBound(1785, "fire", 0));
    EXPECT_FALSE(zulActions::BindDefault("nokey", "+jump"));
}

TEST_F(ActionsTest, CommandBoundAnywhereIgnoringCase)
{
    EXPECT_FALSE(zulActions::IsCommandBound("amap_quit", 0));
    Cmd_ExecuteString("bind end AMAP_Quit");
    EXPECT_TRUE(zulActions::IsCommandBound("amap_quit", 0));
    // Case is ignored, but the whole command must match; a leading part isn't enough.
    EXPECT_FALSE(zulActions::IsCommandBound("amap_qui", 0));
}

TEST_F(ActionsTest, ABindingThatUnbindsItsKeyIsSafe)
{
    // The first binding removes the second from the same key while that key's bindings are being
    // run. The second still runs for this press, and only the first remains afterwards.
    zulActions::Bind(107, "unbind k acttest_rec", 0);
    zulActions::Bind(107, "acttest_rec", 0);
    Key(107, false);
    EXPECT_EQ(zulActions::BindingCount(107, 0), 1);
    EXPECT_EQ(g_ran.size(), 1u);
}

TEST_F(ActionsTest, ActionNamesAreNotCommandsAndBindsAreWritten)
{
    Cmd_AddCommand("forward", &Cmd_Record);
    EXPECT_FALSE(capture.app.warnings.empty()) << "the registry refuses an action's name";

    zultest::TempDir dir;
    // Sends the configuration file into the temporary folder; the path needs its trailing slash.
    capture.app.userPath = dir.Path() + "/";
    Cmd_ExecuteString("bind w forward; bind shift+a \"acttest_rec a\"");
    ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 0));
    const std::string text = dir.Read("zulengine.cfg");
    // Bind lines follow code order, 119 before 543, with the command in quotes and CR LF at the
    // end, so the file can be run as commands again.
    EXPECT_NE(text.find("bind w \"forward\"\r\nbind shift+a \"acttest_rec a\"\r\n"), std::string::npos)
        << text;
}
} // namespace

namespace
{
std::vector<std::string> g_asserts;
// Notes the failed condition and returns, so the calls under test carry on past the failed check.
void RecordAssert(const char* condition, const char*, int)
{
    g_asserts.push_back(condition);
}

// A user outside the binding store trips the store's index check; the key
// handler checks its user first.
TEST(ActionsUsers, UserOutsideTheStoreAsserts)
{
    const auto old = zul::SetAssertHandler(&RecordAssert);
    g_asserts.clear();
    // ZUL_MAX_USERS is the first index past the end and -1 lies just below the start; both must
    // fail the store's check.
    zulActions::Bind(119, "acttest_rec", ZUL_MAX_USERS);
    zulActions::Unbind(119, "acttest_rec", -1);
    zulActions::ProcessKey(119, false, 0, ZUL_INPUT_KEY_DOWN, ZUL_MAX_USERS);
    // The handler is global, so it is put back before the results are checked.
    zul::SetAssertHandler(old);
    EXPECT_EQ(zulActions::BindingCount(119, 0), 0) << "nothing lands in another user's list";
    // ProcessKey adds only its own user check. A fourth entry here would mean it had gone on to
    // the store with the bad user.
    EXPECT_EQ(g_asserts, (std::vector<std::string>{"index < N", "index < N",
                                                   "localUser >= 0 && localUser < ZUL_MAX_USERS"}));
    // This test doesn't use the fixture, so it clears the shared bindings itself.
    zulActions::UnbindAll();
}
} // namespace
