// The operating system's UDP sockets, name resolution and random source, as
// the network transport needs them: IPv4 only, non-blocking datagram
// sockets, addresses and ports kept in network byte order exactly as the
// system stores them. WinSock 2 bodies on Windows, BSD sockets elsewhere.
//
// Usage:
//   zulStr why; zulNetSocketOS::Startup(why);             // once per process
//   auto s = zulNetSocketOS::OpenUDP();                   // kInvalid on failure
//   zulNetSocketOS::SetNonBlocking(s); zulNetSocketOS::Bind(s, portNet);
#pragma once
#include <cstddef>
#include <cstdint>

#include "zulEngine/source/common/ztypes.h"

class zulStr;

namespace zulNetSocketOS
{
using Handle = std::intptr_t;
constexpr Handle kInvalid = -1;

// Starts the socket library (WSAStartup 2.2 on Windows). False with the
// system's text of the failure in error.
bool Startup(zulStr& error);
// A new IPv4 UDP socket, or kInvalid (LastError tells why).
Handle OpenUDP();
// The error code of the last failed socket call on this thread.
long LastError();
bool SetNonBlocking(Handle socket);
// Binds to every local interface; 0 on success, negative on failure.
int Bind(Handle socket, u16 portNet);
// Bytes sent, or negative on failure.
int SendTo(Handle socket, const void* data, int length, u32 addressNet, u16 portNet);
// Bytes received with the sender's address, or negative when nothing is
// pending, the datagram was larger than capacity (it is dropped), or the
// call failed.
int ReceiveFrom(Handle socket, void* data, int capacity, u32& addressNet, u16& portNet);
void Close(Handle socket);
// The port the socket is bound to, in network order (0 when unknown).
u16 LocalPort(Handle socket);
// The first IPv4 address the name resolves to. False when the name does
// not resolve or has no IPv4 address.
bool ResolveIPv4(const char* host, u32& addressNet);
// Fills the bytes from the system's cryptographic random source.
bool RandomBytes(void* out, std::size_t count);
} // namespace zulNetSocketOS
