// The sound library's part of the program's start-up wiring: its settings
// (the stereo swap, the music driver, the voices' interpolation).
//
// Usage: bind_lib_snd();   // from BindLayers
#pragma once

void bind_lib_snd();

// Each file's share of the bind, called only by bind_lib_snd.
void snd_register_settings();
void audio_interface_register_settings();
void digivoice_register_settings();
