// The classic game's mode loop: ten modes, each a row of four operations
// (exit, draw, enter, tick) in loop_table. The current mode ticks once per
// tic and draws once per frame; a change is requested by storing the mode in
// loop_requested and setting LOOP_CHANGE_PENDING in game_request_flags, and
// takes effect at the start of the next tic. A negative mode quits.
//
// Usage (any classic code on the game thread):
//   loop_requested = 8; game_request_flags |= LOOP_CHANGE_PENDING;
// Host: classic_game_init(); while (classic_game_tick()) classic_game_draw();
#pragma once
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/common/ztypes.h"

typedef void (*LoopChangeFn)(i16 mode);
typedef void (*LoopFrameFn)();

// Laid out as four arrays of ten one after the other: exit, draw, enter, tick.
struct LoopTable
{
    LoopChangeFn exit[NUM_LOOPS];
    LoopFrameFn draw[NUM_LOOPS];
    LoopChangeFn enter[NUM_LOOPS];
    LoopFrameFn tick[NUM_LOOPS];
};

extern LoopTable loop_table;
extern i16 loop_previous;

// Picking up an object sets freelook_just_carried for one tic.
extern bool freelook_just_carried;

// The sound timer service: the audio code's callback, run once per period
// (in microseconds) of elapsed time by the tick and the palette effects.
extern void (*sound_timer_callback)();
extern i32 sound_timer_period_us;
// Milliseconds for the service; tests replace it.
extern u32 (*sound_timer_clock_ms)();
// Runs the classic timer callback and the sound library's timers (the game
// clock) for the time gone by; once per tic, and in waits on the game thread.
void service_sound_timer();
// Forgets the service's clock and carry: the next service starts afresh, as
// the first one after start-up does.
void restart_sound_timer();

struct ZoomBoxAnimation
{
    i16 from[4];
    i16 to[4];
    i16 current[4];
    i32 step;
    u32 next_time;
    bool active;
};
extern ZoomBoxAnimation zoom_box_animation;
void start_zoom_box(const i16 from[4], const i16 to[4]);

// Fills loop_table with the rows of the ten modes.
void loop_table_init();
bool apply_loop_change();
bool classic_game_tick();
void classic_game_draw();
void classic_game_init();
// Runs a palette effect to its end (slot 255: nothing to run).
void run_palette_effect(u8 effect);
