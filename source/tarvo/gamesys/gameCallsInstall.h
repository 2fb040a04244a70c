// The game systems' side of game_calls: the traps and triggers, quest values,
// the level change, the music, the strings, the view centre, the static
// dissolve, the tile hazards and the physics driver's freelook. They are
// installed at static initialisation in every program that links the game
// systems; tests that cleared the table install them again.
//
// Usage: install_game_calls();
#pragma once

void install_game_calls();
