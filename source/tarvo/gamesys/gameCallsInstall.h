// The game systems' side of game_calls: the traps and triggers, quest values,
// the level change, the music, the strings, the view centre, the static
// dissolve, the tile hazards and the physics driver's freelook. The game
// systems' bind installs them; tests that cleared the table install them
// again.
//
// Usage: install_game_calls();
#pragma once

void install_game_calls();
