// The 3D view's part of the program's start-up wiring: its side of the game
// hook table, the world object hooks, the classic renderer hooks and the
// traps' screen-effect pictures.
//
// Usage: bind_tarvo_render();   // from BindLayers
#pragma once

void bind_tarvo_render();
