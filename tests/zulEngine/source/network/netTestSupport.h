// Helpers of the network tests: a recording game interface, a raw UDP peer
// that speaks the envelope by hand (to craft and capture datagrams), and a
// pump that steps network objects together. Everything talks to 127.0.0.1.
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/network/netTransport.h"
#include "zulEngine/source/network/network.h"

namespace nettest
{
inline zulNetAddress Loopback(u16 port)
{
    return zulNetAddress::Make(127, 0, 0, 1, port);
}

struct TestGame : zulNetGameInterface
{
    bool accepts = true;
    bool matchingFiles = false;
    u32 room = 8;
    i32 nextPlayer = 0;
    u8 joining = 1;
    std::vector<std::string> messages; // "title|text"
    std::vector<std::string> removed;  // "player|reason"
    std::vector<u32> joinedNodes;
    int shutdowns = 0;

    bool CanConnect(i32) override { return true; }
    void ShowMessage(const char* title, const char* text) override
    {
        messages.push_back(std::string(title) + "|" + (text ? text : "(null)"));
    }
    void OnShutdown() override { ++shutdowns; }
    u8 GetJoiningPlayers(i32) override { return joining; }
    bool AcceptsConnections() override { return accepts; }
    bool RequiresMatchingFiles() override { return matchingFiles; }
    bool HasRoomFor(u8 players) override { return players <= room; }
    i32 AddPlayer(const zulNetAddress&) override { return nextPlayer++; }
    void RemovePlayer(i32 player, const char* reason) override
    {
        removed.push_back(std::to_string(player) + "|" + reason);
    }
    void OnNodeJoined(u32 node, const zulArray<u32>&) override { joinedNodes.push_back(node); }
};

// The envelope by hand: CRC-32 big-endian, then the payload XOR the key.
inline std::vector<u8> Wrap(const std::vector<u8>& payload, u32 key)
{
    const u32 crc = zulCRC32::Update(payload.data(), u32(payload.size()), 0);
    std::vector<u8> d = {u8(crc >> 24), u8(crc >> 16), u8(crc >> 8), u8(crc)};
    const u8 k[4] = {u8(key >> 24), u8(key >> 16), u8(key >> 8), u8(key)};
    for (size_t i = 0; i < payload.size(); ++i)
        d.push_back(u8(payload[i] ^ k[i & 3]));
    return d;
}

// The payload, or empty when the CRC does not match under the key.
inline std::vector<u8> Unwrap(const std::vector<u8>& datagram, u32 key)
{
    if (datagram.size() <= 4)
        return {};
    const u8 k[4] = {u8(key >> 24), u8(key >> 16), u8(key >> 8), u8(key)};
    std::vector<u8> p;
    for (size_t i = 4; i < datagram.size(); ++i)
        p.push_back(u8(datagram[i] ^ k[(i - 4) & 3]));
    const u32 crc = zulCRC32::Update(p.data(), u32(p.size()), 0);
    const u32 stored =
        (u32(datagram[0]) << 24) | (u32(datagram[1]) << 16) | (u32(datagram[2]) << 8) | datagram[3];
    return crc == stored ? p : std::vector<u8>();
}

// A bare UDP socket on a free loopback port.
class RawPeer
{
public:
    explicit RawPeer(u16 port = 0)
    {
        m_socket = static_cast<zulNetworkSocketBSD*>(zulNetworkUDP::Get()->OpenSocket(port));
        m_packet = zulNetworkUDP::Get()->NewPacket();
    }
    ~RawPeer() { zulNetworkUDP::Get()->Close(m_packet, m_socket); }
    bool Ok() const { return m_socket != nullptr; }
    u16 Port() const { return m_socket->LocalPort(); }
    zulNetAddress Address() const { return Loopback(Port()); }

    void SendRaw(const std::vector<u8>& bytes, u16 port)
    {
        m_socket->SendTo(bytes.data(), i32(bytes.size()), Loopback(port));
    }
    void Send(const std::vector<u8>& payload, u32 key, u16 port) { SendRaw(Wrap(payload, key), port); }

    // Every datagram waiting now (the sender has already sent: loopback
    // delivers at once, but allow a few short waits).
    std::vector<std::vector<u8>> ReceiveAll(int attempts = 50)
    {
        std::vector<std::vector<u8>> out;
        int quiet = 0;
        for (int i = 0; i < attempts && !(!out.empty() && quiet >= 5); ++i)
        {
            const i32 n = m_socket->Receive(m_packet, -1);
            if (n > 0)
            {
                out.emplace_back(m_packet->GetData(), m_packet->GetData() + n);
                lastFrom = m_packet->GetAddress();
                quiet = 0;
                continue;
            }
            ++quiet;
            SleepBriefly();
        }
        return out;
    }

    zulNetAddress lastFrom;

private:
    static void SleepBriefly();
    zulNetworkSocketBSD* m_socket;
    zulNetworkPacket* m_packet;
};

// A connect request as a client sends it.
std::vector<u8> ConnectRequest(u32 clientKey, const char* engine = "Zul Engine", u8 engineMinor = 9,
                               u8 players = 1, bool trailing = false);
// Steps the objects' receive and send halves, in turn, count times.
void Pump(const std::vector<zulNetwork*>& nets, int count, double seconds = 0.05);
// A port at or above first that can be bound now.
u16 FreePort(u16 first);
} // namespace nettest
