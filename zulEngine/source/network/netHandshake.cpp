// The connect handshake, host and client dispatch, disconnects and
// timeouts of zulNetwork; see network.h.
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/network/network.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
// HostHandleConnect compares these names and versions with the ones a client sends, so changing
// any of them makes this host refuse clients that still send the old values.
const char kEngineName[] = "Zul Engine";
const char kAppName[] = "ulmaren";
const char kGameName[] = "Vantor Deep EE";
const u8 kEngineVersion[2] = {3, 9};
const u8 kGameVersion[3] = {1, 2, 16};
} // namespace

// Allows one refusal per second and address; the port is ignored, so changing it does not get
// round the limit.
bool zulNetwork::RefusalAllowed(const zulNetAddress& address)
{
    // Refusals go to whatever address a request claims: limit them so the
    // host cannot be used to flood someone else.
    for (RefusalEntry& e : m_refusals)
    {
        if (e.address != address.address)
            continue;
        // A blocked request does not renew the time: requests at 0.0, 0.5 and 1.0 seconds are
        // allowed, blocked and allowed.
        if (m_clock - e.time < 1.0)
            return false;
        e.time = m_clock;
        return true;
    }
    // Keeps the list at 64 entries or fewer by dropping the one added first.
    if (m_refusals.size() >= 64)
        m_refusals.erase(m_refusals.begin());
    m_refusals.push_back({address.address, m_clock});
    return true;
}

// The refusal is written into m_receive over the request being handled, so callers must be done
// reading it and return afterwards. Type 2 with a title and a detail is what ClientHandlePacket
// expects.
void zulNetwork::SendRefusal(const zulNetAddress& address, u32 key, const char* title, const char* detail)
{
    if (!RefusalAllowed(address))
        return;
    m_receive.SetCapacity(zulNetBuffer::kPayloadSize);
    m_receive.WriteByte(2);
    zulNetBuffer::WriteString(m_receive, title, std::strlen(title));
    zulNetBuffer::WriteString(m_receive, detail, std::strlen(detail));
    SendPacketToAddress(address, key);
}

// Packets from an unknown sender can only be connect requests. For a known peer the handler runs
// first, and the error flag it may leave is judged once at the end.
void zulNetwork::HostHandlePacket(u32 nodeNumber, const zulNetAddress& address)
{
    const u8 type = ReadByte();
    if (nodeNumber == kNoNode)
    {
        HostHandleConnect(address, type);
        return;
    }
    if (!IsNodeIndex(nodeNumber))
        return;
    zulNetNode& node = *m_nodes[nodeNumber];
    if (node.state != zulNetNode::PEER)
        return;
    bool alive = false;
    switch (type)
    {
        // A connect request from a node that is already in: the accept is repeated instead of a
        // second slot being taken. It does not count as a sign of life.
        case 1:
            SendAccept(nodeNumber);
            break;
        // Returns at once, since the node is now free and the checks below are meant for a peer.
        case 2:
            DisconnectNode(node, "Left the game");
            return;
        case 3:
            HandlePing(node);
            alive = true;
            break;
        case 4:
            ReceiveCommands(nodeNumber);
            alive = true;
            break;
        case 9:
            alive = ReceiveAck(node, true);
            break;
        default:
            if (zulNetGameInterface* game = Game())
                alive = game->HandleMessage(nodeNumber, m_receive, type);
            break;
    }
    // Reads past the end set the sticky flag, so this one test catches a truncated message of
    // whatever type, including an empty one.
    if (m_receive.Error())
    {
        DisconnectNodeIndex(nodeNumber, zul::FormatTemp("Illegal packet read from client with h/l %d, %zu",
                                                        type, size_t(m_receive.Length())));
        return;
    }
    // HostCheckTimeouts adds to this counter and drops the node once it has passed 20 seconds.
    if (alive)
        node.silence = 0.0;
}

// Admits a new client. The reads must keep the order of the request: key, file hash, engine and
// app names, two engine version bytes, game name, three game version bytes, player count. No node
// or player is touched until every check has passed.
void zulNetwork::HostHandleConnect(const zulNetAddress& address, u8 type)
{
    zulNetGameInterface* game = Game();
    if (type != 1 || !game || !game->AcceptsConnections())
        return;
    // The key comes first because every refusal below is sent with it; without a key the request
    // is dropped unanswered.
    const u32 clientKey = u32(ReadInt());
    if (m_receive.Error())
        return;

    // Bans compare the dotted address without its port, so a banned machine cannot return from
    // another port.
    const zulStr dotted = address.ToString();
    for (const zulStr& ban : m_bans)
    {
        if (ban == dotted)
        {
            SendRefusal(address, clientKey, "Banned", "You are banned from this server");
            return;
        }
    }

    const zulStr files = ReadString();
    const zulStr engine = ReadString();
    const zulStr app = ReadString();
    u8 ev[2], gv[3];
    ev[0] = ReadByte();
    ev[1] = ReadByte();
    const zulStr gameName = ReadString();
    for (u8& v : gv)
        v = ReadByte();
    // The sticky flag lets one test cover all the reads above.
    if (m_receive.Error())
        return;
    const bool sameBuild = engine == kEngineName && app == kAppName && ev[0] == kEngineVersion[0] &&
                           ev[1] == kEngineVersion[1] && gameName == kGameName && gv[0] == kGameVersion[0] &&
                           gv[1] == kGameVersion[1] && gv[2] == kGameVersion[2];
    if (!sameBuild)
    {
        const char* detail = zul::FormatTemp(
            "Server %s (%s) %i.%i %s %i.%i.%i\nClient %s (%s) %i.%i %s %i.%i.%i", kEngineName, kAppName,
            kEngineVersion[0], kEngineVersion[1], kGameName, kGameVersion[0], kGameVersion[1],
            kGameVersion[2], engine.CStr(), app.CStr(), ev[0], ev[1], gameName.CStr(), gv[0], gv[1], gv[2]);
        SendRefusal(address, clientKey, "Build mismatch", detail);
        return;
    }

    // The player count is read only after the build matched. Bytes missing or left over here mean
    // a different request layout, which is answered with a refusal.
    const u8 players = ReadByte();
    if (m_receive.Error() || m_receive.Remaining() != 0)
    {
        SendRefusal(address, clientKey, "Bad header", "Client is incompatible, out of date or malformed");
        return;
    }

    if (game->RequiresMatchingFiles())
    {
        // A missing archive or a null hash counts as the empty text, so such a host accepts only
        // clients that sent an empty hash.
        const char* own = zul::cPakFile ? zul::cPakFile->GetArchiveHash() : "";
        if (files != (own ? own : ""))
        {
            zulStr mods;
            if (zul::cPakFile)
                zul::cPakFile->GetModList(mods, '\n');
            const char* detail =
                mods.IsEmpty()
                    ? zul::FormatTemp("Server content mismatch: %s\nNo additional mods", own ? own : "")
                    : zul::FormatTemp("Server content mismatch: %s\nMods included:\n%s", own ? own : "",
                                      mods.CStr());
            SendRefusal(address, clientKey, "Game files mismatch!", detail);
            return;
        }
    }

    // Asked before a slot is taken, because AddPlayer below is expected to succeed for every
    // player.
    if (!game->HasRoomFor(players))
    {
        SendRefusal(address, clientKey, "Server full", "Not enough slots for all players");
        return;
    }

    zulNetNode* node = nullptr;
    for (auto& n : m_nodes)
    {
        // The search ends at the first free slot that is not our own; if that slot has no number,
        // it counts as no slot found.
        if (n->state == zulNetNode::FREE && n->number != m_localNode)
        {
            if (n->number != kNoNode)
                node = n.get();
            break;
        }
    }
    if (!node)
    {
        zulPlatform::cApp->Printf("Got new connect but no nodes free\n");
        SendRefusal(address, clientKey, "Server full", "No node slots free");
        return;
    }
    // DisconnectNode leaves the old player list in a freed slot, so the slot is reset before it is
    // filled again.
    ResetNode(*node);
    node->state = zulNetNode::PEER;
    node->address = address;
    zulPlatform::cApp->Printf("Got new connect, node %d\n", node->number);

    // The players must be in the list before SendAccept, which sends their numbers to the client.
    for (u8 i = 0; i < players; ++i)
    {
        const i32 pnum = game->AddPlayer(address);
        zulAssert(pnum >= 0);
        node->players.Add(u32(pnum));
    }
    // Set before the first packet to the node. The client likewise stores its own key as the mask
    // key of its server node.
    node->maskKey = clientKey;
    SendAccept(node->number);
    // The game is told last, when the node has its address, key and players.
    game->OnNodeJoined(node->number, node->players);
}

// Sends type 1, the node number, the player count and the player numbers, a byte each, so the
// numbers must stay within 0 to 255. Node 2 with players 3 and 4 gives 1, 2, 2, 3, 4.
void zulNetwork::SendAccept(u32 nodeNumber)
{
    if (!IsNodeIndex(nodeNumber))
        return;
    zulNetNode& node = *m_nodes[nodeNumber];
    zulNetBuffer& p = m_small;
    p.Clear();
    p.WriteByte(1);
    p.WriteByte(u8(nodeNumber));
    p.WriteByte(u8(node.players.Length()));
    for (u32 player : node.players)
        p.WriteByte(u8(player));
    SendToNode(node, p, true);
}

// Handles the host's answer to a connect request: an accept (1) fills the node table and makes
// this machine a client, a refusal (2) is shown and ends the attempt. Other types are ignored.
void zulNetwork::ClientHandlePacket()
{
    zulNetBuffer& r = m_receive;
    if (r.Remaining() == 0)
    {
        r.SetError();
        return;
    }
    const u8 type = ReadByte();
    if (type == 1)
    {
        const u8 n = ReadByte();
        const u8 k = ReadByte();
        // The node number indexes our table: a host that names one we do not
        // have is not a host we can talk to.
        if (r.Error() || !IsNodeIndex(n) || !IsNodeIndex(m_serverNode) || n == m_serverNode)
        {
            // The check comes before the resets below, so a bad accept leaves the node table
            // untouched. Our node and the server's must differ, as each needs its own slot.
            r.SetError();
            return;
        }
        for (auto& node : m_nodes)
            ResetNode(*node);
        SetLocalNode(n);
        zulNetNode& local = *m_nodes[n];
        for (u8 i = 0; i < k; ++i)
            local.players.Add(ReadByte());
        zulNetNode& server = *m_nodes[m_serverNode];
        server.state = zulNetNode::PEER;
        server.address = m_serverAddress;
        server.maskKey = m_clientKey;
        zulPlatform::cApp->Printf("Connected!\n");
        zulPlatform::cApp->Printf("I am node %d\n", m_localNode);
        // Set last, once both nodes are filled in; ClientHandleGamePacket goes by this state to
        // tell whether the connection still stands.
        m_state = STATE_CLIENT;
    }
    else if (type == 2)
    {
        // A refusal carries a title and a detail, so a bare type 2 is ignored and the connect
        // attempt goes on.
        if (r.Remaining() == 0)
        {
            if (developer.GetBool())
                zulPlatform::cApp->Printf("Ignoring possible bunk packet data!\n");
            return;
        }
        const zulStr title = ReadString();
        const zulStr detail = ReadString();
        const zulStr text = zul::FormatTemp("Failed to connect: %s", title.CStr());
        zulPlatform::cApp->Printf("%s : %s", text.CStr(), detail.CStr());
        if (zulNetGameInterface* game = Game())
            game->ShowMessage(text.CStr(), detail.CStr());
        Shutdown(false);
    }
}

// The client's counterpart of HostHandlePacket, for packets from the server once connected.
void zulNetwork::ClientHandleGamePacket()
{
    if (!IsNodeIndex(m_serverNode))
        return;
    zulNetNode& server = *m_nodes[m_serverNode];
    const u8 type = ReadByte();
    bool alive = false;
    switch (type)
    {
        // A repeated accept must not be applied again: ClientHandlePacket would reset every node
        // in the middle of the game.
        case 1:
            zulPlatform::cApp->Printf("Discarded extra connect");
            return;
        case 2:
            zulPlatform::cApp->Printf("Server shutdown");
            Shutdown(false);
            return;
        case 3:
            HandlePing(server);
            alive = true;
            break;
        case 4:
            ReceiveCommands(m_serverNode);
            alive = true;
            break;
        case 6:
        case 14:
            ReceiveFrameChunk(type);
            alive = true;
            break;
        case 9:
            alive = ReceiveAck(server, false);
            break;
        default:
            if (zulNetGameInterface* game = Game())
                alive = game->HandleMessage(m_serverNode, m_receive, type);
            break;
    }
    // A handler may have ended the connection, for example through DisconnectNode; the error and
    // silence handling below must then not run.
    if (m_state != STATE_CLIENT)
        return;
    if (m_receive.Error())
    {
        DisconnectNodeIndex(m_serverNode, zul::FormatTemp("Illegal packet read from host with h/l %d, %zu",
                                                          type, size_t(m_receive.Length())));
        return;
    }
    if (alive)
        server.silence = 0.0;
}

// Losing the server ends the whole session on a client, while a host just frees the peer's slot
// and removes its players.
void zulNetwork::DisconnectNode(zulNetNode& node, const char* reason)
{
    if (m_state == STATE_CLIENT && IsNodeIndex(m_serverNode) && &node == m_nodes[m_serverNode].get())
    {
        // The reason may live in a rotating text buffer: keep a copy.
        const zulStr why(reason);
        zulPlatform::cApp->Printf("Disconnected from Server: %s", why.CStr());
        Shutdown(false);
        if (zulNetGameInterface* game = Game())
            game->ShowMessage("Disconnected from Server", why.CStr());
        return;
    }
    // Makes a second disconnect of the same node do nothing, so its players are removed once.
    if (node.state != zulNetNode::PEER)
        return;
    // Freed before the game is called, so that a disconnect of this node made from inside
    // RemovePlayer returns at the check above.
    node.state = zulNetNode::FREE;
    if (zulNetGameInterface* game = Game())
        for (u32 player : node.players)
            game->RemovePlayer(i32(player), reason);
}

void zulNetwork::DisconnectNodeIndex(u32 index, const char* reason)
{
    if (IsNodeIndex(index))
        DisconnectNode(*m_nodes[index], reason);
}

// Expects the seconds since the last call. Drops silent peers and measures how long all remaining
// ones have been behind.
void zulNetwork::HostCheckTimeouts(double seconds)
{
    bool anyPeer = false;
    bool allWaiting = true;
    for (auto& n : m_nodes)
    {
        if (n->state != zulNetNode::PEER)
            continue;
        // Tested before the time is added, so a node that goes from 19.9 to 20.1 in this call is
        // dropped in the next one.
        if (n->silence > 20.0)
        {
            DisconnectNode(*n, "Ping timeout");
            continue;
        }
        n->silence += seconds;
        anyPeer = true;
        // A peer is waiting when the frame after its last acknowledged one has been made and is
        // still in the ring. With 41 acknowledged and 45 current, frame 42 is looked up; the mask
        // needs a ring size that is a power of two.
        const i32 next = n->ackedSequence + 1;
        if (!(next <= n->currentSequence &&
              n->outgoing[u32(next) & (zulNetNode::kRingSize - 1)].Length() > 0))
            allWaiting = false;
    }
    // Grows only while every remaining peer is waiting; a single peer that has caught up, or
    // having no peers, sets it back to 0.
    m_stallTime = anyPeer && allWaiting ? m_stallTime + seconds : 0.0;
}
