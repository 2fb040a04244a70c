#include "mapFixture.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "objectTestSupport.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/viewEffects.h"
#include <set>
#include <vector>

namespace
{
class ViewEffectsTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        render_extra_flags = 0;
        view_effects = {};
        view_sequence_state = 0;
        game_over_switch = 0;
        crt_srand(99);
        vd::cInterpolation->Start(); // the revival snaps the view to the player
    }
    void TearDown() override
    {
        render_extra_flags = 0;
        view_sequence_state = 0;
        loop_requested = 0;
        game_request_flags = 0;
        vd::cInterpolation->Shutdown();
        WorldTest::TearDown();
    }
    std::vector<u8> canvas = std::vector<u8>(64 * 40);
    void Frame() { draw_view_effect_canvas(canvas.data(), 64, 40); }
};

TEST_F(ViewEffectsTest, DamageStaticDecaysAndAWeakerHitChangesNothing)
{
    start_damage_static(1, 40);
    EXPECT_EQ(view_effects.colour_base, 51);
    start_damage_static(0, 30); // weaker: ignored
    EXPECT_EQ(view_effects.colour_base, 51);
    EXPECT_EQ(view_effects.strength, 40);
    Frame();
    EXPECT_EQ(view_effects.strength, 10);
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, VIEW_EFFECT_STATIC);
    for (u8 p : canvas)
        EXPECT_TRUE(p == 0 || (p >= 51 && p <= 58));
    Frame();
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 0u);
    start_damage_static(2, 3); // at least 10
    EXPECT_EQ(view_effects.strength, 10);
}

TEST_F(ViewEffectsTest, FullNoiseUsesColoursTwentyEightToThirtyOne)
{
    render_extra_flags = VIEW_EFFECT_NOISE;
    Frame();
    std::set<u8> seen(canvas.begin(), canvas.end());
    EXPECT_EQ(seen, (std::set<u8>{28, 29, 30, 31}));
}

TEST_F(ViewEffectsTest, NoisePicturesRepeatWithTheSeedWhereverTheyLie)
{
    std::vector<u8> a(NOISE_BITMAP_SIZE * NOISE_BITMAP_SIZE), b(a.size() + 7);
    crt_srand(5);
    noise_fill(a.data(), NOISE_BITMAP_SIZE, NOISE_BITMAP_SIZE);
    crt_srand(5);
    noise_fill(b.data() + 7, NOISE_BITMAP_SIZE, NOISE_BITMAP_SIZE);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin() + 7));
    EXPECT_GT(std::count(a.begin(), a.end(), 0), 0);
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](u8 p) { return p >= 214 && p <= 221; }), 0);
}

TEST_F(ViewEffectsTest, CustomDrawShowsColourOrNoiseInsteadOfTheScene)
{
    view_effects.custom_colour = 48;
    render_extra_flags = VIEW_CUSTOM_COLOUR_ONCE;
    Frame();
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 48), (long)canvas.size());
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, 0u); // one frame only
    render_extra_flags = VIEW_CUSTOM_COLOUR;
    Frame();
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, VIEW_CUSTOM_COLOUR);
}

// The death sequence: 32 frames of growing static, noise from frame 26,
// then the end of the game when no revival machine works.
TEST_F(ViewEffectsTest, DeathSequenceEndsTheGameWithoutARevivalMachine)
{
    player_state.hit_points = 10;
    player_state.difficulty[0] = 3;
    ASSERT_TRUE(take_player_damage(50, 0, 0));
    ASSERT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH);
    std::vector<u8> frames;
    for (i32 i = 0; i < 31; ++i)
    {
        step_view_sequence(0);
        frames.push_back(view_effects.strength);
        if (i == 24)
            EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, 0u);
    }
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, VIEW_CUSTOM_NOISE);
    EXPECT_EQ(frames[0], 24);
    EXPECT_EQ(frames[30], 144);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH | 31);
    for (amap_view& v : level_state.views)
        v.active = 1;
    step_view_sequence(0);
    EXPECT_EQ(view_sequence_state, 0);
    EXPECT_EQ(loop_requested, 6);
    for (const amap_view& v : level_state.views)
        EXPECT_EQ(v.active, 0) << "the game is over: the map views are closed";
}

// A revival machine brings the player back: the revival text starts over a
// black screen, and an elevator door standing open on the player's tile
// shuts, while one on the move is left to its animation.
TEST_F(ViewEffectsTest, RevivalShutsTheElevatorDoorOnThePlayersTile)
{
    MakeRoom(1, 1, 10, 10);
    reset_object_animations();
    const ObjID me = create_object(0x0E0006);
    player_state.player_obj = (u16)me;
    Place(me, 0x380, 0x380);
    const ObjID machine = create_object(0x0C0003);
    ASSERT_GT(machine, 0);
    Place(machine, 0x380, 0x380); // the player wakes at the machine
    SetTypeFlags(0x0A0000, 0x4);  // an elevator's door
    struct Case
    {
        bool moving;
        u8 frame_after;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 2}})
    {
        const ObjID door = create_object(0x0A0000);
        Place(door, 0x3F0, 0x380);
        objs[door].frame = 2;
        if (c.moving)
            ASSERT_EQ(add_object_animation(door, false, true, false, 0, 0, 0, 0), 0);
        view_sequence_state = VIEW_SEQUENCE_DEATH | 31;
        level_state.views[0].active = 1;
        step_view_sequence(500);
        EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_REVIVAL) << c.moving;
        EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, VIEW_CUSTOM_COLOUR);
        EXPECT_EQ(view_effects.custom_colour, 0);
        EXPECT_EQ(objs[door].frame, c.frame_after) << c.moving;
        EXPECT_EQ(level_state.views[0].active, 1) << "a revival keeps the map views";
        remove_object_animation(door);
        remove_object(door);
    }
    // The screen clears at the sixteenth step of 64 units, the text ends at
    // the twenty-fourth.
    view_sequence_last_step = 0;
    step_view_sequence(64 * 16);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_REVIVAL | 16);
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, 0u);
    music_on = 1;
    music_countdown = 0;
    step_view_sequence(64 * 24);
    EXPECT_EQ(view_sequence_state, 0);
    EXPECT_EQ(music_countdown, 1); // the level's music starts again
    music_on = 0;
    music_countdown = 0;
}

// The revived player wakes with full hit points and can be hurt again. A
// machine that does nothing to the player's place has the body carried to
// its tile; one whose action teleports the player leaves it where it sent.
TEST_F(ViewEffectsTest, RevivedPlayerWakesWholeAtTheMachine)
{
    MakeRoom(1, 1, 10, 10);
    reset_object_animations();
    const ObjID me = create_object(0x0E0006);
    player_state.player_obj = (u16)me;
    player_state.difficulty[0] = 3;
    const ObjID machine = create_object(0x0C0003);
    ASSERT_GT(machine, 0);
    Place(machine, 0x7A0, 0x640);
    // The player always has a body; here a stand-in handle.
    struct StandInBody : ObjectPhysicsDriverNone
    {
        i32 CreateObjectBody(ObjID, const PhysState*) override { return 1; }
    } standIn;
    tarvo::Install(&standIn);
    struct Case
    {
        u8 action;
        u32 x, y;
        i32 tile_x, tile_y;
    };
    for (const Case& c : {Case{0, 0, 0, 7, 6}, Case{1, 4, 8, 4, 8}})
    {
        TriggerRecord* r = static_cast<TriggerRecord*>(obj_class_record(machine));
        r->action_type = c.action;
        r->operands[0] = c.x;
        r->operands[1] = c.y;
        r->operands[2] = 0x4000; // height kept
        r->operands[3] = 0x1000; // this level
        Place(me, 0x280, 0x280);
        player_state.hit_points = 10;
        ASSERT_TRUE(take_player_damage(50, 0, 0));
        for (i32 i = 0; i < 32; ++i)
            step_view_sequence(0);
        ASSERT_EQ(view_sequence_state, VIEW_SEQUENCE_REVIVAL) << (int)c.action;
        EXPECT_EQ(player_state.hit_points, 255) << (int)c.action;
        EXPECT_EQ(objs[me].loc.x >> 8, c.tile_x) << (int)c.action;
        EXPECT_EQ(objs[me].loc.y >> 8, c.tile_y) << (int)c.action;
        view_sequence_last_step = 0;
        step_view_sequence(64 * 24);
        ASSERT_EQ(view_sequence_state, 0);
        EXPECT_FALSE(take_player_damage(20, 0, 0));
        EXPECT_EQ(player_state.hit_points, 235) << "a hit after the revival hurts";
        render_extra_flags = 0;
        view_effects = {};
    }
}
} // namespace
