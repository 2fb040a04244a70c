/*
 * Builds connect requests field by field, steps several network objects round by round and finds a
 * UDP port that opens.
 */
#include "netTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "zulEngine/source/core/zpf.h"

namespace
{
// Connect requests carry the package key, which exists once the package
// system has started: start its key as the engine does.
struct PackageKey : ::testing::Environment
{
    void SetUp() override { zul::cPakFile->RestartHash(); }
};
::testing::Environment* const s_packageKey = ::testing::AddGlobalTestEnvironment(new PackageKey);
} // namespace

namespace nettest
{
void RawPeer::SleepBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::vector<u8> ConnectRequest(u32 clientKey, const char* engine, u8 engineMinor, u8 players, bool trailing)
{
    zulNetBuffer b;
    b.WriteByte(1);
    b.WriteInt(i32(clientKey));
    zulNetwork::WriteString(b, "");
    zulNetwork::WriteString(b, engine);
    zulNetwork::WriteString(b, "ulmaren");
    b.WriteByte(3);
    b.WriteByte(engineMinor);
    zulNetwork::WriteString(b, "Vantor Deep EE");
    b.WriteByte(1);
    b.WriteByte(2);
    b.WriteByte(16);
    b.WriteByte(players);
    // One byte past the last field, for a request longer than its layout.
    if (trailing)
        b.WriteByte(0);
    return std::vector<u8>(b.Data(), b.Data() + b.Length());
}

void Pump(const std::vector<zulNetwork*>& nets, int count, double seconds)
{
    for (int i = 0; i < count; ++i)
    {
        // Every object receives before any sends, so what UpdateSend emits in round 0 is read in
        // round 1 at the earliest, and an answer to it in round 2.
        for (zulNetwork* n : nets)
            n->UpdateReceive(seconds);
        for (zulNetwork* n : nets)
            n->UpdateSend(seconds);
        // Real time for delivery, independent of the seconds passed to the objects.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

u16 FreePort(u16 first)
{
    // Stops before 65535, so a first of 65535 returns 0 untried.
    for (u32 p = first; p < 65535; ++p)
    {
        zulNetworkSocket* s = zulNetworkUDP::Get()->OpenSocket(u16(p));
        if (s)
        {
            // The probe socket must be closed or the caller could not bind the port.
            zulNetworkUDP::Get()->CloseSocket(s);
            return u16(p);
        }
    }
    return 0;
}
} // namespace nettest
