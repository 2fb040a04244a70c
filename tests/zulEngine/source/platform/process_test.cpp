/*
 * Runs real child programs through the POSIX process layer and checks what they receive and what
 * comes back. Some tests call RunChild and compare the raw output string; others go through
 * zulPlatform::cProcess while a recording application collects the coloured lines. The remaining
 * tests look up a running process by name and read from the registry functions. The programs
 * printf, sh, ls and cat and a mounted /proc are needed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/posix/posixProcess.h"

namespace
{
// A console colour as one number, red in the low byte.
u32 Packed(zulColor c)
{
    // Each channel is widened before its shift, so an alpha of 255 does not overflow a signed int.
    // Grey 0xc0 with full alpha gives 0xffc0c0c0.
    return u32(c.r) | u32(c.g) << 8 | u32(c.b) << 16 | u32(c.a) << 24;
}
} // namespace

// printf repeats its format for each remaining argument, so five arguments give five bracketed
// lines. A split argument would add a line and a dropped empty one would lose "[]".
TEST(Process, ArgumentsReachTheChildUnchanged)
{
    // Blanks, quotes and shell characters must arrive as single arguments.
    const char* argv[] = {"printf", "[%s]\\n", "a b",  "it's \"quoted\"", "$(echo no); rm -rf x",
                          "*",      "",        nullptr};
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(zulPlatformProcessPosix::RunChild(argv, output, false, &exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "[a b]\n[it's \"quoted\"]\n[$(echo no); rm -rf x]\n[*]\n[]\n");
}

TEST(Process, ChildOutputIsPrintedLineByLineInGrey)
{
    zultest::ScopedRecordingApp capture;
    // Standard error shares the pipe; CR becomes a blank; the last line has no
    // line feed after it and is still printed.
    const char* argv[] = {"sh", "-c", "printf 'one\\r\\n'; printf 'two\\n' >&2; printf 'three'", nullptr};
    ASSERT_TRUE(zulPlatform::cProcess->CreateChildProcess(argv));
    // The shell runs its three printf commands in turn into one pipe, which fixes this order.
    const std::vector<std::string> expected = {"one \n", "two\n", "three\n"};
    std::vector<std::string> lines;
    for (const auto& printed : capture.app.coloured)
    {
        lines.push_back(printed.second);
        EXPECT_EQ(Packed(printed.first), 0xffc0c0c0u);
    }
    EXPECT_EQ(lines, expected);
}

TEST(Process, MissingProgramFails)
{
    zultest::ScopedRecordingApp capture;
    const char* missing[] = {"/nonexistent/zul-no-such-program", "x", nullptr};
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(missing));
    const char* empty[] = {nullptr};
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(empty));
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(nullptr));
    EXPECT_TRUE(capture.app.coloured.empty());
}

TEST(Process, ChildInheritsOnlyItsPipes)
{
    // A descriptor the parent leaves inheritable must still not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // Clearing the descriptor flags removes close-on-exec, so exec alone would pass this
    // descriptor on. The dup2 copy starts without that flag too.
    ASSERT_EQ(::fcntl(leaked, F_SETFD, 0), 0);
    const int high = ::dup2(leaked, 97);
    ASSERT_EQ(high, 97);

    const char* argv[] = {"ls", "/proc/self/fd", nullptr};
    std::string output;
    ASSERT_TRUE(zulPlatformProcessPosix::RunChild(argv, output, false));
    ::close(leaked);
    ::close(high);

    std::set<std::string> fds;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        fds.insert(line);
    // 0-2 are the pipes; 3 is the listing's own handle on the folder.
    for (const std::string& fd : fds)
        EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || fd == "3") << "inherited descriptor " << fd;
    // Without this check an empty listing would pass the loop above.
    EXPECT_EQ(fds.count("1"), 1u);
}

TEST(Process, ChildInputIsAtItsEnd)
{
    // A child reading standard input must not wait for the parent.
    const char* argv[] = {"cat", nullptr};
    // Starting with text shows that RunChild replaces the string even when the child prints
    // nothing.
    std::string output = "unchanged";
    ASSERT_TRUE(zulPlatformProcessPosix::RunChild(argv, output, false));
    EXPECT_EQ(output, "");
}

TEST(Process, LookupByExecutableName)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, hence the byte held back in its size argument and the check
    // that n is positive before it is used as an index.
    self[n] = 0;
    std::string name = self;
    name = name.substr(name.find_last_of('/') + 1);

    struct Case
    {
        std::string name;
        bool running;
    } cases[] = {
        {name, true},
        {name + ".exe", true},
        {"zul-no-such-process-name", false},
        {"zul-no-such-process-name.exe", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zulPlatform::cProcess->IsProcessRunning(c.name.c_str()), c.running) << c.name;
    EXPECT_EQ(zulPlatform::cProcess->GetProcessId(), static_cast<u32>(::getpid()));
}

TEST(Process, RegistryIsAlwaysNotFound)
{
    // The text must survive both failed reads.
    zulStr out("keep");
    EXPECT_FALSE(zulPlatform::ReadLocalMachineRegistryString("SOFTWARE/Khronos", "Path", out));
    EXPECT_FALSE(zulPlatform::ReadSoftwareRegistryString("LunarG", "VulkanSDK", "VK_SDK_PATHs", out));
    EXPECT_STREQ(out.CStr(), "keep");
}
