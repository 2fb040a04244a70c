// Installs the classic game's entry points, its answers to the menus and the
// classic UI library's input side in the game shell's hook table
// (source/host/vdGameHooks.h). The shell and the menus cannot link the
// classic game or the UI library, which sit above them, so they reach both
// through that table. The game systems' bind installs them at start-up;
// tests call install_classic_game_hooks to wire the same functions.
//
// Usage: install_classic_game_hooks();
//        vd::GameHooks().uiDispatchKeyEvent(event);   // into the region tree
#pragma once

// One pointer-move event per tic into the region tree (the classic start-up
// asks for it).
extern bool ui_pointer_tick_events;

void install_classic_game_hooks();
