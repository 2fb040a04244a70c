// The lobby a session is joined through, as the network sees it. The social
// layer above owns lobbies (zulSocial::cLobby) and fills this table with
// calls to its primary service's lobby (social/social.cpp); the network calls
// only these slots. An empty slot skips its step; an empty state reads as not
// joined (0), an empty failure text as "".
//
// Usage: if (zul::NetLobbyHooks().leave) zul::NetLobbyHooks().leave();
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"

class zulNetConnectInfo;

struct zulNetLobbyHooks
{
    void (*join)(zulSharedPtr<zulNetConnectInfo> info);
    const char* (*failureText)();
    void (*leave)();
    void (*disconnect)();
    // 0 not joined, 3 joined with the host's address, 4 to 6 failed; others:
    // the join is under way.
    i32 (*state)();
    bool (*hasFailed)();
    // The host's address once joined (state 3).
    zulNetAddress (*hostAddress)();
    // Around one pass over the received packets.
    void (*beginReceive)();
    void (*endReceive)();
    void (*updateJoin)(float seconds);
    void (*updateSend)();
};

namespace zul
{
zulNetLobbyHooks& NetLobbyHooks();
}
