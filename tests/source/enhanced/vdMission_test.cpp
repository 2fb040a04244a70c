// Mission loads and the mod list: the order of hooks and game steps, the
// kept resource files, the save folder with its first-load copy, and the
// failures a load reports.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/source/enhanced/gameSteps_double.h"
#include "tests/source/enhanced/presentSteps_double.h"
#include "source/enhanced/vdExternalScript.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "tests/source/enhanced/shellTestEnv.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

using shelltest::HookScript;

namespace
{
// The recorders print to the same log as the script hooks and with the same "hook " prefix. One
// filtered read of the log therefore gives a single sequence in which script calls and game steps
// can be compared by position.
void InstallRecordingHooks()
{
    // The game's and the presentation's steps of the load (its atlas,
    // models, voxels, stars and their GPU upload) are recorded alike.
    gametest::GameSteps().record = [](const char* step)
    { zulPlatform::cApp->Printf("hook game:%s\n", step); };
    presenttest::PresentSteps().record = [](const char* step)
    { zulPlatform::cApp->Printf("hook game:%s\n", step); };
    struct Menus : vdMenuScreenNone
    {
        // This step arrives through the menu interface and not through the step doubles, so it has
        // to print the matching line itself.
        void MenuBuildSaveList() override { zulPlatform::cApp->Printf("hook game:menuBuildSaveList\n"); }
    };
    static Menus menus;
    vd::Install(&menus);
}

// Names a base file for two resource tables only. The load test relies on this: those two get a
// slot, while "texture" stays at -1.
const char* kArchive =
    "void LoadMission(void) { Sys.Print(\"hook archive:LoadMission\");\n"
    "  RestabSetBase(\"obj3d\", \"obj3d.res\"); RestabSetBase(\"gamescr\", \"gamescr.res\"); }\n";
} // namespace

// Tests add their packages and user files, and set the mission cvar, before calling Start. SetUp
// supplies the least a normal load needs: two resource files, the archive mission and the English
// language script.
class Mission : public shelltest::ShellTest
{
protected:
    void SetUp() override
    {
        shelltest::ShellTest::SetUp();
        // The two files hold different resource ids, so finding 0x400 later proves that obj3d.res
        // itself was opened.
        main.Add("res/enhanced/obj3d.res", ResFile(0x400, "models"));
        main.Add("res/enhanced/gamescr.res", ResFile(0x401, "screen"));
        main.Add("missions/archive/mission.as", kArchive);
        main.Add("localization/english/language.as", HookScript("english"));
    }
    // The shell comes up first, then the folder with the test resources joins the "base_res" path
    // and the recorders go in. The log is cleared last, so lines printed during startup cannot
    // enter the sequence a test compares.
    void Start()
    {
        StartShell();
        datapath_add_list(datapath_find("base_res"), 0, "res/enhanced");
        InstallRecordingHooks();
        capture.app.Clear();
    }
};

TEST_F(Mission, LoadRunsHooksAndGameStepsInOrder)
{
    main.Add("missions/second/mission.as", HookScript("second"));
    main.Add("mods/early/mod.as", HookScript("early"));
    main.Add("mods/late/mod.as", HookScript("late"));
    main.Add("mods/off/mod.as", HookScript("off"));
    // The leading digit switches a mod on or off. The hooks run from the end of the list to its
    // start, so "late" comes before "early". "off" gets no LoadMod or ChangeLanguage.
    user.Write("mods.cfg", "1 early\n1 late\n0 off\n");
    mission.Set("second");
    Start();
    vd::Mission().SelectFromCvar();
    vd::Mission().Reload();

    std::vector<std::string> got = Printed("hook ");
    // The archive loads before the selected mission, and mods follow both. In the language pass
    // OfflineChangeLanguage reaches all three mods, even the disabled one, before any enabled mod
    // gets ChangeLanguage. Tables and the art cache are freed before they are filled again, and
    // the GPU upload closes the load once atlas, models, voxels and stars are done.
    const std::vector<std::string> full = {"archive:LoadMission",
                                           "second:LoadMission",
                                           "game:menuBuildSaveList",
                                           "late:LoadMod",
                                           "early:LoadMod",
                                           "game:worldLoadShadeTables",
                                           "game:interfacePopupsLoadBitmaps",
                                           "game:interfaceLoadHudFrames",
                                           "english:ChangeLanguage",
                                           "english:ChangeLanguage",
                                           "second:OfflineChangeLanguage",
                                           "second:ChangeLanguage",
                                           "off:OfflineChangeLanguage",
                                           "late:OfflineChangeLanguage",
                                           "early:OfflineChangeLanguage",
                                           "late:ChangeLanguage",
                                           "early:ChangeLanguage",
                                           "english:PostChangeLanguage",
                                           "game:classicFreePaletteTables",
                                           "game:classicInitPaletteTables",
                                           "game:classicOpenGameResources",
                                           "game:interfaceReloadLanguageArt",
                                           "game:audioLoadDigiparm",
                                           "game:classicFreeObjectArtCache",
                                           "game:worldLoadObjectProperties",
                                           "game:worldLoadObjectArt",
                                           "game:atlasClear",
                                           "game:classicPreloadAtlasBitmaps",
                                           "game:modelsLoadAll",
                                           "game:voxelsLoadAll",
                                           "game:starsBuild",
                                           "game:interfaceReloadVitals",
                                           "game:audioReloadSamples",
                                           "game:gpuUploadMissionResources"};
    // Comparing whole lists makes an extra, missing or repeated step fail as well as a misplaced
    // one.
    EXPECT_EQ(got, full);
    EXPECT_STREQ(mission.GetString(), "second");
    EXPECT_TRUE(vd::Mission().IsGpuReady());
    EXPECT_GE(vd::Mission().Slot("obj3d"), 0);
    EXPECT_GE(vd::Mission().Slot("gamescr"), 0);
    EXPECT_EQ(vd::Mission().Slot("texture"), -1);
    EXPECT_TRUE(ResExists(0x400));
    // Zero means no critical error was raised; the failure test below expects specific codes here.
    EXPECT_EQ(gametest::GameSteps().criticalCode, 0);

    // A second load closes the kept files (skipping those never opened) and
    // opens them again.
    vd::Mission().LoadMission();
    EXPECT_GE(vd::Mission().Slot("obj3d"), 0);
    EXPECT_TRUE(ResExists(0x400));
}

TEST_F(Mission, MissingObj3dAndShadeTablesAreCriticalErrors)
{
    // Replaces the package from SetUp, which removes obj3d.res. The scripts put back have empty
    // bodies, so the load gets past them and fails on the resource file.
    main = zpfpack::ZipWriter();
    main.Add("missions/archive/mission.as", "void LoadMission(void) {}\n");
    main.Add("localization/english/language.as", "void Register(void) {}\n");
    Start();
    vd::Mission().SelectFromCvar();
    EXPECT_THROW(vd::Mission().LoadMission(), zultest::FatalError);
    EXPECT_EQ(gametest::GameSteps().criticalCode, 0x2009);

    // obj3d.res is still missing here, but shade tables are loaded before the game resources are
    // opened, so their failure is met first and the code changes from 0x2009 to 0x2011.
    gametest::GameSteps().shadeTablesLoaded = false;
    EXPECT_THROW(vd::Mission().LoadMission(), zultest::FatalError);
    EXPECT_EQ(gametest::GameSteps().criticalCode, 0x2011);
}

TEST_F(Mission, MissingArchiveIsFatalAndNamesIt)
{
    main = zpfpack::ZipWriter();
    main.Add("missions/other/mission.as", "void LoadMission(void) {}\n");
    Start();
    vd::Mission().SelectFromCvar();
    // The error is caught by hand because its text has to be checked: it must name the missing
    // mission. FAIL covers the case where nothing is thrown.
    try
    {
        vd::Mission().LoadMission();
        FAIL() << "no fatal error";
    }
    catch (const zultest::FatalError& e)
    {
        EXPECT_NE(std::string(e.what()).find("archive"), std::string::npos) << e.what();
    }
}

TEST_F(Mission, FirstLoadCopiesOldSavesOnce)
{
    main.Add("missions/second/mission.as", "void LoadMission(void) {}\n");
    // Slots 0 and 7 leave a gap, so the copy must cope with absent slots without creating files
    // for them. The quicksave is there to show that it is left behind.
    user.Write("missions/second/savgam00.dat", "slot0");
    user.Write("missions/second/savgam07.dat", "slot7");
    user.Write("missions/second/currsave.dat", "current");
    user.Write("missions/second/quicksav.dat", "quick");
    mission.Set("second");
    Start();
    vd::Mission().SelectFromCvar();
    EXPECT_TRUE(vd::Mission().SetupSaveFolder());
    EXPECT_EQ(user.Read("savegame/second/savgam00.dat"), "slot0");
    EXPECT_EQ(user.Read("savegame/second/savgam07.dat"), "slot7");
    EXPECT_EQ(user.Read("savegame/second/currsave.dat"), "current");
    EXPECT_FALSE(user.Exists("savegame/second/quicksav.dat"));
    EXPECT_FALSE(user.Exists("savegame/second/savgam01.dat"));
    const Datapath* saves = datapath_find("savegame");
    // The save path must hold exactly one folder, the one for the selected mission.
    ASSERT_EQ(saves->count, 1);
    EXPECT_EQ(saves->flags[0], 1);
    EXPECT_TRUE(datapath_file_exists(saves, "savgam00.dat"));

    // The old file now differs from its copy. The second call must leave the copy alone, since
    // copying again would replace newer saves with old ones, and it must not add the folder to the
    // path twice.
    user.Write("missions/second/savgam00.dat", "changed");
    EXPECT_TRUE(vd::Mission().SetupSaveFolder());
    EXPECT_EQ(user.Read("savegame/second/savgam00.dat"), "slot0");
    EXPECT_EQ(datapath_find("savegame")->count, 1);
}

TEST_F(Mission, SaveFolderThatCannotBeCreatedIsReported)
{
    // A file where the save folder should be.
    user.Write("savegame", "not a folder");
    Start();
    vd::Mission().SelectFromCvar();
    // The failure comes back as false together with warnings, not as a fatal error.
    EXPECT_FALSE(vd::Mission().SetupSaveFolder());
    EXPECT_TRUE(capture.app.Warned("Unable to create the save folder"));
    EXPECT_TRUE(capture.app.Warned("settings and saved games will not be kept"));
}

// A save folder that is there but takes no file is found at once, not at
// the first save, and the player is told.
TEST_F(Mission, SaveFolderThatTakesNoFilesIsReported)
{
#ifndef _WIN32
    main.Add("missions/second/mission.as", "void LoadMission(void) {}\n");
    // Writing this file makes the parent folder exist, which the link below needs. The link then
    // resolves to a real directory, so only an attempt to write a file can reveal the problem.
    user.Write("savegame/.keep", "");
    // Not even root may make files in /proc.
    ASSERT_EQ(symlink("/proc/self", user.File("savegame/second").c_str()), 0);
    mission.Set("second");
    Start();
    vd::Mission().SelectFromCvar();
    EXPECT_FALSE(vd::Mission().SetupSaveFolder());
    EXPECT_TRUE(capture.app.Warned("settings and saved games will not be kept"));
#endif
}

TEST_F(Mission, SelectionFollowsTheCvar)
{
    main.Add("missions/second/mission.as", "void Register(void) { SetTitle(\"Second\"); }\n");
    // An unknown name falls back to index 0, the archive, and the cvar is rewritten to match, so
    // it does not keep a name that is not loaded.
    mission.Set("nonexistent");
    Start();
    vd::Mission().SelectFromCvar();
    EXPECT_EQ(vd::Mission().GetCurrent(), 0);
    EXPECT_STREQ(mission.GetString(), "archive");
    vd::Mission().Select(1);
    EXPECT_STREQ(mission.GetString(), "second");
    // The title comes from the SetTitle call in the package's Register function, not from its
    // folder name.
    EXPECT_STREQ(vd::Mission().GetPackageTitle(1), "Second");
    // Only indices 0 and 1 exist here, so 9 is out of range and selects the archive again.
    vd::Mission().Select(9);
    EXPECT_EQ(vd::Mission().GetCurrent(), 0);
}
