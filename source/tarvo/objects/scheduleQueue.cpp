/*
 * Keeps timed events in a heap ordered by 16-bit times that wrap, each judged relative to the
 * current game clock. The schedule is cast to the library's queue, which does the storing and
 * sorting. Object expiries and trap events are refused while time is stopped, then checked for
 * lateness: expiries against the clock, trap events against the point a running schedule has
 * reached.
 */
#include "source/tarvo/objects/scheduleQueue.h"

#include <cstddef>

#include "source/libraries/dstruct/dsalloc.h"
#include "source/libraries/dstruct/pqueue.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"

// The schedule is the data structure library's queue with the level map's
// field names.
static_assert(sizeof(Schedule) == sizeof(PQueue), "Schedule is a PQueue");
static_assert(offsetof(Schedule, storage) == offsetof(PQueue, store), "Schedule is a PQueue");
static_assert(sizeof(ScheduleEvent) == 8, "events are stored as they are saved");

u16 schedule_run_limit = 0;
LevelMap* schedule_level_map = &level_map;

namespace
{
// Shifts a time to the side of the wrap nearest now, so one just past the wrap sorts after one
// just before it. With now at 0xFFF0, time 5 becomes 0x10004, 20 ahead.
i32 Unwrap(i32 t)
{
    const i32 now = schedule_now();
    // 0xFFFF rather than 65536: saved event times rely on it.
    if (t <= now - 0x7FFF)
        return t + 0xFFFF;
    if (t >= now + 0x7FFF)
        return t - 0xFFFF;
    return t;
}
} // namespace

PlayerRecord* classic_player()
{
    return &player_state;
}

u32& game_time_ref()
{
    return classic_player()->game_time;
}

u16 schedule_now()
{
    return (u16)(game_time_ref() >> 4);
}

u16 schedule_time_at(u32 delay)
{
    // Adding before the shift keeps the clock's low four bits: game time 15 plus delay 1 gives 1,
    // not 0.
    return (u16)((game_time_ref() + delay) >> 4);
}

i32 schedule_time_diff(u16 a, u16 b)
{
    return Unwrap(a) - Unwrap(b);
}

i32 schedule_compare(const void* a, const void* b)
{
    return schedule_time_diff(static_cast<const ScheduleEvent*>(a)->time,
                              static_cast<const ScheduleEvent*>(b)->time);
}

int schedule_init(Schedule* s, i32 capacity)
{
    return pqueue_init(reinterpret_cast<PQueue*>(s), capacity, sizeof(ScheduleEvent), &schedule_compare,
                       false);
}

void schedule_free(Schedule* s)
{
    DS_FREE(s->storage);
    // Null storage makes schedule_object_expire return early.
    s->storage = nullptr;
    s->count = 0;
    s->capacity = 0;
}

int schedule_insert(Schedule* s, const ScheduleEvent* e)
{
    return pqueue_insert(reinterpret_cast<PQueue*>(s), e);
}

void schedule_object_expire(ObjID id, u16 when, u8 sequence)
{
    Schedule* s = schedule_level_map ? &schedule_level_map->schedule : &level_map.schedule;
    if (!time_running || schedule_time_diff(when, schedule_now()) < 0 || !s->storage)
        return;
    ScheduleEvent e = {};
    e.time = when;
    e.type = SCHED_OBJECT_EXPIRE;
    e.data[0] = (u8)(id & 0xFF);
    e.data[1] = (u8)((u16)id >> 8);
    e.data[2] = sequence;
    schedule_insert(s, &e);
}

bool trap_schedule_insert(Schedule* s, const ScheduleEvent& e)
{
    if (!time_running || !s)
        return false;
    // With a limit of 0 this check is skipped; an event exactly at the limit is accepted.
    if (schedule_run_limit != 0 && schedule_time_diff(e.time, schedule_run_limit) < 0)
        return false;
    return schedule_insert(s, &e) == 0;
}
