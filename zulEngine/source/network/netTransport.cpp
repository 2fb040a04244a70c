// The socket transport; see netTransport.h.
#include "zulEngine/source/network/netTransport.h"

#include "zulEngine/source/platform/netSocket.h"
#include "zulEngine/source/common/platformApp.h"

// Wraps the platform's IPv4 UDP calls in packet and socket objects that the single transport
// creates and destroys. The transport is built on the first call of Get, which starts the socket
// library before any socket is opened through it. A packet carries its buffer and the peer's
// address, so a received one can be answered as it is. Sockets don't block, and each owns its
// handle until it is deleted.
i32 zulNetworkPacketBSD::Allocate(i32 size)
{
    delete[] m_pData;
    m_pData = nullptr;
    m_allocated = 0;
    m_size = 0;
    // Zero or a negative size leaves the packet empty.
    if (size <= 0)
        return size;
    m_pData = new u8[size_t(size)]();
    m_allocated = u32(size);
    m_size = u32(size);
    return size;
}

zulNetworkSocketBSD::~zulNetworkSocketBSD()
{
    if (m_handle != zulNetSocketOS::kInvalid)
        zulNetSocketOS::Close(m_handle);
}

i32 zulNetworkSocketBSD::Bind(const zulNetAddress& address)
{
    return zulNetSocketOS::Bind(m_handle, address.port);
}

i32 zulNetworkSocketBSD::SendTo(const void* data, i32 length, const zulNetAddress& to)
{
    return zulNetSocketOS::SendTo(m_handle, data, length, to.address, to.port);
}

i32 zulNetworkSocketBSD::SendPacket(zulNetworkPacket* packet, i32)
{
    const zulNetAddress to = packet->GetAddress();
    const i32 n =
        zulNetSocketOS::SendTo(m_handle, packet->GetData(), i32(packet->GetSize()), to.address, to.port);
    if (n < 0)
        zulPlatform::cApp->Warning("SendPacket: BSD Packet failed with error: %ld\n",
                                   zulNetSocketOS::LastError());
    return n;
}

i32 zulNetworkSocketBSD::Receive(zulNetworkPacket* packet, i32)
{
    // The last receive may have cut the size to a short datagram, such as 40 bytes; without this
    // the next one would be limited to that.
    packet->SetSize(1200);
    zulNetAddress from;
    const int n = zulNetSocketOS::ReceiveFrom(m_handle, packet->GetData(), int(packet->GetSize()),
                                              from.address, from.port);
    // Having nothing to read also ends here, as the socket doesn't block. The packet's address is
    // then still the old one.
    if (n < 0)
        return 0;
    packet->SetSize(u32(n));
    packet->SetAddress(from);
    return n;
}

u16 zulNetworkSocketBSD::LocalPort() const
{
    zulNetAddress a;
    a.port = zulNetSocketOS::LocalPort(m_handle);
    return a.HostPort();
}

zulNetworkUDPBSD::zulNetworkUDPBSD()
{
    zulStr why;
    if (!zulNetSocketOS::Startup(why))
        zulPlatform::cApp->Warning("zulNetworkUDPBSD: %s\n", why.CStr());
}

zulNetworkUDP* zulNetworkUDP::Get()
{
    static zulNetworkUDPBSD s_transport;
    return &s_transport;
}

zulNetworkPacket* zulNetworkUDPBSD::NewSizedPacket(i32 size)
{
    return new zulNetworkPacketBSD(size);
}

// Takes the pointer by reference, so the caller's own variable becomes null.
void zulNetworkUDPBSD::DeletePacket(zulNetworkPacket*& packet)
{
    delete packet;
    packet = nullptr;
}

void zulNetworkUDPBSD::CloseSocket(zulNetworkSocket*& socket)
{
    delete socket; // the destructor closes the handle
    socket = nullptr;
}

zulNetworkSocket* zulNetworkUDPBSD::OpenSocket(u16 port)
{
    const zulNetSocketOS::Handle h = zulNetSocketOS::OpenUDP();
    if (h == zulNetSocketOS::kInvalid)
    {
        // The socket library stays started: one failed socket says nothing
        // about the others the process holds.
        zulPlatform::cApp->Warning("zulNetworkSocketBSD: Socket failed with error: %ld\n",
                                   zulNetSocketOS::LastError());
        return nullptr;
    }
    // From here the object owns the handle, so deleting it on failure also closes the socket.
    auto* socket = new zulNetworkSocketBSD(h);
    zulNetAddress a;
    a.SetHostPort(port);
    if (!zulNetSocketOS::SetNonBlocking(h) || socket->Bind(a) != 0)
    {
        delete socket;
        return nullptr;
    }
    return socket;
}

// On failure out keeps its old value.
bool zulNetworkUDPBSD::Resolve(zulNetAddress& out, const char* host, u16 port)
{
    u32 address = 0;
    if (!host || !zulNetSocketOS::ResolveIPv4(host, address))
        return false;
    out.address = address;
    out.SetHostPort(port);
    return true;
}

// Accepts null for either one. The pointers are copies, so the caller's own variables are not
// reset and must not be used again.
void zulNetworkUDPBSD::Close(zulNetworkPacket* packet, zulNetworkSocket* socket)
{
    if (socket)
        CloseSocket(socket);
    if (packet)
        DeletePacket(packet);
}
