/*
 * Checks the panel that lists the biometric tracks and switches them on and off. The tests choose
 * which tracks are listed, then call the row and panel handlers directly. A row number refers to
 * the listed tracks in order, counted from the current page, and a toggle has to change both the
 * track and its bit in the player's shown mask.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
class BioHelp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&player_state, 0, sizeof player_state);
        mfd_reset_function_table();
        bio_help_install();
        mfd_init_state();
        mfd_fill_start_slots();
        List(0xC1); // tracks 0, 6 and 7
    }
    // Tracks in mask are listed (set up), all shown.
    static void List(u8 mask)
    {
        // A track with reset at 0 counts as listed. Switching it off changes enabled but not
        // reset, so the row stays in place.
        for (i32 k = 0; k < BIO_TRACKS; k++)
        {
            bio_tracks[k].reset = (mask >> k & 1) ? 0 : 1;
            bio_tracks[k].enabled = (mask >> k & 1) ? 1 : 0;
        }
        player_state.sel_byte_2 = mask;
    }
    static UiEvent Press(i16 x = 0, i16 y = 0)
    {
        UiEvent e = {};
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = UI_MOUSE_PRESS(0);
        // The panel's place on the screen is added, so callers give coordinates inside the panel.
        e.x = (i16)(mfd_records[0].screen[0] + x);
        e.y = (i16)(mfd_records[0].screen[1] + y);
        return e;
    }
};

TEST_F(BioHelp, RowsToggleTheListedTracksAndTheShownMask)
{
    EXPECT_EQ(bio_help_listed_count(), 3);
    struct Case
    {
        i32 row, track;
    } cases[] = {{0, 0}, {1, 6}, {2, 7}};
    for (const Case& c : cases)
    {
        UiEvent e = Press();
        // The row travels in the upper 16 bits of the argument. Row 1 is track 6 because tracks 1
        // to 5 are not listed.
        ASSERT_TRUE(bio_help_toggle_track(&mfd_records[0], (u32)(c.row << 16), &e, nullptr)) << c.row;
        EXPECT_EQ(bio_tracks[c.track].enabled, 0) << c.row;
        EXPECT_EQ(player_state.sel_byte_2 & (1 << c.track), 0) << c.row;
    }
    UiEvent e = Press();
    EXPECT_FALSE(bio_help_toggle_track(&mfd_records[0], 3u << 16, &e, nullptr)) << "no fourth track";
    // The loop switched the three tracks off, so this second press leaves just bit 6 set.
    bio_help_toggle_track(&mfd_records[0], 1u << 16, &e, nullptr);
    EXPECT_EQ(player_state.sel_byte_2, 1 << 6) << "switched back on";
}

TEST_F(BioHelp, PageCornerOnlyWithMoreThanFourTracks)
{
    List(0xC3); // 0, 1, 6, 7: exactly four
    UiEvent corner = Press(72, 56);
    EXPECT_FALSE(bio_help_handler(&mfd_records[0], &corner));
    EXPECT_EQ(bio_help_page(), 0);
    List(0xC7); // five
    EXPECT_TRUE(bio_help_handler(&mfd_records[0], &corner));
    EXPECT_EQ(bio_help_page(), 1);
    UiEvent e = Press();
    // Row 0 of page 1 is the fifth of tracks 0, 1, 2, 6 and 7, which is track 7.
    ASSERT_TRUE(bio_help_toggle_track(&mfd_records[0], 0, &e, nullptr));
    EXPECT_EQ(bio_tracks[7].enabled, 0) << "the second page starts at the fifth listed track";
    // A press away from the corner is not taken by this handler.
    UiEvent inside = Press(30, 20);
    EXPECT_FALSE(bio_help_handler(&mfd_records[0], &inside));
}
} // namespace
