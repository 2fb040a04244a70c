// Command text: tokenising into commands and argument vectors, execution of
// commands and cvars, nested execution, run-time registration and name filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
typedef std::vector<std::string> Argv;
// One entry for each run of tcmd_rec, in order of execution. SetUp empties it before each test.
std::vector<Argv> g_runs;

// Copies the arguments into strings while the command runs, because the count is back to 0 once
// execution ends. The slot check first makes sure the count is below CMD_MAX_ARGS, since asking
// for that index asserts; a slot that is not empty adds a marker, which makes the comparison in
// the test fail.
void Cmd_Record()
{
    Argv argv;
    for (int i = 0; i < Cmd_Argc(); ++i)
        argv.push_back(Cmd_Argv(i));
    // Slots past the count must be empty.
    if (Cmd_Argc() < CMD_MAX_ARGS && Cmd_Argv(Cmd_Argc())[0] != 0)
        argv.push_back("<slot past the count not empty>");
    g_runs.push_back(argv);
}

// Runs another command text from inside a command. The argument is copied first, because the inner
// execution sets up arguments of its own.
void Cmd_Nest()
{
    const std::string what = Cmd_Argv(1);
    Cmd_ExecuteString(("tcmd_rec inner " + what + " x y z").c_str());
}

// Defining these objects at namespace scope is enough to make the names known to
// Cmd_ExecuteString; no test registers them.
zulConsoleCommand s_recCmd("tcmd_rec", Cmd_Record);
zulConsoleCommand s_nestCmd("tcmd_nest", Cmd_Nest);
zulCvar tcmd_value("tcmd_value", "def", "Command test value", CVF_STRING);
zulCvar tcmd_other("tcmd_other", "0", "Command test other", CVF_INT);

struct TokenCase
{
    const char* name;
    std::string text;
    std::vector<Argv> runs;
    const char* warning; // substring expected in the warnings, or "" for none
};

// Googletest builds a new fixture for each test, so every test starts with a fresh capture of
// printed text and warnings.
class CmdTest : public ::testing::Test
{
protected:
    void SetUp() override { g_runs.clear(); }
    zultest::ScopedCaptureApp capture;
};
} // namespace

TEST_F(CmdTest, TokenizerTable)
{
    // The blank between the words is not counted: 8 + 1015 = 1023 still runs, and the case that
    // adds one "b" reaches 1024 and is refused.
    const std::string longArg1015(1015, 'a'); // with "tcmd_rec": 1023 stored characters
    std::string manyArgs = "tcmd_rec";
    Argv first64 = {"tcmd_rec"};
    // Builds 70 words, the command name and a1 to a69, while the expected list stops at a63: the
    // name takes one of the 64 slots.
    for (int i = 1; i < 70; ++i)
    {
        manyArgs += " a" + std::to_string(i);
        if (i < CMD_MAX_ARGS)
            first64.push_back("a" + std::to_string(i));
    }

    // Commands run as the text is parsed, not after all of it has been checked: in the
    // newline-in-quotes case "a" has already run when the error abandons the rest. A tab is
    // dropped without splitting, so "a\tb" arrives as "ab". An empty quoted pair yields no
    // argument, so a command cannot tell it from a missing one.
    const TokenCase cases[] = {
        {"plain words", "tcmd_rec a b c", {{"tcmd_rec", "a", "b", "c"}}, ""},
        {"quoted group and semicolon",
         "tcmd_rec bind x \"say hi\"; tcmd_rec y",
         {{"tcmd_rec", "bind", "x", "say hi"}, {"tcmd_rec", "y"}},
         ""},
        {"empty quoted pair adds nothing", "tcmd_rec seta \"\"", {{"tcmd_rec", "seta"}}, ""},
        {"empty command between semicolons",
         "tcmd_rec a;;tcmd_rec b",
         {{"tcmd_rec", "a"}, {"tcmd_rec", "b"}},
         ""},
        {"tab does not separate", "tcmd_rec a\tb", {{"tcmd_rec", "ab"}}, ""},
        {"semicolon inside quotes", "tcmd_rec \"a;b\" c", {{"tcmd_rec", "a;b", "c"}}, ""},
        {"quotes inside a word join it", "tcmd_rec ab\"c d\"e", {{"tcmd_rec", "abc de"}}, ""},
        {"quote state spans arguments", "tcmd_rec \"a\" \" b\"", {{"tcmd_rec", "a", " b"}}, ""},
        {"newlines and carriage returns",
         "tcmd_rec a\r\n  tcmd_rec b\r\n",
         {{"tcmd_rec", "a"}, {"tcmd_rec", "b"}},
         ""},
        {"last command after trailing blanks runs", "tcmd_rec a   ", {{"tcmd_rec", "a"}}, ""},
        {"bytes above 0x7f are dropped", "tcmd_rec caf\xc3\xa9 x", {{"tcmd_rec", "caf", "x"}}, ""},
        {"newline inside quotes",
         "tcmd_rec a; tcmd_rec \"b\nc\"; tcmd_rec d",
         {{"tcmd_rec", "a"}},
         "Command contains incomplete quote\n"},
        {"quote open at the end", "tcmd_rec \"abc", {}, "Command contains incomplete quote\n"},
        {"lone opening quote at the end", "tcmd_rec \"", {}, "Command contains incomplete quote\n"},
        {"1023 characters run", "tcmd_rec " + longArg1015, {{"tcmd_rec", longArg1015}}, ""},
        {"1024 characters refused and the rest abandoned",
         "tcmd_rec " + longArg1015 + "b\ntcmd_rec after",
         {},
         "Command string is too long (1024 limit)\n"},
        {"more than 64 arguments keep the first 64", manyArgs, {first64}, ""},
        {"separators only", " ; \n ;", {}, ""},
    };

    for (const TokenCase& c : cases)
    {
        // SetUp runs once for the whole table, so runs and captured text have to be cleared for
        // each case.
        g_runs.clear();
        capture.app.Clear();
        Cmd_ExecuteString(c.text.c_str());
        EXPECT_EQ(g_runs, c.runs) << c.name;
        if (c.warning[0])
            EXPECT_NE(capture.app.warnings.find(c.warning), std::string::npos) << c.name;
        else
            EXPECT_EQ(capture.app.warnings, "") << c.name;
        EXPECT_EQ(Cmd_Argc(), 0) << c.name;
    }
}

namespace
{
std::string g_assertCondition;
// Keeps the text of the failed condition, so a test can tell which check fired, and returns so
// that execution goes on.
void RecordAssert(const char* condition, const char*, int)
{
    g_assertCondition = condition;
}
} // namespace

TEST_F(CmdTest, ArgvAboveTheTableAssertsAndReadsEmpty)
{
    const zul::AssertHandler old = zul::SetAssertHandler(&RecordAssert);
    g_assertCondition.clear();
    // CMD_MAX_ARGS is the first index past the table. After the assert the call must still give an
    // empty string, not null.
    EXPECT_STREQ(Cmd_Argv(CMD_MAX_ARGS), "");
    EXPECT_EQ(g_assertCondition, "index < N");
    zul::SetAssertHandler(old);
}

TEST_F(CmdTest, NestedExecutionLeavesTheOuterTextIntact)
{
    // The inner text has more words than the outer commands. If it shared their storage, "tcmd_rec
    // after" or the second line would be lost or garbled.
    Cmd_ExecuteString("tcmd_nest one; tcmd_rec after\ntcmd_nest two");
    const std::vector<Argv> expected = {
        {"tcmd_rec", "inner", "one", "x", "y", "z"},
        {"tcmd_rec", "after"},
        {"tcmd_rec", "inner", "two", "x", "y", "z"},
    };
    EXPECT_EQ(g_runs, expected);
}

TEST_F(CmdTest, CommandsAndCvarsAreFoundIgnoringCase)
{
    Cmd_ExecuteString("TCMD_REC Mixed; TCMD_VALUE hello there");
    ASSERT_EQ(g_runs.size(), 1u);
    // Only the lookup ignores case; the recorded arguments, command name included, keep the case
    // they were typed in.
    EXPECT_EQ(g_runs[0], (Argv{"TCMD_REC", "Mixed"}));
    EXPECT_STREQ(tcmd_value.GetString(), "hello"); // further values are ignored

    capture.app.Clear();
    Cmd_ExecuteString("tcmd_VALUE");
    // A cvar name without a value prints the declared name, the current value, the default in
    // brackets and the description.
    EXPECT_EQ(capture.app.printed, "tcmd_value: hello (def) - Command test value\n");
    // The cvar outlives the test, so its default goes back for the tests that follow.
    tcmd_value.Set("def");
}

TEST_F(CmdTest, UnknownNamesWarn)
{
    Cmd_ExecuteString("tcmd_nothing 1");
    EXPECT_EQ(capture.app.warnings, "Unknown command: tcmd_nothing\n");
}

TEST_F(CmdTest, ListCmdsCountsEveryCommand)
{
    // Counted from the list itself, because other linked-in code registers commands too and a
    // fixed number would break with each new one.
    int count = 0;
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
        ++count;
    Cmd_ExecuteString("listcmds");
    const std::string& out = capture.app.printed;
    // rfind with position 0 matches only at the start. The searches below include both newlines,
    // so they match whole lines and not parts of longer names.
    EXPECT_EQ(out.rfind("Available commands:\n", 0), 0u);
    EXPECT_NE(out.find("\ntcmd_rec\n"), std::string::npos);
    EXPECT_NE(out.find("\nlistcmds\n"), std::string::npos);
    EXPECT_NE(out.find("\n" + std::to_string(count) + " commands\n"), std::string::npos);
}

namespace
{
bool ActionNamedTcmdAction(const char* name)
{
    return std::string(name) == "tcmd_action";
}
} // namespace

TEST_F(CmdTest, AddCommandRefusesTakenNames)
{
    // Installing a query returns the one it replaces, which is kept so it can be put back. A new
    // command name is checked against cvars, existing commands and, through this query, actions.
    const zulCmdActionExistsFn linkedQuery = Cmd_SetActionQuery(&ActionNamedTcmdAction);
    Cmd_AddCommand("tcmd_value", Cmd_Record);
    Cmd_AddCommand("tcmd_rec", Cmd_Record);
    Cmd_AddCommand("tcmd_action", Cmd_Record);
    EXPECT_EQ(capture.app.warnings, "Cmd_AddCommand: tcmd_value already defined as a var\n"
                                    "Cmd_AddCommand: tcmd_rec already defined\n"
                                    "tcmd_action is already added as an action\n");
    // Put back whatever the linked-in key bindings installed.
    Cmd_SetActionQuery(linkedQuery);

    capture.app.Clear();
    Cmd_AddCommand("tcmd_added", Cmd_Record);
    EXPECT_EQ(capture.app.warnings, "");
    Cmd_ExecuteString("tcmd_added 1");
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0], (Argv{"tcmd_added", "1"}));
}

TEST_F(CmdTest, AllowListLimitsCommandsAndCvars)
{
    const char* names[] = {"tcmd_rec", "tcmd_value"};
    const zulCmdAllowList allowed = {names, 2};
    // The list also covers the cvar that seta names: "seta" itself is not listed, yet it may set
    // tcmd_value but not tcmd_other. Entries that are refused do not stop the ones after them.
    Cmd_ExecuteString("tcmd_rec a; tcmd_nest b; tcmd_nothing; seta tcmd_value v1; seta tcmd_other 5; "
                      "tcmd_other 6",
                      0, &allowed);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0], (Argv{"tcmd_rec", "a"}));
    EXPECT_STREQ(tcmd_value.GetString(), "v1");
    EXPECT_EQ(tcmd_other.GetInt(), 0);
    EXPECT_EQ(capture.app.warnings, ""); // refused and unknown names are dropped silently

    Cmd_ExecuteString("tcmd_value v2", 0, &allowed);
    EXPECT_STREQ(tcmd_value.GetString(), "v2");
    tcmd_value.Set("def");
}
