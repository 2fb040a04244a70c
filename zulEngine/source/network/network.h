// zulNetwork: the engine's UDP client/server layer. One machine hosts
// (spawnipserver), others connect by address (connectip) or through a social
// lobby; every machine occupies a node of the node table. Over the datagram
// transport it runs the connect handshake, reliable command sequences with
// acknowledgements and resends, pings with per-player latencies, and frame
// snapshots sent whole or as XOR deltas in up to 127 chunks.
//
// Datagrams carry a CRC-32 of the payload and the payload XOR-masked with a
// per-session key. That checks integrity and tells sessions apart; it does
// not authenticate: anyone who sees the traffic can forge it.
//
// The program has one object, zul::cNetwork, stepped on the game thread
// (UpdateReceive before the frame's tics, UpdateSend after them); the layer
// takes no lock. It runs only once the game installs its interface
// (zul::cNetGame); tests make further objects with their own interface.
//
// Usage (game side):
//   zul::cNetwork->SetupNodes(8);
//   zul::cNetwork->PutCommandBytes(node, bytes, n);   // this tic's commands
//   while (zul::cNetwork->TakeCommands(node, buffer)) ...
#pragma once
#include <memory>
#include <vector>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/bitDelta.h"
#include "zulEngine/source/network/netAddress.h"
#include "zulEngine/source/network/netBuffer.h"
#include "zulEngine/source/network/netGame.h"
#include "zulEngine/source/network/netNode.h"

class zulNetConnectInfo;
class zulNetworkPacket;
class zulNetworkSocket;
class zulNetworkUDP;

class zulNetwork
{
public:
    enum : i32
    {
        STATE_OFF = 0,
        STATE_CONNECTING = 2,
        STATE_CONNECTING_WAIT = 3, // joining through a lobby
        STATE_HOST = 4,
        STATE_CLIENT = 5,
    };
    enum : u32
    {
        kHostPort = 5029,
        kPortTries = 100,
        kMaxChunks = 127,
        kHistorySize = 16,     // frame history ring (power of two)
        kLatencyPlayers = 256, // player numbers travel as one byte
        kMaxCommandBytes = 1189,
        kNoNode = 0xFFFFFFFFu,
    };
    // Snapshots are refused above this size, before anything is allocated.
    static constexpr u64 kMaxSnapshotBytes = 16u << 20;

    // game: the interface this object talks to; null means the program's
    // installed one (zul::cNetGame), read at each use.
    explicit zulNetwork(zulNetGameInterface* game = nullptr);
    ~zulNetwork();
    zulNetwork(const zulNetwork&) = delete;
    zulNetwork& operator=(const zulNetwork&) = delete;

    // The program object's state and the installed game interface, as the
    // cvar system asks for them.
    static i32 GetSessionState();
    // Going back to off resets every network-locked cvar.
    static void SetSessionState(i32 state);
    static zulNetGameInterface* GetGameInterface();
    static void SetGameInterface(zulNetGameInterface* game);

    // Per-frame steps with the time of the frame's tics.
    void UpdateReceive(double seconds);
    void UpdateSend(double seconds);

    // Session control.
    bool SpawnServer(u16 firstPort = kHostPort); // false when no port is free
    bool Connect(const char* host, u16 port);
    // Joins through the active social lobby with the connect info (state 3).
    bool JoinLobby(const zulSharedPtr<zulNetConnectInfo>& info);
    void Shutdown(bool quiet);
    void Reset();
    void SetLocalNode(u32 index);
    u32 NewSessionKey();

    // Node table and ban list, set up by the game before a session: count
    // free nodes (at most 256), each numbered by its index.
    void SetupNodes(u32 count);
    u32 NodeCount() const { return u32(m_nodes.size()); }
    zulNetNode& Node(u32 index) { return *m_nodes[index]; }
    void AddBan(const char* dottedAddress) { m_bans.Add(zulStr(dottedAddress)); }
    void ClearBans() { m_bans.Resize(0); }

    // Reliable commands: bytes join the node's current sequence (at most
    // kMaxCommandBytes a sequence; false when they do not fit); received
    // sequences come out in order, one per call.
    bool PutCommandBytes(u32 node, const void* data, u32 count);
    bool TakeCommands(u32 node, zulNetBuffer& out);

    // Snapshots: the host submits one before the send step; a client takes
    // the newest received one (null when nothing new arrived).
    void SubmitSnapshot(zulBitDeltaBuffer* snapshot);
    const zulBitDeltaBuffer* TakeSnapshot();
    u32 GetFrameNumber() const { return m_frameNumber; }

    double GetStallTime() const { return m_stallTime; }
    u16 GetLatency(u32 player) const { return player < kLatencyPlayers ? m_latency[player] : 0; }

    i32 GetState() const { return m_state; }
    u16 GetPort() const { return m_port; }
    u32 GetLocalNode() const { return m_localNode; }
    u32 GetServerNode() const { return m_serverNode; }
    const zulNetAddress& GetServerAddress() const { return m_serverAddress; }
    u32 GetClientKey() const { return m_clientKey; }
    u32 GetHandshakeKey() const { return m_handshakeKey; }
    // Bytes a second, as the statistics show them.
    u64 GetStatSent() const { return m_statSent; }
    u64 GetStatReceived() const { return m_statReceived; }

    // Datagrams: CRC-32 of the payload, then the payload masked with key. A
    // payload too long to follow comes back as the CRC alone, in error.
    zulNetBuffer BuildEnvelope(const zulNetBuffer& payload, u32 key);
    // The same datagram written straight into out (a packet's bytes): its
    // length, or 0 when it does not fit capacity or a datagram.
    u64 SealEnvelope(const zulNetBuffer& payload, u32 key, u8* out, u64 capacity);
    // On the receive buffer: true and the buffer holds the payload, or false
    // and it keeps the raw datagram for another key.
    bool OpenEnvelope(u32 key);
    // The same from a received datagram (outside the receive buffer), the
    // payload unmasked straight into the receive buffer.
    bool OpenEnvelope(const u8* datagram, u64 length, u32 key);
    bool CompressPacket(zulNetBuffer& payload);
    // On the receive buffer, whose cursor stands after the marker byte 10.
    bool DecompressPacket();

    // Readers of the receive buffer; writers of any buffer.
    zulNetBuffer& ReceiveBuffer() { return m_receive; }
    u8 ReadByte() { return m_receive.ReadByte(); }
    i32 ReadInt() { return m_receive.ReadInt(); }
    u64 ReadVarInt() { return m_receive.ReadVarInt(); }
    zulStr ReadString() { return m_receive.ReadString(); }
    bool ReadBytes(zulNetBuffer& dest, u64 count) { return m_receive.ReadBytes(dest, count); }
    static bool WriteVarInt(zulNetBuffer& b, u64 value) { return zulNetBuffer::WriteVarInt(b, value); }
    static bool WriteString(zulNetBuffer& b, const zulStr& s)
    {
        return zulNetBuffer::WriteString(b, s.CStr(), s.Length());
    }

    // The steps and handlers the receive and send steps run.
    void CheckForMessages();
    void SendPacket(double seconds);
    void SendToNode(zulNetNode& node, zulNetBuffer& payload, bool compress);
    void SendPacketToAddress(const zulNetAddress& address, u32 key);
    void HostHandlePacket(u32 node, const zulNetAddress& address);
    void HostHandleConnect(const zulNetAddress& address, u8 type);
    void SendAccept(u32 node);
    void ClientHandlePacket();
    void ClientHandleGamePacket();
    void HostCheckTimeouts(double seconds);
    void DisconnectNode(zulNetNode& node, const char* reason);
    void DisconnectNodeIndex(u32 index, const char* reason);
    void CycleAndSend(zulNetNode& node);
    void SendAck(zulNetNode& node);
    void ReceiveCommands(u32 node);
    void HostPing(double seconds);
    void HandlePing(zulNetNode& node);
    void SendFrames(double seconds);
    u64 SendFrameChunk(zulNetNode& node, u8 type, const u8* data, u64 left, u64 room, u32& counter,
                       bool first, u64 snapshotSize, u64 compressedSize);
    void ReceiveFrameChunk(u8 type);

private:
    zulNetGameInterface* Game() const;
    void ResetNode(zulNetNode& node);
    void LobbyStep();
    void CloseTransport();
    void SendConnectRequest();
    // The acknowledgement of a type-9 message; true when it was a sign of life.
    bool ReceiveAck(zulNetNode& node, bool host);
    void SendRefusal(const zulNetAddress& address, u32 key, const char* title, const char* detail);
    bool RefusalAllowed(const zulNetAddress& address);
    void UpdateClientStall(double seconds);
    void ClearFrameState();
    bool IsNodeIndex(u32 n) const { return n < m_nodes.size(); }

    zulNetGameInterface* m_pGame;
    u16 m_port = 0;
    zulNetAddress m_serverAddress;
    zulNetworkSocket* m_pSocket = nullptr;
    zulNetworkPacket* m_pPacket = nullptr;
    zulSharedPtr<zulNetConnectInfo> m_connectInfo;
    i32 m_state = STATE_OFF;
    double m_connectTime = 0.0;
    i32 m_nextConnectSecond = 0;
    u32 m_clientKey = 0;
    u32 m_handshakeKey = 0;
    u32 m_lastKey = 0;
    u32 m_localNode = 0;
    u32 m_serverNode = 0;
    std::vector<std::unique_ptr<zulNetNode>> m_nodes;
    u64 m_bytesReceived = 0;
    u64 m_bytesSent = 0;
    double m_statTime = 0.0;
    u64 m_statSent = 0;
    u64 m_statReceived = 0;
    zulNetworkUDP* m_pTransport;
    zulArray<zulStr> m_bans;

    // Refusals to unknown senders, at most one a second per address.
    struct RefusalEntry
    {
        u32 address;
        double time;
    };
    std::vector<RefusalEntry> m_refusals;
    double m_clock = 0.0;

    // Commands, pings, snapshots.
    double m_stallTime = 0.0;
    u16 m_latency[kLatencyPlayers] = {};
    u32 m_frameNumber = 0;
    u32 m_collectedFrame = 0;
    bool m_frameReceived = false;
    bool m_frameSubmitted = false;
    zulBitDeltaBuffer* m_pSubmitted = nullptr;
    struct HistoryEntry
    {
        bool valid = false;
        u32 frame = 0;
        zulBitDeltaBuffer snapshot;
    };
    HistoryEntry m_history[kHistorySize];
    double m_pingTimer = 0.0;

    // Client side of the chunk assembly.
    struct Chunk
    {
        bool received = false;
        zulNetBuffer data;
    };
    std::vector<Chunk> m_chunks;
    bool m_collecting = false;
    u32 m_collectS = 0;
    u32 m_collectB = 0;
    i32 m_lastChunk = -1;
    u64 m_snapshotSize = 0;
    u64 m_compressedSize = 0;

    // Buffers reused by every step.
    zulNetBuffer m_receive{zulNetBuffer::kDatagramSize};
    zulNetBuffer m_scratch{zulNetBuffer::kPayloadSize};
    zulNetBuffer m_commandPacket{zulNetBuffer::kPayloadSize};
    zulNetBuffer m_entry{zulNetBuffer::kPayloadSize};
    zulNetBuffer m_small{zulNetBuffer::kPayloadSize};
    zulNetBuffer m_pingList{zulNetBuffer::kPayloadSize};
    zulNetBuffer m_chunkPacket{zulNetBuffer::kPayloadSize};
    zulBitDeltaBuffer m_delta;
    zulBitDeltaBuffer m_join;
    std::vector<u8> m_compress;
};

namespace zul
{
// The program's network layer.
extern zulNetwork* cNetwork;
} // namespace zul

class zulStatGroup;
class zulStatMemoryCounter;
class zulStatSimpleCounter;
class zulStatBitstreamCounter;

// The network layer's statistics: "stat network" shows the bytes sent and
// received over the last second (set by the send step); "stat demo" shows
// the demo counters, which nothing updates yet.
namespace zulNetworkStats
{
zulStatGroup& Group();
zulStatBitstreamCounter& Sent();
zulStatBitstreamCounter& Received();
zulStatGroup& DemoGroup();
zulStatMemoryCounter& DemoByteCount();
zulStatSimpleCounter& DemoFrameCount();
} // namespace zulNetworkStats
