/*
 * Feeds short level descriptions, written as lines of text, to build_level and checks the global
 * level state it leaves: tiles, objects and their class records. Where the stored form matters,
 * write_level_archive turns that state into resources in a resw::Writer and the entries are read
 * back. A build must succeed before level_tile, built_level_objects or the archive say anything
 * about its text. Objects are numbered from 0 in line order; other lines refer to them by that
 * number, or as @n where a value should become an object's id. Refused text makes build_level
 * return false with the reason in why.
 */
#include "objectTestSupport.h"
#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/libraries/res/res.h"
#include "tools/levelwriter/levelWriter.h"
#include "zulEngine/source/common/zstring.h"
#include <vector>

namespace
{
using LevelWriter = WorldTest;

TEST_F(LevelWriter, ADescribedLevelWritesResourcesTheLoaderAccepts)
{
    std::string text = "height_shift 3\ntextures 5 6 7\ngravity 2\n";
    // The characters fill the row's 64 columns from x 0: 20 + 20 + 2 + 22. Tiles 0 to 19 are solid
    // and 20 to 39 open, the 1 at x 40 gives floor 1, and the g at x 41 sets the floor's 0x80 bit.
    text += "row 22 " + std::string(20, '#') + std::string(20, '.') + "1g" + std::string(22, '#') + "\n";
    text += "tile 25 22 kind 7 slope 4\n";
    text += "lift 30 22 3 1\n";
    text += "object 0x080000 28 22\n";
    std::string why;
    ASSERT_TRUE(build_level(text, &why)) << why;
    EXPECT_EQ(level_tile(30, 22)->kind, 1);
    EXPECT_EQ(level_tile(19, 22)->kind, 0);
    EXPECT_EQ(level_tile(40, 22)->floor, 1);
    EXPECT_EQ(level_tile(41, 22)->floor & 0x80, 0x80);
    EXPECT_EQ(level_tile(25, 22)->kind, 7);
    EXPECT_EQ(level_texture_ids[2], 7);

    // The archive is written from the state the build has just left, so it must come after it. Ids
    // here count from LEVEL_ARCHIVE_BASE + 100, and the loader's check uses the offset from there
    // to know which resource it judges.
    resw::Writer w;
    write_level_archive(w, 1);
    i32 checked = 0;
    for (const resw::Entry& e : w.Entries())
    {
        zulStr problem;
        const i32 offset = e.id - LEVEL_ARCHIVE_BASE - 100;
        EXPECT_TRUE(vd_check_level_resource(offset, (const u8*)e.data.data(), (i32)e.data.size(), &problem))
            << offset << ": " << problem.CStr();
        checked++;
    }
    EXPECT_EQ(checked, 47);

    // The objects come back from their resource.
    const resw::Entry& objects = w.Entries()[4];
    // Position and offset differ: the fifth entry carries offset 6. Stopping here keeps another
    // resource's bytes from being unpacked as object records.
    ASSERT_EQ(objects.id, LEVEL_ARCHIVE_BASE + 100 + 6);
    std::vector<ObjRecord> back(NUM_OBJECTS);
    unpack_level_resource(6, back.data(), (const u8*)objects.data.data(), (i32)objects.data.size());
    i32 found = 0;
    // The lift's tile has its middle at 30 * 256 + 128 = 7808, while the plain object stands on
    // tile 28 at 7296 and cannot match.
    for (const ObjRecord& o : back)
        if (o.active && o.obj_class == 12 && o.loc.x == 30 * 256 + 128)
            found++;
    EXPECT_EQ(found, 1);
}

// Each refusal has its own cause: a row of 3 characters instead of 64, an unknown tile word, a
// triple of class 0x0F, a reference to an object 7 that no line describes, and orders for an
// object of class 7.
TEST_F(LevelWriter, BadLinesAreNamed)
{
    std::string why;
    EXPECT_FALSE(build_level("height_shift 3\nrow 5 ###\n", &why));
    EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    EXPECT_FALSE(build_level("tile 3 3 colour 4\n", &why));
    EXPECT_NE(why.find("colour"), std::string::npos) << why;
    EXPECT_FALSE(build_level("object 0x0F0000 3 3\n", &why));
    EXPECT_FALSE(build_level("trigger 1 3 3 4 0 0 @7 0 0 0\n", &why));
    EXPECT_NE(why.find("@7"), std::string::npos) << why;
    EXPECT_FALSE(build_level("object 0x070300 3 3\norders 0 2 4\n", &why));
}

TEST_F(LevelWriter, DataWritesIntoClassRecordsWithinTheirSize)
{
    std::string why;
    const std::string doors = "object 0x0A0000 3 3\nobject 0x0A0000 3 4\n";
    // A data line gives object number, byte offset, size and value. Offset 10 with size 1 lands in
    // b8[2], since b8 starts at 8; @1 stores the second door's id, not the number 1.
    ASSERT_TRUE(build_level(doors + "data 0 10 1 7\ndata 0 12 2 @1\ndata 1 12 2 0x1234\n", &why)) << why;
    const std::vector<i16>& built = built_level_objects();
    const Class10Record* a = (const Class10Record*)obj_class_record(built[0]);
    const Class10Record* b = (const Class10Record*)obj_class_record(built[1]);
    EXPECT_EQ(a->b8[2], 7);
    EXPECT_EQ(a->w12, (u16)built[1]);
    EXPECT_EQ(b->w12, 0x1234);
    // The end of the write decides, not its start: offset 13 is inside the record, but 13 + 2 = 15
    // is not.
    EXPECT_FALSE(build_level(doors + "data 0 13 2 1\n", &why)); // past the 14-byte record
    EXPECT_NE(why.find("outside"), std::string::npos) << why;
    EXPECT_FALSE(build_level(doors + "data 0 4 2 1\n", &why)); // the header
    EXPECT_FALSE(build_level(doors + "data 2 8 1 1\n", &why)); // no such object
    EXPECT_FALSE(build_level(doors + "data 0 8 3 1\n", &why)); // no such size
}

// A turned object keeps its place and takes the heading.
TEST_F(LevelWriter, TurnSetsAnObjectsHeading)
{
    std::string why;
    const std::string doors = "object 0x0A0000 3 3\nobject 0x0A0000 3 4\n";
    ASSERT_TRUE(build_level(doors + "turn 1 64\n", &why)) << why;
    const std::vector<i16>& built = built_level_objects();
    EXPECT_EQ(objs[built[0]].loc.heading, 0);
    EXPECT_EQ(objs[built[1]].loc.heading, 64);
    EXPECT_EQ(objs[built[1]].loc.x, 3 * 256 + 128);
    EXPECT_EQ(objs[built[1]].loc.y, 4 * 256 + 128);
    EXPECT_FALSE(build_level(doors + "turn 2 64\n", &why)); // no such object
    // Headings end at 255, so 256 is refused rather than wrapped round to 0.
    EXPECT_FALSE(build_level(doors + "turn 0 256\n", &why));
    EXPECT_FALSE(build_level(doors + "turn 0\n", &why));
}

// A placed object moves off its tile's middle and, given a height, stands
// at it; out-of-range offsets and heights are refused.
TEST_F(LevelWriter, PlaceMovesAnObjectWithinItsTileAndSetsItsHeight)
{
    std::string why;
    const std::string doors = "object 0x0A0000 3 3\nobject 0x0A0000 3 4\n";
    // Offsets count from the tile's middle, 3 * 256 + 128 = 896, which puts the first door at x
    // 960 and y 864. The fourth number is optional and sets the height.
    ASSERT_TRUE(build_level(doors + "place 0 64 -32\nplace 1 0 0 52\n", &why)) << why;
    const std::vector<i16>& built = built_level_objects();
    const ObjLoc& a = objs[built[0]].loc;
    const ObjLoc& b = objs[built[1]].loc;
    EXPECT_EQ(a.x, 3 * 256 + 128 + 64);
    EXPECT_EQ(a.y, 3 * 256 + 128 - 32);
    EXPECT_EQ(b.x, 3 * 256 + 128);
    EXPECT_EQ(b.z, 52);
    // An offset of 128 would reach x 1024, where tile 4 begins; -128 is refused too, so both ends
    // are excluded.
    const char* bad[] = {"place 2 0 0\n", "place 0 128 0\n", "place 0 0 -128\n", "place 0 0 0 256\n",
                         "place 0 0\n"};
    for (const char* line : bad)
        EXPECT_FALSE(build_level(doors + line, &why)) << line;
}

TEST_F(LevelWriter, TriggersNameObjectsAndCrittersTakeOrders)
{
    // The critter is object 0 and the triggers are 1 and 2, so the first trigger's @2 names an
    // object described only on a later line. After the type and tile come the action, use count,
    // condition and four operands.
    const std::string text = "row 3 " + std::string(64, '.') +
                             "\n"
                             "object 0x0E0100 3 3\n"
                             "trigger 1 5 3 6 2 0x0001003C @2 0x20000 0 0\n"
                             "trigger 1 7 3 0 0 0 @1 0 0 0\n"
                             "orders 0 2 4 @2\n";
    std::string why;
    ASSERT_TRUE(build_level(text, &why)) << why;
    const std::vector<i16>& ids = built_level_objects();
    ASSERT_EQ(ids.size(), 3u);
    const TriggerRecord* t = (const TriggerRecord*)obj_class_record(ids[1]);
    EXPECT_EQ(obj_triple(objs[ids[1]]), 0x0C0001);
    EXPECT_EQ(t->action_type, 6);
    EXPECT_EQ(t->use_count, 2);
    EXPECT_EQ(t->condition, 0x0001003Cu);
    EXPECT_EQ(t->operands[0], (u32)ids[2]);
    EXPECT_EQ(t->operands[1], 0x20000u);
    EXPECT_EQ(((const TriggerRecord*)obj_class_record(ids[2]))->operands[0], (u32)ids[1]);
    const Class14Record* c = (const Class14Record*)obj_class_record(ids[0]);
    EXPECT_EQ(c->b26[1], 2);
    EXPECT_EQ(c->b26[2], 4);
    EXPECT_EQ(c->w40, (u16)ids[2]);
}
} // namespace

namespace
{
TEST_F(LevelWriter, NotesCarryTheirTextsAndCarTilesTheirMark)
{
    const std::string room =
        "row 10 " + std::string(10, '#') + std::string(20, '.') + std::string(34, '#') + "\n";
    std::string why;
    ASSERT_TRUE(build_level(room + "tile 12 10 elevator 1\nnote 11 10 First\nnote 14 10 Second one\n", &why))
        << why;
    // The elevator mark is the top three bits of bytes[1]; the open tile next to it must keep them
    // clear.
    EXPECT_EQ(level_tile(12, 10)->bytes[1] & 0xE0, 0xE0);
    EXPECT_EQ(level_tile(13, 10)->bytes[1] & 0xE0, 0);
    const std::vector<i16>& built = built_level_objects();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(obj_triple(objs[built[1]]), 0x0C0003);
    EXPECT_EQ(((TriggerRecord*)obj_class_record(built[1]))->operands[0], 6u)
        << "after \"First\" and its zero";
    resw::Writer w;
    write_level_archive(w, 1);
    std::string text, used;
    for (const resw::Entry& e : w.Entries())
    {
        if (e.id == LEVEL_ARCHIVE_BASE + 100 + 44)
            text = e.data;
        if (e.id == LEVEL_ARCHIVE_BASE + 100 + 45)
            used = e.data;
    }
    ASSERT_EQ(text.size(), (size_t)AMAP_STRING_SIZE);
    // The explicit length of 17 keeps the zeros inside the literal, where a plain conversion would
    // stop after "First". The 18th character shows that the rest of the block starts out as zero.
    EXPECT_EQ(text.substr(0, 18), std::string("First\0Second one\0", 17) + '\0');
    ASSERT_EQ(used.size(), 4u);
    // The used count includes both terminators: 6 bytes for the first text and 11 for the second.
    EXPECT_EQ((u8)used[0], 17);
    EXPECT_FALSE(build_level(room + "note 11 10\n", &why)) << "a note needs a text";
}

TEST_F(LevelWriter, TextureAnimationGroupsAreChecked)
{
    std::string why;
    EXPECT_TRUE(build_level("texture_anim 2 140 3\n", &why)) << why;
    // One rule is broken per line: first number 4, second number 0, third number 0 or 128, a
    // number missing, and a word too many.
    for (const char* bad : {"texture_anim 4 140 3\n", "texture_anim 1 0 3\n", "texture_anim 1 140 0\n",
                            "texture_anim 1 140 128\n", "texture_anim 1 140\n", "texture_anim 1 140 3 x\n"})
    {
        EXPECT_FALSE(build_level(bad, &why)) << bad;
        EXPECT_NE(why.find("texture_anim"), std::string::npos) << why;
    }
}

// A cyberspace face's corners take their flat colours from the tiles around
// them: the solid tiles beside a room, and those of rows never described,
// carry the level's two colours as the open ones do.
TEST_F(LevelWriter, CyberspaceColoursEveryTile)
{
    std::string text = "cyberspace 120 90\nrow 22 " + std::string(30, '#') + std::string(4, '.') +
                       std::string(30, '#') + "\n";
    std::string why;
    ASSERT_TRUE(build_level(text, &why)) << why;
    EXPECT_EQ(level_map.cyberspace, 1);
    // Tiles 30 to 33 are open, so 29 and 34 are the solid neighbours; row 21 and the two corners
    // are never described. The second colour goes in the high byte.
    for (const auto& at : {std::pair<int, int>{31, 22}, {29, 22}, {34, 22}, {31, 21}, {0, 0}, {63, 63}})
        EXPECT_EQ(level_tile(at.first, at.second)->textures, 90 << 8 | 120) << at.first << "," << at.second;
}
} // namespace
