// The host layer's part of the program's start-up wiring: the "tarvo"
// statistics.
//
// Usage: bind_lib_host();   // from BindLayers, before the libraries above
#pragma once

void bind_lib_host();
