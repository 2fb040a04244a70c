// zulNetGameInterface: what a game supplies to the network layer. The layer
// asks it whether to connect or accept, for player numbers, and tells it of
// joins, leaves, failures and messages of its own types. A game installs one
// through zulNetwork::SetGameInterface; without one the network console
// commands refuse. Every operation has a harmless default.
//
// Usage: class MyNetGame : public zulNetGameInterface { ... };
//        static MyNetGame s_game; zulNetwork::SetGameInterface(&s_game);
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"

class zulNetBuffer;

class zulNetGameInterface
{
public:
    virtual ~zulNetGameInterface() {}
    // connectip goes on only when true.
    virtual bool CanConnect(i32 reason) { return false; }
    virtual void Reserved1() {}
    // A status text (a localisation key while connecting).
    virtual void ShowStatus(const char* text) {}
    // A failure or disconnect message; text may be null.
    virtual void ShowMessage(const char* title, const char* text) {}
    // The connection ended (not called for a quiet shutdown).
    virtual void OnShutdown() {}
    // Players this machine brings when it joins.
    virtual u8 GetJoiningPlayers(i32 user) { return 1; }
    // A host ignores connect requests while false.
    virtual bool AcceptsConnections() { return false; }
    // The host refuses clients whose game files differ.
    virtual bool RequiresMatchingFiles() { return false; }
    virtual bool HasRoomFor(u8 players) { return false; }
    // A new player number (0 or greater) for a player of that machine.
    virtual i32 AddPlayer(const zulNetAddress& address) { return -1; }
    virtual void RemovePlayer(i32 player, const char* reason) {}
    virtual void OnNodeJoined(u32 node, const zulArray<u32>& players) {}
    // A message of a type the layer does not handle, read from the buffer;
    // true when it counts as a sign of life from the node.
    virtual bool HandleMessage(u32 node, zulNetBuffer& message, u8 type) { return false; }
    virtual void Reserved2() {}
    // A server-controlled cvar changed while offline or hosting.
    virtual void OnServerCvar(const char* name, const char* value) {}
};

namespace zul
{
extern zulNetGameInterface* cNetGame;
} // namespace zul
