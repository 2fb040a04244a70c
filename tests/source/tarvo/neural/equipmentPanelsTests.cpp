/*
 * Checks the slider, timer and heat gauge arithmetic of the equipment panels at end points and
 * break points, then presses the setting buttons of two wares against a cleared player record. The
 * arithmetic tests pass plain numbers and set up no state. The button test builds each press on
 * the state left by the one before, so its order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/equipmentPanels.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
TEST(EquipmentPanels, PowerSliderEnds)
{
    struct Case
    {
        i32 dx;
        bool beam;
        i32 setting;
    };
    // A position of 200 gives the same 109 as 69, so the slider is clamped at its right end. A
    // beam weapon spans 10 to 59 where the others span 10 to 109.
    const Case cases[] = {{0, false, 10}, {69, false, 109}, {69, true, 59}, {0, true, 10}, {200, false, 109}};
    for (const Case& c : cases)
        EXPECT_EQ(weapon_power_from_slider(c.dx, c.beam), c.setting) << c.dx << (c.beam ? " beam" : "");
    EXPECT_EQ(weapon_power_fill(10, false), 0);
    EXPECT_EQ(weapon_power_fill(109, false), 68);
    EXPECT_EQ(weapon_power_fill(59, true), 68);
}

TEST(EquipmentPanels, GrenadeTimerTrack)
{
    // Limits are in seconds and results in tenths. One straight track from 2 to 30 s would give
    // 160 at the middle, so 100 shows that the track is split there.
    EXPECT_EQ(grenade_timer_from_slider(35, 2, 30), 100) << "10.0 s at the middle";
    EXPECT_EQ(grenade_timer_from_slider(0, 2, 30), 20);
    EXPECT_EQ(grenade_timer_from_slider(70, 2, 30), 300);
    // Straight interpolation: 10 + 140 * 35 / 70 = 80 tenths.
    EXPECT_EQ(grenade_timer_from_slider(35, 1, 15), 80) << "a short kind has one track";
    EXPECT_EQ(grenade_timer_from_slider(70, 1, 15), 150);
}

TEST(EquipmentPanels, HeatGaugeLines)
{
    EXPECT_EQ(weapon_heat_line_height(0), 1);
    EXPECT_EQ(weapon_heat_line_height(12), 16);
    EXPECT_EQ(weapon_heat_line_colour(4), 88);
    EXPECT_EQ(weapon_heat_line_colour(5), 64);
    EXPECT_EQ(weapon_heat_line_colour(10), 53);
}

TEST(EquipmentPanels, SettingButtons)
{
    std::memset(&player_state, 0, sizeof player_state);
    hud_status_reset();
    mfd_init_state();
    tarvo::Install(static_cast<ObjectRender*>(nullptr));
    tarvo::Install(static_cast<ObjectInterface*>(nullptr));
    tarvo::Install(static_cast<ObjectGame*>(nullptr));
    PlayerRecord& p = player_state;
    p.energy = 200;
    p.hardware_version[9] = 2;
    EXPECT_FALSE(ware_setting_button_press(9, 2)) << "past the version";
    EXPECT_TRUE(ware_setting_button_press(9, 0));
    EXPECT_EQ(p.hardware_status[9] & 1, 1) << "the current setting toggles";
    EXPECT_EQ(p.energy_drain, 10);
    EXPECT_TRUE(ware_setting_button_press(9, 1));
    // The setting sits in bits 6 and 7 of the status, the on switch in bit 0. Pressing another
    // setting of a running ware switches it over, and the total drain becomes 25, not 10 + 25.
    EXPECT_EQ(p.hardware_status[9] >> 6, 1);
    EXPECT_EQ(p.energy_drain, 25);
    // A version-4 shield is one switch at the strongest setting.
    p.hardware_version[7] = 4;
    EXPECT_TRUE(ware_setting_button_press(7, 0));
    // Button 0 stores setting 3 here, so the status byte is 192 + 1 = 193.
    EXPECT_EQ(p.hardware_status[7], (3 << 6) | 1);
    EXPECT_EQ(p.shield_threshold, 30);
}
} // namespace
