// The per-tick animation pass of the world objects.
#include "source/tarvo/objects/objectAnimation.h"

#include <algorithm>
#include <cstdlib>

#include "source/libraries/res/res.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/critterRecord.h"

// Moves the pictures of the world forward by the elapsed time: the hand art, class 11 effects, the
// objects listed in object_anims, critters and animated level textures. They share one scheme, in
// which leftover time is kept in a counter and whole periods become frame steps. Other code adds
// list entries by object id, and a turn or removal can call back through a numbered slot of
// anim_end_callbacks, so install_object_animation_calls must run before those slots are needed.
// Objects that end during the pass are queued and flushed after its last step. Effects and
// critters also keep small counts in the map tiles, which they must give back.
AnimListEntry object_anims[MAX_ANIMATIONS];
// Live entries fill places 0 to count - 1 in no fixed order, because a removal moves the last
// entry into the gap.
i16 object_anim_count = 0;
AnimEndCallback anim_end_callbacks[NUM_ANIM_CALLBACKS] = {};
TextureAnimRecord level_texture_anims[4] = {};
HandArt hand_art = {};

namespace
{
// Where a critter's tile marks start: the row beside the object's column
// field (the critter record's own bytes belong to the behaviour code).
u8 critter_mark_row[64];

// Id 0 means no object. The range is tested before objs is indexed, so stale or odd ids may be
// passed in.
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// Adding goes through this search too, so an object has at most one entry. The index holds only
// until the next removal, which may move entries.
i32 FindEntry(ObjID id)
{
    for (i32 i = 0; i < object_anim_count; ++i)
        if (object_anims[i].obj == id)
            return i;
    return -1;
}

void CallEnd(u32 index, ObjID id, u64 data)
{
    // A saved index outside 1..6 names no callback.
    if (index >= 1 && index < NUM_ANIM_CALLBACKS && anim_end_callbacks[index])
        anim_end_callbacks[index](id, data);
}

// The mark is a count from 0 to 7 in bits 4 to 6; the other bits of the byte are not part of it.
u8 TileMark(const MapTile* t)
{
    return (t->bytes[3] >> 4) & 7;
}
void SetTileMark(MapTile* t, u8 mark)
{
    // Only the three mark bits are replaced. A mark of 2 is stored as 0x20, and a mark of 8 would
    // wrap to 0.
    t->bytes[3] = (u8)((t->bytes[3] & ~0x70) | ((mark & 7) << 4));
}

// *out is left unset when the object is not an active critter, so callers must return on false
// before using it.
bool IsCritterRecord(ObjID id, Class14Record** out)
{
    if (!Active(id) || objs[id].obj_class != 14)
        return false;
    *out = (Class14Record*)obj_class_record(id);
    return *out != nullptr;
}
i32 CritterPropIndex(const ObjRecord& o)
{
    const i32 i = class_type_index(obj_triple(o));
    return i >= 0 && i < NUM_CRITTER_PROPS ? i : -1;
}
// The critter's behaviour state and its tile-mark bits share one byte.
u8& CritterStateByte(Class14Record* c)
{
    // The low nibble is the state, the high nibble tells which of the four marked tiles this
    // critter holds: 0x53 is state 3 with tiles 0 and 2. Writers of one half must keep the other.
    return c->b26[3];
}

void RefreshDoorTile(ObjID id)
{
    const ObjLoc& l = objs[id].loc;
    refresh_objects_around_tile(l.x >> 8, l.y >> 8, true);
}

// Effects of class 11: advance, set off, end or loop.
void RunEffects(i32 e)
{
    for_each_in_class(11,
                      [e](ObjID id, ObjClassHeader* h)
                      {
                          ObjRecord& o = objs[id];
                          Class11Record* r = (Class11Record*)h;
                          const i32 ci = class_type_index(obj_triple(o));
                          // Clamped to the 34 entries of effect_props, so an index outside the
                          // table uses its nearest end.
                          const EffectProps& p = effect_props[std::clamp(ci, 0, 33)];
                          const i32 ft = p.frame_time ? p.frame_time : 32;
                          // With a frame time of 32, a counter of 20 and 50 elapsed, 70 gives 2
                          // frames and leaves 6 for the next tick.
                          const i32 counter = o.anim_counter + e;
                          i32 frame = o.frame + counter / ft;
                          o.anim_counter = (u8)(counter % ft);
                          if (o.subclass == 2 && (r->b6 & 0x80) && o.type < 14)
                          {
                              const u8 k = explosion_effect_props[o.type].setoff_frame;
                              // The test is >= because a long tick can step over the set-off
                              // frame. Bit 7 of b6 is the pending mark, cleared before the call so
                              // that the explosion happens once; a set-off frame of 0 means none.
                              if (k && frame >= k)
                              {
                                  r->b6 &= 0x7F;
                                  if (Active((ObjID)r->w8))
                                      tarvo::ObjectsInterface().GrenadeExplodeObject((ObjID)r->w8);
                              }
                          }
                          // Bits 12 to 14 of art give the last frame number here, so 0x3000 plays
                          // frames 0 to 3.
                          const i32 extra = (obj_type_props(obj_type_index(o)).art >> 12) & 7;
                          if (frame > extra && frame != 0xFF)
                          {
                              if (p.flags & 1)
                              {
                                  // Bits 3 to 6 of b6 name the tiles this effect marked in a 2 x 2
                                  // block, with i >> 1 as the column step and i & 1 as the row
                                  // step. 0x28 gives bits 0 and 2: the object's own tile and the
                                  // one a column further. Each count drops by one but not below 0.
                                  const u8 bits = (r->b6 >> 3) & 0xF;
                                  for (i32 i = 0; i < 4; ++i)
                                      if (bits & (1 << i))
                                          if (MapTile* tile = level_tile((o.loc.x >> 8) + (i >> 1),
                                                                         (o.loc.y >> 8) + (i & 1)))
                                              SetTileMark(tile, TileMark(tile) ? TileMark(tile) - 1 : 0);
                                  // Clears the four tile bits so the marks are not given back
                                  // twice; bit 7 and the restart frame stay.
                                  r->b6 &= 0x87;
                              }
                              // Subclasses 1 and 2 play once: they are queued for destruction and
                              // hold their last frame until the flush. Other effects restart at
                              // the frame in bits 0 to 2 of b6.
                              if (o.subclass == 1 || o.subclass == 2)
                              {
                                  append_destroyed_object(id);
                                  // Forgets the beam effect, so that the variable does not keep
                                  // the id of an object about to go.
                                  if (id == current_beam_effect)
                                  {
                                      current_beam_effect = 0;
                                      o.flags &= ~1;
                                  }
                                  frame = extra;
                              }
                              else
                                  frame = r->b6 & 7;
                          }
                          o.frame = (u8)frame;
                      });
}

// Advances the list entries, but only collects the ids that turned or finished. Callbacks run
// after the loop because they may add or remove entries, and a removal moves another entry into
// the freed place.
void RunList(i32 e)
{
    ObjID turns[MAX_ANIMATIONS];
    ObjID finished[MAX_ANIMATIONS];
    i32 nt = 0, nf = 0;
    for (i32 i = 0; i < object_anim_count; ++i)
    {
        AnimListEntry& a = object_anims[i];
        if (!Active(a.obj))
            continue;
        ObjRecord& o = objs[a.obj];
        const i32 n = object_frame_count(a.obj);
        const i32 ft = a.speed ? a.speed : 128;
        const i32 counter = o.anim_counter + e;
        const i32 adv = counter / ft;
        o.anim_counter = (u8)(counter % ft);
        i32 frame = o.frame;
        const bool door = o.obj_class == 10;
        bool turn = false, done = false;
        if (!(a.flags & ANIM_BACKWARDS))
        {
            // A tilted door refreshes the objects around its tile when it passes from frame 2 or
            // below to frame 3 or above. The comparison spans the whole step, so a jump from 1 to
            // 4 counts as well.
            if (door && (o.loc.pitch || o.loc.bank) && frame < 3 && frame + adv > 2)
                RefreshDoorTile(a.obj);
            frame += adv;
            if (frame >= n)
            {
                // Ping-pong wins over loop when both flags are set. Steps beyond the end are
                // dropped: the picture stays on the last frame and the next tick runs backwards.
                if (a.flags & ANIM_PING_PONG)
                {
                    a.flags |= ANIM_BACKWARDS;
                    turn = (a.callback_index & 3) != 0;
                    frame = n - 1;
                }
                else if (a.flags & ANIM_LOOP)
                {
                    turn = (a.callback_index & ANIM_CALL_AT_TURN) != 0;
                    frame = 0;
                }
                else
                {
                    done = true;
                    frame = n - 1;
                }
            }
        }
        else
        {
            if (door && frame - adv < 3 && frame > 2)
                RefreshDoorTile(a.obj);
            // Tested before the subtraction: frame 1 with a step of 1 still shows frame 0, and
            // only a further step ends or turns the animation.
            if (frame < adv)
            {
                if (a.flags & ANIM_PING_PONG)
                {
                    a.flags &= ~ANIM_BACKWARDS;
                    turn = (a.callback_index & 3) != 0;
                    frame = 0;
                }
                else if (a.flags & ANIM_LOOP)
                {
                    turn = (a.callback_index & ANIM_CALL_AT_TURN) != 0;
                    frame = n - 1;
                }
                else
                {
                    done = true;
                    frame = 0;
                    // A door that has played back to frame 0 counts as at rest if its type has
                    // such a state.
                    if (door && (obj_common_props[obj_type_index(o)].flags & PROP_FLAG_REST_STATE))
                        o.flags |= OBJ_FLAG_AT_REST;
                }
            }
            else
                frame -= adv;
        }
        // A frame count of 0 makes n - 1 negative above; the picture then stays at 0.
        o.frame = (u8)std::max(frame, 0);
        if (turn && a.callback_value)
            turns[nt++] = a.obj;
        if (done)
            finished[nf++] = a.obj;
    }
    // Turn callbacks first, then the removals, each in the order found.
    for (i32 i = 0; i < nt; ++i)
    {
        // Looked up again by id, since an earlier callback may have removed the entry or moved it.
        const i32 k = FindEntry(turns[i]);
        if (k >= 0)
            CallEnd(object_anims[k].callback_value, turns[i], 0);
    }
    for (i32 i = 0; i < nf; ++i)
        remove_object_animation(finished[i]);
}

i32 CritterSpeed(ObjID id)
{
    if (!obj_has_body(objs[id]))
        return 0;
    const i32 row = phys_row_of(objs[id].ph);
    if (row < 0)
        return 0;
    const i32 ax = std::abs(phys_state[row][0].vel), ay = std::abs(phys_state[row][1].vel);
    // Estimates the length of the velocity without a square root: 3000 and 4000 give 4000 + 1500 =
    // 5500, where the true length is 5000.
    return std::max(ax, ay) + std::min(ax, ay) / 2;
}

void RunCritters(i32 e)
{
    ObjClassTable& t = obj_class_tables[14];
    if (!t.records)
        return;
    i32 guard = 0;
    // Record 0 is the list head, and the low 15 bits of its id name the first used row. The guard
    // ends the walk after t.count steps even if the links form a ring.
    for (i32 row = class_record_header(14, 0)->id & 0x7FFF; row > 0 && row < t.count && guard++ < t.count;)
    {
        ObjClassHeader* h = class_record_header(14, row);
        const i32 this_row = row;
        // Moves on before the tests below, so a continue goes to the next record, and the calls
        // further down cannot change which row follows.
        row = h->next;
        const ObjID id = class_record_owner(h);
        if (!Active(id) || id == (ObjID)player->player_obj)
            continue;
        ObjRecord& o = objs[id];
        Class14Record* c = (Class14Record*)h;
        const u8 state = CritterStateByte(c) & 0xF;
        const i32 triple = obj_triple(o);
        // Outside level 8 this type is left alone in state 5. object_frame_count gives it 10
        // frames in the same case, so an entry in object_anims can play it instead.
        if (triple == 0x0E0401 && state == 5 && player->level != 8)
            continue;
        // A living critter that is inactive or dormant holds its picture.
        CritterView critter{c};
        if (state != ANIM_DEAD && (critter.idle() == IDLE_INACTIVE || (critter.flags() & CRITTER_DORMANT)))
            continue;
        const i32 pi = CritterPropIndex(o);
        if (pi < 0)
            continue;
        const CritterProps& cp = critter_props[pi];
        // Entry 8 of b51 is the time per frame; 0 becomes 1 because it is a divisor.
        i32 u = cp.b51[8] ? cp.b51[8] : 1;
        const i32 speed = CritterSpeed(id);
        // A faster critter in state 1 steps its frames faster. With 40 in the table, a speed of
        // 0x5800 gives 40 and half that speed gives 80, kept within 35 to 170. The product needs
        // 64 bits.
        if (state == 1 && speed > 0x1A00)
            u = std::clamp((i32)(((i64)cp.b51[8] * 0x58000000LL / speed) >> 16), 35, 170);
        if (state == 2 || state == 7)
            u = 45;
        const i32 counter = o.anim_counter + e;
        const i32 adv = counter / u;
        o.anim_counter = (u8)(counter % u);
        // The flag and the tile marks last from the strike frame to the next pass over this
        // critter. Type 0x0E0108 is left out and keeps its marks until its state 5 ends.
        o.flags &= ~0x04;
        if (triple != 0x0E0108 && (CritterStateByte(c) & 0xF0))
            unmark_tiles_around_object(id);
        // Entries 0 to 7 of b51 are the frame counts of the states. Entry 8 is the time, so higher
        // states get a single frame.
        const i32 n = o.subclass == 3 ? 4 : std::max<i32>(1, state < 8 ? cp.b51[state] : 1);
        i32 frame = o.frame;
        if (state == 2 || state == 7)
        {
            // The strike frame: its own table value, or three quarters of the way, so frame 6 of
            // 8.
            const i32 k = cp.b69[5] ? cp.b69[5] : 3 * n / 4;
            // True only on the step that reaches or passes k. The frame is then set to k itself,
            // so a long tick still shows the strike and the attack is not repeated on the next
            // pass.
            if (frame < k && frame + adv >= k)
            {
                tarvo::Critters().Attack((i16)this_row, (i8)(state == 7 ? 1 : 0));
                frame = k;
                const u16 pf = obj_common_props[obj_type_index(o)].flags;
                if ((pf & 0xC0) == 0xC0)
                {
                    o.flags |= 0x04;
                    if (!(CritterStateByte(c) & 0xF0) && triple != 0x0E0108)
                        mark_tiles_around_object(id);
                }
            }
            else
                frame += adv;
        }
        else
            frame += adv;
        if (frame >= n)
        {
            // Read again because the state may have changed since the top of the loop, where
            // Attack has been called.
            const u8 now = CritterStateByte(c) & 0xF;
            if (now == 5)
            {
                frame = n - 1;
                tarvo::Critters().SpawnCorpse((i16)this_row);
                if (triple == 0x0E0108)
                    unmark_tiles_around_object(id);
                append_destroyed_object(id);
            }
            else if (now == 2 || now == 7 || now == 6 || now == 4)
            {
                // These states play once and fall back to state 3; the mark bits in the high
                // nibble are kept.
                CritterStateByte(c) = (u8)((CritterStateByte(c) & 0xF0) | 3);
                frame = 0;
            }
            else
            {
                frame = 0;
                o.anim_counter = 0;
            }
        }
        o.frame = (u8)frame;
    }
}

void RunTextures(i32 e)
{
    for (TextureAnimRecord& a : level_texture_anims)
    {
        // The count is taken as signed, so 0 and values from 128 up leave the texture still.
        if ((i8)a.frame_count <= 0)
            continue;
        const i32 ft = a.period ? a.period : 1;
        const i32 counter = a.elapsed + e;
        i32 steps = counter / ft;
        a.elapsed = (u16)(counter % ft);
        i32 f = (i8)a.frame;
        // Steps go one at a time so that a turn in the middle of a long tick is handled. Back and
        // forth over 4 frames runs 0 1 2 3 3 2 1 0 0 1: each end lasts two periods.
        while (steps-- > 0)
        {
            if (a.flags & 0x80)
            {
                if (--f < 0)
                {
                    a.flags &= ~0x80;
                    f = 0;
                }
            }
            else if (++f >= (i8)a.frame_count)
            {
                if (a.flags & 1)
                {
                    a.flags |= 0x80;
                    f = (i8)a.frame_count - 1;
                }
                else
                    f = 0;
            }
        }
        a.frame = (u8)f;
    }
}

void RunHand(i32 e)
{
    // Frames 0 and 1 are at rest and do not advance by themselves.
    if (hand_art.frame <= 1)
        return;
    const i32 p = hand_art.mode == 2 ? 85 : 42;
    const i32 counter = hand_art.counter + e;
    const i32 f = hand_art.frame + counter / p;
    hand_art.counter = (u8)(counter % p);
    if (f != hand_art.frame)
        game_request_flags |= 8;
    // The low seven bits of mode serve as the last frame. Past it the hand goes to rest at 1 if
    // rest_switch is set, or else repeats from frame 2.
    hand_art.frame = (u8)(f > (hand_art.mode & 0x7F) ? (hand_art.rest_switch ? 1 : 2) : f);
}

i32 RemoveCallback(ObjID id, u64)
{
    if (Active(id))
        remove_object(id);
    return 0;
}
} // namespace

void reset_object_animations()
{
    object_anim_count = 0;
    for (u8& r : critter_mark_row)
        r = 0;
}

// Adds an entry, or replaces the object's present one without calling its callback. The object's
// frame is not touched, so play goes on from the picture it shows, also when backwards.
i32 add_object_animation(ObjID id, bool loop, bool backwards, bool ping_pong, i16 frame_time, i32 callback,
                         u64 user_data, u16 callback_flags)
{
    // A replacement needs no new place, so only a new entry can be refused.
    i32 i = FindEntry(id);
    if (i < 0)
    {
        if (object_anim_count >= MAX_ANIMATIONS)
            return ANIM_LIST_FULL;
        i = object_anim_count++;
    }
    AnimListEntry& a = object_anims[i];
    a.obj = id;
    a.flags =
        (u8)((loop ? ANIM_LOOP : 0) | (backwards ? ANIM_BACKWARDS : 0) | (ping_pong ? ANIM_PING_PONG : 0));
    // Despite the names, callback_index holds the flag bits that say when to call, and
    // callback_value the slot in anim_end_callbacks, with 0 for no callback.
    a.callback_index = callback_flags;
    a.callback_value = (u32)callback;
    a.user_data = user_data;
    a.speed = (u16)(frame_time ? frame_time : 128);
    if (Active(id))
        objs[id].anim_counter = 0;
    return 0;
}

i32 remove_object_animation(ObjID id)
{
    const i32 i = FindEntry(id);
    if (i < 0)
        return ANIM_NO_ENTRY;
    // Copied first because the next line overwrites the place. The callback comes last, when the
    // entry is gone, so it may start a new animation on the same object.
    const AnimListEntry a = object_anims[i];
    object_anims[i] = object_anims[--object_anim_count];
    if (a.callback_value && (a.callback_index & ANIM_CALL_ON_REMOVE))
        CallEnd(a.callback_value, id, a.user_data);
    return 0;
}

// False for both directions when the object has no entry. A ping-pong animation changes its answer
// at each turn.
bool object_animating_dir(ObjID id, u8 dir)
{
    const i32 i = FindEntry(id);
    return i >= 0 && ((object_anims[i].flags & ANIM_BACKWARDS) != 0) == (dir != 0);
}

i32 object_frame_count(ObjID id)
{
    if (!Active(id))
        return 1;
    const ObjRecord& o = objs[id];
    switch (o.obj_class)
    {
        case 10:
        {
            // A door's frames are in resource 2400 plus its type index, whose first two bytes are
            // the frame count. A missing resource counts as one frame.
            const i32 res = 2400 + class_type_index(obj_triple(o));
            if (!ResExists((ResId)res))
                return 1;
            const u8* p = (const u8*)ResGetPtr((ResId)res);
            return p ? std::max<i32>(1, p[0] | (p[1] << 8)) : 1;
        }
        case 7:
        case 8:
        {
            const Class7Record* r = (const Class7Record*)obj_class_record(id);
            const i16 n = (i16)r->w6;
            return n ? n : (o.obj_class == 7 ? 1 : 4);
        }
        case 14:
        {
            Class14Record* c = (Class14Record*)obj_class_record(id);
            if (obj_triple(o) == 0x0E0401 && (CritterStateByte(c) & 0xF) == 5 && player->level != 8)
                return 10;
            return 1;
        }
        default:
            return (obj_type_props(obj_type_index(o)).art >> 12) & 7;
    }
}

void run_object_animations(i32 elapsed)
{
    RunHand(elapsed);
    RunEffects(elapsed);
    RunList(elapsed);
    RunCritters(elapsed);
    RunTextures(elapsed);
    // Comes last because effects and critters queued above are still read and written by their own
    // steps.
    flush_destroyed_objects();
}

// Claims those tiles of the 2 x 2 block at the object that nobody has marked yet, and remembers
// them as bits so that unmarking gives back only these. Marks still held must be released first,
// since the new bits replace the old ones.
void mark_tiles_around_object(ObjID id)
{
    Class14Record* c;
    if (!IsCritterRecord(id, &c))
        return;
    ObjRecord& o = objs[id];
    const i32 tx = o.loc.x >> 8, ty = o.loc.y >> 8;
    u8 bits = 0;
    for (i32 i = 0; i < 4; ++i)
    {
        MapTile* t = level_tile(tx + (i >> 1), ty + (i & 1));
        if (t && TileMark(t) == 0)
        {
            SetTileMark(t, 1);
            bits |= (u8)(1 << i);
        }
    }
    if (!bits)
        return;
    // The corner is saved because the critter may have moved by the time its marks are released.
    o.mark_column = (u8)tx;
    critter_mark_row[o.specID & 63] = (u8)ty;
    CritterStateByte(c) = (u8)((CritterStateByte(c) & 0x0F) | (bits << 4));
}

void unmark_tiles_around_object(ObjID id)
{
    Class14Record* c;
    if (!IsCritterRecord(id, &c))
        return;
    ObjRecord& o = objs[id];
    const u8 bits = CritterStateByte(c) >> 4;
    for (i32 i = 0; i < 4; ++i)
        if (bits & (1 << i))
            if (MapTile* t = level_tile(o.mark_column + (i >> 1), critter_mark_row[o.specID & 63] + (i & 1)))
                if (TileMark(t))
                    SetTileMark(t, TileMark(t) - 1);
    // With the bits cleared, a second call finds nothing to give back.
    CritterStateByte(c) &= 0x0F;
}

i32 broken_screen_reset(ObjID id, u64)
{
    if (!Active(id) || objs[id].obj_class != 7)
        return 6;
    objs[id].frame = 0;
    Class7Record* r = (Class7Record*)obj_class_record(id);
    // One frame from now on: object_frame_count reads w6 for this class.
    r->w6 = 1;
    r->d12 = 30;
    return 0;
}

void run_object_animation_tick(i32 elapsed)
{
    run_object_animations(elapsed);
    // The timed death and revival sequence steps with the tick until the
    // views draw their own effects each frame.
    step_view_sequence(player->game_time);
}

void install_object_animation_calls()
{
    // The slot numbers are what callers pass as the callback of add_object_animation, so they must
    // stay as they are. Slot 6 hands on only the low 32 bits of the user data.
    anim_end_callbacks[1] = &RemoveCallback;
    anim_end_callbacks[2] = &broken_screen_reset;
    anim_end_callbacks[6] = [](ObjID id, u64 data)
    { return tarvo::Systems().AnimationEndTrigger(id, (u32)data); };
}
