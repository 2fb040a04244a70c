/*
 * Follows an attack from the match of damage classes through the loss of hit points to the removal
 * of the object. A destroyed object is normally queued and stays active until the queue is
 * flushed, but a breakable screen stays in the world and a critter is removed by its own dying
 * animation. Projectiles feed the same path, by hitting a target or by exploding among the objects
 * of their tile. Difficulty, hit statistics and the attacker all come from the global player
 * record, so the tests set those fields before they attack.
 */
#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectAnimation.h"

namespace
{
class Damage : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        MakeRoom(1, 1, 20, 20);
        reset_object_animations();
        reset_damage_state();
        // A fixed seed makes rolls drawn from this stream repeat from run to run.
        rnd_seed(&rnd_streams[0], 1234);
    }
    // A plain object of class 6 whose type takes the given damage classes.
    static ObjID Target(i16 hp, u32 vulnerability, u8 shift = 0)
    {
        // Vulnerability, shift and full hit points belong to the type, so a second target rewrites
        // them for the first one too; only the current hit points, set after creation, are the
        // object's own.
        const i32 triple = 0x060000;
        ObjCommonProps& p = obj_common_props[triple_type_index(triple)];
        p.vulnerability = vulnerability;
        p.damage_shift = shift;
        p.hit_points = hp;
        const ObjID id = create_object(triple);
        objs[id].hit_points = hp;
        Place(id, 0x280, 0x280);
        return id;
    }
};

TEST_F(Damage, DamageTypeMatchTable)
{
    struct Case
    {
        u32 vuln, attack;
        u8 difficulty, expect;
    } cases[] = {
        {0x01, 0x02, 1, 0},     // no shared class bit
        {0x03, 0x02, 1, 1},     // plain
        {0x0301, 0x0301, 1, 2}, // special kind match
        {0x0201, 0x0301, 1, 1}, // special kinds differ
        {0x5001, 0x5001, 1, 4}, // critical
        {0x5001, 0x5001, 3, 3}, // critical at difficulty 3
        {0x5301, 0x5301, 1, 4}, // critical wins over special
    };
    // The low byte is matched by shared bits, but the special kind in bits 8 to 11 is compared as
    // a whole: 2 and 3 have a bit in common and still give only a plain match.
    for (const Case& c : cases)
    {
        player_state.difficulty[0] = c.difficulty;
        const ObjID t = Target(10, c.vuln);
        EXPECT_EQ(check_damage_type(t, c.attack), c.expect) << std::hex << c.vuln << " " << c.attack;
        remove_object(t);
    }
    // Object 0 means no object and never matches, even with all class bits set in the attack.
    EXPECT_EQ(check_damage_type(0, 0xFF), 0);
}

TEST_F(Damage, UnmatchedAttackDoesNothingAndShowsTheKindsDefaultEffect)
{
    player_state.difficulty[0] = 1;
    const ObjID t = Target(50, 0x01);
    const u8 defaults[4] = {6, 7, 8, 13};
    for (i32 kind = 0; kind < 4; ++kind)
    {
        // Neither start value is a valid answer, so the checks prove that both outputs are written
        // even when the attack does nothing.
        u8 effect = 0xEE;
        i32 dmg = -1;
        EXPECT_FALSE(attack_object(t, 0x02, 40, 5, 2, 0, 100, hit_effect_pair(kind, 4), &effect, kind, &dmg));
        EXPECT_EQ(dmg, 0);
        EXPECT_EQ(effect, defaults[kind]);
    }
    EXPECT_EQ(objs[t].hit_points, 50);
}

TEST_F(Damage, DifficultyZeroDestroysInOneHitUnlessTheShiftIsThree)
{
    player_state.difficulty[0] = 0;
    const ObjID t = Target(500, 0x01);
    u8 effect = 0;
    // An attack of 1 against 500 hit points is enough here, because difficulty 0 ignores the
    // amount once a damage class matches.
    EXPECT_TRUE(attack_object(t, 0x01, 1, 0, 0, 0, 100, hit_effect_pair(0, 4), &effect, 0, nullptr));
    EXPECT_EQ(effect, 6); // the heavy effect of the pair
    EXPECT_EQ(objs[t].hit_points, 0);
    // Destroying only queues the object; it is the flush that makes it inactive.
    EXPECT_TRUE(destroyed_obj_queued(t));
    flush_destroyed_objects();
    EXPECT_FALSE(objs[t].active);

    const ObjID s = Target(500, 0x01, 3);
    i32 dmg = -1;
    // Shift 3 wins over the one-hit rule: even an attack of 400 comes out as 0 damage.
    EXPECT_FALSE(attack_object(s, 0x01, 400, 12, 0, 0, 100, nullptr, nullptr, 0, &dmg));
    EXPECT_EQ(dmg, 0);
    EXPECT_EQ(objs[s].hit_points, 500);
}

TEST_F(Damage, DamageStaysWithinItsBounds)
{
    player_state.difficulty[0] = 2;
    const ObjID t = Target(30000, 0x01);
    for (i32 i = 0; i < 200; ++i)
    {
        // The call is repeated because the result may vary between rolls; an attack value of 30000
        // would pass the cap of 2500 by far if it were not limited.
        const i32 d = resolve_attack_damage(t, 0x01, 30000, 20, 0, 100, nullptr, nullptr, 0);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 2500);
    }
}

TEST_F(Damage, AnObjectQueuedTwiceIsRemovedOnceAndIgnoredMeanwhile)
{
    player_state.difficulty[0] = 0;
    const ObjID t = Target(5, 0x01);
    append_destroyed_object(t);
    append_destroyed_object(t);
    // At difficulty 0 this hit would destroy the target, so the refusal and the unchanged 5 hit
    // points come from its being queued already.
    EXPECT_FALSE(attack_object(t, 0x01, 10, 0, 0, 0, 100, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(objs[t].hit_points, 5);
    flush_destroyed_objects();
    EXPECT_FALSE(objs[t].active);
    EXPECT_EQ(destroyed_obj_count, 0);
}

TEST_F(Damage, AFullQueueIsFlushedFirstExceptInsideAPhysicsStep)
{
    std::vector<ObjID> ids;
    for (i32 i = 0; i < MAX_DESTROYED_OBJS + 1; ++i)
        ids.push_back(create_object(0x080000 | (i % 2)));
    for (i32 i = 0; i < MAX_DESTROYED_OBJS; ++i)
        append_destroyed_object(ids[i]);
    destroy_in_physics_step = true;
    // Inside a physics step the full queue may not be flushed, so this object is dropped: the
    // count stays at the maximum and the first object stays active.
    append_destroyed_object(ids.back());
    destroy_in_physics_step = false;
    EXPECT_EQ(destroyed_obj_count, MAX_DESTROYED_OBJS);
    EXPECT_TRUE(objs[ids[0]].active);
    // Outside a step the same call flushes the whole queue first and then stores the new object,
    // which leaves a count of 1 with that object still active.
    append_destroyed_object(ids.back());
    EXPECT_EQ(destroyed_obj_count, 1);
    EXPECT_FALSE(objs[ids[0]].active);
    EXPECT_FALSE(objs[ids[MAX_DESTROYED_OBJS - 1]].active);
    EXPECT_TRUE(objs[ids.back()].active);
}

TEST_F(Damage, HitTableTakesAnEmptyEntryThenTheOldest)
{
    player_state.hardware_version[1] = 4;
    player_state.difficulty[0] = 1;
    ObjID ids[5];
    for (i32 i = 0; i < 5; ++i)
    {
        ids[i] = create_object(0x0E0000);
        // Far more than the damage dealt, so each object survives its hit and only the table
        // changes.
        objs[ids[i]].hit_points = 10000;
    }
    obj_common_props[triple_type_index(0x0E0000)].hit_points = 100;
    obj_common_props[triple_type_index(0x0E0000)].vulnerability = 0x01;
    // The first four hits fill entries 0 to 3. The fifth, at time 70, finds none empty and takes
    // the entry with the smallest time, 20, which is index 1 and not the first in the table.
    const u32 times[5] = {50, 20, 40, 60, 70};
    for (i32 i = 0; i < 5; ++i)
    {
        player_state.game_time = times[i];
        damage_object(ids[i], 90, 0x01, 0);
    }
    // The fifth replaced the second (the oldest).
    EXPECT_EQ(hit_entries[1].obj, ids[4]);
    // The category is measured against the type's 100 hit points, not the object's own 10000;
    // against those, 90 would be a slight hit.
    EXPECT_EQ(hit_entries[1].category, 3); // 90 of 100: above four fifths
    EXPECT_EQ(hit_entries[0].obj, ids[0]);
    EXPECT_EQ(hit_entries[2].obj, ids[2]);
    EXPECT_EQ(hit_entries[3].obj, ids[3]);
    EXPECT_TRUE(objs[ids[0]].flags & OBJ_FLAG_MARKED);
}

TEST_F(Damage, BreakableScreenBecomesABrokenScreenThatResets)
{
    install_object_animation_calls();
    const ObjID s = create_object(0x070006);
    objs[s].hit_points = 1;
    // The result says destroyed although the object stays active and unqueued, so a caller must
    // not take true to mean that the object is going away.
    EXPECT_TRUE(damage_object(s, 5, 0x01, 0));
    EXPECT_TRUE(objs[s].active);
    EXPECT_FALSE(destroyed_obj_queued(s));
    EXPECT_EQ(pending_hit_sound, 57);
    Class7Record* r = (Class7Record*)obj_class_record(s);
    EXPECT_EQ(r->w6, 4);
    EXPECT_EQ(r->d12, 27u);
    // Long enough for the broken picture to run out: w6 goes from 4 to 1, d12 from 27 to 30, and
    // the frame is back at 0.
    run_object_animations(128 * 4);
    EXPECT_EQ(r->w6, 1);
    EXPECT_EQ(r->d12, 30u);
    EXPECT_EQ(objs[s].frame, 0);
}

TEST_F(Damage, NoDamageFlagProtects)
{
    const ObjID t = Target(5, 0x01);
    // The damage class matches and 50 exceeds the 5 hit points, so this flag alone is what stops
    // the hit. It is or-ed in to keep the other flags.
    objs[t].flags |= OBJ_FLAG_NO_DAMAGE;
    EXPECT_FALSE(damage_object(t, 50, 0x01, 0));
    EXPECT_EQ(objs[t].hit_points, 5);
}
} // namespace

namespace
{
// A critter shot with an item of each kind: hit effect, then dying, the
// corpse and one removal.
TEST_F(Damage, CritterShotWithEachKindDiesThroughItsAnimation)
{
    install_object_animation_calls();
    const i32 critter = 0x0E0000;
    obj_common_props[triple_type_index(critter)].vulnerability = 0xFF;
    obj_common_props[triple_type_index(critter)].hit_points = 40;
    critter_props[0].b51[5] = 3; // dying animation: three frames
    critter_props[0].b51[8] = 20;
    const i32 sources[] = {0x000200, 0x000300, 0x000400, 0x000500, 0x010000, 0x030000};
    ammo_props[0].attack = {30, 2, 0x01, 1};
    explosive_props[0].attack = {30, 2, 0x01, 1};
    beam_gun_props[0].attack = {30, 2, 0x01, 1};
    beam_projectile_gun_props[0].attack = {30, 2, 0x01, 1};
    hand_to_hand_props[0].attack = {30, 2, 0x01, 1};
    hand_to_hand_props[2].attack = {30, 2, 0x01, 1};
    player_state.difficulty[0] = 0; // one hit destroys
    for (i32 source : sources)
    {
        const ObjID c = create_object(critter);
        objs[c].hit_points = 40;
        Place(c, 0x580, 0x580);
        // The same spot as the critter in another scale: 0x58000 / 65536 and 0x580 / 256 are both
        // 5.5 tiles.
        const fix at[3] = {0x58000, 0x58000, 0x4000};
        EXPECT_TRUE(attack_with_item(c, source, 100, at)) << std::hex << source;
        EXPECT_EQ(objs[c].hit_points, 0);
        Class14Record* r = (Class14Record*)obj_class_record(c);
        // The low four bits hold the critter's current animation, and 5 is the dying one, the same
        // index whose frame count was set above.
        EXPECT_EQ(r->b26[3] & 0xF, 5) << std::hex << source;
        EXPECT_FALSE(destroyed_obj_queued(c)); // the death animation removes it
        // The limit of ten calls lets the test fail instead of hanging if the animation does not
        // end.
        for (i32 tick = 0; tick < 10 && objs[c].active; ++tick)
            run_object_animations(20);
        EXPECT_FALSE(objs[c].active) << std::hex << source;
        EXPECT_EQ(destroyed_obj_count, 0);
    }
    // One kill counted for each of the six sources, so neither the hit nor the later removal
    // counts twice.
    EXPECT_EQ(player_state.stat_counters[0], 6u);
    EXPECT_EQ(attack_with_item(0, 0x010000, 100, nullptr), false);
    EXPECT_EQ(attack_with_item(create_object(critter), 0x050000, 100, nullptr), false); // not a weapon
}
} // namespace

namespace
{
TEST_F(Damage, PlayerProjectileHitsItsTargetOrWhatIsCloseInItsTile)
{
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    player_state.difficulty[0] = 2;
    beam_gun_props[0].attack = {0, 0, 0x01, 0}; // no damage, to count hits
    beam_gun_props[1].attack = {0, 0, 0x01, 0};
    // Both start at 0x280, where the shots are fired; only the second is moved, by 0x70 on each
    // axis, which keeps it inside tile 2.
    const ObjID near = Target(500, 0x01), far = Target(500, 0x01);
    Place(far, 0x2F0, 0x2F0); // same tile, far from the projectile
    auto Shot = [&](u8 type)
    {
        const ObjID s = create_object(MAKE_TRIPLE(2, 0, type));
        Class2Record* r = (Class2Record*)obj_class_record(s);
        // This field names the object that fired. Damage is dealt only when it is the player's,
        // which the last case shows by setting it to 0.
        r->w6 = (u16)p;
        r->d8 = 0;
        Place(s, 0x280, 0x280);
        return s;
    };
    ObjID s = Shot(0);
    projectile_collision(s, far);
    EXPECT_TRUE(destroyed_obj_queued(s));
    projectile_collision(s, far); // ended: once only
    flush_destroyed_objects();
    EXPECT_FALSE(objs[s].active);

    // Exploding among the objects of its tile: only the close one counts.
    player_state.hit_points = 100;
    beam_gun_props[0].attack = {40, 10, 0x01, 0};
    s = Shot(0);
    EXPECT_TRUE(end_projectile(s));
    // Ending a queued projectile again still returns true, so the result cannot tell a fresh
    // explosion from a repeated call.
    EXPECT_TRUE(end_projectile(s)); // already queued
    EXPECT_LT(objs[near].hit_points, 500);
    EXPECT_EQ(objs[far].hit_points, 500);
    flush_destroyed_objects();
    // A projectile of someone else deals no damage.
    const i16 before = objs[near].hit_points;
    s = Shot(0);
    ((Class2Record*)obj_class_record(s))->w6 = 0;
    end_projectile(s);
    EXPECT_EQ(objs[near].hit_points, before);
}
} // namespace
