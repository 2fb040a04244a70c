#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/tarvo/utils/uiText.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"

namespace
{
TEST(UiText, ClockTexts)
{
    struct Case
    {
        u32 seconds;
        const char* text;
    };
    const Case cases[] = {{59, " 0:59"},      {75, " 1:15"},       {600, "10:00"},     {3599, "59:59"},
                          {3600, " 1:00:00"}, {25200, " 7:00:00"}, {36000, "10:00:00"}};
    for (const Case& c : cases)
    {
        char t[16];
        format_time_hms(c.seconds, t, sizeof t);
        EXPECT_STREQ(t, c.text) << c.seconds;
    }
    char small[4];
    format_time_hms(3600, small, sizeof small);
    EXPECT_STREQ(small, " 1:");
}

TEST(UiText, DataTextsGetOneNumberAndNothingElse)
{
    struct Case
    {
        const char* format;
        i32 value;
        const char* text;
    };
    const Case cases[] = {
        {"Security %d%%", 42, "Security 42%"},
        {"%3d units", 7, "  7 units"},
        {"%s at %d", 5, "%s at 5"},   // no string argument exists
        {"%d and %d", 1, "1 and %d"}, // only one number
        {"%n%d", 9, "%n9"},           // never a write through an argument
        {"plain", 3, "plain"},
        {"50% off %x", 255, "50% off ff"},
        {"trailing %", 1, "trailing %"},
        // Flags without end (a data file's text): no conversion, and no
        // write past the conversion's own buffer.
        {"%-------------------------------d!", 4, "%-------------------------------d!"},
        {"%-0+ #-0+ #-0+ #-0+ #-0d", 4, "%-0+ #-0+ #-0+ #-0+ #-0d"}, // 24 characters
        {"%-0+ #-0+ #-0+ #-0+ #-d", 4, "+4"},                        // 23 still convert
    };
    for (const Case& c : cases)
    {
        char out[64];
        ui_format_value(out, sizeof out, c.format, c.value);
        EXPECT_STREQ(out, c.text) << c.format;
    }
    char tiny[6];
    ui_format_value(tiny, sizeof tiny, "Value %d", 12345);
    EXPECT_STREQ(tiny, "Value");
}

TEST(UiText, WordWrapInTheCanvasFont)
{
    hudtest::Canvas cv(8, 8);
    const std::string font = hudtest::BlockFont(5, 6);
    cv.Select();
    cv.c.font = (GfxFont*)font.data();
    char out[128];
    // 5 pixels a character: 20 pixels hold four.
    EXPECT_EQ(wrap_text_lines("ab cd efgh", out, sizeof out, 20), 3);
    EXPECT_EQ(std::string(out), "ab\1cd\1efgh\1");
    // A break code becomes a hyphen when the line breaks there.
    EXPECT_EQ(wrap_text_lines("abc\2defg", out, sizeof out, 20), 2);
    EXPECT_EQ(std::string(out), "abc-\1defg\1");
    // A word wider than the line is cut; a newline ends a line.
    EXPECT_EQ(wrap_text_lines("abcdefgh\nxy", out, sizeof out, 15), 4);
    EXPECT_EQ(std::string(out), "abc\1def\1gh\1xy\1");
    // The output never passes its capacity.
    char small[5];
    EXPECT_EQ(wrap_text_lines("ab cd efgh", small, sizeof small, 20), 3);
    EXPECT_EQ(std::string(small), "ab\1c");
}
} // namespace
