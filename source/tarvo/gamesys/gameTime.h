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
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/common/ztypes.h"

#define GLOBAL_SCHEDULE_CAPACITY 64
#define NUM_MOVING_TILES 16

struct MovingTile
{
    u8 x;
    u8 y;
    u8 kind_seq; // bit 0 ceiling, bits 1-7 the sequence number
    u8 state;    // 0 free, 1 in use, 2 in use with its sound playing
};

extern Schedule global_schedule;
extern MovingTile moving_tiles[NUM_MOVING_TILES];

void run_schedule(Schedule* s, u16 until);

// The slot of a tile motion (kind 0 floor, 1 ceiling): a running one of the
// same tile and kind gets a new sequence, else the free slot with the
// highest index. False when none is free.
bool tile_motion_slot(u8 x, u8 y, u8 kind, u8* slot, u8* sequence, bool silent);
// The audio layer stopped a slot's motion sound: once its motion has ended
// too (state 1), the slot becomes free.
void tile_motion_sound_stopped(u8 slot);
void reset_moving_tiles();
