// The demo's doors in their doorways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objects.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

// A player often opens a door from afar (a keypad or a wire panel beside
// the doorway, its MFD still open), then has to close the panel, turn and
// walk through. A door closes its close delay x 140 game-time units (280 a
// second) after it opens, and its partner door goes with it.
TEST(DemoDoors, ADoorThatClosesByItselfStaysOpenLongEnoughToWalkThrough)
{
    int closing = 0;
    for (const char* path : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(path), &why)) << path << ": " << why;
        for (const i16 id : built_level_objects())
        {
            if (objs[id].obj_class != 10)
                continue;
            const u8 delay = ((const Class10Record*)obj_class_record(id))->b8[3];
            if (delay == 0 || delay == 255)
                continue;
            ++closing;
            EXPECT_GE(delay * 140, 20 * 280)
                << path << ": door " << id << " closes " << delay * 140 / 280.0 << " seconds after it opens";
        }
    }
    EXPECT_GE(closing, 1);
}

// A closed door hides nothing above it: it fills its doorway from the floor
// to the drawn ceiling, as seen from far off, where a view past its top
// would reach beyond the view's radius and show nothing. A door is drawn
// from its art (resource 2400 + its type's index in its class, an item a
// frame), a pixel a 64th of a tile, its middle at its place.
TEST(DemoDoors, AClosedDoorFillsItsDoorway)
{
    std::map<int, int> art_height; // resource -> the closed frame's height
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word;
        int id = 0, index = -1, w = 0, h = 0;
        if (words >> word >> id >> index >> w >> h && word == "art" && id >= 2400 && id < 2440 && index == 0)
            art_height[id] = h;
    }
    int doors = 0;
    for (const char* path : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(path), &why)) << path << ": " << why;
        const int shift = level_map.header[4] & 0x1F;
        for (const i16 id : built_level_objects())
        {
            const ObjRecord& o = objs[id];
            if (o.obj_class != 10)
                continue;
            ++doors;
            const int res = 2400 + obj_first_type_in_class[10][o.subclass] + o.type;
            ASSERT_TRUE(art_height.count(res)) << "door art " << res;
            const MapTile* t = level_tile(o.loc.x >> 8, o.loc.y >> 8);
            // In 64ths of a tile: the height byte's unit is 2^(13 - shift)
            // 65536ths, a height step 2^(16 - shift).
            const int middle = o.loc.z << (13 - shift) >> 10, half = art_height[res] / 2;
            const int floor = (t->floor & 0x1F) << (16 - shift) >> 10;
            const int ceiling = (32 - (t->ceiling & 0x1F)) << (16 - shift) >> 10;
            SCOPED_TRACE(testing::Message() << path << ": door " << id);
            EXPECT_LE(middle - half, floor);
            EXPECT_GE(middle + half, ceiling);
        }
    }
    EXPECT_GE(doors, 2);
}

// A door locked to a card that a keypad's code also opens (the keypad's
// target, or its partner) says so when the card is missing: the refusal is
// the access name followed by string 13 + the door's message number of
// resource 0x871.
TEST(DemoDoors, ACardDoorThatAKeypadOpensToldOfTheCode)
{
    std::map<int, std::string> texts;
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word, res;
        int index = -1;
        if (words >> word >> res >> index && word == "item" && res == "0x0871")
            texts[index] = line.substr(line.find('"'));
    }
    int told = 0;
    std::string why;
    ASSERT_TRUE(build_level(zultest::SourceTreeText(ZUL_DEMO_LEVEL1), &why)) << why;
    for (const i16 keypad : built_level_objects())
    {
        if (obj_triple(objs[keypad]) != 0x090307)
            continue;
        const ObjID target = (ObjID)(((const Class9Record*)obj_class_record(keypad))->d8[1] >> 16);
        if (objs[target].obj_class != 10)
            continue;
        const ObjID partner = (ObjID)((const Class10Record*)obj_class_record(target))->w12;
        for (const ObjID door : {target, partner})
        {
            if (door == 0 || objs[door].obj_class != 10)
                continue;
            const Class10Record* d = (const Class10Record*)obj_class_record(door);
            if (d->b8[2] == 0 || d->b8[2] == 255)
                continue;
            ++told;
            EXPECT_NE(texts[13 + d->b8[0]].find("code"), std::string::npos)
                << "door " << door << " opened by keypad " << keypad << ": " << texts[13 + d->b8[0]];
        }
    }
    EXPECT_GE(told, 1);
}
