// Sound start-up and the per-frame sound step: the availability marks
// ("-nosound", "-nomusic"), the music output's start and restart when
// music_driver changes (run on the game thread), and music_tick, which the
// classic tick and the front-end menu call once per frame.
//
// Usage:
//   snd_system_up = true; sound_startup();     // from sound_classic_startup
//   music_tick();                              // per frame
#pragma once
#include "zulEngine/source/common/ztypes.h"

extern bool sound_disabled;
extern bool music_disabled;
extern bool music_output_up;
// An effect that game code asks to play on the next frame (255 none).
extern u8 sound_queued_effect;
extern i32 sound_queued_object;

// 0, or 1 when neither music nor digital sound is available.
int sound_startup();
void music_restart();
void music_tick();
// Applies a changed music_vol or audio-log duck to the playing layers.
void sound_music_volume_tick();
// Fills the game hook table's music slots.
void sound_install_music_hooks();
