// Connections, the handshake, reliable commands, pings and snapshots, with
// network objects and raw peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "netTestSupport.h"
#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/core/cvar.h"

using namespace nettest;

namespace
{
std::string Text(const zulStr& s)
{
    return std::string(s.CStr(), s.Length());
}

// A refusal payload's title and detail.
std::pair<std::string, std::string> Refusal(const std::vector<u8>& payload)
{
    zulNetBuffer b;
    b.WriteBytes(payload.data(), payload.size());
    b.SetCursor(0);
    if (b.ReadByte() != 2)
        return {};
    const zulStr title = b.ReadString();
    const zulStr detail = b.ReadString();
    return {Text(title), Text(detail)};
}

class NetSession : public ::testing::Test
{
protected:
    NetSession()
    {
        host.SetupNodes(4);
        client.SetupNodes(4);
    }

    // A host on a free port from 5029 on.
    void StartHost()
    {
        ASSERT_TRUE(host.SpawnServer(zulNetwork::kHostPort));
        port = host.GetPort();
    }

    // A raw client that completed the handshake; returns its node number.
    u32 RawJoin(RawPeer& raw, u32 key)
    {
        raw.Send(ConnectRequest(key), host.GetHandshakeKey(), port);
        Pump({&host}, 2);
        const auto got = raw.ReceiveAll();
        EXPECT_EQ(got.size(), 1u);
        if (got.empty())
            return zulNetwork::kNoNode;
        const std::vector<u8> accept = Unwrap(got[0], key);
        EXPECT_GE(accept.size(), 3u);
        EXPECT_EQ(accept[0], 1);
        return accept.size() >= 2 ? u32(accept[1]) : u32(zulNetwork::kNoNode);
    }

    // Host and client objects connected to each other.
    void ConnectBoth()
    {
        StartHost();
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        for (int i = 0; i < 200 && client.GetState() != zulNetwork::STATE_CLIENT; ++i)
            Pump({&client, &host}, 1);
        ASSERT_EQ(client.GetState(), zulNetwork::STATE_CLIENT);
        clientNode = client.GetLocalNode();
    }

    zultest::ScopedRecordingApp capture;
    TestGame hostGame, clientGame;
    zulNetwork host{&hostGame};
    zulNetwork client{&clientGame};
    u16 port = 0;
    u32 clientNode = 0;
};
} // namespace

TEST(NetCommands, RefuseWithoutAGameInterface)
{
    zultest::ScopedRecordingApp capture;
    ASSERT_EQ(zul::cNetGame, nullptr);
    const char* const refused = "Network interface is not configured for this game";
    for (const char* cmd : {"spawnipserver", "connectip 127.0.0.1", "netshutdown"})
    {
        capture.app.Clear();
        Cmd_ExecuteString(cmd);
        EXPECT_EQ(capture.app.printed, refused) << cmd;
        EXPECT_EQ(zulNetwork::GetSessionState(), zulNetwork::STATE_OFF);
    }
    capture.app.Clear();
    Cmd_ExecuteString("connectip");
    EXPECT_EQ(capture.app.printed, "connectip <hostname/IP> [port = 5029]\n");
}

TEST_F(NetSession, HostTakesTheNextFreePort)
{
    // Two neighbouring ports held here, the host asked for the first. Other
    // runs on the machine (this test's Windows copy among them) hold ports
    // too, so the pair is found, not fixed, and the port after it is free
    // when looked at but may be taken before the host asks: the host's port
    // is one past the pair, or later when it was.
    zulNetworkUDP& udp = *zulNetworkUDP::Get();
    zulNetworkSocket *a = nullptr, *b = nullptr;
    u16 first = 5029;
    for (; first < 6000 && !(a && b); ++first)
    {
        if (a)
            udp.CloseSocket(a);
        a = udp.OpenSocket(first);
        b = a ? udp.OpenSocket(u16(first + 1)) : nullptr;
    }
    ASSERT_TRUE(a && b);
    --first;
    const u16 expected = FreePort(u16(first + 2));
    ASSERT_TRUE(host.SpawnServer(first));
    EXPECT_GE(host.GetPort(), expected);
    EXPECT_NE(capture.app.printed.find("Server spawned on port " + std::to_string(host.GetPort()) + "\n"),
              std::string::npos);
    EXPECT_EQ(host.GetState(), zulNetwork::STATE_HOST);
    udp.CloseSocket(a);
    udp.CloseSocket(b);
}

TEST_F(NetSession, ClientGivesUpAfterTwentyRequests)
{
    RawPeer silent;
    ASSERT_TRUE(client.Connect("127.0.0.1", silent.Port()));
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CONNECTING);
    size_t requests = 0;
    for (int i = 0; i < 90 && client.GetState() != zulNetwork::STATE_OFF; ++i)
    {
        client.UpdateReceive(0.25);
        for (const auto& d : silent.ReceiveAll(2))
        {
            const std::vector<u8> p = Unwrap(d, client.GetHandshakeKey());
            ASSERT_FALSE(p.empty());
            EXPECT_EQ(p[0], 1);
            ++requests;
        }
    }
    EXPECT_EQ(requests, 20u);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_OFF);
    EXPECT_NE(capture.app.printed.find("Failed to connect (Timeout at 20 seconds)\n"), std::string::npos);
    EXPECT_EQ(clientGame.messages, std::vector<std::string>{"Failed to connect|No response from server"});
}

TEST_F(NetSession, RefusalsInOrder)
{
    StartHost();
    host.AddBan("127.0.0.1");
    const u32 hk = host.GetHandshakeKey();
    double clock = 0.0;
    auto ask = [&](const std::vector<u8>& request, u32 key)
    {
        RawPeer raw;
        raw.Send(request, hk, port);
        host.UpdateReceive(1.0); // refusals to one address are spaced out
        clock += 1.0;
        const auto got = raw.ReceiveAll();
        return got.size() == 1 ? Refusal(Unwrap(got[0], key)) : std::pair<std::string, std::string>();
    };
    // The ban comes first, even for a request that is wrong otherwise.
    EXPECT_EQ(ask(ConnectRequest(77, "Other Engine"), 77).first, "Banned");
    host.ClearBans();
    const auto mismatch = ask(ConnectRequest(78, "Zul Engine", 8), 78);
    EXPECT_EQ(mismatch.first, "Build mismatch");
    EXPECT_EQ(mismatch.second, "Server Zul Engine (ulmaren) 3.9 Vantor Deep EE 1.2.16\n"
                               "Client Zul Engine (ulmaren) 3.8 Vantor Deep EE 1.2.16");
    const auto bad = ask(ConnectRequest(79, "Zul Engine", 9, 1, true), 79);
    EXPECT_EQ(bad, std::make_pair(std::string("Bad header"),
                                  std::string("Client is incompatible, out of date or malformed")));
    hostGame.room = 0;
    EXPECT_EQ(ask(ConnectRequest(80), 80).second, "Not enough slots for all players");
    EXPECT_TRUE(hostGame.joinedNodes.empty());
}

TEST_F(NetSession, RefusalsToOneAddressAreRateLimited)
{
    StartHost();
    hostGame.room = 0;
    RawPeer raw;
    for (int i = 0; i < 5; ++i)
        raw.Send(ConnectRequest(5), host.GetHandshakeKey(), port);
    host.UpdateReceive(0.1);
    EXPECT_EQ(raw.ReceiveAll().size(), 1u);
}

TEST_F(NetSession, RepeatedRequestGetsTheSameNode)
{
    StartHost();
    RawPeer raw;
    const u32 node = RawJoin(raw, 0x12345678);
    ASSERT_LT(node, 4u);
    EXPECT_NE(node, 0u) << "the host's own node is not handed out";
    EXPECT_EQ(hostGame.joinedNodes, std::vector<u32>{node});
    EXPECT_EQ(RawJoin(raw, 0x12345678), node);
    EXPECT_EQ(hostGame.joinedNodes.size(), 1u);
}

// A reply that does not fit a datagram is not sent at all, not even its CRC;
// one that just fits goes out whole.
TEST_F(NetSession, RepliesPastTheDatagramAreNotSent)
{
    StartHost();
    RawPeer raw;
    ASSERT_TRUE(raw.Ok());
    const u32 key = 0x0BADF00D;
    for (u64 n : {u64(zulNetBuffer::kPayloadSize + 1), u64(zulNetBuffer::kPayloadSize)})
    {
        zulNetBuffer& r = host.ReceiveBuffer();
        r.SetCapacity(zulNetBuffer::kDatagramSize);
        const std::vector<u8> payload(n, 7);
        r.WriteBytes(payload.data(), n);
        host.SendPacketToAddress(raw.Address(), key);
        const auto got = raw.ReceiveAll(n > zulNetBuffer::kPayloadSize ? 10 : 50);
        if (n > zulNetBuffer::kPayloadSize)
            EXPECT_TRUE(got.empty());
        else
        {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].size(), zulNetBuffer::kDatagramSize);
            EXPECT_EQ(Unwrap(got[0], key), payload);
        }
    }
}

TEST_F(NetSession, HostShutdownSendsEightIdenticalLeaves)
{
    StartHost();
    RawPeer raw;
    const u32 key = 0x0BADF00D;
    RawJoin(raw, key);
    host.Shutdown(false);
    const auto got = raw.ReceiveAll();
    ASSERT_EQ(got.size(), 8u);
    for (const auto& d : got)
        EXPECT_EQ(d, got[0]);
    EXPECT_EQ(Unwrap(got[0], key), std::vector<u8>{2});
    EXPECT_EQ(host.GetState(), zulNetwork::STATE_OFF);
    EXPECT_EQ(hostGame.shutdowns, 1);
}

TEST_F(NetSession, ClientOpensOnlyTheServersDatagrams)
{
    RawPeer server, stranger;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    client.UpdateReceive(0.1);
    const auto req = server.ReceiveAll();
    ASSERT_EQ(req.size(), 1u);
    zulNetBuffer b;
    const std::vector<u8> p = Unwrap(req[0], client.GetHandshakeKey());
    b.WriteBytes(p.data(), p.size());
    b.SetCursor(1);
    const u32 key = u32(b.ReadInt());
    EXPECT_EQ(key, client.GetClientKey());
    EXPECT_NE(key, 0u);
    // A refusal from someone else is not opened; an accept naming a node
    // outside the table is refused.
    const u16 clientPort = server.lastFrom.HostPort();
    stranger.Send({2, 1, 'x', 1, 'y'}, key, clientPort);
    server.Send({1, 9, 0}, key, clientPort);
    client.UpdateReceive(0.1);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CONNECTING);
    server.Send({1, 2, 1, 5}, key, clientPort);
    client.UpdateReceive(0.1);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CLIENT);
    EXPECT_EQ(client.GetLocalNode(), 2u) << capture.app.printed;
    EXPECT_EQ(client.Node(2).players.Length(), 1u);
}

TEST_F(NetSession, CommandsFlowBothWaysInOrder)
{
    ConnectBoth();
    EXPECT_EQ(hostGame.joinedNodes, std::vector<u32>{clientNode});
    for (int seq = 0; seq < 5; ++seq)
    {
        const std::string up = "up" + std::to_string(seq);
        const std::string down = "down" + std::to_string(seq);
        ASSERT_TRUE(client.PutCommandBytes(client.GetServerNode(), up.data(), u32(up.size())));
        ASSERT_TRUE(host.PutCommandBytes(clientNode, down.data(), u32(down.size())));
        Pump({&client, &host}, 1);
    }
    Pump({&client, &host}, 5);
    zulNetBuffer got;
    for (int seq = 0; seq < 5; ++seq)
    {
        ASSERT_TRUE(host.TakeCommands(clientNode, got)) << seq;
        EXPECT_EQ(std::string((const char*)got.Data(), got.Length()), "up" + std::to_string(seq));
        ASSERT_TRUE(client.TakeCommands(client.GetServerNode(), got)) << seq;
        EXPECT_EQ(std::string((const char*)got.Data(), got.Length()), "down" + std::to_string(seq));
    }
    EXPECT_FALSE(host.TakeCommands(clientNode, got));
    // Taking them lets the acknowledgements confirm everything.
    Pump({&client, &host}, 3);
    EXPECT_EQ(host.Node(clientNode).ackedSequence, 5);
    EXPECT_EQ(client.Node(client.GetServerNode()).ackedSequence, 5);
    EXPECT_EQ(client.GetStallTime(), 0.0);

    std::vector<u8> tooMuch(zulNetwork::kMaxCommandBytes + 1, 1);
    EXPECT_FALSE(host.PutCommandBytes(clientNode, tooMuch.data(), u32(tooMuch.size())));

    // Leaving reaches the host as "Left the game".
    client.Shutdown(false);
    Pump({&host}, 2);
    EXPECT_EQ(hostGame.removed, std::vector<std::string>{"0|Left the game"});
    EXPECT_EQ(host.Node(clientNode).state, zulNetNode::FREE);
}

TEST_F(NetSession, StatShowsTheBytesOfTheLastSecond)
{
    capture.app.Clear();
    Cmd_ExecuteString("stat");
    EXPECT_NE(capture.app.printed.find("network\n"), std::string::npos);
    EXPECT_NE(capture.app.printed.find("demo\n"), std::string::npos);
    zulStatGroup* group = nullptr;
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("network", group));
    EXPECT_STREQ(group->m_title.CStr(), "Network");
    ASSERT_EQ(group->m_stats.Length(), 2u);
    EXPECT_STREQ(group->m_stats[0]->m_name.CStr(), "Sent");
    EXPECT_STREQ(group->m_stats[1]->m_name.CStr(), "Received");
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("demo", group));
    EXPECT_STREQ(group->m_title.CStr(), "Network Demo Status");
    EXPECT_EQ(zulNetworkStats::DemoFrameCount().m_value, 0u);

    ConnectBoth();
    const std::string up = "statistics";
    ASSERT_TRUE(client.PutCommandBytes(client.GetServerNode(), up.data(), u32(up.size())));
    Pump({&client, &host}, 3);
    client.UpdateSend(1.0);
    EXPECT_GT(client.GetStatSent(), 0u);
    EXPECT_EQ(zulNetworkStats::Sent().m_bytes, i32(client.GetStatSent()));
    EXPECT_EQ(zulNetworkStats::Received().m_bytes, i32(client.GetStatReceived()));
}

TEST_F(NetSession, ResendsAfterAQuietSpellWithinTheQuota)
{
    StartHost();
    RawPeer raw;
    const u32 key = 0x5EED5EED;
    const u32 node = RawJoin(raw, key);
    ASSERT_LT(node, 4u);
    auto sentSequences = [&]
    {
        std::vector<i32> seqs;
        for (const auto& d : raw.ReceiveAll(10))
        {
            zulNetBuffer b;
            std::vector<u8> p = Unwrap(d, key);
            if (p.empty())
                continue;
            if (p[0] == 10)
            {
                std::vector<u8> plain(1196);
                uLongf n = uLongf(plain.size());
                uncompress(plain.data(), &n, p.data() + 1, uLong(p.size() - 1));
                p.assign(plain.begin(), plain.begin() + n);
            }
            if (p[0] != 4)
                continue;
            b.WriteBytes(p.data(), p.size());
            b.SetCursor(1);
            while (b.Remaining() > 0 && !b.Error())
            {
                seqs.push_back(b.ReadInt());
                b.Skip(b.ReadVarInt());
            }
            seqs.push_back(-1); // end of a datagram
        }
        return seqs;
    };

    // The join took 0.1 s of resend time.
    host.UpdateSend(0.05);
    EXPECT_TRUE(sentSequences().empty()) << "nothing queued, nothing sent";
    host.PutCommandBytes(node, "a", 1);
    host.UpdateSend(0.05);
    EXPECT_EQ(sentSequences(), (std::vector<i32>{1, -1}));
    host.PutCommandBytes(node, "b", 1);
    host.UpdateSend(0.05);
    EXPECT_EQ(sentSequences(), (std::vector<i32>{1, 2, -1})) << "the previous one rides along";
    host.UpdateSend(0.05);
    EXPECT_TRUE(sentSequences().empty());
    host.UpdateSend(0.2); // past 0.35 s without acknowledgement
    EXPECT_EQ(sentSequences(), (std::vector<i32>{1, 2, -1}));

    // Large unacknowledged sequences: with a quota of 1, at most two packets
    // of resends, and the new sequence still goes out.
    const std::vector<u8> big(1000, 7);
    for (int i = 0; i < 4; ++i)
    {
        host.PutCommandBytes(node, big.data(), u32(big.size()));
        host.UpdateSend(0.01);
        sentSequences();
    }
    host.PutCommandBytes(node, big.data(), u32(big.size()));
    host.UpdateSend(0.5);
    const std::vector<i32> seqs = sentSequences();
    EXPECT_EQ(std::count(seqs.begin(), seqs.end(), -1), 3) << "two of resends and the new one";
    EXPECT_EQ(seqs.end()[-2], 7) << "the newest sequence went out";
    EXPECT_TRUE(host.Node(node).sendQuotaUsed);

    // An acknowledgement beyond what was sent changes nothing.
    zulNetBuffer ack;
    ack.WriteByte(9);
    ack.WriteInt(50);
    ack.WriteInt(0);
    raw.Send(std::vector<u8>(ack.Data(), ack.Data() + ack.Length()), key, port);
    host.UpdateReceive(0.01);
    EXPECT_NE(capture.app.printed.find("Illegal acknowledgment received (recv 50, have 8)"),
              std::string::npos);
    EXPECT_EQ(host.Node(node).ackedSequence, 0);
}

TEST_F(NetSession, PingsAverageEchoesAndIgnoreStaleIds)
{
    StartHost();
    RawPeer raw;
    const u32 key = 0x70707070;
    const u32 node = RawJoin(raw, key);
    ASSERT_LT(node, 4u);
    auto pings = [&]
    {
        std::vector<std::vector<u8>> out;
        for (const auto& d : raw.ReceiveAll(10))
        {
            std::vector<u8> p = Unwrap(d, key);
            if (!p.empty() && p[0] == 3)
                out.push_back(p);
        }
        return out;
    };
    host.UpdateReceive(2.0);
    auto got = pings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][1], 0) << "first ping id";
    EXPECT_EQ(got[0].size(), 2u + 3u) << "one player: number and latency";

    raw.Send({3, 3}, key, port); // stale id
    host.UpdateReceive(0.5);
    EXPECT_FALSE(host.Node(node).pingAnswered);
    raw.Send({3, 0}, key, port);
    host.UpdateReceive(0.0);
    // The first echo fills all four samples: the ping is that echo's time,
    // counted from the join (0.1 s) through the ping.
    EXPECT_EQ(host.Node(node).ping, 2600);
    EXPECT_EQ(host.Node(node).expectedPingId, 1);
    EXPECT_EQ(host.GetLatency(0), 2600);

    // Very late echoes: the average is capped at 65535 ms.
    for (u8 id = 1; id <= 4; ++id)
    {
        host.UpdateReceive(2.0);
        got = pings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][1], id & 3);
        if (id == 1)
        {
            EXPECT_EQ((got[0][3] << 8) | got[0][4], 2600) << "the latency table travels";
        }
        host.UpdateReceive(70.0);
        pings();
        raw.Send({3, u8(id & 3)}, key, port);
        host.UpdateReceive(0.0);
        ASSERT_EQ(host.Node(node).state, zulNetNode::PEER) << "echoes keep the node alive";
    }
    EXPECT_EQ(host.Node(node).ping, 65535);
}

TEST_F(NetSession, SnapshotsGoWholeThenAsDeltas)
{
    ConnectBoth();
    zulBitDeltaBuffer snap;
    for (u32 i = 0; i < 5000; ++i)
        snap.WriteByte(u8(i * 31 + (i >> 7)));
    // A new client gets its first full snapshot only after a second.
    const zulBitDeltaBuffer* got = nullptr;
    for (int i = 0; i < 60 && !got; ++i)
    {
        host.SubmitSnapshot(&snap);
        Pump({&host, &client}, 1, 0.05);
        got = client.TakeSnapshot();
        if (i < 19)
        {
            ASSERT_EQ(got, nullptr) << i;
        }
    }
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Length(), snap.Length());
    EXPECT_EQ(std::memcmp(got->Data(), snap.Data(), snap.Length()), 0);

    // Let the acknowledgement reach the host, then change 1 % of the bytes.
    Pump({&client, &host}, 2);
    EXPECT_EQ(host.Node(clientNode).ackedFrame, client.GetFrameNumber()) << "the next one is a delta";
    for (u32 i = 0; i < 5000; i += 100)
        snap.Data()[i] ^= 0x5A;
    snap.WriteByte(1); // and grow by one
    host.SubmitSnapshot(&snap);
    Pump({&host, &client}, 2);
    got = client.TakeSnapshot();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Length(), snap.Length());
    EXPECT_EQ(std::memcmp(got->Data(), snap.Data(), snap.Length()), 0);
    EXPECT_EQ(client.GetFrameNumber(), host.GetFrameNumber() - 1);
}

namespace
{
// A client connected to a raw server, for crafting what the host sends.
class NetRawServer : public NetSession
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
        client.UpdateReceive(0.1);
        server.ReceiveAll();
        key = client.GetClientKey();
        Send({1, 1, 0});
        ASSERT_EQ(client.GetState(), zulNetwork::STATE_CLIENT);
    }
    void Send(const std::vector<u8>& payload)
    {
        server.Send(payload, key, server.lastFrom.HostPort());
        client.UpdateReceive(0.01);
    }
    // A frame chunk: type, chunk byte, sizes for chunk 0, F, S, B, data.
    static std::vector<u8> Chunk(u8 type, u8 c, u32 frame, u32 base, const std::vector<u8>& data,
                                 u64 size = 0, u64 packed = 0)
    {
        zulNetBuffer b;
        b.WriteByte(type);
        b.WriteByte(c);
        if ((c < 127 ? c : c - 127) == 0)
        {
            zulNetBuffer::WriteVarInt(b, size ? size : data.size());
            zulNetBuffer::WriteVarInt(b, packed);
        }
        b.WriteInt(i32(frame));
        b.WriteInt(0);
        b.WriteInt(i32(base));
        b.WriteBytes(data.data(), data.size());
        return std::vector<u8>(b.Data(), b.Data() + b.Length());
    }
    std::vector<u8> Snapshot()
    {
        const zulBitDeltaBuffer* s = client.TakeSnapshot();
        return s ? std::vector<u8>(s->Data(), s->Data() + s->Length()) : std::vector<u8>();
    }

    RawPeer server;
    u32 key = 0;
};
} // namespace

TEST_F(NetRawServer, OneChunkSnapshotAndMissingBase)
{
    Send(Chunk(14, 127, 1, 0, {1, 2, 3}));
    EXPECT_EQ(Snapshot(), (std::vector<u8>{1, 2, 3}));
    // A delta against frame 1 applies; one against a frame never held is dropped.
    Send(Chunk(6, 127, 2, 1, {1, 1, 1, 9}));
    EXPECT_EQ(Snapshot(), (std::vector<u8>{0, 3, 2, 9}));
    Send(Chunk(6, 127, 3, 7, {1}));
    EXPECT_TRUE(Snapshot().empty());
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CLIENT);
}

TEST_F(NetRawServer, InterleavedFramesKeepOnlyTheNewest)
{
    Send(Chunk(14, 0, 5, 0, {1, 1}, 4));
    Send(Chunk(14, 0, 6, 0, {2, 2}, 4));
    Send(Chunk(14, 128, 6, 0, {3, 3}));
    EXPECT_EQ(Snapshot(), (std::vector<u8>{2, 2, 3, 3}));
    Send(Chunk(14, 128, 5, 0, {4, 4}));
    EXPECT_TRUE(Snapshot().empty()) << "frame 5's first chunk was discarded";
}

TEST_F(NetRawServer, HostileChunksAreDropped)
{
    Send(Chunk(14, 254, 1, 0, {1})); // index 127: past the chunk table
    Send(Chunk(14, 255, 1, 0, {1}));
    EXPECT_TRUE(Snapshot().empty());
    // A compressed size beyond the joined bytes, and a huge snapshot size.
    Send(Chunk(14, 127, 2, 0, {1, 2, 3}, 100, 5000));
    EXPECT_TRUE(Snapshot().empty());
    Send(Chunk(14, 127, 3, 0, {1, 2, 3}, u64(1) << 40, 3));
    EXPECT_TRUE(Snapshot().empty());
    // A command entry whose count runs past the end disconnects, it does
    // not read on.
    Send({4, 0, 0, 0, 1, 0xFF, 0xFF, 0x03, 'x'});
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_OFF);
    ASSERT_FALSE(clientGame.messages.empty());
    EXPECT_EQ(clientGame.messages.back().rfind("Disconnected from Server|Illegal packet read from host", 0),
              0u);
}

TEST(NetChild, HostInAChildProcess)
{
    zultest::ScopedRecordingApp capture;
    // The host takes the first free port from the usual one and names it in
    // a file here: a port picked by this side could be taken by another
    // program (another test run on the machine) before the host bound it.
    zultest::TempDir shared;
#ifndef _WIN32
    // The fork copies the allocator's locks as they are: this thread waits,
    // touching no memory, until the child runs, so it holds none of them
    // then (a child that copied a held lock would wait on it forever).
    int started[2];
    ASSERT_EQ(pipe(started), 0);
#endif
    // The host echoes every command back, then ends when its client leaves.
    auto hostMain = [&]
    {
#ifndef _WIN32
        close(started[0]);
        if (write(started[1], "s", 1) != 1)
            std::_Exit(4);
        close(started[1]);
#endif
        TestGame game;
        zulNetwork host(&game);
        host.SetupNodes(4);
        if (!host.SpawnServer(zulNetwork::kHostPort))
            std::_Exit(2);
        shared.Write("port", std::to_string(host.GetPort()) + "\n");
        zulNetBuffer cmd;
        // The host's clock is the real one: stepped by a fixed amount a
        // pass, a client held up on a loaded machine (the parent process
        // under Wine above all) fell silent for the host's 20 seconds within
        // a few real ones and was dropped before its command came.
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        const auto end = last + std::chrono::seconds(120);
        while (game.removed.empty() && last < end)
        {
            const auto now = Clock::now();
            const double step = std::chrono::duration<double>(now - last).count();
            last = now;
            host.UpdateReceive(step);
            for (u32 n = 1; n < 4; ++n)
                while (host.TakeCommands(n, cmd))
                    host.PutCommandBytes(n, cmd.Data(), u32(cmd.Length()));
            host.UpdateSend(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::_Exit(game.removed.empty() ? 3 : 0);
    };
    // On Windows the child re-runs this test: only the host runs there.
    const char* inChild = std::getenv("ZULTEST_CHILD_CALL");
    if (inChild && *inChild)
    {
        zultest::RunInChild(hostMain);
        return;
    }
    int code = -1;
    std::atomic<bool> childEnded{false};
    std::thread child(
        [&]
        {
            code = zultest::RunInChild(hostMain);
            childEnded = true;
#ifndef _WIN32
            // Kept open until the child is gone: a child that never wrote
            // ends the wait below.
            close(started[1]);
#endif
        });
#ifndef _WIN32
    char byte = 0;
    const bool childRuns = read(started[0], &byte, 1) == 1;
    close(started[0]);
    if (!childRuns)
    {
        child.join();
        FAIL() << "the host's child process did not start: " << code;
    }
#endif

    // A child process may take long to start on a loaded machine (under Wine
    // above all): the host's port and then its echo are waited for up to a
    // minute.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    u16 port = 0;
    while (!port && !childEnded && std::chrono::steady_clock::now() < giveUp)
    {
        const std::string text = shared.Read("port");
        if (!text.empty() && text.back() == '\n')
            port = u16(std::atoi(text.c_str()));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!port)
    {
        child.join();
        FAIL() << "the host did not name its port: " << code;
    }
    TestGame game;
    zulNetwork client(&game);
    client.SetupNodes(4);
    std::string echoed;
    // On the real clock as the host (a held-up host is not taken for gone).
    auto last = std::chrono::steady_clock::now();
    while (echoed.empty() && last < giveUp)
    {
        const auto now = std::chrono::steady_clock::now();
        const double step = std::chrono::duration<double>(now - last).count();
        last = now;
        if (client.GetState() == zulNetwork::STATE_OFF)
            client.Connect("127.0.0.1", port);
        client.UpdateReceive(step);
        zulNetBuffer cmd;
        if (client.GetState() == zulNetwork::STATE_CLIENT)
        {
            if (client.Node(0).currentSequence == 1 && client.Node(0).outgoing[1].Length() == 0)
                client.PutCommandBytes(0, "ping", 4);
            if (client.TakeCommands(0, cmd))
                echoed.assign((const char*)cmd.Data(), cmd.Length());
        }
        client.UpdateSend(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    client.Shutdown(false);
    child.join();
    EXPECT_EQ(echoed, "ping");
    EXPECT_EQ(code, 0);
}
