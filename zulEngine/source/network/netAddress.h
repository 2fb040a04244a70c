// zulNetAddress: an IPv4 address and UDP port, both kept in network byte
// order as the socket layer stores them. The all-zero value means none.
//
// Usage: zulNetAddress a = zulNetAddress::Make(127, 0, 0, 1, 5029);
//        zulStr text = a.ToString();   // "127.0.0.1", the ban-list form
#pragma once
#include <cstring>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

struct zulNetAddress
{
    u32 address = 0; // network order
    u16 port = 0;    // network order

    static zulNetAddress Make(u8 a, u8 b, u8 c, u8 d, u16 hostPort)
    {
        zulNetAddress r;
        const u8 bytes[4] = {a, b, c, d};
        std::memcpy(&r.address, bytes, 4);
        r.SetHostPort(hostPort);
        return r;
    }
    u16 HostPort() const
    {
        u8 b[2];
        std::memcpy(b, &port, 2);
        return u16((b[0] << 8) | b[1]);
    }
    void SetHostPort(u16 hostPort)
    {
        const u8 b[2] = {u8(hostPort >> 8), u8(hostPort)};
        std::memcpy(&port, b, 2);
    }
    bool IsNone() const { return address == 0 && port == 0; }
    // "%d.%d.%d.%d" over the four address bytes.
    zulStr ToString() const
    {
        u8 b[4];
        std::memcpy(b, &address, 4);
        zulStr s;
        s.Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        return s;
    }
    bool operator==(const zulNetAddress& o) const { return address == o.address && port == o.port; }
    bool operator!=(const zulNetAddress& o) const { return !(*this == o); }
};
