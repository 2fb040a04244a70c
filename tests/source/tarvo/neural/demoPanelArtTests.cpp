// The demo's panels drawn from their art: a keypad or a puzzle panel in use
// shows its frame 1, so its art must have that frame, or the panel vanishes
// from the view while its MFD is open. The fixtures drawn flat hang on a
// wall of their level, facing the room, at a standing player's hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

TEST(DemoPanelArt, PanelsDrawnFromTheirArtHaveAnInUseFrame)
{
    int panels = 0;
    for (const zultest::DemoTypeLine& t : zultest::DemoTypeLines(ZUL_DEMO_PROPERTIES))
    {
        // Class 9 subclass 3 (the keypads and the puzzle panels) drawn as
        // pictures of their art (render kind 2 upright, 3 flat).
        const auto kind = t.fields.find("render_kind"), art = t.fields.find("art");
        if ((t.triple >> 8) != 0x0903 || kind == t.fields.end() || (kind->second != 2 && kind->second != 3))
            continue;
        ++panels;
        EXPECT_GE(art == t.fields.end() ? 0 : (art->second >> 12) & 7, 1) << t.text;
    }
    EXPECT_GE(panels, 3);
}

// A flat fixture (render kind 3) is one picture, seen from one side only:
// it must stand on the edge of its tile against a solid neighbour, turned
// so that its seen side faces away from that wall, at a height a standing
// player reaches and sees without looking up (the eye is about 46 up).
// Screens (7/2/6) show another place's picture and may stand on their own.
TEST(DemoPanelArt, FlatFixturesHangOnAWallFacingTheRoom)
{
    std::map<long, long> kinds;
    for (const zultest::DemoTypeLine& t : zultest::DemoTypeLines(ZUL_DEMO_PROPERTIES))
        if (t.fields.count("render_kind"))
            kinds[t.triple] = t.fields.at("render_kind");
    int fixtures = 0;
    for (const char* path : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(path), &why)) << path << ": " << why;
        for (const i16 id : built_level_objects())
        {
            const ObjRecord& o = objs[id];
            const long triple = obj_triple(o);
            if (triple == 0x070206 || kinds.count(triple) == 0 || kinds[triple] != 3)
                continue;
            ++fixtures;
            SCOPED_TRACE(testing::Message()
                         << path << ": object " << id << " (" << std::hex << triple << std::dec << ") at "
                         << o.loc.x << ", " << o.loc.y << " heading " << (int)o.loc.heading);
            ASSERT_EQ(o.loc.heading % 64, 0) << "square to the walls";
            // The seen side faces the way a walker with heading h + 128
            // goes (0 +y, 64 +x, 128 -y, 192 -x); the wall lies behind it.
            static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {1, 0, -1, 0};
            const int facing = ((o.loc.heading + 128) & 255) / 64;
            const int tx = o.loc.x >> 8, ty = o.loc.y >> 8, fx = o.loc.x & 255, fy = o.loc.y & 255;
            const MapTile* behind = level_tile(tx - kDx[facing], ty - kDy[facing]);
            ASSERT_NE(behind, nullptr);
            EXPECT_EQ(behind->kind, 0) << "a solid tile behind it";
            // Within 2/256 of the tile's edge toward that wall.
            const int gap = kDx[facing] > 0   ? fx
                            : kDx[facing] < 0 ? 255 - fx
                            : kDy[facing] > 0 ? fy
                                              : 255 - fy;
            EXPECT_LE(gap, 2) << "against the wall";
            const MapTile* under = level_tile(tx, ty);
            ASSERT_NE(under, nullptr);
            const int up = o.loc.z - 8 * (under->floor & 0x1F);
            EXPECT_GE(up, 24) << "above the knees";
            EXPECT_LE(up, 46) << "not above the eye";
        }
    }
    EXPECT_GE(fixtures, 9);
}
