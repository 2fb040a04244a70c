// The game systems' part of the program's start-up wiring: their side of the
// game calls, world calls, world object hooks and game hook table, the
// classic console commands and the start-up's setting.
//
// Usage: bind_tarvo_gamesys();   // from BindLayers
#pragma once

void bind_tarvo_gamesys();

// startup.cpp's share of the bind.
void startup_register_settings();
