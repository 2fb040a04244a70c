// Connect-info records: how a peer is reached through a social lobby. The
// game hands one to zulNetwork::JoinLobby; the lobby joins with it and gives
// the layer the host's address. They are runtime classes so that services
// can make them by class.
#pragma once
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/object.h"

class zulNetConnectInfo : public zulObject
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfo)
public:
    // A short description for logs, valid until the next formatted text.
    virtual const char* ToString() const;
};

class zulNetConnectInfoManaged : public zulNetConnectInfo
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfoManaged)
public:
    const char* ToString() const override;
    u64 lobbyId = 0;
};

class zulNetConnectInfoDiscord : public zulNetConnectInfoManaged
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfoDiscord)
public:
    const char* ToString() const override;
    zulStr lobbySecret;
};
