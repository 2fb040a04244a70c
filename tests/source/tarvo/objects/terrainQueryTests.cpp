#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"
#include <vector>

namespace
{
class TerrainQueryTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        install_contact_handlers();
        MakeRoom(10, 10, 20, 20);
    }
    i32 Query(fix x, fix y, fix z, fix r, TerrainResult* out, i32 mode = 0)
    {
        return check_terrain_collision(x, y, z, r, -1, mode, out);
    }
};

TEST_F(TerrainQueryTest, ASphereInTheOpenTouchesNothing)
{
    TerrainResult t;
    EXPECT_EQ(Query(FX(15.5), FX(15.5), FX(2), FX(0.3), &t), 0);
    for (i32 k = 0; k < 3; k++)
        EXPECT_EQ(t.a[k] | t.b[k] | t.c[k], 0);
}

TEST_F(TerrainQueryTest, ARestingSphereGetsOneFullFloorContact)
{
    TerrainResult t;
    EXPECT_EQ(Query(FX(15.5), FX(15.5), FX(0.25), FX(0.3), &t), 1);
    ASSERT_EQ(terrain_query.contact_count, 1);
    EXPECT_EQ(terrain_query.contacts[0].weight, 0x10000);
    EXPECT_NEAR(t.b[2], FX(0.05), 2);
    EXPECT_EQ(t.b[0] | t.b[1] | t.a[2] | t.c[0] | t.c[1], 0);
}

TEST_F(TerrainQueryTest, CeilingAndWallsPushAway)
{
    TerrainResult t;
    // Ceiling at 32 units = 4.0 tiles with shift 3.
    EXPECT_EQ(Query(FX(15.5), FX(15.5), FX(3.8), FX(0.3), &t), 1);
    EXPECT_NEAR(t.a[2], -FX(0.1), 2);
    struct Case
    {
        fix x, y;
        i32 axis;
        fix push;
    };
    const Case cases[] = {
        {FX(20.8), FX(15.5), 0, -FX(0.1)}, // x+1 wall
        {FX(10.2), FX(15.5), 0, FX(0.1)},  // x wall
        {FX(15.5), FX(20.8), 1, -FX(0.1)}, // y+1 wall
        {FX(15.5), FX(10.2), 1, FX(0.1)},  // y wall
    };
    // Mode 1 (the flyer's query) stops at the first touching tile but still
    // gives that tile's push: the flyer pushes off walls by it.
    for (const i32 mode : {0, 1})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " axis " << c.axis);
            EXPECT_EQ(Query(c.x, c.y, FX(2), FX(0.3), &t, mode), 1);
            EXPECT_NEAR(t.c[c.axis], c.push, 8);
            EXPECT_EQ(t.c[1 - c.axis], 0);
        }
    // Exactly at the radius: nothing.
    EXPECT_EQ(Query(FX(20.7), FX(15.5), FX(2), FX(0.3), &t), 0);
    // A centre that went past the face into solid material is pushed back
    // out through it, as hard as a contact can push.
    for (const fix x : {FX(21.0), FX(21.1), FX(21.25)})
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(Query(x, FX(15.5), FX(2), FX(0.3), &t), 1);
        EXPECT_NEAR(t.c[0], -FX(0.3), 8);
        EXPECT_EQ(t.c[1], 0);
    }
    // Kinds past the tables and the map's edge are solid.
    level_tile(21, 15)->kind = 60;
    MakeRoom(0, 0, 63, 63);
    level_tile(32, 32)->kind = 77;
    EXPECT_EQ(Query(FX(31.8), FX(32.5), FX(2), FX(0.3), &t), 1);
    EXPECT_LT(t.c[0], 0);
    EXPECT_EQ(Query(FX(63.8), FX(10.5), FX(2), FX(0.3), &t), 1);
    EXPECT_LT(t.c[0], 0);
    EXPECT_EQ(Query(FX(0.2), FX(10.5), FX(2), FX(0.3), &t), 1);
    EXPECT_GT(t.c[0], 0);
}

TEST_F(TerrainQueryTest, LowRisesAreStepsAndHighOnesAreWalls)
{
    TerrainResult t;
    struct Case
    {
        i32 shift, floor;
        bool step, contact;
    };
    const Case cases[] = {
        {3, 1, true, true},   // 1/8 tile
        {3, 8, false, true},  // a whole tile
        {7, 1, false, true},  // 1/128 tile: too small to count
        {3, 0, false, false}, // level: no wall at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift * 100 + c.floor);
        MakeRoom(10, 10, 20, 20, 0, 0, c.shift);
        level_tile(16, 15)->floor = (u8)c.floor;
        const fix z = FX(0.3);
        Query(FX(15.8), FX(15.5), z, FX(0.3), &t);
        EXPECT_EQ((t.effect & CONTACT_STEP) != 0, c.step);
        EXPECT_EQ(t.c[0] < 0, c.contact);
    }
}

TEST_F(TerrainQueryTest, EveryTileKindGivesBoundedContacts)
{
    for (i32 kind = 0; kind < 64; kind++)
        for (i32 slope = 0; slope < 2; slope++)
        {
            SCOPED_TRACE(kind * 10 + slope);
            MakeRoom(10, 10, 20, 20, 2, 2);
            MapTile* t = level_tile(15, 15);
            t->kind = (u8)kind;
            t->slope = (u8)(slope * 4);
            t->bytes[1] = (u8)((kind % 4) << 2); // every slope mode
            for (fix x = FX(14.6); x <= FX(16.4); x += FX(0.2))
                for (fix y = FX(14.6); y <= FX(16.4); y += FX(0.2))
                    for (fix z = FX(0.1); z <= FX(3.9); z += FX(0.45))
                    {
                        TerrainResult r;
                        check_terrain_collision(x, y, z, FX(0.3), -1, 0, &r);
                        for (i32 k = 0; k < 3; k++)
                        {
                            ASSERT_LE(std::abs(r.a[k]), FX(0.3) + 2);
                            ASSERT_LE(std::abs(r.b[k]), FX(0.3) + 2);
                            ASSERT_LE(std::abs(r.c[k]), FX(0.3) + 2);
                        }
                        for (i32 c = 0; c < terrain_query.contact_count && c < MAX_CONTACTS; c++)
                        {
                            ASSERT_GT(terrain_query.contacts[c].weight, 0);
                            ASSERT_LE(terrain_query.contacts[c].weight, 0x10000);
                        }
                    }
            // Standing in the middle of an open tile of a level kind: a floor.
            if (kind >= 1 && kind <= 5 && slope == 0)
            {
                TerrainResult r;
                check_terrain_collision(FX(15.5), FX(15.5), FX(0.4), FX(0.3), -1, 0, &r);
                EXPECT_GT(r.b[2], 0);
            }
        }
}

TEST_F(TerrainQueryTest, ASlopeHoldsTheSphereAlongItsNormal)
{
    TerrainResult t;
    MapTile* tile = level_tile(15, 15);
    tile->kind = 6;  // rising towards +y
    tile->slope = 8; // one tile over one tile
    // At the middle the slope is 0.5 tile high; a sphere just above it.
    Query(FX(15.5), FX(15.5), FX(0.5) + FX(0.3), FX(0.3), &t);
    EXPECT_GT(t.b[2], 0);
    EXPECT_LT(t.b[1], 0); // pushed down the slope, towards -y
}

// Kind 14 has one corner (x+1, y) raised: the half beyond the diagonal
// from (x, y+1) to (x+1, y) falls towards +y, the near half towards -x.
// Each plane holds a body only over its own half; carried on past the
// crease the first plane would stand in the air over the near half.
TEST_F(TerrainQueryTest, ACreasedFloorHoldsEachPlaneOverItsOwnHalf)
{
    MapTile* tile = level_tile(15, 15);
    tile->kind = 14;
    tile->slope = 8; // one tile over one tile
    const fix r = FX(0.3);
    const double lift = 0.2 / 0.7071; // 0.2 from a 45-degree plane
    struct Case
    {
        double fx, fy, z;
        bool touches, whole;
        const char* what;
    } cases[] = {
        {0.1, 0.1, 0.9 + lift, false, false, "over the near half, 0.2 above the far plane carried on"},
        {0.8, 0.8, 0.2 + lift, true, true, "on the far half"},
        {0.3, 0.1, 0.3 + lift, true, true, "on the near half"},
        // 0.25 from the far plane and 0.32 from the near one.
        {0.45, 0.45, 0.55 + 0.25 / 0.7071, true, false, "just short of the crease: the far plane's edge"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TerrainResult t;
        EXPECT_EQ(Query(FX(15 + c.fx), FX(15 + c.fy), FX(c.z), r, &t), c.touches ? 1 : 0);
        if (!c.touches)
            continue;
        EXPECT_GT(t.b[2], 0);
        bool full = false;
        for (i32 i = 0; i < terrain_query.contact_count; i++)
        {
            EXPECT_TRUE(terrain_query.contacts[i].flags & CONTACT_TRIANGLE);
            full |= terrain_query.contacts[i].weight == 0x10000;
        }
        EXPECT_EQ(full, c.whole);
    }
}

TEST_F(TerrainQueryTest, AnObjectOnTwoTilesIsTestedOnce)
{
    static const i32 solid = MAKE_TRIPLE(7, 3, 0);
    ObjCommonProps& p = obj_common_props[triple_type_index(solid)];
    p.flags = 0x0300;
    p.render_kind = 1;
    p.size = 48; // half a tile across and high
    const ObjID id = create_object(solid);
    ObjTileList list = {};
    list.id = id;
    list.loc = {0x0EE6, 0x0F80, 0, 0, 0, 0}; // x 14.9
    list.tiles[0] = 15 << 16 | 14;
    list.tiles[1] = 15 << 16 | 15;
    list.tiles[2] = -1;
    ASSERT_TRUE(relink_object_tiles(&list));
    TerrainResult t;
    // Beside the cylinder (radius 0.25, height 0.5), reaching into both tiles.
    EXPECT_EQ(Query(FX(15.25), FX(15.5), FX(0.3), FX(0.3), &t), 1);
    EXPECT_EQ(terrain_query.contact_count, 1);
    EXPECT_EQ(terrain_query.hit_object, id);
    EXPECT_GT(t.c[0], 0);
    // On top of it: a floor contact.
    EXPECT_EQ(Query(FX(14.9), FX(15.5), FX(0.7), FX(0.3), &t), 1);
    EXPECT_NEAR(t.b[2], FX(0.1), 8);
}

// Flat panels and doors stand upright, one tile square about their
// position and turned by their heading; a closed door blocks, an open one
// (state 3 and up) does not.
TEST_F(TerrainQueryTest, ClosedDoorsAndPanelsBlockOpenDoorsDoNot)
{
    static const i32 door = MAKE_TRIPLE(10, 0, 0);
    ObjCommonProps& p = obj_common_props[triple_type_index(door)];
    p.flags = 0x0300;
    p.render_kind = 8;
    const ObjID id = create_object(door);
    ASSERT_TRUE(id);
    const ObjLoc across = {0x0F80, 0x0F80, 32, 0, 64, 0}; // x 15.5, runs along y, centre 0.5 high
    move_object_to(id, &across, false);
    TerrainResult t;
    struct Case
    {
        double x, y, z;
        bool touches;
        const char* what;
    } cases[] = {
        {15.3, 15.5, 0.5, true, "west of it, in the middle"},
        {15.7, 15.2, 0.3, true, "east of it, low"},
        {15.1, 15.5, 0.5, false, "farther than the radius"},
        {15.3, 16.2, 0.5, true, "past its end by less than the radius"},
        {15.3, 16.4, 0.5, false, "past its end by more than the radius"},
        {15.3, 15.5, 1.4, false, "above it"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Query(FX(c.x), FX(c.y), FX(c.z), FX(0.3), &t), c.touches ? 1 : 0) << c.what;
        EXPECT_EQ(terrain_query.hit_object, c.touches ? id : 0) << c.what;
    }
    // The push is away from the door, by the depth.
    Query(FX(15.3), FX(15.5), FX(0.5), FX(0.3), &t);
    EXPECT_NEAR(t.c[0], -FX(0.1), 64);
    EXPECT_NEAR(t.c[1], 0, 64);
    Query(FX(15.7), FX(15.5), FX(0.5), FX(0.3), &t);
    EXPECT_NEAR(t.c[0], FX(0.1), 64);
    // Turned to run along x it blocks along y instead.
    const ObjLoc along = {0x0F80, 0x0F80, 32, 0, 0, 0};
    move_object_to(id, &along, false);
    EXPECT_EQ(Query(FX(15.3), FX(15.5), FX(0.5), FX(0.3), &t), 0);
    EXPECT_EQ(Query(FX(15.5), FX(15.3), FX(0.5), FX(0.3), &t), 1);
    EXPECT_NEAR(t.c[1], -FX(0.1), 64);
    // Open, it lets the sphere through; not solid, it never blocked.
    objs[id].frame = 3;
    EXPECT_EQ(Query(FX(15.5), FX(15.3), FX(0.5), FX(0.3), &t), 0);
    objs[id].frame = 0;
    p.flags = 0;
    EXPECT_EQ(Query(FX(15.5), FX(15.3), FX(0.5), FX(0.3), &t), 0);
}

// A body whose type ends on contact is ended once it touches anything;
// other bodies, and the same body in the open, are not.
TEST_F(TerrainQueryTest, BodiesThatEndOnContactEndAtAWall)
{
    reset_damage_state();
    const i32 ends = MAKE_TRIPLE(8, 0, 1), stays = MAKE_TRIPLE(8, 0, 2);
    SetTypeFlags(ends, PROP_FLAG_ENDS_ON_CONTACT);
    const ObjID a = create_object(ends), b = create_object(stays);
    ASSERT_TRUE(a && b);
    obj_body_table[3] = a;
    obj_body_table[4] = b;
    TerrainResult t;
    EXPECT_EQ(check_terrain_collision(FX(15.5), FX(15.5), FX(2), FX(0.3), 3, 0, &t), 0);
    EXPECT_FALSE(destroyed_obj_queued(a));
    EXPECT_EQ(check_terrain_collision(FX(20.8), FX(15.5), FX(2), FX(0.3), 4, 0, &t), 1);
    EXPECT_FALSE(destroyed_obj_queued(b));
    EXPECT_EQ(check_terrain_collision(FX(20.8), FX(15.5), FX(2), FX(0.3), 3, 0, &t), 1);
    EXPECT_TRUE(destroyed_obj_queued(a));
    // The query's own result is whole after the body ended.
    EXPECT_LT(t.c[0], 0);
    // Without a body the type does not matter.
    reset_damage_state();
    EXPECT_EQ(Query(FX(20.8), FX(15.5), FX(2), FX(0.3), &t), 1);
    EXPECT_FALSE(destroyed_obj_queued(a));
    reset_damage_state();
}

TEST_F(TerrainQueryTest, CyberspaceDriftAndCells)
{
    level_map.cyberspace = 1;
    MapTile* t = level_tile(12, 12);
    t->bytes[2] = 3; // first drift code 3 -> entry 2
    TerrainResult r;
    EXPECT_EQ(Query(FX(12.5), FX(12.5), FX(2), FX(0.3), &r, 2), 4 << 16);
    t->bytes[2] = 0;
    t->bytes[3] = 2; // second code 2 -> entry 16
    EXPECT_EQ(cyberspace_drift(12, 12), 28u << 16);
    level_map.cyberspace = 0;
    EXPECT_EQ(cyberspace_drift(12, 12), 0u);

    level_map.cyberspace = 1;
    player_state.game_time = 1000;
    cyber_last_seed_x = cyber_last_seed_y = -1;
    seed_cyberspace_cell(13, 13);
    EXPECT_EQ(level_tile(13, 13)->bytes[0] & 0x60, 0x20);
    player_state.game_time = 1070; // not more than 70 later: unchanged
    seed_cyberspace_cell(13, 13);
    EXPECT_EQ(level_tile(13, 13)->bytes[0] & 0x60, 0x20);
    player_state.game_time = 1071;
    seed_cyberspace_cell(13, 13);
    EXPECT_EQ(level_tile(13, 13)->bytes[0] & 0x60, 0);

    // Three living neighbours bring a cell to life; four kill a living one.
    for (MapTile& m : level_tiles)
        m.bytes[0] = 0;
    level_tile(30, 29)->bytes[0] = 0x40;
    level_tile(31, 29)->bytes[0] = 0x40;
    level_tile(29, 29)->bytes[0] = 0x40;
    level_tile(40, 40)->bytes[0] = 0x40;
    level_tile(39, 39)->bytes[0] = 0x40;
    level_tile(41, 41)->bytes[0] = 0x40;
    level_tile(39, 41)->bytes[0] = 0x40;
    level_tile(41, 39)->bytes[0] = 0x40;
    step_cyberspace_cells();
    EXPECT_EQ(level_tile(30, 30)->bytes[0] & 0x60, 0x40);
    EXPECT_EQ(level_tile(40, 40)->bytes[0] & 0x60, 0);
}

// A walker that records the order of what the tile gave it.
std::vector<i32> g_calls;
TEST(TileWalker, SolidTilesAreDoneAndInnerFacesComeInReverse)
{
    MakeRoom(10, 10, 20, 20);
    TileFaceHandlers saved = tile_walker.handlers;
    // Sides with no visible span are left out of the record.
    tile_walker.handlers = {[](i32 side, i32 n)
                            {
                                if (n)
                                    g_calls.push_back(100 + side * 10 + n);
                            },
                            [](i32 index) { g_calls.push_back(index); }, [] { g_calls.push_back(-1); },
                            [] { g_calls.push_back(-2); }, nullptr};
    g_calls.clear();
    tile_walker.x = 5;
    tile_walker.y = 5;
    tile_walker.side_mask = 0x7F;
    walk_tile();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(level_tile(5, 5)->bytes[TILE_VISIT], 0xFF);

    level_tile(15, 15)->kind = 18; // two inner faces from 0x2E
    tile_walker.x = 15;
    tile_walker.y = 15;
    walk_tile();
    const std::vector<i32> expected = {0x2F, 0x2E, -1, -2};
    EXPECT_EQ(g_calls, expected);

    // A wall against a solid neighbour covers the whole opening.
    g_calls.clear();
    tile_walker.x = 20;
    tile_walker.y = 15;
    walk_tile();
    EXPECT_EQ(g_calls[0], 111);
    EXPECT_EQ(tile_walker.spans[0].start_top, FX(4));
    EXPECT_EQ(tile_walker.spans[0].start_bottom, 0);

    // Each corner of the room has both its walls, in the first walk and in
    // every later one (the side bits the first leaves in byte 13 kept).
    struct Corner
    {
        i32 x, y, first_side, second_side;
    };
    for (const Corner c :
         {Corner{10, 20, 0, 3}, Corner{20, 20, 0, 1}, Corner{20, 10, 1, 2}, Corner{10, 10, 2, 3}})
        for (i32 walk = 0; walk < 2; walk++)
        {
            g_calls.clear();
            tile_walker.x = c.x;
            tile_walker.y = c.y;
            level_tile(c.x, c.y)->bytes[TILE_VISIT] = 0;
            walk_tile();
            const std::vector<i32> walls = {100 + c.first_side * 10 + 1, 100 + c.second_side * 10 + 1, -1,
                                            -2};
            EXPECT_EQ(g_calls, walls) << "corner " << c.x << "," << c.y << " walk " << walk;
        }

    tile_walker.handlers = saved;

    i32 out[4];
    EXPECT_TRUE(tile_side_heights(level_tile(15, 14), 0, out));
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[2], out[3]);
    EXPECT_FALSE(tile_side_heights(level_tile(5, 5), 0, out));
    EXPECT_EQ(out[3], 32);
}
} // namespace
