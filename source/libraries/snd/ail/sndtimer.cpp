/*
 * Runs a table of periodic callbacks from one shared service step. Setting a slot's period
 * recomputes the quantum, the shortest period among allocated slots; once the slot is started,
 * service_timers adds that quantum to its accumulator and fires the callback when a full period
 * has gathered. The first allocation sets up the built-in slot and the service entry, and
 * releasing the last allocated timer clears the entry.
 */
#include "source/libraries/snd/ail/sndtimer.h"

#include <cstring>

SndTimerSlot snd_timers[SND_TIMER_SLOTS];
i16 snd_timer_count;
i32 snd_timer_quantum = -1;
i32 snd_timer_current = -1;
i32 snd_timer_threshold = -1;
void (*snd_timer_service_entry)();

namespace
{
void do_nothing() {}
} // namespace

void snd_timers_clear()
{
    std::memset(snd_timers, 0, sizeof(snd_timers));
    snd_timer_count = 0;
    snd_timer_quantum = -1;
    snd_timer_threshold = -1;
    snd_timer_current = -1;
    snd_timer_service_entry = nullptr;
}

int snd_timer_alloc(void (*callback)())
{
    int slot = 0;
    while (slot < SND_TIMER_SYSTEM && snd_timers[slot].status != 0)
        slot++;
    if (slot == SND_TIMER_SYSTEM)
        return -1;
    snd_timers[slot].callback = callback;
    snd_timers[slot].status = 1;
    snd_timers[slot].period = -1;
    if (++snd_timer_count == 1)
    {
        // Clears leftovers of earlier use, and with them the slot just filled above, so its fields
        // are written again below.
        for (auto& t : snd_timers)
        {
            t.status = 0;
            t.period = 0;
            t.accumulator = 0;
        }
        // No computed minimum equals -1, so the set_period call below sees a change and sets the
        // threshold too.
        snd_timer_quantum = -1;
        snd_timers[SND_TIMER_SYSTEM].callback = do_nothing;
        snd_timers[SND_TIMER_SYSTEM].status = 1;
        snd_timer_set_period(SND_TIMER_SYSTEM, SND_TIMER_LONGEST);
        snd_timers[SND_TIMER_SYSTEM].status = 2;
        snd_timer_service_entry = service_timers;
        snd_timers[slot].callback = callback;
        snd_timers[slot].status = 1;
        snd_timers[slot].period = -1;
    }
    return slot;
}

void snd_timer_set_period(int slot, i32 micros)
{
    if (slot < 0 || slot >= SND_TIMER_SLOTS)
        return;
    SndTimerSlot& s = snd_timers[slot];
    i16 status = s.status;
    // The minimum skips free slots but counts stopped ones; this temporary status makes the slot
    // count whatever its state.
    s.status = 1;
    s.period = micros;
    s.accumulator = 0;
    i32 q = 0x7FFFFFFF;
    for (auto& t : snd_timers)
        if (t.status != 0 && t.period >= 0 && t.period < q)
            q = t.period;
    s.status = status;
    if (q != snd_timer_quantum)
    {
        snd_timer_quantum = q;
        snd_timer_threshold = q;
        for (auto& t : snd_timers)
            t.accumulator = 0;
    }
}

int snd_timer_release(int slot)
{
    if (slot < 0 || slot >= SND_TIMER_SLOTS || snd_timers[slot].status == 0)
        return 0;
    snd_timers[slot].status = 0;
    // The built-in slot was never counted among the allocated ones.
    if (slot == SND_TIMER_SYSTEM)
        return 0;
    if (--snd_timer_count == 0)
    {
        snd_timer_current = -1;
        snd_timer_service_entry = nullptr;
    }
    return 0;
}

void snd_timers_release_all()
{
    for (int s = SND_TIMER_SYSTEM - 1; s >= 0; s--)
        snd_timer_release(s);
}

int snd_timer_start(int slot)
{
    if (slot >= 0 && slot < SND_TIMER_SLOTS && snd_timers[slot].status == 1)
        snd_timers[slot].status = 2;
    return 0;
}

int snd_timer_stop(int slot)
{
    if (slot >= 0 && slot < SND_TIMER_SLOTS && snd_timers[slot].status == 2)
        snd_timers[slot].status = 1;
    return 0;
}

void service_timers()
{
    for (int i = 0; i < SND_TIMER_SLOTS; i++)
    {
        snd_timer_current = i;
        SndTimerSlot& t = snd_timers[i];
        if (t.status != 2)
            continue;
        t.accumulator += snd_timer_quantum;
        if (t.accumulator >= t.period)
        {
            // Keeping the remainder holds the average rate: with a quantum of 8333, the 54925 slot
            // fires on the seventh step at 58331 and carries 3406 over.
            t.accumulator -= t.period;
            if (t.callback)
                t.callback();
            // The built-in slot still has status 2 here, so going on would service it and
            // overwrite the -1 in snd_timer_current.
            if (!snd_timer_service_entry)
                return; // the callback released the last timer
        }
    }
}
