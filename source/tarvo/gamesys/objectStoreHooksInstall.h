// The game's side of the world objects' calls (ObjectGame): the triggers,
// the view effects, the energy statistic, the atlas preload, the game-thread
// queue, the critical-error reporter, the object art switch and the level's
// security traps. The game systems' bind installs it; tests that took it
// away install it again.
//
// Usage: install_game_object_store_hooks();
#pragma once

void install_game_object_store_hooks();
