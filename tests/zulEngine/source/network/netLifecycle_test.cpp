// Timeouts, disconnect reasons, lobby joins, connect-info texts and the
// network-locked cvars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netTestSupport.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/network/netConnectInfo.h"
#include "zulEngine/source/social/social.h"

using namespace nettest;

// Follows sessions to their end, and lobby joins to a connection or a failure, without waiting out
// the timeouts: session time passes only as the seconds handed to UpdateReceive and UpdateSend.
// NetHost gives a test a running host with one raw client already joined, whose handmade payloads
// reach the host through Send; the client tests turn this round and let a raw peer act as the
// server. A datagram takes effect only in the next UpdateReceive, so an update follows each send.
// Results are read from the node or session state and from the texts TestGame records.
static zulCvar tnet_locked("tnet_locked", "7", "network locked", CVF_INT | CVF_NETLOCKED);

namespace
{
class NetHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.SetupNodes(4);
        ASSERT_TRUE(host.SpawnServer(zulNetwork::kHostPort));
        // The request goes out under the handshake key and carries the client's own key, under
        // which the host then answers. GetPort is asked because the host may have had to take a
        // later port than kHostPort.
        raw.Send(ConnectRequest(key), host.GetHandshakeKey(), host.GetPort());
        host.UpdateReceive(0.0);
        const auto accept = raw.ReceiveAll();
        ASSERT_EQ(accept.size(), 1u);
        // Byte 1 of the accept is the node number given to this client. With at(), a short payload
        // throws instead of being read past its end.
        node = Unwrap(accept[0], key).at(1);
    }
    void Send(const std::vector<u8>& payload)
    {
        raw.Send(payload, key, host.GetPort());
        host.UpdateReceive(0.0);
    }

    zultest::ScopedRecordingApp capture;
    TestGame game;
    // Declared after game, whose address it keeps, and so destroyed before it.
    zulNetwork host{&game};
    RawPeer raw;
    const u32 key = 0x600DCAFE;
    u32 node = 0;
};
} // namespace

TEST_F(NetHost, SilentClientTimesOut)
{
    host.UpdateReceive(15.0);
    EXPECT_EQ(host.Node(node).state, zulNetNode::PEER);
    Send({3, 0}); // an echo is a sign of life
    host.UpdateReceive(15.0);
    EXPECT_EQ(host.Node(node).state, zulNetNode::PEER);
    // The echo restarted the count, so the silence is now 15 + 10 = 25 seconds, not 40. The
    // zero-length update after this one gives the host a pass in which to act on it.
    host.UpdateReceive(10.0);
    host.UpdateReceive(0.0);
    EXPECT_EQ(host.Node(node).state, zulNetNode::FREE);
    EXPECT_EQ(game.removed, std::vector<std::string>{"0|Ping timeout"});
}

TEST_F(NetHost, MalformedCommandsDisconnectWithTheirReason)
{
    struct Case
    {
        std::vector<u8> payload;
        const char* reason;
    };
    // Type 4 carries a big-endian sequence, a byte count and the data. The first case names
    // sequence 7 * 256 + 208 = 2000, more than 1024 ahead; the second stops before the count; the
    // third counts far more than the one byte that follows. Type 9 needs two 4-byte integers but
    // has two bytes. In the "h/l" texts stand the first byte and the payload's length.
    const Case cases[] = {
        {{4, 0, 0, 7, 208, 1, 'x'}, "Node going too fast (sent message beyound 1024 tics)"},
        {{4, 0, 0, 0, 1}, "Malformed packet"},
        {{4, 0, 0, 0, 1, 0x90, 0x4E, 'x'}, "Illegal packet read from client with h/l 4, 8"},
        {{9, 0, 0}, "Illegal packet read from client with h/l 9, 3"},
    };
    for (const Case& c : cases)
    {
        game.removed.clear();
        // Each case costs the client its node, so it joins again before the next one. The node
        // number is not read anew: the host is expected to hand out the same one.
        if (host.Node(node).state != zulNetNode::PEER)
        {
            raw.Send(ConnectRequest(key), host.GetHandshakeKey(), host.GetPort());
            host.UpdateReceive(0.0);
            raw.ReceiveAll();
        }
        ASSERT_EQ(host.Node(node).state, zulNetNode::PEER);
        Send(c.payload);
        EXPECT_EQ(host.Node(node).state, zulNetNode::FREE) << c.reason;
        ASSERT_FALSE(game.removed.empty()) << c.reason;
        EXPECT_EQ(game.removed[0].substr(game.removed[0].find('|') + 1), c.reason);
    }
}

TEST_F(NetHost, TooManyUnacknowledgedSequencesDisconnect)
{
    const u8 byte = 1;
    for (int i = 0; i < 1023; ++i)
    {
        // Each put followed by an update makes one sequence of its own, and the raw client never
        // acknowledges any. 1023 may be outstanding; the 1024th, below, ends the connection.
        ASSERT_TRUE(host.PutCommandBytes(node, &byte, 1));
        host.UpdateSend(0.0);
    }
    EXPECT_EQ(host.Node(node).state, zulNetNode::PEER);
    host.PutCommandBytes(node, &byte, 1);
    host.UpdateSend(0.0);
    EXPECT_EQ(host.Node(node).state, zulNetNode::FREE);
    EXPECT_EQ(game.removed, std::vector<std::string>{"0|More than 1024 commands in stack"});
    raw.ReceiveAll(5);
}

TEST_F(NetHost, ResetRestoresNetworkLockedCvars)
{
    tnet_locked.Set("9");
    EXPECT_STREQ(tnet_locked.GetString(), "9");
    host.Shutdown(true);
    EXPECT_STREQ(tnet_locked.GetString(), "7");
    EXPECT_EQ(game.shutdowns, 0) << "a quiet shutdown tells nobody";
    // Quiet applies to the game interface only: the joined client is still sent its leave message
    // 8 times.
    EXPECT_EQ(raw.ReceiveAll().size(), 8u);
}

TEST(NetClient, ServerSilenceEndsTheSession)
{
    zultest::ScopedRecordingApp capture;
    TestGame game;
    zulNetwork client(&game);
    client.SetupNodes(4);
    RawPeer server;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    client.UpdateReceive(0.0);
    // Also records the client's address in lastFrom, which the reply below needs.
    server.ReceiveAll();
    // An accept: type 1, node 1, no players.
    server.Send({1, 1, 0}, client.GetClientKey(), server.lastFrom.HostPort());
    client.UpdateReceive(0.0);
    ASSERT_EQ(client.GetState(), zulNetwork::STATE_CLIENT);
    // The silence is checked before the step is added: the three passes see 0, 10 and 20 seconds,
    // and 20 is still allowed. The next pass sees 30 and ends the session.
    for (int i = 0; i < 3; ++i)
        client.UpdateReceive(10.0);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CLIENT) << "20 seconds is not yet more than 20";
    client.UpdateReceive(0.0);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_OFF);
    EXPECT_EQ(game.messages, std::vector<std::string>{"Server timed out|(null)"});
    // Its leave message went to the server, 8 times.
    EXPECT_EQ(server.ReceiveAll().size(), 8u);
}

TEST(NetClient, UnresolvedNameLeavesTheLayerOff)
{
    zultest::ScopedRecordingApp capture;
    TestGame game;
    zulNetwork client(&game);
    EXPECT_FALSE(client.Connect("::1", 5029)); // no IPv4 address
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_OFF);
    client.UpdateReceive(0.1); // nothing to do, nothing dirty
    EXPECT_EQ(capture.app.printed, "");
}

namespace
{
// Does nothing by itself: the test sets the state and the host address, so a join can be held at
// any stage. The client takes 1 as still under way, 3 as host address known and 5 as failed.
struct FakeLobby : zulSocialLobby
{
    int joins = 0;
    zulNetAddress host;
    void Join(zulSharedPtr<zulNetConnectInfo> info) override
    {
        ++joins;
        lastInfo = info;
    }
    zulNetAddress GetHostAddress() override { return host; }
    const char* GetFailureText() override { return "Lobby is gone"; }
    void SetState(i32 state) { m_state = state; }
    zulSharedPtr<zulNetConnectInfo> lastInfo;
};

// Installs the fake for one test and then restores the previous lobby. The tests declare it before
// their client, so the client is destroyed while the fake still exists.
struct LobbyScope
{
    zulSocialLobby* previous = zulSocial::cLobby;
    FakeLobby lobby;
    LobbyScope() { zulSocial::cLobby = &lobby; }
    ~LobbyScope() { zulSocial::cLobby = previous; }
};
} // namespace

TEST(NetLobby, JoinWaitsForTheHostAddressThenConnects)
{
    zultest::ScopedRecordingApp capture;
    LobbyScope scope;
    TestGame game;
    zulNetwork client(&game);
    client.SetupNodes(4);
    RawPeer server;
    // The shared pointer passed to JoinLobby takes ownership; this raw pointer is kept only to
    // compare identity later.
    auto* info = new zulNetConnectInfoManaged;
    info->lobbyId = 42;
    ASSERT_TRUE(client.JoinLobby(zulSharedPtr<zulNetConnectInfo>(info)));
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CONNECTING_WAIT);
    client.UpdateReceive(0.1);
    EXPECT_EQ(scope.lobby.joins, 1);
    EXPECT_EQ(scope.lobby.lastInfo.Get(), info);
    scope.lobby.SetState(1); // under way
    client.UpdateReceive(0.1);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CONNECTING_WAIT);
    scope.lobby.host = server.Address();
    scope.lobby.SetState(3);
    // One pass reads the address and sends the first connect request, so the address has to be set
    // before this update sees state 3.
    client.UpdateReceive(0.1);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_CONNECTING);
    EXPECT_EQ(client.GetServerAddress(), server.Address());
    const auto request = server.ReceiveAll();
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(Unwrap(request[0], client.GetHandshakeKey()).at(0), 1);
}

TEST(NetLobby, FailedOrSilentLobbyGivesUp)
{
    zultest::ScopedRecordingApp capture;
    LobbyScope scope;
    TestGame game;
    zulNetwork client(&game);
    client.SetupNodes(4);
    ASSERT_TRUE(client.JoinLobby(zulSharedPtr<zulNetConnectInfo>(new zulNetConnectInfo)));
    scope.lobby.SetState(5);
    client.UpdateReceive(0.1);
    EXPECT_EQ(client.GetState(), zulNetwork::STATE_OFF);
    EXPECT_EQ(game.messages, std::vector<std::string>{"Failed to connect|Lobby is gone"});

    game.messages.clear();
    // The same client can join again after a failure. The fake still reports 5 at this point,
    // which does no harm because the state is set to 1 before the next update.
    ASSERT_TRUE(client.JoinLobby(zulSharedPtr<zulNetConnectInfo>(new zulNetConnectInfo)));
    scope.lobby.SetState(1);
    // The lobby stays under way for good, so only the client's own time limit can end the wait,
    // within 21 steps of one second.
    for (int i = 0; i < 21 && client.GetState() != zulNetwork::STATE_OFF; ++i)
        client.UpdateReceive(1.0);
    EXPECT_EQ(game.messages, std::vector<std::string>{"Failed to connect|Could not find lobby"});
}

TEST(NetConnectInfo, Texts)
{
    zulNetConnectInfo plain;
    EXPECT_STREQ(plain.ToString(), "No Info");
    zulNetConnectInfoManaged managed;
    // The largest 64-bit value, which a signed or 32-bit format would print wrongly.
    managed.lobbyId = 18446744073709551615ull;
    EXPECT_STREQ(managed.ToString(), "Lobby ID: 18446744073709551615");
    zulNetConnectInfoDiscord discord;
    discord.lobbyId = 7;
    EXPECT_STREQ(discord.ToString(), "Discord Lobby ID: 7 (No Secret)");
    discord.lobbySecret = "s";
    // Only the presence of a secret is shown, not its text.
    EXPECT_STREQ(discord.ToString(), "Discord Lobby ID: 7 (+ Secret)");
}
