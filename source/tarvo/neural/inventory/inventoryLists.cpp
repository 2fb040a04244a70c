// The operations of the inventory's lists: naming entries, taking offered
// objects, selecting, using and dropping entries, per kind of list.
#include "source/tarvo/neural/inventory/inventoryMail.h"
#include "source/tarvo/objects/messageTexts.h"
#include "source/tarvo/neural/inventory/inventory.h"

#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/inventory/sideIcons.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/objects/levelMapState.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
PlayerRecord& P()
{
    return player_state;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

// Id 0 stands for no object. The range test comes before the table lookup, so an id outside 1 to
// NUM_OBJECTS - 1 never indexes objs.
bool ValidObject(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// The counts are single bytes lying list_offset bytes into player_state, so writing through this
// pointer changes the player's own record. There is no bounds check here: callers compare the
// position with row->count first.
u8* Counts(InventoryDisplay* row)
{
    return (u8*)&player_state + row->list_offset;
}

// The list position a line shows (its line-cache entry).
i32 CachedPosition(InventoryDisplay* row, i32 line)
{
    // 0xFFFF means no position. Callers don't test for it by name; their check of p >= row->count
    // turns it away along with the other positions past the end of the list.
    if (line < 0 || line >= 48 || !row->line_cache)
        return 0xFFFF;
    return row->line_cache[line].position;
}

// Gives the distance in type indices from the row's first kind. An object sorted before that kind
// gives a negative number, so callers must check both ends of the range.
i32 KindOf(i32 triple, u32 base)
{
    return triple_type_index(triple) - triple_type_index((i32)base);
}

u16 TypeFlags(ObjID id)
{
    return obj_common_props[obj_type_index(objs[id])].flags;
}

void PutOnCursor(ObjID id)
{
    put_object_on_cursor(id);
}

void CopyString(const char* s, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // snprintf cuts a long text to fit and still ends it with a zero.
    std::snprintf(buffer, size, "%s", s);
}

// Weapon slots are packed at the front.
i32 WeaponCount()
{
    // Counting stops at the first empty slot, so the result is also the index where a new weapon
    // goes. A gap in the slots would hide the weapons behind it, which is why
    // inventory_drop_weapon closes up the list.
    i32 n = 0;
    while (n < NUM_WEAPON_SLOTS && P().weapon_slots[n].subclass != 0xFF)
        ++n;
    return n;
}

// An index out of range counts as empty, so callers need just this one test before they read a
// slot.
bool SlotEmpty(i32 j)
{
    return j < 0 || j >= NUM_WEAPON_SLOTS || P().weapon_slots[j].subclass == 0xFF;
}

void ShowWeapon(i32 slot)
{
    inventory_show_item(5, slot);
}
} // namespace

// Weapons -------------------------------------------------------------------

bool inventory_select_weapon(InventoryDisplay*, i32 j)
{
    PlayerRecord& p = P();
    if (SlotEmpty(j))
        return false;
    // Choosing the weapon already in hand skips the sound, the weapon change and the firing reset.
    // The comparison has to come before current_weapon is overwritten below.
    if (j != p.current_weapon)
    {
        inventory_select_sound();
        change_weapon(j);
        p.last_fire_time = 0;
        const WeaponSlot& w = p.weapon_slots[j];
        p.auto_fire_rate = weapon_auto_fire_rate(MAKE_TRIPLE(0, w.subclass, w.type));
    }
    p.current_weapon = (u8)j;
    mfd_set_slot_function(5, 0, true, 2, true);
    mfd_item_shown(0) = mfd_item_shown(1) = 4;
    // The old category's drawn selection is reset to -1 before sel_byte moves to 3, since sel_byte
    // is the index here. Values above 9 are not used as an index.
    if (p.sel_byte <= 9)
        inventory_drawn_selection[p.sel_byte] = -1;
    inventory_drawn_selection[3] = -1;
    p.sel_byte = 3;
    const i32 ammo = weapon_first_ammo(MAKE_TRIPLE(0, p.weapon_slots[j].subclass, p.weapon_slots[j].type));
    // An ammunition type whose properties give function 0 falls back to function 1.
    u16 f = obj_common_props[triple_type_index(ammo)].mfd_func;
    if (f == 0)
        f = 1;
    mfd_set_slot_function((u8)f, 1, true, 2, true);
    p.current_selection[2] = 0;
    mfd_set_slot_function(0xFF, 1, false, 2, true);
    inventory_request_redraw();
    return true;
}

bool inventory_use_weapon(InventoryDisplay* row, i32 j)
{
    if (SlotEmpty(j))
        return false;
    // The result can be ignored: an empty slot is the one thing inventory_select_weapon refuses,
    // and that was ruled out above.
    inventory_select_weapon(row, j);
    const u8 m = mfd_pick_and_release(5, 0);
    if (!InCyberspace())
        mfd_change_slot(m, 0);
    return true;
}

// Stores the offered weapon in a slot and reports what became of the object. With a free slot the
// object is removed and the result is INV_TAKEN. With a swap the same object id lives on as the
// old weapon and the result is INV_EXCHANGED, so *obj need not change.
u8 inventory_add_weapon(InventoryDisplay* row, i32 line, ObjID* obj, bool select)
{
    PlayerRecord& p = P();
    inventory_pickup_sound();
    i32 slot = -1;
    if (p.weapon_slots[6].subclass == 0xFF || line < 0 || line > 6)
        slot = WeaponCount() < NUM_WEAPON_SLOTS ? WeaponCount() : -1;
    else
        slot = line;
    if (slot < 0)
    {
        show_resource_message(RES_REF(0x86C, 20));
        return INV_REFUSED;
    }
    WeaponSlot& s = p.weapon_slots[slot];
    // This must be a copy, not a reference: the slot is overwritten next, and the old values
    // decide between taking and swapping and then fill the object given back.
    const WeaponSlot old = s;
    const ObjID id = *obj;
    Class0Record* rec = (Class0Record*)obj_class_record(id);
    s.subclass = objs[id].subclass;
    s.type = (u8)objs[id].type;
    // b7 pairs with ammo_or_heat and b6 with setting_or_ammo_type. The swap below and
    // inventory_drop_weapon write them back by the same pairing, so all three places must change
    // together. An object without a class record gives zeros.
    s.ammo_or_heat = rec ? rec->b7 : 0;
    s.setting_or_ammo_type = rec ? rec->b6 : 0;
    if (slot == p.current_weapon)
        ShowWeapon(slot);
    u8 result;
    if (old.subclass == 0xFF)
    {
        remove_object(id);
        result = INV_TAKEN;
    }
    else
    {
        // The offered object becomes the weapon given back.
        objs[id].subclass = old.subclass;
        objs[id].type = (i8)old.type;
        if (rec)
        {
            rec->b6 = old.setting_or_ammo_type;
            rec->b7 = old.ammo_or_heat;
        }
        result = INV_EXCHANGED;
    }
    // Selecting waits until the slot is filled, because inventory_select_weapon refuses an empty
    // one.
    if (select)
        inventory_select_weapon(row, slot);
    if (slot == p.current_weapon)
    {
        ShowWeapon(slot);
        ShowWeapon(slot);
    }
    mfd_set_slot_function(0xFF, 1, false, 2, true);
    return result;
}

void inventory_drop_weapon(InventoryDisplay*, i32 j)
{
    PlayerRecord& p = P();
    if (j < 0 || j >= NUM_WEAPON_SLOTS || SlotEmpty(j))
        return;
    WeaponSlot& s = p.weapon_slots[j];
    // The object is made before the slot is touched. If creation fails, the function returns and
    // the player still has the weapon.
    const ObjID id = create_object(MAKE_TRIPLE(0, s.subclass, s.type));
    if (id == 0)
        return;
    if (Class0Record* rec = (Class0Record*)obj_class_record(id))
    {
        rec->b6 = s.setting_or_ammo_type;
        rec->b7 = s.ammo_or_heat;
    }
    PutOnCursor(id);
    // Weapons behind the dropped one move up a slot, so the current index follows its weapon: with
    // 4 in hand, dropping 1 makes it 3.
    if (p.current_weapon != INV_NO_SELECTION && j < p.current_weapon)
        --p.current_weapon;
    for (i32 k = j; k < NUM_WEAPON_SLOTS - 1; ++k)
        p.weapon_slots[k] = p.weapon_slots[k + 1];
    p.weapon_slots[6] = WeaponSlot{0xFF, 0, 0, 0, 0};
    // Covers dropping the current weapon when it was the last in the list. With three weapons and
    // slot 2 both current and dropped, slot 2 is now empty and the index steps back to 1. If slot
    // 0 held the sole weapon the index stays 0, and the SlotEmpty test below handles it.
    if (j > 0 && p.current_weapon != INV_NO_SELECTION && SlotEmpty(p.current_weapon))
        --p.current_weapon;
    mfd_set_slot_function(0xFF, 1, false, 2, true);
    if (p.current_weapon == INV_NO_SELECTION || SlotEmpty(p.current_weapon))
        mfd_set_slot_function(0, 0, true, 0, true);
    else
        ShowWeapon(p.current_weapon);
    inventory_request_redraw();
}

// Counted lists ---------------------------------------------------------------

void inventory_kind_name(InventoryDisplay* row, i32 p, char* buffer, size_t size)
{
    const i32 t = nth_triple_from((i32)row->base_triple, (u32)p);
    // A position with no object type behind it gives an empty name.
    if (t < 0)
        return CopyString("", buffer, size);
    get_string_by_ref(RES_REF(0x86D, triple_type_index(t)), buffer, size);
}

void inventory_count_text(InventoryDisplay*, i32, i32 count, char* buffer, size_t size)
{
    if (buffer && size)
        std::snprintf(buffer, size, "%d", count);
}

void inventory_no_text(InventoryDisplay*, i32, i32, char* buffer, size_t size)
{
    CopyString("", buffer, size);
}

void inventory_version_text(InventoryDisplay*, i32, i32 version, char* buffer, size_t size)
{
    std::string s = get_string_by_ref(RES_REF(0x87E, 39), nullptr, 0);
    // Only a single digit can be appended: version 3 adds '3', while 10 and above show the string
    // alone.
    if (version < 10)
        s += (char)('0' + version);
    CopyString(s.c_str(), buffer, size);
}

// Builds the name from a letter out of type_letters, a space and the ammunition's type name.
// Either part may be missing, and what is left is still copied out.
void inventory_ammo_name(InventoryDisplay*, i32 p, char* buffer, size_t size)
{
    std::string s;
    // The letters run as far as the string held them (zero-ended).
    u32 cp = 0;
    // The scan starts at 0 instead of reading entry p directly, so a zero anywhere before p ends
    // it with cp at 0 and no letter is shown for p.
    for (i32 i = 0; i <= p && i < 31; ++i)
    {
        cp = type_letters[i];
        if (cp == 0)
            break;
    }
    if (p >= 0 && p < 31 && cp != 0)
    {
        // Encodes the code point as UTF-8 in one to four bytes; the fifth byte stays zero to end
        // the string. For instance 0xE9 becomes 0xC3 0xA9.
        char utf[5] = {};
        if (cp < 0x80)
            utf[0] = (char)cp;
        else if (cp < 0x800)
            utf[0] = (char)(0xC0 | (cp >> 6)), utf[1] = (char)(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            utf[0] = (char)(0xE0 | (cp >> 12)), utf[1] = (char)(0x80 | ((cp >> 6) & 0x3F)),
            utf[2] = (char)(0x80 | (cp & 0x3F));
        else
            utf[0] = (char)(0xF0 | (cp >> 18)), utf[1] = (char)(0x80 | ((cp >> 12) & 0x3F)),
            utf[2] = (char)(0x80 | ((cp >> 6) & 0x3F)), utf[3] = (char)(0x80 | (cp & 0x3F));
        s = utf;
        // The space is added only when the letter, the space and the ending zero all fit in the
        // buffer.
        if (size > s.size() + 1)
            s += ' ';
    }
    // Number of types in each ammunition subclass, used to turn the flat list position into
    // subclass and type. Position 5 loses 2 and 2 for the first two subclasses and ends as
    // subclass 2, type 1. The counts add up to 15, so from position 15 on no name is appended.
    static const u8 kTypes[7] = {2, 2, 3, 2, 2, 2, 2};
    i32 k = p;
    for (i32 sub = 0; sub < 7 && k >= 0; ++sub)
    {
        if (k < kTypes[sub])
        {
            s += get_string_by_ref(RES_REF(0x86D, triple_type_index(MAKE_TRIPLE(1, sub, k))), nullptr, 0);
            break;
        }
        k -= kTypes[sub];
    }
    CopyString(s.c_str(), buffer, size);
}

u8 inventory_add_counted(InventoryDisplay* row, i32, ObjID* obj, bool select)
{
    inventory_pickup_sound();
    const ObjID id = *obj;
    const i32 k = KindOf(obj_triple(objs[id]), row->base_triple);
    // A wrong kind is turned away with the counts and the object untouched.
    if (k < 0 || k >= row->count)
        return INV_NOT_THIS_LIST;
    u8& c = Counts(row)[k];
    // Counts are single bytes: a full one refuses instead of wrapping.
    if (c == 0xFF)
        return INV_FULL;
    ++c;
    // A negative selection_slot marks a list without a selection byte. Otherwise a pickup that
    // doesn't select still refreshes the shown item when its kind is the selected one.
    if (row->selection_slot >= 0)
    {
        u8* sel = inventory_selection_byte(row->selection_slot);
        if (select)
        {
            *sel = (u8)k;
            inventory_select_sound();
            inventory_show_item(row->item_category, k);
        }
        else if (*sel == k)
            inventory_show_item(row->item_category, k);
    }
    // The class is read while the object still exists, since remove_object comes before its use.
    const bool ammo = objs[id].obj_class == 1;
    remove_object(id);
    if (ammo)
    {
        mfd_set_slot_function(0xFF, 1, false, 2, true);
        mfd_set_slot_function(5, 0, false, 2, true);
        inventory_request_redraw();
    }
    return INV_TAKEN;
}

u8 inventory_add_grenade(InventoryDisplay* row, i32 line, ObjID* obj, bool select)
{
    inventory_pickup_sound();
    const Class3Record* rec = (const Class3Record*)obj_class_record(*obj);
    // A grenade with bit 0 of w8 set is refused with a message before any count changes.
    if (rec && (rec->w8 & 1))
    {
        show_resource_message(RES_REF(0x871, 2));
        return INV_REFUSED;
    }
    return inventory_add_counted(row, line, obj, select);
}

namespace
{
// Takes one item of the line's kind out as a new object; 0 when none.
ObjID TakeCounted(InventoryDisplay* row, i32 line, i32* position)
{
    const i32 p = CachedPosition(row, line);
    *position = p;
    // The range test also catches the 0xFFFF of a line without a position, and it must come before
    // the count is read.
    if (p >= row->count || Counts(row)[p] == 0)
        return 0;
    const i32 triple = nth_triple_from((i32)row->base_triple, (u32)p);
    if (triple < 0)
        return 0;
    // The count goes down only once the object exists, so a failed creation costs the player
    // nothing.
    const ObjID id = create_object(triple);
    if (id == 0)
        return 0;
    --Counts(row)[p];
    return id;
}

// Expects the count to be lowered already: the selection is cleared only when the kind just taken
// was the selected one and none of it is left.
void AfterTake(InventoryDisplay* row, i32 p)
{
    if (row->selection_slot >= 0 && *inventory_selection_byte(row->selection_slot) == p &&
        Counts(row)[p] == 0)
        inventory_empty_selection(row);
    inventory_request_redraw();
}
} // namespace

void inventory_drop_counted(InventoryDisplay* row, i32 line)
{
    i32 p = 0;
    const ObjID id = TakeCounted(row, line, &p);
    if (id == 0)
        return;
    PutOnCursor(id);
    AfterTake(row, p);
}

bool inventory_use_grenade(InventoryDisplay* row, i32 line)
{
    i32 p = 0;
    const ObjID id = TakeCounted(row, line, &p);
    if (id == 0)
        return false;
    AfterTake(row, p);
    // Armed on the cursor: the cursor picture is built by the holder.
    put_object_on_cursor(id);
    grenade_set_timer(id);
    return true;
}

bool inventory_use_drug(InventoryDisplay* row, i32 line)
{
    const i32 p = CachedPosition(row, line);
    if (p >= row->count)
        return false;
    // Only the position is checked here; this function neither reads nor lowers the drug's count.
    use_drug(p);
    inventory_show_item(1, p);
    inventory_request_redraw();
    return true;
}

// Wares -----------------------------------------------------------------------

void inventory_ware_name(InventoryDisplay* row, i32 p, char* buffer, size_t size)
{
    const i32 slot = row->selection_slot;
    // Selection slots 4 to 7 stand for ware kinds 0 to 3, so slot 6 reads inv_ware_base[2]. Other
    // slots use the row's own base. inventory_use_ware derives its kind the same way but falls
    // back to kind 0.
    const u32 base = slot >= 4 && slot <= 7 ? inv_ware_base[slot - 4] : row->base_triple;
    const i32 t = nth_triple_from((i32)base, (u32)p);
    if (t < 0)
        return CopyString("", buffer, size);
    get_string_by_ref(RES_REF(0x86D, triple_type_index(t)), buffer, size);
}

bool inventory_use_ware(InventoryDisplay* row, i32 line)
{
    const i32 p = CachedPosition(row, line);
    if (p >= row->count)
        return false;
    const i32 slot = row->selection_slot;
    const i32 kind = slot >= 4 && slot <= 7 ? slot - 4 : 0;
    ware_toggle((u32)kind, (u32)p);
    return true;
}

namespace
{
// Optional callback, set through inventory_set_map_preset and run when hardware of kind 6 is
// picked up. Null means nothing is called.
void (*s_map_preset)() = nullptr;

// Extra steps for some hardware kinds, where k is the position in the class 5 list and v the
// version just gained. inventory_add_ware calls it after the new version is stored.
void HardwarePickupEffects(i32 k, i32 v)
{
    PlayerRecord& p = P();
    switch (k)
    {
        case 1:
            mfd_set_slot_function(3, 3, true, 2, true);
            break;
        case 6:
            mfd_set_slot_function(2, 2, true, 2, true);
            if (s_map_preset)
                s_map_preset();
            break;
        case 7:
        {
            const u8 old = p.hardware_status[7];
            // The top two bits hold the version less one and the low six are kept: version 3 puts
            // 2 there, which is 0x80. The old byte is saved first because shield_version_changed
            // receives it after the new one is in place.
            p.hardware_status[7] = (u8)((old & 0x3F) | (((v - 1) & 3) << 6));
            shield_version_changed(old);
            mfd_set_slot_function(19, 1, false, 2, false);
            break;
        }
        case 8:
            // One message with bit 7 set is enough to raise both flags; the inner break leaves
            // only this loop.
            for (u8 b : p.message_state)
                if (b & 0x80)
                {
                    p.hardware_status[WARE_READER] |= READER_STATUS_NEW_MESSAGE;
                    p.quest_bits[READER_QUEST_BYTE] |= READER_QUEST_NEW_MESSAGE;
                    break;
                }
            break;
        case 11:
            biometric_pickup_animation();
            break;
        default:
            break;
    }
}
} // namespace

// Works out the object's type and version, checks that it belongs to this row, then updates the
// owned byte in one of three ways: merging bits, counting copies or keeping the highest version.
// The object is removed only after an update, so the refused and already owned results leave it in
// place.
u8 inventory_add_ware(InventoryDisplay* row, i32, ObjID* obj, bool select)
{
    const ObjID id = *obj;
    const ObjRecord& o = objs[id];
    i32 t = obj_triple(o);
    const bool cyber = InCyberspace();
    const void* rec = obj_class_record(id);
    u8 v = 0;
    // In cyberspace a class 7 object stands for a ware, so its type and version come from its
    // record instead of its own triple. Without a record all three values are 0.
    if (cyber && o.obj_class == 7)
    {
        const Class7Record* r7 = (const Class7Record*)rec;
        // Subclass and type fields of the cyberspace stand-in, then its version.
        const i32 sub = r7 ? (i32)r7->d8 : 0;
        const i32 type = r7 ? (i32)r7->d12 : 0;
        t = MAKE_TRIPLE(6, sub & 0xFF, type & 0xFF);
        v = r7 ? (u8)r7->w6 : 0;
    }
    else if (rec)
        v = ((const u8*)rec)[6];
    // These are left to the message list; inventory_add_message accepts types 0 and 1 of this
    // subclass.
    if (TRIPLE_CLASS(t) == 6 && TRIPLE_SUBCLASS(t) == 4)
        return INV_NOT_THIS_LIST;
    if (TRIPLE_CLASS(t) != TRIPLE_CLASS(row->base_triple))
        return INV_NOT_THIS_LIST;
    const i32 k = KindOf(t, row->base_triple);
    // Positions count from the row's base triple, not from row->first, so a row that starts
    // partway through the list must also refuse the kinds before its first.
    if (k < 0 || k >= row->count || (row->first && k < row->first))
        return INV_NOT_THIS_LIST;
    u8& c = Counts(row)[k];
    // For this one type the byte is a set of bits and pickups add up: owning 0x05 and finding 0x02
    // gives 0x07.
    if (t == 0x060300)
        c |= v;
    else if (TRIPLE_CLASS(t) == 6 && TRIPLE_SUBCLASS(t) == 2)
    {
        // Subclass 2 of class 6 is counted by copies, and a count of 255 refuses instead of
        // wrapping to 0.
        if (c == 0xFF)
            return INV_FULL;
        ++c;
    }
    else
    {
        // Only a higher version replaces the owned one. An equal or lower one, including a version
        // of 0 from an object without a record, sets inventory_already_owned and leaves the object
        // where it is.
        if (v <= c)
        {
            show_resource_message(RES_REF(0x871, 29));
            inventory_already_owned = 1;
            return INV_HANDLED;
        }
        c = v;
    }
    if (sound_digital_available)
        play_sound_effect(82, 1, 0, 0, 0);
    if (row->selection_slot >= 0)
    {
        u8* sel = inventory_selection_byte(row->selection_slot);
        if (select)
        {
            *sel = (u8)k;
            inventory_show_item(row->item_category, k);
        }
        else if (*sel == k)
            inventory_show_item(row->item_category, k);
    }
    remove_object(id);
    if (TRIPLE_CLASS(row->base_triple) == 5)
        HardwarePickupEffects(k, v);
    return INV_TAKEN;
}

// General items ---------------------------------------------------------------

namespace
{
bool IsMerged(ObjID id)
{
    return ValidObject(id) && obj_triple(objs[id]) == INV_MERGED_TRIPLE;
}
bool Kept(ObjID id)
{
    return ValidObject(id) && (TypeFlags(id) & INV_FLAG_KEEP);
}
// The collected bits sit 8 bytes into the class record. Callers must allow for null, which is
// returned when the object has no record.
u32* MergedBits(ObjID id)
{
    u8* rec = (u8*)obj_class_record(id);
    return rec ? (u32*)(rec + 8) : nullptr;
}
} // namespace

// Discards the items not flagged INV_FLAG_KEEP and packs the rest, returning the first free entry.
// It returns INV_NUM_GENERAL when nothing can be discarded, even if there are empty entries, so
// callers look for those first.
i32 inventory_purge_general()
{
    u16* items = P().general_items;
    i32 first = -1;
    for (i32 i = 0; i < INV_NUM_GENERAL; ++i)
        if (items[i] != 0 && !Kept((ObjID)items[i]))
        {
            first = i;
            break;
        }
    if (first < 0)
        return INV_NUM_GENERAL;
    // out is the next place to write and never passes i, so the list is packed in place. With a
    // kept item, a discarded one, an empty entry and another kept item, the last moves to entry 1
    // and entry 2 is returned as free.
    i32 out = first;
    for (i32 i = first; i < INV_NUM_GENERAL; ++i)
    {
        const ObjID id = (ObjID)items[i];
        if (id == 0)
            continue;
        if (Kept(id))
            items[out++] = (u16)id;
        else
            remove_object(id);
    }
    const i32 free_entry = out;
    for (; out < INV_NUM_GENERAL; ++out)
        items[out] = 0;
    return free_entry < INV_NUM_GENERAL ? free_entry : INV_NUM_GENERAL;
}

// The entry the caller chose, else the first empty one, else the first that
// inventory_purge_general frees: INV_NUM_GENERAL when the list stays full.
static i32 general_entry_or_free(const u16* items, i32 entry)
{
    for (i32 i = 0; i < INV_NUM_GENERAL && entry < 0; ++i)
        if (items[i] == 0)
            entry = i;
    return entry < 0 ? inventory_purge_general() : entry;
}

// Folds an object's bits into the one merged object of the general list, creating it on first use.
// The result is INV_TAKEN when a new entry was made and INV_HANDLED when an existing one absorbed
// the bits.
u8 inventory_merge_item(InventoryDisplay* row, ObjID* obj, bool select)
{
    u16* items = P().general_items;
    i32 entry = -1;
    // An existing merged object is looked for first, so the list doesn't gain a second one.
    for (i32 i = 0; i < INV_NUM_GENERAL && entry < 0; ++i)
        if (IsMerged((ObjID)items[i]))
            entry = i;
    entry = general_entry_or_free(items, entry);
    if (entry >= INV_NUM_GENERAL)
        return INV_REFUSED;
    // The bits are copied out now because the offered object is removed before they are merged.
    const u32* pb = MergedBits(*obj);
    const u32 b = pb ? *pb : 0;
    u8 result = INV_HANDLED;
    if (items[entry] == 0)
    {
        const ObjID merged = create_object(INV_MERGED_TRIPLE);
        if (merged == 0)
            return INV_REFUSED;
        // Cleared so that every bit brought by the offered object counts as new below.
        if (u32* mb = MergedBits(merged))
            *mb = 0;
        items[entry] = (u16)merged;
        result = INV_TAKEN;
    }
    remove_object(*obj);
    u32* mb = MergedBits((ObjID)items[entry]);
    const u32 a = mb ? *mb : 0;
    if (mb)
        *mb = a | b;
    if (select && row->select_fn)
        row->select_fn(row, entry);
    // Bits that were not there before: holding 0x5 and adding 0x6 gives 0x2 as new and 0x7 as the
    // total. With nothing new a different message is shown.
    const u32 n = b & ~a;
    if (n == 0)
    {
        show_resource_message(RES_REF(0x871, 72));
        return result;
    }
    std::string msg = get_string_by_ref(RES_REF(0x871, 73), nullptr, 0);
    for (i32 k = 0; k < 32; ++k)
        if (n & (1u << k))
        {
            // Names lie at every second string, so bit 3 uses string 6.
            msg += get_string_by_ref(RES_REF(0x879, 2 * k), nullptr, 0);
            msg += ' ';
        }
    if (msg.size() > 320)
        msg.resize(320);
    show_message_line(msg.c_str());
    return result;
}

u8 inventory_add_general(InventoryDisplay* row, i32 line, ObjID* obj, bool select)
{
    inventory_pickup_sound();
    const ObjID id = *obj;
    const i32 t = obj_triple(objs[id]);
    if ((TRIPLE_CLASS(t) == 8 && TRIPLE_SUBCLASS(t) == 4) || t == 0x080503)
        return inventory_merge_item(row, obj, select);
    u16* items = P().general_items;
    i32 entry = -1;
    // An occupied line is replaced only when the last entry is filled, which in a packed list
    // means it is full. Otherwise the item goes to the first empty entry, or to one freed by the
    // purge.
    if (items[13] != 0 && line >= 0 && line < INV_NUM_GENERAL && items[line] != 0)
        entry = line;
    entry = general_entry_or_free(items, entry);
    if (entry >= INV_NUM_GENERAL)
        return INV_FULL;
    // The merged object must not be swapped out, so the next entry is used instead, wrapping from
    // the last to the first.
    if (IsMerged((ObjID)items[entry]))
        entry = (entry + 1) % INV_NUM_GENERAL;
    const ObjID old = (ObjID)items[entry];
    items[entry] = (u16)id;
    // The entry is written before selecting, since inventory_select_general refuses an empty one.
    if (select && row->select_fn)
        row->select_fn(row, entry);
    // The replaced item goes back to the caller through *obj, which now names a different object
    // than the one offered.
    if (old != 0 && !IsMerged(old))
    {
        *obj = old;
        return INV_EXCHANGED;
    }
    return INV_TAKEN;
}

bool inventory_select_general(InventoryDisplay*, i32 i)
{
    if (i < 0 || i >= INV_NUM_GENERAL || P().general_items[i] == 0)
        return false;
    P().current_selection[7] = (u8)i;
    inventory_show_item(6, i);
    inventory_request_redraw();
    return true;
}

// Items flagged INV_FLAG_IN_PLACE are used without leaving the list; others go through the row's
// drop function.
bool inventory_use_general(InventoryDisplay* row, i32 i)
{
    PlayerRecord& p = P();
    if (i < 0 || i >= INV_NUM_GENERAL || p.general_items[i] == 0)
        return false;
    const ObjID id = (ObjID)p.general_items[i];
    if (ValidObject(id) && (TypeFlags(id) & INV_FLAG_IN_PLACE))
    {
        // The item is used with whatever the cursor holds applied to it.
        use_object(id, 1, object_on_cursor);
        // Using the item may have removed it and moved later entries up, so a selection at or
        // after i may now show another item.
        if (p.sel_byte == 8 && i <= p.current_selection[7])
            inventory_show_item(6, i);
        // Only an item that survived its use and is still in the same entry gets shown on a panel.
        if (p.general_items[i] == (u16)id)
        {
            inventory_show_item(6, i);
            const u8 m = mfd_pick_and_release(1, 1);
            mfd_change_slot(m, 1);
        }
    }
    else if (row->drop_fn)
        row->drop_fn(row, i);
    return true;
}

void inventory_drop_general(InventoryDisplay*, i32 i)
{
    if (i < 0 || i >= INV_NUM_GENERAL)
        return;
    const ObjID id = (ObjID)P().general_items[i];
    // The merged object stays in the list and cannot be dropped.
    if (id == 0 || IsMerged(id))
        return;
    put_object_on_cursor(id);
    inventory_remove_general_item(id);
}

// Takes the entry out and closes the gap without destroying the object, so inventory_drop_general
// can leave it on the cursor. An id that isn't in the list changes nothing.
void inventory_remove_general_item(ObjID obj)
{
    PlayerRecord& p = P();
    u16* items = p.general_items;
    i32 at = -1;
    for (i32 i = 0; i < INV_NUM_GENERAL; ++i)
        if (items[i] == (u16)obj && obj != 0)
        {
            at = i;
            break;
        }
    if (at < 0)
        return;
    for (i32 i = at; i < INV_NUM_GENERAL - 1; ++i)
        items[i] = items[i + 1];
    items[13] = 0;
    // For this type, flag 0x80 goes with 32 units of energy_drain, which are given back here and
    // held at 0: 50 becomes 18 and 20 becomes 0. Clearing the flag keeps the same units from being
    // given back twice.
    if (ValidObject(obj) && obj_triple(objs[obj]) == 0x080304 && (objs[obj].flags & 0x80))
    {
        hud_set_flag(0x2000000u, 840u);
        p.energy_drain = (u8)(p.energy_drain >= 32 ? p.energy_drain - 32 : 0);
        objs[obj].flags &= (u8)~0x80;
        show_resource_message(RES_REF(0x871, 36));
    }
    // The selected index is unchanged but may now hold a different item, so the display is
    // refreshed.
    if (p.sel_byte == 8)
        inventory_show_item(6, p.current_selection[7]);
    mfd_set_slot_function(0xFF, 1, false, 2, false);
    inventory_request_redraw();
}

// Messages --------------------------------------------------------------------

u8 inventory_add_message(InventoryDisplay*, i32, ObjID* obj, bool select)
{
    const i32 t = obj_triple(objs[*obj]);
    if (t != 0x060400 && t != 0x060401)
        return INV_NOT_THIS_LIST;
    inventory_pickup_sound();
    const Class6Record* rec = (const Class6Record*)obj_class_record(*obj);
    u16 word = 0;
    // The message number is the low 12 bits of the two bytes at offset 8, so 0x1234 gives 0x234.
    // Copying the bytes avoids relying on the record's type or alignment. Without a record message
    // 0 is delivered.
    if (rec)
        std::memcpy(&word, (const u8*)rec + 8, 2);
    inventory_mail().Deliver((u16)(word & 0xFFF), select);
    return INV_TAKEN;
}

void inventory_group_name(InventoryDisplay*, i32 p, char* buffer, size_t size)
{
    get_string_by_ref(RES_REF(0x870, p), buffer, size);
}

bool inventory_open_group(InventoryDisplay* row, i32 line)
{
    const i32 p = CachedPosition(row, line);
    if (p >= row->count)
        return false;
    // Group pages start at 20: position 3 opens page 23.
    inventory_set_page((i16)(20 + p));
    return true;
}

bool inventory_open_message(InventoryDisplay* row, i32 line)
{
    const i32 p = CachedPosition(row, line);
    if (p >= row->count)
        return false;
    inventory_mail().Read(EMAIL_RES_BASE, p);
    return true;
}

// A drop operation for lists whose lines stay put when dropped.
void inventory_no_drop(InventoryDisplay*, i32) {}

// Only stores the callback; it runs later from HardwarePickupEffects, and passing null turns it
// off.
void inventory_set_map_preset(void (*apply)())
{
    s_map_preset = apply;
}
