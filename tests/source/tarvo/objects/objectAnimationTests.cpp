/*
 * Drives run_object_animations with chosen amounts of elapsed time and checks frames, list entries
 * and callbacks. Objects with an entry in object_anims step at that entry's speed, while effects,
 * critters and animated textures advance in the same call from their own properties. The fixture
 * builds a room, resets the animation and damage state and puts Record in callback slot 3, so
 * g_calls shows which callbacks ran and with what data. Objects must exist, and their type
 * properties must be set, before time is run.
 */
#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectUse.h"

namespace
{
std::vector<std::pair<ObjID, u64>> g_calls;
// Keeps the calls in order, so a test can check how often a callback ran as well as what it was
// given.
i32 Record(ObjID id, u64 data)
{
    g_calls.push_back({id, data});
    return 0;
}

class ObjectAnimation : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // This clears the whole map before opening tiles 1 to 20 both ways, so tile marks left by
        // an earlier test are gone.
        MakeRoom(1, 1, 20, 20);
        reset_object_animations();
        reset_damage_state();
        g_calls.clear();
        anim_end_callbacks[3] = &Record;
    }
    void TearDown() override
    {
        // The callback table is global; without this, a later test using slot 3 would still call
        // Record.
        anim_end_callbacks[3] = nullptr;
        WorldTest::TearDown();
    }
    // A class-7 screen with n frames.
    static ObjID Screen(i16 frames)
    {
        // The frame count comes from the object's own record, not from its type, so two screens
        // can differ in length.
        const ObjID id = create_object(0x070000);
        ((Class7Record*)obj_class_record(id))->w6 = (u16)frames;
        return id;
    }
};

TEST_F(ObjectAnimation, ForwardRunShowsEachFrameAndEndsOnceWithItsCallback)
{
    const ObjID s = Screen(4);
    ASSERT_EQ(add_object_animation(s, false, false, false, 128, 3, 77, ANIM_CALL_ON_REMOVE), 0);
    // At speed 128 a call with 128 moves one frame: 0 to 1, 2 and 3. Reaching the last frame does
    // not end the run; the fourth step does, keeping frame 3 on show, dropping the entry and
    // calling back.
    for (i32 i = 0; i < 3; ++i)
        run_object_animations(128);
    EXPECT_EQ(objs[s].frame, 3);
    EXPECT_EQ(object_anim_count, 1);
    EXPECT_TRUE(g_calls.empty());
    run_object_animations(128);
    EXPECT_EQ(objs[s].frame, 3);
    EXPECT_EQ(object_anim_count, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], std::make_pair(s, (u64)77));
    run_object_animations(128);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(ObjectAnimation, PingPongCallsAtEveryTurnAndNeverEnds)
{
    const ObjID s = Screen(3);
    add_object_animation(s, false, false, true, 100, 3, 0, ANIM_CALL_AT_TURN);
    // Counter units carry: 3 frames forwards, turn, back to 0, turn again.
    for (i32 i = 0; i < 12; ++i)
        run_object_animations(100);
    EXPECT_EQ(object_anim_count, 1);
    EXPECT_GE(g_calls.size(), 3u);
    for (auto& c : g_calls)
        EXPECT_EQ(c.second, 0u); // turn callbacks get no user data
}

TEST_F(ObjectAnimation, ReplacingKeepsThePlaceEvenInAFullListWhichRefusesNewEntries)
{
    const ObjID a = Screen(2), b = Screen(2);
    add_object_animation(a, true, false, false, 0, 0, 0, 0);
    add_object_animation(b, true, false, false, 0, 0, 0, 0);
    // Adding an animation for an object that already has one overwrites its entry, so a stays at
    // index 0 and the count stays 2.
    add_object_animation(a, false, true, false, 50, 0, 0, 0);
    EXPECT_EQ(object_anim_count, 2);
    EXPECT_EQ(object_anims[0].obj, a);
    EXPECT_EQ(object_anims[0].speed, 50);
    EXPECT_TRUE(object_animating_dir(a, 1));
    EXPECT_FALSE(object_animating_dir(b, 1));
    EXPECT_EQ(object_anims[1].speed, 128); // 0 means the default
    // a and b hold the first two places, so filling starts at 2. These ids need no real objects,
    // because no time is run while they are listed.
    for (i32 i = 2; i < MAX_ANIMATIONS; ++i)
        ASSERT_EQ(add_object_animation((ObjID)(500 + i), true, false, false, 0, 0, 0, 0), 0);
    EXPECT_EQ(add_object_animation(600, true, false, false, 0, 0, 0, 0), ANIM_LIST_FULL);
    // A full list still replaces an object's entry in place.
    EXPECT_EQ(add_object_animation(a, true, false, false, 60, 0, 0, 0), 0);
    EXPECT_EQ(object_anims[0].speed, 60);
    EXPECT_EQ(object_anim_count, MAX_ANIMATIONS);
    EXPECT_EQ(remove_object_animation(a), 0);
    // A second removal finds nothing and must leave the count alone, which is why it falls by only
    // one in total.
    EXPECT_EQ(remove_object_animation(a), ANIM_NO_ENTRY);
    EXPECT_EQ(object_anim_count, MAX_ANIMATIONS - 1);
}

TEST_F(ObjectAnimation, SavedCallbackOutsideTheTableIsNone)
{
    const ObjID s = Screen(2);
    add_object_animation(s, false, false, false, 10, 99, 0, ANIM_CALL_ON_REMOVE);
    EXPECT_EQ(remove_object_animation(s), 0); // no crash, nothing called
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObjectAnimation, ClosingDoorGetsItsRestStateBack)
{
    const ObjID d = create_object(0x0A0000);
    obj_common_props[triple_type_index(0x0A0000)].flags = PROP_FLAG_REST_STATE;
    // 0x280 is 2 * 256 + 128, the middle of tile 2, which lies inside the fixture's room.
    objs[d].loc = {0x280, 0x280, 0, 0, 0, 0};
    objs[d].frame = 2;
    objs[d].flags &= ~OBJ_FLAG_AT_REST;
    add_object_animation(d, false, true, false, 64, 0, 0, 0);
    // Five steps' worth of time is more than the two frames down to 0 need, so one call both
    // finishes the run and restores the rest flag.
    run_object_animations(64 * 5);
    EXPECT_EQ(objs[d].frame, 0);
    EXPECT_TRUE(objs[d].flags & OBJ_FLAG_AT_REST);
    EXPECT_EQ(object_anim_count, 0);
}

TEST_F(ObjectAnimation, EffectsLoopOrEndBySubclass)
{
    install_object_animation_calls();
    const i32 loop_triple = 0x0B0000, once_triple = 0x0B0100;
    // The two triples differ only in their middle byte, the subclass, and share frame count and
    // frame time, so a different ending can come only from the subclass.
    for (i32 t : {loop_triple, once_triple})
        obj_common_props[triple_type_index(t)].art = 3 << 12; // frames 0..3
    effect_props[class_type_index(loop_triple)].frame_time = 10;
    effect_props[class_type_index(once_triple)].frame_time = 10;
    const ObjID loop = create_object(loop_triple), once = create_object(once_triple);
    ((Class11Record*)obj_class_record(loop))->b6 = 1; // restarts at frame 1
    Place(loop, 0x280, 0x280);
    Place(once, 0x380, 0x380);
    // Three frame times of 10 bring both effects to their last frame in one call; the next 10
    // decide between restarting and removal.
    run_object_animations(30);
    EXPECT_EQ(objs[loop].frame, 3);
    EXPECT_EQ(objs[once].frame, 3);
    run_object_animations(10);
    EXPECT_TRUE(objs[loop].active);
    EXPECT_EQ(objs[loop].frame, 1);
    EXPECT_FALSE(objs[once].active); // queued and flushed by the same pass
}

TEST_F(ObjectAnimation, CritterTileMarksComeBackOff)
{
    const ObjID c = create_object(0x0E0000);
    objs[c].loc = {0x480, 0x580, 0, 0, 0, 0};
    // The mark is a three-bit number in bits 4 to 6, so 0x10 counts as 1. Unmarking must leave
    // this earlier mark standing instead of clearing the bits.
    level_tile(5, 5)->bytes[3] = 0x10; // already marked by someone else
    mark_tiles_around_object(c);
    EXPECT_EQ((level_tile(4, 5)->bytes[3] >> 4) & 7, 1);
    EXPECT_EQ((level_tile(4, 6)->bytes[3] >> 4) & 7, 1);
    EXPECT_EQ((level_tile(5, 6)->bytes[3] >> 4) & 7, 1);
    // Unmarking has to use the remembered tiles: working from the new position, around tile 9,
    // would leave the marks at 4 and 5 behind for good.
    objs[c].loc.x = 0x900; // marks stay where they were made
    unmark_tiles_around_object(c);
    for (auto [x, y] : {std::pair{4, 5}, {4, 6}, {5, 6}})
        EXPECT_EQ((level_tile(x, y)->bytes[3] >> 4) & 7, 0) << x << "," << y;
    EXPECT_EQ((level_tile(5, 5)->bytes[3] >> 4) & 7, 1);
}

// A living critter that is inactive (idle behaviour 2) or dormant holds
// its picture; a dying one plays its death whatever its flags say.
TEST_F(ObjectAnimation, InactiveAndDormantCrittersHoldTheirPicture)
{
    const i32 triple = 0x0E0000;
    CritterProps& cp = critter_props[class_type_index(triple)];
    cp.b51[3] = cp.b51[5] = 4; // frames of the idle and dying states
    cp.b51[8] = 10;            // frame time
    struct Case
    {
        const char* what;
        u8 state, idle;
        u16 flags;
        // The expected frame after one frame time of 10: 1 if the critter animates, 0 if it holds
        // its picture.
        u8 frame;
    } cases[] = {
        {"awake", 3, IDLE_STAND, 0, 1},
        {"inactive", 3, IDLE_INACTIVE, 0, 0},
        {"dormant", 3, IDLE_STAND, CRITTER_DORMANT, 0},
        {"dying while dormant", 5, IDLE_INACTIVE, CRITTER_DORMANT, 1},
    };
    for (const Case& k : cases)
    {
        const ObjID c = create_object(triple);
        Place(c, 0x480, 0x480);
        CritterView v{(Class14Record*)obj_class_record(c)};
        v.anim() = k.state;
        v.idle() = k.idle;
        v.flags() = k.flags;
        objs[c].frame = 0;
        // A leftover counter would shift the moment of the next frame, so both start at zero for
        // the single step below.
        objs[c].anim_counter = 0;
        run_object_animations(10);
        EXPECT_EQ(objs[c].frame, k.frame) << k.what;
        // Removed so that the next case runs with only its own critter.
        remove_object(c);
    }
}

TEST_F(ObjectAnimation, AnimatedTexturesStepLoopAndPingPong)
{
    struct Case
    {
        u8 flags;
        // Time is in steps of 10, the frame time set below. With flag 1, three steps reach frame
        // 3, the fourth turns and sets 0x80, three more return to 0, and the eighth turns again
        // and clears it.
        i32 elapsed;
        u8 frame, flags_after;
    } cases[] = {
        {0, 3 * 10, 3, 0},    // 0 -> 3
        {0, 4 * 10, 0, 0},    // wraps
        {1, 4 * 10, 3, 0x81}, // turns at the end, holding the last frame
        {1, 8 * 10, 0, 0x01}, // and again at the start
    };
    for (const Case& c : cases)
    {
        level_texture_anims[0] = {10, 0, 0, 4, c.flags};
        run_object_animations(c.elapsed);
        EXPECT_EQ(level_texture_anims[0].frame, c.frame) << (int)c.flags << " " << c.elapsed;
        EXPECT_EQ(level_texture_anims[0].flags, c.flags_after) << (int)c.flags << " " << c.elapsed;
    }
    // The animation groups are global and advance in every run, so the slot is emptied for later
    // tests.
    level_texture_anims[0] = {};
}
} // namespace

namespace
{
TEST_F(ObjectAnimation, AnimatedFixturesRestartFromTheirRecordsAndFlicker)
{
    install_object_use_calls();
    const ObjID s = Screen(3);
    Class7Record* r = (Class7Record*)obj_class_record(s);
    r->d8 = 2;           // loop
    // The callback value is the high half of this word: 0x00050000 >> 16 = 5.
    r->d12 = 0x00050000; // a flicker word: the step callback at every turn
    restart_object_animation(s);
    ASSERT_EQ(object_anim_count, 1);
    EXPECT_EQ(object_anims[0].flags & ANIM_LOOP, ANIM_LOOP);
    EXPECT_EQ(object_anims[0].callback_value, 5u);
    EXPECT_EQ(object_anims[0].callback_index, 3);
    // Without the high word nothing is called back.
    r->d12 = 0;
    // The record is read afresh on each restart, and the old entry is replaced rather than joined
    // by a second.
    restart_object_animation(s);
    EXPECT_EQ(object_anims[0].callback_value, 0u);
    EXPECT_EQ(object_anim_count, 1);
    // Other classes only lose their entry.
    const ObjID d = create_object(0x0A0000);
    add_object_animation(d, false, false, false, 0, 0, 0, 0);
    restart_object_animation(d);
    EXPECT_FALSE(object_animating_dir(d, 0));
}
} // namespace
