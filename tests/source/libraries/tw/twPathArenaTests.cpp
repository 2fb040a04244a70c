/*
 * Checks how named data paths search their folders, and how a temporary arena hands out and takes
 * back memory. The data path table is global, so the fixture sets up its defaults once and empties
 * the folder lists around each test. The search tests write files with different contents into a
 * temporary directory and read them back through a data path, so the text tells which folder won.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "source/host/vdFile.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/tmpalloc.h"
#include "tests/support/tempDir.h"

namespace
{

class Datapaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test framework builds a new fixture object for each test, so only a static can
        // remember that the defaults are already in place.
        static bool linked = false;
        if (!linked)
            datapath_init_defaults();
        linked = true;
        // The table ends at the entry with a null name.
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
    }
    void TearDown() override
    {
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
    }

    std::string ReadThrough(const char* path, const char* name)
    {
        vdGameFile* f = datapath_open_file(datapath_find(path), name, "rb");
        if (!f)
            return "<none>";
        // The zero fill and the read limit of 63 bytes keep the text terminated, whatever the
        // file's length.
        char buffer[64] = {};
        vd_fread(buffer, 1, sizeof(buffer) - 1, f);
        vd_fclose(f);
        return buffer;
    }

    zultest::TempDir dir;
};

TEST_F(Datapaths, TableAndChildren)
{
    const char* names[] = {"res",
                           "music",
                           "savegame",
                           "mods",
                           "mission_res",
                           "mission_music",
                           "mission_music_driver",
                           "localization",
                           "base_music_driver",
                           "base_res",
                           "base_music"};
    for (const char* n : names)
    {
        Datapath* p = datapath_find(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->max_paths, 16);
    }
    // Names are matched with their case.
    EXPECT_EQ(datapath_find("Res"), nullptr);
    EXPECT_EQ(datapath_find("none"), nullptr);
    Datapath* res = datapath_find("res");
    // The order of the children matters: mods is last here and base_res first, and SearchOrder
    // finds the file in mods before the one in base_res.
    ASSERT_EQ(res->child_count, 4);
    EXPECT_STREQ(res->children[3]->name, "mods");
    EXPECT_STREQ(res->children[0]->name, "base_res");
    EXPECT_STREQ(datapath_find("music")->children[3]->name, "mission_music_driver");
}

TEST_F(Datapaths, SearchOrder)
{
    dir.Write("base/a.txt", "base");
    dir.Write("loc/a.txt", "loc");
    dir.Write("mod/a.txt", "mod");
    dir.Write("base2/a.txt", "base2");
    ASSERT_TRUE(datapath_add_one(datapath_find("base_res"), 1, (dir.Path() + "/base").c_str()));
    ASSERT_TRUE(datapath_add_one(datapath_find("localization"), 1, (dir.Path() + "/loc").c_str()));
    // res has no folder of its own after SetUp; the file is found through its children.
    EXPECT_EQ(ReadThrough("res", "a.txt"), "loc");
    ASSERT_TRUE(datapath_add_one(datapath_find("mods"), 1, (dir.Path() + "/mod").c_str()));
    EXPECT_EQ(ReadThrough("res", "a.txt"), "mod");
    EXPECT_TRUE(datapath_file_exists(datapath_find("res"), "a.txt"));
    EXPECT_FALSE(datapath_file_exists(datapath_find("res"), "b.txt"));
    EXPECT_EQ(ReadThrough("res", "b.txt"), "<none>");

    // Within one data path, the folder added last wins.
    Datapath* base = datapath_find("base_res");
    ASSERT_TRUE(datapath_add_one(base, 1, (dir.Path() + "/base2").c_str()));
    EXPECT_EQ(ReadThrough("base_res", "a.txt"), "base2");
}

TEST_F(Datapaths, AddListLimits)
{
    Datapath* p = datapath_find("mods");
    // The empty piece between two separators counts as an element, but the final separator does
    // not start another one.
    EXPECT_TRUE(datapath_add_list(p, 1, "a;;b;"));
    ASSERT_EQ(p->count, 3);
    EXPECT_STREQ(p->paths[1], "");
    EXPECT_STREQ(p->paths[2], "b");
    EXPECT_FALSE(datapath_add_list(p, 1, ""));
    datapath_clear(p);
    EXPECT_EQ(p->count, 0);

    for (int i = 0; i < 15; i++)
        ASSERT_TRUE(datapath_add_one(p, 0, "x"));
    // Fifteen of the 16 places are taken, so only "one" is stored and the rest is dropped. The
    // call still succeeds because something was added; with no place left, the next one fails.
    EXPECT_TRUE(datapath_add_list(p, 1, "one;two;three"));
    EXPECT_EQ(p->count, 16);
    EXPECT_STREQ(p->paths[15], "one");
    EXPECT_EQ(p->flags[15], 1);
    EXPECT_FALSE(datapath_add_list(p, 1, "four"));
    EXPECT_FALSE(datapath_add_one(p, 1, "four")); // the maximum holds here too
    EXPECT_FALSE(datapath_add_one(p, 1, nullptr));
    EXPECT_EQ(p->count, 16);

    // Long elements are kept whole.
    datapath_clear(p);
    std::string longName(300, 'q');
    EXPECT_TRUE(datapath_add_list(p, 1, (longName + ";z").c_str()));
    EXPECT_EQ(std::string(p->paths[0]), longName);
}

TEST_F(Datapaths, OverlongPathIsRefusedNotCut)
{
    // "folder/name" beyond 1023 characters would be cut to another name;
    // the folder is skipped instead.
    std::string folder = dir.Path() + "/" + std::string(1000, 'd');
    // Even without the temporary directory's own part, 1000 + 1 + 40 = 1041 characters are past
    // the limit.
    std::string name(40, 'n');
    dir.Write("short/" + name, "short");
    Datapath* p = datapath_find("base_res");
    ASSERT_TRUE(datapath_add_one(p, 1, (dir.Path() + "/short").c_str()));
    // Added last, this folder is tried first, so reading "short" proves that the search goes on
    // after skipping it.
    ASSERT_TRUE(datapath_add_one(p, 1, folder.c_str()));
    EXPECT_EQ(ReadThrough("base_res", name.c_str()), "short");
}

TEST_F(Datapaths, DriverSubfolder)
{
    Datapath* base = datapath_find("base_music");
    Datapath* driver = datapath_find("base_music_driver");
    music_driver_folder = "genmidi";
    // The driver's folder is built from a folder of base, and base has none yet.
    EXPECT_FALSE(datapath_add_driver_subdir(driver, base));
    ASSERT_TRUE(datapath_add_one(base, 1, "music"));
    ASSERT_TRUE(datapath_add_driver_subdir(driver, base));
    EXPECT_STREQ(driver->paths[0], "music/genmidi");
    EXPECT_EQ(driver->flags[0], 1);
    // The fixture clears only the folder lists, so this global has to be reset here.
    music_driver_folder = nullptr;
}

TEST(TmpArena, AllocateAndRelease)
{
    static u8 buffer[16384];
    tmp_init(buffer, sizeof(buffer));
    void* all = tmp_alloc(16384);
    // One allocation can take the whole buffer, so the arena keeps none of its own records inside
    // it.
    EXPECT_EQ(all, buffer);
    EXPECT_EQ(tmp_alloc(1), nullptr);
    tmp_free(all);
    u8* a = (u8*)tmp_alloc(3);
    u8* b = (u8*)tmp_alloc(5);
    EXPECT_EQ(b, a + 3); // no alignment
    // Freeing a also releases b, which was allocated after it; otherwise the full-size request
    // below could not succeed.
    tmp_free(a);
    EXPECT_EQ(tmp_alloc(16384), buffer);
    tmp_free(buffer);
    EXPECT_EQ(tmp_alloc(-1), nullptr);
}

} // namespace
