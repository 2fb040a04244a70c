// The critters' path finder: routes over the level's 64 x 64 tile map. A
// critter asks for a route with request_path and gets one of 16 slots; the
// requests are computed in batches (four times a second, urgent ones at
// once) by a breadth-first flood fill of at most 64 steps, and the route is
// kept in the slot as two-bit moves, stored from the goal backwards, which
// the critter then follows tile by tile. The same tile tests say which
// steps a walker can take: side heights of sloped and diagonal tiles,
// headroom, a step up of at most one height unit and locked doors.
//
// Usage:
//   u8 slot = request_path(path_tile(x0, y0), path_tile(x1, y1), 0, z, false);
//   compute_pending_paths(false);           // from the critter pass
//   if (path_steps(slot) > 0) { u8 move = path_move(slot, path_steps(slot) - 1); ... }
//   free_path_slot(slot);
#pragma once
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define PATH_MAX_STEPS 64
#define PATH_NO_SLOT 0xFF
// Steps of a slot still waiting for the regular or the urgent pass.
#define PATH_WAITING -1
#define PATH_WAITING_URGENT -2

// Moves: 0 y + 1, 1 x + 1, 2 y - 1, 3 x - 1. A tile side is numbered by the
// move that leaves the tile through it.
enum PathMove
{
    PATH_MOVE_NORTH = 0,
    PATH_MOVE_EAST = 1,
    PATH_MOVE_SOUTH = 2,
    PATH_MOVE_WEST = 3
};

// The slots as the level archive keeps them: position (x | y << 16, the
// follower's current route tile), goal, then goal z, start z, steps, taken
// and 16 bytes of moves in data.
extern PathRequest path_requests[NUM_PATH_SLOTS];
extern u16 path_busy_mask;
extern u32 path_next_time;
// Set by an urgent request; the critter pass computes them when it ends.
extern u8 path_requests_pending;
// Per tile: bit 7 reached, bits 5-6 the move that reached it, bits 0-4 the
// walker's height there.
extern u8 path_visit_map[MAP_TILES];

inline u32 path_tile(i32 x, i32 y)
{
    return (u32)(x & 0xFFFF) | (u32)(y & 0xFFFF) << 16;
}

// Slot 0..15, or 255 when every slot is busy or start equals goal.
u8 request_path(u32 start, u32 goal, u8 goal_z, u8 start_z, bool urgent);
i32 compute_pending_paths(bool urgent_only);
// 0, or 6 for a slot above 15.
i32 free_path_slot(u8 slot);
void compute_path(u8 slot);
void reset_path_slots();

// Fields of a slot.
i8 path_steps(u8 slot);
void path_set_steps(u8 slot, i8 steps);
i8 path_taken(u8 slot);
void path_set_taken(u8 slot, i8 taken);
u8 path_start_z(u8 slot);
u8 path_goal_z(u8 slot);
u32 path_position(u8 slot);
void path_set_position(u8 slot, u32 tile);
u32 path_goal(u8 slot);
// Move k, counted from the goal end (the first move to make is steps - 1).
u8 path_move(u8 slot, i32 k);
// The tile one move away.
u32 path_apply_move(u32 tile, u8 move);

// Height of a tile's side (floor, or the ceiling's underside), -1 for a
// wall side.
i32 tile_side_height(const MapTile* tile, i32 side, bool floor);
// Whether a walker at height h on tile c may step in direction dir onto the
// neighbour f; *reached gets its height there.
bool path_step_allowed(u32 c, u32 f, i32 dir, i32 h, i32* reached);
// The door on a side of a tile (0 none) and whether it lets walkers pass.
bool tile_door_state(u32 tile, i32 side, ObjID* door);
