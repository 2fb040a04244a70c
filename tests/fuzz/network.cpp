// Received datagrams, without sockets: the envelope (CRC and key mask), the
// compressed payload and the message handlers of the host (connect requests
// from strangers, messages of a joined peer) and of the client (the
// handshake answers, game packets: commands, pings, snapshot chunks). Every
// read stays inside the datagram; a damaged message is dropped or refused.
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/zulEngine/source/network/netTestSupport.h"
#include "zulEngine/source/network/network.h"

namespace
{
void Load(zulNetwork& net, const u8* data, size_t size)
{
    zulNetBuffer& r = net.ReceiveBuffer();
    r.SetCapacity(zulNetBuffer::kDatagramSize);
    r.WriteBytes(data, size);
    r.SetCursor(0);
}

// Byte 0: the handler (0 a stranger to the host, 1 a joined peer, 2 the
// connecting client, 3 the client in a game, 4 the raw datagram through
// the envelope). The rest is the payload as the handler sees it after the
// envelope; marker byte 10 first means compressed, as on the wire.
void Run(const u8* data, size_t size)
{
    if (size < 1 || size > zulNetBuffer::kDatagramSize + 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    // One object for every input (its node rings are big), reset each time.
    static nettest::TestGame game;
    static zulNetwork& net = *[]
    {
        zulNetwork* n = new zulNetwork(&game);
        n->SetupNodes(3);
        return n;
    }();
    net.Reset();
    const zulNetAddress peer = nettest::Loopback(5030);
    zulNetNode& node = net.Node(1);
    node.state = zulNetNode::PEER;
    node.address = peer;
    const u8 mode = data[0] % 5;
    ++data;
    --size;
    if (mode == 4)
    {
        Load(net, data, size);
        if (size > 4 && net.OpenEnvelope(0x5EED1234u) && net.ReceiveBuffer().Length() > 0 &&
            net.ReceiveBuffer().Data()[0] == 10)
        {
            net.ReceiveBuffer().SetCursor(1);
            net.DecompressPacket();
        }
        return;
    }
    Load(net, data, size);
    if (size > 0 && data[0] == 10)
    {
        net.ReceiveBuffer().SetCursor(1);
        if (!net.DecompressPacket())
            return;
    }
    switch (mode)
    {
        case 0:
            net.HostHandlePacket(zulNetwork::kNoNode, peer);
            break;
        case 1:
            net.HostHandlePacket(1, peer);
            break;
        case 2:
            net.ClientHandlePacket();
            break;
        default:
            net.ClientHandleGamePacket();
            break;
    }
    for (u32 i = 0; i < net.NodeCount(); ++i)
    {
        zulNetBuffer out;
        while (net.TakeCommands(i, out))
        {
        }
    }
    net.TakeSnapshot();
}

std::string Payload(u8 mode, const zulNetBuffer& b)
{
    return std::string(1, char(mode)) + std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

void Seeds(zulfuzz::Seeds& out)
{
    // A connect request as a client writes it.
    zulNetBuffer connect;
    connect.WriteByte(1);
    connect.WriteInt(0x12345678);
    zulNetBuffer::WriteString(connect, "", 0);
    zulNetwork::WriteString(connect, "Zul Engine");
    zulNetwork::WriteString(connect, "ulmaren");
    connect.WriteByte(3);
    connect.WriteByte(9);
    zulNetwork::WriteString(connect, "Vantor Deep EE");
    connect.WriteByte(1);
    connect.WriteByte(2);
    connect.WriteByte(16);
    connect.WriteByte(1);
    out.push_back(Payload(0, connect));
    // Each message type a peer or a server sends, with a little body.
    for (u8 type = 0; type < 16; ++type)
    {
        zulNetBuffer m;
        m.WriteByte(type);
        m.WriteInt(1);
        zulNetwork::WriteVarInt(m, 3);
        m.WriteByte(7);
        m.WriteByte(8);
        m.WriteByte(9);
        zulNetwork::WriteString(m, "reason");
        for (u8 mode = 1; mode < 4; ++mode)
            out.push_back(Payload(mode, m));
    }
    // Compressed: the layer's own compressor, then the envelope.
    nettest::TestGame game;
    zulNetwork net(&game);
    zulNetBuffer big;
    big.WriteByte(9);
    for (int i = 0; i < 400; ++i)
        big.WriteByte(u8(i % 5));
    if (net.CompressPacket(big))
        out.push_back(Payload(3, big));
    zulNetBuffer env = net.BuildEnvelope(big, 0x5EED1234u);
    out.push_back(Payload(4, env));
    zulNetBuffer plain = net.BuildEnvelope(connect, 0x5EED1234u);
    out.push_back(Payload(4, plain));
}
} // namespace

ZUL_FUZZ_TARGET(network, Run, Seeds)
