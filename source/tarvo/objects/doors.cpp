// Doors, switches, powered objects and containers.
#include "source/tarvo/objects/doors.h"

#include <cstdio>
#include <cstring>

#include "source/libraries/res/res.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/objects/objectUse.h"

// Works doors, switches, powered items and container contents from object ids. A door's lock byte
// asks for an access card or a trigger's condition, and its w6 word names that trigger or a quest
// bit that holds the door shut. operate_door settles the lock first, then starts the animation,
// sets the closing timer and last passes the action on to the partner. The quest stage in
// quest_vars[13] decides which locks count and which contents are withheld. Switches run their
// trap before they change picture, and powered items move the player's energy drain by 32.
u8 powered_items_energy = 0;

namespace
{
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
// Null for a dead id or another class, so the cast to Class10Record is made for class 10 objects
// alone.
Class10Record* Door(ObjID id)
{
    return Active(id) && objs[id].obj_class == 10 ? (Class10Record*)obj_class_record(id) : nullptr;
}
// Quest bits above the 512 the player record holds read as clear.
bool QuestBit(i32 n)
{
    // Quest bit 94, for example, is bit 6 of byte 11. The range test comes first, so a negative
    // number reads as clear too.
    return n >= 0 && n < 512 && ((player->quest_bits[n >> 3] >> (n & 7)) & 1);
}
bool Closed(ObjID id)
{
    return objs[id].frame < 3;
}
u32 CardBits(ObjID card)
{
    return ((Class7Record*)obj_class_record(card))->d8;
}
// The first access card in the inventory, or the first that fits.
ObjID FindCard(i32 level, bool first_only)
{
    for (u16 slot : player->general_items)
    {
        const ObjID id = (ObjID)slot;
        if (!Active(id) || obj_triple(objs[id]) != ACCESS_CARD_TRIPLE)
            continue;
        // The card word has 32 bits, so levels 32 apart share one: level 33 is opened by bit 1,
        // just as level 1 is.
        if (CardBits(id) & (1u << (level % 32)))
            return id;
        // The first card found decides here, even when a later one in the inventory would fit.
        if (first_only)
            return 0;
    }
    return 0;
}
void Show(const char* text)
{
    tarvo::Interface().ShowMessageLine(text);
}
// The access name followed by a door message; both cut to their limits.
void ShowAccess(i32 level, i32 item, bool blank)
{
    char name[160], msg[160], out[320];
    game_string(RES_REF(0x0879, 2 * level), name, sizeof name);
    game_string(RES_REF(0x0871, item), msg, sizeof msg);
    std::snprintf(out, 160, "%s%s%s", name, blank ? " " : "", msg);
    Show(out);
}
void ShowItem(i32 item)
{
    char msg[160];
    Show(game_string(RES_REF(0x0871, item), msg, sizeof msg));
}
void PlayDoorSound(ObjID id)
{
    const i32 s = door_sound(id);
    if (s >= 0)
        play_sound_effect(s, 1, id, 0, 0);
}
} // namespace

i32 door_sound(ObjID id)
{
    switch (obj_triple(objs[id]))
    {
        case 0x0A0000:
        case 0x0A0001:
        case 0x0A0006:
        case 0x0A0007:
            return 3;
        case 0x0A0008:
        case 0x0A0402:
            return 6;
        case 0x0A0200:
        case 0x0A0201:
        case 0x0A0202:
        case 0x0A0203:
            return -1;
        case 0x0A0204:
        case 0x0A0205:
            return 90;
        case 0x0A0400:
        case 0x0A0401:
            return 67;
        default:
            return 5;
    }
}

// An open door is never reported locked. Lock 1 to 254 needs the first card carried to fit, lock 0
// is held by a set quest bit, and lock 255 is held while the condition of the trigger named in w6
// fails.
bool door_locked(ObjID id)
{
    Class10Record* d = Door(id);
    if (!d || !Closed(id))
        return false;
    const u8 lock = d->b8[2];
    const i16 cond = (i16)d->w6;
    if (lock >= 1 && lock <= 254)
        return FindCard(lock, true) == 0;
    if (cond == 0)
        return false;
    if (lock == 0)
        return QuestBit(cond);
    if (!Active(cond) || objs[cond].obj_class != 12)
        return false;
    u8 scratch = 0;
    return !tarvo::Systems().TestConditionWord(((TriggerRecord*)obj_class_record(cond))->condition & 0xFFFFFF,
                                               id, &scratch);
}

// True means the attempt was answered by a refusal or an access message; a door that simply moves
// returns false. A failed trigger condition returns whether the top byte of its condition word is
// non-zero.
bool operate_door(ObjID id, u8 flags)
{
    Class10Record* d = Door(id);
    if (!d)
        return false;
    const bool silent = (flags & DOOR_SILENT) != 0;
    bool card_used = false, result = false;
    const u8 lock = d->b8[2];
    // The lock byte is ignored until the quest stage reaches 2; the quest bit test further down
    // still applies before that.
    if (lock != 0 && player->quest_vars[13] > 1)
    {
        if (lock == 255)
        {
            const ObjID trig = (ObjID)d->w6;
            if (Active(trig) && objs[trig].obj_class == 12)
            {
                const u32 word = ((TriggerRecord*)obj_class_record(trig))->condition;
                u8 scratch = 0;
                if (!tarvo::Systems().TestConditionWord(word & 0xFFFFFF, id, &scratch))
                    return (word >> 24) != 0;
            }
            // Once the condition has passed, or w6 names no live trigger, the lock is removed for
            // good. w6 is cleared with it, as the code below would otherwise read the trigger's id
            // as a quest bit number.
            d->b8[2] = 0;
            d->w6 = 0;
        }
        else
        {
            if (!FindCard(lock, false))
            {
                if (!silent)
                    ShowAccess(lock, 13 + d->b8[0], false);
                return true;
            }
            card_used = true;
        }
    }
    // A door still closing counts as closed, so using it again in mid-swing opens it.
    const bool closing = object_animating_dir(id, 1);
    const bool was_closed_or_closing = Closed(id) || closing;
    if (was_closed_or_closing)
    {
        const i16 cond = (i16)d->w6;
        // At stage 0 a set quest bit holds the door only if it is number 94 or 231; from stage 1
        // on, any set bit does.
        if (cond != 0 && QuestBit(cond) && (player->quest_vars[13] >= 1 || cond == 94 || cond == 231))
        {
            if (!silent)
                ShowItem((card_used ? 14 : 7) + d->b8[0]);
            return true;
        }
        if (card_used && !silent)
        {
            ShowAccess(d->b8[2], 17, true);
            result = true;
        }
        add_object_animation(id, false, false, false, 32, 0, 0, 0);
        objs[id].flags &= ~OBJ_FLAG_AT_REST;
        // Delays 0 and 255 set no timer, so the door stays open until something operates it.
        const u8 delay = d->b8[3];
        if (delay >= 1 && delay <= 254)
        {
            // The top two flag bits number the openings modulo 4: flags 0xC5 hold 3 and become
            // 0x05. The event carries the same number, so one left from an earlier opening differs
            // from the door's until the count comes round.
            const u8 gen = (u8)(((objs[id].flags >> 6) + 1) & 3);
            objs[id].flags = (u8)((objs[id].flags & 0x3F) | (gen << 6));
            if (schedule_level_map)
            {
                ScheduleEvent e = {};
                // The delay is added in game units and the sum is cut to 16 units a step: delay 10
                // at game time 3200 gives 4600 >> 4 = 287. The cast keeps the low 16 bits, so the
                // time wraps.
                e.time = (u16)((delay * DOOR_CLOSE_UNIT + player->game_time) >> 4);
                e.type = SCHED_OBJECT_TIMER;
                e.data[0] = (u8)id;
                e.data[1] = (u8)(id >> 8);
                e.data[2] = gen;
                schedule_insert(&schedule_level_map->schedule, &e);
            }
        }
        PlayDoorSound(id);
    }
    else
    {
        add_object_animation(id, false, true, false, 32, 0, 0, 0);
        PlayDoorSound(id);
    }
    const ObjID partner = (ObjID)d->w12;
    // The early returns above skip this, so a refused door leaves its partner alone.
    if (partner && partner != id && Active(partner) && !(flags & DOOR_NO_PARTNER))
    {
        if (objs[partner].obj_class == 10)
        {
            // A partner already moving the way this door now goes is left.
            const bool now_closing = !was_closed_or_closing;
            const bool partner_closing = Closed(partner) || object_animating_dir(partner, 1);
            // With this door opening, a partner at rest in frame 0 counts as closing and is
            // operated, while one standing open is left. DOOR_NO_PARTNER ends the chain here, or
            // two doors naming each other would call back and forth; DOOR_SILENT is passed on.
            if (partner_closing != now_closing)
                operate_door(partner, (u8)(flags | DOOR_NO_PARTNER));
        }
        else
            use_object(partner, 0, 0);
    }
    return result;
}

i32 use_switch_object(ObjID id, bool no_panel, i32 argument)
{
    if (!Active(id))
        return 0;
    // With the top flag bit set the object opens its panel instead, and the trap runs only when
    // the caller passes no_panel.
    if ((objs[id].flags & 0x80) && !no_panel)
    {
        tarvo::Interface().MfdOpenObjectPanel(12, id);
        return 0;
    }
    u8 shown = (u8)argument;
    const bool ok = tarvo::Systems().ActivateTrap(id, &shown);
    if (ok)
    {
        // The second picture's frame is bits 12 to 14 of the art word: art 0x3000 flips between
        // frames 0 and 3. A trap that did not activate leaves the picture as it was.
        const i32 extra = (obj_common_props[obj_type_index(objs[id])].art >> 12) & 7;
        objs[id].frame = (u8)(objs[id].frame == 0 ? extra : 0);
    }
    return ok;
}

i32 toggle_powered_object(ObjID id, bool on)
{
    if (!Active(id))
        return 0;
    const u8 before = player->energy_drain;
    if (on)
    {
        // The drain must still fit a byte: 223 + 32 = 255 is accepted, 224 + 32 = 256 is refused.
        // A refusal changes neither the object nor the counts.
        if (player->energy_drain + 32 > 255 || player->energy < 32)
        {
            ShowItem(33);
            return 0;
        }
        ShowItem(35);
        powered_items_energy = (u8)(powered_items_energy + 32);
        objs[id].flags |= 0x80;
        player->energy_drain = (u8)(player->energy_drain + 32);
    }
    else
    {
        // Both counts stop at 0, as a plain subtraction from less than 32 would wrap to a large
        // byte.
        player->energy_drain = (u8)(player->energy_drain >= 32 ? player->energy_drain - 32 : 0);
        powered_items_energy = (u8)(powered_items_energy >= 32 ? powered_items_energy - 32 : 0);
        objs[id].flags &= ~0x80;
        ShowItem(36);
    }
    if (player->energy_drain != before)
        tarvo::Interface().HudSetFlag(0x2000000, 840);
    return 0;
}

// Only the items the quest stage withholds: the 3D view hides these too, so
// the use-mode bits (0x000C, set on doors, switches and panels) are tested
// by the container alone.
bool content_is_uncollectable(ObjID id)
{
    if (!Active(id))
        return true;
    const i32 t = obj_triple(objs[id]);
    const i16 q = player->quest_vars[13];
    // Stage 0 withholds this group and the next one; stage 1 withholds the next one alone.
    if (q == 0 && (t == 0x050103 || (t >= 0x060400 && t <= 0x060402) || t == 0x080002))
        return true;
    if (q <= 1 && q >= 0 && ((t >= 0x080400 && t <= 0x08040B) || t == 0x080503))
        return true;
    return false;
}

// The two words pack four ids, low half first: first = 0x00120034 gives 0x34, then 0x12. Accepted
// ids are packed to the front of out, and entries from the returned count on are not written.
i32 collect_container_contents(ObjID out[4], u32 first, u32 second)
{
    const u16 halves[4] = {(u16)first, (u16)(first >> 16), (u16)second, (u16)(second >> 16)};
    i32 n = 0;
    for (u16 h : halves)
    {
        const ObjID id = (ObjID)h;
        // Ids from the record are used only when they name a live object.
        if (id >= 1 && id < NUM_OBJECTS && objs[id].active && !content_is_uncollectable(id) &&
            !(obj_common_props[obj_type_index(objs[id])].flags & 0x000C))
            out[n++] = id;
    }
    return n;
}

// The opening number kept in the top two flag bits moves to the top of the 16-bit word, so 0x80
// becomes 0x8000. The id must lie within the object table, as its flags are read untested.
void door_state(ObjID id, u16* state_flags, u8* auto_close)
{
    Class10Record* d = Door(id);
    *state_flags = (u16)((objs[id].flags & 0xC0) << 8);
    *auto_close = d && d->b8[3] != 0 ? d->b8[3] : 0xFF;
}
