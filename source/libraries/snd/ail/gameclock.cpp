// Divisor timers, the timer operations table, the 280 Hz game clock and the
// per-tic driver that runs the timer service from the game thread.
#include "source/libraries/anim/anim.h"
#include "source/libraries/snd/ail/sndtimer.h"

// Turns timer divisors into periods and keeps a millisecond clock that one such timer advances.
// snd_timers_game_startup resets the state and starts that timer; snd_timers_tick then turns
// elapsed host time into calls of the timer service. Fractions of a millisecond and unspent
// microseconds carry over between calls.
i32 game_clock_ms;
i32 game_clock_fix_seconds;
i32 game_clock_tick_length;
i32 game_clock_seconds_step;
void (*game_clock_hook)();
const SndTimerOps* snd_timer_ops_game;

const SndTimerOps snd_timer_ops = {
    snd_timer_register_divisor, snd_timer_release, snd_timer_start, snd_timer_stop, snd_timer_set_divisor,
};

namespace
{
u32 s_clockFraction;
bool s_tickStarted;
i64 s_lastMs;
i64 s_gatheredUs;
} // namespace

// Converts a divisor to microseconds: 11932 gives 10000. The product is 64-bit so that large
// divisors can't wrap it.
i32 snd_timer_divisor_period(u32 divisor)
{
    if (divisor == 0)
        return SND_TIMER_LONGEST;
    return (i32)((u64)divisor * 10000u / 11932u);
}

int snd_timer_register_divisor(void (*callback)(), i32, u32 divisor)
{
    int slot = snd_timer_alloc(callback);
    if (slot < 0)
        return -1;
    snd_timer_set_period(slot, snd_timer_divisor_period(divisor));
    return slot;
}

int snd_timer_set_divisor(int slot, u32 divisor)
{
    snd_timer_set_period(slot, snd_timer_divisor_period(divisor));
    return 0;
}

void game_clock_tick()
{
    // The length is 16.16 fixed point: at 0x38000 (3.5 ms) the ticks add 3, 4, 3, 4.
    s_clockFraction += (u32)game_clock_tick_length;
    game_clock_ms += (i32)(s_clockFraction >> 16);
    s_clockFraction &= 0xFFFF;
    game_clock_fix_seconds += game_clock_seconds_step;
    classic_timer_ticks = (u32)game_clock_ms;
    if (game_clock_hook)
        game_clock_hook();
}

int snd_timers_game_startup(void (*hook)())
{
    snd_timers_clear();
    snd_timers_tick_reset();
    snd_timer_ops_game = &snd_timer_ops;
    game_clock_ms = 0;
    game_clock_fix_seconds = 0;
    s_clockFraction = 0;
    game_clock_tick_length = GAME_CLOCK_TICK_MS;
    game_clock_seconds_step = GAME_CLOCK_SECONDS_STEP;
    int slot = snd_timer_ops_game->register_divisor(game_clock_tick, 0, GAME_CLOCK_DIVISOR);
    if (slot >= 0)
        snd_timer_ops_game->start(slot);
    game_clock_hook = hook;
    return slot;
}

void snd_timers_tick_reset()
{
    s_tickStarted = false;
    s_lastMs = 0;
    s_gatheredUs = 0;
}

int snd_timers_tick(i64 now_ms)
{
    if (!snd_timer_service_entry)
        return 0;
    i64 elapsed = s_tickStarted ? now_ms - s_lastMs : 16;
    // A gap over a second counts as 16 ms, so a long pause sets off no burst of service calls.
    if (elapsed > 1000)
        elapsed = 16;
    if (elapsed < 0)
        elapsed = 0;
    s_tickStarted = true;
    s_lastMs = now_ms;
    s_gatheredUs += elapsed * 1000;
    int steps = 0;
    // With a threshold of 3571, 16000 gathered microseconds make 4 calls and leave 1716 for the
    // next tick.
    while (snd_timer_service_entry && snd_timer_threshold > 0 && s_gatheredUs >= snd_timer_threshold)
    {
        s_gatheredUs -= snd_timer_threshold;
        snd_timer_service_entry();
        steps++;
    }
    return steps;
}
