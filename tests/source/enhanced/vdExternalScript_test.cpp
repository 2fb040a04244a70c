// Script packages over real packages and folders: which root wins, the
// enabled list, hooks and their reports, the natives and the names and
// folders they refuse.
#include <gtest/gtest.h>

#include <cstdio>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "source/enhanced/vdExternalScript.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "tests/source/enhanced/shellTestEnv.h"
#include "tests/support/childProcess.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/script/scriptSystem.h"

using shelltest::HookScript;

class ExternalScript : public shelltest::ShellTest
{
};

TEST_F(ExternalScript, ZipPackageBeatsUserFolderAndScanFindsAllRoots)
{
    main.Add("missions/archive/mission.as", "void Register(void) { SetTitle(\"zip archive\"); }\n");
    main.Add("missions/shared/mission.as", "void Register(void) { SetTitle(\"from zip\"); }\n");
    user.Write("missions/shared/mission.as", "void Register(void) { SetTitle(\"from user\"); }\n");
    user.Write("missions/useronly/mission.as", "void Register(void) { SetTitle(\"user only\"); }\n");
    base.Write("missions/baseonly/mission.as", "void Register(void) { SetTitle(\"base only\"); }\n");
    // A folder without the script is no package.
    user.Write("missions/empty/readme.txt", "x");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();

    vdMissionLocal& m = vd::Mission();
    m.Rescan();
    ASSERT_EQ(m.GetPackageCount(), 4);
    EXPECT_STREQ(m.Scripts().GetPackageName(0), "archive");
    EXPECT_STREQ(m.GetPackageTitle(m.Scripts().FindByName("shared")), "from zip");
    EXPECT_STREQ(m.GetPackageTitle(m.Scripts().FindByName("useronly")), "user only");
    EXPECT_STREQ(m.GetPackageTitle(m.Scripts().FindByName("baseonly")), "base only");
    EXPECT_EQ(m.Scripts().GetPackage(m.Scripts().FindByName("baseonly"))->root, VD_ROOT_BASE);
    EXPECT_EQ(m.Scripts().FindByName("empty"), -1);
    EXPECT_EQ(m.GetCurrent(), -1);
}

TEST_F(ExternalScript, MissingHooksAndBrokenScriptsAreReportedAndListed)
{
    main.Add("missions/archive/mission.as", "int x = 1;\n");
    main.Add("missions/broken/mission.as", "void Register(void) { this is not code }\n");
    StartScripts();
    vd::Mission().Rescan();
    vdExternalScriptManager& s = vd::Mission().Scripts();
    ASSERT_EQ(s.GetPackageCount(), 2);
    // No Register hook: listed under its folder name.
    EXPECT_STREQ(s.GetPackageTitle(0), "archive");
    EXPECT_STREQ(s.GetPackageTitle(1), "broken");
    EXPECT_TRUE(capture.app.Warned("No function declared as void Register(void)"));

    s.SetCurrent(0);
    capture.app.Clear();
    s.CallFunction("void LoadMission(void)");
    EXPECT_TRUE(capture.app.Warned("No function declared as void LoadMission(void)"));
}

TEST_F(ExternalScript, UnfinishedHookIsReportedAndTheCallerGoesOn)
{
    main.Add("missions/archive/mission.as", "void LoadMission(void) { array<int> a; a[3] = 1; }\n"
                                            "void Register(void) { SetDescription(\"d\"); }\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    vd::Mission().Rescan();
    vdExternalScriptManager& s = vd::Mission().Scripts();
    s.SetCurrent(0);
    s.CallFunction("void LoadMission(void)");
    EXPECT_TRUE(capture.app.Warned("Execution of void LoadMission(void) did not finish"));
    EXPECT_STREQ(s.GetPackageDescription(0), "d");
    EXPECT_STREQ(script_dir.GetString(), "missions/archive");
}

namespace
{
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

// Package scripts run under the core script's limits. A hook that runs away
// (time, call depth, memory) is stopped and its package named and left out,
// once: a Register hook would run away at every start, so the package is
// dropped from the list; a later hook leaves it listed, disabled, its hooks
// no longer run. A script nested too deep to build is left out as well. A
// script fault is reported and the package stays.
TEST_F(ExternalScript, RunawayAndTooDeepPackagesAreLeftOutAndTheStartGoesOn)
{
    const std::string deep = "void Register(void) { int x = " + std::string(200000, '(') + "1" +
                             std::string(200000, ')') + "; }\n";
    std::string deepLines = "void Register(void) { int x = ";
    for (int i = 0; i < 200000; i++)
        deepLines += "(\n";
    main.Add("mods/spin/mod.as", "void Register(void) { while (true) {} }\n");
    main.Add("mods/recurse/mod.as", "int Down(int n) { return Down(n + 1) + 1; }\n"
                                    "void Register(void) { Down(0); }\n");
    main.Add("mods/hoard/mod.as", "void Register(void) { array<int> a; a.resize(2000000000); }\n");
    main.Add("mods/deep/mod.as", deep);
    user.Write("mods/deeplines/mod.as", deepLines);
    // The same name in a later root is not built again.
    user.Write("mods/spin/mod.as", "void Register(void) { while (true) {} }\n");
    main.Add("mods/faulty/mod.as", "void Register(void) { array<int> a; a[3] = 1; }\n");
    main.Add("mods/loadspin/mod.as",
             "void LoadMod(void) { while (true) {} }\n"
             "void ChangeLanguage(void) { Sys.Print(\"hook loadspin:ChangeLanguage\"); }\n");
    main.Add("mods/offline/mod.as", "void Register(void) { SetTitle(\"Offline\"); }\n"
                                    "void OfflineChangeLanguage(void) { for (;;) {} }\n");
    main.Add("mods/good/mod.as", HookScript("good"));
    user.Write("mods.cfg", "1 spin\n1 loadspin\n1 good\n1 offline\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    script_timelimit.Set("0.5");

    vdModLocal& mods = vd::Mod();
    mods.Rescan();
    vdExternalScriptManager& s = mods.Scripts();
    const std::string& warned = capture.app.warnings;
    for (const char* name : {"spin", "recurse", "hoard", "deep", "deeplines"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.FindByName(name), -1);
        EXPECT_EQ(Count(warned, std::string("Package mods/") + name + " "), 1u) << warned;
    }
    EXPECT_NE(warned.find("Package mods/spin was stopped in void Register(void) and is left out"),
              std::string::npos)
        << warned;
    EXPECT_NE(warned.find("The script of package deep does not build: nested too deep (line 1)"),
              std::string::npos);
    EXPECT_NE(warned.find("Package mods/deep is left out"), std::string::npos);
    // Each is kept with its reason for the player.
    std::string refused;
    for (const vdRefusedPackage& r : s.Refused())
        refused += r.line + "\n";
    for (const char* line :
         {"spin: stopped in Register: Script ran longer than 0.5 seconds (script_timelimit)\n",
          "recurse: stopped in Register: Stack overflow\n",
          "hoard: stopped in Register: Too large array size\n",
          "deep: does not build: nested too deep (line 1)\n",
          "deeplines: does not build: nested too deep (line "})
        EXPECT_NE(refused.find(line), std::string::npos) << line << "\n" << refused;
    ASSERT_EQ(s.GetPackageCount(), 4);
    EXPECT_GE(s.FindByName("faulty"), 0);
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(0)), "loadspin");
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(1)), "good");

    capture.app.Clear();
    mods.LoadAll();
    mods.LoadAll();
    EXPECT_EQ(Count(warned, "Package mods/loadspin was stopped in void LoadMod(void) and is left out"), 1u)
        << warned;
    EXPECT_FALSE(mods.IsEnabled(s.FindByName("loadspin")));
    EXPECT_EQ(Count(capture.app.printed, "hook good:LoadMod"), 2u);

    capture.app.Clear();
    mods.ChangeLanguage();
    mods.ChangeLanguage();
    EXPECT_EQ(Count(warned, "Package mods/offline was stopped in void OfflineChangeLanguage(void)"), 1u)
        << warned;
    EXPECT_EQ(Count(capture.app.printed, "hook good:ChangeLanguage"), 2u);
    EXPECT_EQ(Count(capture.app.printed, "hook loadspin:"), 0u);
    script_timelimit.Set(script_timelimit.GetDefault());
}

// A start gives its package scripts twice script_timelimit together: of
// more runaway Register hooks than fit, the first are stopped at the limit
// or at what is left, and the rest are not built. The runaways are
// remembered in the user folder and skipped at once at later starts until
// their file changes; those never built are tried at the next start. A mod
// whose script does not build is refused with its first error, never
// offered to switch on.
TEST_F(ExternalScript, StartHasATimeBudgetAndRemembersLeftOutPackages)
{
    const char* spinners[] = {"spin1", "spin2", "spin3", "spin4"};
    for (const char* name : spinners)
        user.Write(std::string("mods/") + name + "/mod.as", "void Register(void) { while (true) {} }\n");
    user.Write("mods/broken/mod.as", "void Register(void) { this is not code }\n");
    user.Write("mods/good/mod.as", HookScript("good"));
    // Built first: the budget is used up by the spinners after them.
    user.Write("mods.cfg", "1 good\n1 broken\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    script_timelimit.Set("0.5");
    vdModLocal& mods = vd::Mod();
    const std::string& warned = capture.app.warnings;
    auto start = [&]
    {
        capture.app.Clear();
        vd_package_start_begin();
        mods.Rescan();
        vd_package_start_end();
        EXPECT_GE(mods.Scripts().FindByName("good"), 0);
        EXPECT_EQ(mods.Scripts().FindByName("broken"), -1);
    };

    start();
    EXPECT_EQ(Count(warned, "was stopped in void Register(void)"), 2u) << warned;
    EXPECT_EQ(Count(warned, "The time for package scripts at start-up ran out before package spin"), 2u)
        << warned;
    ASSERT_EQ(mods.GetRefusedCount(), 5);
    EXPECT_EQ(std::string(mods.GetRefusedLine(0)).rfind("broken: does not build: line 1: ", 0), 0u)
        << mods.GetRefusedLine(0);
    EXPECT_TRUE(mods.IsEnabled(mods.Scripts().FindByName("good")));

    // The two not built run now and are stopped; the two stopped before
    // are skipped without running.
    start();
    EXPECT_EQ(Count(warned, "is left out as at an earlier start: stopped in Register: Script ran longer"), 2u)
        << warned;
    EXPECT_EQ(Count(warned, "was stopped in void Register(void)"), 2u) << warned;

    start();
    EXPECT_EQ(Count(warned, "is left out as at an earlier start"), 4u) << warned;
    EXPECT_EQ(Count(warned, "was stopped"), 0u) << warned;
    EXPECT_NE(std::string(mods.GetRefusedLine(1)).find("(at an earlier start; tried again when it changes)"),
              std::string::npos)
        << mods.GetRefusedLine(1);

    // A changed file is tried again.
    user.Write("mods/spin2/mod.as", "void Register(void) { SetTitle(\"mended\"); }\n");
    start();
    EXPECT_EQ(Count(warned, "is left out as at an earlier start"), 3u) << warned;
    ASSERT_GE(mods.Scripts().FindByName("spin2"), 0);
    EXPECT_STREQ(mods.GetPackageTitle(mods.Scripts().FindByName("spin2")), "mended");
    script_timelimit.Set(script_timelimit.GetDefault());
}

// A mission's LoadMission that never returns is stopped the same way.
TEST_F(ExternalScript, RunawayMissionHookIsStopped)
{
    main.Add("missions/archive/mission.as", "void LoadMission(void) { while (true) {} }\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    script_timelimit.Set("0.5");
    vd::Mission().Rescan();
    vdExternalScriptManager& s = vd::Mission().Scripts();
    s.SetCurrent(0);
    s.CallFunction("void LoadMission(void)");
    EXPECT_TRUE(capture.app.Warned("Package missions/archive was stopped in void LoadMission(void)"));
    script_timelimit.Set(script_timelimit.GetDefault());
}

TEST_F(ExternalScript, EnabledListSetsLoadOrderSkipsUnknownAndBadNamesAndRoundTrips)
{
    main.Add("mods/alpha/mod.as", HookScript("alpha"));
    main.Add("mods/beta/mod.as", HookScript("beta"));
    user.Write("mods/gamma/mod.as", HookScript("gamma"));
    user.Write("mods.cfg", "1 gamma\n0 ghost\n1 ../escape\n1 beta\n");
    StartScripts();
    vdModLocal& mods = vd::Mod();
    mods.Rescan();
    ASSERT_EQ(mods.GetPackageCount(), 3);
    vdExternalScriptManager& s = mods.Scripts();
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(0)), "gamma");
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(1)), "beta");
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(2)), "alpha");
    EXPECT_TRUE(mods.IsEnabled(s.FindByName("gamma")));
    EXPECT_TRUE(mods.IsEnabled(s.FindByName("beta")));
    EXPECT_FALSE(mods.IsEnabled(s.FindByName("alpha")));
    EXPECT_EQ(s.FindByName("ghost"), -1);
    EXPECT_TRUE(capture.app.Warned("../escape"));

    mods.SaveState();
    mods.ToggleEnabled(s.FindByName("alpha"));
    EXPECT_TRUE(mods.MoveMod(0, 2));
    EXPECT_FALSE(mods.MoveMod(2, 1));
    EXPECT_FALSE(mods.MoveMod(0, -1));
    mods.SaveList();
    EXPECT_EQ(zultest::WithoutCarriageReturns(user.Read("mods.cfg")), "1 alpha\n1 beta\n1 gamma\n");
    mods.RestoreState();
    EXPECT_FALSE(mods.IsEnabled(s.FindByName("alpha")));
    EXPECT_STREQ(s.GetPackageName(mods.GetOrderEntry(0)), "gamma");
}

// The list replaces the old one whole: a mods.cfg that is a link to another
// file is replaced, the file it named kept, and a write that fails (a full
// disk) keeps the old list. Nothing is left beside it.
TEST_F(ExternalScript, EnabledListIsWrittenBesideAndRenamedOverTheOld)
{
#ifdef _WIN32
    GTEST_SKIP() << "links and the file size limit";
#else
    main.Add("mods/alpha/mod.as", HookScript("alpha"));
    StartScripts();
    vdModLocal& mods = vd::Mod();
    for (const bool fullDisk : {false, true})
    {
        SCOPED_TRACE(fullDisk ? "full disk" : "mods.cfg a link");
        base.Write("elsewhere.txt", "not the program's\n");
        std::remove(user.File("mods.cfg").c_str());
        if (fullDisk)
            user.Write("mods.cfg", "1 alpha\n");
        else
            ASSERT_EQ(symlink(base.File("elsewhere.txt").c_str(), user.File("mods.cfg").c_str()), 0);
        mods.Rescan();
        ASSERT_EQ(mods.GetPackageCount(), 1);
        mods.ToggleEnabled(mods.Scripts().FindByName("alpha"));
        // A full disk: no file may grow at all while the list is written.
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit none = old;
        none.rlim_cur = 0;
        void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
        if (fullDisk)
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        mods.SaveList();
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldSignal);
        EXPECT_EQ(base.Read("elsewhere.txt"), "not the program's\n");
        struct stat st;
        ASSERT_EQ(lstat(user.File("mods.cfg").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(zultest::WithoutCarriageReturns(user.Read("mods.cfg")), "1 alpha\n");
        EXPECT_EQ(capture.app.Warned("Unable to write"), fullDisk);
        EXPECT_NE(lstat(user.File("mods.cfg.tmp").c_str(), &st), 0) << "left beside the list";
    }
#endif
}

TEST_F(ExternalScript, DisabledModMayOnlyNameItself)
{
    // Register of a disabled mod may set its title but not reach the game.
    main.Add("mods/quiet/mod.as",
             "void Register(void) { SetTitle(\"Quiet\"); DatapathAdd(\"mods\", \"mods/quiet/res\");\n"
             "  Sys.Print(\"resload \" + ResLoad(\"a.res\", false)); SetTextEncoding(\"cp1252\"); }\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    vd::Mod().Rescan();
    EXPECT_STREQ(vd::Mod().GetPackageTitle(0), "Quiet");
    EXPECT_EQ(datapath_find("mods")->count, 0);
    EXPECT_EQ(vd_text_is_cp1252, 0);
    EXPECT_TRUE(capture.app.Warned("DatapathAdd refused"));
    EXPECT_TRUE(capture.app.Warned("SetTextEncoding refused"));
}

TEST_F(ExternalScript, NativesAddDataPathsLoadResourcesAndRefuseEscapes)
{
    main.Add("res/enhanced/a.res", ResFile(0x200, "base"));
    base.Write("missions/disk/mission.as",
               "void LoadMission(void) {\n"
               "  zStr dir; Sys.GetCvarValue(\"script_dir\", dir);\n"
               "  DatapathAdd(\"mission_res\", dir + \"/res\");\n"
               "  DatapathAdd(\"mission_res\", \"/\");\n"
               "  DatapathAdd(\"no_such_path\", dir);\n"
               "  Sys.Print(\"load \" + ResLoad(\"a.res\", false) + \" \" + ResLoad(\"missing.res\", false)\n"
               "            + \" \" + ResLoad(\"../a.res\", false));\n"
               "  SetTextEncoding(\"cp1252\");\n"
               "}\n");
    main.Add("missions/archive/mission.as",
             "void LoadMission(void) { DatapathAdd(\"mission_res\", \"res/m\"); }\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    datapath_add_list(datapath_find("base_res"), 0, "res/enhanced");
    vd::Mission().Rescan();
    vdExternalScriptManager& s = vd::Mission().Scripts();

    s.SetCurrent(s.FindByName("archive"));
    s.CallFunction("void LoadMission(void)");
    s.SetCurrent(s.FindByName("disk"));
    s.CallFunction("void LoadMission(void)");

    const Datapath* m = datapath_find("mission_res");
    ASSERT_EQ(m->count, 2);
    EXPECT_STREQ(m->paths[0], "res/m");
    EXPECT_EQ(m->flags[0], 0);
    EXPECT_EQ(m->flags[1], 1);
    EXPECT_NE(std::string(m->paths[1]).find("disk"), std::string::npos);
    EXPECT_TRUE(capture.app.Warned("DatapathAdd refused: /"));
    EXPECT_EQ(Printed("load "), std::vector<std::string>{"true false false"});
    EXPECT_TRUE(capture.app.Warned("ResLoad refused: ../a.res"));
    EXPECT_TRUE(ResExists(0x200));
    EXPECT_EQ(vd_text_is_cp1252, 1);
}

TEST_F(ExternalScript, UnknownEncodingIsFatal)
{
    main.Add("missions/archive/mission.as", "void LoadMission(void) { SetTextEncoding(\"latin9\"); }\n");
    StartScripts();
    vdExternalScriptManager::RegisterNatives();
    vd::Mission().Rescan();
    vd::Mission().Scripts().SetCurrent(0);
    std::string out;
    const int code = zultest::RunInChild(
        [&]
        {
            shelltest::ExitingApp app;
            zulPlatform::cApp = &app;
            vd::Mission().Scripts().CallFunction("void LoadMission(void)");
        },
        &out);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("Unknown encoding requested: latin9"), std::string::npos) << out;
}

TEST(PackageNames, OneComponentOnly)
{
    for (const char* good : {"archive", "my mission", "caf\xc3\xa9", "a.b"})
        EXPECT_TRUE(vd_is_package_name(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "tab\there", "x\x7f"})
        EXPECT_FALSE(vd_is_package_name(bad)) << bad;
}
