/*
 * Checks the conversion between code page 437 and UTF-8 in both directions, and the calls that
 * read, write and append single characters. Sizes are those of the whole output buffer, and the
 * string calls keep a byte of it for the terminator. The two helpers fill their buffers with a
 * non-zero byte first, so a terminator in the result was written by the call under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "source/host/vdText.h"
#include "zulEngine/source/common/zstring.h"

namespace
{
// The buffer has at least one byte, so the call gets a valid pointer even for size 0. Nothing is
// read back in that case, as no terminator is written.
std::string ToUtf8(const char* cp, int size)
{
    std::vector<char> out((size_t)(size > 0 ? size : 1), '\x55');
    vd_cp_to_utf8(out.data(), cp, size);
    return size > 0 ? std::string(out.data()) : std::string();
}

// The size must be at least 1, because the result is read up to the terminator.
std::string ToCp(const char* utf8, int size)
{
    std::vector<char> out((size_t)size, '\x55');
    vd_utf8_to_cp(out.data(), utf8, size);
    return std::string(out.data());
}
} // namespace

TEST(VdText, EveryCharacterSurvivesTheRoundTrip)
{
    // Starts at 1 because 0 is the terminator.
    for (int b = 1; b < 256; b++)
    {
        const char in[2] = {(char)b, 0};
        char utf8[8];
        vd_cp_to_utf8(utf8, in, sizeof utf8);
        char back[4];
        vd_utf8_to_cp(back, utf8, sizeof back);
        EXPECT_EQ((u8)back[0], b) << b;
        EXPECT_EQ(back[1], 0) << b;
    }
    // Controls are themselves, 0x7F is U+2302.
    EXPECT_EQ(ToUtf8("\x01\x1F", 8), "\x01\x1F");
    EXPECT_EQ(ToUtf8("\x7F", 8), "\xE2\x8C\x82");
    EXPECT_EQ(ToCp("\xE2\x8C\x82", 8), "\x7F");
}

TEST(VdText, ToCodePage)
{
    struct Case
    {
        const char* utf8;
        int size;
        const char* expected;
    } cases[] = {
        {"\xC3\xA9", 8, "\x82"},        // é
        {"\xE2\x82\xAC", 8, "?"},       // € is not in code page 437
        {"\xF0\x9F\x98\x80x", 8, "?x"}, // above the table
        {"\x7F", 8, "?"},               // U+007F has no 8-bit form
        {"abcdef", 4, "abc"},           // the last byte is always 0
        {"a\xE2\x82", 8, "a?"},         // cut short by the terminator
        {"a\xC3", 8, "a?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToCp(c.utf8, c.size), c.expected) << c.utf8;
    // With size 0 not even a terminator may be written.
    char untouched = 'z';
    vd_utf8_to_cp(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'z');
}

// A sequence is written whole or not at all, so the output is cut between characters and stays
// valid UTF-8.
TEST(VdText, ToUtf8StopsBeforeWhatDoesNotFit)
{
    struct Case
    {
        const char* cp;
        int size;
        const char* expected;
    } cases[] = {
        {"abcdef", 4, "abc"},
        {"abc", 4, "abc"},
        {"\x82\x82", 4, "\xC3\xA9"}, // two two-byte sequences need five bytes
        {"\x82\x82", 5, "\xC3\xA9\xC3\xA9"},
        {"a\x7F", 4, "a"}, // three bytes do not fit behind 'a' with the terminator
        {"\x7F", 3, ""},   // not even the first sequence fits
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.cp, c.size), c.expected) << c.cp << " " << c.size;
    char untouched = 'z';
    vd_cp_to_utf8(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'z');
}

TEST(VdText, Get)
{
    // One character of each length, from one byte to four.
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(vd_utf8_get(&s), 'a');
    EXPECT_EQ(vd_utf8_get(&s), 0xE9u);
    EXPECT_EQ(vd_utf8_get(&s), 0x20ACu);
    EXPECT_EQ(vd_utf8_get(&s), 0x1F600u);
    // At the terminator the call returns 0 and stays put, so reading again can't run past the end.
    const char* end = s;
    EXPECT_EQ(vd_utf8_get(&s), 0u);
    EXPECT_EQ(s, end);
    // A NUL inside a sequence ends it there.
    for (const char* cut : {"\xE2\x82", "\xF0\x9F\x98", "\xC3"})
    {
        const char* p = cut;
        EXPECT_EQ(vd_utf8_get(&p), 0xFFFDu) << cut;
        EXPECT_EQ(*p, 0);
        // The pointer rests on the NUL and not behind it, so the next read ends the text.
        EXPECT_EQ(p, cut + std::strlen(cut));
    }
    // A byte that starts no sequence is one bad character; what follows it
    // is read as it stands.
    for (const char* stray : {"\x80"
                              "abc",
                              "\xBF"
                              "abc",
                              "\xF8"
                              "abc",
                              "\xFF"
                              "abc"})
    {
        // The literals above are split because a hex escape takes every hex digit after it, and
        // "abc" would become part of the number.
        const char* p = stray;
        EXPECT_EQ(vd_utf8_get(&p), 0xFFFDu) << stray;
        EXPECT_EQ(vd_utf8_get(&p), u32('a')) << stray;
    }
}

TEST(VdText, PutAppendAndConcatenate)
{
    char buf[8] = {};
    int pos = 5;
    EXPECT_EQ(vd_utf8_put(buf, &pos, 0x1F600, 8), 0); // three bytes left
    EXPECT_EQ(pos, 5);
    pos = 4;
    // Unlike the string calls, put adds no terminator and may fill the buffer to its last byte: 4
    // + 4 = 8.
    EXPECT_EQ(vd_utf8_put(buf, &pos, 0x1F600, 8), 4);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(std::string(buf + 4, 4), "\xF0\x9F\x98\x80");

    struct PutCase
    {
        // The values sit on both sides of each change in length, such as 0x7FF with two bytes and
        // 0x800 with three.
        u32 cp;
        int bytes;
    } puts[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}};
    for (const PutCase& c : puts)
    {
        // One byte more than the limit passed to put, so a zero follows even a four-byte sequence
        // when it is read back.
        char one[5] = {};
        int p = 0;
        EXPECT_EQ(vd_utf8_put(one, &p, c.cp, 4), c.bytes) << c.cp;
        const char* q = one;
        EXPECT_EQ(vd_utf8_get(&q), c.cp);
    }

    // "ab", the two bytes of U+00E9 and the terminator fill the five bytes exactly.
    char text[5] = "ab";
    vd_utf8_append(text, 0xE9, sizeof text);
    EXPECT_STREQ(text, "ab\xC3\xA9");
    vd_utf8_append(text, 'c', sizeof text); // the terminator would not fit
    EXPECT_STREQ(text, "ab\xC3\xA9");

    char cat[6] = "ab";
    vd_strlcat(cat, "cd", sizeof cat);
    EXPECT_STREQ(cat, "abcd");
    // Plain concatenation cuts the added text where append drops the whole character: of "efgh"
    // only 'e' fits before the terminator.
    vd_strlcat(cat, "efgh", sizeof cat);
    EXPECT_STREQ(cat, "abcde");
    char full[3] = {'x', 'y', 'z'}; // no terminator at all
    vd_strlcat(full, "q", sizeof full);
    // Without a terminator within the size there is nowhere to append, and the last byte is given
    // up for one.
    EXPECT_EQ(full[2], 0);
}

TEST(VdText, StringConversion)
{
    // Nine bytes of UTF-8 become six characters, with '?' standing in for the euro sign.
    zulStr cp = vd_utf8_to_cp_str(zulStr("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_STREQ(cp.CStr(), "caf\x82 ?");
    EXPECT_EQ(cp.Length(), 6u);
    EXPECT_TRUE(vd_utf8_to_cp_str(zulStr("")).IsEmpty());
}

TEST(VdText, ReverseTableIsBuiltOnceUnderContention)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element without a lock. The
    // results are read only after the joins.
    std::vector<std::string> results(8);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&results, t] { results[(size_t)t] = ToCp("\xC3\xA9\xE2\x8C\x82", 8); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, "\x82\x7F");
}
