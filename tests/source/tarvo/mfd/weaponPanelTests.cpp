/*
 * Sends clicks, pointer events and one draw request straight to the weapon panel and checks what
 * they leave in the player's weapon slot, ammunition counts and pixels. The fixture starts from a
 * cleared player state with slot 0 selected, and a test then fills that slot with the weapon it
 * needs. Messages go to a recorder, so a test can compare the reference that was shown. Drawing is
 * checked in a local buffer of 80 by 64 pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/mfd/weaponPanel.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"

namespace
{
u32 shown_message = 0;
u32 RecordMessage(u32 ref)
{
    shown_message = ref;
    return 0;
}

class WeaponPanel : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        std::memset(&player_state, 0, sizeof player_state);
        mfd_init_state();
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        tarvo::Install(static_cast<ObjectInterface*>(nullptr));
        tarvo::Install(static_cast<ObjectGame*>(nullptr));
        std::memset(gun_props, 0, sizeof gun_props);
        std::memset(ammo_props, 0, sizeof ammo_props);
        // Subclass 0 is a usable gun in these tests, so slots left at zero would pass for armed
        // ones. 0xFF makes them empty.
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        gun_props[0].flags = 0x03; // ammunition subclass 0, types 0 and 1
        ammo_props[0].b8 = 9;
        // b8 is the number of rounds one clip puts into the gun: loading type 1 below leaves 12.
        ammo_props[1].b8 = 12;
        shown_message = 0;
        weapon_panel_install(&RecordMessage);
        weapon_panel_init(nullptr);
        // The drag flags outlive a test, and one left set would let the first motion of the drag
        // test move the slider.
        weapon_slider_dragging[0] = weapon_slider_dragging[1] = 0;
    }
    static WeaponSlot& Slot() { return player_state.weapon_slots[0]; }
    static const u16 kLeft = UI_MOUSE_PRESS(0), kRight = UI_MOUSE_PRESS(1);
};

TEST_F(WeaponPanel, NoWeaponIgnoresClicks)
{
    player_state.current_weapon = 0;
    EXPECT_FALSE(weapon_panel_input(0, 10, 10, kLeft));
    player_state.current_weapon = 9;
    EXPECT_FALSE(weapon_panel_input(0, 10, 10, kRight));
}

// A gun's panel reacts only in the band of the rounds and the ammunition
// icons (y from H - 24 = 34 on), never on the gun's picture above it.
TEST_F(WeaponPanel, GunsUnloadOnTheRightButtonAndLoadByColumn)
{
    // The third value is ammo_or_heat and the fourth setting_or_ammo_type, so the gun holds 7
    // rounds of type 0.
    Slot() = {0, 0, 7, 0, 0};
    player_state.ammo_clips[1] = 1;
    EXPECT_FALSE(weapon_panel_input(0, 10, 33, kRight)) << "on the picture: not the panel's";
    EXPECT_EQ(Slot().ammo_or_heat, 7);
    EXPECT_TRUE(weapon_panel_input(0, 10, 40, kLeft)) << "loaded: the left button only tells";
    EXPECT_EQ(Slot().ammo_or_heat, 7);
    EXPECT_EQ(shown_message, RES_REF(0x86B, 30)) << "how to unload";
    // y 34 is the first row of the band. The 7 rounds go back to the loose rounds of the type that
    // was loaded.
    EXPECT_TRUE(weapon_panel_input(0, 10, 34, kRight));
    EXPECT_EQ(Slot().ammo_or_heat, 0);
    EXPECT_EQ(player_state.ammo_loose[0], 7);
    // Empty: the column picks the ammunition type; type 1's clip loads.
    EXPECT_FALSE(weapon_panel_input(0, 23 + 3, 10, kLeft)) << "on the picture: no load";
    EXPECT_EQ(Slot().ammo_or_heat, 0);
    // x 49 lies in the third column of 23 pixels. The panel still takes the click although nothing
    // is loaded.
    EXPECT_TRUE(weapon_panel_input(0, 23 * 2 + 3, 40, kLeft)); // no type 2 carried
    EXPECT_EQ(Slot().ammo_or_heat, 0);
    EXPECT_TRUE(weapon_panel_input(0, 23 + 3, 40, kLeft)) << "type 1's icon";
    EXPECT_EQ(Slot().ammo_or_heat, 12);
    EXPECT_EQ(Slot().setting_or_ammo_type, 1);
    EXPECT_EQ(player_state.ammo_clips[1], 0);
}

TEST_F(WeaponPanel, EnergyPowerSliderAndOverload)
{
    // The x values lie near the two ends of the slider. At x 70 subclass 5 gets 109 but subclass 4
    // gets 59, while both get 10 at x 1.
    struct Case
    {
        u8 subclass;
        i32 x;
        u8 setting;
    } cases[] = {{5, 1, 10}, {5, 70, 109}, {4, 70, 59}, {4, 1, 10}};
    for (const Case& c : cases)
    {
        Slot() = {c.subclass, 0, 0, 50, 0};
        EXPECT_TRUE(weapon_panel_input(0, c.x, 53, kLeft)) << c.x;
        EXPECT_EQ(Slot().setting_or_ammo_type, c.setting) << (int)c.subclass << " " << c.x;
    }
    // Heat 29 still allows the overload and 30 does not. The overload is a flag added to the
    // setting, so the power of 50 stays readable beside it.
    Slot() = {4, 0, 29, 50, 0};
    EXPECT_TRUE(weapon_panel_input(0, 5, 35, kLeft));
    EXPECT_EQ(Slot().setting_or_ammo_type, 50 | ENERGY_OVERLOAD);
    Slot() = {4, 0, 30, 50, 0}; // too hot: the overload button does nothing
    EXPECT_FALSE(weapon_panel_input(0, 5, 35, kLeft));
    EXPECT_EQ(Slot().setting_or_ammo_type, 50);
}

TEST_F(WeaponPanel, HeatGaugeLinesFollowTheHeat)
{
    ui_scale_reset();
    if (!gfx_device_table)
        gfx_init(nullptr);
    std::vector<u8> pixels(80 * 64, 0);
    GfxCanvas canvas = {};
    canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 80, 80, 64);
    mfd_current_canvas = &canvas;
    MfdRecord rec = {};
    Slot() = {5, 0, 20, 60, 0}; // heat 20: lines 0, 1 and 2
    weapon_panel_expose(&rec, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    // The canvas and its pixels are locals, so the shared pointer is cleared before the skip below
    // can leave the test.
    mfd_current_canvas = nullptr;
    if (ui_value(9) <= 0)
        GTEST_SKIP() << "no UI layout values";
    auto at = [&](i32 x, i32 y) { return pixels[y * 80 + x]; };
    EXPECT_EQ(at(47, 43), 88);
    EXPECT_EQ(at(51, 42), 88);
    EXPECT_EQ(at(53, 43), 1); // line 3 needs heat 24: the screens' black
}
} // namespace

namespace
{
TEST_F(WeaponPanel, PowerSliderFollowsADragUntilRelease)
{
    Slot() = {5, 0, 0, 10, 0};
    MfdRecord rec = {};
    // A press carries the left button's action; a release is a button event with no button held
    // and action 0.
    auto event = [](i32 type, i16 x, u8 buttons)
    {
        UiEvent e = {};
        e.type = type;
        e.x = x;
        e.y = 53;
        e.mouse.buttons = buttons;
        e.mouse.action = type == UI_EVENT_MOUSE_BUTTON && buttons ? kLeft : 0;
        return e;
    };
    UiEvent e = event(UI_EVENT_MOUSE_MOTION, 40, 1);
    EXPECT_FALSE(weapon_panel_handler(&rec, &e)) << "no drag before a press";
    e = event(UI_EVENT_MOUSE_BUTTON, 1, 1);
    ASSERT_TRUE(weapon_panel_handler(&rec, &e));
    EXPECT_EQ(Slot().setting_or_ammo_type, 10);
    // The slider position is x - 1 held within 1 to 68: 40 gives 39, 200 gives 68 and -50 gives 1.
    struct Step
    {
        i16 x;
        i32 setting;
    } steps[] = {{40, weapon_power_from_slider(39, false)},
                 {200, weapon_power_from_slider(68, false)},
                 {-50, weapon_power_from_slider(1, false)}};
    for (const Step& st : steps)
    {
        e = event(UI_EVENT_MOUSE_MOTION, st.x, 1);
        EXPECT_TRUE(weapon_panel_handler(&rec, &e)) << st.x;
        EXPECT_EQ(Slot().setting_or_ammo_type, st.setting) << st.x;
    }
    e = event(UI_EVENT_MOUSE_BUTTON, 30, 0);
    EXPECT_TRUE(weapon_panel_handler(&rec, &e)) << "the release ends the drag";
    // Read after the release, which may itself move the slider to x 30. What matters is that the
    // later motion changes nothing.
    const u8 kept = Slot().setting_or_ammo_type;
    e = event(UI_EVENT_MOUSE_MOTION, 60, 1);
    EXPECT_FALSE(weapon_panel_handler(&rec, &e));
    EXPECT_EQ(Slot().setting_or_ammo_type, kept);
}
} // namespace
