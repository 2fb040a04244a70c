// The game's side of the object store's calls (object_game_hooks): the
// triggers, the status redraw request, the energy statistic, the game-thread
// queue, the critical-error reporter, the object art switch and the level's
// security traps. The game systems' bind installs them; tests that cleared
// the table install them again.
//
// Usage: install_game_object_store_hooks();
#pragma once

void install_game_object_store_hooks();
