// The view's motion cursors from the package and the per-frame pointer
// pass through the real view regions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/viewCursors.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"
#include <optional>
#include "source/tarvo/neural/bind.h"

namespace
{
// Item k of a cursor resource is one 2 x 2 picture of colour base + k.
std::vector<std::string> Cursors(int count, int base)
{
    std::vector<std::string> items;
    for (int k = 0; k < count; ++k)
        items.push_back(hudtest::AnchoredBitmap(2, 2, std::string(4, (char)(base + k)), 1, 1, true));
    return items;
}

// The colour of the picture a slot shows, -1 for none.
int SlotColour(i32 slot)
{
    UiCursor* c = motion_cursor(slot);
    return c && c->bitmap && c->bitmap->bits ? c->bitmap->bits[0] : -1;
}

struct Seen
{
    int count = 0;
    UiEvent last{};
};
Seen s_seen;

bool Record(UiEvent* e, UiRegion*, void*)
{
    ++s_seen.count;
    s_seen.last = *e;
    return true;
}

class ViewCursors : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        savedInterface.emplace();
        savedWorld.emplace();
        fill_player_interface_hooks();
        savedMode = loop_current;
        UiRect r = {0, 0, 320, 200};
        create_region(nullptr, &root, &r, 0, 0, nullptr);
        // The normal view's region: 160 x 100 at (10, 20).
        UiRect v = {10, 20, 170, 120};
        create_region(&root, &game_view_region, &v, 1, 0, nullptr);
        init_focus_context(&focus, &root, &plain);
        savedFocus = ui_current_focus;
        ui_current_focus = &focus;
        s_seen = Seen{};
    }
    void TearDown() override
    {
        ui_current_focus = savedFocus;
        free_focus_context(&focus);
        destroy_region(&game_view_region);
        destroy_region(&root);
        loop_current = savedMode;
        savedInterface.reset();
        savedWorld.reset();
        ResCloseAllResFiles();
        load_motion_cursors(false); // no package now: every slot freed
        ui_button_state = 0;
        GameResFiles::TearDown();
    }
    void Package(int real, int cyber)
    {
        resw::Writer w;
        if (real)
            w.AddCompound(MOTION_CURSORS_REAL, 2, Cursors(real, 100));
        if (cyber)
            w.AddCompound(MOTION_CURSORS_CYBER, 2, Cursors(cyber, 150));
        Write("cursors.res", w);
        ASSERT_GE(ResOpenResFile("cursors.res", RES_OPEN_READ, true, false), 0);
    }
    // A button event at the pointer, as the window's input gives it.
    void Button(u16 action, u8 buttons)
    {
        ui_button_state = buttons;
        UiEvent e = {};
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.x = (i16)ui_pointer[0];
        e.y = (i16)ui_pointer[1];
        e.mouse.action = action;
        e.mouse.buttons = buttons;
        dispatch_event_to_region(&e, &root);
    }
    UiCursor* ViewBase() const
    {
        return game_view_region.cursors ? game_view_region.cursors->items[0] : nullptr;
    }
    // The pointer at a classic position, in the pointer's layout units.
    static void PointerAt(i32 x, i32 y)
    {
        ui_pointer[0] = (float)(x * 2);
        ui_pointer[1] = (float)(y * 12 / 5);
    }

    UiRegion root{};
    UiFocusContext focus{};
    UiFocusContext* savedFocus = nullptr;
    UiCursor plain{};
    std::optional<PlayerInterfaceTablesSaver> savedInterface;
    std::optional<WorldTablesSaver> savedWorld;
    i16 savedMode = -1;
};

TEST_F(ViewCursors, SlotsHoldTheirItemsInEachSpace)
{
    Package(10, 9);
    load_motion_cursors(false);
    // Rows 0, 4, 8, 12 by columns left, centre, right; column 3 is empty.
    const int real[16] = {2, 1, 3, -1, 6, 8, 7, -1, 4, 0, 5, -1, 2, 9, 3, -1};
    for (i32 slot = 0; slot < 16; ++slot)
        EXPECT_EQ(SlotColour(slot), real[slot] < 0 ? -1 : 100 + real[slot]) << slot;
    load_motion_cursors(true);
    for (i32 slot = 0; slot < 16; ++slot)
        EXPECT_EQ(SlotColour(slot), slot < 9 ? 150 + slot : -1) << slot;
    EXPECT_EQ(motion_cursor(-1), nullptr);
    EXPECT_EQ(motion_cursor(16), nullptr);
}

TEST_F(ViewCursors, AMissingPictureLeavesItsSlotEmptyWithAWarning)
{
    // Items 0..4 only: slots naming items 5..9 stay empty; no resource 1364.
    Package(5, 0);
    load_motion_cursors(false);
    EXPECT_EQ(SlotColour(9), 100);
    EXPECT_EQ(SlotColour(13), -1);
    EXPECT_EQ(SlotColour(4), -1);
    EXPECT_NE(app.warnings.find("1362"), std::string::npos);
    load_motion_cursors(true);
    for (i32 slot = 0; slot < 16; ++slot)
        EXPECT_EQ(SlotColour(slot), -1);
    EXPECT_NE(app.warnings.find("1364"), std::string::npos);
}

// The engine's own cursor is off while the game runs: off the view (the
// HUD, the panels) the game screen's default cursor must show a picture,
// the plain arrow (real-space item 9), in cyberspace too.
TEST_F(ViewCursors, TheHudShowsThePlainPointer)
{
    Package(10, 9);
    focus.cursors.items[0] = &game_screen_default_cursor;
    for (bool cyberspace : {false, true})
    {
        load_motion_cursors(cyberspace);
        PointerAt(5, 180); // below the view, on the root
        ASSERT_TRUE(refresh_cursor() == UI_OK) << cyberspace;
        ASSERT_EQ(ui_cursor_choice, &game_screen_default_cursor) << cyberspace;
        ASSERT_NE(ui_cursor_choice->bitmap, nullptr) << cyberspace;
        EXPECT_EQ(ui_cursor_choice->bitmap->bits[0], 109) << cyberspace;
        EXPECT_EQ(ui_cursor_choice->hotspot, 1u | (1u << 16)) << "the picture's anchor";
    }
    ResCloseAllResFiles();
    load_motion_cursors(false);
    EXPECT_EQ(game_screen_default_cursor.bitmap, nullptr) << "freed with the art";
}

TEST_F(ViewCursors, TheCurrentViewShowsTheSlotAsked)
{
    Package(10, 0);
    load_motion_cursors(false);
    loop_current = 0;
    set_view_cursor(13);
    EXPECT_EQ(ViewBase(), motion_cursor(13));
    set_view_cursor(3); // no cursor in column 3: the plain pointer
    EXPECT_EQ(ViewBase(), nullptr);
    set_view_cursor(9);
    // The automap has no 3D view: nothing changes.
    loop_current = 8;
    set_view_cursor(13);
    EXPECT_EQ(ViewBase(), motion_cursor(9));
}

TEST_F(ViewCursors, PointsAreMeasuredInTheCurrentModesView)
{
    // The full-screen root (a handler installed there last) is not the
    // normal view's: a click's place across the view follows the mode.
    UiRegion whole{};
    UiRect r = {0, 0, 320, 200};
    create_region(nullptr, &whole, &r, 0, 0, nullptr);
    ViewMouseState state{0, 0, -1, 0, 0, 0, 0, nullptr};
    i32 id;
    install_region_handler(&whole, UI_EVENT_MOUSE_BUTTON, &view_mouse_handler, &state, &id);
    loop_current = 0;
    fix u = 0, v = 0;
    ASSERT_TRUE(view_point_fraction(90, 70, &u, &v));
    EXPECT_EQ(u, 0x8000);
    EXPECT_EQ(v, 0x8000);
    EXPECT_FALSE(view_point_fraction(5, 5, &u, &v));
    loop_current = 8;
    EXPECT_FALSE(view_point_fraction(90, 70, &u, &v));
    destroy_region(&whole);
}

TEST_F(ViewCursors, EveryFrameTheViewGetsAMoveAtThePointer)
{
    i32 id;
    install_region_handler(&game_view_region, UI_EVENT_MOUSE_MOTION, &Record, nullptr, &id);
    PointerAt(90, 70);
    ui_button_state = 1;
    for (i16 mode : {0, 2, 3, 5})
    {
        loop_current = mode;
        s_seen = Seen{};
        view_mouse_tick();
        ASSERT_EQ(s_seen.count, 1) << mode;
        EXPECT_EQ(s_seen.last.mouse.action, UI_MOUSE_MOTION);
        EXPECT_EQ(s_seen.last.mouse.buttons, 1);
        EXPECT_EQ(s_seen.last.x, 90);
        EXPECT_EQ(s_seen.last.y, 70);
    }
    // Outside the view the handler still hears it (it stops the drive).
    PointerAt(300, 180);
    s_seen = Seen{};
    view_mouse_tick();
    EXPECT_EQ(s_seen.count, 1);
    // No view in the cutscene, automap and menus.
    for (i16 mode : {4, 6, 8, 9, -1})
    {
        loop_current = mode;
        s_seen = Seen{};
        view_mouse_tick();
        EXPECT_EQ(s_seen.count, 0) << mode;
    }
}

TEST_F(ViewCursors, AHeldButtonStandingStillKeepsThePlayerWalking)
{
    Package(10, 0);
    load_motion_cursors(false);
    zulCvar* motion = Cvar_Find("ui_motion_cursors");
    if (!motion)
        motion = new zulCvar("ui_motion_cursors", "1", "", CVF_BOOL | CVF_ALLOCATED);
    motion->Set("1");
    mouse_look_active = false;
    motion_cursor_active = 0;
    ViewMouseState state{0, 0, -1, 0, 0, 0, 0, nullptr};
    i32 id;
    install_region_handler(&game_view_region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION,
                           &view_mouse_handler, &state, &id);
    loop_current = 0;
    // The left button goes down far up the middle of the view, then the
    // pointer does not move: only the frames' moves run the handler.
    PointerAt(90, 30);
    Button(UI_MOUSE_PRESS(0), 1);
    std::memset(mouse_controls, 0, sizeof mouse_controls);
    view_mouse_tick(); // arms the cursor
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
    view_mouse_tick();
    EXPECT_EQ(mouse_controls[MC_FORWARD], 81);
    EXPECT_EQ(ViewBase(), motion_cursor(13));
    std::memset(mouse_controls, 0, sizeof mouse_controls);
    view_mouse_tick();
    EXPECT_EQ(mouse_controls[MC_FORWARD], 81);
    // Released: the cursor shows the way, the player stops.
    Button(UI_MOUSE_RELEASE(0), 0);
    view_mouse_tick();
    EXPECT_EQ(mouse_controls[MC_FORWARD], 0);
    EXPECT_EQ(ViewBase(), motion_cursor(13));
    // The centre below shows slot 9 (item 0).
    PointerAt(90, 85);
    view_mouse_tick();
    EXPECT_EQ(ViewBase(), motion_cursor(9));
    reset_mouse_limits();
    view_button_grab = 0;
}
} // namespace
