// WinSock 2 bodies of the network transport; see netSocket.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "zulEngine/source/platform/windows/winHeaders.h"

#include <bcrypt.h>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/platform/netSocket.h"
#include "zulEngine/source/platform/netSocketCommon.h"

namespace zulNetSocketOS
{
bool Startup(zulStr& error)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0)
        return true;
    char* text = nullptr;
    // The system allocates the text and stores its address in the pointer, hence the cast of &text
    // and the LocalFree below. Inserts are ignored because no arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(WSAGetLastError()), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // The pointer stays null when no message could be formatted; the error is then empty.
    error = text ? text : "";
    if (text)
        LocalFree(text);
    return false;
}

Handle OpenUDP()
{
    // The handle is returned in blocking mode; SetNonBlocking changes that.
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return s == INVALID_SOCKET ? kInvalid : Handle(s);
}

long LastError()
{
    return WSAGetLastError();
}

bool SetNonBlocking(Handle s)
{
    u_long on = 1;
    return ioctlsocket(SOCKET(s), FIONBIO, &on) == 0;
}

// The port comes in network byte order and is not swapped here, while INADDR_ANY is converted.
// Port 0 lets the system choose one, which LocalPort then reports. Returns 0 on success.
int Bind(Handle s, u16 portNet)
{
    sockaddr_in a = detail::Address(htonl(INADDR_ANY), portNet);
    return bind(SOCKET(s), reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Returns the number of bytes sent, or a negative value on failure, with the reason in LastError.
int SendTo(Handle s, const void* data, int length, u32 addressNet, u16 portNet)
{
    sockaddr_in a = detail::Address(addressNet, portNet);
    return sendto(SOCKET(s), static_cast<const char*>(data), length, 0, reinterpret_cast<sockaddr*>(&a),
                  sizeof a);
}

int ReceiveFrom(Handle s, void* data, int capacity, u32& addressNet, u16& portNet)
{
    sockaddr_in a{};
    int size = sizeof a;
    // An oversize datagram fails with WSAEMSGSIZE and is dropped.
    const int n =
        recvfrom(SOCKET(s), static_cast<char*>(data), capacity, 0, reinterpret_cast<sockaddr*>(&a), &size);
    // The sender's address and port are left untouched on failure. On a non-blocking socket an
    // empty queue also ends here, and LastError tells it from a real fault.
    if (n < 0)
        return -1;
    detail::Split(a, addressNet, portNet);
    return n;
}

void Close(Handle s)
{
    closesocket(SOCKET(s));
}

// The port is in network byte order, as Bind takes it; 0 means that the query failed, as it does
// for a socket not yet bound.
u16 LocalPort(Handle s)
{
    sockaddr_in a{};
    int size = sizeof a;
    if (getsockname(SOCKET(s), reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    return a.sin_port;
}

bool ResolveIPv4(const char* host, u32& addressNet)
{
    return detail::FirstIPv4(host, addressNet);
}

bool RandomBytes(void* out, std::size_t count)
{
    // The null algorithm handle is valid only together with the system-preferred flag. The result
    // is an NTSTATUS, where negative values are errors, so the test is not for zero alone.
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), ULONG(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}
} // namespace zulNetSocketOS
