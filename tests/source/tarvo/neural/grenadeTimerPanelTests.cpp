/*
 * Drives the grenade timer panel's slider with made-up mouse events and checks the timer stored
 * for the selected grenade kind, then checks that the thumb is drawn where the slider was set. The
 * fixture clears the player state, installs the panel and gives two kinds their time limits. The
 * slide handler finds its kind through the inventory selection byte, so a kind must be selected
 * before each drag.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/equipmentPanels.h"
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
class GrenadeTimer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&player_state, 0, sizeof player_state);
        // The table is reset before the install so that the reset cannot wipe what the install
        // adds.
        mfd_reset_function_table();
        grenade_timer_install();
        mfd_init_state();
        // The index is the kind minus 5, the first timed kind.
        timed_explosive_props[0] = {{2, 30, 0}}; // kind 5: 2..30 s
        timed_explosive_props[1] = {{1, 10, 0}}; // kind 6: 1..10 s
        Select(5);
    }
    // Writes the selection directly as a byte, so 0xFF can stand for no selection.
    static void Select(i32 kind) { *inventory_selection_byte(inv_category_slot[3]) = (u8)kind; }
    static UiEvent Drag(bool held)
    {
        UiEvent e = {};
        e.type = UI_EVENT_MOUSE_MOTION;
        e.mouse.buttons = held ? 1 : 0;
        return e;
    }
};

TEST_F(GrenadeTimer, SliderSetsTheSelectedKindsTimer)
{
    struct Case
    {
        i32 kind;
        i16 x;
        u16 timer;
    } cases[] = {
        {5, 0, 20},   // shortest
        {5, 35, 100}, // a 30 s kind reads 10.0 s at the middle
        {5, 70, 300}, // longest
        {5, 90, 300}, // held past the right edge
        {5, -4, 20},  // and past the left
        {6, 35, 55},  // a short kind: one straight track
    };
    // Kind 6 at 35 gives 10 + 90 * 35 / 70 = 55 tenths. Positions outside 0 to 70 are clamped to
    // the nearer end.
    for (const Case& c : cases)
    {
        Select(c.kind);
        UiEvent e = Drag(true);
        ASSERT_TRUE(grenade_timer_slide(&mfd_records[0], c.x, &e, nullptr)) << c.x;
        EXPECT_EQ(player_state.grenade_timer[c.kind], c.timer) << c.kind << " " << c.x;
        EXPECT_EQ(player_state.mfd_func_data[MFD_FUNC_GRENADE][7], 1) << "dragging on MFD 0";
    }
    // An event without the button held ends the drag and clears the drag mark in byte 7.
    UiEvent up = Drag(false);
    grenade_timer_slide(&mfd_records[0], 10, &up, nullptr);
    EXPECT_EQ(player_state.mfd_func_data[MFD_FUNC_GRENADE][7], 0);
    Select(0); // an impact grenade has no timer
    EXPECT_FALSE(grenade_timer_slide(&mfd_records[0], 10, &up, nullptr));
    Select(0xFF);
    EXPECT_EQ(grenade_timer_kind(), -1);
}

TEST_F(GrenadeTimer, ThumbFollowsTheSplitTrack)
{
    for (i16 a : {0, 20, 35, 50, 70})
    {
        const i32 t = grenade_timer_from_slider(a, 2, 30);
        // Going to whole tenths and back to whole pixels can lose a pixel to rounding, hence the
        // tolerance of 1.
        EXPECT_NEAR(grenade_timer_thumb(t, 2, 30), GRENADE_SLIDER_LEFT + a - 3, 1) << a;
    }
    // 55 tenths is exactly halfway between 10 and 100, so this position needs no tolerance.
    EXPECT_EQ(grenade_timer_thumb(55, 1, 10), GRENADE_SLIDER_LEFT + 35 - 3);
}
} // namespace
