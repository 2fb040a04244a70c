// The game sound's part of the program's start-up wiring: the game hook
// table's sound-effect and music slots and the "playsound" command.
//
// Usage: bind_tarvo_sound();   // from BindLayers
#pragma once

void bind_tarvo_sound();
