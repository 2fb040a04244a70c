/*
 * Decides when level traps go off and runs their actions. Tile moves, object events, level entry
 * and population checks each walk the class 12 objects through for_each_class_object, and a
 * callback picks the triggers that match. Tile, watch and security triggers then go through
 * activate_trap, which tests the record's condition word against the quest state kept in the
 * player record; level-entry and population triggers make their own test. Both routes end in
 * run_trap_action, which dispatches through trap_action_table and counts down the uses.
 */
#include "source/tarvo/gamesys/traps.h"

#include <cstdlib>

#include "source/tarvo/core/shellHooks.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/audiolog.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/objectArt.h"

// Set by activate_trap and left in place afterwards, so after a nested activation it names the
// inner trap.
ObjID current_trap_object = 0;
u8 trap_message_shown = 0;
// Zero while a population trigger's action runs, then set back to 1 whatever it was before.
u8 population_triggers_enabled = 1;

namespace
{
// Level data names quest state with 12-bit indices; the player record holds
// 64 variables and 512 bits. An index past them reads 0 and writes nothing,
// and the trap that asked is named once.
void WarnOutOfRange(const char* what, u32 index)
{
    // Only the latest offender is remembered, so a trap that keeps asking is reported once until
    // another trap goes out of range.
    static ObjID s_last = -1;
    if (s_last == current_trap_object)
        return;
    s_last = current_trap_object;
    zulPlatform::cApp->Warning("trap %d names %s %u, past the quest state\n", (int)current_trap_object, what,
                               index);
}

// Gives 0 or 1, unlike get_quest_value, which returns the bit in its place within the byte.
// Condition words compare against small numbers, so they need this form.
bool QuestBit(u32 index)
{
    if (index >= NUM_QUEST_BITS)
    {
        WarnOutOfRange("quest bit", index);
        return false;
    }
    return (player->quest_bits[index >> 3] >> (index & 7)) & 1;
}

bool ObjActive(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// The message number also picks the audio log, offset by 359: message 5 plays log 364. In
// cyberspace only the text is shown.
void ShowTrapMessage(u32 m)
{
    char text[256];
    get_string_by_ref(RES_REF(0x867, m), text, sizeof text);
    tarvo::Interface().ShowMessageLine(text);
    if (!level_map.cyberspace)
        audiolog_play((int)(m + 359));
}

void TriggerRecordOf(ObjID id, TrapRecordView* v)
{
    TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
    *v = {&r->action_type, &r->use_count, &r->condition, r->operands};
}

// Radius triggers: inside the circle of r tiles around the trigger.
bool InsideRadius(const ObjRecord& t, i32 x, i32 y, i32 r)
{
    const i32 dx = x - (t.loc.x >> 8), dy = y - (t.loc.y >> 8);
    // The comparison is strict, so a tile exactly r away is outside: dx 3, dy 4 with r 5 gives 25
    // < 25, which fails.
    return dx * dx + dy * dy < r * r;
}

bool PlayerOnFloor(i32 x, i32 y)
{
    const ObjID p = (ObjID)player->player_obj;
    const MapTile* tile = level_tile(x, y);
    if (!ObjActive(p) || !tile)
        return false;
    const i32 s = level_map.header[4];
    // Both sides are brought to one scale set by the level's height shift s. A floor step equals 8
    // units of z, and the margin is 0x8000 on that scale. With s = 3 and floor 4 the test is z *
    // 1024 < 32768 + 32768, so the player counts as on the floor below z 64.
    return ((i32)objs[p].loc.z << (13 - s)) < (((tile->floor & 0x1F) << 16) >> s) + 0x8000;
}

struct TileCheck
{
    i32 ox, oy, nx, ny;
};

void CheckTileTrigger(ObjID id, void* user)
{
    const TileCheck& c = *static_cast<const TileCheck*>(user);
    const ObjRecord& t = objs[id];
    if (t.subclass != 0)
        return;
    const i32 tx = t.loc.x >> 8, ty = t.loc.y >> 8;
    const bool here = tx == c.nx && ty == c.ny;
    if (t.type == TRIGGER_TILE_ENTRY && here)
        activate_trap(id, &trap_message_shown);
    // Tested after type 0 too: an action may have turned its own trigger
    // into a floor-contact one.
    if (objs[id].active && objs[id].type == TRIGGER_FLOOR_CONTACT && here && PlayerOnFloor(c.nx, c.ny))
        activate_trap(id, &trap_message_shown);
    if (t.type == TRIGGER_RADIUS_CROSSING || t.type == TRIGGER_RADIUS)
    {
        const u32 cond = ((TriggerRecord*)obj_class_record(id))->condition;
        // The low byte is the radius and the size of the whole word picks the side: 0x0005 fires
        // inside 5 tiles, 0x1005 fires outside them.
        const i32 r = std::abs((i32)cond) & 0xFF;
        const bool inside = InsideRadius(t, c.nx, c.ny, r);
        // A crossing trigger needs the old and new tile to lie on different sides; a plain radius
        // trigger fires on every check made while the player is on its side.
        if (t.type == TRIGGER_RADIUS_CROSSING && inside == InsideRadius(t, c.ox, c.oy, r))
            return;
        if ((inside && cond < 0x1000) || (!inside && cond > 0xFFF))
            activate_trap(id, &trap_message_shown);
    }
}

struct WatchCheck
{
    ObjID obj;
    u8 destroyed;
};

void CheckWatchTrigger(ObjID id, void* user)
{
    const WatchCheck& w = *static_cast<const WatchCheck*>(user);
    const ObjRecord& t = objs[id];
    if (t.subclass != 0 || t.type != TRIGGER_OBJECT_WATCH)
        return;
    const u32 cond = ((TriggerRecord*)obj_class_record(id))->condition;
    const bool on_destroy = (cond & 0x2000000) != 0;
    if (on_destroy != (w.destroyed == 0))
        return;
    // The low 16 bits name one object when bit 24 is set; otherwise the low 24 bits can match a
    // whole class, subclass and type.
    const bool by_id = (cond & 0x1000000) && (ObjID)(cond & 0xFFFF) == w.obj;
    const bool by_triple = (cond & 0xFFFFFF) == (u32)obj_triple(objs[w.obj]);
    if (by_id || by_triple)
    {
        // A fresh flag makes each watch trigger start with trap_message_shown at 0 instead of
        // inheriting the value from an earlier trap.
        u8 flag = 0;
        activate_trap(id, &flag);
    }
}

void CheckPopulationTrigger(ObjID id, void*)
{
    if (obj_triple(objs[id]) != POPULATION_TRIGGER)
        return;
    TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
    const u32 watched = r->condition & 0xFFFFFF;
    const i32 cls = (i32)(watched >> 16);
    // The top byte is a signed threshold and the low 24 bits are the watched triple. 0x03020105
    // fires while fewer than 3 active objects of triple 0x020105 exist. A threshold of zero or
    // less never fires, since the count starts at 0.
    const i32 threshold = (i8)(r->condition >> 24);
    // Only the fifteen classes have lists to count.
    if (cls >= NUM_CLASSES)
        return;
    i32 count = 0;
    const ObjClassTable& table = obj_class_tables[cls];
    for (i32 row = class_record_header(cls, 0)->id & 0x7FFF;
         row > 0 && row < table.count && count <= threshold; row = class_record_header(cls, row)->next)
    {
        const ObjID owner = class_record_owner(class_record_header(cls, row));
        if (ObjActive(owner) && (u32)obj_triple(objs[owner]) == watched)
            count++;
    }
    if (count < threshold)
    {
        population_triggers_enabled = 0;
        run_trap_action(r->action_type, r->operands[0], r->operands[1], r->operands[2], r->operands[3],
                        &r->use_count, id);
        population_triggers_enabled = 1;
    }
}

void RunLevelEntryTrigger(ObjID id, void*)
{
    if (obj_triple(objs[id]) != LEVEL_ENTRY_TRIGGER)
        return;
    TriggerRecord* r = (TriggerRecord*)obj_class_record(id);
    u8 scratch = 0;
    // The condition is tested here and activate_trap is bypassed, so neither the shell's level
    // event nor current_trap_object is touched.
    if (test_condition_word(r->condition, id, &scratch))
        run_trap_action(r->action_type, r->operands[0], r->operands[1], r->operands[2], r->operands[3],
                        &r->use_count, id);
}

void ArtStep(ObjID id, void* changed)
{
    ObjRecord& o = objs[id];
    if (o.subclass == 0 && (o.type == 0 || o.type == 2))
    {
        o.type++;
        *(bool*)changed = true;
    }
}
} // namespace

// Calls fn for each active owner in a class's record list. Row 0 is not an object: the low 15 bits
// of its id give the first row, and a next of 0 ends the list.
void for_each_class_object(i32 cls, void (*fn)(ObjID id, void* user), void* user)
{
    if (cls < 0 || cls >= NUM_CLASSES || !obj_class_tables[cls].records)
        return;
    const i32 count = obj_class_tables[cls].count;
    i32 row = class_record_header(cls, 0)->id & 0x7FFF;
    // The guard limits the walk to count steps, so a list that loops back on itself still ends.
    for (i32 guard = 0; row > 0 && row < count && guard < count; guard++)
    {
        const ObjClassHeader* h = class_record_header(cls, row);
        // Read before the callback runs, because fn may unlink the row it is handed.
        const i32 next = h->next;
        const ObjID owner = class_record_owner(h);
        if (ObjActive(owner))
            fn(owner, user);
        row = next;
    }
}

// Fills a view of pointers into the live record, so writes through it change the object. Returns
// false and leaves out untouched for an inactive object or a class other than 9 and 12.
bool trap_record(ObjID obj, TrapRecordView* out)
{
    if (!ObjActive(obj))
        return false;
    if (objs[obj].obj_class == 12)
    {
        TriggerRecordOf(obj, out);
        return true;
    }
    if (objs[obj].obj_class == 9)
    {
        // Class 9 keeps the same fields packed differently: the condition is d8[0] and the
        // operands start at d8[1].
        Class9Record* r = (Class9Record*)obj_class_record(obj);
        *out = {&r->b6, &r->b7, &r->d8[0], &r->d8[1]};
        return true;
    }
    return false;
}

// Decodes an operand as a quest variable, a quest bit or, with neither flag, a literal from 0 to
// 4095. QUEST_VAR wins if both flags are set. A set bit comes back as its mask, so bit 5 reads as
// 32; test it against zero, not 1.
u16 get_quest_value(u16 operand)
{
    const u32 index = operand & 0xFFF;
    if (operand & QUEST_VAR)
    {
        if (index >= NUM_QUEST_VARS)
        {
            WarnOutOfRange("quest variable", index);
            return 0;
        }
        const i16 value = player->quest_vars[index];
        if (index >= QV_LEVEL_SECURITY && index < QV_LEVEL_SECURITY + 14)
        {
            // Security variables read as a share of the level's initial value on a 0 to 255 scale,
            // capped at 255: 40 left of 160 gives 40 * 255 / 160 = 63. They read 0 while variable
            // 13 is at most 1 or the initial value is 0, which also avoids dividing by zero.
            const i32 maximum = player->level_initial_security[index - QV_LEVEL_SECURITY];
            if (player->quest_vars[13] <= 1 || maximum == 0)
                return 0;
            const i32 scaled = (i32)value * 255 / maximum;
            return (u16)(scaled > 255 ? 255 : scaled);
        }
        return (u16)value;
    }
    if (operand & QUEST_BIT)
    {
        if (index >= NUM_QUEST_BITS)
        {
            WarnOutOfRange("quest bit", index);
            return 0;
        }
        return (u16)(player->quest_bits[index >> 3] & (1 << (index & 7)));
    }
    return (u16)index;
}

// Stores the raw value, so a security variable written here reads back scaled. For a bit, 0
// clears, 1 or -1 sets and anything else toggles. An operand with neither flag writes nothing.
i32 set_quest_value(u16 operand, i16 value)
{
    const u32 index = operand & 0xFFF;
    if (operand & QUEST_VAR)
    {
        if (index < NUM_QUEST_VARS)
            player->quest_vars[index] = value;
        else
            WarnOutOfRange("quest variable", index);
    }
    else if (operand & QUEST_BIT)
    {
        if (index < NUM_QUEST_BITS)
        {
            u8& b = player->quest_bits[index >> 3];
            const u8 mask = (u8)(1 << (index & 7));
            if (value == 0)
                b &= (u8)~mask;
            else if (value == 1 || value == -1)
                b |= mask;
            else
                b ^= mask;
        }
        else
            WarnOutOfRange("quest bit", index);
    }
    tarvo::Mfds().SetSlotFunction(16, 1, 0, 2, 1);
    return 0;
}

// The word holds the index in bits 0-11, the comparison in bits 13-15, the right-hand value in
// bits 16-23 and a failure message in bits 24-31. Read as a quest bit, 0x05006014 passes when bit
// 20 is greater than 0 and shows message 5 otherwise.
bool test_condition_word(u32 condition, ObjID obj, u8* scratch)
{
    *scratch = 0;
    // The message byte is left out of this test, so a word with only a message always passes.
    if ((condition & 0xFFFFFF) == 0)
        return true;
    const u32 index = condition & 0xFFF;
    const i16 v =
        (condition & QUEST_VAR) ? (i16)get_quest_value((u16)(index | QUEST_VAR)) : (i16)QuestBit(index);
    const i16 r = (i16)((condition >> 16) & 0xFF);
    const u32 cmp = (condition >> 13) & 7;
    bool ok = false;
    u16 d = 0;
    switch (cmp)
    {
        case 0:
            ok = v == r;
            d = (u16)std::abs(v - r);
            break;
        case 1:
            ok = v < r;
            d = (u16)(v - r);
            break;
        case 2:
            ok = v <= r;
            d = (u16)(v - r);
            break;
        case 3:
            ok = v > r;
            d = (u16)(r - v);
            break;
        case 4:
            ok = v >= r;
            d = (u16)(r - v);
            break;
        case 5:
            ok = v != r;
            d = (u16)std::abs(v - r);
            break;
        case 6:
            // The roll is 0 to 254, so a right-hand value of 255 always passes and 0 never does.
            ok = crt_rand() % 255 < r;
            break;
        default:
            ok = false;
            break;
    }
    if (ok)
        return true;
    const u32 m = condition >> 24;
    if (m == 0)
        return false;
    // Only the index of the current level's security keeps its distance from passing; for others d
    // falls back to the zero stored at the top and the plain message is used.
    if (index == (u32)(QV_LEVEL_SECURITY + player->level))
        *scratch = (u8)d;
    else
        d = *scratch;
    if ((d & 0xFF) != 0 && m == 0xFF)
        tarvo::Interface().MfdShowInfoText(obj, 31 + (d >> 6), 0x0871003D, 76);
    else
        ShowTrapMessage(m);
    return false;
}

// Operands are numbered from 1 to 4. Returns 6 for a number outside that range or an object
// without a trap record.
i32 set_trap_operand(ObjID obj, i8 n, u32 value)
{
    TrapRecordView v;
    if (n < 1 || n > 4 || !trap_record(obj, &v))
        return 6;
    v.operands[n - 1] = value;
    return 0;
}

// The caller's flag is copied into trap_message_shown before the action and copied back on every
// return, so actions can report through the global. Null is accepted. The result says whether the
// condition passed.
bool activate_trap(ObjID obj, u8* flag)
{
    u8 local = 0;
    if (!flag)
        flag = &local;
    tarvo::Shell().LevelEvent(obj);
    trap_message_shown = *flag;
    current_trap_object = obj;
    TrapRecordView v;
    if (!trap_record(obj, &v))
    {
        *flag = trap_message_shown;
        return false;
    }
    const ObjRecord& o = objs[obj];
    u32 condition = *v.condition;
    // Outside these trigger types the condition word is not a quest test. Zeroing the local copy
    // makes test_condition_word pass at once and leaves the record as it was.
    if (o.obj_class == 12 && !(o.subclass == 0 && o.type != 4 && o.type != 5 && o.type != 6))
        condition = 0;
    if (o.obj_class == 9 && (o.subclass == 1 || o.subclass == 4))
        condition = 0;
    u8 scratch = 0;
    const bool ran = test_condition_word(condition, obj, &scratch);
    if (ran)
        run_trap_action(*v.action, v.operands[0], v.operands[1], v.operands[2], v.operands[3], v.uses, obj);
    *flag = trap_message_shown;
    return ran;
}

i32 run_trap_action(u8 action, u32 op1, u32 op2, u32 op3, u32 op4, u8* uses, ObjID obj)
{
    if (action < NUM_TRAP_ACTIONS)
        trap_action_table[action](op1, op2, op3, op4);
    // A count of 0 means unlimited uses, so the object is queued for destruction when its last use
    // brings the count to 0. The count is read after the action, and an action number out of range
    // still costs a use.
    if (uses && *uses != 0)
    {
        if (--*uses == 0)
            append_destroyed_object(obj);
    }
    return 0;
}

i32 trigger_object(ObjID obj)
{
    if (!ObjActive(obj))
        return 0;
    if (objs[obj].obj_class == 12)
    {
        activate_trap(obj, &trap_message_shown);
        return 0;
    }
    if (objs[obj].obj_class == 10)
    {
        Class10Record* d = (Class10Record*)obj_class_record(obj);
        d->w6 = 0;
        d->b8[2] = 0;
        // The linked class 10 object gets the same two fields cleared, but only obj itself is then
        // used.
        const ObjID linked = (ObjID)d->w12;
        if (ObjActive(linked) && objs[linked].obj_class == 10)
        {
            Class10Record* l = (Class10Record*)obj_class_record(linked);
            l->w6 = 0;
            l->b8[2] = 0;
        }
    }
    use_object(obj, 0, 0);
    return 0;
}

i32 fire_object_watch_triggers(ObjID obj, u8 destroyed)
{
    if (obj == 0)
        return 6;
    // An inactive object matches nothing, so this must be called while the object is still active.
    if (!ObjActive(obj))
        return 0;
    WatchCheck w = {obj, destroyed};
    for_each_class_object(12, &CheckWatchTrigger, &w);
    return 0;
}

i32 check_population_triggers()
{
    for_each_class_object(12, &CheckPopulationTrigger, nullptr);
    return 0;
}

i32 check_tile_triggers(u8 old_x, u8 old_y, u8 new_x, u8 new_y)
{
    TileCheck c = {old_x, old_y, new_x, new_y};
    for_each_class_object(12, &CheckTileTrigger, &c);
    return 0;
}

i32 run_security_traps()
{
    for_each_class_object(
        12,
        [](ObjID id, void*)
        {
            if (obj_triple(objs[id]) == TRIPLE_SECURITY_TRAP)
                activate_trap(id, &trap_message_shown);
        },
        nullptr);
    return 0;
}

i32 run_level_entry_triggers()
{
    for_each_class_object(12, &RunLevelEntryTrigger, nullptr);
    // Comes after the triggers so that a quest bit 20 set by one of their actions takes effect on
    // this same entry.
    apply_quest_bit_art();
    return 0;
}

i32 apply_quest_bit_art()
{
    if (!(player->quest_bits[20 >> 3] & (1 << (20 & 7))))
        return 0;
    bool changed = false;
    // Types 0 and 2 move to 1 and 3, which ArtStep ignores, so running this again on the same
    // level shifts nothing twice.
    for_each_class_object(11, &ArtStep, &changed);
    load_object_art();
    return 0;
}
