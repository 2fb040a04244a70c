// The game shell's part of the program's start-up wiring: the host calls,
// the world objects' slots, the resource items, the mission and main-loop
// hooks and the shell's console command.
//
// Usage: bind_lib_enhanced();   // from BindLayers
#pragma once

void bind_lib_enhanced();
