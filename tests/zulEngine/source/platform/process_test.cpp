#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/platform/platformApp.h"
#include "zulEngine/source/platform/posix/posixProcess.h"

namespace
{
// Records the console lines and colours a child's output produces.
class RecordingApp : public zulPlatformApp
{
public:
    std::vector<std::string> lines;
    std::vector<u32> colours;
    void CPrintf(zulColor colour, const char* format, ...) override
    {
        char buffer[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        lines.push_back(buffer);
        colours.push_back(u32(colour.r) | u32(colour.g) << 8 | u32(colour.b) << 16 | u32(colour.a) << 24);
    }
    [[noreturn]] void Error(const char* format, ...) override { std::abort(); }
};

class ScopedApp
{
public:
    explicit ScopedApp(zulPlatformApp* app) : m_old(zulPlatform::cApp) { zulPlatform::cApp = app; }
    ~ScopedApp() { zulPlatform::cApp = m_old; }

private:
    zulPlatformApp* m_old;
};
} // namespace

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
    RecordingApp app;
    ScopedApp scoped(&app);
    // Standard error shares the pipe; CR becomes a blank; the last line has no
    // line feed after it and is still printed.
    const char* argv[] = {"sh", "-c", "printf 'one\\r\\n'; printf 'two\\n' >&2; printf 'three'", nullptr};
    ASSERT_TRUE(zulPlatform::cProcess->CreateChildProcess(argv));
    const std::vector<std::string> expected = {"one \n", "two\n", "three\n"};
    EXPECT_EQ(app.lines, expected);
    for (u32 c : app.colours)
        EXPECT_EQ(c, 0xffc0c0c0u);
}

TEST(Process, MissingProgramFails)
{
    RecordingApp app;
    ScopedApp scoped(&app);
    const char* missing[] = {"/nonexistent/zul-no-such-program", "x", nullptr};
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(missing));
    const char* empty[] = {nullptr};
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(empty));
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(nullptr));
    EXPECT_TRUE(app.lines.empty());
}

TEST(Process, ChildInheritsOnlyItsPipes)
{
    // A descriptor the parent leaves inheritable must still not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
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
    EXPECT_EQ(fds.count("1"), 1u);
}

TEST(Process, ChildInputIsAtItsEnd)
{
    // A child reading standard input must not wait for the parent.
    const char* argv[] = {"cat", nullptr};
    std::string output = "unchanged";
    ASSERT_TRUE(zulPlatformProcessPosix::RunChild(argv, output, false));
    EXPECT_EQ(output, "");
}

TEST(Process, LookupByExecutableName)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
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
    zulStr out("keep");
    EXPECT_FALSE(zulPlatform::ReadLocalMachineRegistryString("SOFTWARE/Khronos", "Path", out));
    EXPECT_FALSE(zulPlatform::ReadSoftwareRegistryString("LunarG", "VulkanSDK", "VK_SDK_PATHs", out));
    EXPECT_STREQ(out.CStr(), "keep");
}
