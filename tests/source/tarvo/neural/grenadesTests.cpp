/*
 * Checks grenade blasts, chaining, arming and detonation in a small open room. Arming a grenade
 * lets an impact check put it on the queue of destroyed objects, and flushing that queue sets it
 * off. Its blast hurts objects in reach and may queue other grenades in turn. Timed grenades
 * instead get a scheduled event that carries a sequence number. The fixture gives two grenade
 * types the same blast, and the tests change type flags and the chaining value on top of that.
 */
#include <gtest/gtest.h>

#include "source/tarvo/neural/bind.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "tests/source/tarvo/objects/mapFixture.h"
#include "tests/source/tarvo/objects/terrainWorldTest.h"

namespace
{
constexpr i32 kStandard = MAKE_TRIPLE(3, 1, 2);
constexpr i32 kImpact = MAKE_TRIPLE(3, 0, 0);
constexpr i32 kTarget = MAKE_TRIPLE(6, 0, 0);
// Used both as the blast's damage type and as the vulnerability of the objects, so that blasts can
// hurt them.
constexpr u32 kDamageType = 0x01;

class Grenades : public TerrainWorldTest
{
protected:
    // The base class builds the world before the room is opened in it. The random seed is fixed
    // because chaining adds a random part.
    void SetUp() override
    {
        TerrainWorldTest::SetUp();
        OpenRoom(5, 5, 40, 40);
        reset_damage_state();
        grenades_install();
        install_object_interface();
        crt_srand(5);
        // Outer radius 3 tiles, inner 1, damage 100..20.
        for (i32 t : {kStandard, kImpact})
        {
            ExplosiveProps& e = explosive_props[class_type_index(t)];
            // Clears the whole entry first, so values changed by an earlier test, such as b8 or
            // the type flags, do not carry over.
            e = {};
            e.attack.damage = 100;
            e.attack.damage_type = kDamageType;
            e.b9 = 3;
            e.b10 = 1;
            e.b11 = 20;
            obj_common_props[triple_type_index(t)].vulnerability = kDamageType;
        }
        explosive_props[class_type_index(kStandard)].w13 = GRENADE_TYPE_TIMED;
        explosive_props[class_type_index(kImpact)].w13 = GRENADE_TYPE_IMPACT;
        obj_common_props[triple_type_index(kTarget)].vulnerability = kDamageType;
    }
    // Coordinates hold the tile in the high byte and the fraction in the low byte: 0x1080 is the
    // middle of tile 16, and 0x1280 lies two tiles further on. Hit points are set last, replacing
    // whatever creation gave the object.
    static ObjID Make(i32 triple, u16 x, u16 y, i16 hp)
    {
        const ObjID id = create_object(triple);
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        move_object_to(id, &l, false);
        objs[id].hit_points = hp;
        return id;
    }
    // The cast is only valid for objects of class 3, which the grenades here are.
    static Class3Record* Rec(ObjID id) { return static_cast<Class3Record*>(obj_class_record(id)); }
};

// Strength falls in two straight pieces: from max to min between the centre and the inner radius,
// then from min to zero at the outer one. With 200 and 40, the inner radius gives 40 / 200 = 20
// percent, and halfway to it (100 + 20) / 2 = 60.
TEST(GrenadeBlast, StrengthFallsOffFromCentreToInnerToOuter)
{
    BlastRecord b = {};
    b.outer = 4 << 16;
    b.inner = 1 << 16;
    b.max_damage = 200;
    b.min_damage = 40;
    struct Case
    {
        // Distance from the centre in 16.16 fixed point, so 0x8000 is half a tile.
        fix l;
        i32 percent;
    } cases[] = {
        {0, 100},            // centre
        {1 << 16, 20},       // inner radius: min / max
        {0x8000, 60},        // halfway to the inner radius
        {(5 << 16) / 2, 10}, // halfway from inner to outer: half of min
        {4 << 16, 0},        // outer radius
        {9 << 16, 0},        // beyond
    };
    for (const Case& c : cases)
        EXPECT_EQ(blast_percent(b, blast_strength(b, c.l)), c.percent) << c.l;
    b.max_damage = 3; // max / 4 is 0: the division saturates
    EXPECT_EQ(blast_percent(b, blast_strength(b, 0)), 0);
    EXPECT_EQ(blast_percent(b, 5), 100);
}

TEST_F(Grenades, DifficultyZeroKillsEverythingInReachAndNothingBeyondOrBehindAWall)
{
    // A wall row at y = 15 between the centre (16, 16) and the hidden target.
    for (i32 x = 5; x <= 40; ++x)
        level_tile(x, 15)->kind = 0;
    const ObjID near = Make(kTarget, 0x1280, 0x1080, 50);
    const ObjID edge = Make(kTarget, 0x1080, 0x1280, 50);
    const ObjID far = Make(kTarget, 0x1080, 0x1480, 50);    // 4 tiles: outside
    const ObjID hidden = Make(kTarget, 0x1080, 0x0E80, 50); // 2 tiles, behind the wall
    const ObjLoc centre = {0x1080, 0x1080, 16, 0, 0, 0};
    grenade_explode(centre, 0, 0, grenade_blast_of_type(kStandard));
    // A killed object may already be inactive or may still be active with no hit points left, so
    // either counts as dead.
    EXPECT_TRUE(!objs[near].active || objs[near].hit_points <= 0);
    EXPECT_TRUE(!objs[edge].active || objs[edge].hit_points <= 0);
    EXPECT_EQ(objs[far].hit_points, 50);
    EXPECT_EQ(objs[hidden].hit_points, 50);
}

// A grenade in reach chains when its b8, plus a random 0 to 6, plus percent / 15, minus 3, is
// above 7. The division drops the remainder, so the 10 percent at 2 tiles adds nothing.
TEST_F(Grenades, ChainsOnlyAboveTheThresholdAndNeverTwice)
{
    struct Case
    {
        // Goes into b8. Despite the name, a higher value makes the grenade chain more readily.
        u8 stability;
        u16 x;
        bool chains;
    } cases[] = {
        {20, 0x1180, true},  // always above 7
        {4, 0x1280, false},  // 4 + at most 6 + 10 / 15 - 3: never above 7
        {11, 0x1280, true},  // 11 + 0 + 0 - 3 = 8
        {10, 0x1380, false}, // percent 0 at 3 tiles... out of reach: untouched
    };
    for (const Case& c : cases)
    {
        explosive_props[class_type_index(kImpact)].b8 = c.stability;
        const ObjID g = Make(kImpact, c.x, 0x1080, 10);
        // Stands for a pending timer. Chaining must set it to 0, a number the sequence skips when
        // it wraps, so the old event no longer matches the grenade.
        Rec(g)->b6 = 9;
        const ObjLoc centre = {0x1080, 0x1080, 16, 0, 0, 0};
        grenade_explode(centre, 0, 0, grenade_blast_of_type(kStandard));
        EXPECT_EQ(destroyed_obj_queued(g), c.chains) << (int)c.stability;
        EXPECT_EQ(Rec(g)->b6, c.chains ? 0 : 9) << "a chained grenade's pending timer no longer fires";
        if (c.chains)
        {
            // Already queued: a second blast leaves it alone.
            const i16 before = destroyed_obj_count;
            grenade_explode(centre, 0, 0, grenade_blast_of_type(kStandard));
            EXPECT_EQ(destroyed_obj_count, before);
        }
        // Empties the queue without flushing it, so the chained grenade does not go off and its id
        // is not left queued once the object is removed.
        destroyed_obj_count = 0;
        remove_object(g);
    }
}

TEST_F(Grenades, DetonatesOnceThroughTheQueue)
{
    player_state.difficulty[0] = 0;
    const ObjID g = Make(kImpact, 0x1080, 0x1080, 10);
    // For an impact grenade this only has to arm it. Without it, the check below would queue
    // nothing.
    grenade_set_timer(g);
    EXPECT_TRUE(grenade_armed(g));
    grenade_check_impact(g);
    ASSERT_TRUE(destroyed_obj_queued(g));
    grenade_check_impact(g);
    EXPECT_EQ(destroyed_obj_count, 1) << "queued once";
    const ObjID t = Make(kTarget, 0x1180, 0x1080, 50);
    // Called directly, so the grenade goes off while it is still queued. The flush at the end then
    // has to remove it.
    grenade_detonate(g);
    ASSERT_TRUE(!objs[t].active || objs[t].hit_points <= 0);
    // Back to life: a second detonation must not hurt it.
    if (!objs[t].active)
        return;
    // Gives the target its hit points back, so that any damage from a second blast would show.
    objs[t].hit_points = 50;
    grenade_detonate(g);
    EXPECT_EQ(objs[t].hit_points, 50);
    flush_destroyed_objects();
    EXPECT_FALSE(objs[g].active);
}

// An impact grenade needs to be armed, while a proximity grenade needs both the armed and the
// proximity bit. The same object serves for all the steps, with its type flags and w8 rewritten in
// between.
TEST_F(Grenades, ImpactAndProximityRules)
{
    const ObjID unarmed = Make(kImpact, 0x1080, 0x1080, 10);
    grenade_check_impact(unarmed);
    EXPECT_FALSE(destroyed_obj_queued(unarmed));
    explosive_props[class_type_index(kImpact)].w13 = GRENADE_TYPE_PROXIMITY;
    Rec(unarmed)->w8 = GRENADE_ARMED;
    grenade_check_impact(unarmed);
    EXPECT_FALSE(destroyed_obj_queued(unarmed)) << "proximity needs its active bit";
    Rec(unarmed)->w8 = GRENADE_ARMED | GRENADE_PROXIMITY;
    grenade_check_impact(unarmed);
    EXPECT_TRUE(destroyed_obj_queued(unarmed));
}

TEST_F(Grenades, TimedArmingSchedulesItsEventWithAWrappingSequence)
{
    LevelMap* saved = schedule_level_map;
    // The schedule used here is the one in level_map, set up afresh with room for 16 events. The
    // old pointer is put back at the end, after the schedule is freed.
    schedule_level_map = nullptr;
    ASSERT_EQ(schedule_init(&level_map.schedule, 16), 0);
    const u8 saved_running = time_running;
    time_running = 1;
    player_state.game_time = 0x1000;
    const i32 timed = MAKE_TRIPLE(3, 1, 0);
    explosive_props[class_type_index(timed)].w13 = GRENADE_TYPE_TIMED;
    // The limits are 2 to 20 s, and the 0 leaves out the random spread, so the expiry time can be
    // checked exactly.
    timed_explosive_props[0] = {{2, 20, 0}};
    player_state.grenade_timer[class_type_index(timed)] = 50; // 5.0 s
    // Starts at the last value of a byte to force the wrap. The grenade takes 255 and the counter
    // moves on to 1, leaving out 0.
    grenade_sequence = 255;
    const ObjID g = Make(timed, 0x1080, 0x1080, 10);
    grenade_set_timer(g);
    EXPECT_EQ(Rec(g)->b6, 255);
    EXPECT_EQ(grenade_sequence, 1) << "255 steps to 1";
    // No spread: exactly 5 s of game time.
    EXPECT_EQ(Rec(g)->w10, (u16)((0x1000 + 50 * 28) >> 4));
    ASSERT_EQ(level_map.schedule.count, 1);
    const ScheduleEvent& e = level_map.schedule.storage[0];
    EXPECT_EQ(e.type, SCHED_OBJECT_EXPIRE);
    // The object id is stored low byte first in the first two data bytes, and the sequence number
    // follows in the third.
    EXPECT_EQ(e.data[0] | e.data[1] << 8, g);
    EXPECT_EQ(e.data[2], 255);
    // The interface reports the number held in the grenade's b6. It equals the event's third data
    // byte, which ties this event to the grenade's current timer.
    EXPECT_EQ(tarvo::ObjectsInterface().ObjectExpireStamp(g), 255);
    EXPECT_EQ(tarvo::ObjectsInterface().ObjectTypeFlags(g) & GRENADE_TYPE_TIMED, GRENADE_TYPE_TIMED);
    time_running = saved_running;
    schedule_free(&level_map.schedule);
    schedule_level_map = saved;
}

TEST_F(Grenades, AChainedGrenadeGoesOffWhenTheQueueFlushes)
{
    // With 20 the sum is at least 20 + 0 + 1 - 3 = 18, so b chains whatever the random part is.
    explosive_props[class_type_index(kImpact)].b8 = 20;
    const ObjID a = Make(kImpact, 0x1080, 0x1080, 10);
    const ObjID b = Make(kImpact, 0x1180, 0x1080, 10);
    // Three tiles from a, where the strength has fallen to 0, but only two from b.
    const ObjID far = Make(kTarget, 0x1380, 0x1080, 50); // in b's reach only
    grenade_set_timer(a);
    grenade_check_impact(a);
    // Only a was armed and queued. Its blast queues b during this flush, and b stays queued until
    // the next one, so a chain advances one link per flush.
    flush_destroyed_objects();
    EXPECT_FALSE(objs[a].active);
    ASSERT_TRUE(destroyed_obj_queued(b)) << "chained by a";
    EXPECT_EQ(objs[far].hit_points, 50) << "beyond a's reach";
    flush_destroyed_objects();
    EXPECT_FALSE(objs[b].active) << "went off and was removed";
    EXPECT_TRUE(!objs[far].active || objs[far].hit_points <= 0) << "b's blast reached it";
}
} // namespace
