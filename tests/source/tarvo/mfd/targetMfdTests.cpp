/*
 * Checks when an open keypad panel stays up and when it is closed, by moving the player around a
 * fixed wall object. The fixture opens the panel in slot 4 of MFD 0 and records the object in
 * player_state. The tests then run the update pass or report an object as gone, and look at both
 * places again.
 */
#include "tests/support/tarvoTables.h"
#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/mfd/targetMfd.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"

namespace
{
// A keypad on a wall at (10.5, 10.5) facing heading 0, its panel open on MFD 0.
class TargetMfd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        level_map.header[4] = 3;
        reset_object_store();
        mfd_reset_function_table();
        mfd_init_state();
        mfd_fill_start_slots();
        look_reach_bonus[1] = 0;
        player = create_object(0x050003);
        player_state.player_obj = (u16)player;
        panel = create_object(0x090307);
        obj_common_props[obj_type_index(objs[panel])].render_kind = 3;
        objs[panel].loc = {0x0A80, 0x0A80, 0x40, 0, 0, 0};
        player_state.open_panel_obj = (u16)panel;
        mfd_set_slot_function(MFD_FUNC_KEYPAD, 4, true, MFD_SLOT_IN_USE, true);
        player_state.mfd_current_slot[0] = 4;
    }
    void PlayerAt(double dx, double dy)
    {
        // Positions have 256 units to a tile, so 0x0A80 is 10.5 and a dy of -1 gives 0x0980, or
        // 9.5. The offset goes through i32 because it can be negative.
        objs[player].loc = {(u16)(0x0A80 + (i32)(dx * 256)), (u16)(0x0A80 + (i32)(dy * 256)), 0x40, 0, 0, 0};
    }
    bool Kept() const
    {
        return player_state.open_panel_obj == (u16)panel && mfd_get_slot_func(0, 4) == MFD_FUNC_KEYPAD;
    }
    ObjID player = 0, panel = 0;
};

TEST_F(TargetMfd, PanelStaysOnlyWhileTheObjectCanBeUsed)
{
    // A dy of -1 is in front of the panel and 1 is behind it; the side matters only with render
    // kind 3, as the second and third cases show.
    struct Case
    {
        const char* what;
        double dx, dy;
        u8 render_kind, force;
        bool destroyed, kept;
    } cases[] = {
        {"in reach, in front", 0, -1, 3, 0, false, true},
        {"in reach, behind the wall panel", 0, 1, 3, 0, false, false},
        {"behind an object not on a wall", 0, 1, 0, 0, false, true},
        {"out of reach", 0, -3, 3, 0, false, false},
        {"forced", 0, -1, 3, 1, false, false},
        {"the object is gone", 0, -1, 3, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A closed panel clears the state the next case needs, so every case builds the fixture
        // afresh. The render kind must be set after this, since SetUp writes 3.
        SetUp();
        obj_common_props[obj_type_index(objs[panel])].render_kind = c.render_kind;
        PlayerAt(c.dx, c.dy);
        if (c.destroyed)
            objs[panel].active = 0;
        ASSERT_TRUE(Kept());
        update_target_mfd_panels(c.force);
        EXPECT_EQ(Kept(), c.kept);
        if (!c.kept)
        {
            EXPECT_EQ(player_state.open_panel_obj, 0);
            // Looks at the slot MFD 0 now shows, as closing may have moved it away from slot 4.
            EXPECT_NE(mfd_get_slot_func(0, player_state.mfd_current_slot[0]), MFD_FUNC_KEYPAD)
                << "MFD 0 gets its saved function back";
        }
    }
}

TEST_F(TargetMfd, FreeingTheObjectInUseClosesItsPanel)
{
    PlayerAt(0, -1);
    target_mfd_object_gone(panel + 1, true);
    EXPECT_EQ(player_state.open_panel_obj, (u16)panel) << "another object left";
    target_mfd_object_gone(panel, true);
    EXPECT_EQ(player_state.open_panel_obj, 0);
}
} // namespace
