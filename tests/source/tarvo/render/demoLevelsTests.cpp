// The demo mission's levels drawn in software from places a player walks:
// looking round, the rooms show everywhere, walls as walls and openings as
// what lies beyond them, with no background left between. The doors stand
// closed in their doorways, drawn as the demo draws them (flat pictures);
// what lies past the view's radius is background, so no line of sight over
// a door may reach that far.
#include "demoLevelSupport.h"

#include <cstring>
#include <sstream>
#include <string>

#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"

namespace
{
using DemoLevels = RenderTest;

TEST_F(DemoLevels, LookingRoundInEachRoomNoBackgroundShows)
{
    const i32 w = 64, h = 40;
    // The start of each level and places in its other room (level 1's east
    // room, near its doorway and across the room from it; level 2's hall by
    // the lift).
    struct Place
    {
        const char* file;
        f32 x, y;
    };
    for (const Place p : {Place{ZUL_DEMO_LEVEL1, 30.5f, 22.5f}, Place{ZUL_DEMO_LEVEL1, 38.5f, 25.5f},
                          Place{ZUL_DEMO_LEVEL1, 42.5f, 16.5f}, Place{ZUL_DEMO_LEVEL2, 30.5f, 22.5f},
                          Place{ZUL_DEMO_LEVEL2, 36.5f, 26.5f}})
    {
        const char* file = p.file;
        SCOPED_TRACE(std::string(file) + " at " + std::to_string(p.x) + ", " + std::to_string(p.y));
        ASSERT_NO_FATAL_FAILURE(build_flat_demo_level(file));
        obj_common_props[triple_type_index(0x0A0000)].render_kind = 8;
        ViewRecord* view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, w, h);
        view->detail = 3;
        camera.x = (fix)(p.x * 65536);
        camera.y = (fix)(p.y * 65536);
        camera.z = FX(0.6);
        for (i32 k = 0; k < 16; k++)
        {
            camera.heading = (FixAngle)(k * 0x1000);
            render_view(view);
            std::string pic;
            i32 background = 0;
            for (i32 y = 0; y < h; y++)
            {
                for (i32 x = 0; x < w; x++)
                {
                    const u8 v = view->owner.bm.bits[y * view->owner.bm.row + x];
                    background += v == 0;
                    pic += v == 0 ? '.' : (char)('A' + (v - 20) % 26);
                }
                pic += '\n';
            }
            // At most a stray pixel where polygon edges meet; a wall left
            // out of the picture is tens.
            EXPECT_LE(background, 3) << "heading " << std::hex << camera.heading << "\n" << pic;
        }
        view_free(view);
    }
}

// Deck two is reached by walking onto the east room's south-east corner.
// Without the map a player finds it only if it looks unlike the rest: the
// corner's floor and walls carry a texture of their own (the stripes), no
// other tile has it, and from the doorway the player walks in by it shows.
TEST_F(DemoLevels, TheLiftCornerIsMarkedAndShowsFromTheEastDoorway)
{
    ASSERT_NO_FATAL_FAILURE(build_flat_demo_level(ZUL_DEMO_LEVEL1));
    const i32 cx = 44, cy = 30;
    // The corner is where the level change stands.
    bool change = false;
    for (const i16 id : built_level_objects())
        change |= obj_triple(objs[id]) == 0x0C0000 && objs[id].loc.x >> 8 == cx && objs[id].loc.y >> 8 == cy;
    EXPECT_TRUE(change) << "no tile-entry trigger at the corner";

    const MapTile* corner = level_tile(cx, cy);
    const i32 slot = corner->textures >> 11;
    EXPECT_EQ(corner->textures & 0x3F, slot) << "the corner's walls take its floor's mark";
    std::string others;
    for (i32 y = 0; y < 64; y++)
        for (i32 x = 0; x < 64; x++)
        {
            const MapTile* t = level_tile(x, y);
            if (t != corner && t->kind != 0 &&
                (t->textures >> 11 == slot || (t->textures & 0x3F) == slot ||
                 ((t->textures >> 6) & 0x1F) == slot))
                others += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_EQ(others.substr(0, 60), "") << "open tiles with the corner's texture slot " << slot;
    // The mark is the stripes texture of the demo's resources, drawn by
    // nothing else.
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    std::string line, marks;
    while (std::getline(lines, line))
        if (line.compare(0, 8, "texture ") == 0 && line.find(" stripes") != std::string::npos)
            marks += line.substr(8, line.find(' ', 8) - 8) + " ";
    EXPECT_EQ(marks, std::to_string(level_texture_ids[slot]) + " ");

    // From the east doorway, facing into the room and facing the corner,
    // the mark is in the picture (slot s is drawn in colour 20 + s).
    const i32 w = 64, h = 40;
    obj_common_props[triple_type_index(0x0A0000)].render_kind = 8;
    ViewRecord* view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, w, h);
    view->detail = 3;
    camera.x = FX(33.5);
    camera.y = FX(22.5);
    camera.z = FX(0.6);
    for (const i32 heading : {0x4000, 0x2666})
    {
        camera.heading = (FixAngle)heading;
        render_view(view);
        i32 marked = 0;
        for (i32 y = 0; y < h; y++)
            for (i32 x = 0; x < w; x++)
                marked += view->owner.bm.bits[y * view->owner.bm.row + x] == 20 + slot;
        EXPECT_GE(marked, 8) << "heading " << std::hex << heading;
    }
    view_free(view);
}
} // namespace
