// The object passes of the game systems: class-2 objects whose time is up,
// the repeating triggers, the tile visit, the cyberspace guardian and the
// ambient checks (music, sounds, resting fixtures).
#include "objectTestSupport.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/worldPasses.h"

#include <vector>

namespace
{
class WorldPasses : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        reset_damage_state();
        player_state.game_time = 5000;
        repeating_trigger_time = 0;
        cyberspace_guardian = 0;
    }
    void TearDown() override
    {
        reset_damage_state();
        WorldTest::TearDown();
    }
};

TEST_F(WorldPasses, ClassTwoObjectsLeaveOnceTheirTimeIsUp)
{
    struct Case
    {
        u32 expiry;
        bool gone;
    } cases[] = {{4999, true}, {5000, false}, {6000, false}, {0, true}};
    std::vector<ObjID> ids;
    for (const Case& c : cases)
    {
        const ObjID id = create_object(MAKE_TRIPLE(2, 1, 0));
        ASSERT_NE(id, 0);
        Place(id, 0x1080, 0x1080);
        ((Class2Record*)obj_class_record(id))->d12 = c.expiry;
        ids.push_back(id);
    }
    const ObjID other = create_object(MAKE_TRIPLE(7, 3, 0));
    run_timed_objects();
    for (size_t i = 0; i < ids.size(); i++)
        EXPECT_EQ(!objs[ids[i]].active, cases[i].gone) << "expiry " << cases[i].expiry;
    EXPECT_TRUE(objs[other].active);
}

TEST_F(WorldPasses, RepeatingTriggersFireEveryFiveSeconds)
{
    const ObjID id = create_object(0x0C0009);
    ASSERT_NE(id, 0);
    TriggerRecord* t = (TriggerRecord*)obj_class_record(id);
    t->action_type = 4;
    t->condition = 0;
    t->operands[0] = QUEST_BIT | 60;
    t->operands[1] = 1;
    const u16 bit = QUEST_BIT | 60;
    run_repeating_triggers();
    EXPECT_NE(get_quest_value(bit), 0);
    EXPECT_EQ(repeating_trigger_time, 5000u + 1400);
    set_quest_value(bit, 0);
    player_state.game_time = 6400; // not past the next time yet
    run_repeating_triggers();
    EXPECT_EQ(get_quest_value(bit), 0);
    player_state.game_time = 6401;
    run_repeating_triggers();
    EXPECT_NE(get_quest_value(bit), 0);
}

TEST_F(WorldPasses, TheTileVisitSeesEveryObjectOnItAndNothingOffTheMap)
{
    const ObjID a = create_object(MAKE_TRIPLE(7, 3, 0)), b = create_object(MAKE_TRIPLE(7, 3, 0));
    Place(a, 0x1080, 0x1180);
    Place(b, 0x10C0, 0x1140);
    std::vector<ObjID> seen;
    auto collect = [](ObjID id, void* user) { static_cast<std::vector<ObjID>*>(user)->push_back(id); };
    for_each_object_on_tile(0x10, 0x11, collect, &seen);
    EXPECT_EQ(seen.size(), 2u);
    seen.clear();
    for_each_object_on_tile(-1, 0x11, collect, &seen);
    for_each_object_on_tile(0x10, 64, collect, &seen);
    EXPECT_TRUE(seen.empty());
}

TEST_F(WorldPasses, TheGuardianAppearsAtTheLastMarkerHostile)
{
    effect_timer = 1234;
    spawn_cyberspace_guardian(); // no marker: nothing but the timer
    EXPECT_EQ(effect_timer, 0u);
    EXPECT_EQ(cyberspace_guardian, 0);
    // New records enter the class list at its head: the marker made first
    // is the last in the list.
    const ObjID last = create_object(0x080504), first = create_object(0x080504);
    Place(first, 0x0580, 0x0580);
    Place(last, 0x0C80, 0x0D80);
    spawn_cyberspace_guardian();
    ASSERT_NE(cyberspace_guardian, 0);
    const ObjRecord& g = objs[cyberspace_guardian];
    EXPECT_EQ(obj_triple(g), 0x0E0305);
    EXPECT_EQ(g.loc.x >> 8, 0x0C);
    EXPECT_EQ(g.loc.y >> 8, 0x0D);
    EXPECT_EQ(CritterView{(Class14Record*)obj_class_record(cyberspace_guardian)}.mood(), 2);
}
} // namespace

namespace
{
// Once a second the critters and sound volumes near the player set the
// music's danger and countdown and the nearness value.
TEST_F(WorldPasses, AmbientChecksReadTheCrittersAndVolumesNearThePlayer)
{
    const ObjID me = create_object(0x0E0006);
    Place(me, 0x1480, 0x1480); // tile (20, 20)
    player_state.player_obj = (u16)me;
    player_state.level = 1;
    const u8 saved_music = music_on;
    music_on = 1;
    ambient_check_time = 0;
    ambient_danger_level = 0;

    const ObjID far = create_object(0x0E0200);     // 8 tiles east: out of reach
    const ObjID fierce = create_object(0x0E0101);  // 3 tiles east, not calm
    const ObjID volume = create_object(0x0C0104);  // a sound volume
    const ObjID outside = create_object(0x0C0104); // beyond the 14 x 14 tiles
    Place(far, 0x1C80, 0x1480);
    Place(fierce, 0x1780, 0x1480);
    Place(volume, 0x1A80, 0x1A80);
    Place(outside, 0x1B80, 0x1480);
    CritterView{(Class14Record*)obj_class_record(fierce)}.mood() = 1;
    ((TriggerRecord*)obj_class_record(volume))->operands[0] = 10;
    ((TriggerRecord*)obj_class_record(outside))->operands[0] = 90;

    run_ambient_checks();
    EXPECT_EQ(ambient_danger_level, 3);
    EXPECT_EQ(music_countdown, 100);
    EXPECT_EQ(ambient_proximity, 35);
    EXPECT_EQ(ambient_check_time, 5000u + 280);

    // Not again within the second; afterwards a calm critter leaves no
    // countdown.
    CritterView{(Class14Record*)obj_class_record(fierce)}.mood() = 0;
    player_state.game_time = 5280;
    run_ambient_checks();
    EXPECT_EQ(music_countdown, 100);
    player_state.game_time = 5281;
    run_ambient_checks();
    EXPECT_EQ(music_countdown, 0);
    EXPECT_EQ(ambient_proximity, 35);
    music_on = saved_music;
}
} // namespace

namespace
{
// Over many rolls a critter near enough makes its idle sound about one
// time in 16; one that has none, attacks, is dying or stands 5 tiles away
// never does.
TEST_F(WorldPasses, CritterIdleSoundsOneTimeIn16)
{
    const i32 triple = 0x0E0100;
    const ObjID c = create_object(triple);
    ASSERT_NE(c, 0);
    critter_props[class_type_index(triple)].b51[13] = 42;
    CritterView v{(Class14Record*)obj_class_record(c)};
    auto plays = [&](i32 distance)
    {
        i32 n = 0;
        for (i32 k = 0; k < 640; k++)
        {
            const i32 s = critter_idle_sound_due(c, distance);
            EXPECT_TRUE(s == -1 || s == 42);
            n += s == 42;
        }
        return n;
    };
    crt_srand(7);
    const i32 near = plays(4);
    EXPECT_GT(near, 15);
    EXPECT_LT(near, 70);
    EXPECT_EQ(plays(5), 0);
    v.mood() = 4;
    EXPECT_EQ(plays(1), 0);
    v.mood() = 2;
    v.anim() = (u8)(0x30 | 5); // dying (the high bits are tile marks)
    EXPECT_EQ(plays(1), 0);
    v.anim() = 3;
    critter_props[class_type_index(triple)].b51[13] = 0xFF;
    EXPECT_EQ(plays(1), 0);
    critter_props[class_type_index(triple)].b51[13] = 0;
}

// A fixture at rest starts its six-frame run again now and then; when the
// run has played, end callback 3 rests it again.
TEST_F(WorldPasses, RestingFixturesRunAgainAndRest)
{
    install_world_pass_calls();
    reset_object_animations();
    const ObjID me = create_object(0x0E0006);
    Place(me, 0x1480, 0x1480);
    player_state.player_obj = (u16)me;
    const ObjID fixture = create_object(0x070206), idle = create_object(0x070206);
    const ObjID other = create_object(0x070300);
    Place(fixture, 0x1580, 0x1480);
    Place(idle, 0x1680, 0x1480);
    Place(other, 0x1580, 0x1580);
    Class7Record* r = (Class7Record*)obj_class_record(fixture);
    Class7Record* busy = (Class7Record*)obj_class_record(idle);
    Class7Record* plain = (Class7Record*)obj_class_record(other);
    r->d12 = 246;
    busy->d12 = 63; // running: not restarted
    plain->d12 = 246;
    objs[fixture].frame = 2;
    crt_srand(3);
    i32 passes = 0;
    for (; passes < 200 && r->d12 == 246; passes++)
    {
        ambient_check_time = 0;
        run_ambient_checks();
    }
    ASSERT_LT(passes, 200);
    EXPECT_EQ(objs[fixture].frame, 0);
    EXPECT_EQ(r->w6, 6);
    EXPECT_EQ(r->d12, 63u);
    EXPECT_EQ(plain->d12, 246u); // another triple is never restarted
    EXPECT_EQ(busy->w6, 0);
    EXPECT_EQ(object_frame_count(fixture), 6);
    // Five frame times in it still runs; after the sixth it rests.
    run_object_animations(5 * 128);
    EXPECT_EQ(objs[fixture].frame, 5);
    EXPECT_EQ(r->d12, 63u);
    run_object_animations(128);
    EXPECT_EQ(objs[fixture].frame, 0);
    EXPECT_EQ(r->w6, 0);
    EXPECT_EQ(r->d12, 246u);
    EXPECT_EQ(object_anim_count, 0);
    // Called at a turn (not ended) the run is added again.
    gamesys_anim_end_callback(fixture, 0);
    EXPECT_EQ(object_anim_count, 1);
    reset_object_animations();
}
} // namespace
