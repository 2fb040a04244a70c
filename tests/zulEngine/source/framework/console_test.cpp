// The console driven by input events as the platform layer delivers them:
// opening and closing, typing, editing, execution, completion, history
// across a restart, the scroll-back ring and printing from many threads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"

namespace
{
// One entry for each run of a test command; SetUp empties it, so a test sees its own runs only.
std::vector<std::string> g_ran;

// Joins the command name and its arguments with single spaces, so "contest_run 2 3" arrives as
// three arguments and is recorded as the same text again.
void Cmd_ConTest()
{
    std::string line;
    for (int i = 0; i < Cmd_Argc(); ++i)
        line += std::string(i ? " " : "") + Cmd_Argv(i);
    g_ran.push_back(line);
}
// The order of these two definitions matters: the completion test expects contest_run before
// contest_other. The shared prefix contest_ makes Tab match both commands and the cvar below.
zulConsoleCommand s_conTest("contest_run", Cmd_ConTest);
zulConsoleCommand s_conTest2("contest_other", Cmd_ConTest);
zulCvar contest_value("contest_value", "1", "A test value", CVF_INT);

// Characters arrive as events, like the SDL input layer delivers them.
class FakeInput : public zulPlatformInput
{
public:
    bool HasTextEvents() override { return true; }
    i32 GetModifierMask() override { return modifiers; }
    bool IsCapsLockOn() override { return false; }
    void StartTextInput() override { ++started; }
    void StopTextInput() override { ++stopped; }
    i32 modifiers = 0;
    int started = 0;
    int stopped = 0;
};

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capture.app.userPath = dir.Path() + "/";
        m_oldInput = zulPlatform::cInput;
        // Must be in place before a test opens the console, since opening calls StartTextInput on
        // the global input.
        zulPlatform::cInput = &input;
        console = std::make_unique<zulConsole>();
        g_ran.clear();
        // Cvars are global and outlive a test, so a lockout left at 1 by a test that stopped early
        // would keep the console shut in the next one.
        Cvar_Set("con_lockout", "0");
    }
    void TearDown() override { zulPlatform::cInput = m_oldInput; }

    // Passes on the console's answer: true means it took the event, false means the event is left
    // for the game.
    bool Send(i32 type, i32 data0, i32 data1 = 0)
    {
        zulInputEvent e;
        e.type = type;
        e.data0 = data0;
        e.data1 = data1;
        return console->HandleEvent(e);
    }
    // Only the answer to the key-down is returned, because the console leaves key-ups to the game
    // even while it is open.
    bool Key(i32 key)
    {
        const bool taken = Send(ZUL_INPUT_KEY_DOWN, key, key);
        Send(ZUL_INPUT_KEY_UP, key, key);
        return taken;
    }
    // Sends the full key-down, character and key-up sequence for each letter. Only the character
    // event adds text, so "ab" gives "ab" and not "aabb". The u8 cast keeps characters above 127
    // from turning negative.
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            Send(ZUL_INPUT_KEY_DOWN, (u8)c, (u8)c);
            Send(ZUL_INPUT_CHARACTER, (u8)c);
            Send(ZUL_INPUT_KEY_UP, (u8)c, (u8)c);
        }
    }
    // Expects a closed console: the same key closes an open one.
    void Open()
    {
        // The backquote's own character event must not reach the line.
        EXPECT_TRUE(Send(ZUL_INPUT_KEY_DOWN, '`', ZUL_KEY_BACKQUOTE));
        EXPECT_FALSE(Send(ZUL_INPUT_CHARACTER, '`'));
        Send(ZUL_INPUT_KEY_UP, '`', ZUL_KEY_BACKQUOTE);
    }
    // Needs an open console with an empty line, as the text is typed at the cursor and then
    // executed with Enter.
    void Run(const std::string& line)
    {
        Type(line);
        Key(ZUL_KEY_ENTER);
    }

    zultest::ScopedRecordingApp capture;
    zultest::TempDir dir;
    FakeInput input;
    // Members are destroyed in reverse order, so the console goes before the input, the folder and
    // the application declared above it.
    std::unique_ptr<zulConsole> console;

private:
    zulPlatformInput* m_oldInput = nullptr;
};

TEST_F(ConsoleTest, BackquoteOpensAndClosesUnlessATextFieldHasTheKeyboard)
{
    EXPECT_FALSE(Send(ZUL_INPUT_CHARACTER, 'a'));
    Open();
    EXPECT_TRUE(console->IsOpen());
    EXPECT_EQ(input.started, 1);
    EXPECT_EQ(console->GetInput(), "");
    Type("ab");
    EXPECT_EQ(console->GetInput(), "ab");
    EXPECT_FALSE(Send(ZUL_INPUT_KEY_UP, 'x', 'x')); // the game still sees key-ups
    EXPECT_TRUE(Key(ZUL_KEY_BACKQUOTE));
    EXPECT_FALSE(console->IsOpen());

    // While the lock is set the backquote is still taken, but it neither opens a closed console
    // nor, as checked further down, closes an open one.
    console->m_textEntryLock = 1;
    EXPECT_TRUE(Send(ZUL_INPUT_KEY_DOWN, '`', ZUL_KEY_BACKQUOTE));
    EXPECT_FALSE(console->IsOpen());
    console->m_textEntryLock = 0;
    Open();
    console->m_textEntryLock = 1;
    EXPECT_TRUE(Send(ZUL_INPUT_KEY_DOWN, '`', ZUL_KEY_BACKQUOTE));
    EXPECT_TRUE(console->IsOpen());

    // Locked out: the next event closes it and every event goes to the game.
    Cvar_Set("con_lockout", "1");
    EXPECT_FALSE(Send(ZUL_INPUT_CHARACTER, 'a'));
    EXPECT_FALSE(console->IsOpen());
    // The lock was left at 1 above on purpose, to show that closing by lockout also resets it.
    EXPECT_EQ(console->m_textEntryLock, 0);
    EXPECT_FALSE(Send(ZUL_INPUT_KEY_DOWN, '`', ZUL_KEY_BACKQUOTE));
    EXPECT_FALSE(console->IsOpen());
    Cvar_Set("con_lockout", "0");
}

TEST_F(ConsoleTest, EditingAndExecution)
{
    Open();
    Type("contest_run 1 3");
    // Two steps left put the cursor right after the 1, and Backspace removes it. Typing gives
    // "contest_run 2x 3"; one step left puts the cursor before the x, and Delete removes that.
    Key(ZUL_KEY_LEFT);
    Key(ZUL_KEY_LEFT);
    Key(ZUL_KEY_BACKSPACE);
    Type("2x");
    Key(ZUL_KEY_LEFT);
    Key(ZUL_KEY_DELETE);
    EXPECT_EQ(console->GetInput(), "contest_run 2 3");
    // Home leaves the cursor at 0: enter runs nothing.
    Key(273);
    EXPECT_EQ(console->GetCursor(), 0u);
    Key(ZUL_KEY_ENTER);
    EXPECT_TRUE(g_ran.empty());
    // Enter at cursor 0 left the text in place, so moving the cursor away from 0 is enough to run
    // the same line.
    Key(276);
    Key(ZUL_KEY_ENTER);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0], "contest_run 2 3");
    EXPECT_EQ(console->GetInput(), "");
    zulColor echo{};
    EXPECT_EQ(console->GetLine(0, &echo), "contest_run 2 3");
    EXPECT_EQ(echo.r, 192);
    Key(ZUL_KEY_ENTER); // empty line
    EXPECT_EQ(g_ran.size(), 1u);

    // Ctrl held: characters are not typed; code points past ASCII are eaten.
    input.modifiers = ZUL_MOD_LCTRL;
    EXPECT_FALSE(Send(ZUL_INPUT_CHARACTER, 'q'));
    input.modifiers = 0;
    EXPECT_TRUE(Send(ZUL_INPUT_CHARACTER, 0xE9));
    EXPECT_EQ(console->GetInput(), "");
    // At most 511 characters.
    Type(std::string(600, 'x'));
    EXPECT_EQ(console->GetInput().Length(), 511u);
}

TEST_F(ConsoleTest, HistoryKeepsSixteenLinesAcrossARestart)
{
    Open();
    for (int i = 1; i <= 17; ++i)
        Run("contest_run " + std::to_string(i));
    // Seventeen commands went into sixteen places, so "contest_run 1" dropped out: index 0 is the
    // oldest line left and index 15 the newest.
    ASSERT_EQ(console->GetHistoryCount(), 16);
    EXPECT_STREQ(console->GetHistoryLine(0), "contest_run 2");
    EXPECT_STREQ(console->GetHistoryLine(15), "contest_run 17");
    console->SaveHistoryBufferToFile();

    // A new console stands for the restart; it gets the old lines back through the saved file.
    console = std::make_unique<zulConsole>();
    console->LoadConsoleHistoryFile();
    ASSERT_EQ(console->GetHistoryCount(), 16);
    EXPECT_STREQ(console->GetHistoryLine(0), "contest_run 2");
    EXPECT_STREQ(console->GetHistoryLine(15), "contest_run 17");

    // Up right after opening shows the newest; down from the newest wraps
    // to the oldest.
    Open();
    Key(281);
    EXPECT_EQ(console->GetInput(), "contest_run 17");
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(console->GetInput(), "contest_run 2");
    // A recalled line runs without further editing, so recalling must also move the cursor away
    // from 0, where Enter would run nothing.
    Key(ZUL_KEY_ENTER);
    EXPECT_EQ(g_ran.back(), "contest_run 2");
}

TEST_F(ConsoleTest, AMissingHistoryIsNoFaultAnUnreadableOrUnwritableOneIs)
{
    // A first start has no history file; a console never used saves an empty one.
    console->LoadConsoleHistoryFile();
    console->SaveHistoryBufferToFile();
    console->LoadConsoleHistoryFile();
    EXPECT_EQ(capture.app.warnings, "");
    EXPECT_EQ(console->GetHistoryCount(), 0);

    // A folder in the file's place cannot be read.
    std::filesystem::remove(dir.Path() + "/consoleHistory.txt");
    // The file saved above had to be removed first, because a folder cannot be created under a
    // name that is taken.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/consoleHistory.txt"));
    console->LoadConsoleHistoryFile();
    EXPECT_NE(capture.app.warnings.find("zulConsole::LoadConsoleHistoryFile: Unable to load "),
              std::string::npos);
    EXPECT_EQ(console->GetHistoryCount(), 0);
    // The user path is looked up at the time of saving, so changing it here is enough to make the
    // save fail.
    capture.app.userPath = dir.Path() + "/no/such/folder/";
    console->SaveHistoryBufferToFile();
    EXPECT_NE(capture.app.warnings.find("zulConsole::SaveHistoryBufferToFile: Unable to save "),
              std::string::npos);
}

// The history is written beside the file and put in its place whole: the
// old file is never rewritten in place (a second name for it keeps the old
// text), and no temporary file stays.
TEST_F(ConsoleTest, HistoryIsReplacedWholeNotRewrittenInPlace)
{
    const std::string history = dir.Path() + "/consoleHistory.txt";
    console->SaveHistoryBufferToFile();
    dir.Write("consoleHistory.txt", "old line\r\n");
    // Both names now refer to the same file on disk. Writing into it would change the text under
    // both, while moving a new file over the first name leaves the second with the old text.
    std::filesystem::create_hard_link(history, dir.Path() + "/second-name.txt");
    Open();
    Type("contest_run 5");
    Key(ZUL_KEY_ENTER);
    console->SaveHistoryBufferToFile();
    EXPECT_EQ(dir.Read("second-name.txt"), "old line\r\n");
    EXPECT_NE(dir.Read("consoleHistory.txt").find("contest_run 5\r\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("consoleHistory.txt.tmp"));
    EXPECT_EQ(capture.app.warnings, "");
}

TEST_F(ConsoleTest, TabCompletesCommandsAndCyclesThroughMatches)
{
    Open();
    Type("contest_");
    Key(ZUL_KEY_TAB);
    // The cvar first, then the commands in registration order.
    EXPECT_EQ(console->GetInput(), "contest_value");
    // The first Tab also prints the matches, with the cvar's description beside its name.
    EXPECT_NE(capture.app.printed.find("contest_value - A test value"), std::string::npos);
    EXPECT_NE(capture.app.printed.find("Commands:"), std::string::npos);
    Key(ZUL_KEY_TAB);
    EXPECT_EQ(console->GetInput(), "contest_run");
    Key(ZUL_KEY_TAB);
    EXPECT_EQ(console->GetInput(), "contest_other");
    // There are three matches, so the fourth Tab is back at the first.
    Key(ZUL_KEY_TAB);
    EXPECT_EQ(console->GetInput(), "contest_value");
}

TEST_F(ConsoleTest, TheRingKeepsTheNewestLinesAndTheWheelStopsAtTheOldest)
{
    for (int i = 0; i < 1100; ++i)
        console->Print(zulColor{1, 2, 3, 4}, ("line " + std::to_string(i)).c_str());
    EXPECT_EQ(console->GetLineCount(), 1024u);
    EXPECT_EQ(console->GetLine(0), "line 1099");
    EXPECT_EQ(console->GetLine(1023), "line 76");
    Open();
    for (int i = 0; i < 1100; ++i)
        EXPECT_TRUE(Send(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_WHEEL_UP));
    EXPECT_EQ(console->GetScroll(), 1024u);
    // A single step down shows at once, so the 76 wheel steps past the limit were not stored up.
    EXPECT_TRUE(Send(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_WHEEL_DOWN));
    EXPECT_EQ(console->GetScroll(), 1023u);
    EXPECT_FALSE(Send(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_LEFT));

    Cmd_ExecuteString("clear");
    EXPECT_EQ(zul::cConsole->GetLineCount(), 0u);
}

TEST_F(ConsoleTest, PrintCutsAtNewlinesAndLongPieces)
{
    console->Print(zulColor{255, 255, 255, 255}, "");
    // Even an empty text adds a line. The next call adds two and not three, because the final
    // newline ends "b" without starting another line.
    EXPECT_EQ(console->GetLineCount(), 1u);
    console->Print(zulColor{255, 255, 255, 255}, "a\nb\n");
    EXPECT_EQ(console->GetLineCount(), 3u);
    EXPECT_EQ(console->GetLine(0), "b");
    // The text is cut after every 511 characters, so pieces start at 0, 511 and 1022. The letters
    // y and z mark the start of the second and third piece, and the third has the remaining 178
    // characters.
    std::string longText(1200, 'x');
    longText[511] = 'y';
    longText[1022] = 'z';
    console->Print(zulColor{255, 255, 255, 255}, longText.c_str());
    EXPECT_EQ(console->GetLineCount(), 6u);
    EXPECT_EQ(console->GetLine(1)[0], 'y');
    EXPECT_EQ(console->GetLine(0)[0], 'z' == longText[1022] ? 'z' : '?');
    EXPECT_EQ(console->GetLine(0).Length(), 1200u - 1022u);
}

// Every thread that prints reaches the ring; no line is torn or lost.
TEST_F(ConsoleTest, PrintingFromManyThreadsKeepsEveryLineWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value, because the loop goes on changing it while the threads run.
        threads.emplace_back(
            [this, t]
            {
                // Each thread prints a letter of its own, so a mixed line would show. At 200
                // characters the text is also too short to be cut into pieces.
                const std::string text = std::string(200, char('a' + t));
                for (int i = 0; i < 200; ++i)
                    console->PrintLine(zulColor{255, 255, 255, 255}, text.c_str());
            });
    }
    for (std::thread& th : threads)
        th.join();
    // Four threads with 200 lines each make 800, which fits the ring's 1024 places, so a lower
    // count means lost lines and not old ones pushed out.
    EXPECT_EQ(console->GetLineCount(), 800u);
    for (u32 i = 0; i < 800; ++i)
    {
        const zulStr line = console->GetLine(i);
        ASSERT_EQ(line.Length(), 200u);
        EXPECT_EQ(std::string(line.CStr()), std::string(200, line[0]));
    }
}
} // namespace
