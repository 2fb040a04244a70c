// BSD socket bodies of the network transport; see netSocket.h.
#include "zulEngine/source/platform/netSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/platform/netSocketCommon.h"

namespace zulNetSocketOS
{
bool Startup(zulStr&)
{
    return true;
}

Handle OpenUDP()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return fd < 0 ? kInvalid : Handle(fd);
}

long LastError()
{
    // errno is overwritten by later failing calls on the same thread, so this must be asked
    // straight after the call that failed.
    return errno;
}

bool SetNonBlocking(Handle s)
{
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
    const int flags = fcntl(int(s), F_GETFL, 0);
    return flags >= 0 && fcntl(int(s), F_SETFL, flags | O_NONBLOCK) == 0;
}

int Bind(Handle s, u16 portNet)
{
    // The port is already in network byte order and passes unchanged; only the address constant
    // needs htonl. Port 0 lets the system pick one, which LocalPort can then report.
    sockaddr_in a = detail::Address(htonl(INADDR_ANY), portNet);
    return bind(int(s), reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int SendTo(Handle s, const void* data, int length, u32 addressNet, u16 portNet)
{
    sockaddr_in a = detail::Address(addressNet, portNet);
    return int(sendto(int(s), data, size_t(length), 0, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int ReceiveFrom(Handle s, void* data, int capacity, u32& addressNet, u16& portNet)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // Without MSG_TRUNC an oversize datagram would arrive cut to the buffer
    // and look whole; with it the real size comes back and the datagram is
    // dropped, as WinSock reports it.
    const ssize_t n =
        recvfrom(int(s), data, size_t(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &size);
    // With a capacity of 1400, a 2000-byte datagram gives n = 2000 and is refused, while one of
    // exactly 1400 passes.
    if (n < 0 || n > capacity)
        return -1;
    detail::Split(a, addressNet, portNet);
    return int(n);
}

void Close(Handle s)
{
    close(int(s));
}

u16 LocalPort(Handle s)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getsockname(int(s), reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    // Still in network byte order, the form Bind and SendTo take.
    return a.sin_port;
}

bool ResolveIPv4(const char* host, u32& addressNet)
{
    return detail::FirstIPv4(host, addressNet);
}

bool RandomBytes(void* out, std::size_t count)
{
    u8* p = static_cast<u8*>(out);
    while (count > 0)
    {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // advances by what came. On failure the buffer may be partly filled.
        const ssize_t n = getrandom(p, count, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}
} // namespace zulNetSocketOS
