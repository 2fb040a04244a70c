// The game systems' side of GameSystems: the traps and triggers, quest
// values, the level change, the music, the strings, the view centre, the
// static dissolve and the tile hazards. The game systems' bind installs it;
// tests that bind only parts of the game install it themselves.
//
// Usage: install_game_system_hooks();
#pragma once

void install_game_system_hooks();
