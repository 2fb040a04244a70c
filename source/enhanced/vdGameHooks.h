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

struct GfxBitmap;

struct vdGameHooks
{
    // Groups are added by the parts that own them.
    int reserved_;

    // The game renderer's UI coordinates and cursor slice, for the classic
    // UI library (game thread). Positions are the pointer's as the UI
    // library holds them.
    // True when the point lies inside the UI element's screen rectangle.
    bool (*uiPointInElement)(int element, int x, int y);
    // The element's screen rectangle (x, y, width, height); false when the
    // element is unknown.
    bool (*uiElementScreenRect)(int element, int* x, int* y, int* w, int* h);
    // Shows the bitmap on a screen slice (the cursor's is slice 25).
    void (*uiUploadSliceBitmap)(int slice, const GfxBitmap* bitmap);

    // The game renderer's "r_sprite_blend" setting, for the classic 3D
    // library's bitmap sprites (game thread).
    bool (*spriteBlendEnabled)();
};

namespace vd
{
vdGameHooks& GameHooks();
}
