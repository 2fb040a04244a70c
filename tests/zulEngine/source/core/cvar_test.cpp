// Console variables: conversion and clamping by Cvar_Set, the typed cache,
// flags (network lock, server control, per-user, hidden, virtual), change
// callbacks, the "-setvar" lock and reading a string while it changes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/network/network.h"

namespace
{
int g_changes;
void CountChange(zulCvar*)
{
    ++g_changes;
}

// Storage behind tcv_virtual. GetVirtual hands out a pointer into this string, so the pointer may
// go stale at the next assignment.
std::string g_virtualValue = "v0";
const char* GetVirtual(zulCvar*, int)
{
    return g_virtualValue.c_str();
}
void SetVirtual(zulCvar*, const char* value, bool, bool, int)
{
    g_virtualValue = value;
}

// The trailing arguments are the lower bound, the upper bound and whether to clamp. tcv_callback
// passes 0, 0 and false merely to reach the callback parameter.
zulCvar tcv_int("tcv_int", "1", "int in 0..2", CVF_INT, 0.f, 2.f, true);
zulCvar tcv_intFree("tcv_intFree", "0", "int without range", CVF_INT);
zulCvar tcv_float("tcv_float", "0.5", "float in 0..1", CVF_FLOAT, 0.f, 1.f, true);
zulCvar tcv_bool("tcv_bool", "0", "bool", CVF_BOOL);
zulCvar tcv_string("tcv_string", "text", "string", CVF_STRING | CVF_ARCHIVE);
zulCvar tcv_callback("tcv_callback", "0", "with callback", CVF_INT, 0.f, 0.f, false, &CountChange);
zulCvar tcv_netlocked("tcv_netlocked", "60", "network locked", CVF_INT | CVF_NETLOCKED);
zulCvar tcv_server("tcv_server", "a", "server controlled", CVF_STRING | CVF_SERVER);
zulCvar tcv_peruser("tcv_peruser", "1", "per user", CVF_INT | CVF_ARCHIVE | CVF_PERUSER);
zulCvar tcv_hidden("tcv_hidden", "0", "hidden", CVF_BOOL | CVF_HIDDEN);
zulCvar tcv_mixedCase("tcv_mixedCase", "0", "mixed case name", CVF_BOOL);
zulCvar tcv_virtual("tcv_virtual", "v0", "virtual", CVF_STRING | CVF_VIRTUAL, &GetVirtual, &SetVirtual);
zulCvar tcv_locked("tcv_locked", "0", "command-line locked", CVF_INT);
zulCvar tcv_locked2("tcv_locked2", "0", "command-line locked too", CVF_INT);

// The clock that Cvar_SetRunningTimeQuery is pointed at. 0 means no frame has run yet, which keeps
// command-line locks in force; a test moves it by hand.
u64 g_runningTime;
u64 RunningTime()
{
    return g_runningTime;
}

// Collects each change handed to the game as "name=value;", so one string shows which changes
// arrived and in what order.
class RecordingGame : public zulNetGameInterface
{
public:
    std::string changes;
    void OnServerCvar(const char* name, const char* value) override
    {
        changes += std::string(name) + "=" + value + ";";
    }
};

class CvarTest : public ::testing::Test
{
protected:
    // The interface goes first: a test's RecordingGame is a local that is already destroyed here,
    // and switching the session off must not reach it. Going back to STATE_OFF also lifts the
    // network locks for the next test.
    void TearDown() override
    {
        zulNetwork::SetGameInterface(nullptr);
        zulNetwork::SetSessionState(zulNetwork::STATE_OFF);
    }
    zultest::ScopedCaptureApp capture;
};

struct SetCase
{
    zulCvar* cvar;
    const char* value;
    const char* stored;
};

TEST_F(CvarTest, CvarSetConvertsAndClamps)
{
    // Numbers are read from the front of the text, so " 2x" gives 2 and "abc" or "true" gives 0.
    // The result is then clamped: 7 becomes 2 in the range 0..2. Floats are stored with six
    // decimals, a bool ends up as 0 or 1 with negatives going to 0, and strings pass unchanged,
    // even with blanks and semicolons.
    const SetCase cases[] = {
        {&tcv_int, "7", "2"},
        {&tcv_int, "-4", "0"},
        {&tcv_int, "abc", "0"},
        {&tcv_int, " 2x", "2"},
        {&tcv_intFree, "-123456", "-123456"},
        {&tcv_float, "1.5", "1.000000"},
        {&tcv_float, "0.25", "0.250000"},
        {&tcv_float, "-3", "0.000000"},
        {&tcv_bool, "5", "1"},
        {&tcv_bool, "-1", "0"},
        {&tcv_bool, "true", "0"},
        {&tcv_bool, "1", "1"},
        {&tcv_string, "two words; x", "two words; x"},
        {&tcv_string, "", ""},
    };
    for (const SetCase& c : cases)
    {
        Cvar_Set(c.cvar->GetName(), c.value);
        EXPECT_STREQ(c.cvar->GetString(), c.stored) << c.cvar->GetName() << " <- " << c.value;
    }
    tcv_int.Set("1");
    tcv_float.Set("0.5");
    tcv_bool.Set("0");
    tcv_string.Set("text");
}

TEST_F(CvarTest, SetIntClampsToTruncatedBounds)
{
    // Both bounds are cut toward zero before clamping, -1.5 to -1 and 2.9 to 2, so 10 is stored as
    // 2 and -10 as -1.
    zulCvar* c = new zulCvar("tcv_heapRange", "0", "heap", CVF_INT | CVF_ALLOCATED, -1.5f, 2.9f, true);
    c->SetInt(10);
    EXPECT_STREQ(c->GetString(), "2");
    c->SetInt(-10);
    EXPECT_STREQ(c->GetString(), "-1");
    // Made at run time, it is still found by name, and the shutdown frees it.
    EXPECT_EQ(Cvar_Find("TCV_HEAPRANGE"), c);
    const i32 before = Cvar_Count();
    // Deletes the cvars marked CVF_ALLOCATED, so c dangles from here on and the test must not
    // delete it. The statically defined ones stay registered, as the last check shows.
    Cvar_Shutdown();
    EXPECT_EQ(Cvar_Count(), before - 1);
    EXPECT_EQ(Cvar_Find("tcv_heapRange"), nullptr);
    EXPECT_EQ(Cvar_Find("tcv_int"), &tcv_int);
}

TEST_F(CvarTest, FindIgnoresCaseAndUnknownNamesWarn)
{
    EXPECT_EQ(Cvar_Find("TCV_MIXEDCASE"), &tcv_mixedCase);
    EXPECT_EQ(Cvar_Find("tcv_mixedcase"), &tcv_mixedCase);
    EXPECT_EQ(Cvar_Find("tcv_none"), nullptr);
    Cvar_Set("tcv_none", "1");
    // The text must match exactly, which also proves that the failed Cvar_Find above gave no
    // warning of its own.
    EXPECT_EQ(capture.app.warnings, "Cvar_Set: variable tcv_none not found\n");
}

TEST_F(CvarTest, TypedCacheFollowsChanges)
{
    tcv_intFree.Set("3");
    // Reading between two changes matters: it gives a cached number the chance to go stale before
    // the next Set.
    EXPECT_EQ(tcv_intFree.GetInt(), 3);
    tcv_intFree.Set("4");
    EXPECT_EQ(tcv_intFree.GetInt(), 4);
    EXPECT_TRUE(tcv_intFree.GetBool());
    tcv_intFree.Set("0");
    EXPECT_FALSE(tcv_intFree.GetBool());
    EXPECT_FLOAT_EQ(tcv_intFree.GetFloat(), 0.f);
    // Set keeps the text as given even for an int cvar, whereas Cvar_Set converts it. The float
    // therefore reads 2.75 and the int is cut to 2.
    tcv_intFree.Set("2.75");
    EXPECT_FLOAT_EQ(tcv_intFree.GetFloat(), 2.75f);
    EXPECT_EQ(tcv_intFree.GetInt(), 2);
    tcv_intFree.Set("0");
}

TEST_F(CvarTest, CallbackRunsOnEverySetUnlessSuppressed)
{
    g_changes = 0;
    tcv_callback.Set("1");
    // Setting the same value again still calls back. The second argument on the next line
    // suppresses the callback but not the change, hence two calls and a final value of 2.
    tcv_callback.Set("1");
    tcv_callback.Set("2", true);
    EXPECT_EQ(g_changes, 2);
    EXPECT_EQ(tcv_callback.GetInt(), 2);
}

TEST_F(CvarTest, NetworkLockedCvarsHoldWhileHostingAndResetWhenOff)
{
    tcv_netlocked.Set("30");
    zulNetwork::SetSessionState(zulNetwork::STATE_HOST);
    tcv_netlocked.Set("45");
    EXPECT_STREQ(tcv_netlocked.GetString(), "30");
    EXPECT_EQ(capture.app.printed, "Cannot change cvar tcv_netlocked, locked in network games");
    zulNetwork::SetSessionState(zulNetwork::STATE_OFF);
    // Going offline restores the default 60, not the 30 that was set before the session began.
    EXPECT_STREQ(tcv_netlocked.GetString(), "60");
}

TEST_F(CvarTest, ServerControlledCvars)
{
    RecordingGame game;
    zulNetwork::SetGameInterface(&game);

    zulNetwork::SetSessionState(zulNetwork::STATE_CLIENT);
    tcv_server.Set("b");
    EXPECT_STREQ(tcv_server.GetString(), "a");
    EXPECT_EQ(capture.app.printed, "Cannot change cvar tcv_server, locked by server");
    // The third argument marks the change as coming from the server, which gets it past the
    // client's lock.
    tcv_server.Set("c", false, true);
    EXPECT_STREQ(tcv_server.GetString(), "c");
    EXPECT_EQ(game.changes, ""); // changes from the server are not handed back

    zulNetwork::SetSessionState(zulNetwork::STATE_HOST);
    tcv_server.Set("d");
    EXPECT_STREQ(tcv_server.GetString(), "d");
    // On the host an ordinary change is allowed and is handed to the game interface.
    EXPECT_EQ(game.changes, "tcv_server=d;");

    zulNetwork::SetSessionState(zulNetwork::STATE_OFF);
    tcv_server.Set("a");
}

TEST_F(CvarTest, SetaForAUserAboveZeroOnlyTouchesPerUserCvars)
{
    // The last argument is the user index. For user 1 the cvar without CVF_PERUSER and the unknown
    // name are both skipped without a warning, so one user's settings cannot alter shared values.
    Cmd_ExecuteString("seta tcv_intFree 9; seta tcv_peruser 2; seta tcv_nothing 1", 1);
    EXPECT_STREQ(tcv_intFree.GetString(), "0");
    EXPECT_STREQ(tcv_peruser.GetString(1), "2");
    EXPECT_EQ(capture.app.warnings, "");

    // User 0 may set any of these. The bare "seta" does nothing and does not stop the command
    // after it.
    Cmd_ExecuteString("seta tcv_intFree 9; seta; seta tcv_string", 0);
    EXPECT_STREQ(tcv_intFree.GetString(), "9");
    EXPECT_STREQ(tcv_string.GetString(), ""); // a missing value is the empty text
    tcv_intFree.Set("0");
    tcv_string.Set("text");
    tcv_peruser.Set("1");
}

TEST_F(CvarTest, VirtualCvarUsesItsCallbacks)
{
    // Changed without going through the cvar, so the reads below prove that both text and number
    // come from the callback and not from a copy kept by Set.
    g_virtualValue = "7";
    EXPECT_STREQ(tcv_virtual.GetString(), "7");
    EXPECT_EQ(tcv_virtual.GetInt(), 7);
    tcv_virtual.Set("12");
    EXPECT_EQ(g_virtualValue, "12");
    EXPECT_EQ(tcv_virtual.GetInt(), 12);
}

TEST_F(CvarTest, ListingsLeaveHiddenCvarsOut)
{
    Cmd_ExecuteString("listvars");
    EXPECT_EQ(capture.app.printed.rfind("Available cvars:\n", 0), 0u);
    EXPECT_NE(capture.app.printed.find("\ntcv_int\n"), std::string::npos);
    EXPECT_EQ(capture.app.printed.find("tcv_hidden"), std::string::npos);

    capture.app.Clear();
    zulStrArray matches;
    Cvar_ListMatches("TCV_H", matches);
    // With nothing to list, not even the "Cvars:" heading is printed.
    EXPECT_EQ(matches.Length(), 0u);
    EXPECT_EQ(capture.app.printed, "");

    // The prefix is lower-cased but compared with the declared name.
    Cvar_ListMatches("TCV_MIX", matches);
    ASSERT_EQ(matches.Length(), 1u);
    EXPECT_STREQ(matches[0].CStr(), "tcv_mixedCase");
    EXPECT_EQ(capture.app.printed, "\nCvars:tcv_mixedCase - mixed case name\n");
    // The prefix becomes "tcv_mixedc", which differs from the declared "tcv_mixedCase" at the
    // capital C, so nothing is added. The length stays 1 because the call appends to the array
    // without emptying it.
    Cvar_ListMatches("tcv_mixedC", matches);
    EXPECT_EQ(matches.Length(), 1u);
}

TEST_F(CvarTest, SetvarLocksUntilTheFirstFrame)
{
    struct LockCase
    {
        std::vector<std::string> commandLine;
        const char* locked;  // value of tcv_locked afterwards
        const char* locked2; // value of tcv_locked2 afterwards
        bool isLocked;
        bool isLocked2;
    };
    // A switch ends the list of pairs, so the pair after "-window" is ignored, and so is a name
    // without a value. The switch itself is matched without regard to case. An unknown name is
    // skipped together with its value, and "-3" counts as a value despite its dash.
    const LockCase cases[] = {
        {{"zultest", "-setvar", "tcv_locked", "5", "-window", "tcv_locked2", "7"}, "5", "0", true, false},
        {{"zultest", "-setvar", "tcv_locked", "5", "tcv_locked2"}, "5", "0", true, false},
        {{"zultest", "-SETVAR", "tcv_none", "1", "tcv_locked2", "-3"}, "0", "-3", false, true},
        {{"zultest", "-window"}, "0", "0", false, false},
        // Each switch brings its own pairs; every one of them applies.
        {{"zultest", "-setvar", "tcv_locked", "5", "-setvar", "tcv_locked2", "7"}, "5", "7", true, true},
        {{"zultest", "-setvar", "tcv_locked", "5", "-window", "-SetVar", "tcv_locked2", "7"},
         "5",
         "7",
         true,
         true},
        {{"zultest", "-setvar", "tcv_locked", "5", "-setvar"}, "5", "0", true, false},
    };
    Cvar_SetRunningTimeQuery(&RunningTime);
    for (const LockCase& c : cases)
    {
        g_runningTime = 0;
        // The locks have to go before the values: with the clock at 0 a locked cvar ignores Set
        // and would carry the last case's value into this one.
        tcv_locked.SetCommandLineLock(false);
        tcv_locked2.SetCommandLineLock(false);
        tcv_locked.Set("0");
        tcv_locked2.Set("0");

        capture.app.SetCommandLine(c.commandLine);
        Cvar_Init();
        EXPECT_STREQ(tcv_locked.GetString(), c.locked);
        EXPECT_STREQ(tcv_locked2.GetString(), c.locked2);
        EXPECT_EQ(tcv_locked.IsCommandLineLocked(), c.isLocked);
        EXPECT_EQ(tcv_locked2.IsCommandLineLocked(), c.isLocked2);
    }
    EXPECT_NE(capture.app.printed.find("Cvar System Initialized\n"), std::string::npos);

    // The start-up configuration cannot override the command line...
    capture.app.SetCommandLine({"zultest", "-setvar", "tcv_locked", "5"});
    g_runningTime = 0;
    Cvar_Init();
    // Tries every way in: seta, the bare cvar name and, on the next line, a direct Set. All three
    // must leave the 5 from the command line.
    Cmd_ExecuteString("seta tcv_locked 8\ntcv_locked 9");
    tcv_locked.Set("10");
    EXPECT_STREQ(tcv_locked.GetString(), "5");
    // ...but after the first frame a change takes effect and clears the lock.
    g_runningTime = 16;
    Cmd_ExecuteString("tcv_locked 2");
    EXPECT_STREQ(tcv_locked.GetString(), "2");
    EXPECT_FALSE(tcv_locked.IsCommandLineLocked());

    // Removes the test's clock before the values are restored. The lock on tcv_locked2 is cleared
    // explicitly so that its reset cannot be refused.
    Cvar_SetRunningTimeQuery(nullptr);
    tcv_locked.Set("0");
    tcv_locked2.SetCommandLineLock(false);
    tcv_locked2.Set("0");
}

TEST_F(CvarTest, OldTextStaysReadableAfterAChange)
{
    tcv_string.Set("first value");
    // Holds the pointer itself, not a copy, so the check after the change reads the old storage.
    const char* held = tcv_string.GetString();
    tcv_string.Set("second value");
    EXPECT_STREQ(held, "first value");
    EXPECT_STREQ(tcv_string.GetString(), "second value");
    tcv_string.Set("text");
}

TEST_F(CvarTest, ReadersOnAnotherThreadNeverSeeFreedText)
{
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]()
        {
            size_t total = 0;
            // The body runs at least once before stop is looked at, so total is above zero even if
            // the writer finishes early.
            do
            {
                total += strlen(tcv_string.GetString());
                total += (size_t)tcv_string.GetInt();
                started = true;
            } while (!stop.load());
            EXPECT_GT(total, 0u);
        });
    // Waits until the reader has read once. Otherwise all 2000 changes could be over before the
    // thread starts, and nothing would overlap.
    while (!started.load())
        std::this_thread::yield();
    // The two texts differ in length and both begin with a number, so the string and the cached
    // integer, 12 or 13, change on every pass.
    for (int i = 0; i < 2000; ++i)
        tcv_string.Set(i % 2 ? "12 odd" : "13 even value");
    stop = true;
    // The reader uses started and stop by reference, so it must have ended before these locals go
    // away.
    reader.join();
    tcv_string.Set("text");
}
} // namespace
