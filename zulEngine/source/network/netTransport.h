// The datagram transport: packets (one datagram's bytes and peer address),
// UDP sockets and name resolution behind three small interfaces, with one
// implementation over the system's sockets. The transport is a process-wide
// singleton; the network layer and the social manager hand out the same
// object. Sockets are non-blocking; nothing here retries or locks.
//
// Usage:
//   zulNetworkUDP* udp = zulNetworkUDP::Get();
//   zulNetworkSocket* s = udp->OpenSocket(5029);           // null when taken
//   zulNetworkPacket* p = udp->NewPacket();                // 1200 bytes
//   if (s->Receive(p, -1) > 0) ... p->GetData(), p->GetSize(), p->GetAddress()
//   udp->Close(p, s);
#pragma once
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"

class zulNetworkPacket
{
public:
    virtual ~zulNetworkPacket() {}
    virtual i32 Allocate(i32 size) { return -1; }
    virtual u8* GetData() { return nullptr; }
    virtual void SetSize(u32 size) {}
    virtual u32 GetSize() { return 0xFFFFFFFFu; }
    virtual void SetAddress(const zulNetAddress& address) {}
    virtual zulNetAddress GetAddress() { return zulNetAddress(); }
};

class zulNetworkSocket
{
public:
    virtual ~zulNetworkSocket() {}
    virtual void Reserved1() {}
    virtual i32 Bind(const zulNetAddress& address) { return -1; }
    virtual void Reserved3() {}
    virtual i32 Reserved4() { return 0; }
    virtual i32 SendTo(const void* data, i32 length, const zulNetAddress& to) { return -1; }
    virtual i32 SendPacket(zulNetworkPacket* packet, i32 channel) { return -1; }
    // Bytes received into the packet, 0 when nothing is pending.
    virtual i32 Receive(zulNetworkPacket* packet, i32 channel) { return -1; }
};

class zulNetworkUDP
{
public:
    virtual zulNetworkPacket* NewSizedPacket(i32 size) = 0;
    virtual void DeletePacket(zulNetworkPacket*& packet) = 0;
    virtual zulNetworkSocket* CreateSocket(u16 port) = 0;
    virtual void CloseSocket(zulNetworkSocket*& socket) = 0;
    // A non-blocking socket bound to the port on every interface (0: any
    // free port), or null when it cannot be made or bound.
    virtual zulNetworkSocket* OpenSocket(u16 port) = 0;
    virtual bool Resolve(zulNetAddress& out, const char* host, u16 port) = 0;
    virtual zulNetworkPacket* NewPacket() = 0;
    // Closes and destroys whichever of the two is given.
    virtual void Close(zulNetworkPacket* packet, zulNetworkSocket* socket) = 0;
    virtual void Reserved9() {}

    // The process's transport, made (and the socket library started) on the
    // first call.
    static zulNetworkUDP* Get();

protected:
    ~zulNetworkUDP() {}
};

class zulNetworkPacketBSD : public zulNetworkPacket
{
public:
    explicit zulNetworkPacketBSD(i32 size) { Allocate(size); }
    ~zulNetworkPacketBSD() override { delete[] m_pData; }
    i32 Allocate(i32 size) override;
    u8* GetData() override { return m_pData; }
    // Never more than the buffer holds, so a receive into it cannot overrun.
    void SetSize(u32 size) override { m_size = size < m_allocated ? size : m_allocated; }
    u32 GetSize() override { return m_size; }
    void SetAddress(const zulNetAddress& address) override { m_address = address; }
    zulNetAddress GetAddress() override { return m_address; }
    u32 Allocated() const { return m_allocated; }

private:
    u8* m_pData = nullptr;
    zulNetAddress m_address;
    u32 m_size = 0;
    u32 m_allocated = 0;
};

class zulNetworkSocketBSD : public zulNetworkSocket
{
public:
    explicit zulNetworkSocketBSD(std::intptr_t handle) : m_handle(handle) {}
    ~zulNetworkSocketBSD() override;
    i32 Bind(const zulNetAddress& address) override;
    i32 SendTo(const void* data, i32 length, const zulNetAddress& to) override;
    i32 SendPacket(zulNetworkPacket* packet, i32 channel) override;
    i32 Receive(zulNetworkPacket* packet, i32 channel) override;
    // The bound port in host order (tests and tools ask which one they got).
    u16 LocalPort() const;

private:
    std::intptr_t m_handle;
};

class zulNetworkUDPBSD : public zulNetworkUDP
{
public:
    zulNetworkUDPBSD();
    zulNetworkPacket* NewSizedPacket(i32 size) override;
    void DeletePacket(zulNetworkPacket*& packet) override;
    zulNetworkSocket* CreateSocket(u16 port) override { return OpenSocket(port); }
    void CloseSocket(zulNetworkSocket*& socket) override;
    zulNetworkSocket* OpenSocket(u16 port) override;
    bool Resolve(zulNetAddress& out, const char* host, u16 port) override;
    zulNetworkPacket* NewPacket() override { return NewSizedPacket(1200); }
    void Close(zulNetworkPacket* packet, zulNetworkSocket* socket) override;
};
