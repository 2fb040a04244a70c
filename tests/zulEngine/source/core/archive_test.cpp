/*
 * Exercises zulArchive, a container that packs numbered blocks into one buffer: a count, a table
 * of block offsets closed by an end offset, then the blocks padded to 8 bytes. Archives are built
 * with AddBlock, walked with GetNextBlock, written to a file, read back and attached with Wrap,
 * also one inside another. Tests that provoke asserts install a counting handler and put the
 * previous one back, and they share one counter, so each compares it with an earlier value or
 * resets it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformFile.h"

namespace
{
// Reads the whole buffer as 32-bit words, so header and contents can be compared with one literal
// list.
std::vector<i32> Words(const zulArchive& a)
{
    std::vector<i32> out(a.GetSize() / 4);
    std::memcpy(out.data(), a.GetData(), out.size() * 4);
    return out;
}

// Writes each word lowest byte first, so 7 becomes 07 00 00 00. The cast to u32 keeps the shift
// unsigned for negative words such as -16.
std::vector<u8> Bytes(const std::vector<i32>& words)
{
    std::vector<u8> out;
    for (i32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(u32(w) >> (8 * i)));
    return out;
}

int s_asserts = 0;
// Returns instead of stopping, so the call that asserted carries on and its return value can be
// checked too.
void CountAssert(const char*, const char*, int)
{
    ++s_asserts;
}
} // namespace

TEST(Archive, LayoutOfAppendedBlocks)
{
    zulArchive a;
    EXPECT_EQ(Words(a), (std::vector<i32>{0, 8}));
    const i32 value = 0x11223344;
    EXPECT_EQ(a.AddBlock(&value, 4), 0);
    // Count 1, block 0 at 16, end at 24. The header needs 4 + 4 * (1 + 1) = 12 bytes and is
    // rounded up to 16, which gives the zero word before the value; the zero after it pads the
    // 4-byte block to 8.
    EXPECT_EQ(Words(a), (std::vector<i32>{1, 16, 24, 0, value, 0}));
    EXPECT_EQ(a.AddBlock("abcde", 5), 1);
    EXPECT_EQ(a.GetBlockCount(), 2);
    std::vector<i32> w = Words(a);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ((std::vector<i32>{w[0], w[1], w[2], w[3]}), (std::vector<i32>{2, 16, 24, 32}));
    EXPECT_EQ(w[4], value);
    EXPECT_EQ(std::memcmp(a.GetData() + 24, "abcde\0\0\0", 8), 0); // zero padded
    // An empty block starts at the old end offset.
    EXPECT_EQ(a.AddBlock("", 0), 2);
    EXPECT_EQ(a.GetBlockSize(2), 0);
    // Three blocks need 4 + 4 * 4 = 20 header bytes, rounded to 24; with two 8-byte blocks and an
    // empty one that makes 40.
    EXPECT_EQ(a.GetSize(), 40u); // header grew by 8, blocks moved by 8
    EXPECT_EQ(std::memcmp(a.GetBlock(1), "abcde", 5), 0);
    EXPECT_EQ(*reinterpret_cast<const i32*>(a.GetBlock(0)), value);
}

TEST(Archive, ManyBlocksKeepTheirContents)
{
    zulArchive a;
    std::vector<std::string> blocks;
    for (int i = 0; i < 200; ++i)
    {
        // Lengths run from 0 to 36, so blocks 0, 37, 74 and so on are empty and the padding is
        // tried for every remainder of 8.
        blocks.push_back(std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26)));
        ASSERT_EQ(a.AddBlock(blocks.back().data(), static_cast<i32>(blocks.back().size())), i);
    }
    for (int i = 0; i < 200; ++i)
    {
        // The first call yields block 0, and the current index then names the block just returned.
        const u8* p = a.GetNextBlock();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(a.GetCurrentBlock(), i);
        // The reported size is the padded one: 5 bytes read back as 8, while 0 stays 0. The exact
        // length is not kept, so a reader has to know it.
        EXPECT_EQ(a.GetBlockSize(i), static_cast<i32>((blocks[i].size() + 7) & ~size_t(7)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), blocks[i].size()), blocks[i]);
    }
}

TEST(Archive, FileRoundTripAndNesting)
{
    zultest::TempDir dir;
    const std::string oldBase = zf_basepath.GetString();
    zf_basepath.Set(dir.Path().c_str());

    zulArchive inner;
    const i32 tic = 1234;
    const f64 frameTime = 0.25;
    inner.AddBlock(&tic, 4);
    inner.AddBlock(&frameTime, 8);
    zulArchive outer;
    outer.AddBlock("head", 4);
    // The inner archive takes 16 + 8 + 8 = 32 bytes, already a multiple of 8, so its padded block
    // size below equals its real size and can be given to Wrap.
    outer.AddBlock(inner.GetData(), static_cast<i32>(inner.GetSize()));
    ASSERT_TRUE(outer.WriteToFile("state.bin"));

    u8* data = nullptr;
    const i64 size = zulPlatform::cFile->ReadFile(dir.File("state.bin").c_str(), &data);
    ASSERT_EQ(size, static_cast<i64>(outer.GetSize()));
    zulArchive loaded(ZUL_ARCHIVE_EMPTY);
    ASSERT_TRUE(loaded.Wrap(data, static_cast<u64>(size)));
    EXPECT_EQ(loaded.GetBlockCount(), 2);
    EXPECT_EQ(std::memcmp(loaded.GetNextBlock(), "head", 4), 0);
    const u8* nested = loaded.GetNextBlock();
    zulArchive innerLoaded(ZUL_ARCHIVE_EMPTY);
    ASSERT_TRUE(innerLoaded.Wrap(nested, static_cast<u64>(loaded.GetBlockSize(1))));
    i32 tic2 = 0;
    f64 frameTime2 = 0;
    // Copied out with memcpy, so the read needs no particular alignment of the block pointer.
    std::memcpy(&tic2, innerLoaded.GetNextBlock(), 4);
    std::memcpy(&frameTime2, innerLoaded.GetNextBlock(), 8);
    EXPECT_EQ(tic2, tic);
    EXPECT_EQ(frameTime2, frameTime);

    // A wrapped archive only reads.
    int old = s_asserts;
    // The counting handler covers just this one call; AddBlock has to assert and also report
    // failure with -1.
    zul::AssertHandler prev = zul::SetAssertHandler(&CountAssert);
    EXPECT_EQ(loaded.AddBlock("x", 1), -1);
    zul::SetAssertHandler(prev);
    EXPECT_GT(s_asserts, old);
    // Wrap does not take over the buffer: both archives let go of it first, then the test frees
    // what ReadFile allocated.
    loaded.Free();
    innerLoaded.Free();
    std::free(data);
    zf_basepath.Set(oldBase.c_str());
}

TEST(Archive, CorruptArchivesAreRefused)
{
    // A good one to start from: n 2, offsets 16, 24, end 32.
    const std::vector<i32> good = {2, 16, 24, 32, 7, 0, 9, 0};
    {
        std::vector<u8> bytes = Bytes(good);
        zulArchive a(ZUL_ARCHIVE_EMPTY);
        ASSERT_TRUE(a.Wrap(bytes.data(), bytes.size()));
    }
    // Most cases change one word of the good archive. With count 0x7fffffff a header size worked
    // out in 32 bits, 4 * (n + 2), would wrap to 4 and seem to fit. The truncated case keeps the
    // end offset 32 but supplies 28 bytes.
    struct Case
    {
        const char* what;
        std::vector<i32> words;
        size_t cut; // bytes dropped from the end
    } cases[] = {
        {"negative count", {-1, 8}, 0},
        {"count beyond the buffer", {0x10000000, 16, 24, 32, 7, 0, 9, 0}, 0},
        {"count so large the table wraps", {0x7fffffff, 16, 24, 32, 7, 0, 9, 0}, 0},
        {"end offset past the buffer", {2, 16, 24, 40, 7, 0, 9, 0}, 0},
        {"offset past the buffer", {2, 16, 1000, 32, 7, 0, 9, 0}, 0},
        {"offsets going backwards", {2, 24, 16, 32, 7, 0, 9, 0}, 0},
        {"block inside the header", {2, 4, 24, 32, 7, 0, 9, 0}, 0},
        {"negative offset", {2, -16, 24, 32, 7, 0, 9, 0}, 0},
        {"truncated file", good, 4},
        {"shorter than a header", {0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = Bytes(c.words);
        bytes.resize(bytes.size() - c.cut);
        zulArchive a(ZUL_ARCHIVE_EMPTY);
        EXPECT_FALSE(a.Wrap(bytes.data(), bytes.size()));
        // A refused Wrap must leave the archive empty, not attached to the bad buffer.
        EXPECT_EQ(a.GetData(), nullptr);
        EXPECT_EQ(a.GetBlockCount(), 0);
    }
    zulArchive a(ZUL_ARCHIVE_EMPTY);
    EXPECT_FALSE(a.Wrap(nullptr, 64));
}

TEST(Archive, BlockIndexOutOfRangeAsserts)
{
    zul::AssertHandler prev = zul::SetAssertHandler(&CountAssert);
    // Reset because an earlier test in the same process may have counted asserts; exactly two are
    // expected below.
    s_asserts = 0;
    zulArchive a;
    a.AddBlock("x", 1);
    EXPECT_EQ(a.GetBlock(1), nullptr); // "block < GetBlockCount()"
    EXPECT_EQ(a.GetBlock(-1), nullptr);
    EXPECT_EQ(s_asserts, 2);
    zul::SetAssertHandler(prev);
    EXPECT_NE(a.GetBlock(0), nullptr);
}
