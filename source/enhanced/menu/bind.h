// The front-end menus' part of the program's start-up wiring: their slots
// of the game hook table and of the classic game's menu calls.
//
// Usage: bind_lib_menu();   // from BindLayers
#pragma once

void bind_lib_menu();
