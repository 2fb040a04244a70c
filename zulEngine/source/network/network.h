// The parts of the network layer that the rest of the engine reads: the
// session state (off, connecting, host, client), the game's network interface
// and the per-frame receive and send steps. No transport is configured in
// this game, so the state stays off and no interface is installed; the cvar
// system still honours both (locked and server-controlled cvars).
//
// Usage: if (zulNetwork::GetSessionState() == zulNetwork::STATE_HOST) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"

// The game's side of networking. Only one operation is used by the engine:
// the cvar system hands it changes of server-controlled cvars before they are
// applied offline or on the host.
class zulNetGameInterface
{
public:
    virtual ~zulNetGameInterface() {}
    virtual void OnCvarChanged(const char* name, const char* value) = 0;
};

namespace zulNetwork
{
enum : i32
{
    STATE_OFF = 0,
    STATE_CONNECTING = 2,
    STATE_CONNECTING_WAIT = 3,
    STATE_HOST = 4,
    STATE_CLIENT = 5,
};

i32 GetSessionState();
// Changing the state back to off resets every network-locked cvar to its
// default (as a change from the server, with callbacks).
void SetSessionState(i32 state);

// The installed game interface, or null ("Network interface is not
// configured for this game").
zulNetGameInterface* GetGameInterface();
void SetGameInterface(zulNetGameInterface* game);

// Called on the game thread around the frame's tics with the tic time in
// seconds; with no connection they find nothing to do.
void UpdateReceive(double ticTime);
void UpdateSend(double ticTime);
} // namespace zulNetwork
