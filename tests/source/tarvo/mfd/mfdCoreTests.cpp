#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/support/assertRecorder.h"
#include "tests/source/tarvo/mfd/renderGameViewDouble.h"
#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
// Records every expose as "f<func>m<mfd>:<flags>".
std::vector<std::string> s_log;
template <int F> void RecordExpose(MfdRecord* mfd, u8 flags)
{
    s_log.push_back("f" + std::to_string(F) + "m" + std::to_string(mfd->id) + ":" + std::to_string(flags));
}
// The cyberspace flag the code reads is the level map's.
u8& s_cyber = level_map.cyberspace;

class Mfd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&player_state, 0, sizeof player_state);
        mfd_reset_function_table();
        mfd_install_function(0, &RecordExpose<0>, nullptr, nullptr, nullptr);
        mfd_install_function(1, &RecordExpose<1>, nullptr, nullptr, nullptr);
        mfd_install_function(2, &RecordExpose<2>, nullptr, nullptr, nullptr);
        mfd_install_function(3, &RecordExpose<3>, nullptr, nullptr, nullptr);
        mfd_install_function(5, &RecordExpose<5>, nullptr, nullptr, nullptr);
        mfd_install_function(13, &RecordExpose<13>, nullptr, nullptr, nullptr);
        mfd_install_function(17, &RecordExpose<17>, nullptr, nullptr, nullptr);
        for (auto& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.mfd_saved_slot[0] = player_state.mfd_saved_slot[1] = MFD_NOTHING_SAVED;
        mfd_init_state();
        mfd_fill_start_slots();
        fullscreen_view = 0;
        fullscreen_hud_flags = 7;
        s_cyber = false;
        mfd_default_list[0] = {MFD_FUNC_MAP, 2, &mfd_default_map_ok};
        mfd_default_list[1] = {MFD_FUNC_WEAPON, 0, &mfd_default_weapon_ok};
        mfd_default_list[2] = {MFD_FUNC_TARGET, 3, &mfd_default_target_ok};
        s_log.clear();
    }
    void TearDown() override
    {
        s_cyber = false;
        mfd_reset_function_table();
        fullscreen_view = 0;
    }
    PlayerRecord& p = player_state;
};

TEST_F(Mfd, StartStateShowsWeaponAndItem)
{
    EXPECT_EQ(mfd_get_slot_func(0, 0), MFD_FUNC_WEAPON);
    EXPECT_EQ(mfd_get_slot_func(1, 1), MFD_FUNC_ITEM);
    EXPECT_EQ(p.mfd_current_slot[1], 1);
    EXPECT_EQ(p.mfd_func_state[2] & 0xF0, 0x10) << "the animated map gets period 1";
}

TEST_F(Mfd, NewSlotBlinksUntilShown)
{
    // Slot 3 is not shown: it blinks.
    mfd_set_slot_function(MFD_FUNC_TARGET, 3, true, MFD_SLOT_NEW, true);
    EXPECT_EQ(p.mfd_slot_status[3], MFD_SLOT_NEW);
    // Asked to become in use it stays new.
    mfd_set_slot_function(MFD_FUNC_TARGET, 3, true, MFD_SLOT_IN_USE, true);
    EXPECT_EQ(p.mfd_slot_status[3], MFD_SLOT_NEW);
    // Selecting it turns it in use.
    mfd_change_slot(0, 3);
    EXPECT_EQ(p.mfd_slot_status[3], MFD_SLOT_IN_USE);
    // A slot that is looked at never blinks.
    mfd_set_slot_function(MFD_FUNC_MAP, 3, true, MFD_SLOT_NEW, true);
    EXPECT_EQ(p.mfd_slot_status[3], MFD_SLOT_IN_USE);
    // Alert keeps alert when refreshed with its own status.
    mfd_set_slot_function(0xFF, 3, false, MFD_SLOT_ALERT, true);
    mfd_refresh(0);
    EXPECT_EQ(p.mfd_slot_status[3], MFD_SLOT_ALERT);
}

TEST_F(Mfd, ReplacingAShownFunctionClosesItAndRefreshDoesNot)
{
    mfd_set_slot_function(MFD_FUNC_KEYPAD, 0, true, MFD_SLOT_IN_USE, true);
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0], "f5m0:0");
    s_log.clear();
    mfd_set_slot_function(0xFF, 0, false, MFD_SLOT_IN_USE, true);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(p.mfd_func_state[MFD_FUNC_KEYPAD] & 5, 5);
    // Without grab a function the slot does not hold never changes the slot.
    mfd_set_slot_function(MFD_FUNC_MAP, 0, false, MFD_SLOT_ALERT, true);
    EXPECT_EQ(p.mfd_slot_func[0], MFD_FUNC_KEYPAD);
    EXPECT_EQ(p.mfd_slot_status[0], MFD_SLOT_IN_USE);
}

TEST_F(Mfd, UpdatePassDrawsChangedFunctionsOnce)
{
    game_request_flags = 0;
    mfd_refresh_both();
    EXPECT_TRUE(game_request_flags & MFD_UPDATE_REQUEST);
    s_log.clear();
    mfd_update_frame();
    ASSERT_EQ(s_log.size(), 2u);
    EXPECT_EQ(s_log[0], "f5m0:3");
    EXPECT_EQ(s_log[1], "f1m1:3");
    s_log.clear();
    mfd_update_frame();
    EXPECT_TRUE(s_log.empty());
    // The animated map redraws as time passes, with the steps in bits 4-7.
    mfd_change_slot(0, 2);
    mfd_update_frame();
    s_log.clear();
    p.game_time += 48;
    mfd_update_frame();
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0], "f2m0:" + std::to_string((3 << 4) | 3));
}

TEST_F(Mfd, PickSaveAndRestore)
{
    // The usual road of a temporary panel.
    const u8 m = mfd_pick_for_function(MFD_FUNC_INFO, 4);
    EXPECT_EQ(m, 1) << "the item (40) yields before the weapon (25)";
    mfd_save_current_function(m);
    EXPECT_EQ(p.mfd_saved_slot[m], 1);
    EXPECT_EQ(p.mfd_slot_func[6], MFD_FUNC_ITEM);
    mfd_set_slot_function(MFD_FUNC_INFO, 4, true, MFD_SLOT_IN_USE, true);
    mfd_select_slot(m, 4, true);
    EXPECT_EQ(mfd_get_slot_func(m, p.mfd_current_slot[m]), MFD_FUNC_INFO);
    // Info text is not saved over.
    mfd_save_current_function(m);
    EXPECT_EQ(p.mfd_saved_slot[m], 1);
    mfd_restore_saved_function(m);
    EXPECT_EQ(p.mfd_current_slot[m], 1);
    EXPECT_EQ(mfd_get_slot_func(m, 1), MFD_FUNC_ITEM);
    EXPECT_EQ(p.mfd_saved_slot[m], MFD_NOTHING_SAVED);
}

TEST_F(Mfd, RestoreWithNothingSavedAndNoDefaultShowsButtonOne)
{
    p.mfd_slot_func[4] = MFD_FUNC_KEYPAD;
    mfd_change_slot(0, 4);
    mfd_restore_saved_function(0);
    EXPECT_EQ(p.mfd_current_slot[0], 1);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_EMPTY);
}

TEST_F(Mfd, RestoreFallsBackOnTheDefaultList)
{
    p.hardware_version[6] = 1; // the map ware
    mfd_change_slot(0, 4);
    mfd_restore_saved_function(0);
    EXPECT_EQ(p.mfd_current_slot[0], 2);
    EXPECT_EQ(mfd_get_slot_func(0, 2), MFD_FUNC_MAP);
}

TEST_F(Mfd, FindNextShowing)
{
    u8 m = 2;
    EXPECT_TRUE(mfd_find_next_showing(MFD_FUNC_WEAPON, &m));
    EXPECT_EQ(m, 0);
    m = 0;
    EXPECT_FALSE(mfd_find_next_showing(MFD_FUNC_WEAPON, &m));
    m = 0;
    EXPECT_TRUE(mfd_find_next_showing(MFD_FUNC_ITEM, &m));
    EXPECT_EQ(m, 1);
}

TEST_F(Mfd, CyberspaceOnlyLetsTheRightMfdsLastButtonChange)
{
    s_cyber = true;
    mfd_change_slot(0, 3);
    EXPECT_EQ(p.mfd_current_slot[0], 0);
    EXPECT_TRUE(mfd_button_command(9));
    EXPECT_EQ(p.mfd_current_slot[1], 4);
    mfd_save_current_function(1);
    EXPECT_EQ(p.mfd_saved_slot[1], MFD_NOTHING_SAVED);
}

TEST_F(Mfd, ButtonCommandRangeAndFullScreenToggle)
{
    EXPECT_FALSE(mfd_button_command(10));
    EXPECT_FALSE(mfd_button_command(-1));
    EXPECT_TRUE(mfd_button_command(7));
    EXPECT_EQ(p.mfd_current_slot[1], 2);
    fullscreen_view = 1;
    fullscreen_hud_flags = HUD_OVERLAY_MFD0 | HUD_OVERLAY_MFD1;
    mfd_button_press(1, 2);
    EXPECT_EQ(fullscreen_hud_flags & HUD_OVERLAY_MFD1, 0) << "pressing the current button closes the overlay";
    mfd_button_press(1, 2);
    EXPECT_NE(fullscreen_hud_flags & HUD_OVERLAY_MFD1, 0) << "and again opens it";
    // The empty function closes an overlay in the full-screen view.
    mfd_reset_function_table();
    p.mfd_slot_status[2] = MFD_SLOT_EMPTY;
    mfd_expose_current(1, 0);
    EXPECT_EQ(fullscreen_hud_flags & HUD_OVERLAY_MFD1, 0);
}

TEST_F(Mfd, BadIndicesAndSavedBytesAreHarmless)
{
    zultest::AssertRecorder asserts;
    EXPECT_EQ(mfd_get_slot_func(2, 0), MFD_FUNC_EMPTY);
    mfd_select_slot(0, 7, true);
    EXPECT_EQ(p.mfd_current_slot[0], 0);
    EXPECT_EQ(asserts.asserts, (std::vector<std::string>{"mfd_id < NUM_MFDS", "s < MFD_NUM_VIRTUAL_SLOTS"}));
    // A function id from a save that names no function reads as empty.
    p.mfd_slot_func[0] = 200;
    EXPECT_EQ(mfd_get_slot_func(0, 0), MFD_FUNC_EMPTY);
    // Saved button bytes out of range are clamped at load.
    p.mfd_saved_slot[0] = 9;
    p.mfd_slot_status[2] = 77;
    mfd_init_state();
    EXPECT_EQ(p.mfd_saved_slot[0], MFD_NOTHING_SAVED);
    EXPECT_EQ(p.mfd_slot_status[2], MFD_SLOT_IN_USE);
}
} // namespace

namespace
{
// The game views' draw runs a pending MFD update pass before the 3D view:
// a panel opened since the last frame (a 3D view of function 8) shows its
// view in the same frame, so the view ware does not find it closed.
std::string s_order;
TEST_F(Mfd, GameViewDrawUpdatesTheMfdsBeforeThe3DView)
{
    mfd_install_hooks();
    render_game_view_double = [] { s_order += "view "; };
    mfd_install_function(
        MFD_FUNC_VIEW, [](MfdRecord*, u8 flags) { s_order += flags ? "shown " : "closed "; }, nullptr,
        nullptr, nullptr);
    s_order.clear();
    paused = 0;
    game_request_flags = 0;
    mfd_set_slot_function(MFD_FUNC_VIEW, 4, true, MFD_SLOT_IN_USE, true);
    mfd_change_slot(0, 4);
    ASSERT_TRUE(game_request_flags & MFD_UPDATE_REQUEST);
    tarvo::Mfds().GameLoopDraw();
    render_game_view_double = nullptr;
    EXPECT_EQ(s_order, "shown view ");
}
} // namespace
