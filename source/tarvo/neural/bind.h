// The player interface's part of the program's start-up wiring: its side of
// the player-interface hooks, the world object hooks, the world calls, the
// critter calls and the game hook table, its MFD panel rows and its console
// command.
//
// Usage: bind_tarvo_neural();   // from BindLayers
#pragma once

void bind_tarvo_neural();
