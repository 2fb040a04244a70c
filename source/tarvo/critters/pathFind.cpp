/*
 * Route requests pass through a slot in stages: request_path claims one and leaves a negative step
 * count as its waiting mark, and compute_pending_paths finds that mark and runs compute_path. That
 * floods outward from the start one generation at a time, then walks back from the goal to write
 * the moves. Each candidate step is judged by path_step_allowed, which combines side heights,
 * headroom and doors. The visit map and the frontier lists are shared by all slots, so searches
 * must run one after another. A finished slot stays busy until free_path_slot or reset_path_slots
 * releases it.
 */
#include "source/tarvo/critters/pathFind.h"

#include <cstring>

#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/objects/scheduleQueue.h"

PathRequest path_requests[NUM_PATH_SLOTS];
u16 path_busy_mask = 0;
u32 path_next_time = 0;
u8 path_requests_pending = 0;
u8 path_visit_map[MAP_TILES];

namespace
{
// Byte offsets in a slot's data.
enum
{
    kGoalZ = 0,
    kStartZ = 1,
    kSteps = 2,
    kTaken = 3,
    kMoves = 4
};

// Frontier lists hold a whole generation: on an open map one generation
// can reach far more tiles than the 64 a fixed list would hold.
u16 s_frontier[2][MAP_TILES];
// A tile is marked visited as soon as it enters a list, so it enters only once per search and
// MAP_TILES entries suffice.
i32 s_frontier_count[2];

i32 TileX(u32 t)
{
    return (i32)(t & 0xFFFF);
}
i32 TileY(u32 t)
{
    return (i32)(t >> 16);
}

// TileX and TileY never return negatives: a step west from x = 0 comes back as 65535, and it is
// the upper bound that rejects it.
bool OnMap(i32 x, i32 y)
{
    return x >= 0 && y >= 0 && x < MAP_SIZE && y < MAP_SIZE;
}

// Four moves share a byte, lowest bits first: k = 5 goes to the second move byte at shift 2. The
// old two bits are cleared first, so a slot can be rewritten.
void SetMove(u8 slot, i32 k, u8 move)
{
    u8& b = path_requests[slot].data[kMoves + (k >> 2)];
    const i32 shift = 2 * (k & 3);
    b = (u8)((b & ~(3 << shift)) | (move & 3) << shift);
}

bool TypeRefreshesTile(const ObjRecord& o)
{
    return (obj_common_props[obj_type_index(o)].flags & PROP_FLAG_REFRESH_TILE) != 0;
}

// Objects a walker can stand on raise the height it has on their tile.
i32 StandHeight(i32 x, i32 y, i32 h)
{
    // Object z is eight times finer than tile heights, hence the shift by 3: z 40 compares as
    // height 5. The highest qualifying object wins, and none lowers h.
    for (ObjRefID r = level_tile(x, y)->first_ref; r > 0 && r < NUM_REF_OBJECTS; r = obj_refs[r].next_in_tile)
    {
        const ObjRecord& o = objs[obj_refs[r].obj];
        if (!o.active || !TypeRefreshesTile(o))
            continue;
        const u8 kind = obj_common_props[obj_type_index(o)].physics_a;
        if ((kind == 3 || kind == 11 || kind == 12) && (o.loc.z >> 3) > h)
            h = o.loc.z >> 3;
    }
    return h;
}

// Reads the list cur and fills the other one, so the caller must flip cur afterwards. Returns true
// as soon as the goal is marked, leaving the rest of the generation unexplored.
bool ExpandGeneration(u8 slot, i32 cur, u32 goal)
{
    const i32 next = cur ^ 1;
    s_frontier_count[next] = 0;
    for (i32 i = 0; i < s_frontier_count[cur]; i++)
    {
        const u16 code = s_frontier[cur][i];
        const u32 c = path_tile(code & 0xFF, code >> 8);
        const i32 h = path_visit_map[(code >> 8) * MAP_SIZE + (code & 0xFF)] & 0x1F;
        for (i32 j = 0; j < 4; j++)
        {
            const u32 f = path_apply_move(c, (u8)j);
            const i32 fx = TileX(f), fy = TileY(f);
            if (!OnMap(fx, fy))
                continue;
            u8& visit = path_visit_map[fy * MAP_SIZE + fx];
            // A solid tile refuses every step into it: one look at its kind
            // spares the step rule's side heights and object walk.
            i32 reached = 0;
            if ((visit & 0x80) || level_tiles[fy * MAP_SIZE + fx].kind == 0 ||
                !path_step_allowed(c, f, j, h, &reached))
                continue;
            // The first arrival fixes both move and height; later arrivals are refused by bit 7,
            // even at another height. Value 4 | j puts the reached bit directly above the move.
            visit = (u8)((4 | j) << 5 | (reached & 0x1F));
            s_frontier[next][s_frontier_count[next]++] = (u16)(fx | fy << 8);
            if (f == goal)
                return true;
        }
    }
    (void)slot;
    return false;
}
} // namespace

void reset_path_slots()
{
    std::memset(path_requests, 0, sizeof path_requests);
    path_busy_mask = 0;
    path_next_time = 0;
    path_requests_pending = 0;
}

// The signed cast matters: the waiting marks are stored as bytes 0xFF and 0xFE and must read back
// as -1 and -2.
i8 path_steps(u8 slot)
{
    return (i8)path_requests[slot].data[kSteps];
}
void path_set_steps(u8 slot, i8 steps)
{
    path_requests[slot].data[kSteps] = (u8)steps;
}
i8 path_taken(u8 slot)
{
    return (i8)path_requests[slot].data[kTaken];
}
void path_set_taken(u8 slot, i8 taken)
{
    path_requests[slot].data[kTaken] = (u8)taken;
}
u8 path_start_z(u8 slot)
{
    return path_requests[slot].data[kStartZ];
}
u8 path_goal_z(u8 slot)
{
    return path_requests[slot].data[kGoalZ];
}
u32 path_position(u8 slot)
{
    return path_tile(path_requests[slot].start_x, path_requests[slot].start_y);
}
void path_set_position(u8 slot, u32 tile)
{
    path_requests[slot].start_x = (u16)TileX(tile);
    path_requests[slot].start_y = (u16)TileY(tile);
}
u32 path_goal(u8 slot)
{
    return path_tile(path_requests[slot].goal_x, path_requests[slot].goal_y);
}
u8 path_move(u8 slot, i32 k)
{
    // The & 15 keeps the index inside the 16 move bytes, so even k = -1, from a slot with zero
    // steps, reads within the slot.
    return (u8)(path_requests[slot].data[kMoves + ((k >> 2) & 15)] >> (2 * (k & 3)) & 3);
}

u32 path_apply_move(u32 tile, u8 move)
{
    i32 x = TileX(tile), y = TileY(tile);
    switch (move & 3)
    {
        case PATH_MOVE_NORTH:
            y++;
            break;
        case PATH_MOVE_EAST:
            x++;
            break;
        case PATH_MOVE_SOUTH:
            y--;
            break;
        default:
            x--;
            break;
    }
    return path_tile(x, y);
}

// Takes the lowest free slot and only queues the work; the step count stays negative until a pass
// computes it.
u8 request_path(u32 start, u32 goal, u8 goal_z, u8 start_z, bool urgent)
{
    if (start == goal)
        return PATH_NO_SLOT;
    for (u8 slot = 0; slot < NUM_PATH_SLOTS; slot++)
    {
        if (path_busy_mask & (1u << slot))
            continue;
        path_busy_mask |= (u16)(1u << slot);
        PathRequest& r = path_requests[slot];
        std::memset(&r, 0, sizeof r);
        path_set_position(slot, start);
        r.goal_x = (u16)TileX(goal);
        r.goal_y = (u16)TileY(goal);
        r.data[kGoalZ] = goal_z;
        r.data[kStartZ] = start_z;
        path_set_steps(slot, urgent ? PATH_WAITING_URGENT : PATH_WAITING);
        path_set_taken(slot, -1);
        if (urgent)
            path_requests_pending = 1;
        return slot;
    }
    return PATH_NO_SLOT;
}

i32 free_path_slot(u8 slot)
{
    // PATH_NO_SLOT fails this test too, so a failed request can be handed back without touching
    // any slot.
    if (slot >= NUM_PATH_SLOTS)
        return 6;
    std::memset(&path_requests[slot], 0, sizeof path_requests[slot]);
    path_busy_mask &= (u16) ~(1u << slot);
    return 0;
}

// The regular pass is limited by game time and also takes urgent slots; the urgent pass ignores
// the timer and leaves regular requests waiting.
i32 compute_pending_paths(bool urgent_only)
{
    const u32 now = player_state.game_time;
    if (!urgent_only && now <= path_next_time)
        return 0;
    for (u8 slot = 0; slot < NUM_PATH_SLOTS; slot++)
    {
        if (!(path_busy_mask & (1u << slot)))
            continue;
        const i8 steps = path_steps(slot);
        if (steps == PATH_WAITING_URGENT || (!urgent_only && steps == PATH_WAITING))
            compute_path(slot);
    }
    if (urgent_only)
        path_requests_pending = 0;
    else
        path_next_time = now + 70;
    return 0;
}

// Leaves the step count at 0 when an end is off the map or no route fits the limit, so a caller
// can tell failure from a request still waiting.
void compute_path(u8 slot)
{
    std::memset(path_visit_map, 0, sizeof path_visit_map);
    const u32 start = path_position(slot), goal = path_goal(slot);
    const i32 sx = TileX(start), sy = TileY(start);
    path_set_steps(slot, 0);
    if (!OnMap(sx, sy) || !OnMap(TileX(goal), TileY(goal)))
        return;
    s_frontier[0][0] = (u16)(sx | sy << 8);
    s_frontier_count[0] = 1;
    s_frontier_count[1] = 0;
    // The start is marked reached so that the flood cannot re-enter it and overwrite its height.
    path_visit_map[sy * MAP_SIZE + sx] = (u8)(0x80 | ((path_start_z(slot) >> 3) & 0x1F));
    i32 cur = 0;
    bool found = false;
    for (i32 gen = 0; gen < PATH_MAX_STEPS && !found; gen++)
    {
        found = ExpandGeneration(slot, cur, goal);
        // An empty new generation means everything reachable has been seen, so further rounds
        // would add nothing.
        if (!found && s_frontier_count[cur ^ 1] == 0)
            return;
        cur ^= 1;
    }
    if (!found)
        return;
    u32 pos = goal;
    i32 r = 0;
    // On open floor from (10,10) to (12,11), the walk back stores east, east, north and counts 3
    // steps; the follower begins with move 2, north.
    while (pos != start && r < PATH_MAX_STEPS)
    {
        const u8 move = (u8)(path_visit_map[TileY(pos) * MAP_SIZE + TileX(pos)] >> 5 & 3);
        SetMove(slot, r++, move);
        // Flipping bit 1 reverses a direction: 0 and 2 swap, as do 1 and 3.
        pos = path_apply_move(pos, (u8)(move ^ 2)); // back against the move
    }
    path_set_steps(slot, (i8)r);
}

// Diagonal kinds 2 to 5 are open on two adjoining sides and walls on the others. For a slope of
// kind 7 with floor 4 and slope 3, side 1 gives 7, side 3 gives 4, and sides 0 and 2 give 5, as
// the half is rounded down.
i32 tile_side_height(const MapTile* t, i32 side, bool floor)
{
    const i32 v = floor ? (t->floor & 0x1F) : 32 - (t->ceiling & 0x1F);
    const i32 s = t->slope;
    switch (t->kind)
    {
        case 0:
            return -1;
        case 1:
            return v;
        case 2:
            return side == 0 || side == 3 ? v : -1;
        case 3:
            return side == 0 || side == 1 ? v : -1;
        case 4:
            return side == 1 || side == 2 ? v : -1;
        case 5:
            return side == 2 || side == 3 ? v : -1;
        case 6:
        case 7:
        case 8:
        case 9:
        {
            // The high side faces the kind's direction, the low side the
            // opposite one, the two others lie half way.
            const i32 high = t->kind - 6;
            if (side == high)
                return v + s;
            if (side == ((high + 2) & 3))
                return v;
            return v + s / 2;
        }
        default:
            return v;
    }
}

bool path_step_allowed(u32 c, u32 f, i32 dir, i32 h, i32* reached)
{
    const i32 fx = TileX(f), fy = TileY(f);
    const MapTile* ft = level_tile(fx, fy);
    if (!ft)
        return false;
    // The walker enters f through the side facing back to c: moving east (1) enters by side 3.
    const i32 s = (dir + 2) & 3;
    const i32 floor = tile_side_height(ft, s, true);
    const i32 ceiling = tile_side_height(ft, s, false);
    if (floor < 0 || ceiling < 0)
        return false;
    // At h = 5 a floor of 6 passes and 7 is refused, while the ceiling must be at least 6. Drops
    // of any depth are accepted.
    if (ceiling < h + 1 || floor > h + 1)
        return false;
    *reached = StandHeight(fx, fy, ft->floor & 0x1F);
    ObjID door = 0;
    // A door between two tiles may belong to either one. One found on c's side decides alone;
    // otherwise f's facing side is checked.
    const bool passable = tile_door_state(c, dir, &door);
    if (door)
        return passable;
    return tile_door_state(f, s, &door);
}

bool tile_door_state(u32 tile, i32 side, ObjID* door)
{
    *door = 0;
    const MapTile* t = level_tile(TileX(tile), TileY(tile));
    if (!t)
        return true;
    for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS; r = obj_refs[r].next_in_tile)
    {
        const ObjID id = obj_refs[r].obj;
        const ObjRecord& o = objs[id];
        if (!o.active || o.obj_class != 10)
            continue;
        // The low byte of a position is the place within the tile, with 128 as its middle. A door
        // exactly there counts for both opposite sides its heading allows.
        const u8 fx = (u8)o.loc.x, fy = (u8)o.loc.y;
        const bool across_x = (o.loc.heading & 0x40) != 0;
        bool on_side = false;
        switch (side)
        {
            case 0:
                on_side = fy >= 128 && !across_x;
                break;
            case 1:
                on_side = fx >= 128 && across_x;
                break;
            case 2:
                on_side = fy <= 128 && !across_x;
                break;
            default:
                on_side = fx <= 128 && across_x;
                break;
        }
        if (on_side)
            *door = id;
    }
    if (!*door)
        return true;
    const ObjRecord& d = objs[*door];
    // A frame above 2 lets walkers through without looking at the lock.
    if (d.frame > 2 || !TypeRefreshesTile(d))
        return true;
    const Class10Record* rec = (const Class10Record*)obj_class_record(*door);
    const bool locked =
        rec->w6 != 0 && tarvo::Systems().GetQuestValue((u16)(0x2000 | (rec->w6 & 0xFFF))) != 0;
    // A closed door that is not locked still counts as passable, so routes may lead through it.
    return !(locked || rec->b8[2] != 0);
}

// A removed critter gives its slot back.
