// Fonts built by the test's own writer: measuring, wrapping in place and
// the string and character entries.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxfont.h"
#include "tools/reswriter/fontWriter.h"

using gfxtest::CanvasTest;

namespace
{
// Font records come from the resource writer's font writer.
std::vector<u8> make_font(bool colour, int first, int last, const std::map<int, int>& widths, int height)
{
    return reswriter::MakeFont(colour, first, last, widths, height);
}

std::map<int, int> letters(int space, int letter)
{
    std::map<int, int> w = {{32, space}};
    for (int c = 'A'; c <= 'z'; c++)
        w[c] = letter;
    return w;
}

GfxFont* as_font(std::vector<u8>& f)
{
    return (GfxFont*)f.data();
}
} // namespace

TEST(GfxFont, MeasuresLinesAndSkipsCodes)
{
    auto f = make_font(false, 32, 127, {{'A', 6}, {'B', 7}, {'C', 20}}, 9);
    GfxFont* font = as_font(f);
    struct Case
    {
        std::string text;
        int w, h;
    } cases[] = {
        {"AB", 13, 9},
        {"AB\nC", 20, 18},
        {"A\x01"
         "B",
         7, 18},
        {"A\x02"
         "B",
         13, 9},
        {"A\xC3\xA9"
         "B",
         13, 9}, // a character outside the font measures 0
        {"", 0, 9},
    };
    for (const Case& c : cases)
    {
        i32 w, h;
        font_string_size(font, c.text.c_str(), &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    EXPECT_EQ(font_string_width(font, "BA"), 13);
}

TEST(GfxFont, WrapsInPlace)
{
    auto f = make_font(false, 32, 127, letters(3, 5), 8);
    GfxFont* font = as_font(f);
    struct Case
    {
        std::string text;
        int width, lines;
        std::string after;
    } cases[] = {
        {"one two three", 50, 2, "one two\x01three"},
        {"abcdefghijklm next", 20, 2, "abcdefghijklm\x01next"}, // a long word breaks at its space
        {"one  two", 12, 2, "one\x01\x02two"},                  // two spaces at a break
        {"one  two three", 40, 2, "one  two\x01three"},
        {"ab\ncd", 100, 2, "ab\ncd"},
        {"short", 100, 1, "short"},
        {"", 10, 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(font_wrap_string(font, &text[0], c.width), c.lines) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

TEST(GfxFont, UnicodeDecoding)
{
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(gfx_utf8_get(&s), 'a');
    EXPECT_EQ(gfx_utf8_get(&s), 0xE9);
    EXPECT_EQ(gfx_utf8_get(&s), 0x20AC);
    EXPECT_EQ(gfx_utf8_get(&s), 0x1F600);
    EXPECT_EQ(gfx_utf8_get(&s), 0);
    // A sequence cut by the end of the text stops at the terminator.
    const char* cut = "\xE2\x82";
    gfx_utf8_get(&cut);
    EXPECT_EQ(*cut, 0);
}

TEST(GfxFont, LookupsStayInsideTheOffsetTable)
{
    // The last-character field claims more than the table holds (as in a
    // re-indexed font): characters beyond the table are not in the font.
    auto f = make_font(true, 65, 66, {{65, 2}, {66, 3}}, 2);
    f[38] = 200;
    GfxFont* font = as_font(f);
    EXPECT_EQ(font_char_width(font, 66), 3);
    EXPECT_EQ(font_char_width(font, 67), 0);
    GfxBitmap g;
    EXPECT_FALSE(font_glyph(font, 150, &g));
}

TEST_F(CanvasTest, StringsAndCharacters)
{
    auto f = make_font(true, 65, 70, {{'A', 2}, {'B', 3}, {'C', 1}}, 2);
    GfxFont* font = as_font(f);
    GFX_ENTRY(CANVAS_OP_STRING, GfxStringFn)(font, "AB\nC", 1, 1);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_CHAR_CLIPPED, GfxCharFn)(font, 'Z', 0, 0), 16);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_CHAR_CLIPPED, GfxCharFn)(font, 'B', 10, 6), 4);
    EXPECT_EQ(Dump(), "............\n"
                      ".22333......\n"
                      ".22333......\n"
                      ".4..........\n"
                      ".4..........\n"
                      "............\n"
                      "..........33\n"
                      "..........33\n");
}

TEST_F(CanvasTest, ClippedStringStartsAtTheFirstVisibleCharacter)
{
    auto f = make_font(false, 65, 70, {{'A', 2}, {'B', 3}, {'C', 2}}, 2);
    GfxFont* font = as_font(f);
    canvas.colour = 7;
    Clip(3, 0, 9, 8);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, "ABCA\nCC", 0, 1), 0);
    // A (0-1) is left of the clip; B (2-4) is cut; C (5-6) whole; A (7-8) fits.
    EXPECT_EQ(Dump(), "............\n"
                      "...777777...\n"
                      "...777777...\n"
                      "...7........\n"
                      "...7........\n"
                      "............\n"
                      "............\n"
                      "............\n");
}

TEST_F(CanvasTest, ScaledString)
{
    auto f = make_font(true, 65, 70, {{'A', 1}, {'B', 1}}, 1);
    GfxFont* font = as_font(f);
    GFX_ENTRY(CANVAS_OP_SCALE_STRING, GfxScaleStringFn)(font, "AB", 0, 0, 8, 2);
    EXPECT_EQ(Dump().substr(0, 26), "22223333....\n"
                                    "22223333....\n");
}
