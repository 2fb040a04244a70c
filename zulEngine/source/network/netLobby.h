// The lobby a session is joined through, as the network sees it. The social
// layer above owns lobbies (zulSocial::cLobby) and implements this interface
// with calls to its primary service's lobby (social/social.cpp); the network
// calls only these. Without it each step is skipped, the state reads as not
// joined (0) and the failure text as "".
//
// Usage: zul::NetLobby().LobbyLeave();
#pragma once
#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"

class zulNetConnectInfo;

class zulNetLobby
{
public:
    virtual ~zulNetLobby() {}

    virtual void LobbyJoin(zulSharedPtr<zulNetConnectInfo> info) = 0;
    virtual const char* LobbyFailureText() = 0;
    virtual void LobbyLeave() = 0;
    virtual void LobbyDisconnect() = 0;
    // 0 not joined, 3 joined with the host's address, 4 to 6 failed; others:
    // the join is under way.
    virtual i32 LobbyState() = 0;
    virtual bool LobbyHasFailed() = 0;
    // The host's address once joined (state 3).
    virtual zulNetAddress LobbyHostAddress() = 0;
    // Around one pass over the received packets.
    virtual void LobbyBeginReceive() = 0;
    virtual void LobbyEndReceive() = 0;
    virtual void LobbyUpdateJoin(float seconds) = 0;
    virtual void LobbyUpdateSend() = 0;
};

class zulNetLobbyNone : public zulNetLobby
{
public:
    void LobbyJoin(zulSharedPtr<zulNetConnectInfo>) override {}
    const char* LobbyFailureText() override { return ""; }
    void LobbyLeave() override {}
    void LobbyDisconnect() override {}
    i32 LobbyState() override { return 0; }
    bool LobbyHasFailed() override { return false; }
    zulNetAddress LobbyHostAddress() override { return zulNetAddress(); }
    void LobbyBeginReceive() override {}
    void LobbyEndReceive() override {}
    void LobbyUpdateJoin(float) override {}
    void LobbyUpdateSend() override {}
};
template <> zulNetLobby* zulInstalled<zulNetLobby>();

namespace zul
{
// Installs the social layer's lobby (null puts the default back).
void Install(zulNetLobby* lobby);
zulNetLobby& NetLobby();
} // namespace zul
