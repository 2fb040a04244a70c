/*
 * Checks byte streams over a caller's array and over a file opened for reading. Reads and writes
 * share one offset, which SetReadOffset moves and each byte access advances. Where misuse is
 * expected, a scoped handler counts the assertions and returns, so the test can see what the
 * stream does afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tempDir.h"
#include "zulEngine/source/common/bufferStream.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
int s_asserts = 0;
void CountAssert(const char*, const char*, int)
{
    ++s_asserts;
}

class ScopedAssertCounter
{
public:
    // Keeps the previous handler for the destructor to put back, and restarts the count for this
    // scope.
    ScopedAssertCounter() : m_old(zul::SetAssertHandler(&CountAssert)) { s_asserts = 0; }
    ~ScopedAssertCounter() { zul::SetAssertHandler(m_old); }

private:
    zul::AssertHandler m_old;
};
} // namespace

TEST(BufferStreamDirect, ReadsWritesAndEnds)
{
    u8 bytes[4] = {1, 2, 3, 4};
    zulBufferStreamDirect s(bytes, 4);
    EXPECT_EQ(s.GetBuffer(), bytes);
    EXPECT_TRUE(s.CanRead(4));
    EXPECT_FALSE(s.CanRead(5));
    u32 value = 0;
    // Lowest byte first: 1 | 2 << 8 | 3 << 16 | 4 << 24 = 0x04030201, whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i)
        value |= u32(s.ReadByte()) << (8 * i);
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_TRUE(s.IsEnd());
    EXPECT_FALSE(s.CanRead(1));
    EXPECT_TRUE(s.CanRead(0));

    s.SetReadOffset(1);
    EXPECT_EQ(s.GetCurrentPointer(), bytes + 1);
    s.WriteByte(0xAA);
    EXPECT_EQ(bytes[1], 0xAA);
    EXPECT_EQ(s.GetReadOffset(), 2u);
}

TEST(BufferStreamDirect, OutOfRangeAccessAssertsAndStaysInside)
{
    ScopedAssertCounter counter;
    u8 bytes[2] = {7, 8};
    zulBufferStreamDirect s(bytes, 2);
    s.SetReadOffset(2);
    s.WriteByte(9); // lands on the last byte after "Continue"
    EXPECT_EQ(s_asserts, 1);
    EXPECT_EQ(bytes[1], 9);
    // The offset moves from 2 to 3 even though the write was out of range, so the read below
    // asserts as well.
    EXPECT_EQ(s.GetReadOffset(), 3u);
    s.ReadByte();
    EXPECT_EQ(s_asserts, 2);
}

TEST(BufferStreamDirect, WriteToFileWritesExactlyTheBytes)
{
    zultest::TempDir dir;
    u8 bytes[5] = {'a', 0, 'b', 0xff, 'c'};
    zulBufferStreamDirect s(bytes, 5);
    EXPECT_TRUE(s.WriteToFile(dir.File("out.bin").c_str()));
    // The explicit length matters: the array holds a zero byte, which would end a C string after
    // 'a'.
    EXPECT_EQ(dir.Read("out.bin"), std::string(reinterpret_cast<char*>(bytes), 5));
    EXPECT_FALSE(s.WriteToFile(dir.File("no/such/dir/out.bin").c_str()));
}

TEST(BufferStreamFileRead, BytesAndBlocks)
{
    zultest::TempDir dir;
    std::string content(4096 + 100, '\0');
    // Neighbouring bytes differ by 7 modulo 256, so a read that is off by one shows up: offsets
    // 4095 and 4096 hold 249 and 0.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    dir.Write("data.bin", content);

    zulBufferStreamFileRead s;
    EXPECT_FALSE(s.Open(dir.File("missing").c_str()));
    ASSERT_TRUE(s.Open(dir.File("data.bin").c_str()));
    EXPECT_EQ(s.GetSize(), content.size());
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s.SetReadOffset(4095);
    EXPECT_EQ(s.ReadByte(), static_cast<u8>(content[4095]));
    EXPECT_EQ(s.ReadByte(), static_cast<u8>(content[4096]));

    u8 block[4096];
    s.SetReadOffset(0);
    EXPECT_TRUE(s.ReadBlock(block));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4096), content.substr(0, 4096));
    // The last, short block: false, but the offset still moves a whole block.
    EXPECT_FALSE(s.ReadBlock(block));
    // Two blocks of 4096 give 8192, well past the 4196 bytes in the file, and IsEnd still holds
    // there.
    EXPECT_EQ(s.GetReadOffset(), 8192u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 100), content.substr(4096));
    EXPECT_TRUE(s.IsEnd());

    ScopedAssertCounter counter;
    s.WriteByte(1);
    EXPECT_EQ(s_asserts, 1);
}
