// The object store: the object table, the tile references that tie objects
// to the map tiles they cover and the fifteen class tables, with their free
// and active lists threaded through the records. Objects are created,
// cloned, relinked to tiles and removed here; when a class table is full the
// least important object of that class far enough from the player is
// recycled. Nothing allocates: every table is a fixed static array.
//
// Usage:
//   reset_object_store();
//   ObjID id = create_object(0x0E0006);  // 0 when the class is full
//   remove_object(id);
#pragma once
#include "source/tarvo/objects/objects.h"

#define OBJ_NO_LOCATION 0xFFFF
#define OBJ_MAX_BODIES 96
// The wanted class's objects nearer to the player than this (8.8 tile
// units) are never recycled.
#define OBJ_RECYCLE_MIN_DISTANCE 8

// Flag bits of ObjRecord::flags.
#define OBJ_FLAG_MARKED 0x01
#define OBJ_FLAG_AT_REST 0x02
#define OBJ_FLAG_NO_DAMAGE 0x08
#define OBJ_FLAG_KEEP 0x10
#define OBJ_FLAG_UPRIGHT 0x80 // also: contents not generated yet

// Flag word bits of the common type properties.
#define PROP_FLAG_PLACE_BODY 0x0002
#define PROP_FLAG_REST_STATE 0x0020
#define PROP_FLAG_REFRESH_TILE 0x0300
// A body of the type ends (end_projectile) when it touches anything.
#define PROP_FLAG_ENDS_ON_CONTACT 0x0800
#define PROP_FLAG_DISPOSABLE 0x8000
// Art word bits.
#define PROP_ART_ANIMATE 0x0400
#define PROP_ART_LOOP 0x0800

#define MAKE_TRIPLE(c, s, t) (((i32)(c) << 16) | ((i32)(s) << 8) | (i32)(t))
#define TRIPLE_CLASS(t) (((t) >> 16) & 0xFF)
#define TRIPLE_SUBCLASS(t) (((t) >> 8) & 0xFF)
#define TRIPLE_TYPE(t) ((t)&0xFF)

extern ObjRecord objs[NUM_OBJECTS];
extern ObjRef obj_refs[NUM_REF_OBJECTS];
extern ObjClassTable obj_class_tables[NUM_CLASSES];
// One record per class filled by the level; new objects copy its payload.
extern u8 obj_class_defaults[NUM_CLASSES][48];
// Physics body handle -> ObjID, and the highest handle in use (-1 none).
extern ObjID obj_body_table[OBJ_MAX_BODIES];
extern i32 obj_highest_body;
// One bit per reference: set for the reference of the object's home tile.
extern u8 obj_home_bits[NUM_REF_OBJECTS / 8];
// One bit per object, shared with the 3D view's tile collection.
extern u8 obj_visit_bits[NUM_OBJECTS / 8];

// Derived at start-up: [class][subclass] -> the global index of the first
// type and its index within the class.
extern i32 obj_first_type_global[NUM_CLASSES][16];
extern i32 obj_first_type_in_class[NUM_CLASSES][16];
void build_type_tables();

// A body handle names a body only when it is 0..95.
inline bool obj_has_body(const ObjRecord& o)
{
    return o.ph >= 0 && o.ph < OBJ_MAX_BODIES;
}
inline i32 obj_triple(const ObjRecord& o)
{
    return MAKE_TRIPLE(o.obj_class, o.subclass, 0) | (u8)o.type;
}
// The global type index of an object (its row in the property tables).
i32 obj_type_index(const ObjRecord& o);
i32 triple_type_index(i32 triple);
// The class record of an object, header first.
void* obj_class_record(ObjID id);
inline ObjClassHeader* class_record_header(i32 cls, i32 row)
{
    const ObjClassTable& t = obj_class_tables[cls];
    return (ObjClassHeader*)((u8*)t.records + row * t.record_size);
}
// The owning ObjID of a class record: 15 bits, sign-extended.
inline ObjID class_record_owner(const ObjClassHeader* h)
{
    return (ObjID)((i16)(u16)(h->id << 1) >> 1);
}
// Visits the active list of a class in order, fn(ObjID, ObjClassHeader*)
// for each active owner; fn may queue the object for destruction but must
// not free records.
template <typename Fn> void for_each_in_class(i32 cls, Fn fn)
{
    const ObjClassTable& t = obj_class_tables[cls];
    if (!t.records)
        return;
    i32 guard = 0;
    for (i32 row = class_record_header(cls, 0)->id & 0x7FFF; row > 0 && row < t.count && guard++ < t.count;)
    {
        ObjClassHeader* h = class_record_header(cls, row);
        row = h->next;
        const ObjID id = class_record_owner(h);
        if (id > 0 && id < NUM_OBJECTS && objs[id].active)
            fn(id, h);
    }
}

void reset_object_store();
ObjID create_object(i32 triple);
ObjID clone_object(ObjID id);
bool remove_object(ObjID id);
// The tiles an object covers after a move: its id, its new location, then
// up to 25 tiles (row << 16 | column) ended by -1.
#define OBJ_MAX_TILES 25
struct ObjTileList
{
    ObjID id;
    ObjLoc loc;
    i32 tiles[OBJ_MAX_TILES + 1];
};
// False when the reference table ran out; the tiles added so far stay.
bool relink_object_tiles(const ObjTileList* list);
void free_object_records(ObjID id);
void clear_free_class_records();
void refresh_object_flags(ObjID id);

// Tile references, for placement and the level loader.
ObjRefID add_object_ref(ObjID id, i32 tile_x, i32 tile_y);
void unlink_ref_from_tile(ObjRefID ref);
void free_object_ref(ObjRefID ref);

i32 subclass_type_count(i32 cls, i32 subclass);
i32 class_type_index(i32 triple);
// The type index of a triple that names an existing type, else -1; for a
// critter triple (class 14) its index among the critter types, else -1.
i32 known_type_index(u32 triple);
i32 critter_type_index(u32 triple);
i32 nth_triple_from(i32 triple, u32 n);
// The critter art a level needs: the first operand of every trigger record
// whose action is 23 (the critters it spawns), and the triple of every
// critter object but the player's body. Each returns the count written.
i32 trigger_critter_triples(u32* out, i32 max);
i32 level_critter_triples(u32* out, i32 max);

bool get_container_slots(ObjID id, u32** first, u32** second);
bool object_is_disposable(ObjID id);
// Moves a container's contents next to it, each at a random offset.
void scatter_container_contents(ObjID container);
