/*
 * Checks the HUD's status lines and message line by setting global state, drawing into small
 * in-memory canvases and reading back pixels, text buffers and deadlines. The main fixture writes
 * its own strings and block font to a resource file, opens it and resets the player and HUD
 * globals, which the tests then change directly. A second fixture adds a hand-set clock and a
 * pixel buffer, so its tests step time and call the tick themselves. Tests outside the fixtures
 * cover the demo's texts, break marking and colour scheme cycling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "source/tarvo/neural/bind.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "tests/support/recordingApp.h"
#include "tests/support/sourceText.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiMisc.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tests/support/tarvoTables.h"

namespace
{
using hudtest::Canvas;

// Strings of 0x86F and 0x86C and font 603 (block glyphs 3 x 5).
class HudLines : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // The trailing spaces in items 7 and 13 matter: values are appended to them, as in "Shield
        // " becoming "Shield 95 %".
        std::vector<std::string> s86f(33, "");
        s86f[5] = "Security %d%%";
        s86f[7] = "Shield ";
        s86f[13] = "Cyber ";
        s86f[14] = "Gone";
        s86f[3] = "Radiation";
        s86f[4] = "Bio";
        w.AddCompound(0x86F, 1, s86f);
        // Two items only, so index 9 in a later test lies beyond the count.
        w.AddCompound(0x86C, 1, {"", "x"});
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        Write("hud.res", w);
        ASSERT_GE(ResOpenResFile("hud.res", RES_OPEN_READ, true, false), 0);
        // The record is global, so flags, timers and levels set by one test would otherwise leak
        // into the next.
        std::memset(&player_state, 0, sizeof player_state);
        hud_status_reset();
        hud_colour_scheme = 0;
        fullscreen_view = 0;
        ui_scale_reset();
    }
    void TearDown() override
    {
        fullscreen_view = 0;
        GameResFiles::TearDown();
    }
    // Draws the status lines on a 320 x 200 canvas in classic pixels.
    Canvas Draw()
    {
        Canvas cv(320, 200);
        cv.Select();
        cv.c.font = (GfxFont*)ResGetPtr(603);
        HudLineState st = {7, 10, 320, 200};
        hud_status_lines_draw(&st);
        return cv;
    }
    PlayerRecord& p = player_state;
};

TEST_F(HudLines, TimedShieldLineShowsThenFreesItsBuffer)
{
    p.game_time = 1000;
    p.shield_absorb = 120;
    hud_set_flag(HUD_FLAG_SHIELD, 280);
    Canvas a = Draw();
    EXPECT_EQ(a.At(10, 80), 2) << "row 7 at (10, 80) in colour 0 of scheme 0";
    EXPECT_STREQ(hud_text_slots[0], "Shield 95 %") << "never more than 95";
    // One unit past the end of the timer, 1000 + 280 = 1280.
    p.game_time = 1281;
    Canvas b = Draw();
    EXPECT_EQ(hudtest::CountColour(b, 2, 0, 0, 320, 200), 0);
    EXPECT_EQ(p.hud_flags & HUD_FLAG_SHIELD, 0u);
    EXPECT_NE(hud_text_slots[0][0], 0) << "the buffer frees one frame later";
    // Called only for its side effect: the previous draw dropped the flag, and this one empties
    // the text buffer.
    Draw();
    EXPECT_EQ(hud_text_slots[0][0], 0);
}

TEST_F(HudLines, ClearingOneBitClearsEveryRowSharingIt)
{
    // Game time is 0 here, so the expiries come out non-zero only because of the 500 units; an
    // expiry of 0 means no timer.
    hud_set_flag(0x1 | 0x2, 500);
    EXPECT_NE(hud_status_rows[3].expiry, 0u);
    hud_clear_flag(0x1);
    // Row 3 hangs on bit 0x1 and loses its timer; row 4 hangs on 0x2 and must keep its own.
    EXPECT_EQ(hud_status_rows[3].expiry, 0u);
    EXPECT_NE(hud_status_rows[4].expiry, 0u);
    hud_clear_timed_flags();
    EXPECT_EQ(p.hud_flags, 0u);
}

TEST_F(HudLines, StackedRowsAndAFullTable)
{
    // Writing the bits straight into the record bypasses hud_set_flag, so no timer is started for
    // these rows.
    p.hud_flags = 0x1 | 0x2;
    Canvas a = Draw();
    EXPECT_EQ(a.At(10, 7), 2) << "first stacked row";
    EXPECT_EQ(a.At(10, 14), 2) << "the next 7 units down";
    // Seven rows with text: the seventh waits for a buffer.
    p.hud_flags = 0x1 | 0x2 | 0x8 | 0x1000 | 0x2000 | 0x4000 | 0x10000;
    // Slot 0 marks a row without a buffer. Both the slots and the buffers are wiped, or those
    // taken by the first draw would affect who gets one now.
    for (HudStatusRow& r : hud_status_rows)
        r.slot = 0;
    std::memset(hud_text_slots, 0, sizeof hud_text_slots);
    Draw();
    EXPECT_EQ(hud_status_rows[13].slot, 0);
}

TEST_F(HudLines, SecurityWithoutInitialValueIsZeroPercent)
{
    p.level = 1;
    p.quest_vars[QV_LEVEL_SECURITY + 1] = 30;
    char buf[HUD_TEXT_SIZE] = "";
    // With an initial value of 0 the percentage has no divisor, and the line must still give 0.
    // With 60 it is 30 of 60, hence 50%.
    p.level_initial_security[1] = 0;
    hud_status_line_format(&hud_status_rows[5], buf);
    EXPECT_STREQ(buf, "Security 0%");
    p.level_initial_security[1] = 60;
    hud_status_line_format(&hud_status_rows[5], buf);
    EXPECT_STREQ(buf, "Security 50%");
}

TEST_F(HudLines, CyberspaceDeadlinePassedShowsItsTextInColourSeven)
{
    p.game_time = 5000;
    // 280 time units make one second, so 75 seconds ahead reads as 1:15.
    hud_cyber_deadline = 5000 + 280 * 75;
    Canvas cv(8, 8);
    // The formatter sets the text colour on the current canvas, so one must be selected for the
    // colour check at the end.
    cv.Select();
    char buf[HUD_TEXT_SIZE] = "Cyber ";
    hud_status_line_format(&hud_status_rows[12], buf);
    EXPECT_STREQ(buf, "Cyber  1:15");
    hud_cyber_deadline = 4000;
    // The value is appended to what the buffer holds, so the prefix has to be put back before the
    // second call.
    std::strcpy(buf, "Cyber ");
    hud_status_line_format(&hud_status_rows[12], buf);
    EXPECT_STREQ(buf, "Cyber Gone");
    EXPECT_EQ(cv.c.colour, 7);
}

// The demo's two cyberspace-time texts: the line's own text with the
// run-out text after it must read as one sentence, as the clock does.
TEST(DemoHudTexts, CyberspaceTimeUpReadsAsOneSentence)
{
    std::map<int, std::string> items;
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word, res;
        int index = -1;
        if (!(words >> word >> res >> index) || word != "item" || res != "0x086F")
            continue;
        // Taking the first and the last quote keeps any quotes inside the text. A line with a
        // single quote finds the same position twice and is skipped by the test below.
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open != std::string::npos && close > open)
            items[index] = line.substr(open + 1, close - open - 1);
    }
    // Checked before the lookup, since operator[] would quietly insert an empty string for a
    // missing item.
    ASSERT_TRUE(items.count(13) && items.count(14)) << ZUL_DEMO_RESOURCES;
    EXPECT_EQ(items[13] + items[14], "Cyberspace time is up");
}

TEST_F(HudLines, EnergyLineAddsWhatTheSuitSpendsOnHazards)
{
    p.energy_drain = 50;
    absorption_display = 0;
    char buf[HUD_TEXT_SIZE] = "";
    hud_status_line_format(&hud_status_rows[18], buf);
    EXPECT_STREQ(buf, "50");
    absorption_display = 12; // the suit absorbs radiation
    buf[0] = 0;
    hud_status_line_format(&hud_status_rows[18], buf);
    EXPECT_STREQ(buf, "62");
    // This global lies outside player_state, so clearing the record in SetUp does not reset it.
    absorption_display = 0;
}

TEST_F(HudLines, FullScreenMovesFixedRowsDown)
{
    fullscreen_view = 1;
    hud_set_flag(HUD_FLAG_SHIELD, 280);
    // The same line sits at y 80 in the normal view, so the full-screen view puts it 40 lower.
    Canvas a = Draw();
    EXPECT_EQ(a.At(10, 120), 2);
}

TEST(HudText, BreakCodes)
{
    char t[] = "a  b\nc d";
    // Works in place without changing the length: the first of two adjacent spaces and the newline
    // each become code 2, while a single space stays.
    hud_mark_breaks(t);
    EXPECT_EQ(std::string(t), std::string("a\2 b\2c d"));
}

// The clock of the message tests; it moves only when a test assigns it.
u32 s_now = 0;
u32 Now()
{
    return s_now;
}

class Messages : public HudLines
{
protected:
    void SetUp() override
    {
        HudLines::SetUp();
        message_line_reset();
        ui_realtime_now = &Now;
        s_now = 100;
        // Mode 0 is one where messages are drawn; under modes 8 and 9 the tests below expect no
        // drawing.
        loop_current = 0;
        canvas_init(&message_canvas, m_pixels, GFX_BMT_FLAT8, 290, 290, 16);
    }
    void TearDown() override
    {
        // The global canvas points into m_pixels, which goes away with the fixture, so it must not
        // outlive it.
        std::memset(&message_canvas, 0, sizeof message_canvas);
        loop_current = -1;
        HudLines::TearDown();
    }
    // Counts non-zero pixels, so 0 means the line is blank.
    int Lit() const
    {
        int n = 0;
        for (u8 v : m_pixels)
            n += v != 0;
        return n;
    }
    u8 m_pixels[290 * 16] = {};
};

TEST_F(Messages, RepeatedMessageIsRedrawnLaterThenCleared)
{
    show_message_line("Locked");
    EXPECT_GT(Lit(), 0);
    EXPECT_EQ(message_deadline, 100 + 1200);
    // Wiped by hand so that any drawing by the second call would show up.
    std::memset(m_pixels, 0, sizeof m_pixels);
    s_now = 200;
    show_message_line("Locked");
    EXPECT_EQ(Lit(), 0) << "the second call draws nothing";
    EXPECT_EQ(message_repeating, 1);
    // The repeat shortens the deadline to 200 + 28 = 228 instead of starting another 1200 units.
    EXPECT_EQ(message_deadline, 228);
    s_now = 228;
    message_line_tick();
    EXPECT_GT(Lit(), 0) << "redrawn 28 units later";
    EXPECT_EQ(message_deadline, 228) << "a redraw keeps the passed deadline";
    s_now = 229;
    message_line_tick();
    EXPECT_EQ(Lit(), 0) << "and the next tick clears it";
    EXPECT_EQ(message_deadline, 229 + 1200);
}

// The line is 145 by 7 units: a longer text is cut at its edge, though the
// canvas under it is wider; the canvas being drawn when the message comes
// keeps its own clip.
TEST_F(Messages, TextIsCutAtTheLinesEdge)
{
    Canvas other(320, 200);
    other.Select();
    // At 3 pixels a glyph, 70 letters need at least 210: past the line's 145 but within the
    // canvas's 290, so only the line's own clip can stop them.
    show_message_line(std::string(70, 'W').c_str());
    int inside = 0, beyond = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 290; ++x)
            (x < 145 && y < 7 ? inside : beyond) += m_pixels[y * 290 + x] != 0;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(gfx_cur_canvas, &other.c);
    EXPECT_EQ(other.c.clip_right, gfx_int_fix(320));
    EXPECT_EQ(other.c.clip_bottom, gfx_int_fix(200));
    // The selected canvas is a local of this test and must not stay current after it ends.
    canvas_select(&gfx_default_canvas);
}

TEST_F(Messages, FullScreenShowsTheCentredStatusLine)
{
    fullscreen_view = 1;
    player_state.game_time = 50;
    show_message_line("Hello");
    EXPECT_EQ(Lit(), 0);
    EXPECT_TRUE(player_state.hud_flags & HUD_FLAG_LAST_MESSAGE);
    // This timer runs on game time, 50, and not on the message clock, which stands at 100.
    EXPECT_EQ(hud_status_rows[1].expiry, 50u + 1280);
    player_state.hud_flags = 0;
    show_message_line("");
    EXPECT_EQ(player_state.hud_flags, 0u) << "an empty one changes nothing there";
    // While paused the normal line is drawn even in the full-screen view.
    fullscreen_view = 1;
    paused = 1;
    show_message_line("Paused text");
    EXPECT_GT(Lit(), 0);
    // Neither fixture resets this global itself, so the test puts it back.
    paused = 0;
}

TEST_F(Messages, OutsideTheGameViewsMessagesAreOnlyStored)
{
    loop_current = 8;
    show_message_line("Map");
    EXPECT_EQ(Lit(), 0);
    EXPECT_STREQ(last_message, "Map");
    // A resource item beyond the count shows the empty text.
    loop_current = 0;
    show_resource_message(RES_REF(0x86C, 9));
    EXPECT_STREQ(last_message, "");
}

// A message given while the menu is up (the save page's failed save) is
// drawn at the first tick of the view the menu returns to, for the rest of
// its time; one whose time ran out meanwhile is not.
TEST_F(Messages, AMessageGivenInTheMenuIsDrawnWhenTheViewComesBack)
{
    // The deadline is 100 + 1200 = 1300. Coming back at 150 still draws the text; coming back at
    // exactly 1300 is already too late, and the tick sets a new deadline of 2500.
    for (const u32 back : {150u, 100u + 1200u})
    {
        SCOPED_TRACE(back);
        // The first round leaves its message and deadline behind, so each round starts afresh.
        message_line_reset();
        std::memset(m_pixels, 0, sizeof m_pixels);
        s_now = 100;
        loop_current = 9;
        show_message_line("Saving failed: No space left on device");
        EXPECT_EQ(Lit(), 0);
        s_now = back;
        loop_current = 0;
        message_line_tick();
        EXPECT_EQ(Lit() > 0, back < 100 + 1200);
        EXPECT_EQ(message_deadline, back < 100 + 1200 ? 100 + 1200 : (i32)back + 1200) << "its own time";
    }
}
} // namespace

namespace
{
TEST(HudCommands, HudColourRunsThroughItsSlot)
{
    hud_colour_scheme = 1;
    EXPECT_TRUE(hud_cycle_colour_scheme());
    EXPECT_EQ(hud_colour_scheme, 2);
    // The classic game's "hud_color" command calls the HUD through its slot.
    PlayerInterfaceTablesSaver saved;
    game_screen_install_hooks();
    fill_player_interface_hooks();
    install_object_interface();
    // Stops the test here if nothing was installed, because the next call goes through that
    // interface.
    ASSERT_NE(tarvo::Installed<PlayerInterface>(), nullptr);
    EXPECT_TRUE(tarvo::Interface().HudCycleColourScheme());
    EXPECT_EQ(hud_colour_scheme, 0) << "2 steps back to 0";
}
} // namespace
