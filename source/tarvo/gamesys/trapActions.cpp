/*
 * Carries out what traps and triggers do to the level, the player and the view. The table near the
 * end maps an action number to a function taking four 32-bit operand words; most operands go
 * through V, so a level can store a quest reference in place of a number. Actions answer 0 when
 * done and mostly 6 when an object or level they need is absent. The firing trap is
 * current_trap_object, which must be set beforehand: it anchors areas, and several actions write
 * progress back into its operands for the next firing. Delayed work becomes schedule events, timed
 * in game time divided by 16.
 */
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/objectStoreHooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/tarvo/core/vdInterpolation.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/screenEffect.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/objectArt.h"

// Shared state of the view effects: trap_view_effect and set_view_effect start the timers here,
// together with bits in render_extra_flags.
TrapViewEffects trap_view_effects = {};
// Rewritten by each TrapCutscene, so a cutscene that does not end the game also clears a flag left
// by an earlier one.
u8 game_end_flag = 0;
// Set by TrapTeleport after it has changed level and placed the player; a teleport within the
// level leaves the old value.
ObjLoc level_change_destination = {};

namespace
{
const u32 kTrapMessages = 0x867;

// The cast drops the upper half, so packed operands can be passed as they are for their low half
// and shifted by 16 for their high half. The result is unsigned; callers that expect negative
// values cast it to i16.
u16 V(u32 op)
{
    return get_quest_value((u16)op);
}

// Object 0 means "no object" and is refused along with ids past the table, so the range test must
// come before the array access.
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// What an action on an object answers when there is nothing to act on: 0
// for no object named, 6 for one no longer in the world; -1 to go on.
i32 ObjectRefusal(ObjID obj)
{
    if (obj == 0)
        return 0;
    return Active(obj) ? -1 : 6;
}

// Keeps tile coordinates within 0 to MAP_SIZE - 1, so that operands from level data and areas
// reaching over the map's edge still index real tiles.
i32 Clip(i32 v)
{
    return v < 0 ? 0 : (v >= MAP_SIZE ? MAP_SIZE - 1 : v);
}

u32 Now()
{
    return player->game_time;
}

ObjID PlayerObj()
{
    return (ObjID)player->player_obj;
}

// Prefers the map that schedule_level_map points to and falls back to the one level map. The
// result is null while that map's schedule has no storage.
Schedule* LevelSchedule()
{
    LevelMap* m = schedule_level_map ? schedule_level_map : &level_map;
    return m->schedule.storage ? &m->schedule : nullptr;
}

// Message m is paired with audio log m + 359, which plays outside cyberspace only. Setting
// trap_message_shown tells the code that fired the trap that the message line has been used.
void ShowMessage(u32 m)
{
    char text[256];
    get_string_by_ref(RES_REF(kTrapMessages, m), text, sizeof text);
    tarvo::Interface().ShowMessageLine(text);
    if (!level_map.cyberspace)
        audiolog_play((int)(m + 359));
    trap_message_shown = 1;
}

// The event data holds two 16-bit values, low byte first: a in bytes 0 and 1, b in bytes 2 and 3.
// A value of -1 is stored as 0xFF 0xFF.
void InsertLevelEvent(u16 time, u16 type, i16 a, i16 b)
{
    ScheduleEvent e = {time, type, {(u8)a, (u8)((u16)a >> 8), (u8)b, (u8)((u16)b >> 8)}};
    trap_schedule_insert(LevelSchedule(), e);
}

// The rectangle between two objects' tiles, corners included.
bool ObjectRect(ObjID a, ObjID b, i32* x0, i32* y0, i32* x1, i32* y1)
{
    if (!Active(a) || !Active(b))
        return false;
    // Locations are 8.8 fixed point, with the tile in the high byte: an x of 0x0C40 lies in tile
    // 12. Taking the minimum and maximum lets the two objects mark either pair of opposite
    // corners.
    const i32 ax = objs[a].loc.x >> 8, ay = objs[a].loc.y >> 8;
    const i32 bx = objs[b].loc.x >> 8, by = objs[b].loc.y >> 8;
    *x0 = Clip(std::min(ax, bx));
    *x1 = Clip(std::max(ax, bx));
    *y0 = Clip(std::min(ay, by));
    *y1 = Clip(std::max(ay, by));
    return true;
}

// Gives the tile of the firing trap. An id out of range falls back to record 0, so the array
// access stays in bounds.
void TrapTile(i32* x, i32* y)
{
    const ObjRecord& t =
        objs[current_trap_object > 0 && current_trap_object < NUM_OBJECTS ? current_trap_object : 0];
    *x = t.loc.x >> 8;
    *y = t.loc.y >> 8;
}

// Points into the trap's own record, not at the copies passed to the action, so a write here is
// what the next firing receives. Null when current_trap_object has no trap record.
u32* TrapOperands()
{
    TrapRecordView v;
    return trap_record(current_trap_object, &v) ? v.operands : nullptr;
}

u8 CombatDifficulty()
{
    return (u8)player->quest_vars[15];
}

// The caller must have checked that id is of class 10, since its class record is cast without a
// test. Clearing follows w12 to one linked door and no further, so two doors linked to each other
// do not loop.
void ClearDoorLocks(ObjID id)
{
    Class10Record* d = (Class10Record*)obj_class_record(id);
    d->w6 = 0;
    d->b8[2] = 0;
    const ObjID linked = (ObjID)d->w12;
    if (Active(linked) && objs[linked].obj_class == 10)
    {
        Class10Record* l = (Class10Record*)obj_class_record(linked);
        l->w6 = 0;
        l->b8[2] = 0;
    }
}

// An animation word: bits 28-31 the frame count (0: the class-7 record's,
// 0 there meaning 4), bit 15 reverse, bit 16 a list flag, bits 0-14 a value.
i32 ApplyAnimationWord(ObjID obj, u32 word)
{
    i32 count = (i32)(word >> 28);
    if (count == 0 && objs[obj].obj_class == 7)
        count = ((Class7Record*)obj_class_record(obj))->w6;
    if (count == 0)
        count = 4;
    set_object_data(obj, count, -1, (i32)(word & 0x7FFF));
    remove_object_animation(obj);
    return count;
}

// Begins at frame 0 whichever way bit 15 runs the animation, unlike start_object_animation, which
// begins a reversed one at its last frame.
void StartLoop(ObjID obj, u32 word)
{
    ApplyAnimationWord(obj, word);
    objs[obj].frame = 0;
    add_object_animation(obj, true, (word & 0x8000) != 0, (word & 0x10000) != 0, 0, 0, 0, 0);
}

// ---- the actions ----

u16 TrapNothing(u32, u32, u32, u32)
{
    return 0;
}

u16 TrapTeleport(u32 op1, u32 op2, u32 op3, u32 op4)
{
    // An op4 of 0x1000 or more means "stay on this level". The archive is checked before
    // change_level because nothing has been altered yet and the action can still refuse.
    const u8 level = op4 < 0x1000 ? (u8)op4 : player->level;
    bool changed = false;
    if (level != player->level)
    {
        if (!level_archive_present(level))
        {
            zulPlatform::cApp->Warning("trap %d: level %d is not in the working archive\n",
                                       (int)current_trap_object, (int)level);
            return 6;
        }
        // The change fails only as a critical error, so a returned change
        // has happened.
        change_level(level);
        changed = true;
    }
    // The player's object is looked up after the level change, so the id and the location copied
    // below belong to the level now in place.
    const ObjID p = PlayerObj();
    if (!Active(p))
        return 6;
    ObjLoc loc = objs[p].loc;
    // Operands of 0x4000 or more leave that coordinate alone. The 128 puts the player in the
    // middle of the tile: tile 10 becomes 10 * 256 + 128 = 2688. Height is taken as a raw byte.
    if (op1 < 0x4000)
        loc.x = (u16)(Clip(V(op1)) * 256 + 128);
    if (op2 < 0x4000)
        loc.y = (u16)(Clip(V(op2)) * 256 + 128);
    if (op3 < 0x4000)
        loc.z = (u8)V(op3);
    // The viewpoint is snapped after the move because interpolation would otherwise blend from the
    // old position to the new one across the jump.
    move_object_to(p, &loc, true);
    if (vd::cInterpolation)
        vd::cInterpolation->SnapViewpoint();
    if (changed)
    {
        level_change_destination = loc;
        if (music_on && music_available)
            start_level_music();
    }
    return 0;
}

u16 TrapPlayerStats(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const ObjID p = PlayerObj();
    const i16 hurt = (i16)V(op1);
    if (hurt > 0)
        damage_object(p, 1, (u32)hurt, 0);
    // Bit 16 of op2 turns the change into healing, capped at 255 because hit points are a byte.
    // Without it the value goes to damage_object, with the operand's top byte as a signed third
    // argument.
    if (!(op2 & 0x10000))
        damage_object(p, (i16)V(op2), (u32)(i32)(i8)(op2 >> 24), 1);
    else
        player->hit_points = (u8)std::min(255, player->hit_points + (i32)V(op2));
    // Energy is a byte: a change past either end stops there.
    const i32 e = op3 < 0x10000 ? player->energy - (i32)V(op3) : player->energy + (i32)V(op3);
    // The direction comes from the operand's upper half, not from the value's sign: below 0x10000
    // op3 drains energy, otherwise it adds. With 20 energy and a V(op3) of 50 the result is 0 or
    // 70. For fatigue below, the plain form adds and the marked form subtracts.
    player->energy = (u8)std::clamp(e, 0, 255);
    if (op4 < 0x10000)
        player->fatigue += V(op4);
    else
        player->fatigue -= V(op4);
    game_request_flags |= 1;
    return 0;
}

u16 TrapCloneObject(u32 op1, u32 op2, u32 op3, u32 op4)
{
    ObjID id = (ObjID)V(op1);
    if ((op1 & 0xFFFF) == 0 || !Active(id))
        return 6;
    // A zero upper half or bit 28 asks for a copy, whose id is stored as the quest value named by
    // op1's upper half so that later actions can find it. With other upper halves the original
    // object itself is moved.
    if (op1 <= 0xFFFF || (op1 & 0x10000000))
    {
        const ObjID copy = clone_object(id);
        if (!copy)
            return 6;
        set_quest_value((u16)(op1 >> 16), copy);
        id = copy;
    }
    ObjLoc loc = objs[id].loc;
    // Replaces the tile but keeps the offset within it: moving an x of 0x0C40 to tile 5 gives
    // 0x0540. TrapTeleport, by contrast, centres the player.
    if (op2 < 0x4000)
        loc.x = (u16)(Clip(V(op2)) << 8 | (loc.x & 0xFF));
    if (op3 < 0x4000)
        loc.y = (u16)(Clip(V(op3)) << 8 | (loc.y & 0xFF));
    if (op4 < 0x4000)
        loc.z = (u8)V(op4);
    move_object_to(id, &loc, true);
    refresh_objects_around_tile(loc.x >> 8, loc.y >> 8, true);
    return 0;
}

u16 TrapSetQuest(u32 op1, u32 op2, u32 op3, u32 op4)
{
    // A reference with none of bits 12 to 15 set is taken as a quest bit; otherwise QUEST_BIT
    // itself decides between bit and variable.
    const u16 t = (u16)((op1 & 0xF000) ? op1 : (op1 | QUEST_BIT));
    if (t == (QUEST_BIT | 145))
    {
        // Quest bit 145 stands for the help setting.
        if (zulCvar* c = Cvar_Find("online_help"))
        {
            // Whatever op2 asks for, the setting goes to the low end of its range, or to 0 when it
            // has no range or a negative minimum. The early return means the quest bit itself is
            // not written and no message is shown.
            i32 v = 0;
            if (c->HasRange())
                v = std::clamp((i32)c->GetMin(), 0, std::max(0, (i32)c->GetMax()));
            c->SetInt(v);
        }
        return 0;
    }
    if (!(t & QUEST_BIT))
    {
        // The upper half of op2 picks the arithmetic and the lower half gives the right-hand side,
        // both sides signed 16-bit. The result is cut back to 16 bits: 30000 + 10000 is stored as
        // -25536. An unknown operation returns without a message.
        const i32 cur = (i16)V(t), b = (i16)V(op2);
        i32 value = cur;
        switch ((i16)(op2 >> 16))
        {
            case 0:
                value = b;
                break;
            case 1:
                value = cur + b;
                break;
            case 2:
                value = cur - b;
                break;
            case 3:
                value = cur * b;
                break;
            case 4:
                value = b ? cur / b : cur;
                break; // nothing to divide by: unchanged
            case 5:
                value = b ? cur % b : cur;
                break;
            default:
                return 0;
        }
        set_quest_value(t, (i16)value);
    }
    else
    {
        const u16 lo = (u16)op2;
        // Low values 0 and 1 pass through as they are, and larger ones are handed on as 2.
        set_quest_value(t, (i16)(lo == 0 ? 0 : lo == 1 ? 1 : 2));
        // Tested after the write, so the art is reapplied when bit 20 ends up set, whichever
        // operation set it.
        if ((t & 0xFFF) == 20 && V(t))
            apply_quest_bit_art();
    }
    // The value is read back rather than taken from op2, so the message matches the state reached:
    // op4 when it is now zero, op3 otherwise. A message number of 0 shows nothing.
    const u16 m = V(t) == 0 ? V(op4) : V(op3);
    if (m)
        ShowMessage(m);
    return 0;
}

u16 TrapCutscene(u32 op1, u32 op2, u32, u32)
{
    // A nonzero V(op2) marks this as the cutscene that ends the game. The title page and the music
    // stop are arranged before the cutscene starts.
    const u8 e = V(op2) != 0;
    if (e)
    {
        menu_state.base_page = MENU_TITLE;
        music_sequencer_stop();
    }
    start_cutscene((i8)V(op1), e);
    game_end_flag = e;
    return 0;
}

u16 TrapFireObjects(u32 op1, u32 op2, u32 op3, u32 op4)
{
    fire_trigger_spec((i32)op1);
    fire_trigger_spec((i32)op2);
    fire_trigger_spec((i32)op3);
    fire_trigger_spec((i32)op4);
    return 0;
}

u16 TrapLightRamp(u32 op1, u32 op2, u32 op3, u32 op4)
{
    i32 r = 0;
    // Bits 16 and 17 of op3 choose the halves of the light byte: neither bit means the low nibble,
    // bit 16 means the high nibble, and bit 17 alone means both. When both run, the second call's
    // result is returned.
    if (op3 & 0x30000)
        r = set_tile_light_area(false, op1, op2, (u16)op3, op4);
    if (!(op3 & 0x10000))
        r = set_tile_light_area(true, op1, op2, (u16)op3, op4);
    if (op2 & 0xFFFF)
    {
        // The operands are read afresh because set_tile_light_area may just have flipped bit 28 in
        // the record; building the new word from op2 would lose that flip.
        u32* ops = TrapOperands();
        const u32 s = (op2 >> 16) & 0xFFF;
        if (ops && s < 8)
        {
            // Stores the next step in bits 16 to 27 and schedules an event naming this trap. A
            // ramp runs through steps 0 to 8; at 8 the counter returns to 0 and nothing more is
            // scheduled, so the next firing starts the ramp the other way.
            ops[1] = (ops[1] & ~0x0FFF0000u) | (s + 1) << 16;
            InsertLevelEvent((u16)(((Now() + 17) >> 4) + 1), SCHED_DELAYED_TRIGGER, 0, current_trap_object);
        }
        else if (ops)
            ops[1] &= ~0x0FFF0000u;
    }
    return (u16)r;
}

u16 TrapMoveFloor(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const i32 x = Clip(V(op1)), y = Clip(V(op2));
    MapTile* tile = level_tile(x, y);
    const u16 t = (u16)(((Now() + 84) >> 4) + 1);
    const bool quiet = (op4 >> 16) != 0;
    bool changed = false, quiet_floor = false;
    u8 slot = 0, count = 0;
    // Heights of 256 or more mean "leave it". The event carries the signed difference as a byte,
    // not the target: from 4 to 10 gives 6, from 10 to 4 gives 0xFA, which is -6.
    const i32 h = V(op3 & 0xFFFF), floor = tile->floor & 0x1F;
    if (h < 256 && h != floor)
    {
        changed = true;
        if (tile_motion_slot((u8)x, (u8)y, 0, &slot, &count, quiet))
        {
            ScheduleEvent e = {t, SCHED_FLOOR_MOTION, {slot, count, (u8)(i8)(h - floor), 0}};
            quiet_floor = trap_schedule_insert(LevelSchedule(), e) && quiet;
        }
    }
    // Ceilings are stored as a distance down from 32, so the wanted height is turned round first:
    // a height of 20 becomes a stored 12. The quiet request is dropped here when the floor's event
    // has already been queued with it.
    const i32 raw = V(op3 >> 16), c = 32 - raw, ceiling = tile->ceiling & 0x1F;
    if (raw < 256 && c != ceiling)
    {
        changed = true;
        if (tile_motion_slot((u8)x, (u8)y, 1, &slot, &count, quiet && !quiet_floor))
        {
            ScheduleEvent e = {
                t, SCHED_CEILING_MOTION, {slot, count, (u8)(i8)(c - ceiling), (u8)(op4 >> 16)}};
            trap_schedule_insert(LevelSchedule(), e);
        }
    }
    if (changed)
        refresh_objects_around_tile(x, y, true);
    return 0;
}

u16 TrapSetTile(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const i32 x = Clip(V(op1)), y = Clip(V(op2));
    MapTile* tile = level_tile(x, y);
    bool set = false;
    // An operand of 0x4000 or more leaves its field unchanged. A new kind is also reported through
    // note_level_tile_edit, a new slope is not, and the tile's render cache is dropped for either.
    if (op3 < 0x4000)
    {
        tile->kind = (u8)V(op3);
        note_level_tile_edit();
        set = true;
    }
    if (op4 < 0x4000)
    {
        tile->slope = (u8)V(op4);
        set = true;
    }
    if (set)
        invalidate_tile_render_cache(x, y, x, y);
    refresh_objects_around_tile(x, y, true);
    return 0;
}

u16 TrapDelayedTrigger(u32 op1, u32 op2, u32 op3, u32 op4)
{
    // op3 is a gate: 0 blocks, 1 to 4095 is a count of firings left, above 0x1000 it names a quest
    // bit that must be set, and 0xFFFF upward lets the trap run unconditionally.
    const bool counter = op3 >= 1 && op3 <= 4095;
    const bool run =
        op3 >= 0xFFFF || (op3 > 0x1000 && get_quest_value((u16)(QUEST_BIT | (op3 & 0xFFF)))) || counter;
    if (!run)
        return 0;
    // The count lives in the trap's third operand: starting from 3 the trap runs three times and
    // then stays blocked at 0. It is spent even if inserting the event fails below.
    if (counter)
        if (u32* ops = TrapOperands())
            ops[2] = op3 - 1;
    // V(op2) is in tenths of a second, 28 ticks each at 280 per second. With V(op2) = 10 and a
    // game time of 1600, 1880 >> 4 is 117, plus 1 makes 118. V(op4) then adds 0 to V(op4) - 1
    // schedule units at random.
    u32 t = ((V(op2) * 28u + Now()) >> 4) + 1;
    if (const u16 spread = V(op4))
        t += (u32)crt_rand() % spread;
    ScheduleEvent e = {(u16)t, SCHED_DELAYED_TRIGGER, {}};
    const u16 target = V(op1);
    e.data[0] = (u8)target;
    e.data[1] = (u8)(target >> 8);
    e.data[2] = (u8)current_trap_object;
    e.data[3] = (u8)((u16)current_trap_object >> 8);
    return trap_schedule_insert(LevelSchedule(), e) ? 0 : 6;
}

u16 TrapSequence(u32 op1, u32 op2, u32 op3, u32 op4)
{
    u32* ops = TrapOperands();
    // op4 is the position in the sequence, kept in the trap's own record between firings. An empty
    // op3 shortens the cycle: positions run 0, 1, 0 instead of 0, 1, 2, 0. A position above 2
    // fires nothing and is reset to 0.
    const u32 c = op4;
    u32 next = 0;
    if (c <= 2)
    {
        const u32 op = c == 0 ? op1 : c == 1 ? op2 : op3;
        fire_trigger_spec((i16)V(op));
        next = c + 1;
        if (next > 2 || (next == 2 && op3 == 0))
            next = 0;
    }
    if (ops)
        ops[3] = next;
    return 0;
}

u16 TrapDestroyObjects(u32 op1, u32 op2, u32 op3, u32 op4)
{
    queue_destroy_object((u16)op1);
    queue_destroy_object((u16)op2);
    queue_destroy_object((u16)op3);
    // Unlike the object operands, which queue_destroy_object resolves, op4 is used directly as the
    // message number; zero and negative values show none.
    if ((i32)op4 > 0)
        ShowMessage(op4);
    return 0;
}

u16 TrapDeliverEmail(u32 op1, u32 op2, u32, u32)
{
    if (player->quest_vars[13] == 0)
        return 0;
    if (op2 == 0)
    {
        tarvo::Interface().EmailDeliver((u16)op1, 1);
        trap_message_shown = 1;
        return 0;
    }
    // The delay counts in steps of 256 ticks, a little under a second. The event goes on the
    // global schedule rather than the level's, and trap_message_shown is left alone since nothing
    // appears now.
    ScheduleEvent e = {
        (u16)((op2 * 256 + Now()) >> 4), SCHED_DELIVER_MESSAGE, {(u8)op1, (u8)(op1 >> 8), 0, 0}};
    trap_schedule_insert(&global_schedule, e);
    return 0;
}

u16 TrapAdjustStat(u32 op1, u32 op2, u32, u32)
{
    i32 a = V(op1);
    const u16 index = V(op2);
    // Bit 16 makes the change a loss. For indices 4 and 8 a reserve absorbs it first: a loss of 30
    // against a reserve of 10 empties the reserve and passes on -20. The limit of -128 keeps the
    // result within the signed byte change_player_status receives.
    if (op1 & 0x10000)
    {
        u16* reserve = index == 4 ? &player->trap_field_1 : index == 8 ? &player->trap_field_2 : nullptr;
        if (reserve)
        {
            if (*reserve >= a)
            {
                *reserve = (u16)(*reserve - a);
                a = 0;
            }
            else
            {
                a -= *reserve;
                *reserve = 0;
            }
        }
        a = std::max(-a, -128);
    }
    change_player_status((u8)index, (i8)a);
    return 0;
}

u16 TrapSetObjectData(u32 op1, u32 op2, u32 op3, u32 op4)
{
    // op1 packs two objects, either of which may be 0: set_object_data answers 0 for it without
    // touching anything, so one object can be set alone.
    set_object_data((ObjID)V(op1 & 0xFFFF), (i32)op2, (i32)op3, (i32)op4);
    set_object_data((ObjID)V(op1 >> 16), (i32)op2, (i32)op3, (i32)op4);
    return 0;
}

u16 TrapAnimateObjects(u32 op1, u32 op2, u32 op3, u32 op4)
{
    start_object_animation((ObjID)V(op1 & 0xFFFF), op2, op3, op4 != 0);
    start_object_animation((ObjID)V(op1 >> 16), op2, op3, op4 != 0);
    return 0;
}

// Action 19, function 1: a switch trigger toggles and swaps a texture pair
// in its tile.
void SpecialSwitch(u32 op2, u32 op3, u32 op4)
{
    const ObjID id = (ObjID)op2;
    if (!Active(id) || obj_triple(objs[id]) != TRIGGER_TRIPLE(TRIGGER_SWITCH))
        return;
    TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
    // op4 toggles the switch at 0, turns it off at 1 and on at 2; other values leave the state and
    // just bring the tile into line with it.
    if (op4 == 0)
        r->operands[3] = r->operands[3] ? 0 : 1;
    else if (op4 == 1)
        r->operands[3] = 0;
    else if (op4 == 2)
        r->operands[3] = 1;
    const u32 state = r->operands[3];
    // op3 holds the texture pair. With 0x0703, state 0 replaces texture 3 by 7 and state 1
    // replaces 7 by 3. Bits 11 to 15 of the tile's word are tried first, and bits 6 to 10 only if
    // those do not match.
    u32 from = op3 & 0x1F, to = (op3 >> 8) & 0x1F;
    if (state == 1)
        std::swap(from, to);
    const i32 x = objs[id].loc.x >> 8, y = objs[id].loc.y >> 8;
    MapTile* tile = level_tile(x, y);
    if (!tile)
        return;
    if (((tile->textures >> 11) & 0x1F) == from)
        tile->textures = (u16)((tile->textures & 0x07FF) | to << 11);
    else if (((tile->textures >> 6) & 0x1F) == from)
        tile->textures = (u16)((tile->textures & ~0x07C0) | to << 6);
    // Objects of triple 0x07020A in the tile take the switch state as their frame. Comparing o.ref
    // picks the object's main reference, so one reaching in from another tile is passed over.
    for (ObjRefID ref = tile->first_ref; ref > 0 && ref < NUM_REF_OBJECTS; ref = obj_refs[ref].next_in_tile)
    {
        ObjRecord& o = objs[obj_refs[ref].obj];
        if (o.active && obj_triple(o) == 0x07020A && o.ref == ref)
            o.frame = (u8)state;
    }
    refresh_objects_in_tile(x, y, false);
}

// What CullCritter needs, passed through the class walk's untyped pointer: the kind to remove and
// a square of range tiles either side of the centre.
struct CritterCull
{
    i32 triple, x, y, range;
};

void CullCritter(ObjID id, void* user)
{
    const CritterCull& c = *static_cast<const CritterCull*>(user);
    const ObjRecord& o = objs[id];
    if (obj_triple(o) != c.triple || o.ref <= 0)
        return;
    const ObjRef& r = obj_refs[o.ref];
    if (std::abs(r.tile_x - c.x) <= c.range && std::abs(r.tile_y - c.y) <= c.range)
        append_destroyed_object(id);
}

struct CritterRetype
{
    i32 triple;
    u32 type;
};

// Goes through the action table because ChangeType is defined further down. The upper half of the
// operand is zero there, so a critter already of the wanted type keeps it instead of toggling.
// Types of 16 and up mean removal.
void RetypeCritter(ObjID id, void* user)
{
    const CritterRetype& c = *static_cast<const CritterRetype*>(user);
    if (obj_triple(objs[id]) != c.triple)
        return;
    if (c.type < 16)
        trap_action_table[TRAP_CHANGE_TYPE]((u32)id, c.type, 0, 0);
    else
        append_destroyed_object(id);
}

// The statistics ware: hardware ware 14.
const i32 STATS_WARE = 14;

// op1 selects a sub-function and the other operands change meaning with it. Unknown numbers are
// ignored, and the answer is 0 even when the object named in op2 is unusable.
u16 TrapSpecial(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const ObjID obj = (ObjID)op2;
    switch (op1)
    {
        case 1:
            SpecialSwitch(op2, op3, op4);
            break;
        case 2:
            if (Active(obj) && objs[obj].obj_class == 7)
            {
                // Joins two quest variables into six 4-bit digits and shows one of them. With
                // variable 31 at 0x123 and variable 32 at 0x456, op3 = 1 picks digit 1 and op3 = 6
                // picks digit 6.
                const u32 digits = (u32)(u16)player->quest_vars[31] << 12 | (u16)player->quest_vars[32];
                const u32 digit = (digits >> (4 * ((6 - op3) & 7))) & 0xF;
                ((Class7Record*)obj_class_record(obj))->d8 = 0x134 + digit;
            }
            break;
        case 3:
            if (Active(obj) && objs[obj].obj_class == 9 && op3 <= 4)
            {
                Class9Record* r = (Class9Record*)obj_class_record(obj);
                // Copies a quest variable into the low half of the chosen data word, using 0 for
                // an index past the table. A negative value also fills the upper half, so -5
                // becomes 0xFFFFFFFB.
                const i16 v = op4 < NUM_QUEST_VARS ? player->quest_vars[op4] : 0;
                r->d8[op3] = (r->d8[op3] & 0xFFFF0000u) | (u16)v;
                if (v < 0)
                    r->d8[op3] |= 0xFFFF0000u;
            }
            break;
        case 4:
            if (Active(obj))
            {
                objs[obj].frame = (u8)op3;
                if (op4)
                    tarvo::Mfds().SetSlotFunction(12, 4, 0, 2, 1);
            }
            break;
        case 5:
            if (Active(obj) && objs[obj].obj_class == 10)
            {
                if (op3 < 4)
                {
                    // Frame 0, or an animation running in direction 1, counts as closed. Since
                    // trigger_object just switches the door over, op3 = 1 triggers it only when
                    // closed and 2 only when not, while 3 triggers it either way.
                    const bool closed = object_animating_dir(obj, 1) || objs[obj].frame == 0;
                    if (op3 == 3 || (op3 == 1 && closed) || (op3 == 2 && !closed))
                        trigger_object(obj);
                }
                else
                {
                    ((Class10Record*)obj_class_record(obj))->b8[3] = 0xFF;
                    remove_object_animation(obj);
                }
            }
            break;
        case 7:
            if (Active(obj))
            {
                // op3 packs the turn: bits 0 to 7 the step (0 means 16), 8 to 15 bounce instead of
                // wrap, 16 to 23 backwards, 24 to 27 the angle. op4 holds the upper limit, 0
                // meaning 255, and the lower one in its next byte.
                const u32 which = (op3 >> 24) & 0xF;
                u8* angle = which == 1   ? &objs[obj].loc.pitch
                            : which == 2 ? &objs[obj].loc.bank
                                         : &objs[obj].loc.heading;
                i32 step = (op3 & 0xFF) ? (i32)(op3 & 0xFF) : 16;
                if (op3 & 0xFF0000)
                    step = -step;
                const i32 hi = (op4 & 0xFF) ? (i32)(op4 & 0xFF) : 255, lo = (i32)((op4 >> 8) & 0xFF);
                i32 a = *angle + step;
                u32 stored = op3;
                if (!(op3 & 0xFF00))
                {
                    // Wraps within the limits; the second modulo is needed because C++ remainders
                    // of negative numbers are negative. With the default limits, 250 + 16 = 266
                    // wraps to 11. Equal limits skip this, as they would divide by zero.
                    if (hi != lo)
                        a = ((a - lo) % (hi - lo) + (hi - lo)) % (hi - lo) + lo;
                }
                else if (a >= hi || a <= lo)
                {
                    // Stops at the limit and flips bit 16 of the operand stored in the trap, so
                    // the next firing turns back the other way.
                    a = a >= hi ? hi : lo;
                    stored ^= 0x10000;
                }
                *angle = (u8)a;
                if (u32* ops = TrapOperands())
                    ops[2] = stored;
                move_object_to(obj, &objs[obj].loc, true);
            }
            break;
        case 8:
        {
            i32 x = 0, y = 0;
            TrapTile(&x, &y);
            CritterCull c = {(i32)op2, x, y, (i32)op3};
            for_each_class_object(14, &CullCritter, &c);
            break;
        }
        case 10:
        {
            TrapRecordView v;
            if (trap_record(obj, &v))
                *v.condition = op3;
            break;
        }
        case 12:
            set_tile_zone_flag(obj, op3, op4);
            break;
        case 13:
        {
            const ObjID p = PlayerObj();
            if (!Active(p))
                break;
            // Turns the heading (256 to the circle) into a 16-bit angle and accepts a quarter
            // circle. With op2 = 0 that is headings 224 to 255 and 0 to 31; an op2 of 0x4000 moves
            // the window to 32 to 95.
            const u32 a = (u32)((64 - (i32)objs[p].loc.heading) * 256) & 0xFFFF;
            if (((0x2000u - a - op2) & 0xFFFF) > 0xBFFF)
                trigger_object((ObjID)op3);
            break;
        }
        case 14:
            if (player->open_panel_obj == op2)
                update_target_mfd(1);
            break;
        case 15:
            tarvo::Interface().EmailDeliver(29, 1);
            tarvo::Interface().ReadEmailMessage(2441, 29);
            break;
        case 16:
        {
            CritterRetype c = {(i32)op2, op3};
            for_each_class_object(14, &RetypeCritter, &c);
            break;
        }
        case 9:
            start_picture_screen_effect();
            break;
        case 6:
            end_screen_takeover();
            break;
        case 11:
            // The statistics ware opens on page op2; bit 0 of its status
            // stays clear (a one-shot ware).
            if (player->hardware_version[STATS_WARE] && op2 <= 2)
                tarvo::Interface().StatsWareOpen((u8)op2);
            player->hardware_status[STATS_WARE] &= (u8)~1;
            break;
        default:
            break;
    }
    return 0;
}

u16 TrapSwapTextures(u32 op1, u32 op2, u32 op3, u32 op4)
{
    i32 x0, y0, x1, y1;
    // The area is a rectangle between two objects when the upper half resolves to one, otherwise a
    // single tile with x in bits 8 to 15 and y in bits 0 to 7.
    if (V(op1 >> 16))
    {
        if (!ObjectRect((ObjID)V(op1 & 0xFFFF), (ObjID)V(op1 >> 16), &x0, &y0, &x1, &y1))
            return 6;
    }
    else
    {
        x0 = x1 = Clip((op1 >> 8) & 0xFF);
        y0 = y1 = Clip(op1 & 0xFF);
    }
    const u32 ops[3] = {op2, op3, op4};
    const i32 shifts[3] = {11, 0, 6};
    const u16 masks[3] = {0x1F, 0x3F, 0x1F};
    for (i32 y = y0; y <= y1; y++)
        for (i32 x = x0; x <= x1; x++)
        {
            MapTile* t = level_tile(x, y);
            for (i32 k = 0; k < 3; k++)
            {
                // An operand of 0x00030007 changes value 3 to 7 in its field. A "from" of 0x1000
                // or more matches whatever is there, and a "to" of 0x1000 or more leaves the field
                // alone.
                const u32 from = ops[k] >> 16, to = ops[k] & 0xFFFF;
                const u16 cur = (u16)((t->textures >> shifts[k]) & masks[k]);
                if (to >= 0x1000 || (from < 0x1000 && from != cur))
                    continue;
                t->textures = (u16)((t->textures & ~(masks[k] << shifts[k])) | (to & masks[k]) << shifts[k]);
            }
        }
    invalidate_tile_render_cache(x0, y0, x1, y1);
    return 0;
}

struct OrdersScan
{
    i32 x0, y0, x1, y1;
    i32 filter;
    u32 op_a, op_b;
};

void OrderCritterInArea(ObjID id, void* user)
{
    const OrdersScan& s = *static_cast<const OrdersScan*>(user);
    const i32 x = objs[id].loc.x >> 8, y = objs[id].loc.y >> 8;
    if (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1)
        set_critter_orders(objs[id].specID, s.filter, s.op_a, s.op_b);
}

// Values of 0x1000 or more leave a field as it is. While quest variable 15, the combat difficulty,
// is 0, the first order may be set to 0 but not to anything else.
void SetOrdersDirect(ObjID id, u32 op_a, u32 op_b)
{
    Class14Record* c = (Class14Record*)obj_class_record(id);
    if (op_a < 0x1000 && (player->quest_vars[15] > 0 || V(op_a) == 0))
        c->b26[1] = (u8)V(op_a);
    if (op_b < 0x1000)
        c->b26[2] = (u8)V(op_b);
}

u16 TrapSetCritterOrders(u32 op1, u32 op2, u32 op3, u32 op4)
{
    if (op1 & 0x40000)
    {
        const ObjID id = (ObjID)(op1 & 0xFFFF);
        if (!Active(id) || objs[id].obj_class != 14)
            return 6;
        set_critter_orders(objs[id].specID, (i32)op1, op3, op4);
        return 0;
    }
    // op2 selects the area: 0 is the whole map, two object ids a rectangle, and an upper half
    // alone a radius in tiles around the trap.
    i32 x0 = 0, y0 = 0, x1 = MAP_SIZE - 1, y1 = MAP_SIZE - 1;
    if (op2 != 0 && (op2 & 0xFFFF) != 0)
    {
        if ((op2 >> 16) == 0 || !ObjectRect((ObjID)(op2 & 0xFFFF), (ObjID)(op2 >> 16), &x0, &y0, &x1, &y1))
            return 6;
    }
    else if (op2 != 0)
    {
        const i32 r = (i32)(op2 >> 16);
        i32 tx, ty;
        TrapTile(&tx, &ty);
        x0 = Clip(tx - r);
        x1 = Clip(tx + r);
        y0 = Clip(ty - r);
        y1 = Clip(ty + r);
    }
    // Small areas are searched through their tiles, larger ones by walking the critter class. The
    // figure uses spans, not tile counts: radius 4 gives 8 * 8 = 64 and takes the tile walk,
    // radius 5 gives 100 and does not.
    if ((x1 - x0) * (y1 - y0) < 82)
    {
        for (i32 y = y0; y <= y1; y++)
            for (i32 x = x0; x <= x1; x++)
                for (ObjRefID r = level_tile(x, y)->first_ref; r > 0 && r < NUM_REF_OBJECTS;
                     r = obj_refs[r].next_in_tile)
                {
                    // A critter may be linked into several tiles; matching its main reference
                    // makes it get its orders once.
                    const ObjID id = obj_refs[r].obj;
                    if (!Active(id) || objs[id].obj_class != 14 || objs[id].ref != r)
                        continue;
                    if (op1 & 0x80000)
                        SetOrdersDirect(id, op3, op4);
                    else
                        set_critter_orders(objs[id].specID, (i32)op1, op3, op4);
                }
        return 0;
    }
    OrdersScan s = {x0, y0, x1, y1, (i32)op1, op3, op4};
    for_each_class_object(14, &OrderCritterInArea, &s);
    return 0;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte accented letter
// adds one to the reading time, not two.
i32 Utf8Length(const char* s)
{
    i32 n = 0;
    for (; *s; s++)
        if (((u8)*s & 0xC0) != 0x80)
            n++;
    return n;
}

u16 TrapShowText(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const u32 ref = RES_REF(kTrapMessages, V(op2));
    if (op4 != 0)
    {
        char text[256];
        get_string_by_ref(ref, text, sizeof text);
        tarvo::Interface().ShowMessageLine(text);
        if (!level_map.cyberspace)
            audiolog_play((int)V(op2) + 359);
        return 0;
    }
    const i32 k = (i32)op1 >= 0 ? 0 : (i32)op1 == -1 ? 17 : 4;
    tarvo::Interface().MfdShowInfoText(PlayerObj(), k, ref, (i32)(op3 & 0xFF));
    // Longer texts stay up longer: 40 characters give (40 + 10) * 4 = 200 schedule units, or 3200
    // ticks, about 11 seconds.
    const i32 n = Utf8Length(get_string_by_ref(ref, nullptr, 0));
    ScheduleEvent e = {(u16)((n + 10) * 4 + (Now() >> 4)), SCHED_TARGET_MFD, {}};
    trap_schedule_insert(&global_schedule, e);
    return 0;
}

// The height open to a walker on a tile, for spawning.
i32 OpenHeight(const MapTile* t)
{
    // Both heights count from their own end, so what is left of 32 is the gap. Kinds 6 to 17 also
    // lose their slope, but only when bits 2 and 3 of byte 1 are both set; other cases answer 0,
    // which the spawner rejects.
    const i32 open = 32 - (t->ceiling & 0x1F) - (t->floor & 0x1F);
    if (t->kind == 1)
        return open;
    if (t->kind >= 6 && t->kind <= 17)
        return (t->bytes[1] & 0x0C) == 0x0C ? open - t->slope : 0;
    return 0;
}

bool TileHasCritter(const MapTile* t)
{
    for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS; r = obj_refs[r].next_in_tile)
        if (objs[obj_refs[r].obj].active && objs[obj_refs[r].obj].obj_class == 14)
            return true;
    return false;
}

bool InPlayersView(i32 x, i32 y)
{
    const ObjID p = PlayerObj();
    if (!Active(p))
        return false;
    const i32 dx = x - (objs[p].loc.x >> 8), dy = y - (objs[p].loc.y >> 8);
    if (dx == 0 && dy == 0)
        return true;
    const u32 facing = (u32)((64 - (i32)objs[p].loc.heading) * 256) & 0xFFFF;
    // The tile's direction as a 16-bit angle.
    const u32 dir = (u32)(i32)(fix_atan2(dy << 16, dx << 16)) & 0xFFFF;
    // The cast to a signed 16-bit value takes the short way round the circle: a direction of
    // 0x0100 against a facing of 0xFF00 differs by 0x0200. The limit of 0x2500 is about 52 degrees
    // to either side.
    const i32 diff = (i16)(u16)(dir - facing);
    return std::abs(diff) <= 0x2500;
}

u16 TrapSpawnObjects(u32 op1, u32 op2, u32 op3, u32 op4)
{
    const u8 difficulty = CombatDifficulty();
    if (difficulty == 0)
        return 0;
    // Difficulty 0 spawns nothing and difficulty 3 adds one to the requested number.
    i32 n = (i16)V(op3) + (difficulty == 3 ? 1 : 0);
    if (n <= 0)
        return 0;
    i32 x0, y0, x1, y1;
    if (op2 >> 16)
    {
        if (!ObjectRect((ObjID)(op2 & 0xFFFF), (ObjID)(op2 >> 16), &x0, &y0, &x1, &y1))
            return 6;
    }
    else
    {
        // Without two objects the area is a square reaching from 2r tiles below the trap, on both
        // axes, up to the trap's own tile.
        const i32 r = (i32)(op2 & 0xFF);
        TrapTile(&x1, &y1);
        x0 = Clip(x1 - 2 * r);
        y0 = Clip(y1 - 2 * r);
        x1 = Clip(x1);
        y1 = Clip(y1);
    }
    const ObjID p = PlayerObj();
    // With no player in the world, -100 puts the reference point far off the map, so the distance
    // tests below do not reject a tile.
    const i32 px = Active(p) ? objs[p].loc.x >> 8 : -100, py = Active(p) ? objs[p].loc.y >> 8 : -100;
    i32 failures = 0;
    bool created = false;
    while (n > 0)
    {
        bool placed = false;
        // One round per object. A tile without enough height ends the round at once, while the
        // other refusals try another tile, up to 100 times.
        for (i32 tries = 0; tries < 100 && !placed; tries++)
        {
            const i32 x = x0 + crt_rand() % (x1 - x0 + 1), y = y0 + crt_rand() % (y1 - y0 + 1);
            const MapTile* t = level_tile(x, y);
            if ((OpenHeight(t) << level_map.header[4]) < 64)
                break;
            // Bits of op4: 1 keeps 7 tiles from the player, 2 avoids tiles in view closer than 14,
            // 4 allows tiles whose top three bits in byte 1 are all set, and 8 allows tiles that
            // already hold a critter.
            if (!(op4 & 8) && TileHasCritter(t))
                continue;
            const i32 d = std::abs(px - x) + std::abs(py - y);
            if ((op4 & 2) && d < 14 && InPlayersView(x, y))
                continue;
            if ((op4 & 1) && d < 7)
                continue;
            if (!(op4 & 4) && (t->bytes[1] & 0xE0) == 0xE0)
                continue;
            const ObjID id = create_object_at_tile((i32)op1, y << 16 | x);
            if (!id)
            {
                // No object could be created, so further tries are pointless; zeroing n ends the
                // outer loop as well.
                n = 0;
                break;
            }
            created = true;
            if (objs[id].obj_class == 14)
            {
                Class14Record* c = (Class14Record*)obj_class_record(id);
                c->b26[1] = 1;
                c->b26[2] = 1;
            }
            placed = true;
            n--;
        }
        // Gives up once failed rounds outnumber the objects still wanted, so an area with no
        // fitting tile ends the loop: with 3 wanted, the fourth failure stops it.
        if (!placed && n > 0 && ++failures > n)
            break;
    }
    if (created)
        load_object_art();
    return 0;
}

u16 ChangeType(u32 op1, u32 op2, u32, u32)
{
    const ObjID id = (ObjID)op1;
    if (!Active(id))
        return 6;
    ObjRecord& o = objs[id];
    // The upper half is an exclusive-or mask, not a second type: 7 with a mask of 14 alternates
    // between 7 and 9. Both results are checked against the subclass before either is used.
    const i32 a = (i32)(op2 & 0xFFFF), b = (i32)(op2 >> 16);
    const i32 types = subclass_type_count(o.obj_class, o.subclass);
    if (a >= types || (a ^ b) >= types)
        return 6;
    // Must be read before the type is overwritten, since it depends on the old type. The new hatch
    // then plays backwards from frame 32.
    const bool hatch = obj_triple(o) == 0x070708;
    o.type = (i8)(o.type == a ? (a ^ b) : a);
    if (hatch && (o.type == 7 || o.type == 9))
    {
        remove_object_animation(id);
        o.frame = 32;
        ((Class7Record*)obj_class_record(id))->w6 = 32;
        add_object_animation(id, false, true, false, 16, 0, 0, 0);
        play_sound_effect(72, 1, id, 0, 0);
    }
    // A changed object may be what the player stands on: the posture height
    // is held as on a moving floor.
    tarvo::ObjectsInterface().PlayerRideFloor();
    refresh_objects_around_tile(o.loc.x >> 8, o.loc.y >> 8, true);
    return 0;
}
} // namespace

// The position is the action number stored in traps, so the order is fixed and new actions belong
// at the end. RetypeCritter relies on TRAP_CHANGE_TYPE finding ChangeType here.
const TrapAction trap_action_table[NUM_TRAP_ACTIONS] = {
    TrapNothing,      TrapTeleport,         TrapPlayerStats,   TrapCloneObject,    TrapSetQuest,
    TrapCutscene,     TrapFireObjects,      TrapLightRamp,     trap_view_effect,   TrapMoveFloor,
    TrapSetTile,      TrapDelayedTrigger,   TrapSequence,      TrapDestroyObjects, TrapNothing,
    TrapDeliverEmail, TrapAdjustStat,       TrapSetObjectData, TrapAnimateObjects, TrapSpecial,
    TrapSwapTextures, TrapSetCritterOrders, TrapShowText,      TrapSpawnObjects,   ChangeType};

// The low half names the target and the high half a delay in tenths of a second; a delay of 0
// triggers at once, inside this call.
i32 fire_trigger_spec(i32 word)
{
    const ObjID target = (ObjID)V((u32)word & 0xFFFF);
    const u32 d = (u32)word >> 16;
    if (d == 0)
    {
        trigger_object(target);
        return 0;
    }
    // The delay in game-time units wraps at 16 bits, as stored levels expect.
    const u32 t = (((((d * 280) % 65536) / 10) + Now()) >> 4) + 1;
    InsertLevelEvent((u16)t, SCHED_DELAYED_TRIGGER, target, -1);
    return 0;
}

i32 queue_destroy_object(u16 op)
{
    const ObjID id = (ObjID)V(op);
    if (id != 0)
        append_destroyed_object(id);
    return 0;
}

// An argument of -1 leaves its field alone. The meaning follows the class: for classes 9 and 12, a
// is an operand index and b its new value; for class 10, b and c are each split into two bytes,
// high byte first.
i32 set_object_data(ObjID obj, i32 a, i32 b, i32 c)
{
    if (const i32 refused = ObjectRefusal(obj); refused >= 0)
        return refused;
    switch (objs[obj].obj_class)
    {
        case 7:
        {
            Class7Record* r = (Class7Record*)obj_class_record(obj);
            if (a != -1)
                r->w6 = (u16)a;
            if (b != -1)
                r->d8 = (u32)b;
            if (c != -1)
                r->d12 = (u32)c;
            break;
        }
        case 9:
        case 12:
            if (a != -1)
                set_trap_operand(obj, (i8)a, (u32)b);
            break;
        case 10:
        {
            Class10Record* r = (Class10Record*)obj_class_record(obj);
            if (a != -1)
                r->w6 = (u16)a;
            if (b != -1)
            {
                r->b8[0] = (u8)(b >> 8);
                r->b8[1] = (u8)b;
            }
            if (c != -1)
            {
                r->b8[2] = (u8)(c >> 8);
                r->b8[3] = (u8)c;
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

// Plays first once and then hands over to the word in then, or loops then directly when first is
// 0. Objects with no hit points are left as they are. A reversed run of 5 frames starts at frame
// 4.
i32 start_object_animation(ObjID obj, u32 first, u32 then, bool restart)
{
    if (const i32 refused = ObjectRefusal(obj); refused >= 0)
        return refused;
    if (objs[obj].hit_points == 0)
        return 0;
    if (restart)
        remove_object_animation(obj);
    if (first == 0)
    {
        StartLoop(obj, then);
        return 0;
    }
    const i32 count = ApplyAnimationWord(obj, first);
    const bool reverse = (first & 0x8000) != 0;
    objs[obj].frame = (u8)(reverse ? count - 1 : 0);
    return add_object_animation(obj, false, reverse, (first & 0x10000) != 0, 0, then ? 6 : 0, then,
                                then ? ANIM_CALL_ON_REMOVE : 0);
}

i32 animation_end_trigger(ObjID obj, u32 data)
{
    // Bit 17 changes what the word means: bits 0 to 14 are then an object to set off instead of an
    // animation to loop. Doors have their locks cleared first, so the use that follows does not
    // meet them.
    if (data & 0x20000)
    {
        const ObjID n = (ObjID)(data & 0x7FFF);
        if (!Active(n))
            return 6;
        if (objs[n].obj_class == 12)
            activate_trap(n, &trap_message_shown);
        else
        {
            if (objs[n].obj_class == 10)
                ClearDoorLocks(n);
            use_object(n, 0, 0);
        }
        return 0;
    }
    if (!Active(obj))
        return 6;
    StartLoop(obj, data);
    return 0;
}

// Mode 0 sets one level, mode 1 a gradient along x, mode 2 along y, and mode 3 a glow around the
// trap. Levels are signed bytes; outside mode 3, one above 15 answers 4 before any tile or operand
// has changed.
i32 set_tile_light_area(bool low_nibble, u32 area, u32 step_word, u16 mode, u32 levels)
{
    i32 x0, y0, x1, y1, r = 0, tx = 0, ty = 0;
    TrapTile(&tx, &ty);
    if (mode == 3)
    {
        r = V(area & 0xFFFF);
        x0 = Clip(tx - r);
        x1 = Clip(tx + r);
        y0 = Clip(ty - r);
        y1 = Clip(ty + r);
    }
    else
    {
        const ObjID a = (ObjID)V(area & 0xFFFF), b = (ObjID)V(area >> 16);
        if (a == 0 || b == 0 || !ObjectRect(a, b, &x0, &y0, &x1, &y1))
            return 6;
    }
    i32 l[4];
    for (i32 k = 0; k < 4; k++)
    {
        l[k] = (i8)(levels >> (8 * k));
        if (mode != 3 && l[k] > 15)
            return 4;
    }
    // Bit 28 is the direction. A is the level aimed for at the start of the area and B at its end;
    // a and b are the levels the ramp comes from.
    const bool dir = (step_word >> 28) != 0;
    i32 A, a, B = 0, b = 0;
    if (mode == 0)
    {
        A = dir ? l[0] : l[1];
        a = dir ? l[1] : l[0];
    }
    else if (!dir)
    {
        A = l[2], a = l[0], B = l[3], b = l[1];
    }
    else
    {
        A = l[0], a = l[2], B = l[1], b = l[3];
    }
    // A zero low byte means no ramp: the final level is set at once. That and step 8 both flip the
    // direction for the next firing. The flip works from the step_word argument, so two calls for
    // both nibbles agree.
    const u32 s = (step_word & 0xFF) == 0 ? 0xFFFF : (step_word >> 16) & 0xFFF;
    if (s == 0xFFFF || s == 8)
    {
        if (u32* ops = TrapOperands())
            ops[1] = dir ? ops[1] & 0x0FFFFFFFu : ops[1] | 0x10000000u;
    }
    else
    {
        // Moves from a to A in eighths: going from 4 to 12, step 0 gives 4, step 2 gives 12 - 8 *
        // 6 / 8 = 6, and step 8 the full 12.
        A -= (A - a) * (8 - (i32)s) / 8;
        if (mode != 0)
            B -= (B - b) * (8 - (i32)s) / 8;
    }
    auto put = [low_nibble](MapTile* t, i32 v)
    {
        u8& byte = t->bytes[7];
        byte = low_nibble ? (u8)((byte & 0xF0) | (v & 0xF)) : (u8)((byte & 0x0F) | (v & 0xF) << 4);
    };
    // A gradient over one column or row has no step to take: the tiles keep
    // their value.
    if ((mode == 1 && x1 == x0) || (mode == 2 && y1 == y0))
        return 0;
    const i32 trap_x = (i32)objs[current_trap_object > 0 ? current_trap_object : 0].loc.x << 8;
    const i32 trap_y = (i32)objs[current_trap_object > 0 ? current_trap_object : 0].loc.y << 8;
    for (i32 y = y0; y <= y1; y++)
    {
        i32 v = mode == 2 ? A + (B - A) / (y1 - y0) * (y - y0) : A;
        if (mode == 2 && y == y1)
            v = B;
        for (i32 x = x0; x <= x1; x++)
        {
            MapTile* t = level_tile(x, y);
            // The integer step is rounded down, so the last column is given B outright: 0 to 15
            // over five columns comes out as 0, 3, 6, 9, 15.
            if (mode == 1)
                put(t, x == x1 ? B : A + (B - A) / (x1 - x0) * (x - x0));
            else if (mode == 3)
            {
                const i32 dx = std::abs((x << 16) - trap_x), dy = std::abs((y << 16) - trap_y);
                // Approximates the distance without a square root: offsets of 3 and 4 tiles give
                // 5.5 rather than 5. Positions are 16.16 here, so dist / r is the fraction of the
                // radius; levels 12 and 4 at half the radius give 8.
                const i32 dist = std::max(dx, dy) + std::min(dx, dy) / 2;
                if (r > 0 && dist <= r << 16)
                    put(t, std::min(15, A + (i32)(((i64)(dist / r) * (B - A)) >> 16)));
                else if (r == 0 && dist == 0)
                    put(t, std::min(15, A));
                else
                    put(t, t->bytes[7] & 0xF);
            }
            else
                put(t, v);
        }
    }
    return 0;
}

i32 set_critter_orders(i16 critter_row, i32 filter, u32 op_a, u32 op_b)
{
    if (critter_row <= 0 || critter_row >= obj_class_counts[14])
        return 0;
    Class14Record* c = (Class14Record*)class_record_header(14, critter_row);
    const ObjID id = class_record_owner(&c->h);
    if (!Active(id))
        return 0;
    const ObjRecord& o = objs[id];
    // Bits 8 to 15 of the filter are the subclass and bits 0 to 7 the type. A negative filter
    // skips this test, and -1 skips the one below too.
    if (filter >= 0 && (o.subclass != ((filter >> 8) & 0xFF) || (u8)o.type != (filter & 0xFF)))
        return 0;
    // Unless bit 17 waives it, bit 16 must agree with the critter's flag 0x80.
    if (filter != -1 && !(filter & 0x20000))
    {
        const bool side = (o.flags & 0x80) != 0;
        if (((filter & 0x10000) != 0) != side)
            return 0;
    }
    SetOrdersDirect(id, op_a, op_b);
    return 0;
}

void set_tile_zone_flag(ObjID obj, u32 source, u32 skip)
{
    i32 x0, y0, x1, y1;
    if (skip != 0 || !ObjectRect(current_trap_object, obj, &x0, &y0, &x1, &y1))
        return;
    const ObjID src = (ObjID)(source & 0xFFFF);
    // The flag follows whether the source object stands at frame 0, inverted when the upper half
    // of source is nonzero. An absent source counts as not being at frame 0.
    const bool on = (Active(src) && objs[src].frame == 0) != ((source >> 16) != 0);
    for (i32 y = y0; y <= y1; y++)
        for (i32 x = x0; x <= x1; x++)
        {
            MapTile* t = level_tile(x, y);
            // The flag shares its byte with the ceiling height, so the lower seven bits must be
            // kept.
            t->ceiling = (u8)((t->ceiling & 0x7F) | (on ? 0x80 : 0));
        }
}

u16 trap_view_effect(u32 op1, u32 op2, u32 op3, u32 op4)
{
    TrapViewEffects& fx = trap_view_effects;
    const u16 s = V(op1), p = V(op2), q = V(op3), d = V(op4);
    if (s)
        play_sound_effect(s, V(op1 >> 16), 0, 0, 0);
    // The low three bits of render_extra_flags hold one effect at a time, so a case clears the
    // bits it does not set: 2 leaves 4, 4 leaves 6 and 5 leaves 3. The op3 choices do the same
    // with bits 13 to 15.
    switch (p)
    {
        case 1:
            // A flash already running is neither restarted nor given its sound again.
            if (fx.flash_timer == 0)
            {
                fx.flash_timer = 60;
                fx.flash_phase = 0;
                play_sound_effect(60, 1, 0, 0, 0);
            }
            break;
        case 2:
            play_sound_effect(106, 2, 0, 0, 0);
            fx.shake = 1120;
            render_extra_flags = (render_extra_flags & ~3u) | 4u;
            break;
        case 3:
            // The closing sequence: it holds the keys off until it ends, and
            // counts its seconds on the game clock the overlay reads.
            view_sequence_state = VIEW_SEQUENCE_CLOSING;
            view_sequence_start = player->game_time;
            std::memset(player->move_state, 0, sizeof player->move_state);
            loop_flags_extra |= LOOP_NO_INPUT;
            fx.flash_timer = 60;
            break;
        case 4:
            fx.shake = 280;
            render_extra_flags = (render_extra_flags & ~1u) | 6u;
            break;
        case 5:
            if (view_effects.strength < 100)
            {
                view_effects.colour_base = 51;
                view_effects.strength = 100;
                render_extra_flags = (render_extra_flags & ~4u) | 3u;
            }
            break;
        default:
            break;
    }
    if (q == 1 || q == 2)
    {
        view_effects.custom_colour = q == 1 ? 2 : 48;
        render_extra_flags = (render_extra_flags & ~0xA000u) | 0x4000u;
    }
    else if (q == 3)
        render_extra_flags = (render_extra_flags & ~0xC000u) | 0x2000u;
    else if (q == 4)
    {
        fx.effect_counter = 0;
        render_extra_flags = (render_extra_flags & ~6u) | 1u;
    }
    // Runs after the effect has been started, so with q of 4 or more op4 replaces the shake length
    // set above; with 1 to 3 it sets the duration instead.
    if (q >= 4)
        fx.shake = (i16)d;
    else if (q >= 1)
        fx.duration = (i16)d;
    return 0;
}

// A bit in both masks ends up set, because clearing comes first. Negative colour or shake
// arguments keep the present value.
void set_view_effect(u32 clear, u32 set, i32 secondary_flash, i32 shake)
{
    render_extra_flags = (render_extra_flags & ~clear) | set;
    if (secondary_flash >= 0)
        view_effects.custom_colour = (u8)secondary_flash;
    if (shake >= 0)
        trap_view_effects.shake = (i16)shake;
}

void end_screen_takeover()
{
    // A log still speaking keeps the screen; its end comes back here.
    if (audiolog_running())
    {
        audiolog_screen_hold = true;
        return;
    }
    // The hold is released before leaving, then the mouse limits are restored and the title page
    // made the menu's base before the return to the earlier mode is requested.
    audiolog_screen_hold = false;
    reset_mouse_limits();
    menu_state.base_page = MENU_TITLE;
    loop_request_return_mode();
}
