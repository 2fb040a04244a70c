// The player interface's part of the program's start-up wiring: its side of
// the player-interface hooks, the world object hooks, the world calls, the
// critter calls and the game hook table, its MFD panel rows and its console
// command.
//
// Usage: bind_tarvo_neural();   // from BindLayers
#pragma once

void bind_tarvo_neural();
// Installs the interface's side of the world objects (ObjectInterface)
// (tests that took it away install it again).
void install_object_interface();
// The classic game's calls into the interface: installs the player
// interface (PlayerInterface).
void fill_player_interface_hooks();
