/*
 * Checks the two halves of a combat ray: turning an offset into a unit vector in 16.16 fixed
 * point, and finding the first body between two objects. The vector test needs no world, while the
 * sight test places balls in an open room and steps the physics after each change before it asks
 * again.
 */
#include "mapFixture.h"
#include "terrainWorldTest.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"

namespace
{
TEST(CombatRayVector, SaturatesExactlyAsTheFixDivision)
{
    struct Case
    {
        fix dx, dy, dz;
        fix x, y, z;
        // 2 when the division saturated, 0 otherwise. The 3-4-5 row follows one that left 2, so it
        // also shows that an old status does not linger.
        i32 status;
    } cases[] = {
        {0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 2},             // same place
        {-5, 0, -1, (fix)0x80000001, 0x7FFFFFFF, (fix)0x80000001, 2}, // length rounds to 0
        {0x30000, 0x40000, 0, 0x9999, 0xCCCC, 0, 0},                  // 3-4-5
        {0, 0, -0x20000, 0, 0, -0x10000, 0},
    };
    for (const Case& c : cases)
    {
        fix out[3];
        normalise_ray_vector(c.dx, c.dy, c.dz, out);
        // For 3-4-5, 3/5 of 65536 is 39321.6, cut to 0x9999, and 4/5 gives 0xCCCC; a difference of
        // 2 raw units is allowed below.
        EXPECT_EQ(fix_overflow_status, c.status) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_NEAR(out[0], c.x, 2) << c.dx;
        EXPECT_NEAR(out[1], c.y, 2) << c.dy;
        EXPECT_NEAR(out[2], c.z, 2) << c.dz;
    }
}

class CombatRays : public TerrainWorldTest
{
protected:
    void SetUp() override
    {
        TerrainWorldTest::SetUp();
        OpenRoom(5, 5, 30, 30);
    }
    static ObjID Ball(u16 x, u16 y)
    {
        const i32 triple = MAKE_TRIPLE(6, 0, 0);
        // Properties belong to the type, so each ball shares this entry; it is filled before the
        // object is placed, since the flag asks for a body on placement.
        ObjCommonProps& p = obj_common_props[triple_type_index(triple)];
        p.physics_kind = 1;
        p.size = 48;
        p.mass = 0x10000;
        p.flags = PROP_FLAG_PLACE_BODY;
        const ObjID id = create_object(triple);
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        // EXPECT and not ASSERT, because a fatal assertion returns void and this function returns
        // an id.
        EXPECT_EQ(move_object_to(id, &l, true), 0);
        return id;
    }
};

TEST_F(CombatRays, SightStopsAtTheFirstBodyOnTheLine)
{
    const ObjID a = Ball(0x880, 0x1080), b = Ball(0x1880, 0x1080);
    ASSERT_TRUE(obj_has_body(objs[a]) && obj_has_body(objs[b]));
    Step();
    // The result is the id of the body the ray meets, so a clear line returns the target itself
    // and a blocked one returns the blocker.
    EXPECT_EQ(object_line_of_sight(a, b), b);
    const ObjID mid = Ball(0x1080, 0x1080);
    Step();
    EXPECT_EQ(object_line_of_sight(a, b), mid);
    // An object off the line does not block.
    remove_object(mid);
    Ball(0x1080, 0x1A80);
    Step();
    EXPECT_EQ(object_line_of_sight(a, b), b);
    EXPECT_EQ(ray_ignored_object, 0);
}
} // namespace
