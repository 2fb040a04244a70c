/*
 * Compares the text and the returned count of the formatter with exact expectations. The
 * conversion table goes through one wrapper around tw_vsnprintf, while the other tests call
 * tw_snprintf and the number helpers directly, as they look at truncation, a failed format or the
 * space left. The resource text lookup is a global hook, so the test that sets it puts it back to
 * null.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "source/libraries/tw/twformat.h"

namespace
{

std::string fmt(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = tw_vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Holds only for results that fit in 256 bytes: the formatter returns the full length even
    // when it cuts the text.
    EXPECT_EQ(n, (int)std::strlen(buffer)) << format;
    return buffer;
}

TEST(TwFormat, Conversions)
{
    // %f reads 16.16 fixed point, so 0x18000 is 98304 / 65536 = 1.5. The h modifier keeps the low
    // 16 bits: 0x12345 becomes 0x2345, which is 9029.
    const struct
    {
        std::string got, want;
    } cases[] = {
        {fmt("%d|%i|%u", -42, 7, 4000000000u), "-42|7|4000000000"},
        {fmt("%d", (int)0x80000000), "-2147483648"},
        {fmt("%-5d|", 42), "42   |"},
        {fmt("%05d", -42), "-0042"},
        {fmt("%#06x", 255), "0x00ff"},
        {fmt("%#x|%#X|%x", 0, 0xAB, 0xAB), "0|0XAB|ab"},
        {fmt("%#o|%#o|%o", 0, 8, 8), "00|010|10"},
        {fmt("%#05o", 8), "00010"},
        {fmt("%b|%b|%#b|%#b", 0, 3, 7, 0), "FALSE|TRUE|T|F"},
        {fmt("%B|%B", 5, 0), "0b101|0b0"},
        {fmt("%07B", 5), "000b101"}, // zeros go before "0b"
        {fmt("%hu %u", 0x12345, 0x12345), "9029 74565"},
        {fmt("%hx", 0x12345), "2345"},
        {fmt("%c%c", 'o', 'k'), "ok"},
        {fmt("%05c|%05s|%05b", 'x', "ab", 1), "    x|   ab| TRUE"},
        {fmt("%.2s|%s|%-4s|", "abcdef", (const char*)nullptr, "ab"), "ab||ab  |"},
        {fmt("%5%|%q|%", 1), "%||"},
        {fmt("%f", 0x18000), "1.5000"},
        {fmt("%.2f", -0x14000), "-1.25"},
        {fmt("%.0f|%#.0f", 0x18000, 0x18000), "2|2."},
        {fmt("%.2f", -0x4000), "-0.25"},
        {fmt("%6.2f|", -0x4000), "-  0.25|"},
        {fmt("%07.2f", -0x14000), "-001.25"},
        {fmt("%.9f", 0x10000), "1.0000"},              // precision above 4 is 4
        {fmt("%.2f", 0xFFFF), "1.00"},                 // fraction rounds up into the whole
        {fmt("%F|%.1F", 0x180, -0x40), "1.5000|-0.2"}, // 24.8
        {fmt("%2.2fm", 0x28000), "2.50m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TwFormat, BoundsAndCount)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // A size of 4 leaves room for three characters and the terminator, but the count covers all
    // six.
    EXPECT_EQ(tw_snprintf(buffer, 4, "abcdef"), 6);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(tw_snprintf(buffer, 1, "%d", 12345), 5);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(tw_snprintf(nullptr, 10, "abc"), 0);
    EXPECT_EQ(tw_snprintf(buffer, 8, "%30d", 1), 30);
    EXPECT_STREQ(buffer, "       ");
}

TEST(TwFormat, PercentNStoresNothing)
{
    char buffer[32];
    int count = -1;
    EXPECT_EQ(tw_snprintf(buffer, sizeof(buffer), "ab%ncd%d", &count, 5), 5);
    EXPECT_STREQ(buffer, "abcd5"); // the argument is still consumed
    EXPECT_EQ(count, -1);
}

const char* lookup(u32 ref)
{
    return ref == 0x01230002 ? "item two" : nullptr;
}

TEST(TwFormat, ResourceTextLookup)
{
    char buffer[32];
    tw_format_string_lookup = nullptr;
    EXPECT_EQ(tw_snprintf(buffer, sizeof(buffer), "a%Sb", 0x01230002u), -1);
    EXPECT_STREQ(buffer, "a");
    tw_format_string_lookup = lookup;
    // The last reference is unknown to lookup and prints as nothing: 1 + 8 + 1 + 4 + 1 + 0 + 1 =
    // 16.
    EXPECT_EQ(tw_snprintf(buffer, sizeof(buffer), "[%S|%.4S|%S]", 0x01230002u, 0x01230002u, 5u), 16);
    EXPECT_STREQ(buffer, "[item two|item|]");
    tw_format_string_lookup = nullptr;
}

TEST(TwFormat, Helpers)
{
    char text[40];
    EXPECT_EQ(tw_format_int(text, (i32)0x80000000), 11);
    EXPECT_STREQ(text, "-2147483648");
    EXPECT_EQ(tw_format_uint(text, 0, 16, 'a'), 1);
    EXPECT_STREQ(text, "0");
    EXPECT_EQ(tw_format_uint(text, 0xBEEF, 16, 'A'), 4);
    EXPECT_STREQ(text, "BEEF");
    // 32 binary digits and the terminator take 33 bytes, the longest result text has to hold.
    EXPECT_EQ(tw_format_uint(text, 0xFFFFFFFF, 2, 'a'), 32);

    char buffer[8] = "1234567";
    // Five characters are in use and one byte is kept for the terminator, so two fit. Unlike
    // tw_snprintf, the result counts what was stored.
    EXPECT_EQ(tw_format_append(buffer, 8, 5, "abc"), 2);
    EXPECT_STREQ(buffer, "12345ab");
    EXPECT_EQ(tw_format_append(buffer, 8, 8, "abc"), 0);
    EXPECT_STREQ(buffer, "12345ab");
}

} // namespace
