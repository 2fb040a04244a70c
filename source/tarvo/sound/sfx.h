// The game's sound effects: an effect id with a loop count and a source (an
// object or a map position) becomes a digital voice whose pan and volume
// follow the source's place relative to the player, frame by frame. Also the
// per-effect parameters of "digiparm", the developer command playsound, and
// the classic game's sound start-up, per-tic step and shutdown.
//
// Usage:
//   sound_classic_startup(&game_time_tick);   // classic game start-up
//   load_digiparm(); sound_load_mission_samples();   // each mission load
//   play_sound_effect(12, 1, obj, 0, 0);
//   sound_classic_tick();                     // once per classic tic
//   sound_classic_shutdown();
// Game thread; playsound runs on the main thread and posts its work.
#pragma once
#include "source/libraries/snd/digivoice.h"
#include "zulEngine/source/common/ztypes.h"

constexpr int SFX_COUNT = 114;
constexpr int SFX_FIRST_SAMPLE = 201;
constexpr u32 SOUND_SOURCE_POSITION = 0x80000000u;
constexpr int SOUND_MOVING_TILES = 16;

extern i32 sfx_handles[SFX_COUNT];
extern u8 sfx_volume[SFX_COUNT];
extern u8 sfx_unused[SFX_COUNT];
extern u8 sfx_priority[SFX_COUNT];
// The shared parameter block every effect start fills.
extern snd_voice_params sfx_params;
extern u8 sfx_default_pan;

// Availability marks of the classic sound.
extern bool sound_digital_available;
extern bool sound_effects_on;

int play_sound_effect(int id, int loops, i32 object, i32 x, i32 y);
bool sound_set_pan_volume(snd_voice_params* params);
int sound_distance_volume(i32 x1, i32 y1, i32 x2, i32 y2);
void sound_update_voices();
int load_digiparm();
int sound_stop_all();
// Frees every loaded chunk, clears the handle table and loads resources
// 201 to 314 as the effects' samples.
void sound_load_mission_samples();

// The classic game's sound start-up (mixer open: the sound system is up;
// timers and game clock with the given hook; the voice layer), per-tic step
// (timer service, ambience, the audio log, the voices' pan and volume) and
// shutdown.
void sound_classic_startup(void (*clockHook)());
void sound_classic_tick();
void sound_classic_shutdown();
// Adds the console command "playsound".
void sound_register_commands();
