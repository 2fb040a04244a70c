// The game utilities' part of the program's start-up wiring: the game hook
// table's busy-cursor slots.
//
// Usage: bind_tarvo_utils();   // from BindLayers
#pragma once

void bind_tarvo_utils();
