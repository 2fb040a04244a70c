#include "mapFixture.h"
#include "terrainWorldTest.h"
#include "source/tarvo/physics/physMath.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/critterRecord.h"
#include "source/tarvo/objects/placement.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/terrainQuery.h"
#include <set>

namespace
{
class Placement : public TerrainWorldTest
{
protected:
    void SetUp() override
    {
        TerrainWorldTest::SetUp();
        OpenRoom(5, 5, 40, 40);
    }
    static std::set<std::pair<i32, i32>> Tiles(ObjID id)
    {
        std::set<std::pair<i32, i32>> out;
        ObjRefID r = objs[id].ref;
        if (!r)
            return out;
        do
        {
            out.insert({obj_refs[r].tile_x, obj_refs[r].tile_y});
            r = obj_refs[r].next_of_obj;
        } while (r != objs[id].ref);
        return out;
    }
};

TEST_F(Placement, CreatedAtATileItStandsAtItsCentre)
{
    const i32 triple = MAKE_TRIPLE(7, 0, 1);
    obj_common_props[triple_type_index(triple)].size = 24;
    level_tile(12, 9)->floor = 4;
    const ObjID id = create_object_at_tile(triple, 9 << 16 | 12);
    ASSERT_NE(id, 0);
    const ObjLoc& l = objs[id].loc;
    EXPECT_EQ(l.x, 12 * 256 + 128);
    EXPECT_EQ(l.y, 9 * 256 + 128);
    EXPECT_EQ(l.pitch | l.heading | l.bank, 0);
    // Floor 4 units (0.5 tile) plus the radius 0.25, in eighths of a unit.
    EXPECT_EQ(l.z, object_rest_height(id, 4));
    EXPECT_EQ(l.z, 32 + 16);
    EXPECT_EQ(Tiles(id).size(), 1u);
}

// A critter made at a tile (a trap's spawn, a guardian) gets a random think
// count and no path-finding slot; its flag word and the items it carries
// are left as creation made them, so it dies carrying nothing.
TEST_F(Placement, ACritterMadeAtATileHasNoPathSlotAndCarriesNothing)
{
    for (i32 k = 0; k < 6; k++)
    {
        SCOPED_TRACE(k);
        const ObjID id = create_object_at_tile(0x0E0100, (10 + k) << 16 | 12);
        ASSERT_NE(id, 0);
        CritterView c{(Class14Record*)obj_class_record(id)};
        EXPECT_EQ(c.path(), 0xFF);
        EXPECT_EQ(c.item_a(), 0);
        EXPECT_EQ(c.item_b(), 0);
        EXPECT_EQ(c.flags(), 0);
        EXPECT_GE(c.think_count(), 0);
        EXPECT_LT(c.think_count(), 15);
    }
}

// Moving the object the view camera follows asks for the view to be drawn
// again; moving any other object does not.
TEST_F(Placement, MovingTheCamerasObjectAsksForARedraw)
{
    WorldTablesSaver saved;
    static ObjID s_followed;
    const ObjID a = create_object(MAKE_TRIPLE(7, 0, 1)), b = create_object(MAKE_TRIPLE(7, 0, 1));
    s_followed = a;
    struct Follows : ObjectRenderNone
    {
        bool CameraFollows(ObjID id) override { return id == s_followed; }
    } follows;
    tarvo::Install(&follows);
    const ObjLoc at = {0x0A80, 0x0A80, 0, 0, 0, 0};
    game_request_flags = 0;
    ASSERT_EQ(move_object_to(b, &at, false), 0);
    EXPECT_EQ(game_request_flags & 8, 0u);
    ASSERT_EQ(move_object_to(a, &at, false), 0);
    EXPECT_EQ(game_request_flags & 8, 8u);
    game_request_flags = 0;
}

// Objects ride a moving floor by their type's flag byte; a fixture names its
// target and its blast centre by its first two operands.
TEST_F(Placement, RidingTypesAndFixtureTargets)
{
    const i32 rider = MAKE_TRIPLE(7, 0, 2), fixed = MAKE_TRIPLE(7, 0, 3);
    obj_common_props[triple_type_index(rider)].flags = PROP_FLAG_PLACE_BODY;
    obj_common_props[triple_type_index(fixed)].flags = 0x0100; // the high byte only
    const ObjID a = create_object(rider), b = create_object(fixed);
    EXPECT_NE(object_rides_floor(a), 0);
    EXPECT_EQ(object_rides_floor(b), 0);
    EXPECT_EQ(object_rides_floor(0), 0);

    const ObjID fixture = create_object(MAKE_TRIPLE(9, 1, 4));
    ASSERT_GT(fixture, 0);
    Class9Record* r = (Class9Record*)obj_class_record(fixture);
    r->d8[1] = (u32)a;
    r->d8[2] = 0;
    EXPECT_EQ(fixture_target(fixture, 0), a);
    EXPECT_EQ(fixture_target(fixture, 1), 0); // the fixture itself is the centre
    r->d8[2] = 0xFFFF0000u | (u32)b;
    EXPECT_EQ(fixture_target(fixture, 1), b);
    EXPECT_EQ(fixture_target(fixture, 2), 0);
    EXPECT_EQ(fixture_target(a, 0), 0); // not a fixture
}

TEST_F(Placement, CoveredTilesFollowTheObject)
{
    const i32 triple = MAKE_TRIPLE(7, 0, 2);
    obj_common_props[triple_type_index(triple)].size = 24; // radius 0x40
    const ObjID id = create_object(triple);
    ObjLoc loc = {0x1000, 0x1000, 0, 0, 0, 0};
    ASSERT_EQ(move_object_to(id, &loc, false), 0);
    const auto four = Tiles(id);
    EXPECT_EQ(four, (std::set<std::pair<i32, i32>>{{15, 15}, {16, 15}, {15, 16}, {16, 16}}));
    std::set<ObjRefID> refs;
    for (ObjRefID r = objs[id].ref;;)
    {
        refs.insert(r);
        r = obj_refs[r].next_of_obj;
        if (r == objs[id].ref)
            break;
    }
    loc.x = 0x1010;
    move_object_to(id, &loc, false);
    std::set<ObjRefID> same;
    for (ObjRefID r = objs[id].ref;;)
    {
        same.insert(r);
        r = obj_refs[r].next_of_obj;
        if (r == objs[id].ref)
            break;
    }
    EXPECT_EQ(same, refs);
    loc.x = 0x1100;
    move_object_to(id, &loc, false);
    EXPECT_EQ(Tiles(id), (std::set<std::pair<i32, i32>>{{16, 15}, {17, 15}, {16, 16}, {17, 16}}));

    // A flat wall-mounted type turned by 64 covers only its own column.
    const i32 flat = MAKE_TRIPLE(7, 0, 3);
    obj_common_props[triple_type_index(flat)].size = 96;
    obj_common_props[triple_type_index(flat)].render_kind = 3;
    const ObjID sign = create_object(flat);
    ObjLoc at = {0x1480, 0x1480, 0, 0, 64, 0};
    move_object_to(sign, &at, false);
    for (const auto& t : Tiles(sign))
        EXPECT_EQ(t.first, 0x14);
    EXPECT_EQ(Tiles(sign).size(), 3u);
}

TEST_F(Placement, ARefreshReplacesOnlyObjectsFloatingHighAboveTheFloor)
{
    const i32 triple = MAKE_TRIPLE(8, 0, 1);
    ObjCommonProps& p = obj_common_props[triple_type_index(triple)];
    p.size = 24;
    p.physics_kind = 1;
    const ObjID low = create_object(triple);
    const ObjID high = create_object(triple);
    const i32 rest = object_rest_height(low, 0);
    ObjLoc a = {0x1480, 0x1480, (u8)(rest + 16), 0, 0, 0};
    ObjLoc b = {0x1440, 0x1440, (u8)(rest + 17), 0, 0, 0};
    move_object_to(low, &a, false);
    move_object_to(high, &b, false);
    refresh_objects_in_tile(0x14, 0x14, false);
    EXPECT_FALSE(obj_has_body(objs[low]));
    EXPECT_TRUE(obj_has_body(objs[high]));
    refresh_objects_in_tile(0x14, 0x14, true);
    EXPECT_TRUE(obj_has_body(objs[low]));
}

TEST_F(Placement, TheNewPlayerSettlesOnItsStartTile)
{
    ObjLoc start = {30 * 256 + 128, 22 * 256 + 128, 0, 0, 0, 0};
    ASSERT_EQ(create_player_object(&start), 0);
    const ObjID p = (ObjID)player_state.player_obj;
    ASSERT_NE(p, 0);
    ASSERT_TRUE(obj_has_body(objs[p]));
    EXPECT_EQ(obj_body_table[objs[p].ph], p);
    EXPECT_EQ(objs[p].loc.x >> 8, 30);
    EXPECT_EQ(objs[p].loc.y >> 8, 22);
    EXPECT_NEAR(objs[p].loc.z, 32, 3); // half a tile (1/1024 tile units): on floor 0
}

// In cyberspace the new player flies level: its body turned about the
// vertical only, whatever heading it starts with (a new flyer would take
// the heading as a pitch).
TEST_F(Placement, TheNewPlayerFliesLevelInCyberspace)
{
    level_map.cyberspace = 1;
    for (u8 heading : {0x00, 0x40, 0xC0})
    {
        ObjLoc start = {30 * 256 + 128, 22 * 256 + 128, 96, 0, heading, 0};
        ASSERT_EQ(create_player_object(&start), 0);
        const ObjID p = (ObjID)player_state.player_obj;
        const i32 row = phys_row_of(objs[p].ph);
        ASSERT_GE(row, 0);
        ASSERT_EQ(phys_tag(row), PHYS_TAG_FLYER);
        EXPECT_EQ(phys_state[row][4].pos, 0) << "heading " << (int)heading;
        EXPECT_EQ(phys_state[row][5].pos, 0) << "heading " << (int)heading;
        remove_object(p);
    }
    level_map.cyberspace = 0;
}
} // namespace
