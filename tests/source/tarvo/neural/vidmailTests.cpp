/*
 * Plays small made-up videos through the video mail player on a fake clock and checks what is
 * shown, when the game pauses and what closing puts back. The fixture writes one resource file
 * with frames, intro and segments and another with two mails, then sets the player, reader and
 * panels to a known start. Every frame has a single colour, so the colours that Run collects give
 * the order in which intro and segments played. Between two videos a test calls
 * vidmail_stop_playback and then vidmail_close, and TearDown does the same for one still open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tools/reswriter/itemAsm.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Writes the low byte first, so 2 becomes 02 00. Both bytes must already lie inside the string,
// because indexing does not make it longer.
void put16(std::string& s, size_t at, u32 v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}

// A 2 x 2 run-length frame of one colour at (0, 0).
std::string RleFrame(u8 colour)
{
    // The header is 28 bytes, zero wherever nothing is set below. After it comes one run of 4
    // pixels, the whole 2 x 2 picture, and then the end code. The literals hold zero bytes, so
    // their lengths are given explicitly; without them the strings would stop at the first zero.
    std::string s(28, '\0');
    s[4] = (char)GFX_BMT_RLE8;
    put16(s, 8, 2);
    put16(s, 10, 2);
    put16(s, 12, 2);
    s[14] = 1;
    s[15] = 1;
    put16(s, 20, 2);
    put16(s, 22, 2);
    return s + std::string("\x00\x04", 2) + (char)colour + std::string("\x80\x00\x00", 3);
}

// Assembles an animation that shows one frame of compound 0x501, waits and ends. A failure is
// reported with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
std::string Anim(int w, int h, int frame)
{
    std::string bytes, error;
    const std::string text = "anim " + std::to_string(w) + " " + std::to_string(h) + " 0x501\nshow " +
                             std::to_string(frame) + "\nwait 10\nend\n";
    EXPECT_TRUE(resw::AssembleAnim(text, bytes, error)) << error;
    return bytes;
}

// Keeps the terminating zero as part of the string's size, so that it is written to the resource
// with the text.
std::string Text(const char* s)
{
    return std::string(s) + '\0';
}

class Vidmail : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        ASSERT_EQ(anim_init(), 0);
        classic_timer_ticks = 1000;
        // The video file: frames, the intro and the segments of videos 0
        // and 5 (colours 10 + segment), the required resources.
        resw::Writer v;
        std::vector<std::string> frames;
        // Frame k has colour 10 + k: the intro shows frame 7 and is seen as 17, and the five
        // segments of video 5 show frames 1 to 5 and are seen as 11 to 15.
        for (int k = 0; k < 8; ++k)
            frames.push_back(RleFrame((u8)(10 + k)));
        v.AddCompound(0x501, RES_TYPE_BITMAP, frames);
        v.AddCompound(VIDMAIL_INTRO, 0, {Anim(40, 20, 7)});
        v.AddCompound(0xA4C, 0, {Anim(40, 20, 0)});
        for (int k = 0; k < 5; ++k)
            v.AddCompound((u16)(0xA51 + k), 0, {Anim(40, 20, 1 + k)});
        v.AddCompound(0xA4E, 0, {Anim(400, 20, 0)}); // video 2: wider than the view
        // 0xA43 is left out of this list; it is the resource named in the warning when video 3 is
        // refused.
        for (int id : {0xA40, 0xA42, 0xA45, 0xA46, 0xA47, 0xA48, 0xA49, 0xA4A})
            v.Add((u16)id, 0, "x");
        Write("vm.res", v);
        vd::ResTable().SetBase("vidmail", "vm.res");
        resw::Writer m;
        m.AddCompound(0x871, 1, std::vector<std::string>(100, Text("x")));
        m.Add(603, 3, hudtest::BlockFont(4, 6));
        // The number in the first text selects the video: 261 is 256 + 5 and leads to video 5, and
        // 259 in the next mail is 256 + 3 for video 3.
        m.AddCompound(EMAIL_RES_BASE + 3, 1,
                      {Text("S2 261"), Text("Video %d"), Text(""), Text(""), Text("aaaa"), Text("")});
        // Video 3's required resources and segments are not in the file.
        m.AddCompound(EMAIL_RES_BASE + 4, 1,
                      {Text("S2 259"), Text("Video %d"), Text(""), Text(""), Text("bbbb"), Text("")});
        Write("mail.res", m);
        ASSERT_GE(ResOpenResFile("mail.res", RES_OPEN_READ, true, false), 0);
        // The zero fill has to come before the resets below, or it would wipe the message field
        // and the MFD state they set.
        std::memset(&player_state, 0, sizeof player_state);
        player_state.message_field = EMAIL_NO_MESSAGE;
        inventory_reset();
        mfd_reset_function_table();
        mfd_init_state();
        email_reader_reset();
        // No page-button strip from another test: closing draws into it.
        inventory_free_canvas();
        // Set after inventory_free_canvas, so that the call does not act on the fixture's own
        // canvas.
        inventory_canvas = list.c;
        paused = 0;
        // One test switches this setting off, so it is set again here and every test starts with
        // freezing on.
        Cvar_Find("vmail_freeze")->Set("1", 0);
    }
    void TearDown() override
    {
        // A test may end with its video still open, as the one that reads mail 3 does. Playback is
        // stopped and the view closed while the animation library and the canvases still exist.
        if (vidmail_playing)
        {
            vidmail_stop_playback();
            vidmail_close();
        }
        paused = 0;
        inventory_canvas = GfxCanvas{};
        anim_shutdown();
        // The cast tells Install which table is meant, which a bare nullptr could not.
        tarvo::Install(static_cast<PlayerInterface*>(nullptr));
        tarvo::Install(static_cast<PlayerMfds*>(nullptr));
        set_game_canvases_create(nullptr);
        GameResFiles::TearDown();
    }
    // Runs the fake clock one tick at a time, updating after each; the
    // colours shown at the frame's first pixel, once per change.
    std::string Run(int ticks)
    {
        std::string seen;
        int last = -1;
        for (int i = 0; i < ticks && vidmail_playing; ++i)
        {
            ++classic_timer_ticks;
            vidmail_update();
            // -1 stands for a canvas without pixels. Neither that nor colour 0 is listed, but both
            // are remembered in last, so a colour that returns after a blank is listed again: 17,
            // 0, 17 gives "17 17 ".
            const int c = vidmail_display_canvas.bm.bits ? vidmail_display_canvas.bm.bits[0] : -1;
            if (c != last && c > 0)
                seen += std::to_string(c) + " ";
            last = c;
        }
        return seen;
    }
    PlayerRecord& p = player_state;
    hudtest::Canvas list{292, 120};
};

TEST_F(Vidmail, IntroThenEachSegmentInOrderAndTheGamePauses)
{
    vidmail_start(5);
    EXPECT_TRUE(vidmail_playing);
    EXPECT_TRUE(paused) << "vmail_freeze pauses the game";
    EXPECT_TRUE(vidmail_paused_game);
    EXPECT_EQ(vidmail_display_canvas.bm.w, 40);
    EXPECT_EQ(Run(200), "17 11 12 13 14 15 ");
    EXPECT_TRUE(vidmail_playing) << "the box stays until a click";
    UiEvent click;
    std::memset(&click, 0, sizeof click);
    click.type = UI_EVENT_MOUSE_BUTTON;
    click.mouse.action = UI_MOUSE_PRESS(0);
    EXPECT_TRUE(vidmail_click_handler(&click, nullptr, nullptr));
    EXPECT_FALSE(vidmail_playing);
    EXPECT_FALSE(paused) << "the game runs again";
}

TEST_F(Vidmail, WithoutFreezeTheGameRunsAndUnpausingByHandCloses)
{
    Cvar_Find("vmail_freeze")->Set("0", 0);
    vidmail_start(0);
    EXPECT_FALSE(paused);
    EXPECT_EQ(Run(60), "17 10 ");
    vidmail_stop_playback();
    vidmail_close();

    // With freezing off, paused was 0 during the whole run above and the video still played on.
    // Here the video itself paused the game, so one update that finds the pause gone closes it.
    Cvar_Find("vmail_freeze")->Set("1", 0);
    vidmail_start(0);
    ASSERT_TRUE(paused);
    paused = 0; // unpaused by hand
    vidmail_update();
    EXPECT_FALSE(vidmail_playing);
}

// While the video's view is open the plain arrow stands on the game
// screen's global cursor stack; closing takes off that arrow only.
TEST_F(Vidmail, ThePlainArrowStandsOverTheVideo)
{
    // Both screens' stacks stand in for the game's for this test only.
    struct Kept
    {
        UiCursorStack normal = game_screen_focus.cursors, full = fullscreen_focus.cursors;
        // Restores the stacks even when an assertion leaves the test early; otherwise they would
        // keep pointing to the local arrays below.
        ~Kept()
        {
            game_screen_focus.cursors = normal;
            fullscreen_focus.cursors = full;
        }
    } kept;
    UiCursor* items[4] = {};
    UiCursor* full_items[4] = {};
    UiCursor held = {};
    // Room for 4 cursors with 1 in use, so the arrow is expected in items[1] and the count rises
    // to 2. The full-screen stack starts with 2 and must stay at 2.
    game_screen_focus.cursors = {4, 1, items};
    fullscreen_focus.cursors = {4, 2, full_items};
    full_items[1] = &held;
    vidmail_start(0);
    EXPECT_EQ(game_screen_focus.cursors.count, 2);
    EXPECT_EQ(items[1], &game_screen_default_cursor);
    vidmail_stop_playback();
    vidmail_close();
    EXPECT_EQ(game_screen_focus.cursors.count, 1);
    EXPECT_EQ(fullscreen_focus.cursors.count, 2) << "the other screen's cursor stays";
}

TEST_F(Vidmail, RefusedVideosAndTheMailOpensOnce)
{
    vidmail_start(6);
    EXPECT_FALSE(vidmail_playing) << "only six videos";
    vidmail_start(2);
    Run(60);
    // The segment number has already moved on to 1, but the 400-wide animation never replaced the
    // picture, so the intro's colour 17 is still there.
    EXPECT_EQ(vidmail_segment, 1);
    EXPECT_EQ(vidmail_display_canvas.bm.bits[0], 17) << "the wide segment is refused after the intro";
    vidmail_stop_playback();
    vidmail_close();

    // A video mail read from the list: its first page shows once, the
    // video starts beside it.
    read_email_message(EMAIL_RES_BASE, 3);
    EXPECT_EQ(reader_page, 1);
    EXPECT_TRUE(vidmail_playing);
    EXPECT_EQ(vidmail_video, 5);
}

TEST_F(Vidmail, AVideoThePackageLacksIsReadAsText)
{
    EXPECT_EQ(vidmail_start(3), 1);
    EXPECT_FALSE(vidmail_playing);
    EXPECT_FALSE(paused) << "a refused video leaves the game running";
    EXPECT_EQ(vidmail_file, -1) << "the video file is closed again";
    ASSERT_EQ(app.warningList.size(), 1u);
    EXPECT_NE(app.warningList[0].find("resource 0A43 is missing"), std::string::npos) << app.warningList[0];

    // Delivered, it opens in the reader as a text message with its MFD.
    app.warningList.clear();
    // The list was cleared just before, so the single warning counted below comes from the
    // delivery.
    email_deliver(4, true);
    EXPECT_FALSE(vidmail_playing);
    EXPECT_EQ(app.warningList.size(), 1u);
    EXPECT_EQ(p.message_field, 4);
    // Cleared after the delivery, so the function found in this slot at the end was put there by
    // read_email_message.
    p.mfd_slot_func[4] = 0;
    read_email_message(EMAIL_RES_BASE, 4);
    EXPECT_EQ(reader_page, 1);
    EXPECT_EQ(inventory_page, -10);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_EMAIL_READ);
}
} // namespace
