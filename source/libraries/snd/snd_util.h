// The music sequence slots: 8 slots through which game music, the menu and
// the cutscenes play XMIDI sequences on the music output's driver. A slot
// knows its driver handle, whether it was started, the caller's tag and a
// callback run once when it is stopped. Also reads files through the
// "music" data path. Game thread only (the controller-119 callback runs
// inside the sequencer's service on that thread).
//
// Usage:
//   xmidi_slots_allocate();                       // after midi_startup
//   int slot = xmidi_play_sequence(3, data, size, 0);
//   xmidi_slot_set_volume(xmidi_slot_at(slot), 50, 0);
//   xmidi_stop_slot(slot);
#pragma once
#include "source/libraries/snd/ail/xmidi.h"
#include "zulEngine/source/common/ztypes.h"

constexpr int XMIDI_SLOT_COUNT = 8;
constexpr int XMIDI_SLOT_STATE_SIZE = 2048;
// snd_error when no slot is free.
constexpr i32 SND_ERROR_NO_SLOT = 512;

struct xmidi_request
{
    u8 pan;
    u8 volume;
    u8 priority;
    u8 flags;
    i32 tag;
    const u8* data;
    u32 size;
    i32 sequence;
    i32 reserved[4];
};

typedef void (*XmidiEndCallback)(xmidi_request* request);
typedef void (*XmidiSequenceCallback)(xmidi_request* request, int value);

struct xmidi_slot
{
    alignas(8) u8 state[XMIDI_SLOT_STATE_SIZE];
    i32 number;
    u32 tag;
    XmidiEndCallback end_callback;
    i32 handle; // -1: none (also once stopped)
    u8 allocated;
    u8 started;
};

extern xmidi_request xmidi_requests[XMIDI_SLOT_COUNT];
// Slots taken so far (the music output's start-up and the music restart set 0).
extern int xmidi_slot_count;
// Set while the game music sequencer runs.
extern XmidiSequenceCallback xmidi_sequence_callback;
// Copied into the slot that the next play starts.
extern XmidiEndCallback xmidi_next_end_callback;

// The slot of an index below the slot count, else null.
xmidi_slot* xmidi_slot_at(int index);
// 3 when the music output is down, 2 when the pool is empty, else 0.
int xmidi_slots_allocate();
int xmidi_register_sequence(xmidi_slot* slot, const u8* data, u32 size, i32 sequence);
// The slot index, or -1 (snd_error SND_ERROR_NO_SLOT when none is free).
int xmidi_play_sequence(u32 tag, const u8* data, u32 size, i32 sequence);
int xmidi_find_free_slot();
// 4 null slot, 3 not allocated, 2 not started, else the sequence status
// (0 stopped, 1 playing, 2 done).
int xmidi_slot_status(xmidi_slot* slot);
void xmidi_slot_set_volume(xmidi_slot* slot, i32 percent, i32 ms);
// Channels count from 1 (MIDI channel numbers).
void xmidi_slot_channel_volume(xmidi_slot* slot, i32 channel, i32 value);
void xmidi_slot_map_channel(xmidi_slot* slot, i32 seqChannel, i32 channel);
void xmidi_stop_slot(int index);
void xmidi_release_running();
void xmidi_slot_callback(int slot, int value);

// Used by the music output and the sequencer: the slot of a handle index
// (handle / 4) or -1; the start-up's reset of every slot and of the table
// by handle; the shutdown's release of every handle still held.
int xmidi_slot_for_handle(int handleIndex);
void xmidi_slots_clear();
void xmidi_slots_release();

// Reads a file through the "music" data path into memory freed with
// ZUL_FREE; null when it is missing or cannot be read.
void* music_load_file(const char* name, int* size);
