// The player walking the demo level: key events become movement actions,
// the per-frame input reads them into the control bytes, and the game tick
// runs the physics driver on the real physics and the level's tile map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/support/demoProperties.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"
#include "tools/propwriter/propWriter.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/platform/input.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"

namespace
{
const char* const kActions[] = {"forward", "back",   "rotateleft", "rotateright", "jump",
                                "speed",   "thrust", "dive",       "eyeup",       "eyedown"};
const int kActionCount = sizeof kActions / sizeof kActions[0];
i32 s_tic;

struct PlayerWalkInterface : PlayerInterfaceNone
{
    void UpdatePlayerSpeedFactor() override { update_player_speed_factor(); }
};

class PlayerWalk : public ::testing::Test
{
protected:
    HostTablesSaver savedGame;
    WorldTablesSaver savedWorld;
    PlayerInterfaceTablesSaver savedPlayerInterface;

    void SetUp() override
    {
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        TypeProperties();
        // The game tick keeps the posture height word the walker reads.
        static PlayerWalkInterface s_interface;
        tarvo::Install(&s_interface);
        phys_set_terrain_query(&check_terrain_collision);
        physics_install_object_store_hooks();
        install_contact_handlers();
        physics_init();
        std::string why;
        const std::string level = LevelText();
        ASSERT_FALSE(level.empty()) << ZUL_DEMO_LEVEL1;
        ASSERT_TRUE(build_level(level, &why)) << why;
        ASSERT_EQ(place_new_player(), 0);
        me = (ObjID)player->player_obj;
        player->fatigue = 0;

        // Other tests of this program may have added some of them already.
        for (int i = 0; i < kActionCount; ++i)
            if (zulActions::FindAction(kActions[i]) < 0)
                zulActions::AddAction(zulActions::GetActionCount(), kActions[i]);
        zulActions::SetTicQuery([] { return s_tic; });
        zulActions::UnbindAll();
        for (int i = 0; i < kActionCount; ++i)
            zulActions::Bind(KeyOf(i), kActions[i], 0);
        for (actionState& s : zulActions::GetStates(0))
            s = actionState();
        loop_current = LOOP_NORMAL;
        run_toggle = 0;
        std::memset(latest_controls, 0, sizeof latest_controls);
        std::memset(mouse_controls, 0, sizeof mouse_controls);
        time_running = 1;
        physics_running = 1;
        safety_net = 0;
        paused = 0;
        game_time_counter_mark = game_tick_counter;
        Run(30); // settles on the floor
    }
    void TearDown() override
    {
        zulActions::UnbindAll();
        zulActions::SetTicQuery(nullptr);
        UninstallObjectSeams();
    }

    // Common properties given before the player is placed.
    virtual void TypeProperties() {}
    virtual std::string LevelText() { return zultest::SourceTreeText(ZUL_DEMO_LEVEL1); }
    static i32 KeyOf(int action) { return 400 + action; }
    static void Key(const char* name, bool down)
    {
        ++s_tic;
        for (int i = 0; i < kActionCount; ++i)
            if (std::strcmp(kActions[i], name) == 0)
                zulActions::ProcessKey(KeyOf(i), !down, 0, down ? ZUL_INPUT_KEY_DOWN : ZUL_INPUT_KEY_UP, 0);
    }
    // One frame and one game tick of 10 game units each.
    static void Run(i32 ticks)
    {
        for (i32 i = 0; i < ticks; i++)
        {
            ++s_tic;
            classic_input_step();
            game_tick_counter += 10;
            game_loop_tick();
        }
    }
    const ObjLoc& Loc() const { return objs[me].loc; }
    double X() const { return Loc().x / 256.0; }
    double Y() const { return Loc().y / 256.0; }
    // Height of the feet sphere's centre in tiles.
    double Z() const { return phys_state[phys_row_of(objs[me].ph)][2].pos / 65536.0; }
    i32 Heading() const { return Loc().heading; }

    // Holds a turn key until the heading byte is within 3 of the target.
    void TurnTo(i32 target)
    {
        for (i32 tries = 0; tries < 400; tries++)
        {
            const i32 diff = (i8)(u8)(target - Heading());
            if (std::abs(diff) <= 3)
                break;
            const char* key = diff > 0 ? "rotateright" : "rotateleft";
            Key(key, true);
            Run(1);
            Key(key, false);
        }
        Run(20);
    }
    // Walks forward for n ticks.
    void Walk(i32 ticks)
    {
        Key("forward", true);
        Run(ticks);
        Key("forward", false);
        Run(20);
    }

    ObjID me = 0;
};

TEST_F(PlayerWalk, TheNewPlayerStandsOnTheStartTile)
{
    EXPECT_EQ(Loc().x >> 8, 30);
    EXPECT_EQ(Loc().y >> 8, 22);
    EXPECT_EQ(Heading(), 0xC0);
    EXPECT_NEAR(Z(), 0.5, 0.05);
    const ObjLoc before = Loc();
    Run(100);
    EXPECT_EQ(Loc().x, before.x);
    EXPECT_EQ(Loc().y, before.y);
}

TEST_F(PlayerWalk, ForwardMovesThePlayerTheWayItFaces)
{
    Key("forward", true);
    Run(20);
    EXPECT_EQ((i8)player->move_state[1], 50);
    Key("forward", false);
    Run(20);
    EXPECT_EQ((i8)player->move_state[1], 0);
    EXPECT_LT(X(), 29.9);
    EXPECT_NEAR(Y(), 22.5, 0.05);
}

TEST_F(PlayerWalk, ThePlayerWalksThroughTheDoorwayAndStopsAtTheEastWall)
{
    TurnTo(0x40);
    EXPECT_NEAR(Y(), 22.5, 0.1);
    Walk(500);
    EXPECT_GT(X(), 44.2);
    EXPECT_LT(X(), 44.6);
    EXPECT_NEAR(Z(), 0.5, 0.05);
    // Pressing on does not take it through.
    Walk(100);
    EXPECT_LT(X(), 44.6);
}

// The two partner doors in the doorway east of the start, solid as in the
// demo package: closed they stop the player (who may slide along them);
// open (state 3) they let the player through.
TEST_F(PlayerWalk, ClosedDoorsStopThePlayerAndOpenOnesDoNot)
{
    ObjID doors[2] = {};
    i32 n = 0;
    for (ObjID id = 1; id < NUM_OBJECTS && n < 2; id++)
        if (objs[id].active && obj_triple(objs[id]) == 0x0A0000 && objs[id].loc.x >> 8 == 32)
            doors[n++] = id;
    ASSERT_EQ(n, 2);
    ObjCommonProps& p = obj_common_props[obj_type_index(objs[doors[0]])];
    p.flags = 0x0300;
    p.render_kind = 8;
    TurnTo(0x40);
    Walk(200);
    EXPECT_GT(X(), 31.8);
    EXPECT_LT(X(), 32.5);
    EXPECT_GT(Y(), 22);
    EXPECT_LT(Y(), 24);
    for (ObjID d : doors)
        objs[d].frame = 3;
    Walk(100);
    EXPECT_GT(X(), 34);
}

TEST_F(PlayerWalk, ThePlayerClimbsOntoTheRaisedFloorAndStopsAtItsFarWall)
{
    TurnTo(0x40);
    Walk(220);
    ASSERT_GT(X(), 37);
    ASSERT_LT(X(), 43);
    TurnTo(0x80);
    Walk(400);
    EXPECT_LT(Y(), 14.6);
    EXPECT_GT(Y(), 14.2);
    // Standing on floor height 2 (a quarter tile).
    EXPECT_NEAR(Z(), 0.75, 0.05);
}

// With time stopped the physics does not run: the movement bytes move the
// player directly.
TEST_F(PlayerWalk, TimeStoppedMovesThePlayerDirectly)
{
    static i32 s_forward;
    s_forward = 0;
    struct Direct : ObjectRenderNone
    {
        void MoveObjectDirect(ObjID, i32 control, i32 value) override
        {
            if (control == 1)
                s_forward += value;
        }
    } direct;
    tarvo::Install(&direct);
    time_running = 0;
    const ObjLoc before = Loc();
    Walk(10);
    EXPECT_EQ(Loc().x, before.x);
    EXPECT_EQ(s_forward, 10 * 50 * 16 / 100);
    time_running = 1;
    Walk(50);
    EXPECT_NE(Loc().x, before.x);
}
} // namespace

namespace
{
// The motion cursors' bytes reach the player like the keys' do.
TEST_F(PlayerWalk, TheMouseDriveMovesThePlayer)
{
    mouse_controls[MC_FORWARD] = 81;
    Run(30);
    mouse_controls[MC_FORWARD] = 0;
    Run(20);
    EXPECT_LT(X(), 29.5);
}

// A jump press stands a crouching player up with a small hop; it comes back
// to rest on the floor.
TEST_F(PlayerWalk, AJumpPressStandsThePlayerUp)
{
    player->move_state_2[0] = 1;
    Key("jump", true);
    Run(3);
    EXPECT_EQ(player->move_state_2[0], 0);
    Key("jump", false);
    Run(60);
    EXPECT_NEAR(Z(), 0.5, 0.05);
}

u32 Fnv(u32 h, const void* data, size_t size)
{
    const u8* p = (const u8*)data;
    for (size_t i = 0; i < size; i++)
    {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// A scripted game of 600 ticks: the same player record and body on every
// target.
TEST_F(PlayerWalk, AScriptedGameIsTheSameOnEveryTarget)
{
    struct Move
    {
        const char* key;
        i32 ticks;
    } script[] = {{"forward", 80}, {"rotateright", 25}, {"forward", 120}, {"speed", 0},    {"forward", 60},
                  {"jump", 4},     {"rotateleft", 40},  {"back", 70},     {"forward", 100}};
    i32 total = 0;
    for (const Move& m : script)
    {
        Key(m.key, true);
        Run(m.ticks);
        Key(m.key, false);
        total += m.ticks;
    }
    Run(600 - total);
    const i32 row = phys_row_of(objs[me].ph);
    u32 h = Fnv(2166136261u, &player_state, sizeof player_state);
    for (i32 d = 0; d < 6; d++)
    {
        h = Fnv(h, &phys_state[row][d].pos, sizeof(fix));
        h = Fnv(h, &phys_state[row][d].vel, sizeof(fix));
    }
    h = Fnv(h, &objs[me].loc, sizeof(ObjLoc));
    // Recorded on Linux (the player's ObjID follows the level's objects, the
    // message, the puzzles, the floor items, the elevator panel, keypads,
    // notes, the keypad beside the start with its two traps, the reader ware,
    // the wire puzzle panel with its two traps, the automap ware and the
    // voxel sculpture, the cyberspace terminal, the east door's lock
    // trigger and the second ammunition clip of level 1 included, and the
    // ware step keeps last_ware_tick); Windows must give the same bytes.
    EXPECT_EQ(h, 0xd3bb7100u) << std::hex << h << " at " << X() << "," << Y();
}
} // namespace

namespace
{
// Mouse look turns the body at once by the pointer's motion and moves the
// eye pitch, which the 3D view's copy follows (the camera adds that copy to
// the body's pitch); without it the motion is ignored.
TEST_F(PlayerWalk, MouseLookTurnsTheBodyAndPitchesTheEye)
{
    const i32 row = phys_row_of(objs[me].ph);
    const fix heading = phys_state[row][3].pos;
    ui_look_delta[0] = 100.0f;
    ui_look_delta[1] = 0;
    Run(1);
    EXPECT_EQ(phys_state[row][3].pos, heading); // mouse look is off
    mouse_look_active = true;
    player->view_pitch = 0;
    ui_look_delta[0] = 100.0f;
    ui_look_delta[1] = -50.0f;
    Run(1);
    mouse_look_active = false;
    EXPECT_LT(phys_state[row][3].pos, heading - 3000);
    EXPECT_EQ(player->view_pitch, -300);
    EXPECT_EQ(view_pitch_copy, 0x10000 - 300);
    EXPECT_EQ(ui_look_delta[0], 0.0f);
}

// The eye keys move the pitch the view shows, up to its limit.
TEST_F(PlayerWalk, TheEyeKeysTiltTheView)
{
    player->view_pitch = 0;
    set_view_pitch_copy(0);
    Key("eyeup", true);
    Run(60);
    Key("eyeup", false);
    EXPECT_EQ(player->view_pitch, 0x38E3);
    EXPECT_EQ(view_pitch_copy, 0x38E3);
    Key("eyedown", true);
    Run(2);
    Key("eyedown", false);
    EXPECT_LT(player->view_pitch, 0x38E3);
    EXPECT_EQ(view_pitch_copy, player->view_pitch);
}
} // namespace

namespace
{
bool s_remote_view;

// Looking through a remote view ends as soon as the player moves.
TEST_F(PlayerWalk, MovingEndsARemoteView)
{
    s_remote_view = true;
    struct RemoteView : ObjectRenderNone
    {
        bool ObjectViewActive() override { return s_remote_view; }
        void EndObjectView() override { s_remote_view = false; }
    } remote;
    tarvo::Install(&remote);
    Run(10);
    EXPECT_TRUE(s_remote_view);
    Key("forward", true);
    Run(2);
    Key("forward", false);
    EXPECT_FALSE(s_remote_view);
}
} // namespace

namespace
{
ObjID s_offered;

// Walking into a solid object in real space only bumps into it: nothing is
// offered to the inventory (one that would take anything is asked
// nothing), and the object stays where it stands and stops the player.
// Only cyberspace's contacts touch objects.
TEST_F(PlayerWalk, WalkingIntoAnObjectLeavesItWhereItStands)
{
    PlayerInterfaceTablesSaver savedInterface;
    ObjID crate = 0;
    for (ObjID id = 1; id < NUM_OBJECTS && !crate; id++)
        if (objs[id].active && obj_triple(objs[id]) == 0x070300)
            crate = id;
    ASSERT_NE(crate, 0);
    // The demo package's crate: solid, standing on the floor.
    ObjCommonProps& p = obj_common_props[obj_type_index(objs[crate])];
    p.flags = 0x0302;
    p.size = 48;
    p.render_kind = 1;
    // In the player's way, two tiles to the west.
    ObjLoc at = objs[crate].loc;
    at.x = (28 << 8) | 0x80;
    at.y = (22 << 8) | 0x80;
    ASSERT_EQ(move_object_to(crate, &at, false), 0);

    static struct : PlayerWalkInterface
    {
        u8 InventoryAddObject(ObjID id, bool, bool*) override
        {
            s_offered = id;
            return 1;
        }
    } s_interface2;
    tarvo::Install(&s_interface2);
    s_offered = 0;
    touch_last_obj = 0;
    Walk(150);
    EXPECT_EQ(s_offered, 0);
    EXPECT_EQ(objs[crate].loc.x, at.x);
    EXPECT_GT(X(), 28.75); // it stopped the player
}
} // namespace

namespace
{
// The player's type as the demo package describes it (the type line of
// properties.txt): the body the game makes for it must stand as a player
// does.
class DemoPlayer : public PlayerWalk
{
protected:
    void TypeProperties() override
    {
        ObjCommonProps& p = obj_common_props[triple_type_index(0x0E0006)];
        int lines = 0;
        for (const zultest::DemoTypeLine& t : zultest::DemoTypeLines(ZUL_DEMO_PROPERTIES))
        {
            if (t.triple != 0x0E0006)
                continue;
            ++lines;
            for (const auto& [field, v] : t.fields)
            {
                if (field == "mass")
                    p.mass = (i32)v;
                else if (field == "size")
                    p.size = (u8)v;
                else if (field == "physics_kind")
                    p.physics_kind = (u8)v;
            }
        }
        ASSERT_GT(lines, 0) << "no player type line";
        ASSERT_GT(p.mass, 0);
    }
    // Eye height above the start tile's floor (height 0), in tiles.
    double Eye() const
    {
        PhysState s;
        phys_get_state_k2(objs[me].ph, &s);
        return s.pos[2] / 65536.0;
    }
};

// At rest the feet barely press into the floor (the walker's spring holds
// the body's weight) and the eye is the standing height above the floor;
// on the raised floor a quarter tile higher.
TEST_F(DemoPlayer, StandsWithItsEyeAtStandingHeight)
{
    Run(100);
    EXPECT_NEAR(Z(), 0.36, 0.03);
    EXPECT_NEAR(Eye(), 0.72, 0.03);
    TurnTo(0x40);
    Walk(220);
    TurnTo(0x80);
    Walk(400);
    Run(100);
    EXPECT_NEAR(Eye(), 0.97, 0.03);
}

// Crouching and lying down lower the posture height word that the
// interface keeps each tick, which slows the walk; standing walks at full
// pace.
TEST_F(DemoPlayer, ACrouchedPlayerWalksSlowerThanAStandingOne)
{
    double walked[3];
    u16 height[3];
    for (u8 posture = 0; posture < 3; ++posture)
    {
        player->move_state_2[0] = posture;
        Run(60);
        height[posture] = player->move_field_2;
        const double x = X();
        Key("forward", true);
        Run(15);
        Key("forward", false);
        walked[posture] = x - X();
        Key("back", true);
        Run(15);
        Key("back", false);
        Run(40);
    }
    // Standing, the demo player's head is high enough for the full pace.
    EXPECT_GE(height[0], 0x4FE2);
    EXPECT_GT(walked[0], 0.5);
    for (int posture : {1, 2})
    {
        EXPECT_LT(height[posture], 0x4FE2) << posture;
        EXPECT_LT(walked[posture], walked[0] * 0.5) << posture;
    }
}

// The same player in cyberspace is a flyer of the same mass: a quarter
// second of thrust or of dive must leave it at a speed and a turn rate a
// player can steer (a flyer of unit mass reaches 45 tiles/s and 41 rad/s).
TEST_F(DemoPlayer, FliesAtASpeedAPlayerCanSteer)
{
    physics_init();
    player->cyber_integrity = 255; // no return to real space meanwhile
    level_map.cyberspace = 1;
    ObjLoc start = Loc();
    start.z = (u8)(start.z + 16);
    ASSERT_EQ(create_player_object(&start), 0);
    me = (ObjID)player->player_obj;
    const i32 row = phys_row_of(objs[me].ph);
    ASSERT_GE(row, 0);
    ASSERT_EQ(phys_params[row].w[PHYS_W_TAG], PHYS_TAG_FLYER);
    auto length = [&](int first, int count)
    {
        double sum = 0;
        for (int d = first; d < first + count; d++)
            sum += std::pow(phys_state[row][d].vel / 65536.0, 2);
        return std::sqrt(sum);
    };
    Key("thrust", true);
    Run(7);
    Key("thrust", false);
    EXPECT_GT(length(0, 3), 1.0);
    EXPECT_LT(length(0, 3), 6.0);
    Run(100);
    Key("dive", true);
    Run(7);
    Key("dive", false);
    // The body's turn rate is twice the quaternion's rate of change.
    EXPECT_GT(2 * length(3, 4), 1.0);
    EXPECT_LT(2 * length(3, 4), 8.0);
    level_map.cyberspace = 0;
}
} // namespace

namespace
{
// A fight on an open floor with every type as the demo package describes
// it (properties.txt through the property writer and the game's reader):
// the player at the start (30, 22) facing west, a crawler five tiles ahead.
class CrawlerFight : public PlayerWalk
{
protected:
    // The view's rays held on the target.
    struct Aim : ObjectRenderNone
    {
        bool ScreenPointToRay(i32 x, i32 y, fix out[3]) override { return AimAtTarget(x, y, out); }
    } aim;
    void TypeProperties() override
    {
        const std::vector<u8> bytes = zultest::DemoObjectProperties(ZUL_DEMO_PROPERTIES);
        parse_object_properties(bytes.data(), (i32)bytes.size());
    }
    std::string LevelText() override
    {
        std::string text;
        for (i32 y = 14; y <= 30; y++)
            text += "row " + std::to_string(y) + " " + std::string(16, '#') + std::string(32, '.') +
                    std::string(16, '#') + "\n";
        return text + "object 0x0E0100 25 22\n";
    }
    void SetUp() override
    {
        PlayerWalk::SetUp();
        for (ObjID id = 1; id < NUM_OBJECTS && !crawler; id++)
            if (objs[id].active && obj_triple(objs[id]) == 0x0E0100)
                crawler = id;
        ASSERT_NE(crawler, 0);
        // Its walking body, as a level load places it.
        const ObjLoc at = objs[crawler].loc;
        ASSERT_EQ(move_object_to(crawler, &at, true), 0);
        ASSERT_TRUE(obj_has_body(objs[crawler]));
        player->hit_points = 255;
        player->difficulty[0] = 2;
        player->quest_vars[15] = 2; // what a new game copies from the difficulty
        ai_running = 1;
        critters_pacifist = 0;
        crt_srand(1);
        reset_weapon_state();
        s_target = crawler;
        s_aim_low = 0;
        tarvo::Install(&aim);
    }
    // The view's ray through the pointer held on the target: from the
    // player's eye, as the view's rays start, to the target's body, or to
    // the point s_aim_low of its radius below the body's centre.
    static bool AimAtTarget(i32, i32, fix out[3])
    {
        const i32 me = objs[(ObjID)player->player_obj].ph, it = phys_row_of(objs[s_target].ph);
        if (phys_row_of(me) < 0 || it < 0)
            return false;
        PhysState eye = {};
        phys_get_state_k2(me, &eye);
        for (i32 i = 0; i < 3; i++)
            out[i] = phys_state[it][i].pos - eye.pos[i];
        out[2] -= (fix)(object_phys_radius(s_target) * s_aim_low);
        return true;
    }
    // Distance between the two in tiles.
    double Apart() const
    {
        return std::hypot((objs[crawler].loc.x - Loc().x) / 256.0, (objs[crawler].loc.y - Loc().y) / 256.0);
    }
    u8 CrawlerState() const { return critter_view(objs[crawler].specID).anim_state(); }

    static ObjID s_target;
    static double s_aim_low;
    ObjID crawler = 0;
};
ObjID CrawlerFight::s_target = 0;
double CrawlerFight::s_aim_low = 0;

TEST_F(CrawlerFight, ACrawlerThatSeesThePlayerChasesAndBitesIt)
{
    const double start = Apart();
    ASSERT_GT(start, 4.5);
    double nearest = start;
    for (i32 i = 0; i < 300 && player->hit_points == 255; i++)
    {
        Run(1);
        nearest = std::min(nearest, Apart());
    }
    const u8 mood = critter_view(objs[crawler].specID).mood();
    EXPECT_TRUE(mood == MOOD_HOSTILE || mood == MOOD_ATTACKING) << (int)mood;
    EXPECT_LT(nearest, 3.0) << "it did not come after the player"; // its reach: two whole tiles
    EXPECT_LT(player->hit_points, 255) << "it never hurt the player";
    EXPECT_GT(player->hit_points, 200) << "one bite is not lethal";
    // It stays on the player and bites again once its delay has passed.
    const u8 after_first = player->hit_points;
    Run(150);
    EXPECT_LT(player->hit_points, after_first);
}

// Either weapon of the demo, armed in the first slot and fired at the
// crawler as it comes, kills it: it dies and leaves the level.
TEST_F(CrawlerFight, ThePlayersWeaponsKillACrawler)
{
    struct Case
    {
        const char* name;
        WeaponSlot slot;
    } cases[] = {{"pistol", {0, 0, 12, 0, 0}}, {"pipe", {3, 0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        crawler = 0;
        SetUp();
        player->weapon_slots[0] = c.slot;
        player->current_weapon = 0;
        bool died = false;
        for (i32 i = 0; i < 400 && !died; i++)
        {
            fire_weapon(0, 0, true);
            Run(1);
            died = !objs[crawler].active || CrawlerState() == ANIM_DEAD;
        }
        EXPECT_TRUE(died);
        Run(100);
        EXPECT_FALSE(objs[crawler].active && obj_triple(objs[crawler]) == 0x0E0100)
            << "the dead crawler stays";
        EXPECT_GT(player->hit_points, 0);
    }
}

// A fight a player can follow: every pistol hit on the crawler makes a hit
// effect that stays for more than a tick, hits make it flinch (a spark drawn as a model, which
// needs no art of its own in the atlas), it has pain and death sounds of its
// own, and the dead crawler sinks through its death frames and leaves its
// corpse where it fell, holding its loot.
TEST_F(CrawlerFight, HitsShowAndAKillLeavesACorpse)
{
    const CritterType t = critter_type(0x0E0100);
    EXPECT_NE(t.pain_sound, 0);
    EXPECT_EQ(t.corpse, 0x0D0300u);
    // A sound of its own at death (0 is the first effect's, heard for much else).
    const u8 death = critter_props[class_type_index(0x0E0100)].b51[12];
    EXPECT_NE(death, 0xFF);
    EXPECT_NE(death, 0);
    player->weapon_slots[0] = {0, 0, 12, 0, 0};
    player->current_weapon = 0;
    auto effects = []
    {
        std::vector<ObjID> out;
        for (ObjID id = 1; id < NUM_OBJECTS; id++)
            if (objs[id].active && objs[id].obj_class == 11)
                out.push_back(id);
        return out;
    };
    i32 hits = 0, lasting = 0;
    bool died = false;
    for (i32 i = 0; i < 400 && !died; i++)
    {
        const i32 before = objs[crawler].hit_points;
        Run(1); // the crawler's body in the physics grid the ray reads
        fire_weapon(0, 0, true);
        died = CrawlerState() == ANIM_DEAD;
        if (died)
            break;
        if (objs[crawler].hit_points >= before)
            continue;
        hits++;
        const std::vector<ObjID> made = effects();
        ASSERT_FALSE(made.empty()) << "a hit shows nothing";
        const ObjCommonProps& p = obj_common_props[obj_type_index(objs[made[0]])];
        EXPECT_EQ(p.render_kind, 0);
        EXPECT_NE(p.b12, 0) << "drawn as the plain box";
        Run(1);
        for (ObjID id : made)
            lasting += objs[id].active && objs[id].obj_class == 11;
        Run(20);
    }
    ASSERT_TRUE(died);
    // A crawler that turns to the player may take the second dart full on
    // and die of it: one hit before the kill is enough to show the effects.
    EXPECT_GE(hits, 1);
    EXPECT_GT(lasting, 0) << "the hit effects are gone at once";
    // It sinks through its death frames before it leaves the level.
    i32 dying = 0;
    ObjLoc fell = objs[crawler].loc;
    while (dying < 200 && objs[crawler].active && obj_triple(objs[crawler]) == 0x0E0100)
    {
        fell = objs[crawler].loc;
        Run(1);
        dying++;
    }
    EXPECT_GT(dying, 3) << "it vanished at once";
    ObjID corpse = 0;
    for (ObjID id = 1; id < NUM_OBJECTS && !corpse; id++)
        if (objs[id].active && obj_triple(objs[id]) == 0x0D0300)
            corpse = id;
    ASSERT_NE(corpse, 0) << "the crawler left no corpse";
    EXPECT_LT(std::abs(objs[corpse].loc.x - fell.x), 0x100);
    EXPECT_LT(std::abs(objs[corpse].loc.y - fell.y), 0x100);
}

// A dart's spark shows where the dart lands on the crawler (pulled a little
// toward the player), ahead of the player: a spark made at the shot's start
// stood behind the player's eye, where the view never shows it.
TEST_F(CrawlerFight, ASparkShowsWhereTheDartLandsOnTheCrawler)
{
    Run(1); // the crawler's body in the physics grid the ray reads
    player->weapon_slots[0] = {0, 0, 12, 0, 0};
    player->current_weapon = 0;
    const i32 before = objs[crawler].hit_points;
    ASSERT_TRUE(fire_weapon(0, 0, true));
    ASSERT_LT(objs[crawler].hit_points, before) << "the dart missed";
    ObjID spark = 0;
    for (ObjID id = 1; id < NUM_OBJECTS && !spark; id++)
        if (objs[id].active && objs[id].obj_class == 11)
            spark = id;
    ASSERT_NE(spark, 0) << "a hit shows nothing";
    // Along the line from the player to the crawler, and across it, in tiles.
    const double cx = (objs[crawler].loc.x - Loc().x) / 256.0, cy = (objs[crawler].loc.y - Loc().y) / 256.0;
    const double sx = (objs[spark].loc.x - Loc().x) / 256.0, sy = (objs[spark].loc.y - Loc().y) / 256.0;
    const double apart = std::hypot(cx, cy);
    ASSERT_GT(apart, 3.0);
    const double along = (sx * cx + sy * cy) / apart, across = std::abs(sx * cy - sy * cx) / apart;
    EXPECT_GT(along, apart - 1.0) << "the spark is not at the crawler";
    EXPECT_LT(along, apart);
    EXPECT_LT(across, 0.5);
}

// A shot goes where the pointer is: with the pointer on the crawler's lower
// part the pistol hits it. A shot leaving from the body's centre along the
// eye's ray passed a head's height lower, into the floor.
TEST_F(CrawlerFight, APistolShotHitsTheCrawlerWhereThePointerIsOnIt)
{
    s_aim_low = 0.75;
    Run(1); // the crawler's body in the physics grid the ray reads
    const i32 before = objs[crawler].hit_points;
    player->weapon_slots[0] = {0, 0, 12, 0, 0};
    player->current_weapon = 0;
    ASSERT_TRUE(fire_weapon(0, 0, true));
    EXPECT_EQ(player->stat_counters[3], 1) << "the shot hit nothing";
    EXPECT_LT(objs[crawler].hit_points, before);
}
} // namespace

namespace
{
// The demo level as it is, with the crawler on its raised floor in the room
// east of the start and every type as the demo package describes it; both
// doors of the doorway stand open.
class DemoCrawler : public CrawlerFight
{
protected:
    std::string LevelText() override { return zultest::SourceTreeText(ZUL_DEMO_LEVEL1); }
    void SetUp() override
    {
        CrawlerFight::SetUp();
        for (ObjID id = 1; id < NUM_OBJECTS; id++)
            if (objs[id].active && obj_triple(objs[id]) == 0x0A0000)
                objs[id].frame = 3;
    }
    double CrawlerZ() const { return phys_state[phys_row_of(objs[crawler].ph)][2].pos / 65536.0; }
};

// A player who comes through the door and a few steps on into the room is
// noticed by the crawler, which comes down from its raised floor (a quarter
// tile high) and bites. Farther off, a calm crawler stands where it is.
TEST_F(DemoCrawler, ComesDownFromItsRaisedFloorToBiteAPlayerInTheRoom)
{
    const double up = CrawlerZ();
    TurnTo(0x40);
    Key("forward", true);
    for (i32 i = 0; i < 300 && X() < 34.5; i++)
        Run(1);
    Key("forward", false);
    Run(100);
    EXPECT_EQ(critter_view(objs[crawler].specID).mood(), MOOD_CALM) << "seven tiles off";
    Key("forward", true);
    for (i32 i = 0; i < 300 && X() < 37; i++)
        Run(1);
    Key("forward", false);
    double lowest = up;
    for (i32 i = 0; i < 1000 && player->hit_points == 255; i++)
    {
        Run(1);
        lowest = std::min(lowest, CrawlerZ());
    }
    EXPECT_LT(lowest, up - 0.2) << "it stayed on its raised floor";
    EXPECT_LT(player->hit_points, 255) << "it never bit the player";
}
} // namespace

// Whether a hit makes the crawler flinch is a roll per hit (its threshold of
// 160 in 255, more for harder hits), and a fight may end in two or three
// hits: over a few fights, from a fresh level each, hits make it flinch.
TEST_F(CrawlerFight, HitsMakeItFlinch)
{
    i32 pains = 0;
    for (i32 fight = 0; fight < 5 && pains == 0; fight++)
    {
        TearDown();
        crawler = 0;
        SetUp();
        player->weapon_slots[0] = {0, 0, 12, 0, 0};
        player->current_weapon = 0;
        for (i32 i = 0; i < 400 && CrawlerState() != ANIM_DEAD; i++)
        {
            const i32 before = objs[crawler].hit_points;
            Run(1);
            fire_weapon(0, 0, true);
            if (objs[crawler].hit_points < before && CrawlerState() == ANIM_PAIN)
                pains++;
            Run(20);
        }
    }
    EXPECT_GT(pains, 0) << "no hit made it flinch";
}
