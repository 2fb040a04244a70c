// The world objects plugged into the game shell: the shell's side of the
// world calls, world object hooks, critter calls, physics terrain hooks and
// the game hook table's world and sound-position slots.
//
// Usage: vd_install_world_object_calls();   // from bind_lib_enhanced
#pragma once

void vd_install_world_object_calls();
