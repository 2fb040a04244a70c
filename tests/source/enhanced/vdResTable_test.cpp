// The resource table: its 36 items, bases and patches (checked against the
// resource library), the cutscene tag, and the language change across
// languages, missions and mods in the order the hooks run.
#include <gtest/gtest.h>

#include <cstring>

#include "source/enhanced/vdExternalScript.h"
#include "source/host/vdFile.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "tests/source/enhanced/shellTestEnv.h"
#include "zulEngine/source/core/cvar.h"

using shelltest::HookScript;

// Each test builds on the shell fixture's main file tree and then works on the one global table
// behind vd::ResTable(), so it sets every base and patch it reads back.
class ResTable : public shelltest::ShellTest
{
protected:
    // All three files hold a resource under the same id, 0x300, with a different text in each, so
    // the text read back tells which file won the lookup.
    void AddResFiles()
    {
        main.Add("res/enhanced/base.res", ResFile(0x300, "base"));
        main.Add("res/enhanced/p1.res", ResFile(0x300, "first patch"));
        main.Add("res/enhanced/p2.res", ResFile(0x300, "second patch"));
    }
    // Puts res/enhanced on the "base_res" path list, which lets the tests name a file as plain
    // "base.res". It is called once the files are mounted and before the first SetBase.
    void UseResFolder() { datapath_add_list(datapath_find("base_res"), 0, "res/enhanced"); }
    // The length comes from the resource's descriptor and not from a terminator, so a comparison
    // also catches a wrong size.
    std::string Resource(u16 id)
    {
        const char* p = (const char*)ResGetPtr(id);
        return std::string(p, (size_t)res_desc_table[id].size_in_memory);
    }
};

TEST_F(ResTable, ItemsBasesAndPatches)
{
    AddResFiles();
    MountMain();
    UseResFolder();
    vdResTableLocal& t = vd::ResTable();
    t.CreateItems();
    for (const char* name : vd_restable_item_names)
        EXPECT_NE(t.FindItem(name), nullptr) << name;
    // Item names match by case: "gamepal" is an item, "Gamepal" is not. A miss gives null and also
    // leaves a warning.
    EXPECT_EQ(t.FindItem("Gamepal"), nullptr);
    EXPECT_TRUE(capture.app.Warned("Unable to find ResTable item Gamepal"));
    // An unknown item and a known item without a base both open as -1, and the base file of an
    // unknown item is an empty string, not null.
    EXPECT_EQ(t.Open("nothing", true), -1);
    EXPECT_STREQ(t.GetBaseFile("nothing"), "");
    EXPECT_EQ(t.Open("gamepal", true), -1); // no base yet

    // A base file that can't be found is reported and not stored, so the item still has an empty
    // base afterwards.
    t.SetBase("gamepal", "missing.res");
    EXPECT_NE(capture.app.printed.find("Warning: Unable to set base for gamepal: file missing.res not found"),
              std::string::npos);
    EXPECT_STREQ(t.GetBaseFile("gamepal"), "");
    t.SetBase("gamepal", "base.res");
    t.AddPatch("gamepal", "p1.res");
    // A missing patch is reported and dropped, which is why only p1.res is counted below.
    t.AddPatch("gamepal", "nope.res");
    EXPECT_NE(capture.app.printed.find("Warning: Unable to add patch for gamepal: file nope.res not found"),
              std::string::npos);
    EXPECT_EQ(t.FindItem("gamepal")->patches.size(), 1u);
    // A new base drops the patches.
    t.SetBase("gamepal", "base.res");
    // The patches go even though the base set again is the file that was already in place.
    EXPECT_TRUE(t.FindItem("gamepal")->patches.empty());
    EXPECT_STREQ(t.GetBaseFile("gamepal"), "base.res");
    vdGameFile* stream = t.OpenStream("gamepal");
    ASSERT_NE(stream, nullptr);
    // The caller owns the stream that OpenStream returns and has to close it.
    vd_fclose(stream);
}

TEST_F(ResTable, LaterPatchWinsAndOpenWithoutMergeIgnoresPatches)
{
    AddResFiles();
    MountMain();
    UseResFolder();
    vdResTableLocal& t = vd::ResTable();
    t.CreateItems();
    t.SetBase("strings", "base.res");
    t.AddPatch("strings", "p1.res");
    t.AddPatch("strings", "p2.res");

    // With merge false only base.res is opened, so 0x300 reads "base" although two patches are
    // listed.
    int slot = t.Open("strings", false);
    ASSERT_GE(slot, 0);
    ResLoadResource(0x300, nullptr);
    EXPECT_EQ(Resource(0x300), "base");
    // The first slot is closed before the second Open, so that the next read comes from the merged
    // files.
    ResCloseResFile(slot, true);

    slot = t.Open("strings", true);
    ASSERT_GE(slot, 0);
    // All three files define 0x300. The patches apply in the order they were added, so p2.res
    // hides both p1.res and the base.
    EXPECT_EQ(Resource(0x300), "second patch");
    ResCloseResFile(slot, true);
}

// The game reaches the table through the host's lookup: the same items,
// and a base it checked itself replaces the item's base and patches.
TEST_F(ResTable, TheHostLookupIsTheTable)
{
    AddResFiles();
    MountMain();
    UseResFolder();
    vdResTableLocal& t = vd::ResTable();
    // The host slot points at the same object, so a change made on either side is seen by the
    // other.
    ASSERT_EQ(vd::ResourceItems(), &t);
    t.CreateItems();
    t.SetBase("strings", "base.res");
    t.AddPatch("strings", "p2.res");
    const int slot = vd::ResourceItemOpen("strings", true);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Resource(0x300), "second patch");
    ResCloseResFile(slot, true);
    vd::ResourceItemReplaceBase("strings", "p1.res");
    EXPECT_STREQ(vd::ResourceItemBaseFile("strings"), "p1.res");
    EXPECT_TRUE(t.FindItem("strings")->patches.empty());
    t.SetCutsceneTag("FRAN");
    EXPECT_EQ(vd::ResourceItemCutsceneTag(), t.GetCutsceneTag());
    EXPECT_EQ(vd::ResourceItemOpen("nothing", true), -1);
}

TEST_F(ResTable, CutsceneTag)
{
    vdResTableLocal& t = vd::ResTable();
    t.SetCutsceneTag("ABCD");
    // The first character goes into the lowest byte: 'A' is 0x41 and 'D' is 0x44, which gives
    // 0x44434241.
    EXPECT_EQ(t.GetCutsceneTag(), 0x44434241u);
    // A text of fewer than four characters leaves the tag as it was, so the value from "ABCD" must
    // survive both rounds.
    for (const char* shorter : {"", "XYZ"})
    {
        t.SetCutsceneTag(shorter);
        EXPECT_EQ(t.GetCutsceneTag(), 0x44434241u) << shorter;
    }
    // Only the first four characters count, so "engl-ish" gives the tag of "engl".
    t.SetCutsceneTag("engl-ish");
    EXPECT_EQ(t.GetCutsceneTag(), (u32)('e' | 'n' << 8 | 'g' << 16 | 'l' << 24));
}

TEST_F(ResTable, LanguageChangeRunsHooksInOrder)
{
    AddResFiles();
    main.Add("localization/english/language.as", HookScript("english"));
    main.Add("localization/deutsch/language.as", HookScript("deutsch"));
    main.Add("missions/archive/mission.as", HookScript("archive"));
    main.Add("missions/second/mission.as", HookScript("second"));
    main.Add("mods/moda/mod.as", HookScript("moda"));
    main.Add("mods/modb/mod.as", HookScript("modb"));
    // The leading 1 makes moda active and the 0 leaves modb inactive, so modb runs only its
    // offline hook.
    user.Write("mods.cfg", "1 moda\n0 modb\n");
    StartShell();
    mission.Set("second");
    // The cvars alone change nothing yet: this call takes up the mission, and SelectLanguage below
    // takes up the language.
    vd::Mission().SelectFromCvar();
    language.Set("deutsch");
    vd::ResTable().SelectLanguage();
    // Drops what the start printed, so that only the hooks of the ChangeLanguage call below are
    // compared.
    capture.app.Clear();

    vd::ResTable().ChangeLanguage();
    // English runs first and the chosen language runs over it. Both missions then get the offline
    // hook, but only the current one gets ChangeLanguage, and the mods follow the same pattern.
    // PostChangeLanguage comes last and from the chosen language alone, when the missions and mods
    // have had their turn.
    const std::vector<std::string> expected = {
        "english:ChangeLanguage",       "deutsch:ChangeLanguage", "archive:OfflineChangeLanguage",
        "second:OfflineChangeLanguage", "second:ChangeLanguage",  "modb:OfflineChangeLanguage",
        "moda:OfflineChangeLanguage",   "moda:ChangeLanguage",    "deutsch:PostChangeLanguage"};
    EXPECT_EQ(Printed("hook "), expected);
}

TEST_F(ResTable, ApplyLanguageSettingRunsNothingForTheCurrentLanguage)
{
    main.Add("localization/english/language.as", HookScript("english"));
    main.Add("localization/deutsch/language.as", HookScript("deutsch"));
    main.Add("missions/archive/mission.as", HookScript("archive"));
    StartShell();
    // Makes the current language agree with the cvar, so the ApplyLanguageSetting call below finds
    // nothing to change.
    vd::ResTable().SelectLanguage();
    capture.app.Clear();
    vd::ResTable().ApplyLanguageSetting();
    EXPECT_TRUE(Printed("hook ").empty());

    language.Set("deutsch");
    vd::ResTable().ApplyLanguageSetting();
    // PostChangeLanguage ends the sequence, so finding it last shows that the change ran to its
    // end.
    EXPECT_EQ(Printed("hook ").back(), "deutsch:PostChangeLanguage");
    EXPECT_EQ(vd::ResTable().CurrentLanguageName(), "deutsch");

    // An unknown language falls back to the first package and resets the cvar.
    language.Set("klingon");
    vd::ResTable().ApplyLanguageSetting();
    EXPECT_STREQ(language.GetString(), vd::ResTable().GetLanguageName(0));
}

TEST_F(ResTable, ScriptsFillTheTable)
{
    AddResFiles();
    main.Add("scripts/main.txt", "void main() {}\n");
    mainHasScript = true;
    main.Add("localization/english/language.as",
             "void ChangeLanguage(void) { RestabSetBase(\"strings\", \"base.res\");\n"
             "  RestabAddPatch(\"strings\", \"p2.res\"); RestabSetCutsceneTag(\"ENGL\"); }\n");
    main.Add("missions/archive/mission.as", "void Register(void) {}\n");
    StartShell();
    // The folder has to be on the path before ChangeLanguage runs the script, because
    // RestabSetBase would not find base.res otherwise and the table would stay empty.
    UseResFolder();
    vd::ResTable().ChangeLanguage();
    EXPECT_STREQ(vd::ResTable().GetBaseFile("strings"), "base.res");
    ASSERT_EQ(vd::ResTable().FindItem("strings")->patches.size(), 1u);
    EXPECT_EQ(vd::ResTable().GetCutsceneTag(), (u32)('E' | 'N' << 8 | 'G' << 16 | 'L' << 24));
}
