// Message buffers, field encodings and the snapshot buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "zulEngine/source/network/bitDelta.h"
#include "zulEngine/source/network/netBuffer.h"

namespace
{
std::vector<u8> Bytes(const zulNetBuffer& b)
{
    return std::vector<u8>(b.Data(), b.Data() + b.Length());
}

zulNetBuffer FromBytes(const std::vector<u8>& bytes)
{
    zulNetBuffer b;
    b.WriteBytes(bytes.data(), bytes.size());
    b.SetCursor(0);
    return b;
}
} // namespace

TEST(NetBuffer, VarIntEncodings)
{
    struct Case
    {
        u64 value;
        std::vector<u8> bytes;
    };
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7F}},
                          {128, {0x80, 0x01}},
                          {300, {0xAC, 0x02}},
                          {~u64(0), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}};
    for (const Case& c : cases)
    {
        zulNetBuffer b;
        ASSERT_TRUE(zulNetBuffer::WriteVarInt(b, c.value));
        EXPECT_EQ(Bytes(b), c.bytes) << c.value;
        EXPECT_EQ(zulNetBuffer::VarIntSize(c.value), c.bytes.size());
        b.SetCursor(0);
        EXPECT_EQ(b.ReadVarInt(), c.value);
        EXPECT_FALSE(b.Error());
    }
}

TEST(NetBuffer, MalformedFieldsSetTheErrorFlag)
{
    // An eleventh continuation byte would pass 64 bits.
    zulNetBuffer longVarint = FromBytes(std::vector<u8>(11, 0x80));
    EXPECT_EQ(longVarint.ReadVarInt(), 0u);
    EXPECT_TRUE(longVarint.Error());

    // A count varint cut off by the end.
    zulNetBuffer cut = FromBytes({0x85});
    EXPECT_TRUE(cut.ReadString().IsEmpty());
    EXPECT_TRUE(cut.Error());

    // A count running past the end, and one that would be negative as i32.
    for (std::vector<u8> bytes :
         {std::vector<u8>{5, 'a', 'b'}, std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'x'}})
    {
        zulNetBuffer b = FromBytes(bytes);
        EXPECT_TRUE(b.ReadString().IsEmpty());
        EXPECT_TRUE(b.Error());
        EXPECT_EQ(b.ReadByte(), 0) << "the flag sticks";
    }

    zulNetBuffer ok = FromBytes({3, 'a', 'b', 'c', 0, 0, 1, 2});
    EXPECT_EQ(ok.ReadString(), "abc");
    EXPECT_EQ(ok.ReadInt(), 0x102);
    EXPECT_FALSE(ok.Error());
    EXPECT_EQ(ok.ReadInt(), 0);
    EXPECT_TRUE(ok.Error());
}

TEST(NetBuffer, WritesFailWholeWhenTheyDoNotFit)
{
    zulNetBuffer b(6);
    EXPECT_TRUE(b.WriteInt(-2));
    EXPECT_FALSE(zulNetBuffer::WriteString(b, "abc", 3)); // 4 bytes, 2 left
    EXPECT_EQ(b.Length(), 4u);
    EXPECT_TRUE(b.Error());
    EXPECT_FALSE(b.WriteByte(1)) << "sticky until cleared";
    b.Clear();
    EXPECT_TRUE(zulNetBuffer::WriteString(b, "abcde", 5));
    EXPECT_EQ(Bytes(b), (std::vector<u8>{5, 'a', 'b', 'c', 'd', 'e'}));
}

TEST(NetBuffer, ReadBytesChecksBothSides)
{
    zulNetBuffer src = FromBytes({1, 2, 3, 4});
    zulNetBuffer small(2);
    EXPECT_FALSE(src.ReadBytes(small, 3));
    EXPECT_TRUE(small.Error());
    EXPECT_TRUE(src.Error());

    zulNetBuffer src2 = FromBytes({1, 2, 3, 4});
    zulNetBuffer dest;
    EXPECT_FALSE(src2.ReadBytes(dest, 5));
    EXPECT_TRUE(src2.Error());

    zulNetBuffer src3 = FromBytes({1, 2, 3, 4});
    src3.ReadByte();
    ASSERT_TRUE(src3.ReadBytes(dest, 2));
    EXPECT_EQ(Bytes(dest), (std::vector<u8>{2, 3}));
    EXPECT_EQ(src3.Remaining(), 1u);
    EXPECT_FALSE(src3.Skip(2));
}

TEST(BitDeltaBuffer, ResizeKeepsBytesAndCutsCounts)
{
    zulBitDeltaBuffer b;
    EXPECT_EQ(b.Capacity(), 1024u);
    for (int i = 0; i < 40; ++i)
        b.WriteByte(u8(i));
    b.Resize(16);
    EXPECT_EQ(b.Capacity(), 16u);
    EXPECT_EQ(b.Length(), 16u);
    EXPECT_EQ(b.Position(), 16u);
    EXPECT_EQ(b.Data()[15], 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 16, 0u);
    b.WriteByte(99); // doubles to 32
    EXPECT_EQ(b.Capacity(), 32u);

    // Capacity 0 frees the storage; the next write makes room again instead
    // of doubling nothing for ever.
    b.Resize(0);
    EXPECT_TRUE(b.HasError());
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_TRUE(b.WriteByte(7));
    EXPECT_EQ(b.Capacity(), 1u);
    EXPECT_EQ(b.Length(), 1u);
}

TEST(BitDeltaBuffer, AssignCopiesEverything)
{
    zulBitDeltaBuffer a(64), b;
    for (int i = 0; i < 50; ++i)
        a.WriteByte(u8(i * 3));
    a.SetPosition(10);
    a.SetTag(77);
    b.Assign(a);
    EXPECT_EQ(b.Capacity(), 64u);
    EXPECT_EQ(b.Length(), 50u);
    EXPECT_EQ(b.Position(), 10u);
    EXPECT_EQ(b.Tag(), 77u);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 50), 0);
    // A read right after writes finds nothing at the position.
    zulBitDeltaBuffer c;
    c.WriteByte(1);
    EXPECT_EQ(c.ReadByte(), 0);
    EXPECT_TRUE(c.HasError());
}

TEST(BitDeltaBuffer, DeltaXorsOverTheShorterLength)
{
    zulBitDeltaBuffer cur, base, out(4);
    for (int i = 0; i < 21; ++i)
        cur.WriteByte(u8(i + 1));
    // Equal buffers give zero bytes of the same length.
    base.Assign(cur);
    zulBitDeltaBuffer::Delta(out, cur, base);
    EXPECT_EQ(out.Length(), 21u);
    EXPECT_EQ(out.Capacity(), 32u); // grown to a power of two
    for (u64 i = 0; i < 21; ++i)
        EXPECT_EQ(out.Data()[i], 0) << i;

    // An empty base gives the current bytes unchanged.
    zulBitDeltaBuffer empty;
    zulBitDeltaBuffer::Delta(out, cur, empty);
    EXPECT_EQ(std::memcmp(out.Data(), cur.Data(), 21), 0);

    // A longer base: only current's length is represented.
    zulBitDeltaBuffer shortCur, longBase;
    for (int i = 0; i < 10; ++i)
        shortCur.WriteByte(0xF0);
    for (int i = 0; i < 30; ++i)
        longBase.WriteByte(0x0F);
    zulBitDeltaBuffer::Delta(out, shortCur, longBase);
    EXPECT_EQ(out.Length(), 10u);
    EXPECT_EQ(out.Data()[9], 0xFF);
}

TEST(BitDeltaBuffer, CompressedDeltaInflatesWithUncompressAndRespectsTheCapacity)
{
    // A delta as the host makes it: zero runs with scattered changed bytes.
    std::vector<u8> delta(20000, 0);
    for (size_t i = 7; i < delta.size(); i += 97)
        delta[i] = u8(i * 13 + 1);
    std::vector<u8> packed(delta.size());
    const u64 size =
        zulBitDeltaBuffer::CompressDelta(packed.data(), packed.size(), delta.data(), delta.size());
    ASSERT_GT(size, 0u);
    EXPECT_LT(size, delta.size() / 4);
    std::vector<u8> back(delta.size());
    uLongf backSize = uLongf(back.size());
    ASSERT_EQ(uncompress(back.data(), &backSize, packed.data(), uLong(size)), Z_OK);
    ASSERT_EQ(backSize, delta.size());
    EXPECT_EQ(back, delta);

    // Output that does not fit, and nothing to compress, give 0.
    EXPECT_EQ(zulBitDeltaBuffer::CompressDelta(packed.data(), size - 1, delta.data(), delta.size()), 0u);
    EXPECT_EQ(zulBitDeltaBuffer::CompressDelta(packed.data(), packed.size(), delta.data(), 0), 0u);
}
