// The classic digital voices: 8 voices over SDL2_mixer channels that play
// loaded samples (effects, speech) or streams pushed in pieces by their
// owner (movie and audio-log sound). A new sound takes a free voice or
// steals the first one of lower priority. Plain functions over static
// tables; failures are -1 with snd_error set.
//
// Usage:
//   snd_voices_setup();                        // after the mixer is open
//   int h = snd_load_sample(data, length);
//   snd_voice_params p = {64, 127, 63};        // pan, volume, priority
//   p.loops = 1;
//   int v = snd_play_sample(length, h, &p);    // voice 0..7 or -1
//   // a stream: v = snd_play_sample(0, -1, &p); set the voice's stream
//   // parameters; snd_stream_put(voice, snd_stream_free_buffer(voice), ...)
//
// Game thread, except snd_stream_mix_effect and snd_channel_finished, which
// the mixer calls on its audio thread while it holds the audio lock; the
// game thread takes the same lock (snd_audio_lock) around the state they share.
#pragma once
#include <SDL_mixer.h>

#include "zulEngine/source/common/ztypes.h"

struct snd_voice;

// Holds the mixer's audio device lock for its lifetime, the lock the mixer
// holds while it runs its callbacks; with the mixer closed there is no audio
// thread and it holds nothing.
struct snd_audio_lock
{
    snd_audio_lock();
    ~snd_audio_lock();
    snd_audio_lock(const snd_audio_lock&) = delete;
    snd_audio_lock& operator=(const snd_audio_lock&) = delete;

private:
    SDL_AudioDeviceID device;
};

// Flags of a parameter block.
constexpr u8 SND_FLAG_STREAM = 0x01;
constexpr u8 SND_FLAG_IN_USE = 0x08;
constexpr u8 SND_FLAG_NO_SAMPLE = 0x80;

constexpr int SND_VOICES = 8;
constexpr int SND_VOICE_POOL = 16;
constexpr int SND_SAMPLES = 256;
constexpr i32 SND_ERROR_NO_VOICE = 512;

struct snd_voice_params
{
    u8 pan;    // 0 left, 64 centre, 127 right
    u8 volume; // 0..127
    u8 priority;
    u8 flags;
    i32 sound_number;
    i32 loops; // 1 once, n times, 0 or below forever
    i32 sample;
    i32 source; // 0 none, an object, or bit 31 with a map position
    i32 length;
    snd_voice* voice;
};

struct snd_voice
{
    Mix_Chunk* chunk;
    void (*end_handler)(snd_voice*);
    i32 channel;
    i32 loops;
    i32 volume;
    i32 pan;
    i32 number;
    void (*finished_callback)(snd_voice_params*);
    u8 allocated;
    // Stream state: the owner sets src_channels, src_rate, src_format and
    // reconfigure between snd_play_sample(-1) and the first put.
    i32 src_channels;
    u8* buffer[2];
    i32 buffer_length[2];
    i32 buffer_pos[2];
    u8 buffer_ready[2];
    u8 stream_active;
    i32 last_filled;
    u8 reconfigure;
    u8 configured;
    i32 out_bytes_per_second;
    i32 buffer_capacity[2];
    i32 src_bytes_per_second;
    i32 ratio_src;
    i32 ratio_out;
    i32 total_put;
    i32 total_taken;
    SDL_AudioStream* stream;
    i32 playing_buffer;
    i32 src_rate;
    i32 src_format; // 0 u8, 1 s8, 3 s16le, 4 f32le
    float play_time;
    i32 bytes_played;
};

// The mixer calls the voice layer makes, replaceable by tests.
struct SndMixerApi
{
    int (*query_spec)(int* frequency, Uint16* format, int* channels);
    Mix_Chunk* (*load_wav_rw)(SDL_RWops* src, int freesrc);
    int (*play_channel_timed)(int channel, Mix_Chunk* chunk, int loops, int ticks);
    int (*volume)(int channel, int volume);
    int (*set_panning)(int channel, Uint8 left, Uint8 right);
    int (*halt_channel)(int channel);
    int (*playing)(int channel);
    int (*register_effect)(int channel, Mix_EffectFunc_t f, Mix_EffectDone_t d, void* arg);
};
extern SndMixerApi snd_mixer;
// Puts the real mixer calls back.
void snd_mixer_reset();

extern Mix_Chunk* snd_samples[SND_SAMPLES];
extern i32 snd_sample_count;
extern snd_voice snd_voice_pool[SND_VOICE_POOL];
extern snd_voice* snd_voice_table[SND_VOICES];
extern i32 snd_voice_count;
extern snd_voice_params snd_params[SND_VOICES];
extern Mix_Chunk snd_silent_wave;
extern i32 snd_error;
extern void (*snd_finished_callback)(snd_voice_params*);
// Set by the classic game's start-up once the mixer is open.
extern bool snd_system_up;
// Set once the voice layer is set up.
extern bool snd_digital_initialised;

int snd_voices_allocate();
void snd_voice_init(snd_voice* voice);
int snd_load_sample(const void* data, i32 length);
// Frees every loaded chunk and empties the sample table.
void snd_free_samples();
int snd_play_sample(i32 length, i32 sample, const snd_voice_params* params);
void snd_voice_apply_params(snd_voice_params* params);
int snd_voice_set_pan(snd_voice* voice, i32 pan);
int snd_voice_status(snd_voice* voice);
void snd_voice_release(snd_voice* voice);
void snd_voice_notify_end(snd_voice* voice);
void snd_stop_all();
void snd_channel_finished(int channel);

int snd_stream_free_buffer(snd_voice* voice);
void snd_stream_put(snd_voice* voice, int buffer, const void* data, i32 length, bool last);
void snd_stream_configure(snd_voice* voice);
void snd_stream_mix_effect(int channel, void* stream, int length, void* user);
// Seconds of stream sound delivered to the mixer (read under the audio lock).
float snd_stream_play_time(snd_voice* voice);

// The mixer's panning bytes for a pan 0..127 (before stereo_reverse).
void snd_pan_levels(i32 pan, u8* left, u8* right);

// Sets up the voice layer once the mixer is open: installs the channel-
// finished notification, makes the silent wave, clears the voices and the
// sample table and takes the 8 voices. Returns snd_voices_allocate's result.
int snd_voices_setup();
// Stops every voice, releases the pool and frees the samples and the silent wave.
void snd_voices_shutdown();
