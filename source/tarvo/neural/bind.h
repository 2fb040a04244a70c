// The player interface's part of the program's start-up wiring: its side of
// the player-interface hooks, the world object hooks, the world calls, the
// critter calls and the game hook table, its MFD panel rows and its console
// command.
//
// Usage: bind_tarvo_neural();   // from BindLayers
#pragma once

void bind_tarvo_neural();
// The world objects' calls into the interface (tests that emptied the table
// fill it again).
void fill_world_interface_hooks();
// The object store's calls into the interface (the same).
void fill_object_interface_hooks();
// The classic game's calls into the interface: installs the player
// interface (PlayerInterface).
void fill_player_interface_hooks();
