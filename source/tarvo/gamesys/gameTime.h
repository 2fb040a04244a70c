// The classic clock and the timed-event schedules. game_tick_counter runs at
// 280 ticks a second from the game timer; game_time (in the player record)
// advances only in the game views. Events are 8-byte records in two heap
// queues ordered by their 16-bit schedule time (game time >> 4, wrapping):
// the level's (256, in the level map) and the global one (64). The game
// views' tick runs both up to the present.
//
// Usage:
//   ScheduleEvent e = {schedule_time_at(delay), SCHED_DELIVER_MESSAGE, {id & 0xFF, id >> 8}};
//   schedule_insert(&global_schedule, &e);
//   run_schedule(&level_map->schedule, schedule_now());
#pragma once
#include "source/tarvo/objects/levelmap.h"
#include "zulEngine/source/common/ztypes.h"

#define GLOBAL_SCHEDULE_CAPACITY 64
#define NUM_MOVING_TILES 16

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

struct MovingTile
{
    u8 x;
    u8 y;
    u8 kind_seq; // bit 0 ceiling, bits 1-7 the sequence number
    u8 state;    // 0 free, 1 in use, 2 in use with its sound playing
};

extern volatile u32 game_tick_counter;
extern u8 time_running;
extern u16 schedule_run_limit;
extern Schedule global_schedule;
extern MovingTile moving_tiles[NUM_MOVING_TILES];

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
void run_schedule(Schedule* s, u16 until);

// The slot of a tile motion (kind 0 floor, 1 ceiling): a running one of the
// same tile and kind gets a new sequence, else the free slot with the
// highest index. False when none is free.
bool tile_motion_slot(u8 x, u8 y, u8 kind, u8* slot, u8* sequence, bool silent);
// The audio layer stopped a slot's motion sound: once its motion has ended
// too (state 1), the slot becomes free.
void tile_motion_sound_stopped(u8 slot);
void reset_moving_tiles();

// The level map the schedule handlers act on: the one level map (tests
// may point it at a map of their own, or at none).
extern LevelMap* schedule_level_map;
