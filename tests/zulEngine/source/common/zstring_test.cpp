// zulStr and the text helpers beside it: buffer growth, editing, splitting,
// bounded formatting, the string hash, UTF-8 decoding and Windows-1252.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
// Turns the pieces into standard strings, so that a whole list, with its empty pieces, is compared
// and printed in one check.
std::vector<std::string> Pieces(const zulArray<zulStr>& a)
{
    std::vector<std::string> out;
    for (const zulStr& s : a)
        out.push_back(s.CStr());
    return out;
}

// Starts at the terminator and runs to the end of the buffer, so it finds both a missing
// terminator and leftovers of a longer earlier text. A buffer of size 0 passes without its pointer
// being read.
bool TailZeroed(const zulStr& s)
{
    for (u64 i = s.Length(); i < s.BufferSize(); ++i)
    {
        if (s.CStr()[i] != 0)
            return false;
    }
    return true;
}
} // namespace

TEST(zulStr, BufferGrowsIn32ByteStepsAndStaysZeroFilled)
{
    zulStr empty;
    ASSERT_NE(empty.CStr(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.BufferSize(), 32u);
    EXPECT_TRUE(TailZeroed(empty));

    // The buffer is the smallest multiple of 32 that holds the text and its terminator: 31 + 1
    // fits in 32, 32 + 1 needs 64, and 64 + 1 needs 96.
    struct
    {
        u64 length;
        u64 buffer;
    } cases[] = {{31, 32}, {32, 64}, {63, 64}, {64, 96}};
    for (const auto& c : cases)
    {
        zulStr s;
        s = std::string(c.length, 'x').c_str();
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.BufferSize(), c.buffer) << c.length;
        EXPECT_TRUE(TailZeroed(s));
    }

    // Appending keeps the text and reallocates by the same rule.
    zulStr a("0123456789012345678901234567890"); // 31
    a += "x";
    EXPECT_EQ(a.BufferSize(), 64u);
    EXPECT_STREQ(a.CStr(), "0123456789012345678901234567890x");

    // A shorter assignment keeps the larger buffer.
    a = "ab";
    EXPECT_EQ(a.BufferSize(), 64u);
    EXPECT_STREQ(a.CStr(), "ab");
}

TEST(zulStr, NullAssignMoveAndSelfOverlap)
{
    zulStr s("hello world, long enough for two blocks!");
    const u64 size = s.BufferSize();
    // The cast selects the assignment from const char*. Null empties the string but keeps its
    // 64-byte buffer, so the old 40 characters have to be wiped.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.BufferSize(), size);
    EXPECT_TRUE(TailZeroed(s));

    zulStr n(nullptr);
    EXPECT_STREQ(n.CStr(), "");

    zulStr from("moved");
    zulStr to(std::move(from));
    EXPECT_STREQ(to.CStr(), "moved");
    // A moved-from string has no buffer at all, unlike a default one, whose CStr is never null.
    // Code that prints a string after moving from it has to allow for that.
    EXPECT_EQ(from.CStr(), nullptr);
    EXPECT_EQ(from.Length(), 0u);
    EXPECT_EQ(from.BufferSize(), 0u);
    zulStr other("x");
    other = std::move(to);
    EXPECT_STREQ(other.CStr(), "moved");
    // A moved-from string takes text again.
    from += "again";
    EXPECT_STREQ(from.CStr(), "again");

    // Sources inside the string itself, also across a reallocation.
    zulStr self("abcdefghijklmnopqrstuvwxyz01234");
    // The 31 characters fill the 32-byte buffer, and 62 + 1 need 64. The source lies in the buffer
    // being replaced, so it must be copied before that one is released.
    self.Append(self.CStr(), self.Length());
    EXPECT_STREQ(self.CStr(), "abcdefghijklmnopqrstuvwxyz01234abcdefghijklmnopqrstuvwxyz01234");
    // The source is the second half of the string's own text, so emptying or overwriting the
    // buffer first would destroy it.
    self = self.CStr() + 31;
    EXPECT_STREQ(self.CStr(), "abcdefghijklmnopqrstuvwxyz01234");
    // Offset 24 is the 7-character tail yz01234. The result needs 39 bytes and stays in the
    // 64-byte buffer, so here it is the shift of the old text, not a reallocation, that could
    // spoil the source.
    self.Insert(self.CStr() + 24, 0);
    EXPECT_STREQ(self.CStr(), "yz01234abcdefghijklmnopqrstuvwxyz01234");
}

TEST(zulStr, ConcatenationOperators)
{
    zulStr s("v=");
    // Numbers, floats and booleans are turned into text: a float gets six decimals and a boolean
    // its word, not 1 or 0. The operators return a new string, which the last check on s confirms.
    EXPECT_STREQ((s + 42).CStr(), "v=42");
    EXPECT_STREQ((s + -7).CStr(), "v=-7");
    EXPECT_STREQ((s + 1.5f).CStr(), "v=1.500000");
    EXPECT_STREQ((s + true).CStr(), "v=true");
    EXPECT_STREQ((s + false).CStr(), "v=false");
    EXPECT_STREQ((s + zulStr("x")).CStr(), "v=x");
    EXPECT_STREQ(("pre" + s).CStr(), "prev=");
    EXPECT_STREQ((static_cast<const char*>(nullptr) + s).CStr(), "v=");
    EXPECT_STREQ(s.CStr(), "v=");
}

TEST(zulStr, Resize)
{
    zulStr s("abcdefghij");
    // A request for 0 is ignored; it does not empty the string.
    s.Resize(0, true);
    EXPECT_STREQ(s.CStr(), "abcdefghij");
    s.Resize(4, true); // a 32-byte buffer; the text is cut to fit the request
    EXPECT_EQ(s.BufferSize(), 32u);
    EXPECT_STREQ(s.CStr(), "abcd");
    EXPECT_EQ(s.Length(), 4u);
    // Without the keep flag the text is dropped, even though the larger buffer could hold it. 100
    // is rounded up to 128, the next multiple of 32.
    s.Resize(100, false);
    EXPECT_EQ(s.BufferSize(), 128u);
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_TRUE(TailZeroed(s));
    // Resize adds no byte for the terminator, as assignment does: these 32 characters took a
    // 64-byte buffer, and a request for 32 leaves room for only 31 of them.
    zulStr full(std::string(32, 'q').c_str());
    full.Resize(32, true); // the last byte of the buffer is forced to 0
    EXPECT_EQ(full.Length(), 31u);
}

TEST(zulStr, SearchAndCompare)
{
    EXPECT_EQ(zulStr("").IndexOf("a"), -1);
    // An empty search text counts as not found, unlike strstr, which finds it at the start.
    EXPECT_EQ(zulStr("abc").IndexOf(""), -1);
    EXPECT_EQ(zulStr("abcabc").IndexOf("ca"), 2);
    EXPECT_EQ(zulStr("abc").IndexOf("x"), -1);

    EXPECT_TRUE(zulStr("Textures/Wall").ContainsNoCase("WALL"));
    EXPECT_TRUE(zulStr("abc").ContainsNoCase("ABC"));
    EXPECT_FALSE(zulStr("ab").ContainsNoCase("abc"));
    EXPECT_FALSE(zulStr("abcd").ContainsNoCase("bd"));

    // The result is true for a difference and false for a match, the sense of strcmp, and case is
    // ignored. A condition that reads it as equality would be inverted.
    EXPECT_FALSE(zulStr::CompareCase("ABC", "abc"));
    EXPECT_TRUE(zulStr::CompareCase("abc", "abd"));
    EXPECT_TRUE(zulStr::CompareCase("abc", "ab"));

    EXPECT_TRUE(zulStr("a") == "a");
    EXPECT_TRUE(zulStr("a") != zulStr("b"));
}

TEST(zulStr, EditingInPlace)
{
    struct Case
    {
        const char* in;
        // The edits share one signature, so a pointer to member lets a single loop run them and
        // apply the same three checks to each result.
        zulStr& (zulStr::*op)();
        const char* out;
    } cases[] = {
        {"name \t \t", &zulStr::TrimRight, "name"},
        {" \t ", &zulStr::TrimRight, ""},
        {"MiXeD 1\xC9", &zulStr::ToLower, "mixed 1\xC9"},
        {"a//b\\\\c/", &zulStr::NormalizeSlashes, "a\\b\\c"},
        {"//", &zulStr::NormalizeSlashes, ""},
        {"a/b\\c.txt", &zulStr::StripPath, "c.txt"},
        {"plain", &zulStr::StripPath, "plain"},
        {"archive.tar.gz", &zulStr::StripExtension, "archive.tar"},
        {"dir.d/file", &zulStr::StripExtension, "dir"},
        {".hidden", &zulStr::StripExtension, ""},
        {"noext", &zulStr::StripExtension, "noext"},
        {"a/b/c.txt", &zulStr::StripFileName, "a/b/"},
        {"a\\b", &zulStr::StripFileName, "a\\b"},
        {"c.txt", &zulStr::StripFileName, "c.txt"},
    };
    // StripExtension cuts at the last dot wherever it stands, so dir.d/file becomes dir. StripPath
    // accepts both slashes, but StripFileName looks only for a forward slash and leaves a\b whole.
    // NormalizeSlashes merges runs and drops a closing slash.
    for (const Case& c : cases)
    {
        zulStr s(c.in);
        (s.*c.op)();
        EXPECT_STREQ(s.CStr(), c.out) << c.in;
        EXPECT_EQ(s.Length(), std::strlen(c.out)) << c.in;
        EXPECT_TRUE(TailZeroed(s)) << c.in;
    }
}

TEST(zulStr, SubstrInsertRemove)
{
    zulStr s("hello");
    EXPECT_STREQ(s.Substr(1, 3).CStr(), "ell");
    // The arguments are start and count. A count past the end is cut to what is left, and a start
    // at the very end gives an empty string.
    EXPECT_STREQ(s.Substr(3, 100).CStr(), "lo");
    EXPECT_STREQ(s.Substr(5, 1).CStr(), "");
    EXPECT_STREQ(zulStr().Substr(0, 1).CStr(), "");

    zulStr t("helld");
    // The position refers to the string being changed: hel, then the six inserted characters, then
    // ld.
    t.Insert("lo wor", 3);
    EXPECT_STREQ(t.CStr(), "hello world");
    t.Insert("!", t.Length());
    EXPECT_STREQ(t.CStr(), "hello world!");
    t.Insert("?", 100); // past the end: unchanged
    t.Insert(nullptr, 0);
    EXPECT_STREQ(t.CStr(), "hello world!");
    // The same limit holds for an empty string: position 3 lies past its end and does nothing,
    // while position 0 equals its length and is accepted.
    zulStr e;
    e.Insert("x", 3);
    EXPECT_STREQ(e.CStr(), "");
    e.Insert("x", 0);
    EXPECT_STREQ(e.CStr(), "x");

    // A count of -1 removes up to the end, and a count that is too large is cut: from 4, a count
    // of 100 takes just ef. A position at the end (6) or past it (9) changes nothing.
    struct
    {
        u64 pos;
        i64 count;
        const char* out;
    } removes[] = {{2, -1, "ab"}, {1, 2, "adef"}, {4, 100, "abcd"}, {6, 1, "abcdef"}, {9, -1, "abcdef"}};
    for (const auto& r : removes)
    {
        zulStr x("abcdef");
        x.Remove(r.pos, r.count);
        EXPECT_STREQ(x.CStr(), r.out) << r.pos << "," << r.count;
        EXPECT_EQ(x.Length(), std::strlen(r.out));
        EXPECT_TRUE(TailZeroed(x));
    }
}

TEST(zulStr, Split)
{
    // A text without the separator yields no pieces at all, not the text itself, so callers must
    // handle that case themselves. Empty pieces at the front and in the middle are kept, but one
    // after the last separator is dropped.
    struct
    {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"abc", {}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},       {",", {""}}, {"", {}},
    };
    for (const auto& c : cases)
    {
        zulArray<zulStr> a, b;
        zulStr(c.text).Split(a, ',');
        EXPECT_EQ(Pieces(a), c.pieces) << c.text;
        zulStr::SplitCString(c.text, b, ',');
        EXPECT_EQ(Pieces(b), c.pieces) << c.text;
    }

    // The second argument is a set of single characters, not a word. Runs of them act as one
    // separator and give no empty pieces; as with Split, a text containing none of them gives an
    // empty list.
    struct
    {
        const char* text;
        const char* set;
        std::vector<std::string> pieces;
    } sets[] = {
        {"a, b", ", ", {"a", "b"}},        {",,a  b,", ", ", {"a", "b"}}, {"ab", ", ", {}}, {"a b", "", {}},
        {"-D1 -D2 ", " ", {"-D1", "-D2"}},
    };
    for (const auto& c : sets)
    {
        zulArray<zulStr> a;
        zulStr(c.text).SplitByString(a, c.set);
        EXPECT_EQ(Pieces(a), c.pieces) << c.text;
    }

    // Pieces are appended to what the array already holds.
    zulArray<zulStr> a;
    a.Add("x");
    zulStr("y;z").Split(a, ';');
    EXPECT_EQ(Pieces(a), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(zulStr, Formatting)
{
    zulStr s("old text that is longer than thirty-two bytes");
    EXPECT_TRUE(s.Format("%d-%s", 7, "x"));
    EXPECT_STREQ(s.CStr(), "7-x");
    EXPECT_EQ(s.Length(), 3u);
    // Format sizes the buffer anew for its result, so it can shrink from 64 to 32 bytes, whereas
    // assigning a shorter text keeps the larger one.
    EXPECT_EQ(s.BufferSize(), 32u);
    EXPECT_TRUE(s.Format("%s", std::string(40, 'a').c_str()));
    EXPECT_EQ(s.BufferSize(), 64u);
    // The arguments may point into the string being formatted.
    EXPECT_TRUE(s.Format("<%s>", s.CStr() + 38));
    EXPECT_STREQ(s.CStr(), "<aa>");

    char small[8];
    // The return value is the number of characters stored, 7 here, and not the 20 that the full
    // text needs as with the C snprintf. A cut therefore cannot be seen from the result alone.
    EXPECT_EQ(zulStr::SNPrintf(small, sizeof(small), "%s", "01234567890123456789"), 7);
    EXPECT_STREQ(small, "0123456");
    EXPECT_EQ(zulStr::SNPrintf(small, sizeof(small), "%d", 42), 2);
    EXPECT_STREQ(small, "42");
    // The marker shows that a size of 0 writes nothing, not even a terminator.
    small[0] = 'z';
    EXPECT_EQ(zulStr::SNPrintf(small, 0, "%d", 42), 0);
    EXPECT_EQ(small[0], 'z');

    char big[1024];
    const std::string long2000(2000, 'L');
    // No size is passed, yet the copy stops at 1023 characters and a terminator, exactly what the
    // 1024-byte array holds.
    zulStr::CopyToBuffer(big, long2000.c_str());
    EXPECT_EQ(std::strlen(big), 1023u);
    char token[16];
    zulStr::CopyToBuffer(token, sizeof(token), "0123456789abcdefXYZ");
    EXPECT_STREQ(token, "0123456789abcde");
}

TEST(zulStr, FormatTempRotatesFourBuffersAndCuts)
{
    const std::string long2000(2000, 'L');
    const char* first = zul::FormatTemp("%s", long2000.c_str());
    EXPECT_EQ(std::strlen(first), 1023u);
    const char* second = zul::FormatTemp("b");
    const char* third = zul::FormatTemp("c");
    const char* fourth = zul::FormatTemp("d");
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(third, fourth);
    EXPECT_NE(first, fourth);
    EXPECT_EQ(std::strlen(first), 1023u); // still valid after three more calls
    // The fifth call comes round to the first buffer. A result lasts through three further calls
    // on its thread and is overwritten by the fourth, so text needed for longer must be copied.
    const char* fifth = zul::FormatTemp("e");
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(fifth, "e");
}

TEST(zulStr, FormatTempBuffersArePerThread)
{
    // Two threads formatting at once never see each other's text.
    std::vector<std::thread> threads;
    // One slot per thread, so the counters need no lock. They are read only after the joins, and
    // the expectations run on the main thread.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const char* s = zul::FormatTemp("%d:%d", t, i);
                    char expect[32];
                    std::snprintf(expect, sizeof(expect), "%d:%d", t, i);
                    if (std::strcmp(s, expect) != 0)
                        ++failures[t];
                }
            });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(zulStr, HashIsSigned65599)
{
    EXPECT_EQ(zulStr::Hash(""), 0u);
    EXPECT_EQ(zulStr::Hash("a"), 97u);
    // Each step multiplies the hash by 65599 and adds the next character: 97 * 65599 + 98 =
    // 6363201.
    EXPECT_EQ(zulStr::Hash("ab"), 97u * 65599u + 98u);
    // Characters are added as signed values: 0xE9 counts as 233 - 256 = -23, and the sum wraps
    // modulo 2^32. Reading them as unsigned would change the hash of text beyond ASCII.
    EXPECT_EQ(zulStr::Hash("\xE9"), u32(0) - 23u);
    EXPECT_EQ(zulStr::Hash("a\xE9"), 97u * 65599u - 23u);
    EXPECT_EQ(zulStr("a\xE9").Hash(), zulStr::Hash("a\xE9"));
}

TEST(zulStr, DecodeUTF8)
{
    struct
    {
        const char* text;
        u32 code;
        // The index goes in at the first byte and comes back at the last byte of the sequence, not
        // after it, so a loop still has to step on by one. Refused input gives code 0 and leaves
        // the index where it was.
        u64 lastIndex;
    } cases[] = {
        {"A", 0x41, 0},
        {"\xC3\xA9", 0xE9, 1},
        {"\xE2\x82\xAC", 0x20AC, 2},
        {"\xF0\x9F\x98\x80", 0x1F600, 3},
        {"\xF8\x88\x80\x80\x80", 0x200000, 4},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 5},
        {"\xC3\x29", (0x3u << 6) | 0x29, 1}, // follow bytes are not checked
        {"\x80", 0, 0},
        {"\xFE", 0, 0},
        {"\xFF", 0, 0},
        // Cut short by the terminator: refused, nothing past it read.
        {"\xE2\x82", 0, 0},
        {"\xF0", 0, 0},
    };
    for (const auto& c : cases)
    {
        u64 index = 0;
        EXPECT_EQ(zulStr::DecodeUTF8(c.text, index), c.code) << c.text;
        EXPECT_EQ(index, c.lastIndex) << c.text;
    }
}

// The one decoder under every layer's UTF-8 reading.
TEST(zulStr, DecodeUTF8Sequence)
{
    struct
    {
        const char* text;
        u32 code;
        // The length is what the first byte announces, 0 if it starts no sequence, and read is
        // what was really consumed. For E2 82 they are 3 and 2, and the code holds just the bits
        // read so far, 0x82.
        i32 length;
        // At least 1 even for an empty text, where the terminator itself is read, so a caller has
        // to stop on code 0 rather than on a count of 0.
        i32 read;
        bool wellFormed;
    } cases[] = {
        {"", 0, 1, 1, true},
        {"A", 0x41, 1, 1, true},
        {"\xC3\xA9", 0xE9, 2, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, 4, true},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6, 6, true},
        // A following byte that is no continuation byte is read as one.
        {"\xC3\x29", (0x3u << 6) | 0x29, 2, 2, false},
        // The terminator cuts a sequence short and is never passed.
        {"\xE2\x82", (0x2u << 6) | 0x02, 3, 2, false},
        {"\xF0", 0, 4, 1, false},
        // Bytes that start no sequence.
        {"\x80", 0x80, 0, 1, false},
        {"\xBF", 0xBF, 0, 1, false},
        {"\xFE", 0xFE, 0, 1, false},
        {"\xFF", 0xFF, 0, 1, false},
    };
    for (const auto& c : cases)
    {
        const zulUTF8Sequence s = zulDecodeUTF8(c.text);
        EXPECT_EQ(s.code, c.code) << c.text;
        EXPECT_EQ(s.length, c.length) << c.text;
        EXPECT_EQ(s.read, c.read) << c.text;
        EXPECT_EQ(s.well_formed, c.wellFormed) << c.text;
    }
}

TEST(zulStr, UTF32String)
{
    zulUTF32String s("a\xC3\xA9\xE2\x82\xAC");
    // Size counts the closing zero: six bytes of UTF-8 make three characters, plus one.
    ASSERT_EQ(s.Size(), 4u);
    EXPECT_EQ(s[0], 0x61u);
    EXPECT_EQ(s[1], 0xE9u);
    EXPECT_EQ(s[2], 0x20ACu);
    EXPECT_EQ(s[3], 0u);

    // A byte that starts no sequence discards the whole text and leaves a null buffer, whereas an
    // empty text still has its closing zero and a size of 1.
    zulUTF32String bad("a\x80");
    EXPECT_EQ(bad.Size(), 0u);
    EXPECT_EQ(bad.Buffer(), nullptr);

    // A sequence cut short by the end keeps the characters before it.
    zulUTF32String cut("ab\xE2\x82");
    ASSERT_EQ(cut.Size(), 3u);
    EXPECT_EQ(cut[1], u32('b'));
    EXPECT_EQ(cut[2], 0u);

    zulUTF32String empty("");
    EXPECT_EQ(empty.Size(), 1u);
}

TEST(zulStr, UTF8ToCP1252)
{
    // A character without a counterpart becomes one question mark, however many bytes it took, but
    // a stray byte empties the whole result. That row's literal is split because the hex escape
    // would otherwise take in abc as further digits.
    struct
    {
        const char* utf8;
        std::string cp1252;
    } cases[] = {
        {"\xE2\x82\xAC", "\x80"},               // euro sign
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},     // U+00E9
        {"\xEF\xBB\xBFhi", "hi"},               // byte-order mark dropped
        {"\xC4\x80", "?"},                      // U+0100
        {"\xC2\x80", "?"},                      // C1 control
        {"\xC5\x92\xE2\x84\xA2", "\x8C\x99"},   // first and last table entries
        {"\xC5\x93\xCB\x9C", "\x9C\x98"},       // table entries in between
        {"\xE2\x80\x9F", "?"},                  // U+201F inside the range, no entry
        {"\xE2\x84\xA3\xF0\x9F\x98\x80", "??"}, // above U+2122
        {"\x80"
         "abc",
         ""}, // stray continuation byte
        {"", ""},
    };
    for (const auto& c : cases)
    {
        const zulStr out = zulStr::UTF8ToCP1252(c.utf8);
        EXPECT_EQ(std::string(out.CStr()), c.cp1252) << c.utf8;
        EXPECT_GE(out.BufferSize(), 32u);
    }
}

TEST(zulStr, AssertionsCarryOnSafely)
{
    // While the recorder lives, a failed assertion is noted and the code goes on, so the value
    // returned after it can be checked too.
    zultest::AssertRecorder rec;
    zulStr s("abc");
    EXPECT_EQ(s[3], 0); // the terminator: asserts, stays inside the buffer
    zulStr::CopyToBuffer(nullptr, 16, "x");
    zulUTF32String u("ab");
    EXPECT_EQ(u[5], 0u);
    zulUTF32String bad("\xFF");
    EXPECT_EQ(bad[0], 0u);
    // The order matters: bad[0] fails the buffer check and then the size check, so the last call
    // accounts for two of the five entries.
    EXPECT_EQ(rec.asserts, (std::vector<std::string>{"index < length", "sDest", "idx < m_size",
                                                     "m_pBuffer != nullptr", "idx < m_size"}));
}

TEST(zulStrDeath, IndexPastBufferEndsTheProgram)
{
    // The block runs in a child process whose error output must contain the given text. Index 3
    // above stayed inside the 32-byte buffer, but 1000 lies past it, so the program has to end
    // even though the recorder lets assertions pass. The volatile variable keeps the read from
    // being optimised away.
    EXPECT_DEATH(
        {
            zultest::AssertRecorder rec;
            zulStr s("abc");
            volatile char c = s[1000];
            (void)c;
            std::fprintf(stderr, "carried on\n");
        },
        "ContainerIndexFault");
}
