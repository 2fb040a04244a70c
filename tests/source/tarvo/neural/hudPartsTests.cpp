#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/enhanced/menu/menuPages.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/utils/uiScale.h"
#include "zulEngine/source/framework/actions.h"
#include "source/tarvo/neural/hud/hudFrames.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/sideIcons.h"
#include "source/tarvo/neural/hud/vitals.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiValues.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
// The cyberspace flag the code reads is the level map's.
u8& g_cyber = level_map.cyberspace;
u32 g_now = 0;
u32 Now()
{
    return g_now;
}

std::string Solid(int w, int h, int colour)
{
    return hudtest::AnchoredBitmap(w, h, std::string((size_t)(w * h), (char)colour), 0, 0, false);
}

class HudParts : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // Vitals: segments 7..10 in colours 20..23; icons 11..19 as 2 x 2
        // blocks of colour 30 + item.
        // Item 27 is the inventory's page-button frame, drawn on entering
        // the full-screen view.
        std::vector<std::string> art(28, Solid(1, 1, 1));
        for (int i = 7; i <= 10; ++i)
            art[(size_t)i] = Solid(4, 9, 13 + i);
        for (int i = 11; i <= 19; ++i)
            art[(size_t)i] = Solid(2, 2, 30 + i);
        w.AddCompound(601, 2, art);
        // Side icons: empty slot colour 60, icon r off 61 + 2r, on 62 + 2r.
        std::vector<std::string> icons;
        for (int i = 0; i <= 20; ++i)
            icons.push_back(Solid(15, 15, 60 + i));
        w.AddCompound(1360, 2, icons);
        std::vector<std::string> s86c(80, std::string("x\0", 2));
        w.AddCompound(0x86C, 1, s86c);
        // The HUD frames: 1362 items 0, 10, 11 and 1363 items 0, 2, each of
        // its own width.
        std::vector<std::string> frames1362(12, Solid(1, 1, 1));
        frames1362[0] = Solid(3, 2, 70);
        frames1362[10] = Solid(7, 2, 71);
        frames1362[11] = Solid(6, 2, 72);
        w.AddCompound(1362, 2, frames1362);
        w.AddCompound(1363, 2, {Solid(4, 2, 73), Solid(1, 1, 1), Solid(5, 2, 74)});
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        Write("hud.res", w);
        ASSERT_GE(ResOpenResFile("hud.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        player_state.current_weapon = INV_NO_SELECTION;
        mfd_init_state();
        g_cyber = false;
        g_now = 0;
        ui_realtime_now = &Now;
        fullscreen_view = 0;
        // Unscaled drawing: entering the full-screen view in an earlier
        // test leaves its scale mode behind, which would move the icons.
        ui_scale_mode = 0;
        vitals_canvas = vitals.c;
        vitals_drawn[0] = vitals_drawn[1] = 0;
        vitals_load();
        Cvar_Find("popup_cursors")->Set("0", 0);
    }
    void TearDown() override
    {
        Cvar_Find("popup_cursors")->Set("1", 0);
        vitals_free();
        vitals_canvas = GfxCanvas{};
        side_icon_canvas[0] = side_icon_canvas[1] = GfxCanvas{};
        // Entering the full-screen view makes the MFD canvases.
        mfd_free_canvases();
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        tarvo::Install(static_cast<ObjectInterface*>(nullptr));
        tarvo::Install(static_cast<ObjectGame*>(nullptr));
        fullscreen_view = 0;
        GameResFiles::TearDown();
    }
    static UiEvent Mouse(i32 x, i32 y, u16 action, u8 buttons)
    {
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.x = (i16)x;
        e.y = (i16)y;
        e.type = action == UI_MOUSE_MOTION ? UI_EVENT_MOUSE_MOTION : UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = action;
        e.mouse.buttons = buttons;
        return e;
    }
    PlayerRecord& p = player_state;
    hudtest::Canvas vitals{264, 44};
};

TEST_F(HudParts, VitalsSegmentsAndIconsByLevel)
{
    struct Case
    {
        int value, segments;
    };
    for (const Case& c : {Case{255, 23}, Case{254, 23}, Case{1, 1}, Case{12, 2}, Case{0, 0}})
        EXPECT_EQ(vitals_segments(c.value), c.segments) << c.value;

    p.hit_points = 255;
    p.energy = 89; // 9 segments
    vitals_draw();
    // The picture: segment i at x 5i + 4, bars on rows 1 and 12, icons at 123.
    std::vector<u8> want(vitals.pixels.size(), 0);
    auto block = [&](int x, int y, int w, int h, int colour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                want[(size_t)(j * 264 + i)] = (u8)colour;
    };
    for (int i = 0; i < 23; ++i)
        block(5 * i + 4, 1, 4, 9, 20 + (i / 8 < 3 ? i / 8 : 2));
    block(123, 1, 2, 2, 30 + 11 + 2);
    for (int i = 0; i < 9; ++i)
        block(5 * i + 4, 12, 4, 9, 20 + i / 8);
    block(123, 11, 2, 2, 30 + 14 + 1);
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != vitals.pixels[i])
        {
            ADD_FAILURE() << "pixel (" << i % 264 << ", " << i / 264 << "): " << int(vitals.pixels[i])
                          << " not " << int(want[i]);
            break;
        }

    // Falling to 0: the lowest icon on that frame, then an empty bar.
    p.hit_points = 0;
    vitals_draw();
    EXPECT_EQ(vitals.At(123, 1), 30 + 11);
    EXPECT_EQ(vitals.At(4, 1), 0);
    vitals_draw();
    EXPECT_EQ(vitals.At(123, 1), 0);
}

TEST_F(HudParts, VitalsInCyberspace)
{
    g_cyber = true;
    p.cyber_integrity = 255;
    p.hit_points = 10;
    p.energy = 255;
    fullscreen_view = 1;
    vitals_draw();
    EXPECT_EQ(vitals.At(123, 1), 30 + 17 + 2) << "cyber integrity with the cyberspace icons";
    EXPECT_EQ(hudtest::CountColour(vitals, 0, 0, 11, 264, 44), 264 * 33) << "no energy bar";
}

TEST_F(HudParts, SideIconsToggleBlinkAndClicks)
{
    side_icons_init_positions();
    EXPECT_EQ(side_icons[1].y0, 24 + 23);
    EXPECT_EQ(side_icons[5].x0, 300);
    EXPECT_EQ(side_icon_ware(5), 0);
    for (int i = 0; i < SIDE_ICONS; ++i)
    {
        EXPECT_GE(side_icon_ware(i), 0);
        EXPECT_LT(side_icon_ware(i), 15);
    }
    // The console command refuses numbers outside the ten icons.
    EXPECT_FALSE(side_icon_toggle(10));
    EXPECT_FALSE(side_icon_toggle(-1));
    const i32 w3 = side_icon_ware(3);
    p.energy = 255;
    p.hardware_version[w3] = 1;
    EXPECT_TRUE(side_icon_toggle(3));
    EXPECT_TRUE(p.hardware_status[w3] & WARE_STATUS_ON);
    g_cyber = true;
    EXPECT_FALSE(side_icon_toggle(3)) << "in cyberspace only icon 1";
    g_cyber = false;

    // Drawing: owned and on, owned and off, not owned.
    hudtest::Canvas left(32, 256), right(32, 256);
    side_icon_canvas[0] = left.c;
    side_icon_canvas[1] = right.c;
    const i32 w0 = side_icon_ware(0);
    p.hardware_version[w0] = 1;
    side_icons_draw();
    EXPECT_EQ(left.At(0, 0), 61) << "icon 0 off";
    EXPECT_EQ(left.At(0, 3 * 23), 62 + 6) << "icon 3 on";
    EXPECT_EQ(left.At(0, 23), 60) << "icon 1 not owned";

    // A blinking icon: twelve phase changes, then its normal state.
    p.hardware_status[w0] |= 0x04;
    int on_frames = 0;
    for (int i = 0; i < 14; ++i)
    {
        g_now = (u32)(i + 1) * 256;
        side_icons_draw();
        on_frames += left.At(0, 0) == 62;
    }
    EXPECT_EQ(on_frames, 6);
    EXPECT_FALSE(p.hardware_status[w0] & 0x04);
    EXPECT_EQ(left.At(0, 0), 61);
    side_icon_canvas[0] = side_icon_canvas[1] = GfxCanvas{};

    // Clicks: the gap between icons is not handled; an owned icon toggles.
    UiEvent gap = Mouse(10, 24 + 15 + 3, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(side_icon_mouse(&gap, nullptr, (void*)0));
    UiEvent click = Mouse(10, 24 + 5, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(side_icon_mouse(&click, nullptr, (void*)0));
    EXPECT_TRUE(p.hardware_status[w0] & WARE_STATUS_ON);
    UiEvent unowned = Mouse(10, 24 + 23 + 5, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(side_icon_mouse(&unowned, nullptr, (void*)0));
}

TEST_F(HudParts, ViewPitchAndGauges)
{
    set_view_pitch(20000);
    EXPECT_EQ(p.view_pitch, 14563);
    set_view_pitch(-20000);
    EXPECT_EQ(p.view_pitch, -14563);
    EXPECT_EQ(view_pitch_copy, 50973);

    UiRegion root;
    UiRect r = {0, 0, 320, 200};
    ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
    hud_create_status_region(&root, 0);
    UiRegion* g = &gauge_region[0];
    ASSERT_NE(g->r, nullptr);
    struct Pitch
    {
        int dx, dy, pitch;
    };
    for (const Pitch& c : {Pitch{5, 1, 5461}, Pitch{5, 10, 0}, Pitch{5, 20, -5461}, Pitch{12, 0, 14563},
                           Pitch{12, 21, -14563}})
    {
        UiEvent e = Mouse(141 + c.dx, 1 + c.dy, UI_MOUSE_PRESS(0), 1);
        EXPECT_TRUE(view_angle_gauge_mouse(&e, g, nullptr));
        EXPECT_EQ(p.view_pitch, c.pitch) << c.dx << "," << c.dy;
    }
    UiEvent far = Mouse(141 + 19, 5, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(view_angle_gauge_mouse(&far, g, nullptr));
    struct Lean
    {
        int dx, dy, lean, posture;
    };
    for (const Lean& c : {Lean{32, 2, 0, 0}, Lean{43, 10, 100, 1}, Lean{21, 20, -100, 2}, Lean{34, 2, 10, 0}})
    {
        UiEvent e = Mouse(141 + c.dx, 1 + c.dy, UI_MOUSE_PRESS(0), 1);
        EXPECT_TRUE(posture_gauge_mouse(&e, g, nullptr));
        EXPECT_EQ((i8)p.move_state_2[2], c.lean) << c.dx;
        EXPECT_EQ(p.move_state_2[0], c.posture) << c.dy;
    }
    g_cyber = true;
    UiEvent e = Mouse(141 + 30, 5, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(posture_gauge_mouse(&e, g, nullptr));
    g_cyber = false;
    destroy_region(&root);
    // Only the normal view's gauge: the full-screen one belongs to the
    // full-screen regions, made once and kept.
    std::memset(&gauge_region[0], 0, sizeof gauge_region[0]);

    // The figure: standing (full movement limit) and lying (none).
    p.move_field_2 = 0xFFFF;
    EXPECT_EQ(posture_figure_frame(nullptr), 1);
    p.move_field_2 = 0;
    EXPECT_EQ(posture_figure_frame(nullptr), 7);
}

TEST_F(HudParts, FullScreenViewHasItsOwnRegions)
{
    side_icons_init_positions();
    fullscreen_create_regions();
    ASSERT_NE(fullscreen_root.r, nullptr);
    EXPECT_EQ(gauge_region[1].parent, &fullscreen_root);
    EXPECT_EQ(gauge_region[1].element, 18);
    EXPECT_EQ(gauge_region[1].rect.left, 10) << "the full-screen gauge at (10, 1)";
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(side_icon_region[1][c].parent, &fullscreen_root) << c;
    for (const MfdRecord& m : mfd_records)
    {
        EXPECT_EQ(m.fullscreen_screen_region.parent, &fullscreen_root);
        EXPECT_EQ(m.fullscreen_strip_region.parent, &fullscreen_root);
    }
    EXPECT_EQ(inventory_list_region[1].parent, &fullscreen_root);
    // Made once: a second call keeps them.
    UiRegion* gauge = gauge_region[1].parent;
    fullscreen_create_regions();
    EXPECT_EQ(gauge_region[1].parent, gauge);
    // The full-screen view's gauge takes the player's clicks.
    UiEvent e = Mouse(10 + 5, 1 + 20, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(view_angle_gauge_mouse(&e, &gauge_region[1], nullptr));
    EXPECT_EQ(p.view_pitch, -5461);
    // Entering the view makes its focus context current, and the menus
    // opened from it the in-game ones.
    ui_current_focus = nullptr;
    menu_state.base_page = MENU_TITLE;
    fullscreen_loop_enter(1);
    EXPECT_EQ(ui_current_focus, &fullscreen_focus);
    EXPECT_EQ(menu_state.base_page, MENU_INGAME);
    menu_state.base_page = MENU_TITLE;
    fullscreen_loop_exit(1);
    ui_current_focus = nullptr;
}

// The mode loop gives the views' rows their own mode; the rows take the mode
// left and the one coming from the loop's state. Entering the full-screen
// view from the normal one says so, leaving it for the menu unpauses and
// drops the interface's scale, and coming back from the menu lets go of the
// pointer and of every key held there.
TEST_F(HudParts, TheViewRowsFollowTheModesLeftAndComing)
{
    resw::Writer w;
    std::vector<std::string> texts(113, "");
    texts[112] = "Full-screen view";
    w.AddCompound(0x871, 1, texts);
    Write("strings.res", w);
    ASSERT_GE(ResOpenResFile("strings.res", RES_OPEN_READ, true, false), 0);
    side_icons_init_positions();
    fullscreen_create_regions();
    PlayerInterfaceTablesSaver saved_hooks;
    const LoopTable saved_table = loop_table;
    const i16 saved_current = loop_current, saved_previous = loop_previous, saved_requested = loop_requested;
    const u32 saved_flags = game_request_flags;
    UiFocusContext* const saved_focus = ui_current_focus;
    static struct : PlayerInterfaceNone
    {
        void NormalLoopEnter(i16 mode) override { normal_view_loop_enter(mode); }
        void NormalLoopExit(i16 mode) override { normal_view_loop_exit(mode); }
        void FullscreenLoopEnter(i16 mode) override { fullscreen_loop_enter(mode); }
        void FullscreenLoopExit(i16 mode) override { fullscreen_loop_exit(mode); }
    } s_interface;
    tarvo::Install(&s_interface);
    loop_table_init();
    // The menu's and the map's own rows are not the point here.
    loop_table.enter[9] = loop_table.exit[9] = loop_table.enter[8] = loop_table.exit[8] = nullptr;
    const auto change = [](i16 mode)
    {
        loop_requested = mode;
        game_request_flags |= LOOP_CHANGE_PENDING;
        apply_loop_change();
    };
    if (zulActions::FindAction("+forward") < 0)
        zulActions::AddAction(zulActions::GetActionCount(), "+forward");
    const i32 forward = zulActions::FindAction("+forward");
    ASSERT_LT(forward, (i32)zulActions::GetStates(0).Length());

    loop_current = 9;
    right_button_held = 1;
    zulActions::GetStates(0)[forward].value = 1;
    change(0);
    EXPECT_EQ(right_button_held, 0) << "the pointer's limits reset on entering from the menu";
    EXPECT_EQ(zulActions::GetStates(0)[forward].value, 0) << "no key held in the menu carries over";

    last_message[0] = 0;
    right_button_held = 1;
    zulActions::GetStates(0)[forward].value = 1;
    change(1);
    EXPECT_STREQ(last_message, "Full-screen view");
    EXPECT_EQ(fullscreen_view, 1);
    EXPECT_EQ(right_button_held, 1) << "between the two views the pointer keeps its hold";
    EXPECT_EQ(zulActions::GetStates(0)[forward].value, 1) << "and the keys stay held";

    ASSERT_EQ(ui_scale_mode, ui_scale_target_mode);
    toggle_pause(0, nullptr, 0);
    ASSERT_EQ(paused, 1);
    change(9);
    EXPECT_EQ(paused, 0) << "leaving the game view for the menu unpauses";
    EXPECT_EQ(ui_scale_mode, 0);
    EXPECT_EQ(fullscreen_view, 0);

    change(0);
    toggle_pause(0, nullptr, 0);
    change(8);
    EXPECT_EQ(paused, 0) << "leaving the normal view for the map unpauses";
    EXPECT_EQ(ui_scale_mode, 0);

    zulActions::GetStates(0)[forward].value = 0;
    loop_table = saved_table;
    loop_current = saved_current;
    loop_previous = saved_previous;
    loop_requested = saved_requested;
    game_request_flags = saved_flags;
    ui_current_focus = saved_focus;
}

// The menus draw their scaled font by the interface's scale setting: the
// same size on the title's pages, after a game (whose exit drops the mode
// to 0) and while an MFD's nested mode runs.
TEST_F(HudParts, TheMenusScaledFontKeepsTheScaleSettingWhateverTheModeLeft)
{
    game_screen_register_scale_modes();
    const u8 saved_mode = ui_scale_mode;
    const fix want_x = ui_scale_factors[UI_SCALE_X][0][ui_scale_target_mode];
    const fix want_y = ui_scale_factors[UI_SCALE_Y][0][ui_scale_target_mode];
    ASSERT_NE(want_x, 0x10000);
    for (u8 mode : {ui_scale_target_mode, (u8)0, (u8)1, (u8)6})
    {
        ui_scale_mode = mode;
        i32 x = 0, y = 0;
        ui_text_scale_factors(&x, &y);
        EXPECT_EQ(x, want_x) << "mode " << (int)mode;
        EXPECT_EQ(y, want_y) << "mode " << (int)mode;
        EXPECT_EQ(ui_scale_mode, mode) << "the mode is left as it was";
    }
    ui_scale_mode = saved_mode;
}

TEST_F(HudParts, ClearFullscreenPutsTheOverlaysBackInFront)
{
    side_icons_init_positions();
    fullscreen_create_regions();
    UiRegion* overlays[] = {&mfd_records[0].fullscreen_screen_region,
                            &mfd_records[1].fullscreen_screen_region, &inventory_list_region[1]};
    for (UiRegion* r : overlays)
    {
        ASSERT_NE(r->r, nullptr);
        move_region(r, r->r->left, r->r->top, 0);
        ASSERT_EQ(r->z, 0);
    }
    fullscreen_reset_overlays();
    for (UiRegion* r : overlays)
    {
        EXPECT_EQ(r->z, 2);
        EXPECT_EQ(r->r->left, r->rect.left) << "at its own place";
    }
}

TEST_F(HudParts, ShutdownFreesTheInterfaceArtAndCanvases)
{
    mfd_create_canvases();
    ASSERT_TRUE(vitals_loaded());
    ASSERT_NE(mfd_canvases_made, 0);
    interface_free_all();
    EXPECT_FALSE(vitals_loaded());
    EXPECT_EQ(mfd_canvases_made, 0);
    interface_free_all(); // twice is harmless
}

// The mission load copies the five HUD frames in their order, again on a
// second load; the interface's end frees them.
TEST_F(HudParts, TheHudFramesAreCopiedOnEachMissionLoad)
{
    for (int load = 0; load < 2; load++)
    {
        hud_load_frames();
        ASSERT_TRUE(hud_frames_loaded());
        const i16 widths[HUD_FRAMES] = {3, 4, 5, 6, 7};
        const u8 colours[HUD_FRAMES] = {70, 73, 74, 72, 71};
        for (int i = 0; i < HUD_FRAMES; i++)
        {
            SCOPED_TRACE(i);
            ASSERT_NE(hud_frame_bitmaps[i].bits, nullptr);
            EXPECT_EQ(hud_frame_bitmaps[i].w, widths[i]);
            EXPECT_EQ(hud_frame_bitmaps[i].bits[0], colours[i]);
        }
    }
    interface_free_all();
    EXPECT_FALSE(hud_frames_loaded());
    EXPECT_EQ(hud_frame_bitmaps[0].bits, nullptr);
}

TEST_F(HudParts, ShutdownDestroysTheScreenRegionsAndTheyCanBeMadeAgain)
{
    // What the full-screen regions take (handler chains, cursor stacks) is
    // all given back, their static records untouched by the library's
    // allocator; a later start makes them again.
    interface_free_all();
    const i32 before = zulTag_Static.MemoryStat();
    side_icons_init_positions();
    for (int round = 0; round < 2; ++round)
    {
        fullscreen_create_regions();
        ASSERT_NE(fullscreen_root.r, nullptr) << round;
        EXPECT_EQ(gauge_region[1].parent, &fullscreen_root) << round;
        EXPECT_NE(gauge_region[1].handlers, nullptr) << round;
        EXPECT_GT(zulTag_Static.MemoryStat(), before) << round;
        interface_free_all();
        EXPECT_EQ(fullscreen_root.r, nullptr) << round;
        EXPECT_EQ(fullscreen_root.first_child, nullptr) << round;
        EXPECT_EQ(gauge_region[1].handlers, nullptr) << round;
        EXPECT_EQ(zulTag_Static.MemoryStat(), before) << round;
    }
}

TEST_F(HudParts, PickingUpTheMonitorZoomsFromThePointer)
{
    side_icons_init_positions();
    fullscreen_create_regions();
    fullscreen_view = 1;
    ASSERT_TRUE(Cvar_Find("parallel_zoom_boxes")->GetBool());
    const float saved[2] = {ui_pointer[0], ui_pointer[1]};
    ui_pointer[0] = 200;
    ui_pointer[1] = 150;
    zoom_box_animation = {};
    biometric_pickup_animation();
    // The last box goes to the last side icon, from a 6 x 6 box around the
    // pointer (window pixels; the test has no window, so as they are).
    const ZoomBoxAnimation& z = zoom_box_animation;
    EXPECT_TRUE(z.active);
    const i16 from[4] = {197, 147, 203, 153};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(z.from[k], from[k]) << k;
    EXPECT_LT(z.to[0], z.to[2]);
    EXPECT_LT(z.to[1], z.to[3]);
    zoom_box_animation = {};
    ui_pointer[0] = saved[0];
    ui_pointer[1] = saved[1];
}

TEST_F(HudParts, MovementLimitBlendsTowardsThePosture)
{
    // No walking body: the target is the lean's share only.
    p.move_state[2] = 100;
    p.game_time = 100;
    p.move_field_4 = 200;
    p.move_field_2 = 5;
    update_player_speed_factor();
    EXPECT_EQ(p.move_field_2, 5) << "held until move_field_4";
    p.move_field_4 = 0;
    p.tick_delta = 10000;
    for (int i = 0; i < 20; ++i)
        update_player_speed_factor();
    // g = 100 * 65536 / 200; d = 0xBD00 * g >> 16; h = d * 65536 / (g + 65536).
    const i32 g = 100 * 65536 / 200, d = (i32)(((i64)0xBD00 * g) >> 16);
    const i32 h = (i32)((i64)d * 65536 / (g + 65536));
    EXPECT_NEAR(p.move_field_2, h, 2);
    g_cyber = true;
    p.move_field_2 = 7;
    update_player_speed_factor();
    EXPECT_EQ(p.move_field_2, 7) << "nothing in cyberspace";
}
} // namespace

namespace
{
// On a moving floor the posture height jumps to the posture's own and holds
// for 140 units, so the next ticks' blend leaves it there.
TEST_F(HudParts, RidingAFloorSetsThePostureHeightAndHoldsIt)
{
    const struct
    {
        u8 posture;
        u16 height;
    } rows[] = {{0, 0xBD00}, {1, 0x5E80}, {2, 0}, {7, 0xBD00}};
    for (const auto& r : rows)
    {
        p.move_state_2[0] = r.posture;
        p.game_time = 1000;
        p.move_field_2 = 123;
        player_ride_floor();
        EXPECT_EQ(p.move_field_2, r.height) << (int)r.posture;
        EXPECT_EQ(p.move_field_4, 1140u);
    }
    p.move_state_2[0] = 0;
    player_ride_floor();
    p.move_state[2] = 100;
    p.tick_delta = 10000;
    p.game_time = 1139;
    update_player_speed_factor();
    EXPECT_EQ(p.move_field_2, 0xBD00) << "held by the ride";
}

class Biometric : public HudParts
{
protected:
    // Beat times over a span of real-time units, one generator step per unit.
    std::vector<u32> Beats(u32 span)
    {
        std::vector<u32> beats;
        i32 last = bio_heartbeat;
        for (u32 t = 0; t < span; ++t)
        {
            ++g_now;
            biometric_generate();
            if (bio_heartbeat == 19 && last != 19)
                beats.push_back(g_now);
            last = bio_heartbeat;
        }
        return beats;
    }
    i32 BreathSteps(u32 span)
    {
        i32 steps = 0;
        fix last = bio_breath_phase;
        for (u32 t = 0; t < span; ++t)
        {
            ++g_now;
            biometric_generate();
            steps += bio_breath_phase != last;
            last = bio_breath_phase;
        }
        return steps;
    }
};

TEST_F(Biometric, HeartbeatFollowsFatigue)
{
    struct Case
    {
        i32 fatigue;
        u32 interval;
    };
    for (const Case& c : {Case{0, 485}, Case{1400, 485}, Case{10000, 91}})
    {
        p.fatigue = c.fatigue;
        Beats(600); // settle
        const std::vector<u32> beats = Beats(3000);
        ASSERT_GE(beats.size(), 3u) << c.fatigue;
        for (size_t i = 1; i < beats.size(); ++i)
        {
            const u32 d = beats[i] - beats[i - 1];
            EXPECT_GT(d, c.interval) << c.fatigue;
            EXPECT_LE(d, c.interval + 8) << c.fatigue;
        }
    }
    bio_heart_stopped = 1;
    Beats(100);
    EXPECT_TRUE(Beats(2000).empty()) << "a stopped heart does not beat";
    bio_heart_stopped = 0;
}

// While the player dies the heartbeat trace sinks with the sequence's
// frames to a flat line, beats or not; afterwards the heart beats again.
TEST_F(Biometric, HeartbeatSinksToAFlatLineDuringDeath)
{
    struct Case
    {
        i32 frame;
        i32 value;
    };
    for (const Case& c : {Case{0, 8}, Case{4, 7}, Case{16, 4}, Case{31, 0}, Case{32, 0}})
    {
        view_sequence_state = VIEW_SEQUENCE_DEATH | c.frame;
        for (int i = 0; i < 600; ++i) // a beat falls in here
        {
            ++g_now;
            biometric_generate();
            ASSERT_EQ(bio_heartbeat, c.value) << c.frame;
        }
    }
    view_sequence_state = VIEW_SEQUENCE_REVIVAL;
    p.fatigue = 0;
    EXPECT_FALSE(Beats(1200).empty());
    view_sequence_state = 0;
}

TEST_F(Biometric, BreathingRateFollowsDrugs)
{
    // A step comes when more than w units passed; the wave stays within 2..18.
    struct Case
    {
        i8 drug2, drug5;
        u32 w;
    };
    for (const Case& c : {Case{0, 0, 8}, Case{0, 3, 2}, Case{3, 0, 16}, Case{3, 3, 4}})
    {
        p.drug_timer[2] = c.drug2;
        p.drug_timer[5] = c.drug5;
        BreathSteps(50);
        const i32 steps = BreathSteps(1800);
        const i32 expected = 1800 / (i32)(c.w + 1);
        EXPECT_NEAR(steps, expected, 1) << c.w;
        EXPECT_GE(bio_breathing, 2);
        EXPECT_LE(bio_breathing, 18);
    }
}

TEST_F(Biometric, TracksScrollFadeAndJoinJumps)
{
    hudtest::Canvas slice(276, 45);
    biometric_canvas = slice.c;
    biometric_create();
    p.sel_byte_2 = 0xFF;
    p.fatigue = 10000;
    biometric_reset();
    EXPECT_TRUE(bio_tracks[1].reset) << "tracks 1 and 2 need the monitoring implant";
    EXPECT_TRUE(bio_tracks[2].reset);
    biometric_running = 1;
    for (int i = 0; i < 400; ++i)
    {
        ++g_now;
        biometric_update();
    }
    EXPECT_EQ(hudtest::CountColour(slice, 87, 0, 0, 276, 45), 0) << "track 1 stays blank";
    EXPECT_EQ(hudtest::CountColour(slice, 115, 0, 0, 276, 45), 0) << "track 2 stays blank";
    // The heartbeat (colours 51 and up) jumps from 10 to 19 and 20: a
    // vertical run of at least five blocks in one column.
    int longest = 0;
    for (int x = 5; x < 136; ++x)
    {
        int run = 0;
        for (int y = 0; y < 18; ++y)
        {
            const u8 c = slice.At(x, y);
            run = c >= 51 && c < 51 + 8 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GE(longest, 5);
    biometric_running = 0;
    biometric_canvas = GfxCanvas{};
}

TEST_F(Biometric, DamageTracesFollowTheHazardsWithTheImplant)
{
    // Track 1 shows the biohazard that got through the suit, track 2 the
    // radiation; the last column starts at the source scaled to 0..14.
    struct Case
    {
        u8 implant;
        bool one, two;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}})
    {
        hazard_display[0] = 12;
        hazard_display[1] = 30;
        p.hardware_version[6] = c.implant;
        p.sel_byte_2 = 0xFF;
        for (BioTrack& t : bio_tracks)
            t.reset = 1;
        biometric_reset_tracks();
        EXPECT_EQ(bio_tracks[1].source == &hazard_display[1], c.one) << (int)c.implant;
        EXPECT_EQ(bio_tracks[2].source == &hazard_display[0], c.two) << (int)c.implant;
        if (c.two)
        {
            EXPECT_EQ(bio_tracks[1].samples[BIO_COLUMNS - 1], 0xE0 | 14) << "clamped to the maximum of 24";
            EXPECT_EQ(bio_tracks[2].samples[BIO_COLUMNS - 1], 0xE0 | 12 * 14 / 24);
        }
    }
    hazard_display[0] = hazard_display[1] = 0;
    p.hardware_version[6] = 0;
}
} // namespace
