// Datagram envelopes, payload compression and the socket transport.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "netTestSupport.h"
#include "tests/support/recordingApp.h"

using namespace nettest;

namespace
{
// Checks how payloads are sealed into datagrams, opened again and compressed, with one zulNetwork
// playing both sides; the two tests at the end use the UDP transport itself. Sealed bytes are
// compared with what Wrap returns for the same payload and key. The receive buffer is the state
// these steps share: a successful open or decompression replaces its contents with the result,
// while a refused open leaves the raw datagram there with the cursor at 0. Decompression starts at
// the cursor, so a test first moves it past the leading type byte.
std::vector<u8> Bytes(const zulNetBuffer& b)
{
    return std::vector<u8>(b.Data(), b.Data() + b.Length());
}

void Load(zulNetwork& net, const std::vector<u8>& datagram)
{
    zulNetBuffer& r = net.ReceiveBuffer();
    // The capacity grows with the datagram because the oversize test loads 4 + kPayloadSize + 1
    // bytes, one more than a full datagram holds.
    r.SetCapacity(std::max<u64>(zulNetBuffer::kDatagramSize, datagram.size()));
    r.WriteBytes(datagram.data(), datagram.size());
    r.SetCursor(0);
}

class NetEnvelope : public ::testing::Test
{
protected:
    zultest::ScopedRecordingApp capture;
    TestGame game;
    zulNetwork net{&game};
};
} // namespace

TEST_F(NetEnvelope, FullPayloadMakesAFullDatagram)
{
    zulNetBuffer payload;
    // 1196 payload bytes and the 4-byte CRC come to exactly 1200. The factor 7 is odd, so the
    // pattern runs through 256 different values before it repeats, and shifted bytes would show.
    for (u32 i = 0; i < 1196; ++i)
        payload.WriteByte(u8(i * 7));
    zulNetBuffer d = net.BuildEnvelope(payload, 0);
    ASSERT_FALSE(d.Error());
    EXPECT_EQ(d.Length(), 1200u);
    // Key 0: the payload goes unmasked behind its CRC.
    EXPECT_EQ(std::memcmp(d.Data() + 4, payload.Data(), 1196), 0);
    EXPECT_EQ(Bytes(d), Wrap(Bytes(payload), 0));
}

TEST_F(NetEnvelope, SameKeySameDatagramAndWrongKeyKeepsTheRawBytes)
{
    zulNetBuffer payload;
    payload.WriteByte(4);
    payload.WriteInt(123456);
    const u32 key = 0xA1B2C3D4;
    zulNetBuffer a = net.BuildEnvelope(payload, key);
    zulNetBuffer b = net.BuildEnvelope(payload, key);
    EXPECT_EQ(Bytes(a), Bytes(b));
    EXPECT_EQ(Bytes(a), Wrap(Bytes(payload), key));
    EXPECT_EQ(payload.Length(), 5u) << "the caller's payload is untouched";

    Load(net, Bytes(a));
    EXPECT_FALSE(net.OpenEnvelope(0x11111111));
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), Bytes(a));
    // This second open works on what the failed one left behind, so it succeeds only if the wrong
    // key did not alter the buffer.
    ASSERT_TRUE(net.OpenEnvelope(key));
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), Bytes(payload));
    EXPECT_EQ(net.ReceiveBuffer().Cursor(), 0u);
}

// Sealed straight into a packet's bytes and opened straight from them: the
// same datagram as BuildEnvelope, nothing written past it, a packet too small
// refused; a wrong key, a short datagram and an oversize one leave the raw
// bytes in the receive buffer for another try.
TEST_F(NetEnvelope, SealedIntoAndOpenedFromPacketBytes)
{
    zulNetBuffer payload;
    for (u32 i = 0; i < 300; ++i)
        payload.WriteByte(u8(i * 11));
    const u32 key = 0x5A5AC3D4;
    // The 0xEE filling makes a write past the end visible: 300 payload bytes and 4 of CRC end at
    // index 303, and index 304 must still hold it.
    std::vector<u8> packet(1200, 0xEE);
    const u64 n = net.SealEnvelope(payload, key, packet.data(), packet.size());
    ASSERT_EQ(n, 304u);
    const std::vector<u8> datagram(packet.begin(), packet.begin() + n);
    EXPECT_EQ(datagram, Wrap(Bytes(payload), key));
    EXPECT_EQ(packet[n], 0xEE);
    EXPECT_EQ(net.SealEnvelope(payload, key, packet.data(), 303), 0u) << "too small a packet";

    ASSERT_TRUE(net.OpenEnvelope(datagram.data(), datagram.size(), key));
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), Bytes(payload));
    EXPECT_EQ(net.ReceiveBuffer().Cursor(), 0u);

    std::vector<u8> oversize(4 + zulNetBuffer::kPayloadSize + 1, 0);
    const std::vector<u8> refused[] = {datagram, {1, 2, 3}, oversize};
    for (const std::vector<u8>& raw : refused)
    {
        // The good datagram gets a key that is one bit off. The other two are refused for their
        // length: 3 bytes cannot hold a CRC, and the last is one byte over the limit.
        EXPECT_FALSE(net.OpenEnvelope(raw.data(), raw.size(), raw == datagram ? key ^ 1 : 0)) << raw.size();
        EXPECT_EQ(Bytes(net.ReceiveBuffer()), raw) << raw.size();
        EXPECT_EQ(net.ReceiveBuffer().Cursor(), 0u);
    }
    // The raw datagram left behind opens with the right key.
    ASSERT_FALSE(net.OpenEnvelope(datagram.data(), datagram.size(), key ^ 1));
    EXPECT_TRUE(net.OpenEnvelope(key));
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), Bytes(payload));
}

// A payload that cannot follow its CRC in a datagram: the CRC goes in, then
// the error flag and nothing more.
TEST_F(NetEnvelope, PayloadPastTheDatagramLeavesItsCrcAlone)
{
    zulNetBuffer payload(zulNetBuffer::kDatagramSize);
    for (u32 i = 0; i < zulNetBuffer::kPayloadSize + 1; ++i)
        payload.WriteByte(u8(i * 3));
    const std::vector<u8> plain = Bytes(payload);
    zulNetBuffer d = net.BuildEnvelope(payload, 0xA1B2C3D4);
    EXPECT_TRUE(d.Error());
    ASSERT_EQ(d.Length(), 4u);
    // Wrapped with key 0, although the envelope above was built with another key: the CRC left
    // behind in a failed envelope is the unmasked one.
    const std::vector<u8> whole = Wrap(plain, 0);
    EXPECT_EQ(Bytes(d), std::vector<u8>(whole.begin(), whole.begin() + 4));
    EXPECT_EQ(Bytes(payload), plain) << "the caller's payload is untouched";
    std::vector<u8> packet(1200, 0xEE);
    EXPECT_EQ(net.SealEnvelope(payload, 0, packet.data(), packet.size()), 0u) << "refused for sending";
}

// A payload longer than any sender makes is refused, not read as empty (the
// CRC of nothing is 0).
TEST_F(NetEnvelope, OversizePayloadsAreRefused)
{
    std::vector<u8> datagram(4 + zulNetBuffer::kPayloadSize + 1, 0);
    // Read as an empty payload, this datagram would pass, since its first four bytes are 0. The
    // length has to be refused before the CRC can count as a match.
    datagram[4] = 9;
    Load(net, datagram);
    EXPECT_FALSE(net.OpenEnvelope(0));
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), datagram) << "the raw datagram stays";
    EXPECT_EQ(net.ReceiveBuffer().Cursor(), 0u);
}

TEST_F(NetEnvelope, CompressionOnlyWhenSmaller)
{
    zulNetBuffer leave;
    // A single byte cannot shrink, because a zlib stream alone adds a header and a checksum. The
    // refusal must leave the buffer as it was, still fit for sending plain.
    leave.WriteByte(2);
    EXPECT_FALSE(net.CompressPacket(leave));
    EXPECT_EQ(Bytes(leave), std::vector<u8>{2});

    zulNetBuffer big;
    for (int i = 0; i < 1000; ++i)
        big.WriteByte(u8(i % 4));
    const std::vector<u8> plain = Bytes(big);
    ASSERT_TRUE(net.CompressPacket(big));
    EXPECT_EQ(big.Data()[0], 10);
    EXPECT_LT(big.Length(), 100u);

    Load(net, Bytes(big));
    // Byte 0 is the 10 that marks a compressed packet. The zlib stream starts at 1, and the
    // inflated result replaces the marker too.
    net.ReceiveBuffer().SetCursor(1);
    ASSERT_TRUE(net.DecompressPacket());
    EXPECT_EQ(Bytes(net.ReceiveBuffer()), plain);
}

TEST_F(NetEnvelope, DecompressionRefusesGarbageAndOversizeOutput)
{
    // After the marker, 1 and 2 do not form a zlib header: the low four bits of the first byte
    // would have to be 8 for deflate.
    Load(net, {10, 1, 2, 3, 4, 5});
    net.ReceiveBuffer().SetCursor(1);
    EXPECT_FALSE(net.DecompressPacket());

    // A valid stream that inflates past a payload.
    std::vector<u8> plain(1500, 'z');
    std::vector<u8> packed(compressBound(uLong(plain.size())) + 1);
    // Goes in as the room behind the marker byte and comes back as the stream's real length, which
    // is why the vector is cut to size + 1 afterwards.
    uLongf size = uLongf(packed.size() - 1);
    ASSERT_EQ(compress(packed.data() + 1, &size, plain.data(), uLong(plain.size())), Z_OK);
    packed[0] = 10;
    packed.resize(size + 1);
    Load(net, packed);
    net.ReceiveBuffer().SetCursor(1);
    EXPECT_FALSE(net.DecompressPacket());
}

TEST(NetTransport, SocketsReceiveNonBlockingAndDropOversizeDatagrams)
{
    zultest::ScopedRecordingApp capture;
    RawPeer a, b;
    ASSERT_TRUE(a.Ok() && b.Ok());
    EXPECT_TRUE(a.ReceiveAll(3).empty()) << "nothing pending returns at once";

    // The oversize datagram goes first, so dropping it must not keep the valid one behind it from
    // being received.
    b.SendRaw(std::vector<u8>(1500, 1), a.Port());
    b.SendRaw(std::vector<u8>(1200, 2), a.Port());
    const auto got = a.ReceiveAll();
    ASSERT_EQ(got.size(), 1u) << "the 1500-byte datagram is dropped, not cut";
    EXPECT_EQ(got[0].size(), 1200u);
    EXPECT_EQ(a.lastFrom, b.Address());
}

TEST(NetTransport, ResolveTakesIPv4Only)
{
    zulNetAddress a;
    ASSERT_TRUE(zulNetworkUDP::Get()->Resolve(a, "127.0.0.1", 5029));
    EXPECT_EQ(a, Loopback(5029));
    EXPECT_EQ(a.ToString(), "127.0.0.1");
    EXPECT_FALSE(zulNetworkUDP::Get()->Resolve(a, "::1", 5029));
}
