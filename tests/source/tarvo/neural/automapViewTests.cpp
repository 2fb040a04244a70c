/*
 * Checks how the automap turns tiles, doors, zones and notes into coloured pixels, and how it
 * turns a canvas point back into a tile or a note. A small level is built by hand, a view is
 * centred on a map point, and the result is read from a canvas of 32 by 32 pixels held in memory.
 * Such a canvas puts the chosen map point at pixel (16, 16), from which the expected positions
 * follow. Other tests call the edge, lookup and text functions without drawing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/objects/placement.h"
#include "tests/source/tarvo/objects/mapFixture.h"
#include "tests/source/tarvo/objects/objectTestSupport.h"

namespace
{
class AutomapView : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::memset(&level_state, 0, sizeof level_state);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        std::memset(level_notes, 0, sizeof level_notes);
        level_notes_used = 0;
        level_gravity_zones_on = 1;
        gfx_init(nullptr);
        pixels.assign(32 * 32, 0);
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 32, 32, 32);
        // Drawing goes to the selected canvas, so the test's own one must be current before a view
        // is drawn.
        ASSERT_TRUE(canvas_select(&canvas));
    }
    void TearDown() override
    {
        // The fixture's canvas and pixels are about to be destroyed, so the default canvas is
        // selected again first.
        canvas_select(&gfx_default_canvas);
        WorldTest::TearDown();
    }
    // A view of the whole canvas centred on a map point, no layers.
    amap_view* View(i32 x16, i32 y16, i32 zoom, u16 layers = 0)
    {
        amap_view_init(0, 0);
        amap_view* v = amap_view_record(0);
        v->centre_x = x16;
        // The view counts its centre from the opposite edge of the map, 0x3FFFFF being the last
        // point of 64 tiles. Callers here can give plain map coordinates.
        v->centre_y = 0x3FFFFF - y16;
        v->zoom = (u8)zoom;
        amap_layers(v) = layers;
        return v;
    }
    static void MapAll()
    {
        for (MapTile& t : level_tiles)
            t.bytes[3] |= 0x80;
    }
    // Placed on one tile, which is its home tile.
    static void PlaceHome(ObjID id, u16 x, u16 y)
    {
        Place(id, x, y);
        const ObjRefID r = objs[id].ref;
        // The home marks are one bit for each reference: r = 10 sets bit 2 of byte 1.
        obj_home_bits[r >> 3] |= (u8)(1 << (r & 7));
    }
    u8 At(i32 x, i32 y) const { return pixels[(size_t)y * 32 + x]; }
    ObjID Note(i32 tx, i32 ty, const char* text)
    {
        const ObjID n = create_object(AMAP_NOTE_TRIPLE);
        // 0x80 is half a tile, so the note stands in the middle: tile 34 becomes 0x2280.
        PlaceHome(n, (u16)(tx << 8 | 0x80), (u16)(ty << 8 | 0x80));
        std::strcpy(level_notes + level_notes_used, text);
        // The offset is stored before the used count grows past the text and its terminator, where
        // the next note's text will begin.
        amap_set_note_offset(n, level_notes_used);
        level_notes_used += (i32)std::strlen(text) + 1;
        return n;
    }

    std::vector<u8> pixels;
    GfxCanvas canvas;
};

TEST_F(AutomapView, EdgeClassesFollowTheFloorStep)
{
    struct Case
    {
        i32 neighbour_floor;
        i32 neighbour_kind;
        i32 edge;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 4}, {5, 1, 3}, {9, 1, 2}, {0, 0, 1}, {31, 1, 2}};
    // The values are the neighbour's floor, its kind and the expected edge class. Steps of 0 and 1
    // draw nothing, higher steps go through classes 4, 3 and 2, and a solid neighbour is a wall,
    // class 1, whatever its floor.
    for (const Case& c : cases)
    {
        MakeRoom(10, 10, 11, 10);
        MapTile* n = level_tile(11, 10);
        n->kind = (u8)c.neighbour_kind;
        n->floor = (u8)c.neighbour_floor;
        // The first argument is the bit of the side named by the second: 1 << 1 = 2. Side 1 faces
        // the tile at x + 1.
        EXPECT_EQ(amap_tile_edge(2, 1, level_tile(10, 10), 10, 10), c.edge)
            << "floor " << c.neighbour_floor << " kind " << c.neighbour_kind;
    }
    MakeRoom(0, 0, 0, 0);
    EXPECT_EQ(amap_tile_edge(8, 3, level_tile(0, 0), 0, 0), 1) << "past the map is a wall";
    EXPECT_EQ(amap_tile_edge(1, 0, level_tile(5, 5), 5, 5), 0) << "a solid tile draws nothing";
    // Gives the tile texture 3, whose entry is marked on the next line. The same side of the same
    // tile was a wall just before.
    level_tile(0, 0)->textures = 3 << 11;
    level_texture_props[3].b6[2] = 1;
    EXPECT_EQ(amap_tile_edge(8, 3, level_tile(0, 0), 0, 0), 0) << "special surfaces hide edges";
}

TEST_F(AutomapView, RoomPictureInTheMapCorner)
{
    MakeRoom(0, 0, 1, 1);
    MapAll();
    // Map point (1, 1) falls on pixel (16, 16). The room's borders at 0 and 2 lie one tile of 4
    // pixels away, at 12 and 20.
    View(1 << 16, 1 << 16, 2);
    amap_view_draw(amap_view_record(0));
    // Tiles are 4 pixels; the room spans canvas 12..20 both ways.
    for (i32 y = 0; y < 32; y++)
        for (i32 x = 0; x < 32; x++)
        {
            const bool box =
                ((y == 12 || y == 20) && x >= 12 && x <= 20) || ((x == 12 || x == 20) && y >= 12 && y <= 20);
            ASSERT_EQ(At(x, y), box ? 90 : 0) << x << "," << y;
        }
}

TEST_F(AutomapView, StepsDoorsAndHiddenTiles)
{
    MakeRoom(1, 1, 2, 2);
    MapAll();
    level_tile(2, 1)->floor = 2; // two steps up: colour 96
    level_tile(2, 2)->floor = 1; // one step from (1, 2): no edge
    // Takes the mapped mark off the two upper tiles, so their outer walls must be missing from the
    // picture.
    level_tile(1, 2)->bytes[3] &= 0x7F;
    level_tile(2, 2)->bytes[3] &= 0x7F;
    // Tile (1, 1) now covers columns 12 to 16 and rows 16 to 20. Column 16 is its border with (2,
    // 1) and column 12 the outer wall.
    View(2 << 16, 2 << 16, 2);
    amap_view_draw(amap_view_record(0));
    EXPECT_EQ(At(16, 18), 96) << "the step between (1,1) and (2,1)";
    EXPECT_EQ(At(14, 12), 0) << "an unmapped tile far from the player is not drawn";
    EXPECT_EQ(At(12, 18), 90);

    const i32 door = MAKE_TRIPLE(10, 0, 0);
    SetTypeFlags(door, 0x300);
    const ObjID d = create_object(door);
    // 0x180 is one and a half tiles, which puts the door at pixel (14, 18), the middle of tile (1,
    // 1).
    PlaceHome(d, 0x180, 0x180);
    for (u8 frame : {0, 1})
    {
        // Without clearing, the full line of frame 0 could still be there when frame 1 is checked.
        std::fill(pixels.begin(), pixels.end(), 0);
        objs[d].frame = frame;
        amap_view_draw(amap_view_record(0));
        EXPECT_EQ(At(14, 18), 40) << "door frame " << (int)frame;
        // The full line reaches column 12 and covers the wall; the shorter one leaves the wall's
        // 90 in sight.
        EXPECT_EQ(At(12, 18), frame ? 90 : 40) << "a moving door is half a line";
    }
    objs[d].loc.heading = 10;
    std::fill(pixels.begin(), pixels.end(), 0);
    amap_view_draw(amap_view_record(0));
    EXPECT_EQ(At(14, 18), 0) << "a door off the grid's headings is not drawn";
}

// Views centred on the map's corners and edges draw the walls in sight and
// nothing outside the canvas: it lies inside a larger buffer whose guard
// rows and columns must stay as they were.
TEST_F(AutomapView, ClippedAtEveryCorner)
{
    MakeRoom(0, 0, 63, 63);
    MapAll();
    constexpr i32 kStride = 48, kGuardRows = 4;
    constexpr u8 kGuard = 0xEE;
    // 40 rows of 48 bytes, with the canvas in rows 4 to 35 and columns 0 to 31. A pixel written
    // left of column 0 lands in the guard columns of the row above, so that side is watched too.
    std::vector<u8> buffer((size_t)kStride * (32 + 2 * kGuardRows), kGuard);
    GfxCanvas guarded;
    canvas_init(&guarded, &buffer[(size_t)kStride * kGuardRows], GFX_BMT_FLAT8, kStride, 32, 32);
    ASSERT_TRUE(canvas_select(&guarded));
    for (i32 x : {0, 63 << 16, 0x3FFFFF})
        for (i32 y : {0, 63 << 16, 0x3FFFFF})
            for (i32 z : {1, 5})
            {
                // Only the canvas part is cleared. The guard bytes are never written again, so
                // damage to them stays visible.
                for (i32 row = 0; row < 32; ++row)
                    std::memset(&buffer[(size_t)kStride * (kGuardRows + row)], 0, 32);
                View(x, y, z, 0xFFFF);
                amap_view_draw(amap_view_record(0));
                size_t drawn = 0, spoilt = 0;
                for (size_t i = 0; i < buffer.size(); ++i)
                {
                    // Rows are counted from the canvas's first row, so the guard rows above it
                    // come out as -4 to -1.
                    const i32 row = (i32)(i / kStride) - kGuardRows, col = (i32)(i % kStride);
                    if (row >= 0 && row < 32 && col < 32)
                        drawn += buffer[i] != 0;
                    else
                        spoilt += buffer[i] != kGuard;
                }
                EXPECT_EQ(spoilt, 0u) << "drawn outside the canvas at " << x << ", " << y << ", zoom " << z;
                EXPECT_GT(drawn, 0u) << "nothing drawn at " << x << ", " << y << ", zoom " << z;
            }
    // The guarded canvas is a local, so the fixture's canvas is selected again before it goes out
    // of scope.
    canvas_select(&canvas);
}

TEST_F(AutomapView, NoteLookup)
{
    MakeRoom(0, 0, 63, 63);
    MapAll();
    amap_view* v = View(32 << 16, 32 << 16, 1);
    i32 x = -500, y = 0, r = -1;
    EXPECT_EQ(amap_note_at(v, &x, &y, &r), 0);
    EXPECT_EQ(r, AMAP_AT_NOTHING) << "outside the map";
    // The call takes a canvas point and replaces it with map tile coordinates, so x and y are set
    // again before each lookup.
    x = 16, y = 16;
    EXPECT_EQ(amap_note_at(v, &x, &y, &r), 0);
    EXPECT_EQ(r, AMAP_AT_TILE);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 32);
    // The note is two tiles right of and one tile above the point looked up. At zoom 1 that is
    // only 4 and 2 pixels away.
    const ObjID n = Note(34, 33, "Hatch");
    x = 16, y = 16;
    EXPECT_EQ(amap_note_at(v, &x, &y, &r), n) << "found by the spiral";
    EXPECT_EQ(r, AMAP_AT_NOTE);
    EXPECT_EQ(x, 34);
    EXPECT_EQ(y, 33);
    v->zoom = 3;
    x = 16, y = 16;
    amap_note_at(v, &x, &y, &r);
    EXPECT_EQ(r, AMAP_AT_TILE) << "no spiral at zoom 3";

    // The spiral stays inside the map at its corner.
    View(0, 0, 0);
    x = 16, y = 16;
    amap_note_at(amap_view_record(0), &x, &y, &r);
    EXPECT_EQ(r, AMAP_AT_TILE);
}

TEST_F(AutomapView, NoteTextsFromTheBuffer)
{
    MakeRoom(0, 0, 63, 63);
    MapAll();
    amap_view* v = View(0, 0, 2);
    const ObjID n = Note(3, 3, "Reactor key");
    amap_selected(v) = (u16)n;
    // Room for seven characters and the terminator, so "Reactor key" is cut after the first word.
    char text[8];
    EXPECT_EQ(amap_note_text(v, text, sizeof text), 1);
    EXPECT_STREQ(text, "Reactor");
    amap_set_note_offset(n, AMAP_STRING_SIZE + 5);
    EXPECT_STREQ(amap_note_string(n), "") << "an offset outside the buffer";
    // With no zero left in the buffer, a text starting 4 bytes before the end has no terminator
    // within it.
    std::memset(level_notes, 'x', sizeof level_notes);
    amap_set_note_offset(n, AMAP_STRING_SIZE - 4);
    EXPECT_STREQ(amap_note_string(n), "") << "a text not ended inside the buffer";
    amap_selected(v) = 0;
    EXPECT_EQ(amap_note_text(v, text, sizeof text), 0);
}

TEST_F(AutomapView, PresetsAndMarks)
{
    struct Case
    {
        i32 type;
        u16 layers, radius;
    } cases[] = {{-1, 0x182, 2048}, {0, 0x1A0, 1024}, {1, 0x1A0, 1024}, {2, 0x1A4, 1536}, {3, 0x1AA, 2048}};
    for (const Case& c : cases)
    {
        amap_view_init(c.type, 1);
        amap_view* v = amap_view_record(1);
        EXPECT_EQ(amap_layers(v), c.layers) << c.type;
        EXPECT_EQ(amap_reveal_radius(v), c.radius) << c.type;
        // The allowed mask is the preset's layers with 0xA10 added: type 2 gives 0x1A4 | 0xA10 =
        // 0xBB4.
        EXPECT_EQ(amap_allowed(v), c.layers | 0xA10) << c.type;
        amap_view_preset(1, 9);
        EXPECT_EQ(amap_layers(v), c.layers) << "an unknown type keeps the values";
    }
    EXPECT_EQ(amap_width(amap_view_record(1)), 32);

    MakeRoom(0, 0, 3, 3);
    MapAll();
    level_tile(1, 1)->floor = 0x80;
    level_tile(2, 1)->ceiling = 0x80;
    level_tile(1, 2)->bytes[1] = 230;
    // The middle of tile (1, 1) is at pixel (14, 18), of (2, 1) at (18, 18) and of (1, 2) at (14,
    // 14), away from the lines on the tile borders.
    View(2 << 16, 2 << 16, 2, AMAP_GRAVITY);
    amap_view_draw(amap_view_record(0));
    EXPECT_EQ(At(14, 18), 81) << "gravity zone";
    EXPECT_EQ(At(18, 18), 57) << "ceiling flag";
    EXPECT_EQ(At(14, 14), 152) << "special zone";
}
} // namespace
