// The LZW codec: exact streams, hand-built code streams, round trips across
// the dictionary reset, and the bounds of the expander.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "source/host/vdFile.h"
#include "source/libraries/res/lzw.h"
#include "tests/support/tempDir.h"

namespace
{
// Packs 14-bit codes most significant bit first and completes the stream
// the way the compressor does (14 zero bits, whole bytes only).
std::vector<u8> pack(const std::vector<int>& codes)
{
    std::vector<u8> out;
    u32 acc = 0;
    int n = 0;
    std::vector<int> all = codes;
    all.push_back(0);
    for (int c : all)
    {
        acc = (acc << 14) | (u32)c;
        n += 14;
        while (n >= 8)
        {
            n -= 8;
            out.push_back((u8)(acc >> n));
        }
    }
    return out;
}

std::vector<int> unpack(const std::vector<u8>& stream)
{
    std::vector<int> codes;
    u64 acc = 0;
    int n = 0;
    for (u8 b : stream)
    {
        acc = (acc << 8) | b;
        n += 8;
        if (n >= 14)
        {
            n -= 14;
            codes.push_back((int)((acc >> n) & 0x3FFF));
        }
    }
    return codes;
}

std::vector<u8> compress(const std::vector<u8>& in)
{
    std::vector<u8> out(in.size() * 2 + 16);
    i32 n = lzw_compress(in.data(), (i32)in.size(), out.data(), (i32)out.size() - 1);
    EXPECT_GT(n, 0);
    out.resize(n > 0 ? n : 0);
    return out;
}

std::vector<u8> expand(const std::vector<u8>& stream, size_t capacity, i32* result)
{
    std::vector<u8> out(capacity + 16, 0xEE);
    *result = lzw_expand_buffer(stream.data(), (i32)stream.size(), out.data(), (i32)capacity);
    for (size_t k = capacity; k < out.size(); k++)
        EXPECT_EQ(out[k], 0xEE) << "written past the capacity at " << k;
    out.resize(*result > 0 ? (size_t)*result : 0);
    return out;
}

std::vector<u8> bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}
} // namespace

TEST(Lzw, OneByteIsFiveBytes)
{
    EXPECT_EQ(compress(bytes("A")), std::vector<u8>({0x01, 0x07, 0xFF, 0xF0, 0x00}));
    EXPECT_EQ(compress(bytes("A")), pack({'A', LZW_CODE_END}));
}

TEST(Lzw, CompressorCodesMatchTheDictionaryRules)
{
    // A B then AB (256) then ABA (258, the code being defined) and the end.
    EXPECT_EQ(unpack(compress(bytes("ABABABA"))), std::vector<int>({'A', 'B', 256, 258, LZW_CODE_END}));
}

TEST(Lzw, HandBuiltStreamsExpand)
{
    struct Case
    {
        std::vector<int> codes;
        std::string text;
    } cases[] = {
        {{'A', 'B', 256, 258, LZW_CODE_END}, "ABABABA"},
        {{'x', LZW_CODE_END}, "x"},
        {{'a', 'b', LZW_CODE_RESET, 'c', 'd', 256, LZW_CODE_END}, "abcdcd"}, // 256 redefined after the reset
        {{LZW_CODE_END}, ""},
    };
    for (const Case& c : cases)
    {
        i32 n;
        std::vector<u8> out = expand(pack(c.codes), 64, &n);
        EXPECT_EQ(n, (i32)c.text.size()) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.text);
    }
}

TEST(Lzw, MalformedOrOversizedStreamsAreRejected)
{
    struct Case
    {
        std::vector<u8> stream;
        size_t capacity;
    } cases[] = {
        {pack({'A', 300, LZW_CODE_END}), 64}, // above the next free code
        {pack({321, LZW_CODE_END}), 64},      // a first code that is no byte
        {pack({256, LZW_CODE_END}), 64},
        {pack({'a', LZW_CODE_RESET, 321, LZW_CODE_END}), 64}, // nor after a reset
        {pack({'a', LZW_CODE_RESET, LZW_CODE_END}), 64},
        {pack({'A', 'B', 256, 258, LZW_CODE_END}), 5}, // longer than the capacity
        {pack({'A', 'B', 256, 258, LZW_CODE_END}), 0},
        {std::vector<u8>({0x01, 0x07}), 64}, // cut before the end code
        {std::vector<u8>(), 64},
    };
    for (const Case& c : cases)
    {
        i32 n;
        expand(c.stream, c.capacity, &n);
        EXPECT_EQ(n, -1);
    }
}

TEST(Lzw, CompressLimit)
{
    std::vector<u8> in(1000);
    std::mt19937 rng(5);
    for (u8& b : in)
        b = (u8)rng();
    std::vector<u8> out(2000, 0xEE);
    EXPECT_EQ(lzw_compress(in.data(), (i32)in.size(), out.data(), 100), -1);
    EXPECT_EQ(out[100], 0xEE);
}

TEST(Lzw, RoundTrips)
{
    std::mt19937 rng(1);
    std::vector<std::vector<u8>> inputs;
    inputs.push_back(std::vector<u8>(1 << 20, 0)); // one long run: long dictionary chains
    std::vector<u8> text;
    while (text.size() < 300000)
        for (const char* w : {"the ", "quick ", "brown ", "fox ", "jumps\n"})
            text.insert(text.end(), w, w + std::strlen(w));
    inputs.push_back(text);
    std::vector<u8> noise(400000);
    for (u8& b : noise)
        b = (u8)(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);
    inputs.push_back(noise);
    for (const auto& in : inputs)
    {
        std::vector<u8> stream = compress(in);
        i32 n;
        std::vector<u8> back = expand(stream, in.size(), &n);
        EXPECT_EQ(n, (i32)in.size());
        EXPECT_TRUE(back == in);
    }
}

TEST(Lzw, DictionaryResetAfterTheDeadCodeWindow)
{
    std::mt19937 rng(2);
    std::vector<u8> in(300000);
    for (u8& b : in)
        b = (u8)rng();
    std::vector<u8> stream = compress(in);
    std::vector<int> codes = unpack(stream);
    // Output k (from 1) assigns code 255 + k up to 16381; then 1000 more
    // codes assign nothing, and the one after them is followed by the reset.
    size_t reset = 0;
    while (reset < codes.size() && codes[reset] != LZW_CODE_RESET)
        reset++;
    ASSERT_LT(reset, codes.size());
    EXPECT_EQ(reset, (size_t)(16381 - 255 + 1000 + 1));
    for (size_t k = 0; k < reset; k++)
        ASSERT_LT(codes[k], LZW_CODE_RESET);
    EXPECT_LT(codes[reset + 1], 256); // coding starts again with a byte
    i32 n;
    EXPECT_TRUE(expand(stream, in.size(), &n) == in);
}

TEST(Lzw, ExpandsFromAFileAndLeavesItAfterTheStream)
{
    zultest::TempDir dir;
    std::vector<u8> in = bytes("resource data resource data resource data");
    std::vector<u8> stream = compress(in);
    std::string file(4, 'h');
    file.append(stream.begin(), stream.end());
    file += "tail";
    dir.Write("lzw.bin", file);
    vdGameFile* f = vd_fopen(dir.File("lzw.bin").c_str(), 1, "rb");
    ASSERT_NE(f, nullptr);
    vd_fseek(f, 4, SEEK_SET);
    std::vector<u8> out(in.size());
    EXPECT_EQ(lzw_expand(f, out.data(), (i32)out.size()), (i32)in.size());
    EXPECT_TRUE(out == in);
    char tail[4];
    EXPECT_EQ(vd_fread(tail, 1, 4, f), 4u);
    EXPECT_EQ(std::string(tail, 4), "tail");
    vd_fclose(f);
}
