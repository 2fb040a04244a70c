// The game shell's reach into the parts of the game that plug in around it:
// the classic game (mode loop, simulation), the game renderer, the player
// interface, the menus, audio, frame interpolation and achievements. Each
// part installs its functions here when it exists (usually from a static
// initialiser); tests install recording doubles the same way. Each group
// also declares the slots the program needs with zul::DeclareHookSlots
// (framework/hookSlots.h), so that the program names any left empty.
//
// Usage:
//   vd::GameHooks().classicTick = &classic_game_tick;
//
// Slots are grouped by the part that fills them; each group says which
// thread calls it.
#pragma once

struct PlayerRecord;

struct vdGameHooks
{
    // Groups are added by the parts that own them.
    int reserved_;

    // Frame interpolation and achievements read the world state (game
    // thread). Filled by the world objects, the physics and the missions.
    // The one player record.
    PlayerRecord* (*playerRecord)();
    // The 872 object location records of 16 bytes; the first three ints of
    // each are the object's x, y, z (16.16).
    int* (*objectLocations)();
    // The player object's physics position (16.16) and its three body
    // angles in 16-bit units; false when the player has no physics state.
    bool (*playerPhysicsState)(int position[3], int angles[3]);
    // The three view angles of the player state (16-bit units).
    void (*playerEyeAngles)(int angles[3]);
    // True in cyberspace, with the camera orientation (nine 16.16 values).
    bool (*cyberspaceOrientation)(int orientation[9]);
    // True while the current mission is the first of the mission list.
    bool (*isFirstMission)();
};

namespace vd
{
vdGameHooks& GameHooks();
}
