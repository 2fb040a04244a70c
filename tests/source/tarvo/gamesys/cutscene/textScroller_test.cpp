// The text scroller over a generated text and font: every control code, its
// canvas against a picture laid out by the column rules, pauses on the game
// tick counter, the wait for key 0x115, keys running ahead and Escape, and
// the player's values written into the lines.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/player.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/support/tarvoTables.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/fontWriter.h"

namespace
{
std::string Z(const char* s)
{
    return std::string(s) + '\0';
}

class Scroller : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        gfx_tables_init();
        screen.assign(320 * 200, 0);
        canvas_init(&target, screen.data(), GFX_BMT_FLAT8, 320, 320, 200);
        canvas_select(&target);
        std::map<int, int> widths;
        for (int c = 32; c < 127; c++)
            widths[c] = 2 + c % 3;
        const std::vector<u8> font = reswriter::MakeFont(false, 32, 126, widths, 6);
        resw::Writer w;
        w.Add(613, RES_TYPE_FONT, std::string(font.begin(), font.end()));
        w.AddCompound(1361, RES_TYPE_BITMAP, {reswriter::SolidBitmap(20, 10, 77)});
        w.AddCompound(2172, 0,
                      {Z("^C20h"), Z("Title"), Z("^2S"),   Z("Left"), Z("Right"),  Z("^3"),  Z("a"),
                       Z("bb"),    Z("ccc"),   Z("^4H"),   Z("w"),    Z("xx"),     Z("yyy"), Z("zzzz"),
                       Z("^1L2p"), Z("^B0"),   Z("After"), Z("^W"),   Z("Hidden"), Z("^E"),  Z("Never")});
        Write("texts.res", w);
        ASSERT_GE(ResOpenResFile("texts.res", RES_OPEN_READ, true, false), 0);
        font613 = (GfxFont*)ResGetPtr(613);
        game_tick_counter = 1000;
    }
    void TearDown() override
    {
        free_text_scroller();
        GameResFiles::TearDown();
    }

    // The expected picture: strings drawn where the column rules put them.
    struct Expected
    {
        std::vector<u8> pixels = std::vector<u8>(320 * 200, 1);
        GfxCanvas c;
        GfxFont* font;
        explicit Expected(GfxFont* f) : font(f)
        {
            canvas_init(&c, pixels.data(), GFX_BMT_FLAT8, 320, 320, 200);
        }
        i32 Width(const char* s) { return font_string_width(font, s); }
        void Text(const char* s, i32 x, i32 y, i32 colour, int underline)
        {
            canvas_select(&c);
            c.colour = colour;
            GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, s, x, y);
            const i32 w = Width(s);
            for (i32 k = x; underline && k <= x + w; k++)
                pixels[(y + 8) * 320 + k] = (u8)colour;
            for (i32 k = x + 1; underline == 2 && k <= x + w - 1; k++)
                pixels[(y + 9) * 320 + k] = (u8)colour;
        }
    };
    Expected Page1()
    {
        Expected e(font613);
        e.Text("Title", 160 - e.Width("Title") / 2, 0, 0x20, 1);
        e.Text("Left", 160 - e.Width("Left") - 10, 20, 0x20, 0);
        e.Text("Right", 170, 20, 0x20, 0);
        e.Text("a", 10, 28, 0x20, 0);
        e.Text("bb", 160 - e.Width("bb") / 2, 28, 0x20, 0);
        e.Text("ccc", 310 - e.Width("ccc"), 28, 0x20, 0);
        e.Text("w", 10, 36, 0x20, 2);
        e.Text("xx", 160 - e.Width("xx") - 10, 36, 0x20, 2);
        e.Text("yyy", 170, 36, 0x20, 2);
        e.Text("zzzz", 310 - e.Width("zzzz"), 36, 0x20, 2);
        return e;
    }
    std::vector<u8> Shown() const
    {
        return std::vector<u8>(text_scroller.canvas.bm.bits, text_scroller.canvas.bm.bits + 320 * 200);
    }

    std::vector<u8> screen;
    GfxCanvas target;
    GfxFont* font613 = nullptr;
};

TEST_F(Scroller, EveryCodeLaidOutPausedAndWaitingForTheKey)
{
    start_text_scroller(2172);
    EXPECT_TRUE(draw_text_scroller(0)); // stops at 'p'
    Expected page = Page1();
    EXPECT_GT(std::count(page.pixels.begin(), page.pixels.end(), 0x20), 200);
    EXPECT_TRUE(Shown() == page.pixels);
    EXPECT_EQ(screen, page.pixels); // drawn onto the current canvas
    EXPECT_TRUE(draw_text_scroller(0));
    EXPECT_TRUE(Shown() == page.pixels) << "the pause lasts 241 ticks";

    game_tick_counter += 242;
    EXPECT_TRUE(draw_text_scroller(0)); // the picture, "After", then the wait
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            page.pixels[(95 + y) * 320 + 150 + x] = 77;
    page.Text("After", 160 - page.Width("After") / 2, 64, 0x20, 0);
    EXPECT_TRUE(Shown() == page.pixels);
    EXPECT_TRUE(draw_text_scroller(0x20));
    EXPECT_TRUE(draw_text_scroller(0));
    EXPECT_TRUE(Shown() == page.pixels) << "only key 0x115 ends the wait";
    EXPECT_TRUE(draw_text_scroller(0x115));
    EXPECT_FALSE(draw_text_scroller(0)); // "Hidden", then the end
    page.Text("Hidden", 160 - page.Width("Hidden") / 2, 72, 0x20, 0);
    EXPECT_TRUE(Shown() == page.pixels);
}

TEST_F(Scroller, KeysRunAheadAndEscapeEnds)
{
    start_text_scroller(2172);
    EXPECT_TRUE(draw_text_scroller(0x20)); // every line skipped up to the pause
    EXPECT_TRUE(Shown() == std::vector<u8>(320 * 200, 1));
    EXPECT_FALSE(draw_text_scroller(27)); // during the pause
    EXPECT_FALSE(draw_text_scroller(0));
    // Started again, the scroller has a new canvas and begins anew.
    start_text_scroller(2172);
    EXPECT_TRUE(draw_text_scroller(0));
    EXPECT_FALSE(draw_text_scroller(27));
}

TEST_F(Scroller, TextWithoutAnEndStopsAtItsLastItem)
{
    resw::Writer w;
    w.AddCompound(2177, 0, {Z("one"), Z("two")});
    Write("end.res", w);
    ASSERT_GE(ResOpenResFile("end.res", RES_OPEN_READ, true, false), 0);
    start_text_scroller(2177);
    EXPECT_FALSE(draw_text_scroller(0));
    EXPECT_EQ(text_scroller.next_item, 2u);
}

// A text the package lists but could not load, one that is no list of
// lines and one that is not there all end the scroller at once.
TEST_F(Scroller, TextsThatAreNoListOfLinesEndAtOnce)
{
    resw::Writer w;
    w.Add(2178, RES_TYPE_FONT, ""); // listed, refused at load
    w.Add(2179, 0, "plain bytes");
    Write("odd.res", w);
    ASSERT_GE(ResOpenResFile("odd.res", RES_OPEN_READ, true, false), 0);
    for (u16 id : {2178, 2179, 2180})
    {
        SCOPED_TRACE(id);
        start_text_scroller(id);
        EXPECT_FALSE(draw_text_scroller(0));
        EXPECT_EQ(text_scroller.next_item, 0u);
    }
}

// The player's values in the credits and the end text are written in by the
// interface before a line is laid out, control lines included.
TEST_F(Scroller, LinesShowThePlayersValues)
{
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        void ExpandTextVariables(const char* source, char* out, size_t size) override
        {
            std::string text = source;
            for (size_t at; (at = text.find("$K")) != std::string::npos;)
                text.replace(at, 2, "12");
            for (size_t at; (at = text.find("$Q")) != std::string::npos;)
                text.replace(at, 2, "E");
            snprintf(out, size, "%s", text.c_str());
        }
    } s_interface;
    tarvo::Install(&s_interface);
    resw::Writer w;
    w.AddCompound(2177, 0, {Z("Kills $K"), Z("^$Q"), Z("Never")});
    Write("end.res", w);
    ASSERT_GE(ResOpenResFile("end.res", RES_OPEN_READ, true, false), 0);
    start_text_scroller(2177);
    EXPECT_FALSE(draw_text_scroller(0));
    EXPECT_EQ(text_scroller.next_item, 0xFFFFFFFFu) << "the expanded control line ends the text";
    Expected e(font613);
    e.Text("Kills 12", 160 - e.Width("Kills 12") / 2, 0, 92, 0);
    EXPECT_TRUE(Shown() == e.pixels);
}

TEST(WeaponSlots, StateOfAWeaponKind)
{
    PlayerRecord* p = classic_player();
    const PlayerRecord saved = *p;
    for (WeaponSlot& s : p->weapon_slots)
        s.subclass = 0xFF;
    p->weapon_slots[0] = {1, 2, 0, 0, 0};
    p->weapon_slots[1] = {3, 4, 0, 0, 0};
    p->weapon_slots[3] = {5, 6, 0, 0, 0}; // after an empty slot: not seen
    p->current_selection[0] = 1;
    EXPECT_EQ(weapon_slot_state(0x0102), 1);
    EXPECT_EQ(weapon_slot_state(0x0304), 2);
    EXPECT_EQ(weapon_slot_state(0x0506), 0);
    *p = saved;
}
} // namespace
