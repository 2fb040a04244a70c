// The timed-event schedules' queue: events are 8-byte records in heap queues
// ordered by their 16-bit schedule time (game time >> 4, wrapping). The
// level's schedule lives in the level map, the global one with the game
// clock; the game systems' tick runs them and owns the event handlers.
//
// Usage:
//   ScheduleEvent e = {schedule_time_at(delay), SCHED_DELIVER_MESSAGE, {id & 0xFF, id >> 8}};
//   trap_schedule_insert(&schedule_level_map->schedule, e);
#pragma once
#include "source/tarvo/core/objectId.h"
#include "source/tarvo/objects/levelmap.h"
#include "zulEngine/source/common/ztypes.h"

enum ScheduleEventType
{
    SCHED_NULL = 0,
    SCHED_OBJECT_EXPIRE = 1,
    SCHED_UNUSED = 2,
    SCHED_OBJECT_TIMER = 3,
    SCHED_DELAYED_TRIGGER = 4,
    SCHED_STAT_CHANGE = 5,
    SCHED_FLOOR_MOTION = 6,
    SCHED_CEILING_MOTION = 7,
    SCHED_LANTERN_CHECK = 8,
    SCHED_TARGET_MFD = 9,
    SCHED_DELIVER_MESSAGE = 10,
    NUM_SCHEDULE_TYPES = 11
};

// The point a running schedule has reached (0 while none runs).
extern u16 schedule_run_limit;

// The game clock of the player record (a dummy until the world objects
// provide the record).
u32& game_time_ref();
// (game time >> 4) & 0xFFFF, and the schedule time delay ticks from now.
u16 schedule_now();
u16 schedule_time_at(u32 delay);

i32 schedule_time_diff(u16 a, u16 b);
i32 schedule_compare(const void* a, const void* b);
// 0, or the queue's error (4 bad capacity, 7 no memory).
int schedule_init(Schedule* s, i32 capacity);
void schedule_free(Schedule* s);
// 0, or 3 when the schedule is full (the event is lost).
int schedule_insert(Schedule* s, const ScheduleEvent* e);
// The one way traps put events into a schedule: nothing while time is
// stopped, and nothing that would fall before the point a running schedule
// has reached. False when the event was not inserted.
bool trap_schedule_insert(Schedule* s, const ScheduleEvent& e);
// An object's end at a schedule time, in the level's schedule: its sequence
// byte names the one end that may still come (a newer one replaces it).
// Nothing while time is stopped, for a time already past, or without a
// schedule.
void schedule_object_expire(ObjID id, u16 when, u8 sequence);

// The level map the schedule handlers act on: the one level map (tests
// may point it at a map of their own, or at none).
extern LevelMap* schedule_level_map;
