/*
 * Sets up and takes down the surroundings in which the game shell runs under test. SetUp points
 * the file system at the fixture's own folders and replaces the step doubles with fresh ones, and
 * TearDown closes what a test opened and resets the same state. In between, a test calls one
 * starter: StartShell runs StartScripts, which runs MountMain, so each goes one stage further than
 * the last. The remaining functions make file contents for packages or read back what was printed.
 */
#include "tests/source/enhanced/shellTestEnv.h"

#include <cstdio>
#include <cstdlib>

#include "tests/source/enhanced/gameSteps_double.h"
#include "tests/source/enhanced/presentSteps_double.h"
#include "source/enhanced/vdExternalScript.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "tests/support/hostTables.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace shelltest
{
// Never returns. _Exit runs no destructors and need not flush streams, so the message is flushed
// by hand before the process ends with code 3.
void ExitingApp::Fatal(const std::string& text)
{
    std::printf("Error - %s\n", text.c_str());
    std::fflush(stdout);
    std::_Exit(3);
}

void ShellTest::SetUp()
{
    // The path table is process-wide and gets its defaults once; later tests only clear its
    // entries. The table ends at the entry with a null name.
    static bool linked = false;
    if (!linked)
    {
        datapath_init_defaults();
        linked = true;
    }
    for (Datapath* p = datapath_table; p->name; ++p)
        datapath_clear(p);
    ResetHost();
    presenttest::PresentSteps() = presenttest::PresentStepsDouble{};
    gametest::GameSteps() = gametest::GameStepsDouble{};
    capture.app.userPath = user.Path() + "/";
    zul::cPakFile->Init();
    zf_basepath.Set(base.Path().c_str());
    ResInit();
    vd_text_is_cp1252 = 0;
    mission.Set("archive");
    language.Set("english");
}

void ShellTest::TearDown()
{
    ResCloseAllResFiles();
    // Tests that never start the scripts have no engine to shut down.
    if (zul::ScriptEngine())
        zul::cScriptManager->Shutdown();
    vd::Mission().Scripts().BeginScan();
    vd::Mod().Scripts().BeginScan();
    vd::ResTable().Languages().BeginScan();
    zul::cPakFile->Shutdown();
    zf_basepath.Set("");
    for (Datapath* p = datapath_table; p->name; ++p)
        datapath_clear(p);
    ResetHost();
    presenttest::PresentSteps() = presenttest::PresentStepsDouble{};
    gametest::GameSteps() = gametest::GameStepsDouble{};
}

void ShellTest::MountMain()
{
    // A test that packs its own scripts/main.txt sets the flag beforehand; otherwise an empty main
    // is added once.
    if (!mainHasScript)
    {
        main.Add("scripts/main.txt", "void main() {}\n");
        mainHasScript = true;
    }
    ASSERT_TRUE(main.WriteFile(base.File("vantor.zpf")));
    ASSERT_TRUE(zul::cPakFile->LoadZipFile("vantor.zpf", ZPF_KIND_MAIN, true));
}

void ShellTest::StartScripts()
{
    MountMain();
    zul::cScriptManager->Init();
}

void ShellTest::StartShell()
{
    StartScripts();
    vd_classic_shell_init();
}

std::vector<std::string> ShellTest::Printed(const std::string& prefix) const
{
    std::vector<std::string> lines;
    // The list is shared under the app's mutex, which is held for the whole walk.
    std::lock_guard<std::mutex> lock(capture.app.mutex);
    // Keeps lines that begin with the prefix, then cuts the prefix and one final newline: with
    // "hook ", "hook a:Register\n" becomes "a:Register".
    for (const std::string& line : capture.app.printList)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size(), line.size() - prefix.size() - (line.back() == '\n')));
    return lines;
}

// Returns the bytes of a resource file holding one resource; the id is narrowed to 16 bits.
std::string ShellTest::ResFile(unsigned id, const std::string& text)
{
    resw::Writer w;
    w.Add((u16)id, 0, text);
    return w.Bytes();
}

std::string HookScript(const std::string& tag, const std::string& extra)
{
    std::string s;
    // For tag "m" the first line printed is "hook m:Register". extra follows unchanged and must
    // not define these six functions again.
    for (const char* hook : {"Register", "LoadMission", "LoadMod", "ChangeLanguage", "OfflineChangeLanguage",
                             "PostChangeLanguage"})
        s += std::string("void ") + hook + "(void) { Sys.Print(\"hook " + tag + ":" + hook + "\"); }\n";
    return s + extra;
}
} // namespace shelltest
