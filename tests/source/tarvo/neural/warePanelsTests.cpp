/*
 * Checks how a ware's panel turns a click into a setting or an on/off switch: a hit test maps the
 * point to a button index, and the input handler acts on a left press over a button that the
 * ware's version offers. Both work from the global player record, which the fixture zeroes before
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/panels/warePanels.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/uiValues.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"

namespace
{
class WarePanels : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        std::memset(&player_state, 0, sizeof player_state);
        hud_status_reset();
        mfd_init_state();
    }
    static const u16 kLeft = UI_MOUSE_PRESS(0), kRight = UI_MOUSE_PRESS(1);
};
} // namespace

namespace
{
TEST_F(WarePanels, ChooseASettingOrSwitchTheWare)
{
    PlayerRecord& p = player_state;
    p.energy = 200;
    p.hardware_version[WARE_LANTERN] = 2;
    const u8 f = MFD_FUNC_LANTERN;
    EXPECT_EQ(ware_panel_button_at(f, 2, 45), 0);
    EXPECT_EQ(ware_panel_button_at(f, 2, 44), -1);
    // Two buttons lie one step of (width - 22) / 2 apart, with ui_value(9) as the width; two steps
    // along is index 2, which version 2 refuses.
    const i32 second = 2 + (ui_value(9) - 16 - 6) / 2;
    EXPECT_EQ(ware_panel_button_at(f, second + 3, 50), 1);
    // The third button is past the version.
    EXPECT_FALSE(ware_panel_input(f, 0, 2 + (ui_value(9) - 16 - 6) + 3, 50, kLeft));
    EXPECT_TRUE(ware_panel_input(f, 0, 4, 50, kLeft)); // the current setting: on
    EXPECT_EQ(p.hardware_status[WARE_LANTERN] & WARE_STATUS_ON, WARE_STATUS_ON);
    EXPECT_FALSE(ware_panel_input(f, 0, 4, 50, kRight));
    // A version-4 shield is one switch across the panel.
    p.hardware_version[WARE_SHIELD] = 4;
    EXPECT_TRUE(ware_panel_input(MFD_FUNC_SHIELD, 0, ui_value(9) - 5, 46, kLeft));
    // The setting sits in the top two status bits, so 3 is the highest it can hold.
    EXPECT_EQ(p.hardware_status[WARE_SHIELD] >> 6, 3);
}
} // namespace
