// Reliable commands, acknowledgements, pings and frame snapshots of
// zulNetwork, and the game's side of them; see network.h.
#include <zlib.h>

#include <cstring>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/network/netLobby.h"
#include "zulEngine/source/network/network.h"
#include "zulEngine/source/common/platformApp.h"

// Each update first sends queued commands and due acknowledgements, then, on a host, the submitted
// snapshot. Commands gather in the outgoing slot of the current sequence, are resent until
// acknowledged, and leave the peer's incoming ring strictly in order. Snapshots go unreliably in
// chunks, as a difference from the frame a node last acknowledged or in full when that base is
// gone. One acknowledgement carries both the last command taken and, from a client, the last frame
// rebuilt. So what the receiver takes decides what the sender may clear from its ring and which
// base it uses next.
extern zulCvar cl_maxresendqueue;

namespace
{
constexpr u32 kRingMask = zulNetNode::kRingSize - 1;

// Sequences 1024 apart share a slot: 11 and 1035 both map to 11. A slot must therefore be cleared
// before its sequence comes round again, which ReceiveAck does for outgoing and TakeCommands for
// incoming.
zulNetBuffer& Slot(std::vector<zulNetBuffer>& ring, i32 sequence)
{
    return ring[u32(sequence) & kRingMask];
}

void WriteU32(zulNetBuffer& b, u32 v)
{
    b.WriteInt(i32(v));
}
} // namespace

void zulNetwork::UpdateSend(double seconds)
{
    if (m_state == STATE_CLIENT && IsNodeIndex(m_serverNode))
    {
        zulNetNode& server = *m_nodes[m_serverNode];
        server.resendTime += seconds;
        CycleAndSend(server);
        // CycleAndSend can end in Shutdown, so the state is read again before the node is used
        // further.
        if (m_state == STATE_CLIENT)
            SendAck(server);
    }
    else if (m_state == STATE_HOST)
    {
        for (auto& n : m_nodes)
        {
            if (n->state != zulNetNode::PEER)
                continue;
            n->resendTime += seconds;
            CycleAndSend(*n);
            // After a shutdown in CycleAndSend the whole update stops here: the remaining nodes,
            // the frames, the lobby and the statistics are skipped.
            if (m_state != STATE_HOST)
                return;
            SendAck(*n);
        }
        // Frames follow the commands, so the sequence number written into each chunk already
        // counts what CycleAndSend has just closed.
        SendFrames(seconds);
    }
    zul::NetLobby().LobbyUpdateSend();
    m_statTime += seconds;
    // The totals cover the time since the last reset, which is at least one second; they are not
    // divided by the exact time.
    if (m_statTime >= 1.0)
    {
        m_statSent = m_bytesSent;
        m_statReceived = m_bytesReceived;
        // The counters hold i32 bytes: a second of more than 2 GiB shows as the cap.
        zulNetworkStats::Sent().m_bytes = i32(m_statSent > 0x7fffffffu ? 0x7fffffffu : m_statSent);
        zulNetworkStats::Received().m_bytes =
            i32(m_statReceived > 0x7fffffffu ? 0x7fffffffu : m_statReceived);
        m_bytesSent = m_bytesReceived = 0;
        m_statTime = 0.0;
    }
}

// Packs unacknowledged commands into as few packets as they fit, each entry being sequence, length
// and bytes, the form ReceiveCommands reads. Old commands are limited by the quota, new ones are
// not. Afterwards the current sequence is closed, so later PutCommandBytes calls fill the next
// slot.
void zulNetwork::CycleAndSend(zulNetNode& node)
{
    const i32 quota = cl_maxresendqueue.GetInt();
    i32 first;
    if (node.resendTime > 0.35)
    {
        // After more than 0.35 seconds everything not yet acknowledged is due again, from the
        // oldest on.
        node.resendTime = 0.0;
        first = node.ackedSequence + 1;
    }
    else
    {
        first = node.sendCursor;
        // A new command takes the one before it along if that is still unacknowledged, which
        // covers a single lost packet without waiting for the resend. With 5 acknowledged and 8
        // new, sending starts at 7; with 7 acknowledged it starts at 8.
        if (first <= node.currentSequence && Slot(node.outgoing, first).Length() > 0 &&
            first - 1 > node.ackedSequence)
            first = first - 1;
    }
    zulNetBuffer& packet = m_commandPacket;
    packet.Clear();
    packet.WriteByte(4);
    i32 started = 0;
    bool entries = false;
    for (i32 s = first; s <= node.currentSequence; ++s)
    {
        if (s <= node.ackedSequence)
            continue; // sequence 0 and older ones are never sent
        zulNetBuffer& slot = Slot(node.outgoing, s);
        // Sequences are filled without gaps, so the first empty slot ends the run. This is
        // normally the current one when nothing was put into it.
        if (slot.Length() == 0)
            break;
        zulNetBuffer& entry = m_entry;
        entry.Clear();
        entry.WriteInt(s);
        zulNetBuffer::WriteVarInt(entry, slot.Length());
        entry.WriteBytes(slot.Data(), slot.Length());
        // The entry buffer could not hold the command. It can't be skipped, since the peer takes
        // commands strictly in order, so the session ends.
        if (entry.Error())
        {
            if (zulNetGameInterface* game = Game())
                game->ShowMessage("zulNetwork::CycleAndSend: Ran out of network space to push commands!",
                                  nullptr);
            Shutdown(false);
            return;
        }
        if (packet.Length() + entry.Length() <= packet.Capacity())
        {
            packet.WriteBytes(entry.Data(), entry.Length());
            entries = true;
            continue;
        }
        SendToNode(node, packet, true);
        packet.Clear();
        packet.WriteByte(4);
        entries = false;
        // The entry did not fit the packet just sent. It may open another while the quota lasts,
        // or if it has never been sent; the first packet of the call is not counted in started.
        if (started < quota || s >= node.sendCursor)
        {
            ++started;
            packet.WriteBytes(entry.Data(), entry.Length());
            entries = true;
        }
        else
        {
            node.sendQuotaUsed = true;
            // The remaining resends wait for the next step; never-sent
            // sequences still go now.
            if (node.sendCursor - 1 > s)
                s = node.sendCursor - 1;
        }
    }
    // A packet holding only its type byte is not worth sending.
    if (entries)
        SendToNode(node, packet, true);
    // Closes the sequence only if it holds something, so an idle node uses up no numbers.
    // Everything below sendCursor has now been sent at least once.
    if (Slot(node.outgoing, node.currentSequence).Length() > 0)
    {
        node.currentSequence += 1;
        node.sendCursor = node.currentSequence;
        // The slot just moved to still holds the command from 1024 sequences earlier, so the peer
        // has not acknowledged it. On reaching 1025, that is sequence 1. New commands would be
        // appended to the old one, so the node is dropped.
        if (Slot(node.outgoing, node.currentSequence).Length() > 0)
            DisconnectNode(node, "More than 1024 commands in stack");
    }
}

void zulNetwork::SendAck(zulNetNode& node)
{
    if (!node.ackDue)
        return;
    node.ackDue = false;
    zulNetBuffer& p = m_small;
    p.Clear();
    p.WriteByte(9);
    // Acknowledges what the game has taken, not what has merely arrived: a command waiting in the
    // ring behind a gap is still resent.
    p.WriteInt(node.lastTaken);
    if (m_state == STATE_CLIENT)
        WriteU32(p, m_frameNumber);
    SendToNode(node, p, true);
}

// An acknowledgement is cumulative: with 5 acknowledged, receiving 8 clears slots 6, 7 and 8. A
// repeated or older number clears nothing. Returns whether any slot was freed.
bool zulNetwork::ReceiveAck(zulNetNode& node, bool host)
{
    const i32 a = ReadInt();
    const u32 f = host ? u32(ReadInt()) : 0;
    if (m_receive.Error())
        return false;
    // Checked before the loop below, which would otherwise run past the current sequence and clear
    // slots that still wait to be sent.
    if (a > node.currentSequence)
    {
        zulPlatform::cApp->Printf("Illegal acknowledgment received (recv %d, have %d)", a,
                                  node.currentSequence);
        return false;
    }
    bool cleared = false;
    while (node.ackedSequence < a)
    {
        node.ackedSequence += 1;
        Slot(node.outgoing, node.ackedSequence).Clear();
        // Progress by the peer restarts the stall clock that UpdateClientStall advances.
        m_stallTime = 0.0;
        cleared = true;
    }
    if (host)
        node.ackedFrame = f;
    return cleared;
}

void zulNetwork::ReceiveCommands(u32 nodeNumber)
{
    zulNetNode& node = *m_nodes[nodeNumber];
    // Set even if every command turns out to be a duplicate: a resend suggests that the last
    // acknowledgement was lost, so another is owed.
    node.ackDue = true;
    zulNetBuffer& r = m_receive;
    while (r.Remaining() > 0 && !r.Error())
    {
        const i32 s = ReadInt();
        const u64 n = ReadVarInt();
        if (r.Error())
        {
            r.ClearError();
            DisconnectNode(node, "Malformed packet");
            return;
        }
        if (s > node.lastTaken)
        {
            // Keeps a far sequence from landing in a slot that an earlier one still needs. With
            // windowBase 10, 1034 is accepted, but 1035 would share the slot of 11, the next to be
            // taken. The i64 subtraction can't overflow.
            if (i64(s) - i64(node.windowBase) > i64(zulNetNode::kRingSize))
            {
                DisconnectNode(node, "Node going too fast (sent message beyound 1024 tics)");
                return;
            }
            zulNetBuffer& slot = Slot(node.incoming, s);
            // Commands may arrive out of order; each waits in its own slot until TakeCommands
            // reaches it.
            if (slot.Length() == 0)
            {
                ReadBytes(slot, n);
                continue;
            }
        }
        // Already held or already taken: step over it, if it is all there.
        if (n > r.Remaining())
            break;
        r.Skip(n);
    }
}

// Counts the time the oldest unacknowledged command has been waiting. Without one the clock
// returns to zero, so a quiet client never appears stalled. m_serverNode must be a valid index
// here.
void zulNetwork::UpdateClientStall(double seconds)
{
    zulNetNode& server = *m_nodes[m_serverNode];
    const i32 next = server.ackedSequence + 1;
    if (next <= server.currentSequence && Slot(server.outgoing, next).Length() > 0)
        m_stallTime += seconds;
    else
        m_stallTime = 0.0;
}

void zulNetwork::HostPing(double seconds)
{
    if (m_state != STATE_HOST)
        return;
    m_pingTimer += seconds;
    for (auto& n : m_nodes)
        if ((n->state == zulNetNode::PEER || n->state == zulNetNode::LOCAL) && !n->pingAnswered)
            n->pingStopwatch += seconds;
    if (m_pingTimer < 2.0)
        return;
    m_pingTimer = 0.0;
    // The list is built once and sent to each peer, so every client learns the latency of the
    // other nodes' players. An entry is three bytes: player, then milliseconds with the high byte
    // first; 300 ms is sent as 1, 44.
    zulNetBuffer& list = m_pingList;
    list.Clear();
    for (auto& n : m_nodes)
    {
        if (n->state != zulNetNode::PEER && n->state != zulNetNode::LOCAL)
            continue;
        if (n->number == m_localNode)
            continue;
        for (u32 player : n->players)
        {
            list.WriteByte(u8(player));
            const u16 ms = player < kLatencyPlayers ? m_latency[player] : 0;
            list.WriteByte(u8(ms >> 8));
            list.WriteByte(u8(ms));
        }
        // Restarts the stopwatch of a node that had answered. One that had not keeps its running
        // time and its id, so a late echo also counts the earlier wait.
        n->pingAnswered = false;
    }
    for (auto& n : m_nodes)
    {
        if (n->state != zulNetNode::PEER || n->number == m_localNode)
            continue;
        zulNetBuffer& p = m_small;
        p.Clear();
        p.WriteByte(3);
        p.WriteByte(n->expectedPingId);
        p.WriteBytes(list.Data(), list.Length());
        // A list that overflows the packet is not sent to this node in this round.
        if (!p.Error())
            SendToNode(*n, p, true);
    }
}

// The host times the echo of its own ping; a client stores the latency list and returns the id
// unchanged.
void zulNetwork::HandlePing(zulNetNode& node)
{
    if (m_state == STATE_HOST)
    {
        const u8 id = ReadByte();
        // An accepted echo moves the expected id on, so a second copy of it no longer matches and
        // can't distort the average. Ids run from 0 to 3 and wrap.
        if (m_receive.Error() || id != node.expectedPingId)
            return;
        if (node.firstPing)
        {
            node.firstPing = false;
            // Fills all four samples, since averaging with three zeros would show a quarter of the
            // real time at first.
            for (double& s : node.samples)
                s = node.pingStopwatch;
        }
        node.expectedPingId = u8((id + 1) & 3);
        node.samples[node.sampleIndex] = node.pingStopwatch;
        node.sampleIndex = u8((node.sampleIndex + 1) & 3);
        // Samples are in seconds: 0.04, 0.06, 0.05 and 0.05 add up to 0.2, which gives 50 ms.
        double ms = (node.samples[0] + node.samples[1] + node.samples[2] + node.samples[3]) * 0.25 * 1000.0;
        if (ms < 0.0)
            ms = 0.0;
        // Converting a double beyond the range of u16 is undefined in C++, so it is capped first.
        if (ms > 65535.0)
            ms = 65535.0;
        node.ping = u16(ms);
        node.pingStopwatch = 0.0;
        node.pingAnswered = true;
        for (u32 player : node.players)
            if (player < kLatencyPlayers)
                m_latency[player] = node.ping;
        return;
    }
    const u8 id = ReadByte();
    if (m_receive.Error())
        return;
    // The list replaces the whole table, so players it does not name read as 0.
    std::memset(m_latency, 0, sizeof m_latency);
    while (m_receive.Remaining() > 0 && !m_receive.Error())
    {
        const u8 player = ReadByte();
        const u8 hi = ReadByte();
        const u8 lo = ReadByte();
        if (!m_receive.Error())
            m_latency[player] = u16((hi << 8) | lo);
    }
    // A list cut off midway gets no echo, and the host's stopwatch for this node runs on.
    if (m_receive.Error())
        return;
    zulNetBuffer& p = m_small;
    p.Clear();
    p.WriteByte(3);
    p.WriteByte(id);
    SendToNode(node, p, true);
}

void zulNetwork::SendFrames(double seconds)
{
    if (!m_frameSubmitted || !m_pSubmitted)
        return;
    m_delta.Clear();
    // Frame 0 is kept free because an acknowledged frame of 0 means the node has none yet.
    if (m_frameNumber == 0)
        m_frameNumber = 1;
    // Stored before sending, so that the frame can serve as a base once a node acknowledges it.
    // Newer frames overwrite old entries, which is why the frame number is kept beside the
    // snapshot and compared before use.
    HistoryEntry& entry = m_history[m_frameNumber & (kHistorySize - 1)];
    entry.snapshot.Assign(*m_pSubmitted);
    entry.frame = m_frameNumber;
    entry.valid = true;

    for (auto& n : m_nodes)
    {
        if (n->state != zulNetNode::PEER)
            continue;
        const u32 b = n->ackedFrame;
        const HistoryEntry& base = m_history[b & (kHistorySize - 1)];
        u8 type;
        // No usable base: nothing acknowledged yet, or the frame has been overwritten in the
        // history.
        if (b == 0 || !base.valid || base.frame != b)
        {
            // Spaces out full snapshots, which gives an acknowledgement time to arrive and deltas
            // time to take over. The wait grows only in updates that have a frame to send.
            if (n->fullFrameWait < 1.0)
            {
                n->fullFrameWait += seconds;
                continue;
            }
            m_delta.Assign(*m_pSubmitted);
            n->fullFrameWait = 0.0;
            type = 14;
        }
        else
        {
            zulBitDeltaBuffer::Delta(m_delta, *m_pSubmitted, base.snapshot);
            type = 6;
        }
        const u64 length = m_delta.Length();
        // Rounded up to a multiple of 16: 1000 bytes become 1008.
        if (m_compress.size() < length)
            m_compress.resize(size_t((length + 15) & ~u64(15)));
        u64 csize = 0;
        if (type == 6)
            csize = zulBitDeltaBuffer::CompressDelta(m_compress.data(), length, m_delta.Data(), length);
        else
        {
            uLongf size = uLongf(length);
            // The output is limited to the input's length. If zlib needs more it fails, csize
            // stays 0 and the data goes out raw.
            if (length > 0 && compress(m_compress.data(), &size, m_delta.Data(), uLong(length)) == Z_OK)
                csize = size;
        }
        u64 compressed = 0;
        // A compressed size of 0 marks raw data and costs one byte, so a longer size field counts
        // against the gain. With 300 bytes and a two-byte field, 299 compressed bytes save nothing
        // and 298 save one.
        if (csize > 0 && (zulNetBuffer::VarIntSize(csize) - 1) + csize < length)
            compressed = csize;
        const u8* data = compressed ? m_compress.data() : m_delta.Data();
        const u64 dataSize = compressed ? compressed : length;
        // Both size fields are taken off for every chunk, though only the first carries them, so
        // one room value suits all.
        const u64 room = 1182 - zulNetBuffer::VarIntSize(length) - zulNetBuffer::VarIntSize(compressed);
        u32 counter = 0;
        u64 offset = SendFrameChunk(*n, type, data, dataSize, room, counter, true, length, compressed);
        while (offset < dataSize && counter < kMaxChunks)
            offset += SendFrameChunk(*n, type, data + offset, dataSize - offset, room, counter, false, length,
                                     compressed);
        // The chunk numbers ran out before the last chunk was sent. The receiver never sees an end
        // mark and so never completes this frame.
        if (offset < dataSize)
            zulPlatform::cApp->Warning("Delta frame is too big to send to node %d! %llu bytes", n->number,
                                       (unsigned long long)dataSize);
    }
    m_frameNumber += 1;
    m_frameSubmitted = false;
    // The snapshot belongs to the caller; the history keeps its own copy, so the pointer is
    // dropped.
    m_pSubmitted = nullptr;
}

// Sends one chunk and returns how many data bytes it took. The number byte is the index, with 127
// added on the last chunk: 2500 bytes with a room of 1178 go out as 0, 1 and 129. Data that
// exactly fills the room counts as last.
u64 zulNetwork::SendFrameChunk(zulNetNode& node, u8 type, const u8* data, u64 left, u64 room, u32& counter,
                               bool first, u64 snapshotSize, u64 compressedSize)
{
    zulNetBuffer& p = m_chunkPacket;
    p.Clear();
    p.WriteByte(type);
    u64 take;
    if (left > room)
    {
        take = room;
        p.WriteByte(u8(counter));
        ++counter;
    }
    else
    {
        take = left;
        p.WriteByte(u8(counter + 127));
    }
    if (first)
    {
        zulNetBuffer::WriteVarInt(p, snapshotSize);
        zulNetBuffer::WriteVarInt(p, compressedSize);
    }
    WriteU32(p, m_frameNumber);
    WriteU32(p, u32(node.currentSequence - 1));
    WriteU32(p, node.ackedFrame);
    p.WriteBytes(data, take);
    SendToNode(node, p, false);
    return take;
}

// Collects chunks in any order until the marked last one and all before it are there, then joins,
// decompresses and, for a delta, applies the base. The result enters the history under the host's
// frame number. Each early return leaves m_frameNumber alone, so the acknowledged frame stays the
// last good one.
void zulNetwork::ReceiveFrameChunk(u8 type)
{
    zulNetBuffer& r = m_receive;
    const u8 c = ReadByte();
    const u32 index = c < 127 ? c : u32(c - 127);
    if (r.Error())
        return;
    // Only 127 chunks exist; a bigger index is not ours to store.
    if (index >= kMaxChunks)
        return;
    u64 snapshotSize = 0, compressedSize = 0;
    if (index == 0)
    {
        snapshotSize = ReadVarInt();
        compressedSize = ReadVarInt();
    }
    const u32 F = u32(ReadInt());
    const u32 S = u32(ReadInt());
    const u32 B = u32(ReadInt());
    if (r.Error() || r.Remaining() == 0)
        return;
    const HistoryEntry& base = m_history[B & (kHistorySize - 1)];
    // A delta is useless without the exact frame it was built from.
    if (type == 6 && !(base.valid && base.frame == B))
        return;
    // Chunks belong together only if all three numbers agree. Any difference, even from an older
    // frame arriving late, discards what was collected.
    if (!m_collecting || F != m_collectedFrame || S != m_collectS || B != m_collectB)
    {
        for (Chunk& ch : m_chunks)
            ch.received = false;
        m_lastChunk = -1;
        m_collecting = true;
        m_collectedFrame = F;
        m_collectS = S;
        m_collectB = B;
        // The sizes come only with chunk 0, which may arrive after others.
        m_snapshotSize = m_compressedSize = 0;
    }
    if (index == 0)
    {
        m_snapshotSize = snapshotSize;
        m_compressedSize = compressedSize;
    }
    if (c >= 127)
        m_lastChunk = i32(index);
    Chunk& chunk = m_chunks[index];
    ReadBytes(chunk.data, r.Remaining());
    chunk.received = true;
    if (m_lastChunk < 0)
        return;
    for (i32 i = 0; i <= m_lastChunk; ++i)
        if (!m_chunks[u32(i)].received)
            return;

    // Sizes come from the peer: check them before anything is allocated.
    m_collecting = false;
    if (m_snapshotSize > kMaxSnapshotBytes)
        return;
    m_join.Clear();
    m_join.SetPosition(0);
    for (i32 i = 0; i <= m_lastChunk; ++i)
        m_join.WriteBytes(m_chunks[u32(i)].data.Data(), m_chunks[u32(i)].data.Length());
    if (m_compressedSize != 0)
    {
        if (m_compressedSize > m_join.Length())
            return;
        if (m_compress.size() < m_snapshotSize)
            m_compress.resize(size_t((m_snapshotSize + 15) & ~u64(15)));
        uLongf out = uLongf(m_snapshotSize);
        // Both packet types are unpacked here, so CompressDelta has to produce a stream that
        // zlib's uncompress can read. It also fails if the result would exceed the announced size.
        if (uncompress(m_compress.data(), &out, m_join.Data(), uLong(m_compressedSize)) != Z_OK)
            return;
        m_join.Clear();
        m_join.SetPosition(0);
        m_join.WriteBytes(m_compress.data(), out);
    }
    if (type == 6)
    {
        const zulBitDeltaBuffer& bs = base.snapshot;
        const u64 joined = m_join.Length();
        const u64 longer = joined > bs.Length() ? joined : bs.Length();
        if (m_join.Capacity() < longer)
            m_join.Resize(longer);
        const u64 n = joined < bs.Length() ? joined : bs.Length();
        u8* d = m_join.Data();
        const u8* b = bs.Data();
        // XOR with the base restores the bytes: 0x5A over 0x0F gives 0x55. Beyond the shorter of
        // the two lengths there is nothing to combine, so those bytes stay as they are.
        for (u64 i = 0; i < n; ++i)
            d[i] ^= b[i];
    }
    // SendAck reports this number, and the host then uses the frame as its next base. The history
    // is written only after the XOR, since F and B can share an entry.
    m_frameNumber = F;
    HistoryEntry& entry = m_history[F & (kHistorySize - 1)];
    entry.snapshot.Assign(m_join);
    entry.snapshot.SetPosition(0);
    entry.frame = F;
    entry.valid = true;
    m_frameReceived = true;
    if (IsNodeIndex(m_serverNode))
        m_nodes[m_serverNode]->ackDue = true;
}

// Appends to the sequence still being collected, so several calls between two sends travel as one
// command. Returns false with the slot unchanged for a bad node or when the total would exceed
// kMaxCommandBytes.
bool zulNetwork::PutCommandBytes(u32 nodeIndex, const void* data, u32 count)
{
    if (!IsNodeIndex(nodeIndex))
        return false;
    zulNetNode& node = *m_nodes[nodeIndex];
    zulNetBuffer& slot = Slot(node.outgoing, node.currentSequence);
    if (slot.Length() + count > kMaxCommandBytes)
        return false;
    slot.SetCursor(slot.Length());
    return slot.WriteBytes(data, count);
}

// Hands out only the sequence right after the last one taken. If 7 is missing, 8 stays in the ring
// and the call returns false until 7 is resent.
bool zulNetwork::TakeCommands(u32 nodeIndex, zulNetBuffer& out)
{
    if (!IsNodeIndex(nodeIndex))
        return false;
    zulNetNode& node = *m_nodes[nodeIndex];
    zulNetBuffer& slot = Slot(node.incoming, node.lastTaken + 1);
    if (slot.Length() == 0)
        return false;
    out.SetCapacity(zulNetBuffer::kPayloadSize);
    out.WriteBytes(slot.Data(), slot.Length());
    out.SetCursor(0);
    // Frees the slot for the sequence 1024 higher, which the raised windowBase now admits.
    slot.Clear();
    node.lastTaken += 1;
    node.windowBase = node.lastTaken;
    // The next acknowledgement tells the peer, so it stops resending.
    node.ackDue = true;
    return true;
}

// Keeps only the pointer, so the snapshot must live until SendFrames has run. A second call before
// that replaces the first, and null withdraws it.
void zulNetwork::SubmitSnapshot(zulBitDeltaBuffer* snapshot)
{
    m_pSubmitted = snapshot;
    m_frameSubmitted = snapshot != nullptr;
}

// Yields each rebuilt frame once. The result points into the history and holds only until a later
// frame reuses that entry.
const zulBitDeltaBuffer* zulNetwork::TakeSnapshot()
{
    if (!m_frameReceived)
        return nullptr;
    m_frameReceived = false;
    const HistoryEntry& entry = m_history[m_frameNumber & (kHistorySize - 1)];
    return entry.valid && entry.frame == m_frameNumber ? &entry.snapshot : nullptr;
}

// Groups and counters are local statics, built on first use. A counter asks for its group while
// being constructed, so the group exists first whatever the start-up order.
zulStatGroup& zulNetworkStats::Group()
{
    static zulStatGroup group("Network", "network");
    return group;
}
zulStatBitstreamCounter& zulNetworkStats::Sent()
{
    static zulStatBitstreamCounter stat("Sent", &Group());
    return stat;
}
zulStatBitstreamCounter& zulNetworkStats::Received()
{
    static zulStatBitstreamCounter stat("Received", &Group());
    return stat;
}
zulStatGroup& zulNetworkStats::DemoGroup()
{
    static zulStatGroup group("Network Demo Status", "demo");
    return group;
}
zulStatMemoryCounter& zulNetworkStats::DemoByteCount()
{
    static zulStatMemoryCounter stat("Byte Count", &DemoGroup());
    return stat;
}
zulStatSimpleCounter& zulNetworkStats::DemoFrameCount()
{
    static zulStatSimpleCounter stat("Frame Count", &DemoGroup());
    return stat;
}

namespace
{
// Both groups exist at start-up so that "stat" lists them.
struct NetworkStatsInit
{
    NetworkStatsInit()
    {
        zulNetworkStats::Sent();
        zulNetworkStats::Received();
        zulNetworkStats::DemoByteCount();
        zulNetworkStats::DemoFrameCount();
    }
} s_networkStatsInit;
} // namespace
