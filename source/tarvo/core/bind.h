// The game core's part of the program's start-up wiring: the needed slots
// of its host, game and menu call tables, for the start-up report.
//
// Usage: bind_tarvo_core();   // from BindLayers
#pragma once

void bind_tarvo_core();
