// The music output: plays the XMIDI sequencer's stream on a software FM chip
// pulled by SDL2_mixer's music hook, or on the MIDI-out device from a timed
// thread ("zthread_midi") that plays a stamped ring 13 ticks behind the
// sequencer. The cvar music_driver chooses the back end from a table of
// driver names. It also owns the FM timbre bank and services the timbre
// requests of newly registered sequences. Game thread, except the mixer hook
// (audio thread) and the MIDI thread.
//
// Usage:
//   midi_startup();                 // after the mixer is open
//   load_timbre_bank();
//   ... register sequences, then xmidi_service_timbres(handle) ...
//   midi_shutdown();
#pragma once
#include <atomic>

#include "zulEngine/source/common/ztypes.h"

struct MusicDriverRow
{
    const char* name;
    i32 id;
    i32 kind; // 0 none, 1 OPL2, 2 dual OPL2, 3 OPL3
    bool gm_folder;
};

constexpr int MUSIC_DRIVER_COUNT = 19;
constexpr int MUSIC_DRIVER_SYSMIDI = 14;
constexpr u32 MIDI_RING_SIZE = 16384;
// Ticks the MIDI thread plays behind the sequencer.
constexpr i32 MIDI_LEAD_TICKS = 13;

extern const MusicDriverRow music_driver_table[MUSIC_DRIVER_COUNT];

void music_driver_resolve();
bool music_driver_resolved();
const MusicDriverRow& music_driver_current();
// Sets the cvar (and runs its change handler).
void music_driver_set(const char* name);

// The XMIDI driver slot of the output, -1 while down.
extern i32 music_driver_slot;
// Set while the game music runs: registering does not service timbres.
extern bool music_skip_timbres;
// The timbre bank's file name prefix ("kor").
void music_set_prefix(const char* prefix);

int midi_startup();
void midi_shutdown();

// The MIDI-out back end's message hooks: append a stamped entry to the ring.
// Dropped when the ring lacks room or a long message exceeds 1023 bytes.
void midi_ring_short(int status, int data1, int data2);
void midi_ring_long(const u8* data, int status, u32 length);
// Entries refused for want of room or size.
extern std::atomic<u32> midi_ring_dropped;
bool midi_thread_running();
// The body of "zthread_midi" (exposed for tests).
int midi_thread(void* data);
void midi_thread_request_stop();
// Empties the ring and clears the stop flag (start-up does this).
void midi_ring_reset();

void midi_mixer_hook(void* user, u8* buffer, int length);

void load_timbre_bank();
void free_timbre_bank();
bool timbre_bank_loaded();
void xmidi_service_timbres(i32 handle);
