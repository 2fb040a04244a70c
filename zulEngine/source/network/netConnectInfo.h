// Connect-info records of the network and social layer: how a peer is
// reached. They are runtime classes so that the layer can make them by class;
// nothing in this game connects, so they carry no data here.
#pragma once
#include "zulEngine/source/framework/object.h"

class zulNetConnectInfo : public zulObject
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfo)
};

class zulNetConnectInfoManaged : public zulNetConnectInfo
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfoManaged)
};

class zulNetConnectInfoDiscord : public zulNetConnectInfoManaged
{
    ZUL_DECLARE_RUNTIME_CLASS(zulNetConnectInfoDiscord)
};
