// Pointer events through the real region tree drive the view's motion
// cursors: positions become mouse control bytes and cursor slots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/framework/actions.h"

#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"
#include "tests/source/tarvo/gamesys/throwHeldObjectDouble.h"

namespace
{
i32 s_cursor_shown;

// A pistol's world in real space, the game taking input: every point of
// the view looks along +x and nothing is drawn there; what it changes is
// put back when it goes.
struct PistolInRealSpace
{
    WorldTablesSaver savedWorld;
    // The view's rays straight ahead, and nothing to pick.
    struct Rays : ObjectRenderNone
    {
        bool ScreenPointToRay(i32, i32, fix out[3]) override
        {
            out[0] = 0x10000;
            out[1] = out[2] = 0;
            return true;
        }
    } rays;
    const PlayerRecord savedPlayer = player_state;
    const u8 savedRunning = time_running, savedCyber = level_map.cyberspace;
    const u32 savedRequests = game_request_flags;
    const GunProps savedGun = gun_props[0];

    PistolInRealSpace()
    {
        std::memset(&player_state, 0, sizeof player_state);
        level_map.cyberspace = 0;
        game_request_flags &= ~LOOP_NO_INPUT;
        gun_props[0] = {3, 0x01};
        tarvo::Install(&rays);
        time_running = 1;
        player_state.game_time = 1000;
        for (WeaponSlot& slot : player_state.weapon_slots)
            slot.subclass = 0xFF;
    }
    ~PistolInRealSpace()
    {
        player_state = savedPlayer;
        time_running = savedRunning;
        level_map.cyberspace = savedCyber;
        game_request_flags = savedRequests;
        gun_props[0] = savedGun;
    }
};

struct ViewMouseInterface : PlayerInterfaceNone
{
    void SetViewCursor(i32 slot) override { s_cursor_shown = slot; }
};

struct ViewMouse : ::testing::Test
{
    UiRegion root{}, view{};
    ViewMouseState state{0, 0, -1, 0, 0, 0, 0, nullptr};
    PlayerInterfaceTablesSaver savedInterface;
    WorldTablesSaver savedWorld;
    zulCvar* motion = nullptr;

    void SetUp() override
    {
        motion = Cvar_Find("ui_motion_cursors");
        if (!motion)
            motion = new zulCvar("ui_motion_cursors", "1", "", CVF_BOOL | CVF_ALLOCATED);
        motion->Set("1");
        UiRect r = {0, 0, 320, 200};
        create_region(nullptr, &root, &r, 0, 0, nullptr);
        // The view: 160 x 100 at (10, 20).
        UiRect v = {10, 20, 170, 120};
        create_region(&root, &view, &v, 1, 0, nullptr);
        i32 id;
        install_region_handler(&view, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &view_mouse_handler,
                               &state, &id);
        static ViewMouseInterface s_interface;
        tarvo::Install(&s_interface);
        std::memset(mouse_controls, 0, sizeof mouse_controls);
        motion_cursor_active = 0;
        mouse_look_active = false;
        view_button_grab = 0;
        s_cursor_shown = -1;
    }
    void TearDown() override
    {
        destroy_region(&view);
        destroy_region(&root);
        reset_mouse_limits();
    }
    // A pointer event at a classic position (y a multiple of 5, so the
    // layout units map back exactly).
    void Send(i32 x, i32 y, u16 action, u8 buttons)
    {
        UiEvent e = {};
        e.type = action == UI_MOUSE_MOTION ? UI_EVENT_MOUSE_MOTION : UI_EVENT_MOUSE_BUTTON;
        e.x = (i16)(x * 2);
        e.y = (i16)(y * 12 / 5);
        e.mouse.action = action;
        e.mouse.buttons = buttons;
        dispatch_event_to_region(&e, &root);
    }
    void HoldLeftAt(i32 x, i32 y)
    {
        Send(x, y, UI_MOUSE_PRESS(0), 1);
        Send(x, y, UI_MOUSE_MOTION, 1);
    }
};

TEST_F(ViewMouse, HeldPointerPositionsSteerThePlayer)
{
    struct Case
    {
        i32 x, y;
        i32 slot, sideways, forward, turn;
    } cases[] = {
        {90, 30, 13, 0, 81, 0},  // far up the middle: running forward
        {90, 70, 1, 0, 7, 0},    // a little up: walking
        {40, 50, 0, 0, 44, -50}, // up and left: forward turning left
        {150, 110, 6, 66, 0, 0}, // down and right while held: sidestep
        {90, 110, 5, 0, -22, 0}, // down the middle: backward
        {90, 85, 9, 0, 0, 0},    // the dead centre: nothing
        {160, 85, 10, 0, 0, 83}, // right of centre: turning on the spot
    };
    for (const Case& c : cases)
    {
        HoldLeftAt(c.x, c.y);
        Send(c.x, c.y, UI_MOUSE_MOTION, 1);
        EXPECT_EQ(s_cursor_shown, c.slot) << c.x << "," << c.y;
        EXPECT_EQ(mouse_controls[MC_SIDEWAYS], c.sideways) << c.x << "," << c.y;
        EXPECT_EQ(mouse_controls[MC_FORWARD], c.forward) << c.x << "," << c.y;
        EXPECT_EQ(mouse_controls[MC_TURN], c.turn) << c.x << "," << c.y;
        Send(c.x, c.y, UI_MOUSE_RELEASE(0), 0);
    }
}

TEST_F(ViewMouse, WithoutTheButtonTheCursorOnlyShowsTheWay)
{
    Send(90, 30, UI_MOUSE_MOTION, 0);
    EXPECT_EQ(s_cursor_shown, 13);
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
    // The first held move only arms the cursor.
    Send(90, 30, UI_MOUSE_PRESS(0), 1);
    Send(90, 30, UI_MOUSE_MOTION, 1);
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
    Send(90, 30, UI_MOUSE_MOTION, 1);
    EXPECT_EQ(mouse_controls[MC_FORWARD], 81);
    // A move outside the view (the handler holds the grab) stops the drive
    // and is not handled.
    UiEvent out = {};
    out.type = UI_EVENT_MOUSE_MOTION;
    out.x = 300;
    out.y = 190;
    out.mouse.action = UI_MOUSE_MOTION;
    out.mouse.buttons = 1;
    EXPECT_FALSE(view_mouse_handler(&out, &view, &state));
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
}

TEST_F(ViewMouse, PressingConfinesThePointerToTheViewUntilRelease)
{
    Send(90, 85, UI_MOUSE_PRESS(0), 1);
    EXPECT_EQ(ui_pointer_limits[0], view.layout.left);
    EXPECT_EQ(ui_pointer_limits[3], view.layout.bottom - 1);
    Send(90, 85, UI_MOUSE_RELEASE(0), 0);
    EXPECT_EQ(ui_pointer_limits[0], 0);
    EXPECT_EQ(ui_pointer_limits[1], ui_window_size[0] - 1);
}

TEST_F(ViewMouse, PlainCursorWithMotionCursorsOff)
{
    motion->Set("0");
    HoldLeftAt(90, 30);
    Send(90, 30, UI_MOUSE_MOTION, 1);
    EXPECT_EQ(s_cursor_shown, 9);
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
}

// A view one pixel wide or high has no room to steer in: no drive, and no
// division by its zero extents.
TEST_F(ViewMouse, ADegenerateViewGivesNoDrive)
{
    UiRegion thin{};
    UiRect t = {200, 20, 201, 21};
    create_region(&root, &thin, &t, 2, 0, nullptr);
    i32 cursor = -1;
    motion_cursor_active = 1;
    for (i32 x : {150, 200, 250})
        for (i32 y : {0, 20, 100})
        {
            EXPECT_FALSE(motion_cursor_drive((i16)x, (i16)y, &thin, true, &cursor)) << x << "," << y;
            EXPECT_EQ(mouse_controls[MC_TURN], 0);
        }
    destroy_region(&thin);
}
} // namespace

namespace
{
const char* s_message;

TEST(GammaStep, MovesWithinTheRangeAndSaysSo)
{
    zulCvar* g = Cvar_Find("gamma");
    if (!g)
        g = new zulCvar("gamma", "29", "", CVF_INT | CVF_ALLOCATED, 0.f, 99.f, true);
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char* text) override { s_message = text; }
    } s_interface2;
    tarvo::Install(&s_interface2);
    set_palette_brightness_callback([](i32) {});
    struct
    {
        const char* start;
        i32 step;
        i32 value;
        const char* message;
    } cases[] = {{"29", 1, 30, "Gamma Raised"},
                 {"29", -1, 28, "Gamma Lowered"},
                 {"99", 1, 99, "Gamma Maxed Out"},
                 {"0", -1, 0, "Gamma at Minimum"}};
    for (auto c : cases)
    {
        g->Set(c.start);
        s_message = nullptr;
        change_gamma_step(c.step);
        EXPECT_EQ(g->GetInt(), c.value) << c.start << " " << c.step;
        ASSERT_NE(s_message, nullptr);
        EXPECT_STREQ(s_message, c.message);
    }
}
} // namespace

namespace
{
UiCursor s_picture;
i32 s_thrown_strength = -1;

// Held objects ride the view's and the global cursor stacks; a right
// release throws (or, low in the view, drops) them and empties the cursor.
TEST_F(ViewMouse, AHeldObjectIsThrownOnARightRelease)
{
    UiFocusContext focus;
    UiCursor arrow{};
    init_focus_context(&focus, &root, &arrow);
    UiFocusContext* saved_focus = ui_current_focus;
    ui_current_focus = &focus;
    static struct : ViewMouseInterface
    {
        struct UiCursor* MakeObjectCursor(i16) override { return &s_picture; }
    } s_interface3;
    tarvo::Install(&s_interface3);
    throw_held_object_double = [](i32, i32, i32, i32, fix strength)
    {
        s_thrown_strength = strength;
        return 1;
    };
    // The view's bottom eighth starts at 20 + 100 * 7 / 8 = 107. A press at
    // -1 is one the view did not see: the release is the drag's start too,
    // whatever an earlier drag began with.
    struct
    {
        i32 down_y, up_y;
        fix strength;
    } cases[] = {{40, 50, 5 << 16}, {115, 115, 0}, {40, 115, 5 << 16}, {-1, 115, 0}, {115, 50, 5 << 16}};
    for (auto c : cases)
    {
        put_object_on_cursor(77);
        EXPECT_EQ(object_on_cursor, 77);
        EXPECT_EQ(focus.cursors.items[focus.cursors.count - 1], &s_picture);
        s_thrown_strength = -1;
        if (c.down_y >= 0)
            Send(90, c.down_y, UI_MOUSE_PRESS(1), 2);
        Send(90, c.up_y, UI_MOUSE_RELEASE(1), 0);
        EXPECT_EQ(s_thrown_strength, c.strength) << c.down_y << " " << c.up_y;
        EXPECT_EQ(object_on_cursor, 0);
        EXPECT_EQ(object_cursor_mode, 0);
        EXPECT_EQ(focus.cursors.count, 1);
    }
    // While the player may not move, the right button neither throws nor
    // drops.
    player_movement_lock = 1;
    put_object_on_cursor(77);
    s_thrown_strength = -1;
    Send(90, 40, UI_MOUSE_PRESS(1), 2);
    Send(90, 40, UI_MOUSE_RELEASE(1), 0);
    EXPECT_EQ(s_thrown_strength, -1);
    EXPECT_EQ(object_on_cursor, 77);
    player_movement_lock = 0;
    clear_object_on_cursor();
    // Without a picture the object is held all the same.
    static struct : ViewMouseInterface
    {
        struct UiCursor* MakeObjectCursor(i16) override { return nullptr; }
    } s_interface4;
    tarvo::Install(&s_interface4);
    put_object_on_cursor(78);
    EXPECT_EQ(object_on_cursor, 78);
    clear_object_on_cursor();
    ui_current_focus = saved_focus;
    free_focus_context(&focus);
}

// A right press and its release that both come before the tick (a quick
// click on a slow machine) fire the armed pistol once; a quick click that
// throws a held object fires nothing.
TEST_F(ViewMouse, AQuickRightClickFiresOnceAndAThrowFiresNothing)
{
    PistolInRealSpace world;
    throw_held_object_double = [](i32, i32, i32, i32, fix) { return 1; };
    static struct : ViewMouseInterface
    {
        struct UiCursor* MakeObjectCursor(i16) override { return &s_picture; }
    } s_interface5;
    tarvo::Install(&s_interface5);
    WeaponSlot& pistol = player_state.weapon_slots[0];
    pistol = {0, 0, 5, 0, 0};
    fire_and_pickup_actions();

    Send(90, 40, UI_MOUSE_PRESS(1), 2);
    Send(90, 40, UI_MOUSE_RELEASE(1), 0);
    fire_and_pickup_actions();
    EXPECT_EQ(pistol.ammo_or_heat, 4) << "the click was lost";
    player_state.game_time += 500;
    fire_and_pickup_actions();
    EXPECT_EQ(pistol.ammo_or_heat, 4) << "one click, one shot";

    put_object_on_cursor(77);
    Send(90, 40, UI_MOUSE_PRESS(1), 2);
    Send(90, 40, UI_MOUSE_RELEASE(1), 0);
    EXPECT_EQ(object_on_cursor, 0);
    player_state.game_time += 500;
    fire_and_pickup_actions();
    EXPECT_EQ(pistol.ammo_or_heat, 4) << "the throw fired too";
}
} // namespace

namespace
{
std::vector<std::pair<i32, i32>> s_uses;

// The pick-up key uses what lies under the pointer when it went down (the
// shell calls quick_pickup_at at the key's place among the input events),
// in the game view's modes only; the tick spends the press without a
// second use.
TEST_F(ViewMouse, TheQuickPickupUsesThePointAtTheKeysTime)
{
    UiFocusContext focus;
    UiCursor arrow{};
    init_focus_context(&focus, &root, &arrow);
    UiFocusContext* saved_focus = ui_current_focus;
    ui_current_focus = &focus;
    push_focus(&root, -1);
    struct Uses : ObjectInterfaceNone
    {
        void UseAtViewPoint(i32 x, i32 y) override { s_uses.push_back({x, y}); }
    } uses;
    tarvo::Install(&uses);
    loop_table_init();
    const i16 saved_loop = loop_current;
    const u8 saved_paused = paused;
    s_uses.clear();
    const float saved_pointer[2] = {ui_pointer[0], ui_pointer[1]};
    ui_pointer[0] = 40 * 2;
    ui_pointer[1] = 50 * 12 / 5;
    struct
    {
        i16 loop;
        u8 paused;
        size_t uses;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {8, 0, 0}, {9, 0, 0}, {0, 1, 0}};
    for (auto c : cases)
    {
        s_uses.clear();
        loop_current = c.loop;
        paused = c.paused;
        quick_pickup_at(1000);
        EXPECT_EQ(s_uses.size(), c.uses) << "mode " << c.loop << ", paused " << (int)c.paused;
    }
    loop_current = 0;
    paused = 0;
    s_uses.clear();
    quick_pickup_at(1000);
    EXPECT_EQ(s_uses, (std::vector<std::pair<i32, i32>>{{40, 50}}));

    if (zulActions::FindAction("+quickpickup") < 0)
        zulActions::AddAction(zulActions::GetActionCount(), "+quickpickup");
    const i32 id = zulActions::FindAction("+quickpickup");
    zulArray<actionState>& states = zulActions::GetStates(0);
    ASSERT_LT(id, (i32)states.Length());
    s_uses.clear();
    states[id].value = -1;
    fire_and_pickup_actions();
    EXPECT_TRUE(s_uses.empty());
    EXPECT_EQ(states[id].value, 0);

    ui_pointer[0] = saved_pointer[0];
    ui_pointer[1] = saved_pointer[1];
    loop_current = saved_loop;
    paused = saved_paused;
    ui_current_focus = saved_focus;
    free_focus_context(&focus);
}
} // namespace

namespace
{
// The fire action pulls the trigger on a fresh press and keeps the trigger
// held while the action is, but only with a weapon in hand; nothing fires
// while an object is held at the cursor. A pistol with ammunition shows
// each shot as a round gone, and fires only on a pulled trigger.
TEST(FireActions, AFreshPressPullsTheTrigger)
{
    PistolInRealSpace world;
    if (zulActions::FindAction("fire") < 0)
        zulActions::AddAction(zulActions::GetActionCount(), "fire");
    const i32 id = zulActions::FindAction("fire");
    zulArray<actionState>& states = zulActions::GetStates(0);
    ASSERT_LT(id, (i32)states.Length());
    WeaponSlot& pistol = player_state.weapon_slots[0];
    // Each press or hold comes well after the last shot's fire delay.
    auto later = [] { player_state.game_time += 500; };

    states[id].value = 0;
    fire_and_pickup_actions(); // let go of any earlier press
    states[id].value = 1;
    fire_and_pickup_actions(); // fresh, unarmed: the trigger finds no weapon
    EXPECT_EQ(fire_cursor_pushed, 0);
    pistol = {0, 0, 5, 0, 0};
    later();
    fire_and_pickup_actions(); // held with a weapon: the trigger stays held
    EXPECT_EQ(pistol.ammo_or_heat, 5) << "a held trigger fires no single shot";
    states[id].value = 0;
    fire_and_pickup_actions();
    states[id].value = 1;
    later();
    fire_and_pickup_actions(); // fresh: a shot
    EXPECT_EQ(pistol.ammo_or_heat, 4);
    EXPECT_EQ(fire_cursor_pushed, 1);
    later();
    fire_and_pickup_actions(); // held
    EXPECT_EQ(pistol.ammo_or_heat, 4);
    states[id].value = 0;
    fire_and_pickup_actions();
    EXPECT_EQ(fire_cursor_pushed, 0);
    object_on_cursor = 5;
    states[id].value = 1;
    later();
    fire_and_pickup_actions();
    EXPECT_EQ(pistol.ammo_or_heat, 4) << "an object at the cursor";
    object_on_cursor = 0;
    states[id].value = 0;
    fire_and_pickup_actions();
    reset_weapon_state();
}
} // namespace
