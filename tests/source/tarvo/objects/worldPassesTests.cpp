// The object passes of the game systems: class-2 objects whose time is up,
// the repeating triggers, the tile visit and the cyberspace guardian.
#include "objectTestSupport.h"
#include "source/tarvo/aiphys/critters/critterAi.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/objects/damage.h"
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
