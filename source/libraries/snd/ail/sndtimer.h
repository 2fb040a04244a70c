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

// Divisors count periods of the 1193180 Hz interval-timer clock; 0 stands
// for the longest period.
i32 snd_timer_divisor_period(u32 divisor);
// Allocates a stopped timer with the period of the divisor; -1 when none is free.
int snd_timer_register_divisor(void (*callback)(), i32 unused, u32 divisor);
int snd_timer_set_divisor(int slot, u32 divisor);

// The timer operations the classic game and its music register through.
struct SndTimerOps
{
    int (*register_divisor)(void (*callback)(), i32 unused, u32 divisor);
    int (*release)(int slot);
    int (*start)(int slot);
    int (*stop)(int slot);
    int (*set_divisor)(int slot, u32 divisor);
};
extern const SndTimerOps snd_timer_ops;
// Null until the classic game's start-up stores &snd_timer_ops.
extern const SndTimerOps* snd_timer_ops_game;

// The 280 Hz game clock.
constexpr u32 GAME_CLOCK_DIVISOR = 1193180 / 280;
constexpr i32 GAME_CLOCK_TICK_MS = 0x39249;   // 1000/280 ms, 16.16
constexpr i32 GAME_CLOCK_SECONDS_STEP = 0xEA; // 1/280 s, 16.16
extern i32 game_clock_ms;
extern i32 game_clock_fix_seconds;
extern i32 game_clock_tick_length;
extern i32 game_clock_seconds_step;
extern void (*game_clock_hook)();
// The game clock's timer callback; also advances the resource animations' clock.
void game_clock_tick();

// The classic game's timer start-up: clears every timer and the game clock, stores the timer
// operations, sets up the game clock and registers and starts it with the
// hook. Returns the clock's timer slot or -1.
int snd_timers_game_startup(void (*hook)());

// The per-tic driver of the timer service: given the performance counter in
// milliseconds, gathers the elapsed time (16 ms at the first reading and
// after a gap over a second) and calls the service once per whole quantum.
// Returns the number of service steps run.
int snd_timers_tick(i64 now_ms);
// Forgets the previous reading and the gathered time.
void snd_timers_tick_reset();
