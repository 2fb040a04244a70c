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
// The music is available and switched on.
bool sound_music_on();
// The front end's tunes: plays a sequence of an XMIDI file (false when it
// did not start), stops the one playing; starts a music theme.
bool sound_play_menu_tune(const char* file, i32 sequence);
void sound_stop_menu_tune();
void sound_start_theme(i32 theme);
// Restarts the music output on the game thread (a change of music_driver,
// whose handler runs on the thread that set it).
void sound_post_music_restart();
// Takes up the bar end of a theme played outside the game (the credits).
void sound_take_pending_bar();
