// The object store's tables and their list operations.
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/objectAnimation.h"
#include <cstring>

// Record 0 is no object: its next heads the list of free records and its ref heads the list of
// active ones, so 0 ends both lists and stands for no object. Active records are linked both ways
// through next and prev, free ones through next alone.
ObjRecord objs[NUM_OBJECTS];
// An entry in use puts one object on one tile and sits in two lists: next_in_tile chains the
// tile's entries and ends at 0, while next_of_obj joins the object's entries in a ring. Entry 0
// heads the free list through next_in_tile.
ObjRef obj_refs[NUM_REF_OBJECTS];
// Starting values for a new class record, one row per class. The part under the ObjClassHeader is
// skipped when copying, so the links of the live record survive.
u8 obj_class_defaults[NUM_CLASSES][48];
// Maps a physics handle back to its object; 0 marks a handle without one.
ObjID obj_body_table[OBJ_MAX_BODIES];
i32 obj_highest_body = -1;
u8 obj_home_bits[NUM_REF_OBJECTS / 8];
u8 obj_visit_bits[NUM_OBJECTS / 8];
i32 obj_first_type_global[NUM_CLASSES][16];
i32 obj_first_type_in_class[NUM_CLASSES][16];

namespace
{
Class0Record s_class0[16];
Class1Record s_class1[32];
Class2Record s_class2[32];
Class3Record s_class3[32];
Class1Record s_class4[32];
Class5Record s_class5[8];
Class6Record s_class6[16];
Class7Record s_class7[176];
Class7Record s_class8[128];
Class9Record s_class9[64];
Class10Record s_class10[64];
Class11Record s_class11[32];
TriggerRecord s_class12[160];
Class13Record s_class13[64];
Class14Record s_class14[64];

// Row 0 of a table is its list header, so a table of 16 rows holds 15 records. Count and record
// size are kept as bytes, so neither may pass 255.
#define CLASS_ROW(table)                                                                                     \
    {                                                                                                        \
        (u8)(sizeof table / sizeof table[0]), (u8)sizeof table[0], table                                     \
    }
} // namespace

ObjClassTable obj_class_tables[NUM_CLASSES] = {
    CLASS_ROW(s_class0),  CLASS_ROW(s_class1),  CLASS_ROW(s_class2),  CLASS_ROW(s_class3),
    CLASS_ROW(s_class4),  CLASS_ROW(s_class5),  CLASS_ROW(s_class6),  CLASS_ROW(s_class7),
    CLASS_ROW(s_class8),  CLASS_ROW(s_class9),  CLASS_ROW(s_class10), CLASS_ROW(s_class11),
    CLASS_ROW(s_class12), CLASS_ROW(s_class13), CLASS_ROW(s_class14),
};
#undef CLASS_ROW

// InitClassRecord reads a record's full size from its class's row of defaults, so a record longer
// than 48 bytes would run into the next class's row.
static_assert(sizeof(Class14Record) <= sizeof obj_class_defaults[0], "default record room");

namespace
{
const ObjLoc kNoLocation = {OBJ_NO_LOCATION, 0, 0, 0, 0, 0};

// Zero is refused because record 0 holds the list heads.
bool ValidId(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS;
}

u16 ClassActiveHead(i32 cls)
{
    return class_record_header(cls, 0)->id & 0x7FFF;
}

// The header row keeps the active head in the low 15 bits of its id. Bit 15 is separate and must
// be carried over on every write.
void SetClassActiveHead(i32 cls, i32 row)
{
    ObjClassHeader* h0 = class_record_header(cls, 0);
    h0->id = (u16)((h0->id & 0x8000) | (row & 0x7FFF));
}

void PushActiveObject(ObjID id)
{
    ObjRecord& o = objs[id];
    const ObjID head = objs[0].ref;
    o.next = head;
    o.prev = 0;
    if (head)
        objs[head].prev = id;
    objs[0].ref = id;
}

// The freed record goes to the front of the free list, so it is the next one handed out. Its tile
// entries must be released beforehand: ref is left alone here and cleared on the next allocation,
// which would lose them.
void FreeObjectRecord(ObjID id)
{
    ObjRecord& o = objs[id];
    o.active = 0;
    if (o.prev)
        objs[o.prev].next = o.next;
    else
        objs[0].ref = o.next;
    if (o.next)
        objs[o.next].prev = o.prev;
    o.next = objs[0].next;
    o.prev = 0;
    objs[0].next = id;
}

// Does for a class row what FreeObjectRecord does for the object, except that the active head sits
// in the header row's id and the free head in its next.
void FreeClassRecord(i32 cls, i32 row)
{
    ObjClassHeader* h = class_record_header(cls, row);
    if (h->prev)
        class_record_header(cls, h->prev)->next = h->next;
    else
        SetClassActiveHead(cls, h->next);
    if (h->next)
        class_record_header(cls, h->next)->prev = h->prev;
    ObjClassHeader* h0 = class_record_header(cls, 0);
    h->next = h0->next;
    h->prev = 0;
    h0->next = (i16)row;
}

// Takes an object record and a class row together, or neither. The two then point at each other:
// specID names the row and the low 15 bits of the row's id name the object. The object does not
// count as active until InitClassRecord sets the flag.
ObjID AllocObjectRecords(i32 cls)
{
    const ObjID id = objs[0].next;
    if (id <= 0 || id >= NUM_OBJECTS)
        return 0;
    objs[0].next = objs[id].next;
    PushActiveObject(id);
    ObjRecord& o = objs[id];
    o.ref = 0;
    o.ph = -1;
    o.type = 0;

    ObjClassHeader* h0 = class_record_header(cls, 0);
    const i16 row = h0->next;
    if (row <= 0 || row >= obj_class_tables[cls].count)
    {
        // The class is full, so the object record already pushed on the active list goes back;
        // otherwise it would stay listed without a class row.
        FreeObjectRecord(id);
        return 0;
    }
    ObjClassHeader* h = class_record_header(cls, row);
    h0->next = h->next;
    const u16 head = ClassActiveHead(cls);
    h->next = (i16)head;
    h->prev = 0;
    if (head)
        class_record_header(cls, head)->prev = row;
    SetClassActiveHead(cls, row);
    h->id = (u16)((h->id & 0x8000) | (id & 0x7FFF));
    o.obj_class = (u8)cls;
    o.specID = row;
    return id;
}

// Approximates the distance without a square root: the longer axis plus half the shorter. Offsets
// of 300 and 100 give 350, where the exact value is about 316.
i32 Distance(const ObjLoc& a, const ObjLoc& b)
{
    i32 dx = (i32)a.x - (i32)b.x;
    i32 dy = (i32)a.y - (i32)b.y;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    return dx > dy ? dx + dy / 2 : dy + dx / 2;
}

bool IsRandomContainer(i32 triple)
{
    return (triple >= 0x0D0300 && triple <= 0x0D0607) || (triple >= 0x080200 && triple <= 0x080207);
}

// The contents of a container in slot order, through the container rules.
i32 CollectContents(ObjID container, ObjID out[4])
{
    u32 *first, *second;
    if (!get_container_slots(container, &first, &second))
        return 0;
    return collect_container_contents(out, first ? *first : 0, second ? *second : 0);
}

// Packs two ids into each word, the lower slot in the low half. Slots 5, 9, 0, 0 give 0x00090005
// and 0. A container with one word loses slots 2 and 3.
void WriteContents(ObjID container, const ObjID slots[4])
{
    u32 *first, *second;
    if (!get_container_slots(container, &first, &second))
        return;
    *first = (u16)slots[0] | ((u32)(u16)slots[1] << 16);
    if (second)
        *second = (u16)slots[2] | ((u32)(u16)slots[3] << 16);
}

ObjLoc PlayerLocation()
{
    const ObjID p = (ObjID)player->player_obj;
    return ValidId(p) ? objs[p].loc : ObjLoc{0, 0, 0, 0, 0, 0};
}

// Makes room in a full class by removing the least important object of
// that class far enough from the player. False when there is none.
bool RecycleForClass(i32 cls)
{
    const ObjLoc me = PlayerLocation();
    i32 bestDist = -1;
    ObjID best = 0, bestContainer = 0;
    i32 bestSlot = -1;
    for (ObjID id = objs[0].ref; ValidId(id); id = objs[id].next)
    {
        const ObjRecord& o = objs[id];
        // The object in the open panel is passed over together with its contents, so nothing the
        // player is looking at disappears.
        if (id == (ObjID)player->open_panel_obj)
            continue;
        if (o.obj_class == cls)
        {
            // An object without a tile entry is not on the map. If it lies in a container, it is
            // found through that container below and measured from there.
            if (o.ref != 0 && object_is_disposable(id))
            {
                const i32 d = Distance(o.loc, me);
                // On equal distance the later candidate wins, and since new objects are pushed at
                // the front of the active list, that is the one allocated earlier.
                if (d >= bestDist)
                {
                    bestDist = d;
                    best = id;
                    bestContainer = 0;
                }
            }
            continue;
        }
        u32 *first, *second;
        if (!get_container_slots(id, &first, &second) || IsRandomContainer(obj_triple(o)) ||
            !(o.flags & OBJ_FLAG_UPRIGHT))
            continue;
        ObjID contents[4] = {};
        const i32 n = CollectContents(id, contents);
        for (i32 k = 0; k < n; k++)
        {
            const ObjID c = contents[k];
            if (objs[c].obj_class != cls || !object_is_disposable(c))
                continue;
            const i32 d = Distance(o.loc, me);
            if (d >= bestDist)
            {
                bestDist = d;
                best = c;
                bestContainer = id;
                bestSlot = k;
            }
        }
    }
    // With no candidate the distance is still -1, so this test also ends an empty search.
    if (bestDist < OBJ_RECYCLE_MIN_DISTANCE)
        return false;
    if (bestContainer)
    {
        // The container must let go of the object before it is removed, or its slot would name a
        // free record that a new object could take over.
        ObjID slots[4] = {};
        const i32 n = CollectContents(bestContainer, slots);
        if (bestSlot < 4)
            slots[bestSlot] = 0;
        for (i32 k = n; k < 4; k++)
            slots[k] = 0;
        WriteContents(bestContainer, slots);
    }
    u32 *first, *second;
    // A container that is not upright has its contents placed on the map first, because
    // remove_object does not follow the slots and would leave them active but unreachable.
    if (get_container_slots(best, &first, &second) && !(objs[best].flags & OBJ_FLAG_UPRIGHT))
    {
        tarvo::Critters().FillContainerContents(best);
        scatter_container_contents(best);
    }
    remove_object(best);
    return true;
}

// Resets both halves of a new object to the state before placement: no location, no body, no
// flags. Flags a type needs must therefore be set after this call, as create_object does.
void InitClassRecord(ObjID id, i32 cls, i32 subclass, i32 type)
{
    ObjRecord& o = objs[id];
    o.type = (i8)type;
    o.subclass = (u8)subclass;
    o.active = 1;
    // The player's object keeps its mark_column and hit points when it is created anew.
    if (id != (ObjID)player->player_obj)
    {
        o.mark_column = 0;
        o.hit_points = obj_common_props[obj_type_index(o)].hit_points;
    }
    const i32 size = obj_class_tables[cls].record_size;
    std::memcpy((u8*)obj_class_record(id) + sizeof(ObjClassHeader),
                obj_class_defaults[cls] + sizeof(ObjClassHeader), size - sizeof(ObjClassHeader));
    o.ph = -1;
    o.loc = kNoLocation;
    o.flags = 0;
    o.frame = 0;
    o.anim_counter = 0;
}

// Keeps obj_highest_body at the last used handle; it ends at -1 when no body is left.
void LowerHighestBody()
{
    while (obj_highest_body >= 0 && obj_body_table[obj_highest_body] == 0)
        obj_highest_body--;
}
} // namespace

// Gives the type's position among all types by adding up the type counts of the earlier classes,
// then the position within its own class. Invalid triples give 0, which is also the index of the
// first type, so use known_type_index where the two must be told apart.
i32 triple_type_index(i32 triple)
{
    const i32 cls = TRIPLE_CLASS(triple);
    if (cls >= NUM_CLASSES)
        return 0;
    i32 index = 0;
    for (i32 c = 0; c < cls; c++)
        for (i32 s = 0; s < obj_subclass_counts[c]; s++)
            index += obj_type_counts[c][s];
    index += class_type_index(triple);
    return index >= 0 && index < NUM_OBJ_TYPES ? index : 0;
}

i32 obj_type_index(const ObjRecord& o)
{
    return triple_type_index(obj_triple(o));
}

// Stores the running totals that triple_type_index and class_type_index would otherwise add up,
// for the first type of each subclass. Subclass numbers a class does not have get 0.
void build_type_tables()
{
    i32 global = 0;
    for (i32 c = 0; c < NUM_CLASSES; c++)
    {
        i32 inClass = 0;
        for (i32 s = 0; s < 16; s++)
        {
            obj_first_type_global[c][s] = s < obj_subclass_counts[c] ? global : 0;
            obj_first_type_in_class[c][s] = s < obj_subclass_counts[c] ? inClass : 0;
            if (s < obj_subclass_counts[c])
            {
                global += obj_type_counts[c][s];
                inClass += obj_type_counts[c][s];
            }
        }
    }
}

void* obj_class_record(ObjID id)
{
    const ObjRecord& o = objs[id];
    return class_record_header(o.obj_class, o.specID);
}

// Clears the store and chains every record into its free list, from 0 to 1 to 2 and so on; the
// last link stays 0 as the end. The cleared heads also leave the active lists empty.
void reset_object_store()
{
    std::memset(objs, 0, sizeof objs);
    std::memset(obj_refs, 0, sizeof obj_refs);
    for (i32 i = 0; i < NUM_OBJECTS - 1; i++)
        objs[i].next = (ObjID)(i + 1);
    for (i32 i = 0; i < NUM_REF_OBJECTS - 1; i++)
        obj_refs[i].next_in_tile = (ObjRefID)(i + 1);
    for (i32 c = 0; c < NUM_CLASSES; c++)
    {
        ObjClassTable& t = obj_class_tables[c];
        // Bit 15 of the header row's id is the one thing in a class table that outlives the reset.
        const u16 keep = class_record_header(c, 0)->id & 0x8000;
        std::memset(t.records, 0, (size_t)t.count * t.record_size);
        class_record_header(c, 0)->id = keep;
        for (i32 row = 0; row < t.count - 1; row++)
            class_record_header(c, row)->next = (i16)(row + 1);
    }
    std::memset(obj_home_bits, 0, sizeof obj_home_bits);
}

// Allocates the records, recycling objects if the class is full, then applies defaults, per-class
// settings and the type's starting animation. The result has no location and is on no tile; the
// caller must place it. Returns 0 for an unknown class or when nothing can be recycled.
ObjID create_object(i32 triple)
{
    const i32 cls = TRIPLE_CLASS(triple);
    const i32 subclass = TRIPLE_SUBCLASS(triple);
    const i32 type = (i8)TRIPLE_TYPE(triple);
    if (cls >= NUM_CLASSES)
        return 0;
    ObjID id = AllocObjectRecords(cls);
    // Each round removes one object, so the table runs out of candidates.
    for (i32 round = 0; !id && round < NUM_OBJECTS; round++)
    {
        if (!RecycleForClass(cls))
            return 0;
        id = AllocObjectRecords(cls);
    }
    if (!id)
        return 0;
    InitClassRecord(id, cls, subclass, type);
    ObjRecord& o = objs[id];
    u8* rec = (u8*)obj_class_record(id);
    const ObjCommonProps& props = obj_common_props[obj_type_index(o)];
    if (cls == 0 && (subclass == 4 || subclass == 5))
    {
        ((Class0Record*)rec)->b6 = 30;
        ((Class0Record*)rec)->b7 = 0;
    }
    else if (cls == 2)
        std::memset(&((Class2Record*)rec)->w16, 0, sizeof(Class2Record) - offsetof(Class2Record, w16));
    else if (cls == 8 && subclass == 2 && type >= 0 && type <= 7)
        o.flags |= OBJ_FLAG_UPRIGHT;
    else if (cls == 10 && (props.flags & PROP_FLAG_REST_STATE))
        o.flags |= OBJ_FLAG_AT_REST;
    else if (cls == 14)
    {
        Class14Record* c = (Class14Record*)rec;
        c->b26[10] = 0xFF; // no path-finding slot (the critter record's byte 36)
    }
    // Classes 7 and 8 start through restart_object_animation; other classes get a plain list entry
    // that loops only if the art word says so.
    if (props.art & PROP_ART_ANIMATE)
    {
        if (cls == 7 || cls == 8)
        {
            restart_object_animation(id);
        }
        else
            add_object_animation(id, (props.art & PROP_ART_LOOP) != 0, false, false, 0, 0, 0, 0);
    }
    security_value_for_object(id, true);
    if (tarvo::Game().PopulationTriggersEnabled())
        tarvo::Game().PopulationTriggerCheck();
    return id;
}

// Copies only the class record's contents past the header, so the copy keeps its own links.
// Location, flags and frame are not copied and stand as create_object left them.
ObjID clone_object(ObjID id)
{
    if (!ValidId(id) || !objs[id].active)
        return 0;
    const ObjID copy = create_object(obj_triple(objs[id]));
    if (!copy)
        return 0;
    const i32 size = obj_class_tables[objs[id].obj_class].record_size;
    std::memcpy((u8*)obj_class_record(copy) + sizeof(ObjClassHeader),
                (const u8*)obj_class_record(id) + sizeof(ObjClassHeader), size - sizeof(ObjClassHeader));
    return copy;
}

// Takes an object out of the game with all that hangs on it: animation, path slot, tile entries,
// records and physics body. Returns true only if the object was active. Contents of a container
// are not removed with it.
bool remove_object(ObjID id)
{
    if (id < 0 || id >= NUM_OBJECTS)
        return false;
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    const i32 level = player->level;
    if (level <= 13)
    {
        // Destroying one of these three types lowers the level's security, never below 0: at 30, a
        // drop of 10 leaves 20 and a drop of 50 leaves 0.
        const i32 drop = triple == 0x070005 ? 10 : triple == 0x070008 ? 50 : triple == 0x070504 ? 5 : 0;
        i16& security = player->quest_vars[QV_LEVEL_SECURITY + level];
        if (drop && security > 0)
        {
            const i32 value = security > drop ? security - drop : 0;
            set_level_security((i16)value, true);
        }
    }
    if (id == 0)
        return false;
    if (id == (ObjID)player->open_panel_obj)
        tarvo::ObjectsInterface().UpdateTargetMfd(id, true);
    bool freed = false;
    const u8 cls = o.obj_class, subclass = o.subclass;
    if (o.active)
    {
        // Watch triggers run while the object still has its records and tiles, so they must come
        // before the release.
        tarvo::Game().RunWatchTriggers(id);
        remove_object_animation(id);
        if (cls == 14)
        {
            // The critter's path-finder slot (0xFF none).
            const u8 slot = ((Class14Record*)obj_class_record(id))->b26[10];
            if (slot != 0xFF)
                tarvo::Critters().FreePathSlot(slot);
        }
        const bool refresh = (obj_common_props[obj_type_index(o)].flags & PROP_FLAG_REFRESH_TILE) != 0;
        const i32 tileX = o.loc.x >> 8, tileY = o.loc.y >> 8;
        // Location and body handle are copied out now because the record is on the free list once
        // free_object_records returns.
        const bool placed = o.loc.x != OBJ_NO_LOCATION;
        const i8 handle = o.ph;
        const bool body = obj_has_body(o);
        free_object_records(id);
        freed = true;
        if (body)
        {
            phys_remove_body(handle);
            obj_body_table[handle] = 0;
            if (handle == obj_highest_body)
                LowerHighestBody();
        }
        // Neighbours are refreshed only after the object has left the tile, so that it no longer
        // counts among them.
        if (refresh && placed)
            refresh_objects_in_tile(tileX, tileY, false);
    }
    if (tarvo::Game().PopulationTriggersEnabled())
    {
        if (cls == 9 && subclass == 5)
            tarvo::Game().ActivateTrap(id);
        tarvo::Game().PopulationTriggerCheck();
    }
    return freed;
}

// Takes an entry from the free list and links it into both the tile's chain and the object's ring.
// Returns 0 when no entry is free or the id is invalid, with nothing changed.
ObjRefID add_object_ref(ObjID id, i32 tile_x, i32 tile_y)
{
    const ObjRefID r = obj_refs[0].next_in_tile;
    if (r <= 0 || r >= NUM_REF_OBJECTS || !ValidId(id))
        return 0;
    // A location off the map is held at its edge.
    tile_x = tile_x < 0 ? 0 : tile_x >= MAP_SIZE ? MAP_SIZE - 1 : tile_x;
    tile_y = tile_y < 0 ? 0 : tile_y >= MAP_SIZE ? MAP_SIZE - 1 : tile_y;
    ObjRef& ref = obj_refs[r];
    obj_refs[0].next_in_tile = ref.next_in_tile;
    ref.obj = id;
    ref.next_in_tile = 0;
    ref.next_of_obj = 0;
    const ObjRefID first = objs[id].ref;
    if (first)
    {
        // The new entry goes in behind the first. With entry 5 alone in the ring (5 to 5), adding
        // 9 gives 5 to 9 to 5, and ref stays 5.
        ref.next_of_obj = obj_refs[first].next_of_obj;
        obj_refs[first].next_of_obj = r;
    }
    else
    {
        objs[id].ref = r;
        ref.next_of_obj = r;
    }
    MapTile* tile = level_tile(tile_x, tile_y);
    ref.next_in_tile = tile->first_ref;
    tile->first_ref = r;
    // One 64-bit word per row has a bit for each tile with objects; it must be set whenever the
    // chain is not empty.
    level_object_tiles[tile_y] |= 1ull << tile_x;
    ref.tile_x = (i16)tile_x;
    ref.tile_y = (i16)tile_y;
    return r;
}

// Takes the entry out of the tile's chain but leaves it in the object's ring. It must run before
// free_object_ref, which reuses next_in_tile for the free list.
void unlink_ref_from_tile(ObjRefID r)
{
    ObjRef& ref = obj_refs[r];
    MapTile* tile = level_tile(ref.tile_x, ref.tile_y);
    if (tile)
    {
        if (tile->first_ref == r)
        {
            tile->first_ref = ref.next_in_tile;
            if (!tile->first_ref)
                level_object_tiles[ref.tile_y] &= ~(1ull << ref.tile_x);
        }
        else
        {
            // Bounded: a damaged list never loops for ever.
            ObjRefID p = tile->first_ref;
            for (i32 guard = 0; p > 0 && p < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
            {
                if (obj_refs[p].next_in_tile == r)
                {
                    obj_refs[p].next_in_tile = ref.next_in_tile;
                    break;
                }
                p = obj_refs[p].next_in_tile;
            }
        }
    }
    ref.next_in_tile = 0;
    ref.tile_x = -1;
    ref.tile_y = -1;
}

// Takes the entry out of the object's ring and returns it to the free list. The object's ref moves
// to the entry before it, or to 0 if it was the last.
void free_object_ref(ObjRefID r)
{
    ObjRef& ref = obj_refs[r];
    const ObjID id = ref.obj;
    if (ValidId(id))
    {
        if (ref.next_of_obj == r)
            objs[id].ref = 0;
        else
        {
            // The ring is linked one way only, so the entry before r is found by walking all the
            // way round.
            ObjRefID p = r;
            for (i32 guard = 0; obj_refs[p].next_of_obj != r && guard < NUM_REF_OBJECTS; guard++)
                p = obj_refs[p].next_of_obj;
            obj_refs[p].next_of_obj = ref.next_of_obj;
            objs[id].ref = p;
        }
    }
    ref.obj = 0;
    ref.next_of_obj = 0;
    // The bit belongs to the entry, not the object, and must not pass to its next user. Entry 13
    // is bit 5 of byte 1.
    obj_home_bits[r >> 3] &= (u8) ~(1 << (r & 7));
    ref.next_in_tile = obj_refs[0].next_in_tile;
    obj_refs[0].next_in_tile = r;
}

// Moves an object to a new location and set of tiles, touching only the tiles that differ. Going
// from tiles A and B to B and C keeps B, frees A and adds C. False means an invalid id or no free
// entry; in the second case the location and the tiles already linked stay changed.
bool relink_object_tiles(const ObjTileList* list)
{
    const ObjID id = list->id;
    if (!ValidId(id))
        return false;
    objs[id].loc = list->loc;
    ObjRefID current[OBJ_MAX_TILES];
    i32 currentCount = 0;
    const ObjRefID first = objs[id].ref;
    if (first)
    {
        ObjRefID r = first;
        do
        {
            current[currentCount++] = r;
            r = obj_refs[r].next_of_obj;
        } while (r != first && currentCount < OBJ_MAX_TILES);
    }
    i32 fresh[OBJ_MAX_TILES];
    i32 freshCount = 0;
    for (i32 k = 0; k < OBJ_MAX_TILES && list->tiles[k] != -1; k++)
    {
        const i32 x = list->tiles[k] & 0xFFFF, y = (list->tiles[k] >> 16) & 0xFFFF;
        bool kept = false;
        for (i32 c = 0; c < currentCount; c++)
            if (obj_refs[current[c]].tile_x == x && obj_refs[current[c]].tile_y == y)
            {
                // A matched entry is overwritten by the last one, so what remains in the list
                // afterwards are the tiles the object has left.
                current[c] = current[--currentCount];
                kept = true;
                break;
            }
        if (!kept)
            fresh[freshCount++] = list->tiles[k];
    }
    // Old entries are released before new ones are taken, so a move can succeed even when the free
    // list was empty.
    for (i32 c = 0; c < currentCount; c++)
    {
        unlink_ref_from_tile(current[c]);
        free_object_ref(current[c]);
    }
    for (i32 k = 0; k < freshCount; k++)
        if (!add_object_ref(id, fresh[k] & 0xFFFF, (fresh[k] >> 16) & 0xFFFF))
            return false;
    return true;
}

// Releases the tile entries, the class row and the object record, in that order, since the first
// two are found through the record. Animations, physics and triggers are left to remove_object.
void free_object_records(ObjID id)
{
    if (!ValidId(id) || !objs[id].active)
        return;
    for (i32 guard = 0; objs[id].ref && guard < NUM_REF_OBJECTS; guard++)
    {
        const ObjRefID r = objs[id].ref;
        unlink_ref_from_tile(r);
        free_object_ref(r);
    }
    FreeClassRecord(objs[id].obj_class, objs[id].specID);
    FreeObjectRecord(id);
}

// Wipes what freed records still hold while keeping the free lists intact.
void clear_free_class_records()
{
    for (i32 c = 0; c < NUM_CLASSES; c++)
    {
        const ObjClassTable& t = obj_class_tables[c];
        for (i32 row = 1; row < t.count; row++)
        {
            ObjClassHeader* h = class_record_header(c, row);
            const ObjID owner = class_record_owner(h);
            if (owner <= 0 || owner >= NUM_OBJECTS || !objs[owner].active)
                std::memset((u8*)h + sizeof(ObjClassHeader), 0, t.record_size - sizeof(ObjClassHeader));
        }
    }
    for (i32 i = 0; i < NUM_OBJECTS; i++)
    {
        ObjRecord& o = objs[i];
        if (o.active)
            continue;
        // The links are put back after the wipe because they carry the free list and, in record 0,
        // the heads of both lists.
        const ObjRefID ref = o.ref;
        const ObjID next = o.next, prev = o.prev;
        std::memset(&o, 0, sizeof o);
        o.ref = ref;
        o.next = next;
        o.prev = prev;
    }
}

// Derives two flags from the object's state, so call it after changing frame or angles. A nonzero
// frame ends the rest state; frame 0 sets it only for types that have one and otherwise leaves the
// flag as it is.
void refresh_object_flags(ObjID id)
{
    if (!ValidId(id))
        return;
    ObjRecord& o = objs[id];
    if (o.frame != 0)
        o.flags &= (u8)~OBJ_FLAG_AT_REST;
    else if (obj_common_props[obj_type_index(o)].flags & PROP_FLAG_REST_STATE)
        o.flags |= OBJ_FLAG_AT_REST;
    if (o.loc.pitch == 0 && o.loc.bank == 0)
        o.flags |= OBJ_FLAG_UPRIGHT;
    else
        o.flags &= (u8)~OBJ_FLAG_UPRIGHT;
}

i32 subclass_type_count(i32 cls, i32 subclass)
{
    if (cls < 0 || cls >= NUM_CLASSES || subclass < 0 || subclass >= obj_subclass_counts[cls])
        return 0;
    return obj_type_counts[cls][subclass];
}

// The type part is read as a signed byte, so a type of 0xFF counts as -1 and the result can be
// negative.
i32 class_type_index(i32 triple)
{
    const i32 cls = TRIPLE_CLASS(triple), subclass = TRIPLE_SUBCLASS(triple);
    if (cls >= NUM_CLASSES || subclass > obj_subclass_counts[cls])
        return 0;
    i32 index = 0;
    for (i32 s = 0; s < subclass; s++)
        index += obj_type_counts[cls][s];
    return index + (i8)TRIPLE_TYPE(triple);
}

namespace
{
bool NamesType(u32 triple)
{
    const u32 cls = TRIPLE_CLASS(triple), subclass = TRIPLE_SUBCLASS(triple), type = TRIPLE_TYPE(triple);
    return cls < NUM_CLASSES && subclass < obj_subclass_counts[cls] && type < obj_type_counts[cls][subclass];
}
} // namespace

// Returns -1 for a triple that names no type, where triple_type_index would answer 0.
i32 known_type_index(u32 triple)
{
    return NamesType(triple) ? triple_type_index((i32)triple) : -1;
}

i32 critter_type_index(u32 triple)
{
    return TRIPLE_CLASS(triple) == 14 && NamesType(triple) ? class_type_index((i32)triple) : -1;
}

// Counts from type 0 of the triple's subclass, ignoring its own type, so n of 0 gives that first
// type. Only the low byte of n counts: 258 acts as 2. Returns -1 when the types run out.
i32 nth_triple_from(i32 triple, u32 n)
{
    const u8 wanted = (u8)n;
    u8 count = 0;
    const i32 firstSub = TRIPLE_SUBCLASS(triple);
    for (i32 c = TRIPLE_CLASS(triple); c < NUM_CLASSES; c++)
        for (i32 s = firstSub; s < obj_subclass_counts[c]; s++)
            for (i32 t = 0; t < obj_type_counts[c][s]; t++, count++)
                if (count == wanted)
                    return MAKE_TRIPLE(c, s, t);
    return -1;
}

// Points at the words that hold a container's contents, two ids each. Type 0x070102 has one word
// only, so second can be null even on success and must be tested. On false both are null.
bool get_container_slots(ObjID id, u32** first, u32** second)
{
    *first = nullptr;
    *second = nullptr;
    if (!ValidId(id) || !objs[id].active)
        return false;
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    if (o.obj_class == 13)
    {
        Class13Record* r = (Class13Record*)obj_class_record(id);
        *first = &r->contents[0];
        *second = &r->contents[1];
        return true;
    }
    if (triple == 0x070102)
    {
        *first = &((Class7Record*)obj_class_record(id))->d8;
        return true;
    }
    if (triple == 0x080007 || (triple >= 0x080200 && triple <= 0x080207))
    {
        Class7Record* r = (Class7Record*)obj_class_record(id);
        *first = &r->d8;
        *second = &r->d12;
        return true;
    }
    return false;
}

// Decides what RecycleForClass may remove. The keep flag overrides everything else, including the
// type's own disposable property.
bool object_is_disposable(ObjID id)
{
    if (!ValidId(id))
        return false;
    const ObjRecord& o = objs[id];
    if (o.flags & OBJ_FLAG_KEEP)
        return false;
    if (obj_common_props[obj_type_index(o)].flags & PROP_FLAG_DISPOSABLE)
        return true;
    if (o.obj_class != 5)
        return false;
    const i32 ware = class_type_index(obj_triple(o));
    const u8 version = ((Class5Record*)obj_class_record(id))->version;
    // A ware may go once the player owns the same or a newer version: version 2 is disposable for
    // a player with version 2 or 3, but not with 1.
    return ware >= 0 && ware < 15 && version <= player->hardware_version[ware];
}

// Places each item on the map near the container. The slots themselves are not cleared here.
void scatter_container_contents(ObjID container)
{
    ObjID contents[4] = {};
    const i32 n = CollectContents(container, contents);
    for (i32 k = 0; k < n; k++)
    {
        ObjLoc loc = objs[container].loc;
        // The mask limits the shift to 111 of the 256 units in a tile, so an item lands less than
        // half a tile away on each axis.
        loc.x = (u16)(loc.x + (crt_rand() & 0x6F));
        loc.y = (u16)(loc.y + (crt_rand() & 0x6F));
        const bool body =
            (obj_common_props[obj_type_index(objs[contents[k]])].flags & PROP_FLAG_PLACE_BODY) != 0;
        move_object_to(contents[k], &loc, body);
    }
}

// Collects the first operand of every trigger row whose action is 23, up to max, and returns how
// many were written. Repeated triples are kept.
i32 trigger_critter_triples(u32* out, i32 max)
{
    const ObjClassTable& t = obj_class_tables[12];
    if (!t.records || t.record_size < sizeof(TriggerRecord))
        return 0;
    i32 n = 0;
    for (i32 i = 0; i < t.count && n < max; i++)
    {
        TriggerRecord r;
        std::memcpy(&r, (const u8*)t.records + (size_t)i * t.record_size, sizeof r);
        if (r.action_type == 23)
            out[n++] = r.operands[0];
    }
    return n;
}

// Lists the triple of each active class 14 object except the player's own, one entry per object,
// so a type that occurs three times appears three times.
i32 level_critter_triples(u32* out, i32 max)
{
    i32 n = 0;
    for (ObjID id = 1; id < NUM_OBJECTS && n < max; id++)
        if (objs[id].active && objs[id].obj_class == 14 && id != (ObjID)player_state.player_obj)
            out[n++] = (u32)obj_triple(objs[id]);
    return n;
}
