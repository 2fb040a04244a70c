// Installs the classic game's answers to the presentation and the game sound
// as the game shell's vdClassicGame (source/host/vdGameHooks.h), and answers the
// menus' questions about the game. The game systems' bind installs them at
// start-up; tests call install_classic_game_hooks to wire the same functions.
//
// Usage: install_classic_game_hooks();
//        if (classic_save_block() == 0) ...saving is allowed
#pragma once
#include "zulEngine/source/common/ztypes.h"

// One pointer-move event per tic into the region tree (the classic start-up
// asks for it).
extern bool ui_pointer_tick_events;

void install_classic_game_hooks();

// The player has the automap ware and is not in cyberspace.
bool classic_can_return_to_automap();
// Why saving is refused now: 0 not, 1 in cyberspace, 2 while the player
// dies.
i32 classic_save_block();
