// The UI library's part of the program's start-up wiring: its setting (the
// double-click time).
//
// Usage: bind_lib_ui();   // from BindLayers
#pragma once

void bind_lib_ui();

// event.cpp's share of the bind.
void event_register_settings();
