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

struct vdGameHooks
{
    // Groups are added by the parts that own them.
    int reserved_;
};

namespace vd
{
vdGameHooks& GameHooks();
}
