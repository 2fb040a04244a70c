// The front-end menus' part of the program's start-up wiring: their setting
// (the intro movies), their slots of the game hook table and of the classic
// game's menu calls.
//
// Usage: bind_lib_menu();   // from BindLayers
#pragma once

void bind_lib_menu();

// menuPages.cpp's share of the bind.
void menu_pages_register_settings();
