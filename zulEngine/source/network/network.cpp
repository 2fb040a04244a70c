// zulNetwork: the object, its states, session control, the receive loop and
// the console commands; see network.h.
#include "zulEngine/source/network/network.h"
#include "zulEngine/source/network/bind.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/network/netConnectInfo.h"
#include "zulEngine/source/network/netLobby.h"
#include "zulEngine/source/network/netTransport.h"
#include "zulEngine/source/platform/netSocket.h"
#include "zulEngine/source/common/platformApp.h"

static zulCvar dem_compress(zulCvar::kListed, "dem_compress", "1", "Compress demo commands",
                            CVF_BOOL | CVF_ARCHIVE);
static zulCvar dem_record(zulCvar::kListed, "dem_record", "0", "Record demos", CVF_BOOL | CVF_ARCHIVE);
// Not static, unlike the cvars around it, so other source files can refer to it through an extern
// declaration.
zulCvar cl_maxresendqueue(zulCvar::kListed, "cl_maxresendqueue", "1",
                          "The number of messages the server will try to resend in a single frame", CVF_INT,
                          1.f, 255.f, true);
static zulCvar cl_connectvoice(zulCvar::kListed, "cl_connectvoice", "1",
                               "Connect to voice in multiplayer lobbies", CVF_BOOL | CVF_ARCHIVE);
// The mask key of connect requests and of nodes without a session key yet.
// Host and client must agree on it, so it is one shared setting.
static zulCvar net_handshakekey(zulCvar::kListed, "net_handshakekey", "0",
                                "Mask key of connect requests; host and clients must use the same value",
                                CVF_STRING);

// Stays null until the game installs its interface. The console commands below refuse to act while
// it is null, and callers inside the layer test it before use.
zulNetGameInterface* zul::cNetGame = nullptr;

namespace
{
// Must stay below net_handshakekey: its constructor reads that cvar's text, and objects in one
// source file are constructed in the order they are defined.
zulNetwork s_network;
} // namespace

zulNetwork* zul::cNetwork = &s_network;

static const char kNotConfigured[] = "Network interface is not configured for this game";

zulNetwork::zulNetwork(zulNetGameInterface* game) : m_pGame(game), m_pTransport(zulNetworkUDP::Get())
{
    // Base 0 lets the text choose its radix: "0x1F" gives 31, "010" gives 8, and text that is no
    // number gives 0. Reset reads the cvar again, so a changed value takes effect with the next
    // session, not the running one.
    m_handshakeKey = u32(std::strtoul(net_handshakekey.GetString(), nullptr, 0));
    m_chunks.resize(kMaxChunks);
}

zulNetwork::~zulNetwork()
{
    // Shutdown is skipped when off because even then it would call into the lobby.
    if (m_state != STATE_OFF)
        Shutdown(true);
    // Shutdown does not close the socket when the state is already off, and Reset or
    // SetSessionState can lead to that state with the socket still open.
    CloseTransport();
}

zulNetGameInterface* zulNetwork::Game() const
{
    return m_pGame ? m_pGame : zul::cNetGame;
}

i32 zulNetwork::GetSessionState()
{
    return zul::cNetwork->m_state;
}

// Changes the state variable and, on a real transition to off, the locked cvars. It closes no
// socket and tells no peer; ending a live session is the work of Shutdown.
void zulNetwork::SetSessionState(i32 state)
{
    const i32 previous = zul::cNetwork->m_state;
    zul::cNetwork->m_state = state;
    if (state == STATE_OFF && previous != STATE_OFF)
        Cvar_ResetNetLocked();
}

// The cvar system's questions about the session (core/cvar.h).
namespace
{
// The session as the cvar system sees it.
class zulCvarSessionLocal : public zulCvarSession
{
public:
    // True only in an established session. While a client is still connecting (state 2 or 3) this
    // answers false although ServerLocked already answers true; on a host it is the other way
    // round.
    bool NetLocked() override
    {
        const i32 state = zulNetwork::GetSessionState();
        return state == zulNetwork::STATE_HOST || state == zulNetwork::STATE_CLIENT;
    }
    bool ServerLocked() override
    {
        const i32 state = zulNetwork::GetSessionState();
        return state != zulNetwork::STATE_OFF && state != zulNetwork::STATE_HOST;
    }
    void ServerCvarChanged(const char* name, const char* value) override
    {
        if (zulNetGameInterface* game = zulNetwork::GetGameInterface())
            game->OnServerCvar(name, value);
    }
};

zulCvarSessionLocal s_cvarSession;
} // namespace

zulNetGameInterface* zulNetwork::GetGameInterface()
{
    return zul::cNetGame;
}

void zulNetwork::SetGameInterface(zulNetGameInterface* game)
{
    zul::cNetGame = game;
}

// Makes the key a client offers in its connect request. Consecutive keys from one object differ,
// which is what lets Shutdown invalidate an abandoned attempt by drawing a new one.
u32 zulNetwork::NewSessionKey()
{
    u32 key = 0;
    if (!zulNetSocketOS::RandomBytes(&key, sizeof key))
    {
        // No system random source: the time text, as a last resort.
        const std::time_t now = std::time(nullptr);
        const char* text = std::asctime(std::localtime(&now));
        // The time text changes once a second, so the processor clock is mixed in to tell apart
        // keys made within the same second.
        key = zulCRC32::Update(text, u32(std::strlen(text)), 0) ^ u32(std::clock());
    }
    // A key equal to the handshake key would hide a repeated connect request: the host recognises
    // one by the node's own key failing to open it and the handshake key succeeding.
    while (key == 0 || key == m_lastKey || key == m_handshakeKey)
    {
        u32 next = 0;
        // Without a random source the key counts upwards, wrapping from 0xFFFFFFFF to 0. At most
        // three values are excluded, so the loop still ends after a few steps.
        key = zulNetSocketOS::RandomBytes(&next, sizeof next) ? next : key + 1;
    }
    m_lastKey = key;
    return key;
}

void zulNetwork::SetupNodes(u32 count)
{
    // Node numbers travel as one byte in the accept.
    if (count > 256)
        count = 256;
    // Destroys the old nodes, so references obtained from Node() before this call are dangling
    // after it.
    m_nodes.clear();
    for (u32 i = 0; i < count; ++i)
    {
        m_nodes.emplace_back(new zulNetNode);
        zulNetNode& n = *m_nodes.back();
        n.number = i;
        // The rings get their size before ResetNode runs, because ResetNode sets the capacity of
        // the buffers it finds in them and would do nothing on empty rings.
        n.incoming.resize(zulNetNode::kRingSize);
        n.outgoing.resize(zulNetNode::kRingSize);
        ResetNode(n);
    }
    // The local index may have been chosen while the table was still empty; SetLocalNode stores it
    // even then, and the mark is made here.
    if (m_localNode < count)
        m_nodes[m_localNode]->state = zulNetNode::LOCAL;
}

// Returns a node to its unused condition but keeps its number, which is its index in the table and
// outlives sessions.
void zulNetwork::ResetNode(zulNetNode& n)
{
    n.state = zulNetNode::FREE;
    n.address = zulNetAddress();
    n.silence = 0.0;
    // Copies the current handshake key, so m_handshakeKey has to be up to date before nodes are
    // reset.
    n.maskKey = m_handshakeKey;
    n.players.Resize(0);
    for (zulNetBuffer& b : n.incoming)
        b.SetCapacity(zulNetBuffer::kPayloadSize);
    for (zulNetBuffer& b : n.outgoing)
        b.SetCapacity(zulNetBuffer::kPayloadSize);
    n.ackedSequence = 0;
    // Starts one past ackedSequence and lastTaken, both 0, so the first command sequence of a
    // session is 1 and nothing counts as outstanding.
    n.currentSequence = 1;
    n.sendCursor = 0;
    n.lastTaken = 0;
    n.windowBase = 0;
    n.resendTime = 0.0;
    n.ackDue = false;
    n.sendQuotaUsed = false;
    n.ackedFrame = 0;
    n.fullFrameWait = 0.0;
    n.ping = 0;
    n.firstPing = true;
    n.pingStopwatch = 0.0;
    n.expectedPingId = 0;
    n.sampleIndex = 0;
    for (double& s : n.samples)
        s = 0.0;
    n.pingAnswered = false;
}

// Wipes the chosen node and marks it as this machine. The previously local node is not freed here;
// callers wanting a clean table run Reset first.
void zulNetwork::SetLocalNode(u32 index)
{
    m_localNode = index;
    if (!IsNodeIndex(index))
        return;
    ResetNode(*m_nodes[index]);
    m_nodes[index]->state = zulNetNode::LOCAL;
}

// Clears the session without sending anything or closing the socket, so Shutdown says goodbye and
// closes the transport before calling it. Peers' addresses and mask keys are gone afterwards.
void zulNetwork::Reset()
{
    m_connectInfo = zulSharedPtr<zulNetConnectInfo>();
    // Read before the nodes are reset below, since each of them takes this value as its mask key.
    m_handshakeKey = u32(std::strtoul(net_handshakekey.GetString(), nullptr, 0));
    SetLocalNode(0);
    m_serverNode = 0;
    m_state = STATE_OFF;
    m_stallTime = 0.0;
    // This pass also frees node 0, which SetLocalNode has just marked local. After Reset the whole
    // table is free, and SpawnServer therefore calls SetLocalNode again.
    for (auto& n : m_nodes)
        ResetNode(*n);
    // Needed because the state was assigned directly above, bypassing the cvar reset in
    // SetSessionState.
    Cvar_ResetNetLocked();
    ClearFrameState();
}

void zulNetwork::ClearFrameState()
{
    for (Chunk& c : m_chunks)
        c.received = false;
    for (HistoryEntry& h : m_history)
        h.valid = false;
    m_frameNumber = 0;
    m_collectedFrame = 0;
    m_frameReceived = false;
    m_frameSubmitted = false;
    // The submitted snapshot is forgotten, not deleted.
    m_pSubmitted = nullptr;
    m_collecting = false;
    m_lastChunk = -1;
}

void zulNetwork::CloseTransport()
{
    if (m_pPacket || m_pSocket)
        m_pTransport->Close(m_pPacket, m_pSocket);
    // Close receives the pointers by value and cannot clear them. The receive loop and the senders
    // test them for null to learn that the transport is gone.
    m_pPacket = nullptr;
    m_pSocket = nullptr;
}

ZUL_PROVIDER(zulNetLobby, zulNetLobbyNone, zul::NetLobby, zul::Install, zulInstalled)
void zulNetwork::LobbyStep()
{
    // Every way out of Shutdown passes through here, even when no session was running, so a new
    // connection attempt starts with the previous lobby left.
    zulNetLobby& lobby = zul::NetLobby();
    lobby.LobbyLeave();
    lobby.LobbyDisconnect();
}

bool zulNetwork::SpawnServer(u16 firstPort)
{
    // An earlier session's socket would otherwise stay open behind the new one.
    if (m_state != STATE_OFF)
        Shutdown(true);
    Reset();
    CloseTransport();
    // Wider than a port number so the search cannot wrap: from 5029 it tries up to 5128, and from
    // 65500 it stops after 65535 instead of continuing at 0.
    u32 port = firstPort;
    const u32 last = u32(firstPort) + kPortTries;
    for (; port < last && port <= 0xFFFF; ++port)
    {
        m_pSocket = m_pTransport->OpenSocket(u16(port));
        if (m_pSocket)
            break;
    }
    if (!m_pSocket)
    {
        // A console command must not end the program: say so and stay off.
        zulPlatform::cApp->Warning("Failed to allocate a port for the server (%d - %d)", u32(firstPort),
                                   port);
        return false;
    }
    m_port = u16(port);
    m_pPacket = m_pTransport->NewPacket();
    zulPlatform::cApp->Printf("Server spawned on port %d\n", port);
    m_state = STATE_HOST;
    // Reset has left all nodes free; the host needs node 0 back as its own before clients are
    // given nodes.
    SetLocalNode(0);
    return true;
}

// Only starts the attempt: true means requests will go out, not that a server answered.
// UpdateReceive carries it on from here. A live session is ended first, which notifies the game.
bool zulNetwork::Connect(const char* host, u16 port)
{
    Shutdown(false);
    Reset();
    const bool resolved = m_pTransport->Resolve(m_serverAddress, host, port);
    if (!resolved)
    {
        // Nothing will use them until the next connection: give them back now.
        CloseTransport();
        return false;
    }
    // Port 0 lets the system pick any free local port.
    m_pSocket = m_pTransport->OpenSocket(0);
    if (!m_pSocket)
        return false;
    m_pPacket = m_pTransport->NewPacket();
    m_pPacket->SetAddress(m_serverAddress);
    m_state = STATE_CONNECTING;
    m_clientKey = NewSessionKey();
    m_connectTime = 0.0;
    // With both counters at zero the first UpdateReceive sends a request at once instead of
    // waiting a second.
    m_nextConnectSecond = 0;
    return true;
}

// Like Connect, but the host's address is not known yet. SendPacket drives the lobby in the
// waiting state and moves on to STATE_CONNECTING once the lobby can name the host.
bool zulNetwork::JoinLobby(const zulSharedPtr<zulNetConnectInfo>& info)
{
    Shutdown(false);
    Reset();
    m_pSocket = m_pTransport->OpenSocket(0);
    if (!m_pSocket)
        return false;
    m_pPacket = m_pTransport->NewPacket();
    // Stored after Reset, which clears it.
    m_connectInfo = info;
    m_state = STATE_CONNECTING_WAIT;
    m_clientKey = NewSessionKey();
    m_connectTime = 0.0;
    m_nextConnectSecond = 0;
    return true;
}

void zulNetwork::Shutdown(bool quiet)
{
    if (m_state <= STATE_OFF)
    {
        LobbyStep();
        return;
    }
    // No session exists yet, so there is nobody to say goodbye to and the game's OnShutdown is not
    // called.
    if (m_state == STATE_CONNECTING || m_state == STATE_CONNECTING_WAIT)
    {
        CloseTransport();
        // Late replies to the abandoned attempt must no longer open.
        m_clientKey = NewSessionKey();
        m_connectInfo = zulSharedPtr<zulNetConnectInfo>();
        LobbyStep();
        m_state = STATE_OFF;
        return;
    }
    m_small.Clear();
    // Message type 2 tells the other side that this machine is leaving.
    m_small.WriteByte(2);
    if (m_state == STATE_CLIENT && IsNodeIndex(m_serverNode))
    {
        // Datagrams can be lost and no acknowledgement is awaited, because the socket closes right
        // after; the repeats raise the chance that one arrives.
        for (int i = 0; i < 8; ++i)
            SendToNode(*m_nodes[m_serverNode], m_small, true);
    }
    else if (m_state == STATE_HOST)
    {
        // The copies are the outer loop, so each round reaches every peer once before any peer
        // gets its next copy.
        for (int i = 0; i < 8; ++i)
            for (auto& n : m_nodes)
                if (n->state == zulNetNode::PEER)
                    SendToNode(*n, m_small, true);
    }
    // Comes after the goodbyes, which need the socket and packet, while Reset comes last because
    // sending also needs the nodes' addresses and keys.
    CloseTransport();
    Reset();
    // A quiet shutdown drops only the message and the game's notification; the peers are told and
    // the lobby is left either way.
    if (!quiet)
    {
        zulPlatform::cApp->Printf("zulNetwork::Shutdown(): Network shutdown\n");
        if (zulNetGameInterface* game = Game())
            game->OnShutdown();
    }
    LobbyStep();
}

void zulNetwork::UpdateReceive(double seconds)
{
    if (m_state < STATE_CONNECTING)
        return;
    m_clock += seconds;
    CheckForMessages();
    HostPing(seconds);
    // A message handled above may have ended the session, after which no timeout or connect step
    // may run.
    if (m_state < STATE_CONNECTING)
        return;
    if (m_state == STATE_CONNECTING || m_state == STATE_CONNECTING_WAIT)
        SendPacket(seconds);
    else if (m_state == STATE_HOST)
        HostCheckTimeouts(seconds);
    else if (m_state == STATE_CLIENT && IsNodeIndex(m_serverNode))
    {
        zulNetNode& server = *m_nodes[m_serverNode];
        // Checked before this step's time is added, so the timeout falls in the first step that
        // begins with more than 20 seconds of silence.
        if (server.silence > 20.0)
        {
            zulPlatform::cApp->Printf("Server timed out");
            if (zulNetGameInterface* game = Game())
                game->ShowMessage("Server timed out", nullptr);
            Shutdown(false);
            return;
        }
        server.silence += seconds;
        UpdateClientStall(seconds);
    }
}

void zulNetwork::CheckForMessages()
{
    // The state claims a session but the transport is gone. This check comes before
    // LobbyBeginReceive, so the early return leaves no begin without its end.
    if (!m_pSocket || !m_pPacket)
    {
        zulPlatform::cApp->Printf("zulNetwork::CheckForMessages: Network state was dirty");
        Shutdown(false);
        return;
    }
    zulNetLobby& lobby = zul::NetLobby();
    lobby.LobbyBeginReceive();
    // Tested again for each datagram because a handler can call Shutdown, which closes and nulls
    // both pointers.
    while (m_pSocket && m_pPacket)
    {
        const i32 got = m_pSocket->Receive(m_pPacket, -1);
        // Zero means nothing is pending and a negative value means failure; either ends the drain
        // until the next step.
        if (got <= 0)
            break;
        m_bytesReceived += u64(got);
        // Opened straight from the packet's bytes; every path below opens it.
        const u8* datagram = m_pPacket->GetData();
        const zulNetAddress from = m_pPacket->GetAddress();

        u32 nodeNumber = kNoNode;
        zulNetNode* node = nullptr;
        // Senders are recognised by address alone. On a host the result decides which key is tried
        // below.
        for (auto& n : m_nodes)
        {
            if (n->state != zulNetNode::FREE && n->address == from)
            {
                node = n.get();
                nodeNumber = n->number;
                break;
            }
        }

        if (m_state == STATE_HOST)
        {
            // A known node's datagrams are masked with its session key; a stranger has none yet
            // and must use the handshake key.
            const u32 key = node ? node->maskKey : m_handshakeKey;
            // Four bytes are the CRC, so a usable datagram has at least five: the CRC and the
            // message type.
            if (!(got > 4 && OpenEnvelope(datagram, u64(got), key)))
            {
                // A client that missed its accept asks again with the
                // handshake key: answer with the same node.
                if (node && got > 4 && OpenEnvelope(datagram, u64(got), m_handshakeKey) &&
                    m_receive.Length() > 0 && m_receive.Data()[0] == 1)
                    SendAccept(nodeNumber);
                continue;
            }
        }
        else if (m_state == STATE_CONNECTING || m_state == STATE_CLIENT)
        {
            // Only the server may speak to a client.
            if (from != m_serverAddress || !(got > 4 && OpenEnvelope(datagram, u64(got), m_clientKey)))
                continue;
        }
        else
        {
            // While the lobby search runs no server address is known, so datagrams are read and
            // dropped rather than left to queue up in the socket.
            continue;
        }

        // Type 10 marks a compressed message. After unpacking, the receive buffer holds the inner
        // message and is dispatched like one that came plain.
        if (m_receive.Length() > 0 && m_receive.Data()[0] == 10)
        {
            // Decompression is done only for senders that hold a node; a stranger's message has to
            // arrive uncompressed.
            if (!node)
                continue;
            m_receive.SetCursor(1);
            if (!DecompressPacket())
            {
                zulPlatform::cApp->Printf("zulNetwork::CheckForMessages: Packet decompression failure\n");
                continue;
            }
        }

        // Chosen by the current state for each datagram, so when a handler changes the state, the
        // rest of the same drain already goes to the new state's handler.
        if (m_state == STATE_CONNECTING)
            ClientHandlePacket();
        else if (m_state == STATE_HOST)
            HostHandlePacket(nodeNumber, from);
        else if (m_state == STATE_CLIENT)
            ClientHandleGamePacket();
    }
    lobby.LobbyEndReceive();
}

// The fields form a plain byte stream without names or lengths of the whole, so the host has to
// read them in exactly this order and width. Any change here needs the same change in the reader.
void zulNetwork::SendConnectRequest()
{
    zulNetBuffer& p = m_scratch;
    p.SetCapacity(zulNetBuffer::kPayloadSize);
    p.WriteByte(1);
    // The host learns the client's key from this field; replies that do not open with it are
    // ignored in CheckForMessages.
    p.WriteInt(i32(m_clientKey));
    const char* files = zul::cPakFile ? zul::cPakFile->GetArchiveHash() : "";
    zulNetBuffer::WriteString(p, files, std::strlen(files));
    WriteString(p, "Zul Engine");
    WriteString(p, "ulmaren");
    p.WriteByte(3);
    p.WriteByte(9);
    WriteString(p, "Vantor Deep EE");
    p.WriteByte(1);
    p.WriteByte(2);
    p.WriteByte(16);
    zulNetGameInterface* game = Game();
    p.WriteByte(game && game->GetJoiningPlayers(0) != 0 ? 1 : 0);
    if (!m_pPacket)
    {
        zulPlatform::cApp->Printf("zulNetwork::SendPacket: Can't send if pack data is NULL");
        return;
    }
    // Opens the packet to its full size first, since SetSize clamps to the allocated 1200 bytes
    // and GetSize then tells SealEnvelope how much room there is. The second SetSize cuts it to
    // the bytes written.
    m_pPacket->SetSize(zulNetBuffer::kDatagramSize);
    m_pPacket->SetSize(u32(SealEnvelope(p, m_handshakeKey, m_pPacket->GetData(), m_pPacket->GetSize())));
    m_pPacket->SetAddress(m_serverAddress);
    const i32 sent = m_pSocket ? m_pSocket->SendPacket(m_pPacket, -1) : -1;
    if (sent > 0)
        m_bytesSent += u64(sent);
}

void zulNetwork::SendPacket(double seconds)
{
    m_connectTime += seconds;
    zulNetGameInterface* game = Game();
    // The limit applies to each phase separately: finding the lobby and reaching the server get 20
    // seconds each, as the timer restarts in between.
    if (m_connectTime >= 20.0)
    {
        zulPlatform::cApp->Printf("Failed to connect (Timeout at 20 seconds)\n");
        if (game)
            game->ShowMessage("Failed to connect", m_state == STATE_CONNECTING_WAIT
                                                       ? "Could not find lobby"
                                                       : "No response from server");
        Shutdown(false);
        return;
    }
    if (m_state == STATE_CONNECTING_WAIT)
    {
        zulNetLobby& lobby = zul::NetLobby();
        lobby.LobbyUpdateJoin(float(seconds));
        const i32 lobbyState = lobby.LobbyState();
        if (lobbyState == 0)
        {
            lobby.LobbyJoin(m_connectInfo);
        }
        else if (lobbyState == 3)
        {
            m_serverAddress = lobby.LobbyHostAddress();
            if (m_pPacket)
                m_pPacket->SetAddress(m_serverAddress);
            m_state = STATE_CONNECTING;
            m_connectTime = 0.0;
        }
        else if (lobby.LobbyHasFailed())
        {
            zulPlatform::cApp->Printf("Failed to connect\n");
            // The failure text is shown before the lobby is disconnected, while the lobby still
            // holds the failed attempt.
            if (game)
                game->ShowMessage("Failed to connect", lobby.LobbyFailureText());
            lobby.LobbyDisconnect();
            Shutdown(false);
        }
    }
    // Stops when the lobby is still searching or when the failure branch has just shut down. A
    // lobby that named its host falls through and sends its first request in this same step.
    if (m_state != STATE_CONNECTING)
        return;
    // One request per whole second: at 0.03 it sends and sets the next to 1, at 0.97 it waits, at
    // 1.02 it sends again. A long step from 1.9 to 4.2 sends one request, not several, and sets
    // the next to 5.
    const i32 whole = i32(m_connectTime);
    if (whole >= m_nextConnectSecond)
    {
        m_nextConnectSecond = whole + 1;
        SendConnectRequest();
        zulPlatform::cApp->Printf("Connecting...\n");
    }
}

// The common way out to a peer: masks the payload with the node's key and sends it once.
// Reliability is not provided here, and a payload that cannot be sent is dropped without telling
// the caller.
void zulNetwork::SendToNode(zulNetNode& node, zulNetBuffer& payload, bool compress)
{
    if (!m_pPacket || node.state == zulNetNode::FREE || node.state == zulNetNode::LOCAL)
        return;
    // A payload with a failed write is incomplete and is dropped rather than sent cut short.
    if (payload.Error())
    {
        zulAssert(!payload.Error());
        return;
    }
    // Tests the capacity, not the length: even a short message is refused when its buffer is
    // larger than one datagram's payload.
    if (payload.Capacity() > zulNetBuffer::kPayloadSize)
    {
        zulAssert(payload.Capacity() <= zulNetBuffer::kPayloadSize);
        return;
    }
    // Works on the caller's own buffer, so the payload may no longer hold the plain message after
    // this call.
    if (compress)
        CompressPacket(payload);
    if (!m_pSocket)
        return;
    m_pPacket->SetSize(zulNetBuffer::kDatagramSize);
    const u64 length = SealEnvelope(payload, node.maskKey, m_pPacket->GetData(), m_pPacket->GetSize());
    if (length == 0)
        return;
    m_pPacket->SetSize(u32(length));
    m_pPacket->SetAddress(node.address);
    const i32 sent = m_pSocket->SendPacket(m_pPacket, -1);
    if (sent > 0)
        m_bytesSent += u64(sent);
}

// Sends the contents of the receive buffer, not a payload argument: the caller builds the reply
// there, giving up the message it was reading. The key is passed in because the receiver may have
// no node.
void zulNetwork::SendPacketToAddress(const zulNetAddress& address, u32 key)
{
    if (!m_pPacket)
    {
        zulPlatform::cApp->Printf("zulNetwork::SendPacketToAddress: Can't send if pack data is NULL");
        return;
    }
    if (!m_pSocket)
        return;
    m_pPacket->SetSize(zulNetBuffer::kDatagramSize);
    const u64 length = SealEnvelope(m_receive, key, m_pPacket->GetData(), m_pPacket->GetSize());
    if (length == 0)
        return;
    m_pPacket->SetSize(u32(length));
    m_pPacket->SetAddress(address);
    const i32 sent = m_pSocket->SendPacket(m_pPacket, -1);
    if (sent > 0)
        m_bytesSent += u64(sent);
}

// Console commands: they act on the program's object and need the game's
// installed interface.
static void Cmd_SpawnIPServer()
{
    if (!zul::cNetGame)
    {
        zulPlatform::cApp->Printf("%s", kNotConfigured);
        return;
    }
    zul::cNetwork->SpawnServer(zulNetwork::kHostPort);
}

static void Cmd_ConnectIP()
{
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->Printf("connectip <hostname/IP> [port = %i]\n", i32(zulNetwork::kHostPort));
        return;
    }
    if (!zul::cNetGame)
    {
        zulPlatform::cApp->Printf("%s", kNotConfigured);
        return;
    }
    const u16 port = Cmd_Argc() > 2 ? u16(std::atoi(Cmd_Argv(2))) : u16(zulNetwork::kHostPort);
    // The game can veto the attempt before any running session is touched.
    if (!zul::cNetGame->CanConnect(1))
        return;
    zul::cNetwork->Connect(Cmd_Argv(1), port);
    zul::cNetGame->ShowStatus("$mp_lobby_connectingelps");
}

static void Cmd_NetShutdown()
{
    if (!zul::cNetGame)
    {
        zulPlatform::cApp->Printf("%s", kNotConfigured);
        return;
    }
    zul::cNetwork->Shutdown(false);
}

const char* zulNetConnectInfo::ToString() const
{
    return "No Info";
}

const char* zulNetConnectInfoManaged::ToString() const
{
    // The cast makes the argument match %llu whatever integer type the id has.
    return zul::FormatTemp("Lobby ID: %llu", (unsigned long long)lobbyId);
}

const char* zulNetConnectInfoDiscord::ToString() const
{
    // Shows only whether a secret is present, so the secret itself does not end up in printed
    // text.
    return zul::FormatTemp("Discord Lobby ID: %llu %s", (unsigned long long)lobbyId,
                           lobbySecret.IsEmpty() ? "(No Secret)" : "(+ Secret)");
}

ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfo, zulObject)
ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfoManaged, zulNetConnectInfo)
ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfoDiscord, zulNetConnectInfoManaged)

void zulBind::Network()
{
    Cvar_Register({&dem_compress, &dem_record, &cl_maxresendqueue, &cl_connectvoice, &net_handshakekey});
    Cmd_Register({{"spawnipserver", Cmd_SpawnIPServer},
                  {"connectip", Cmd_ConnectIP},
                  {"netshutdown", Cmd_NetShutdown}});
    // From here on the cvar system's questions about locking are answered from the program
    // object's state.
    zul::Install(&s_cvarSession);
    RuntimeClass_Register(&zulNetConnectInfo::s_class);
    RuntimeClass_Register(&zulNetConnectInfoManaged::s_class);
    RuntimeClass_Register(&zulNetConnectInfoDiscord::s_class);
}
