// The network session state, the game interface pointer and the connect-info
// classes. The classes are defined here, beside what the cvar system links
// against, so that their registration is part of every program.
#include "zulEngine/source/network/network.h"

#include <atomic>

#include "zulEngine/source/framework/cvar.h"
#include "zulEngine/source/network/netConnectInfo.h"

namespace
{
std::atomic<i32> s_sessionState{zulNetwork::STATE_OFF};
zulNetGameInterface* s_game;
} // namespace

namespace zulNetwork
{
i32 GetSessionState()
{
    return s_sessionState.load(std::memory_order_relaxed);
}

void SetSessionState(i32 state)
{
    const i32 previous = s_sessionState.exchange(state);
    if (state == STATE_OFF && previous != STATE_OFF)
        Cvar_ResetNetLocked();
}

zulNetGameInterface* GetGameInterface()
{
    return s_game;
}

void SetGameInterface(zulNetGameInterface* game)
{
    s_game = game;
}

void UpdateReceive(double) {}

void UpdateSend(double) {}
} // namespace zulNetwork

ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfo, zulObject)
ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfoManaged, zulNetConnectInfo)
ZUL_DEFINE_RUNTIME_CLASS(zulNetConnectInfoDiscord, zulNetConnectInfoManaged)
