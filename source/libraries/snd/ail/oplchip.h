// The software FM chip: one or two synthesis cores (oplcore.h) behind a
// time-stamped register queue, rendered into the mixer's own sample format
// and channel layout. The voice driver queues register writes on the game
// thread, stamped with the sequencer's 120 Hz count; the mixer's audio thread
// renders, applying each write where the chip's own 120 Hz clock reaches its
// stamp. The clock trails the sequencer by a fixed latency and is nudged back
// when it drifts.
//
// Usage:
//   opl_chip* chip = create_opl_chip(3, 44100, 2, 1);     // OPL3, stereo s16
//   opl_chip_queue_write(chip, stamp, 0xB0, 0x2E);         // game thread
//   opl_chip_render(chip, buffer, bytes, now);             // audio thread
//   destroy_opl_chip(chip);
#pragma once
#include <atomic>

#include "source/libraries/snd/ail/oplcore.h"

constexpr u32 OPL_QUEUE_SIZE = 4096;

struct opl_queue_entry
{
    i32 time;
    u16 reg;
    u8 value;
};

struct opl_chip;
typedef void (*opl_renderer)(opl_chip* chip, void* buffer, int frames, i32 now);

struct opl_chip
{
    i32 sample_acc;
    i32 ticks_per_second;
    i32 output_rate;
    i32 clock;
    i32 latency;
    i32 max_lag;
    i32 catch_up;
    i32 resync_tick;
    std::atomic<u32> write_count;
    std::atomic<u32> read_count;
    // Writes refused because the queue was full (only the producer counts).
    u32 dropped_writes;
    opl_queue_entry queue[OPL_QUEUE_SIZE];
    opl_core* cores[2];
    i32 mode; // 1 OPL2, 2 dual OPL2, 3 OPL3
    i32 native_rate;
    i32 channels;
    i32 format; // 0 float, 1 s16, 2 u16, 3 s8, 4 u8
    opl_renderer renderer;
    void (*sample)(opl_chip* chip);
    i16 left, right;
};

// Null for mode 0 (or a mode above 3).
opl_chip* create_opl_chip(int mode, int outputRate, int channels, int format);
void destroy_opl_chip(opl_chip* chip);
// Producer side. False (and counted) when 4096 writes are already pending.
bool opl_chip_queue_write(opl_chip* chip, i32 time, u16 reg, u8 value);
// Consumer side: fills up to bytes of buffer; now is the sequencer's count.
void opl_chip_render(opl_chip* chip, void* buffer, int bytes, i32 now);
// Applies every pending write stamped at or before the clock; returns the
// stamp of the next pending one (0x7FFFFFFF when none).
i32 opl_chip_apply_due(opl_chip* chip);
// 0 mutes every core of the chip, anything else lets it play.
void opl_chip_set_muted(opl_chip* chip, bool muted);
// Bytes of one output frame.
int opl_chip_frame_size(const opl_chip* chip);
