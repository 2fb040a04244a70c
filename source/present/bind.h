// The presentation's part of the program's start-up wiring: it fills the
// game hook table's renderer, palette, atlas, slice and UI-coordinate slots
// and starts the UI coordinates.
//
// Usage: bind_lib_present();   // from BindLayers, after bind_lib_host
#pragma once

void bind_lib_present();
