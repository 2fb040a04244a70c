// Sound timers: 16 periodic timers (periods in microseconds) plus a built-in
// slot, all serviced on the game thread by the classic game's per-frame step
// calling snd_timer_service_entry once per elapsed quantum. The XMIDI
// sequencer's 120 Hz service runs as one of them.
//
// Usage:
//   int t = snd_timer_alloc(&xmidi_service);
//   snd_timer_set_period(t, 8333);
//   snd_timer_start(t);
//   while (accumulated_us >= snd_timer_threshold) { accumulated_us -= ...; snd_timer_service_entry(); }
#pragma once
#include "zulEngine/source/common/ztypes.h"

constexpr int SND_TIMER_SLOTS = 17;
constexpr int SND_TIMER_SYSTEM = 16;
constexpr i32 SND_TIMER_LONGEST = 54925;

struct SndTimerSlot
{
    void (*callback)();
    i16 status; // 0 free, 1 allocated and stopped, 2 running
    i32 period;
    i32 accumulator;
};

extern SndTimerSlot snd_timers[SND_TIMER_SLOTS];
extern i16 snd_timer_count;
extern i32 snd_timer_quantum;
extern i32 snd_timer_current;
// What the per-frame step compares its real-time accumulator with.
extern i32 snd_timer_threshold;
// Null while no timer is allocated, else service_timers.
extern void (*snd_timer_service_entry)();

int snd_timer_alloc(void (*callback)());
void snd_timer_set_period(int slot, i32 micros);
int snd_timer_release(int slot);
void snd_timers_release_all();
int snd_timer_start(int slot);
int snd_timer_stop(int slot);
void service_timers();
// Clears every slot and the service state (start of the classic game).
void snd_timers_clear();
