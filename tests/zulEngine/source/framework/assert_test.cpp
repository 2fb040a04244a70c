// The assertion handler: the test seam, and the real handler (numbered log
// file, backtrace, box answered headless, exit code 3) in child processes.
#include "zulEngine/source/common/zassert.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/tempDir.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cvar.h"
#include "nativePlatformApp.h"

namespace
{
struct Seen
{
    // The texts are copied, so the test can still read them after the handler has returned.
    std::string condition, file;
    int line = 0;
    int calls = 0;
} g_seen;

// Returns normally, so execution goes on after the failed assertion and the test can look at
// g_seen.
void Record(const char* condition, const char* file, int line)
{
    g_seen.condition = condition;
    g_seen.file = file;
    g_seen.line = line;
    ++g_seen.calls;
}

// Answers the assertion box with a fixed button.
class AnsweringApp : public zultest::NativePlatformApp
{
public:
    // 1 is the id of Continue, which lets the failed assertion return to its caller; 0 is Exit,
    // and a negative number matches neither button.
    int answer = 1;
    std::string title, message;
    int ShowMessageBox(const zulMessageBoxDesc& desc) override
    {
        title = desc.title;
        message = desc.message;
        EXPECT_EQ(desc.buttonCount, 2);
        EXPECT_STREQ(desc.buttons[0].text, "Exit");
        EXPECT_EQ(desc.buttons[0].id, 0);
        EXPECT_STREQ(desc.buttons[1].text, "Continue");
        EXPECT_EQ(desc.buttons[1].id, 1);
        return answer;
    }
};

// Makes AnsweringApp the platform application and points zf_basepath at a temporary folder, where
// the numbered logs land. Both are globals, so TearDown has to set them again for the tests that
// follow.
class AssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        zf_basepath.Set(dir.Path().c_str());
    }
    void TearDown() override
    {
        zulPlatform::cApp = m_old;
        zf_basepath.Set("");
    }
    zultest::TempDir dir;
    AnsweringApp app;

private:
    zulPlatformApp* m_old = nullptr;
};

// Must stay a function of its own, because the backtrace check looks for an address inside it.
__attribute__((noinline)) void FailingCaller()
{
    zulAssert(1 == 2);
    // Keeps the assertion from being the last action here: as a tail call it would leave no return
    // address of this function in the backtrace.
    asm volatile("");
}

TEST(AssertHandler, DoubleReceivesConditionFileAndLine)
{
    auto old = zul::SetAssertHandler(&Record);
    g_seen = {};
    // The assertion must stay on the line directly below this one, or the expected number is
    // wrong.
    const int line = __LINE__ + 1;
    zulAssert(2 + 2 == 5);
    zulAssert(true);
    zul::SetAssertHandler(old);
    // Two assertions but one call: the one that holds must not reach the handler.
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.condition, "2 + 2 == 5");
    EXPECT_EQ(g_seen.file, __FILE__);
    EXPECT_EQ(g_seen.line, line);
}

TEST_F(AssertTest, ContinueReturnsAfterWritingTheNextFreeLog)
{
    dir.Write("assert_0000.txt", "old");
    dir.Write("assert_0001.txt", "old");
    std::filesystem::create_directory(dir.File("assert_0002.txt")); // a folder counts as free
    rmdir(dir.File("assert_0002.txt").c_str());
    FailingCaller();
    EXPECT_EQ(app.title, "Zul Assertion Failure");
    const std::string text =
        "Assertion failed.\n\nCondition: 1 == 2\nFile: " + std::string(__FILE__) + "\nLine: ";
    // With position 0, rfind can match only at the start, so this is a prefix check. It stops
    // before the line number, which belongs to FailingCaller.
    EXPECT_EQ(app.message.rfind(text, 0), 0u) << app.message;

    const std::string log = dir.ReadText("assert_0002.txt");
    EXPECT_EQ(log.rfind(app.message + "\nBacktrace:\n", 0), 0u) << log;
    EXPECT_EQ(dir.ReadText("assert_0001.txt"), "old");
    // One address per line, and the asserting function is among them.
    std::istringstream lines(log.substr(log.find("Backtrace:\n") + 11));
    std::string line;
    bool callerSeen = false;
    int count = 0;
    const uintptr_t caller = (uintptr_t)&FailingCaller;
    while (std::getline(lines, line))
    {
        ASSERT_TRUE(std::regex_match(line, std::regex("[0-9a-f]{16}"))) << line;
        uintptr_t address = (uintptr_t)std::stoull(line, nullptr, 16);
        // A return address lies a little past the start of its function, so an address within 512
        // bytes after it counts as a hit.
        callerSeen |= address > caller && address < caller + 512;
        ++count;
    }
    EXPECT_GE(count, 2);
    EXPECT_TRUE(callerSeen);
}

TEST_F(AssertTest, OtherAnswersEndTheProcessWithCode3)
{
    for (int answer : {0, -1, -2})
    {
        app.answer = answer;
        // The child inherits the answer set above and ends there, while this process goes on. Its
        // log stays on disk, so the three children take numbers 0000, 0001 and 0002 in turn.
        EXPECT_EXIT(zul::AssertFailed("x != 0", "zulEngine/source/foo", 12), ::testing::ExitedWithCode(3),
                    "");
    }
    // Each child wrote its own file.
    EXPECT_TRUE(dir.Exists("assert_0002.txt"));
    EXPECT_FALSE(dir.Exists("assert_0003.txt"));
}

TEST_F(AssertTest, RealAppWithoutAWindowEndsWithCode3AfterTheLog)
{
    zultest::NativePlatformApp real;
    zulPlatform::cApp = &real;
    EXPECT_EXIT(zul::AssertFailed("ptr != nullptr", "zulEngine/source/bar", 99), ::testing::ExitedWithCode(3),
                "");
    EXPECT_EQ(
        dir.ReadText("assert_0000.txt")
            .rfind("Assertion failed.\n\nCondition: ptr != nullptr\nFile: zulEngine/source/bar\nLine: 99\n\n"
                   "Backtrace:\n",
                   0),
        0u);
}
} // namespace
