#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/ui/event.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
using hudtest::Canvas;

u32 s_cell = 0xFFFFFFFF;
bool GridHit(MfdRecord*, u32 cell, UiEvent*, void*)
{
    s_cell = cell;
    return true;
}

UiEvent Click(i16 x, i16 y)
{
    UiEvent e;
    std::memset(&e, 0, sizeof e);
    e.x = x;
    e.y = y;
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.mouse.action = UI_MOUSE_PRESS(0);
    e.mouse.buttons = 1;
    return e;
}

TEST(MfdGadgets, GridCellsAndGaps)
{
    mfd_compute_rects();
    MfdGadget g = {};
    const i16 rect[4] = {0, 0, 54, 20};
    ASSERT_EQ(mfd_grid_gadget_create(&g, rect, 3 | (1 << 16), 11 | (20 << 16), &GridHit), 0);
    auto* st = (MfdGridState*)g.state;
    EXPECT_EQ(st->gap_x, 10);
    MfdRecord& m = mfd_records[0];
    UiEvent gap = Click((i16)(m.screen[0] + 15), (i16)(m.screen[1] + 3));
    EXPECT_FALSE(mfd_grid_gadget_handler(&m, &gap, &g));
    UiEvent cell = Click((i16)(m.screen[0] + 22), (i16)(m.screen[1] + 3));
    EXPECT_TRUE(mfd_grid_gadget_handler(&m, &cell, &g));
    EXPECT_EQ(s_cell, 1u);
    // A grid without a pitch is refused and the gadget keeps its grid.
    const i16 narrow[4] = {0, 0, 11, 20};
    EXPECT_EQ(mfd_grid_gadget_resize(&g, narrow, 5 | (1 << 16), 11 | (20 << 16)), 4);
    EXPECT_EQ(st->columns, 3);
    EXPECT_EQ(mfd_grid_gadget_resize(&g, rect, 3 | (1 << 16), 0), 4);
    MfdFunc row = {};
    row.gadgets[0] = g;
    mfd_gadget_free(&row);
    EXPECT_EQ(row.gadgets[0].state, nullptr);
    MfdGadget fresh = {};
    EXPECT_EQ(mfd_grid_gadget_create(&fresh, rect, 3 | (1 << 16), 0, &GridHit), 4);
    EXPECT_EQ(fresh.state, nullptr);
}

i16 s_drag_x = -1;
bool DragTo(MfdRecord*, i16 x, UiEvent*, void*)
{
    s_drag_x = x;
    return true;
}

TEST(MfdGadgets, DragFollowsWhileHeld)
{
    mfd_compute_rects();
    MfdDragState st = {&DragTo, nullptr, 0};
    MfdGadget g = {10, 0, 60, 10, &mfd_drag_gadget_handler, &st};
    MfdRecord& m = mfd_records[0];
    UiEvent press = Click((i16)(m.screen[0] + 20), m.screen[1]);
    EXPECT_TRUE(mfd_drag_gadget_handler(&m, &press, &g));
    EXPECT_EQ(s_drag_x, 10);
    UiEvent move = press;
    move.type = UI_EVENT_MOUSE_MOTION;
    move.mouse.action = UI_MOUSE_MOTION;
    move.x = (i16)(m.screen[0] + 40);
    EXPECT_TRUE(mfd_drag_gadget_handler(&m, &move, &g));
    EXPECT_EQ(s_drag_x, 30);
    move.mouse.buttons = 0;
    move.x = (i16)(m.screen[0] + 45);
    mfd_drag_gadget_handler(&m, &move, &g);
    EXPECT_EQ(st.held, 0);
    move.x = (i16)(m.screen[0] + 50);
    mfd_drag_gadget_handler(&m, &move, &g);
    EXPECT_EQ(s_drag_x, 35) << "released: no more drag";
}

class MfdDisplay : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        Write("hud.res", w);
        ASSERT_GE(ResOpenResFile("hud.res", RES_OPEN_READ, true, false), 0);
        ui_scale_reset();
        std::memset(&player_state, 0, sizeof player_state);
        mfd_reset_function_table();
        player_state.mfd_saved_slot[0] = player_state.mfd_saved_slot[1] = MFD_NOTHING_SAVED;
        mfd_init_state();
        mfd_fill_start_slots();
        mfd_compute_rects();
        fullscreen_view = 0;
    }
    void TearDown() override
    {
        fullscreen_view = 0;
        GameResFiles::TearDown();
    }
};

TEST_F(MfdDisplay, TextIsKeptInsideTheMfd)
{
    Canvas cv(74, 58);
    cv.Select();
    mfd_string_outline = 1;
    mfd_string_wrap = 0;
    // x 80 starts at the last column; the outline cuts the width to 0.
    EXPECT_EQ(mfd_draw_string("AB", 80, 0, 5, 603), 0u | (5u << 16));
    // A text exactly as wide as the space left loses the outline's width.
    const u32 r = mfd_draw_string("AB", 68, 10, 5, 603);
    EXPECT_EQ(r & 0xFFFF, 74u - 1 - 68);
    EXPECT_EQ(cv.At(68, 10), 5);
    EXPECT_EQ(cv.At(67, 9), 1) << "outlined";
    mfd_string_outline = 2;
    mfd_string_wrap = 1;
}

// Scaled, MFD text is drawn in the high-resolution font, wider here than
// twice the classic font: it is wrapped and clipped by the size of that
// font, so no letter is cut (a keypad entry "258" showed as "25").
TEST_F(MfdDisplay, ScaledTextIsWrappedAndClippedInTheFontThatDrawsIt)
{
    resw::Writer w;
    w.Add(1840, 3, hudtest::BlockFont(8, 12));
    Write("hires.res", w);
    ASSERT_GE(ResOpenResFile("hires.res", RES_OPEN_READ, true, false), 0);
    hudtest::RegisterGameModes();
    ui_scale_mode = 2;
    struct Case
    {
        const char* text;
        i32 x;
        u8 wrap;
        int letters, lines;
    };
    const Case cases[] = {
        {"258", 60, 0, 3, 1},    // 9 classic units as measured before, 12 drawn: fits in the 13 left
        {"AB CDE", 50, 1, 5, 2}, // 18 units fit the 23 left in 603; drawn, 24 must wrap
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Canvas cv(148, 116);
        cv.Select();
        mfd_string_outline = 0;
        mfd_string_wrap = c.wrap;
        mfd_bracket_begin();
        const u32 r = mfd_draw_string(c.text, c.x, 3, 5, 603);
        mfd_bracket_end();
        EXPECT_EQ(hudtest::CountColour(cv, 5, 0, 0, 148, 116), c.letters * 8 * 12) << "every letter whole";
        EXPECT_EQ((int)(r >> 16), c.lines * 6);
    }
    mfd_string_outline = 2;
    mfd_string_wrap = 1;
}

// The screens' black under MFD drawings: colour 1 in the normal view (colour
// 0 lets the light frame art show through), see-through over the
// full-screen 3D view.
TEST_F(MfdDisplay, ClearIsTheScreensBlackInTheNormalViewOnly)
{
    for (u8 full : {0, 1})
    {
        Canvas cv(74, 58);
        std::fill(cv.pixels.begin(), cv.pixels.end(), (u8)9);
        cv.Select();
        fullscreen_view = full;
        mfd_clear();
        EXPECT_EQ(hudtest::CountColour(cv, full ? 0 : 1, 0, 0, 74, 58), 74 * 58)
            << "full-screen " << (int)full;
    }
}

TEST_F(MfdDisplay, SlotButtonColours)
{
    Canvas cv(12, 134);
    cv.Select();
    player_state.mfd_slot_status[2] = MFD_SLOT_ALERT;
    player_state.mfd_slot_status[3] = MFD_SLOT_NEW;
    player_state.mfd_slot_status[4] = MFD_SLOT_EMPTY;
    mfd_blink_phase = 1;
    for (u8 b = 0; b < 5; ++b)
        mfd_draw_slot_button(0, b);
    EXPECT_EQ(cv.At(4, 10), 119) << "the current button";
    EXPECT_EQ(cv.At(4, 36), 162);
    EXPECT_EQ(cv.At(4, 62), 221);
    EXPECT_EQ(cv.At(4, 88), 53);
    EXPECT_EQ(cv.At(4, 114), 203);
    mfd_blink_phase = 0;
    mfd_draw_slot_button(0, 3);
    EXPECT_EQ(cv.At(4, 88), 203);
    // With the strip canvases made, a button lands on its strip whatever
    // canvas is current.
    Canvas strip(12, 134), other(12, 134);
    mfd_button_canvas[1] = strip.c;
    mfd_canvases_made = 1;
    other.Select();
    mfd_draw_slot_button(1, 1);
    mfd_canvases_made = 0;
    EXPECT_EQ(strip.At(4, 36), 119);
    EXPECT_EQ(hudtest::CountColour(other, 0, 0, 0, 12, 134), 12 * 134);
    std::memset(&mfd_button_canvas[1], 0, sizeof mfd_button_canvas[1]);
}

// The game screen is made before the game's strings are open; the slot
// buttons' popup labels are read when the MFD functions start with them.
TEST_F(MfdDisplay, SlotButtonLabelsAreReadWithTheGamesStrings)
{
    mfd_load_button_labels();
    ASSERT_NE(mfd_button_labels[0], nullptr);
    EXPECT_STREQ(mfd_button_labels[0], "") << "no strings open yet";
    resw::Writer w;
    std::vector<std::string> texts(70, "");
    const char* names[5] = {"Weapon", "Item", "Map", "Target", "Data"};
    for (int i = 0; i < 5; ++i)
        texts[65 + (size_t)i] = names[i];
    w.AddCompound(0x86C, 1, texts);
    Write("strings.res", w);
    ASSERT_GE(ResOpenResFile("strings.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(mfd_init_functions(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(mfd_button_labels[i], names[i]);
}

TEST_F(MfdDisplay, ButtonStripClicksThroughARealRegion)
{
    UiRegion root;
    UiRect r = {0, 0, 320, 200};
    ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
    mfd_create_regions(false, &root);
    MfdRecord& m = mfd_records[0];
    ASSERT_NE(m.strip_region.r, nullptr);
    Cvar_Find("popup_cursors")->Set("0", 0);
    // Button 2: rows 138 + 22 .. 138 + 30; a click in the gap below does nothing.
    UiEvent gap = Click(2, 138 + 2 * 11 + 10);
    EXPECT_TRUE(mfd_buttons_handler(&gap, &m.strip_region, (void*)0));
    EXPECT_EQ(player_state.mfd_current_slot[0], 0);
    UiEvent hit = Click(2, 138 + 2 * 11 + 3);
    EXPECT_TRUE(mfd_buttons_handler(&hit, &m.strip_region, (void*)0));
    EXPECT_EQ(player_state.mfd_current_slot[0], 2);
    // A button in alert does nothing when clicked.
    player_state.mfd_slot_status[3] = MFD_SLOT_ALERT;
    UiEvent alert = Click(2, 138 + 3 * 11 + 3);
    mfd_buttons_handler(&alert, &m.strip_region, (void*)0);
    EXPECT_EQ(player_state.mfd_current_slot[0], 2);
    Cvar_Find("popup_cursors")->Set("1", 0);
    destroy_region(&root);
    std::memset(&m.strip_region, 0, sizeof m.strip_region);
    std::memset(&m.screen_region, 0, sizeof m.screen_region);
}

TEST_F(MfdDisplay, FullScreenOverlayPassesClicksOnTransparentPixels)
{
    std::vector<u8> pixels(148 * 140, 0);
    canvas_init(&mfd_canvas[1], pixels.data(), GFX_BMT_FLAT8, 148, 148, 140);
    fullscreen_view = 1;
    fullscreen_hud_flags = HUD_OVERLAY_MFD1;
    MfdRecord& m = mfd_records[1];
    UiEvent e = Click((i16)(m.screen[0] + 37), (i16)(m.screen[1] + 29));
    EXPECT_FALSE(mfd_fullscreen_handler(&e, nullptr, (void*)1));
    pixels[(size_t)(29 * 140 / 58 + 1) * 148 + 37 * 148 / 74] = 7;
    EXPECT_TRUE(mfd_fullscreen_handler(&e, nullptr, (void*)1));
    fullscreen_hud_flags = 0;
    EXPECT_FALSE(mfd_fullscreen_handler(&e, nullptr, (void*)1)) << "a closed overlay takes nothing";
    std::memset(&mfd_canvas[1], 0, sizeof mfd_canvas[1]);
}
} // namespace
