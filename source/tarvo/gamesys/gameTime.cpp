/*
 * Runs timed events and keeps the table of moving tiles. run_schedule takes due events off the top
 * of a heap in time order and sends each through k_handlers to the handler for its type, which
 * acts on objects, tiles or the player and may put a follow-up back through Reschedule. Tile
 * motions also share moving_tiles: tile_motion_slot claims a slot and hands out a sequence number,
 * and TileMotionStep compares that number so that an event of a superseded motion does nothing.
 */
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/objectStoreHooks.h"

#include <cstdlib>
#include <cstring>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/libraries/dstruct/dsalloc.h"
#include "source/libraries/dstruct/pqueue.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/worldPasses.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/viewVisibility.h"

Schedule global_schedule = {};
MovingTile moving_tiles[NUM_MOVING_TILES] = {};

namespace
{
PlayerRecord* Player()
{
    return classic_player();
}

u16 Word(const ScheduleEvent& e, int at)
{
    return (u16)(e.data[at] | e.data[at + 1] << 8);
}

// Follow-ups are only inserted while time runs, and never before the point
// the running schedule has reached (they would run in the same pass).
void Reschedule(Schedule* s, const ScheduleEvent& e)
{
    if (!time_running)
        return;
    // A limit of 0 means no run is in progress. An event due exactly at the limit may go in,
    // because run_schedule stops there and leaves it for the next run.
    if (schedule_run_limit != 0 && schedule_time_diff(e.time, schedule_run_limit) < 0)
        return;
    schedule_insert(s, &e);
}

void ObjectExpire(Schedule*, const ScheduleEvent& e)
{
    const ObjID id = (ObjID)Word(e, 0);
    if (destroyed_obj_queued(id))
        return;
    const u8 stamp = tarvo::ObjectsInterface().ObjectExpireStamp(id);
    // Byte 2 of the event must equal the object's present stamp, so an event left over from an
    // earlier stamp does nothing; a stamp of 0 means no expiry.
    if (stamp == 0 || stamp != e.data[2])
        return;
    if (tarvo::ObjectsInterface().ObjectTypeFlags(id) & 0x4)
        append_destroyed_object(id);
    else if (ObjRecord* o = active_object_record(id))
        phys_unlink_body(o->ph);
}

// The fixture 9/1/4: each use counts a blast; from the fourth on it also
// advances the quest and triggers the fixture's target.
void CountedBlast(ObjID fixture, ObjRecord* o)
{
    PlayerRecord* p = Player();
    set_view_effect(0xA003, 0x4004, 2, 560);
    const i16 before = p->quest_vars[2];
    p->quest_vars[2]++;
    // With its type moved on from 4 to 5 the fixture no longer passes the test in ObjectTimer, so
    // a second timer event does not count it again.
    o->type++;
    if (before > 2)
    {
        p->quest_vars[9]++;
        p->quest_bits[153 / 8] |= (u8)(1 << (153 % 8));
        trigger_object(fixture_target(fixture, 0));
    }
    const ObjID named = fixture_target(fixture, 1);
    const ObjID centre = named ? named : fixture;
    ObjRecord* c = active_object_record(centre);
    if (!c)
        return;
    ObjLoc loc = c->loc;
    const i32 shift = 13 - (schedule_level_map ? schedule_level_map->header[4] : 3);
    // Raises the centre by 0x1000 in the finer height scale. With header[4] at 3 the shift is 10,
    // and 0x1000 >> 10 adds 4 to z.
    loc.z = (u8)((((i32)loc.z << shift) + 0x1000) >> shift);
    if (named)
    {
        append_destroyed_object(named);
        flush_destroyed_objects();
    }
    tarvo::ObjectsInterface().GrenadeExplode(&loc, centre, 13);
    set_view_effect(0x3, 0x4, -1, 560);
    play_sound_effect(44, 1, fixture, 0, 0);
    tarvo::Mfds().SetSlotFunction(16, 1, 0, 2, 1);
}

void ObjectTimer(Schedule*, const ScheduleEvent& e)
{
    const ObjID id = (ObjID)Word(e, 0);
    ObjRecord* o = active_object_record(id);
    if (!o)
        return;
    if (o->obj_class == 10)
    {
        u16 flags = 0;
        u8 auto_close = 0xFF;
        door_state(id, &flags, &auto_close);
        // The event's second word must match the top two bits of the door's flags, so a timer set
        // under another value is ignored. A door at frame 0 or in motion is left alone, as is one
        // whose auto_close is still 0xFF.
        if (Word(e, 2) == (flags >> 14) && o->frame != 0 && !object_animating_dir(id, 1) &&
            auto_close != 0xFF)
            use_object(id, 0, 0);
    }
    else if (o->obj_class == 9 && o->subclass == 1 && o->type == 4)
        CountedBlast(id, o);
}

void DelayedTrigger(Schedule*, const ScheduleEvent& e)
{
    trigger_object((ObjID)Word(e, 0));
    const u16 trap = Word(e, 2);
    if (trap != 0xFFFF)
        activate_trap((ObjID)trap, 0);
}

// Applies half of the amount now and books the rest for later: 10 arrives as 5, 3, 1 and 1.
// Rounding away from zero makes an amount of 1 its own half, which ends the chain; plain division
// would give 0 and book the same event again and again.
void StatChange(Schedule* s, const ScheduleEvent& e)
{
    const i32 amount = (i8)e.data[0];
    // Half, rounded away from zero.
    const i32 half = amount >= 0 ? (amount + 1) / 2 : -((-amount + 1) / 2);
    change_player_status(e.data[1], (i8)half);
    if (half == amount)
        return;
    ScheduleEvent next = e;
    next.data[0] = (u8)(i8)(amount - half);
    next.time = (u16)(e.time + e.data[2]);
    Reschedule(s, next);
}

struct RideFloor
{
    i32 old_floor;
    i32 new_floor;
    i32 x, y;
};

void RideOne(ObjID id, void* user)
{
    const RideFloor& r = *static_cast<const RideFloor*>(user);
    ObjRecord* o = active_object_record(id);
    if (!o)
        return;
    const i32 rest = object_rest_height(id, r.old_floor);
    // Only what rests within 3 height units of its place on the old floor goes along; objects
    // higher up stay where they are.
    if (std::abs((i32)o->loc.z - rest) >= 4)
        return;
    PlayerRecord* p = Player();
    if (id == (ObjID)p->player_obj)
        tarvo::ObjectsInterface().PlayerRideFloor();
    else if (object_rides_floor(id))
    {
        ObjLoc loc = o->loc;
        loc.z = (u8)object_rest_height(id, r.new_floor);
        move_object_to(id, &loc, true, 0, 0, 0);
    }
}

void TileMotionStep(Schedule*, const ScheduleEvent& e)
{
    const u8 slot = e.data[0] & (NUM_MOVING_TILES - 1);
    MovingTile& m = moving_tiles[slot];
    if ((m.kind_seq >> 1) != e.data[1])
        return;
    LevelMap* map = schedule_level_map;
    if (!map || !map->tiles)
        return;
    i8 steps = (i8)e.data[2];
    // The sign of the step count gives the direction and its size the events still to run: 3
    // raises the surface by one unit in each of three events, -2 lowers it twice.
    const i32 dir = steps < 1 ? -1 : 1;
    MapTile& tile = map->tiles[m.y * MAP_SIZE + m.x];
    // The low five bits are the height. The top three are kept, since apply_tile_hazards reads bit
    // 7 as the tile's hazard mark.
    if (e.type == SCHED_CEILING_MOTION)
        tile.ceiling = (u8)((tile.ceiling & 0xE0) | ((tile.ceiling + dir) & 0x1F));
    else
    {
        RideFloor r = {tile.floor & 0x1F, (tile.floor + dir) & 0x1F, m.x, m.y};
        for_each_object_on_tile(m.x, m.y, &RideOne, &r);
        tile.floor = (u8)((tile.floor & 0xE0) | r.new_floor);
    }
    steps = (i8)(steps - dir);
    if (steps == 0)
        m.state--;
    else
    {
        ScheduleEvent next = e;
        next.data[2] = (u8)steps;
        next.time = schedule_time_at(84);
        Reschedule(&map->schedule, next);
    }
    invalidate_tile_render_cache(m.x, m.y, m.x, m.y);
}

void LanternCheck(Schedule*, const ScheduleEvent&)
{
    PlayerRecord* p = Player();
    if (tarvo::Interface().LanternActive())
    {
        tarvo::Interface().LanternApplyLight(0);
        p->hud_flags |= 0x10;
        tarvo::Mfds().SetSlotFunction(7, 1, 0, 2, 0);
    }
    else
    {
        p->hud_flags &= ~0x10u;
        game_request_flags |= 0x8;
    }
}

void TargetMfd(Schedule*, const ScheduleEvent&)
{
    PlayerRecord* p = Player();
    for (int mfd = 0; mfd < 2; ++mfd)
    {
        const u8 slot = p->mfd_current_slot[mfd];
        if (slot < 7 && p->mfd_slot_func[slot] == 17)
        {
            update_target_mfd(1);
            return;
        }
    }
}

void DeliverMessage(Schedule*, const ScheduleEvent& e)
{
    tarvo::Interface().EmailDeliver(Word(e, 0), 1);
}

void Nothing(Schedule*, const ScheduleEvent&) {}

typedef void (*ScheduleHandler)(Schedule*, const ScheduleEvent&);
// Indexed by event type, so the order must follow the SCHED_ numbers. Floor and ceiling motions
// share TileMotionStep, which tells them apart by e.type.
const ScheduleHandler k_handlers[NUM_SCHEDULE_TYPES] = {
    Nothing,        ObjectExpire,   Nothing,      ObjectTimer, DelayedTrigger, StatChange,
    TileMotionStep, TileMotionStep, LanternCheck, TargetMfd,   DeliverMessage};
} // namespace

void run_schedule(Schedule* s, u16 until)
{
    schedule_run_limit = until;
    while (s->count > 0)
    {
        const ScheduleEvent top = s->storage[0];
        if (schedule_time_diff(top.time, until) >= 0)
            break;
        if (top.type < NUM_SCHEDULE_TYPES)
            k_handlers[top.type](s, top);
        // A handler may have emptied the schedule, as switch_off_timed_effects does; there is then
        // nothing to take off.
        if (s->count == 0)
            break;
        // The top is still the event just handled: follow-ups are later.
        ScheduleEvent gone;
        // The cast passes the schedule off as a PQueue, so the two layouts must continue to agree.
        pqueue_extract(reinterpret_cast<PQueue*>(s), &gone);
    }
    schedule_run_limit = 0;
}

bool tile_motion_slot(u8 x, u8 y, u8 kind, u8* slot, u8* sequence, bool silent)
{
    for (int i = 0; i < NUM_MOVING_TILES; ++i)
    {
        MovingTile& m = moving_tiles[i];
        if (m.state != 0 && m.x == x && m.y == y && (m.kind_seq & 1) == (kind & 1))
        {
            // Six bits, so 63 is followed by 0: kind_seq 0x7F, a ceiling at 63, becomes 0x01. The
            // new number cuts off events still queued for the old motion.
            const u8 seq = (u8)(((m.kind_seq >> 1) + 1) & 63);
            m.kind_seq = (u8)((m.kind_seq & 1) | seq << 1);
            *slot = (u8)i;
            *sequence = seq;
            return true;
        }
    }
    for (int i = NUM_MOVING_TILES - 1; i >= 0; --i)
    {
        MovingTile& m = moving_tiles[i];
        if (m.state != 0)
            continue;
        m.x = x;
        m.y = y;
        m.kind_seq = kind & 1;
        // State 2 before the start: the effect's first pan and volume pass
        // ends a position sound whose tile slot is in state 1.
        m.state = 2;
        // With no sound there is no stop to wait for, so state 1 lets the motion's last step free
        // the slot by itself.
        if (silent || play_sound_effect(15, -1, 0, x * 256, y * 256) < 0)
            m.state = 1;
        *slot = (u8)i;
        *sequence = 0;
        return true;
    }
    return false;
}

void tile_motion_sound_stopped(u8 slot)
{
    if (slot < NUM_MOVING_TILES && moving_tiles[slot].state == 1)
        moving_tiles[slot].state = 0;
}

void reset_moving_tiles()
{
    std::memset(moving_tiles, 0, sizeof moving_tiles);
}
