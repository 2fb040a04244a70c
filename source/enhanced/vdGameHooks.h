// The game shell's reach into the parts of the game that plug in around it:
// the classic game (mode loop, simulation), the game renderer, the player
// interface, the menus, audio, frame interpolation and achievements. Each
// part installs its functions here when it exists (usually from a static
// initialiser); tests install recording doubles the same way.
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

    // Game music: the music sequence slots and the music data path, filled
    // by the game music (game thread). The music output reports each one it
    // needs and finds unset.
    // The slot (0..7) that holds the sequence of a handle index (handle / 4)
    // and is active, or -1.
    int (*musicSlotForHandle)(int handleIndex);
    // Clears the 8 slots and the table of slots by handle.
    void (*musicSlotsClear)();
    // Calls release (function 152) for every slot with a handle.
    void (*musicSlotsRelease)();
    // Reads a file through the "music" data path into memory freed with
    // ZUL_FREE; null when it cannot be read.
    void* (*musicLoadFile)(const char* name, int* size);
    // Restarts the music output after a change of music_driver.
    void (*musicRestart)();
};

namespace vd
{
vdGameHooks& GameHooks();
}
