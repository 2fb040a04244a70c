// The game systems' part of the program's start-up wiring: their side of the
// game calls, world calls, world object hooks, classic render hooks and game
// hook table, the needed slots of the classic game's tables for the
// start-up report, and the classic console commands.
//
// Usage: bind_tarvo_gamesys();   // from BindLayers
#pragma once

void bind_tarvo_gamesys();
