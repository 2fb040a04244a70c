#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/sequenceOverlay.h"
#include "source/tarvo/objects/messageTexts.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/utils/uiMisc.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
using hudtest::Canvas;

// The sequence texts of 0x87E and font 612 (block glyphs 3 x 5).
class SequenceOverlay : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> texts(31, "");
        for (int i = 0; i < 5; ++i)
            texts[(size_t)i] = "AB";
        texts[30] = "LATE";
        w.AddCompound(0x87E, 1, texts);
        w.Add(612, 3, hudtest::BlockFont(3, 5));
        w.Add(603, 3, hudtest::BlockFont(3, 5)); // the reader's
        // Digits of different widths, so that numbers can be told apart.
        std::map<int, int> widths;
        for (int c = 32; c < 127; ++c)
            widths[c] = c >= '0' && c <= '9' ? 2 + (c - '0') : 3;
        const std::vector<uint8_t> digits = reswriter::MakeFont(false, 32, 126, widths, 7);
        w.Add(608, 3, std::string(digits.begin(), digits.end()));
        // The last log the closing sequence opens in the reader.
        w.AddCompound(EMAIL_RES_BASE + 60, 1,
                      {std::string("7\0", 2), std::string("End\0", 4), std::string("x\0", 2)});
        Write("seq.res", w);
        ASSERT_GE(ResOpenResFile("seq.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        ui_scale_reset();
        render_extra_flags = 0;
    }
    void TearDown() override
    {
        view_sequence_state = 0;
        render_extra_flags = 0;
        GameResFiles::TearDown();
    }
    Canvas Draw()
    {
        Canvas cv(320, 200);
        cv.Select();
        draw_sequence_overlay();
        return cv;
    }
};

TEST_F(SequenceOverlay, RevivalLinesAppearOneByOneInTheirColours)
{
    // d = 9: lines 0..2 written, line 3's dots running (one dot).
    view_sequence_state = VIEW_SEQUENCE_REVIVAL | 9;
    Canvas cv = Draw();
    const int colours[] = {51, 54, 65, 68, 89};
    for (int i = 0; i < 5; ++i)
    {
        const int y = 14 * i + 5;
        const int dots = hudtest::CountColour(cv, colours[i], 30, y, 56, y + 6);
        const int text = hudtest::CountColour(cv, colours[i], 56, y, 100, y + 6);
        if (i < 3)
        {
            EXPECT_GT(dots, 0) << i;
            EXPECT_GT(text, 0) << i;
        }
        else if (i == 3)
        {
            EXPECT_GT(dots, 0);
            EXPECT_LT(dots, hudtest::CountColour(cv, colours[0], 30, 5, 56, 11)); // fewer dots
            EXPECT_EQ(text, 0);
        }
        else
            EXPECT_EQ(dots + text, 0) << i;
    }
}

// A trap's view effect 3 starts the closing sequence, which holds the keys
// off until it ends.
TEST_F(SequenceOverlay, ClosingSequenceShakesThenEnds)
{
    player_state.game_time = 100;
    player_state.move_state[1] = 80;
    trap_view_effect(0, 3, 0, 0);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_CLOSING) << "no sequence runs to give the keys back";
    EXPECT_EQ(player_state.move_state[1], 0);
    ASSERT_NE(loop_flags_extra & LOOP_NO_INPUT, 0u);
    // Each tic passes the hold on to the request word.
    game_request_flags |= loop_flags_extra;
    player_state.game_time = 100 + 280 * 12;
    Canvas a = Draw();
    EXPECT_GT(hudtest::CountColour(a, 54, 0, 0, 320, 200), 0); // "too late"
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 4u);
    player_state.game_time = 100 + 280 * 21;
    Draw();
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 0u);
    player_state.game_time = 100 + 280 * 22;
    Draw();
    EXPECT_EQ(view_sequence_state, 0);
    EXPECT_EQ(loop_flags_extra & LOOP_NO_INPUT, 0u);
    EXPECT_EQ(game_request_flags & LOOP_NO_INPUT, 0u) << "the player's input stays off";
}

// The closing sequence's last act comes once, at its eighteenth second:
// the station shakes, both MFDs turn to their fourth slot, and the last log
// opens in the reader unless speech only is wanted.
TEST_F(SequenceOverlay, ClosingSequenceLastActComesOnce)
{
    zulCvar* setting = Cvar_Find("audiolog_setting");
    ASSERT_NE(setting, nullptr);
    for (const char* mode : {"2", "1"})
    {
        SCOPED_TRACE(mode);
        setting->Set(mode, 0);
        mfd_init_state();
        player_state.mfd_current_slot[0] = 0;
        player_state.mfd_current_slot[1] = 2;
        player_state.message_field = 0xFF;
        view_sequence_start = 0;
        view_sequence_state = VIEW_SEQUENCE_CLOSING;
        render_extra_flags = 0;
        player_state.game_time = 280 * 17 + 100;
        Draw();
        EXPECT_EQ(player_state.mfd_current_slot[1], 2);
        EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 4u); // the shaking from 11 s on
        render_extra_flags = 0;
        player_state.game_time = 280 * 18 + 3;
        Draw();
        EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 4u);
        EXPECT_EQ(player_state.mfd_current_slot[0], 4);
        if (mode[0] == '1')
            EXPECT_EQ(player_state.mfd_current_slot[1], 4);
        // else the reader arranges the MFDs for its message's pictures
        EXPECT_EQ(player_state.message_field, mode[0] == '1' ? 0xFF : 60);
        // Nothing again in the seconds after.
        player_state.message_field = 0xFF;
        player_state.mfd_current_slot[0] = 1;
        render_extra_flags = 0;
        for (u32 t : {280u * 18 + 200, 280u * 19, 280u * 20 + 5})
        {
            player_state.game_time = t;
            Draw();
        }
        EXPECT_EQ(player_state.message_field, 0xFF);
        EXPECT_EQ(player_state.mfd_current_slot[0], 1);
        EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 0u);
        player_state.game_time = 280 * 23;
        Draw();
        EXPECT_EQ(view_sequence_state, 0);
    }
    setting->Set("2", 0);
}

TEST_F(SequenceOverlay, CountdownShowsZeroAboveNinetyNineSeconds)
{
    view_sequence_state = VIEW_SEQUENCE_COUNTDOWN;
    player_state.game_time = COUNTDOWN_END_TIME - 280 * 150;
    Canvas far = Draw();
    player_state.game_time = COUNTDOWN_END_TIME - 280 * 42 - 5;
    Canvas near = Draw();
    // Both draw two digits in the middle; "00" differs from "42".
    EXPECT_GT(hudtest::CountColour(far, 54, 140, 80, 180, 120), 0);
    EXPECT_NE(std::memcmp(far.pixels.data(), near.pixels.data(), far.pixels.size()), 0);
    player_state.game_time = COUNTDOWN_END_TIME - 280 * 200;
    Canvas farther = Draw();
    EXPECT_EQ(std::memcmp(far.pixels.data(), farther.pixels.data(), far.pixels.size()), 0);
}
} // namespace
