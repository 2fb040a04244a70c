// Configuration files: the search order, "-safemode", the writer (bind lines,
// then seta lines), a round trip through write and exec, values that must not
// turn into commands, and the replace-by-rename write.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/tempDir.h"
#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/platformAppConfig.h"

namespace
{
zulCvar tcf_string("tcf_string", "start", "saved string", CVF_STRING | CVF_ARCHIVE);
zulCvar tcf_int("tcf_int", "3", "saved int", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar tcf_float("tcf_float", "0.5", "saved float", CVF_FLOAT | CVF_ARCHIVE);
zulCvar tcf_bool("tcf_bool", "0", "saved bool", CVF_BOOL | CVF_ARCHIVE);
zulCvar tcf_victim("tcf_victim", "0", "saved int nobody should touch", CVF_INT | CVF_ARCHIVE);
zulCvar tcf_hidden("tcf_hidden", "0", "saved but hidden", CVF_INT | CVF_ARCHIVE | CVF_HIDDEN);
zulCvar tcf_unsaved("tcf_unsaved", "0", "not saved", CVF_INT);
zulCvar tcf_peruser("tcf_peruser", "4", "saved per user", CVF_INT | CVF_ARCHIVE | CVF_PERUSER);

std::vector<std::string> g_runs;
void Cmd_Record()
{
    std::string line;
    for (int i = 1; i < Cmd_Argc(); ++i)
        line += std::string(i > 1 ? " " : "") + Cmd_Argv(i);
    g_runs.push_back(line);
}
zulConsoleCommand s_recCmd("tcf_rec", Cmd_Record);

// The key bindings' side: every "bind key command" the writer should emit.
std::vector<std::pair<std::string, std::string>> g_bindings;
std::vector<std::pair<std::string, std::string>> g_boundBack;
void ForEachBinding(int, zulConfigFiles::EmitBindingFn emit, void* context)
{
    for (auto& b : g_bindings)
        emit(context, b.first.c_str(), b.second.c_str());
}
// Reads bind lines back under a name of its own, so the test does not depend
// on whichever "bind" command the program links.
void Cmd_Bind()
{
    g_boundBack.emplace_back(Cmd_Argv(1), Cmd_Argv(2));
}
zulConsoleCommand s_bindCmd("tcf_bind", Cmd_Bind);

std::string RenameBindLines(std::string text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        out += line.rfind("bind ", 0) == 0 ? "tcf_" + line : line;
        at = end;
    }
    return out;
}

// The packages' side: one file, default.cfg or pak.cfg.
const char* g_packageName = "";
std::string g_packageText;
i64 ReadPackage(const char* name, char** data)
{
    if (strcmp(name, g_packageName) != 0)
        return -1;
    *data = &g_packageText[0];
    return (i64)g_packageText.size();
}

void ResetCvars()
{
    const zulCvar* all[] = {&tcf_string, &tcf_int,    &tcf_float,   &tcf_bool,
                            &tcf_victim, &tcf_hidden, &tcf_unsaved, &tcf_peruser};
    for (const zulCvar* c : all)
        const_cast<zulCvar*>(c)->Set(c->GetDefault());
}

class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capture.app.userPath = user.Path() + "/";
        zf_basepath.Set(base.Path().c_str());
        g_runs.clear();
        g_bindings.clear();
        g_boundBack.clear();
        g_packageName = "";
        zulConfigFiles::SetPackageReader(&ReadPackage);
        zulConfigFiles::SetBindingEnumerator(&ForEachBinding);
    }
    void TearDown() override
    {
        zulConfigFiles::SetPackageReader(nullptr);
        zulConfigFiles::SetBindingEnumerator(nullptr);
        zf_basepath.Set("");
        ResetCvars();
    }
    zultest::ScopedCaptureApp capture;
    zultest::TempDir user;
    zultest::TempDir base;
};

TEST_F(ConfigTest, SearchOrderIsUserFolderThenBaseFolderThenPackages)
{
    user.Write("a.cfg", "tcf_rec user");
    base.Write("a.cfg", "tcf_rec base");
    base.Write("b.cfg", "tcf_rec base");
    g_packageName = "c.cfg";
    g_packageText = "tcf_rec package";

    EXPECT_TRUE(capture.app.ExecConfigFile("a.cfg", 0));
    EXPECT_TRUE(capture.app.ExecConfigFile("b.cfg", 0));
    EXPECT_TRUE(capture.app.ExecConfigFile("c.cfg", 0));
    EXPECT_FALSE(capture.app.ExecConfigFile("d.cfg", 0));
    EXPECT_EQ(g_runs, (std::vector<std::string>{"user", "base", "package"}));
    EXPECT_EQ(capture.app.warnings, "Warning: " + user.Path() + "/d.cfg not found\n");

    EXPECT_TRUE(capture.app.ConfigFileExists("a.cfg", 0));
    EXPECT_TRUE(capture.app.ConfigFileExists("b.cfg", 0));
    EXPECT_FALSE(capture.app.ConfigFileExists("c.cfg", 0)); // packages are not consulted
}

TEST_F(ConfigTest, SafeModeHidesOnlyTheUserConfiguration)
{
    user.Write("zulengine.cfg", "tcf_rec user");
    user.Write("gpu_low.cfg", "tcf_rec preset");
    capture.app.SetCommandLine({"zultest", "-safemode"});
    EXPECT_FALSE(capture.app.ConfigFileExists("ZulEngine.cfg", 0));
    EXPECT_FALSE(capture.app.ExecConfigFile("zulengine.cfg", 0));
    Cmd_ExecuteString("exec gpu_low.cfg");
    EXPECT_EQ(g_runs, (std::vector<std::string>{"preset"}));

    capture.app.SetCommandLine({"zultest"});
    EXPECT_TRUE(capture.app.ConfigFileExists("zulengine.cfg", 0));
}

TEST_F(ConfigTest, ExecCommand)
{
    Cmd_ExecuteString("exec");
    EXPECT_EQ(capture.app.printed, "exec <file.cfg>\n");

    // The nested file reuses the argument table; the outer text carries on.
    user.Write("inner.cfg", "tcf_rec in one\ntcf_rec in two");
    Cmd_ExecuteString("exec inner.cfg; tcf_rec after");
    EXPECT_EQ(g_runs, (std::vector<std::string>{"in one", "in two", "after"}));

    // A file that runs itself stops at the nesting limit with a warning.
    g_runs.clear();
    user.Write("self.cfg", "tcf_rec self\nexec self.cfg");
    Cmd_ExecuteString("exec self.cfg; tcf_rec after");
    EXPECT_EQ(g_runs.size(), 17u);
    EXPECT_EQ(g_runs.back(), "after");
    EXPECT_NE(capture.app.warnings.find("exec self.cfg: configuration files nest deeper than 16"),
              std::string::npos)
        << capture.app.warnings;

    // One that runs itself twice stops after 256 files in all, not 2^16.
    g_runs.clear();
    user.Write("twice.cfg", "tcf_rec twice\nexec twice.cfg\nexec twice.cfg");
    Cmd_ExecuteString("exec twice.cfg; tcf_rec after");
    EXPECT_EQ(g_runs.size(), 257u);
    EXPECT_EQ(g_runs.back(), "after");
    EXPECT_NE(capture.app.warnings.find("exec twice.cfg: more than 256 configuration files run from one"),
              std::string::npos);
    // The count starts again with the next outermost exec.
    g_runs.clear();
    Cmd_ExecuteString("exec inner.cfg");
    EXPECT_EQ(g_runs.size(), 2u);
}

// Names that climb out of the user and base folders run nothing.
TEST_F(ConfigTest, ExecRefusesNamesOutsideTheFolders)
{
    zultest::TempDir outside;
    outside.Write("outside.cfg", "tcf_rec outside");
    const std::string climb =
        "../" + outside.Path().substr(outside.Path().find_last_of('/') + 1) + "/outside.cfg";
    // Reachable from both folders' parent, so only the refusal stops it.
    const std::string names[] = {climb, "sub/../" + climb, outside.File("outside.cfg"), "\\outside.cfg",
                                 "c:outside.cfg"};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        capture.app.Clear();
        Cmd_ExecuteString(("exec \"" + name + "\"").c_str());
        EXPECT_TRUE(g_runs.empty());
        EXPECT_NE(capture.app.warnings.find("refused file name"), std::string::npos) << capture.app.warnings;
    }
    user.Write("sub/inner.cfg", "tcf_rec inside");
    Cmd_ExecuteString("exec sub/inner.cfg");
    EXPECT_EQ(g_runs, (std::vector<std::string>{"inside"}));
}

TEST_F(ConfigTest, WrittenConfigurationReadsBackToTheSameState)
{
    g_bindings = {{"a", "+forward"}, {"space", "jump; say \"hi\""}, {"x", "say hi; wave"}, {"x", "second"}};
    tcf_string.Set("two words; tcf_victim 5");
    tcf_int.Set("42");
    tcf_float.Set("0.125");
    tcf_bool.Set("1");
    tcf_hidden.Set("7");
    tcf_unsaved.Set("7");

    Cmd_ExecuteString("writeuserconfig");
    ASSERT_TRUE(user.Exists("zulengine.cfg"));
    EXPECT_FALSE(user.Exists("zulengine.cfg.tmp"));
    const std::string text = user.Read("zulengine.cfg");

    // Bind lines first, in order; then seta lines; CR LF line ends.
    EXPECT_EQ(text.rfind("bind a \"+forward\"\r\nbind x \"say hi; wave\"\r\nbind x \"second\"\r\nseta ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("seta tcf_string \"two words; tcf_victim 5\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("seta tcf_int \"42\"\r\n"), std::string::npos);
    EXPECT_EQ(text.find("tcf_hidden"), std::string::npos);
    EXPECT_EQ(text.find("tcf_unsaved"), std::string::npos);
    // The binding holding a quote is refused, with a warning, not written.
    EXPECT_EQ(text.find("space"), std::string::npos);
    EXPECT_NE(capture.app.warnings.find("bind space not saved"), std::string::npos);

    ResetCvars();
    user.Write("zulengine.cfg", RenameBindLines(text));
    EXPECT_TRUE(capture.app.ExecConfigFile("zulengine.cfg", 0));
    EXPECT_STREQ(tcf_string.GetString(), "two words; tcf_victim 5");
    EXPECT_EQ(tcf_int.GetInt(), 42);
    EXPECT_FLOAT_EQ(tcf_float.GetFloat(), 0.125f);
    EXPECT_TRUE(tcf_bool.GetBool());
    EXPECT_EQ(tcf_victim.GetInt(), 0);
    EXPECT_EQ(tcf_hidden.GetInt(), 0);
    EXPECT_EQ(g_boundBack, (std::vector<std::pair<std::string, std::string>>{
                               {"a", "+forward"}, {"x", "say hi; wave"}, {"x", "second"}}));
}

// Values the reader would not give back unchanged (a quote or line break
// that would run commands; bytes it drops) are not written.
TEST_F(ConfigTest, ValuesThatWouldNotReadBackAreNotWritten)
{
    const char* hostile[] = {
        "x\"; tcf_victim 1; seta tcf_string \"y",
        "x\ntcf_victim 1",
        "x\r\ntcf_victim 1",
        "x\rtcf_victim 1",
        ("Ren\xc3\xa9"
         "e"),
        "two\twords",
        "bell\x07",
        "high\xff",
    };
    for (const char* value : hostile)
    {
        capture.app.Clear();
        tcf_string.Set(value);
        tcf_int.Set("9");
        ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 0));
        EXPECT_NE(capture.app.warnings.find("seta tcf_string not saved"), std::string::npos);
        const std::string text = user.Read("zulengine.cfg");
        EXPECT_EQ(text.find("tcf_string"), std::string::npos);

        ResetCvars();
        EXPECT_TRUE(capture.app.ExecConfigFile("zulengine.cfg", 0));
        EXPECT_EQ(tcf_victim.GetInt(), 0);
        EXPECT_EQ(tcf_int.GetInt(), 9); // the lines after it still apply
        EXPECT_STREQ(tcf_string.GetString(), "start");
    }
}

TEST_F(ConfigTest, OverlongValueIsNotWrittenSoTheRestOfTheFileStillLoads)
{
    tcf_string.Set(std::string(1100, 'v').c_str());
    tcf_int.Set("11");
    ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 0));
    EXPECT_NE(capture.app.warnings.find("seta tcf_string not saved"), std::string::npos);
    ResetCvars();
    capture.app.Clear();
    capture.app.ExecConfigFile("zulengine.cfg", 0);
    EXPECT_EQ(capture.app.warnings, "");
    EXPECT_EQ(tcf_int.GetInt(), 11);
}

TEST_F(ConfigTest, WriteReplacesTheOldFileAndWritesNowhereElse)
{
    user.Write("zulengine.cfg", "old contents");
    tcf_int.Set("12");
    ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 0));
    EXPECT_EQ(user.Read("zulengine.cfg").find("old contents"), std::string::npos);
    EXPECT_FALSE(user.Exists("zulengine.cfg.tmp"));

    // A user folder that cannot take the file: a copy in the base folder
    // would never be read while the user folder holds one, so nothing is
    // written and the failure is reported.
    capture.app.userPath = user.File("missing/folder/");
    EXPECT_FALSE(capture.app.WriteConfigFile("zulengine.cfg", 0));
    EXPECT_FALSE(base.Exists("zulengine.cfg"));
    EXPECT_FALSE(base.Exists("zulengine.cfg.tmp"));
    EXPECT_NE(
        capture.app.warnings.find("zulPlatformApp::WriteConfigFile - Unable to write configuration file\n"),
        std::string::npos);
}

#ifndef _WIN32
// A FIFO or a link left at the temporary's name neither holds up the write
// (the quit would hang) nor takes the text: it is replaced, and the log says so.
TEST_F(ConfigTest, WriteReplacesAFifoOrLinkAtTheTemporaryName)
{
    user.Write("elsewhere", "keep");
    for (const char* left : {"fifo", "link"})
    {
        SCOPED_TRACE(left);
        const std::string temporary = user.File("zulengine.cfg.tmp");
        if (std::strcmp(left, "fifo") == 0)
            ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
        else
            ASSERT_EQ(::symlink(user.File("elsewhere").c_str(), temporary.c_str()), 0);
        capture.app.warnings.clear();
        tcf_int.Set("13");
        auto write =
            std::async(std::launch::async, [&] { return capture.app.WriteConfigFile("zulengine.cfg", 0); });
        if (write.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the write waits for a reader";
            const int reader = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
            write.wait();
            ::close(reader);
            continue;
        }
        EXPECT_TRUE(write.get());
        EXPECT_NE(user.Read("zulengine.cfg").find("tcf_int \"13\""), std::string::npos)
            << user.Read("zulengine.cfg");
        EXPECT_FALSE(user.Exists("zulengine.cfg.tmp"));
        EXPECT_EQ(user.Read("elsewhere"), "keep");
        EXPECT_NE(capture.app.warnings.find(
                      "zulengine.cfg.tmp was not a plain file: removed it to write a new one"),
                  std::string::npos)
            << capture.app.warnings;
    }
}
#endif

// A folder at the temporary's name cannot be replaced: the write fails, the
// old file keeps its settings and the warning names the file in the way.
TEST_F(ConfigTest, AFolderAtTheTemporaryNameIsNamedAndTheOldFileKept)
{
    user.Write("zulengine.cfg", "seta tcf_int \"7\"\n");
    ASSERT_TRUE(std::filesystem::create_directory(user.File("zulengine.cfg.tmp")));
    user.Write("zulengine.cfg.tmp/inside", "x");
    capture.app.warnings.clear();
    tcf_int.Set("13");
    EXPECT_FALSE(capture.app.WriteConfigFile("zulengine.cfg", 0));
    EXPECT_EQ(user.Read("zulengine.cfg"), "seta tcf_int \"7\"\n");
    EXPECT_EQ(user.Read("zulengine.cfg.tmp/inside"), "x");
    EXPECT_NE(capture.app.warnings.find("zulengine.cfg.tmp could not be created"), std::string::npos)
        << capture.app.warnings;
    EXPECT_NE(capture.app.warnings.find("Unable to write configuration file"), std::string::npos);
}

TEST_F(ConfigTest, UserAboveZeroKeepsSharedLinesOfItsPreviousFile)
{
    EXPECT_FALSE(capture.app.WriteConfigFile("zulengine.cfg", 1));
    EXPECT_EQ(capture.app.warnings, "Warning: default.cfg not found\n");
    EXPECT_FALSE(user.Exists("user01"));

    g_packageName = "default.cfg";
    g_packageText = "seta tcf_int \"77\"\nseta tcf_peruser 5\nseta tcf_unsaved 1\ntcf_rec not run\n";
    tcf_int.Set("1");
    tcf_peruser.Set("6");
    ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 1));
    // Other modules linked in here have per-user saved cvars too; their lines
    // follow the collected ones.
    const std::string written = user.Read("user01/zulengine.cfg");
    EXPECT_EQ(written.rfind("seta tcf_int \"77\"\nseta ", 0), 0u) << written;
    EXPECT_NE(written.find("\nseta tcf_peruser \"6\"\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("tcf_unsaved"), std::string::npos) << written;
    EXPECT_EQ(written.find("tcf_peruser \"5\""), std::string::npos) << written;
    EXPECT_TRUE(g_runs.empty());

    // The next write reads the user's own file first.
    g_packageName = "";
    const std::string first = user.Read("user01/zulengine.cfg");
    ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 1));
    EXPECT_EQ(user.Read("user01/zulengine.cfg"), first);
}

// A "-setvar" value holds for its run: the written file keeps what the
// configuration (or the default) said, until a change after the first frame.
u64 g_elapsedMs;
u64 ElapsedMs()
{
    return g_elapsedMs;
}

TEST_F(ConfigTest, CommandLineValuesAreNotSaved)
{
    struct SavedCase
    {
        const char* what;
        std::vector<std::string> commandLine;
        const char* userFile;   // run at start-up, before the first frame
        const char* afterwards; // typed after the first frame, or null
        const char* running;    // tcf_int during the run
        const char* saved;      // tcf_int in the written file
    };
    const SavedCase cases[] = {
        {"no file: the default", {"zultest", "-setvar", "tcf_int", "42"}, nullptr, nullptr, "42", "3"},
        {"the file's value",
         {"zultest", "-setvar", "tcf_int", "42"},
         "seta tcf_int \"7\"\n",
         nullptr,
         "42",
         "7"},
        {"the file's value, clamped as a set would",
         {"zultest", "-setvar", "tcf_int", "42"},
         "seta tcf_int \"700\"\n",
         nullptr,
         "42",
         "100"},
        {"given twice: the first stands, the file still keeps its own",
         {"zultest", "-setvar", "tcf_int", "42", "-setvar", "tcf_int", "43"},
         "seta tcf_int \"7\"\n",
         nullptr,
         "42",
         "7"},
        {"changed after the first frame: the change is saved",
         {"zultest", "-setvar", "tcf_int", "42"},
         "seta tcf_int \"7\"\n",
         "tcf_int 9",
         "9",
         "9"},
        {"not on the command line: the running value",
         {"zultest"},
         "seta tcf_int \"7\"\n",
         nullptr,
         "7",
         "7"},
    };
    Cvar_SetRunningTimeQuery(&ElapsedMs);
    for (const SavedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        tcf_int.SetCommandLineLock(false);
        tcf_int.Set(tcf_int.GetDefault());
        g_elapsedMs = 0;
        capture.app.SetCommandLine(c.commandLine);
        Cvar_Init();
        if (c.userFile)
        {
            user.Write("zulengine.cfg", c.userFile);
            ASSERT_TRUE(capture.app.ExecConfigFile("zulengine.cfg", 0));
        }
        g_elapsedMs = 16;
        if (c.afterwards)
            Cmd_ExecuteString(c.afterwards);
        EXPECT_STREQ(tcf_int.GetString(), c.running);

        ASSERT_TRUE(capture.app.WriteConfigFile("zulengine.cfg", 0));
        const std::string text = user.Read("zulengine.cfg");
        EXPECT_NE(text.find(std::string("seta tcf_int \"") + c.saved + "\"\r\n"), std::string::npos) << text;
    }
    Cvar_SetRunningTimeQuery(nullptr);
    tcf_int.SetCommandLineLock(false);
    capture.app.SetCommandLine({"zultest"});
}
} // namespace
