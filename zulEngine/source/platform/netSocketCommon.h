// What the socket bodies (posix/netSocketPosix.cpp, windows/netSocketWindows.cpp)
// share: WinSock 2 and BSD sockets name the IPv4 address structure and the
// name lookup alike, so the address conversions and the resolution are
// written once here. Included only by those two files, after their system's
// socket headers.
//
// Usage: sockaddr_in a = zulNetSocketOS::detail::Address(addressNet, portNet);
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulNetSocketOS
{
namespace detail
{
// An IPv4 socket address from an address and a port in network order.
inline sockaddr_in Address(u32 addressNet, u16 portNet)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addressNet;
    a.sin_port = portNet;
    return a;
}

// The address and port of a socket address, in network order.
inline void Split(const sockaddr_in& a, u32& addressNet, u16& portNet)
{
    addressNet = a.sin_addr.s_addr;
    portNet = a.sin_port;
}

// The first IPv4 address the name resolves to.
inline bool FirstIPv4(const char* host, u32& addressNet)
{
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, nullptr, &list) != 0)
        return false;
    bool found = false;
    for (addrinfo* i = list; i; i = i->ai_next)
    {
        if (i->ai_family == AF_INET)
        {
            addressNet = reinterpret_cast<sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}
} // namespace detail
} // namespace zulNetSocketOS
