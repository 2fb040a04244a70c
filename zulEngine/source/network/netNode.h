// zulNetNode: one machine of a network session as the layer sees it: its
// address, mask key, players, and the reliable-command rings, ping and
// snapshot state the layer keeps for it. The game sets the node table up
// (zulNetwork::SetupNodes); a node's number is its index in the table.
#pragma once
#include <vector>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/network/netAddress.h"
#include "zulEngine/source/network/netBuffer.h"

struct zulNetNode
{
    enum : u32
    {
        FREE = 0,
        PEER = 2,  // a connected machine
        LOCAL = 3, // this machine
    };
    enum : u32
    {
        kRingSize = 1024,
    };

    u32 state = FREE;
    zulNetAddress address;
    double silence = 0.0; // seconds since the last sign of life
    u32 number = 0;
    u32 maskKey = 0;
    zulArray<u32> players;

    // Reliable commands, one slot per sequence (sequence AND 1023); an empty
    // slot holds nothing.
    std::vector<zulNetBuffer> incoming;
    i32 lastTaken = 0;  // highest incoming sequence the game has taken
    i32 windowBase = 0; // incoming sequences more than 1024 above are refused
    std::vector<zulNetBuffer> outgoing;
    i32 ackedSequence = 0;
    i32 currentSequence = 1; // collects new commands
    i32 sendCursor = 0;      // first sequence not sent yet
    double resendTime = 0.0;
    bool ackDue = false;
    bool sendQuotaUsed = false;

    // Host side: snapshots and pings.
    u32 ackedFrame = 0;
    double fullFrameWait = 0.0;
    u16 ping = 0; // milliseconds, average of four echoes
    bool firstPing = true;
    double pingStopwatch = 0.0;
    u8 expectedPingId = 0;
    u8 sampleIndex = 0;
    double samples[4] = {};
    bool pingAnswered = false;
};
