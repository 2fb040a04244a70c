// The object store's records: the object table (one ObjRecord per ObjID),
// the tile references that tie objects to map tiles, the fifteen class
// tables with their per-class records, and the object animation list. The
// tables are fixed static arrays owned by the object store; the save code
// packs these records field by field in declaration order
// (source/tarvo/objects/vdSaveLevel.h).
//
// Usage: ObjRecord& o = objs[id]; ObjClassTable& t = obj_class_tables[o.obj_class];
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

typedef i16 ObjRefID;

#define NUM_REF_OBJECTS 1600
#define NUM_CLASSES 15
#define MAX_ANIMATIONS 64

// Location: x and y in 8.8 tile units (x 0xFFFF: not placed), z in the
// level's height units, angles in 256 steps per turn.
struct ObjLoc
{
    u16 x;
    u16 y;
    u8 z;
    u8 pitch;
    u8 heading;
    u8 bank;
};

struct ObjRecord
{
    u8 active;
    u8 obj_class;
    u8 subclass;
    i16 specID; // row in the class table
    ObjRefID ref;
    ObjID next;
    ObjID prev;
    ObjLoc loc;
    i8 ph; // physics body handle, -1 none
    i8 type;
    i16 hit_points;
    u8 mark_column;
    u8 frame;
    u8 anim_counter;
    u8 flags; // bit 3: takes no damage
};

struct ObjRef
{
    i16 tile_x; // -1 while unlinked
    i16 tile_y;
    ObjID obj;
    ObjRefID next_in_tile;
    ObjRefID next_of_obj;
};

// The head of every class record: the owning ObjID in the low 15 bits (bit
// 15 a flag of the class), then the class list links.
struct ObjClassHeader
{
    u16 id;
    i16 next;
    i16 prev;
};

// The payloads belong to the parts that use them; fields are named by their
// offset in the packed record.
struct Class0Record
{
    ObjClassHeader h;
    u8 b6, b7;
};
struct Class1Record // classes 1 and 4
{
    ObjClassHeader h;
};
struct Class2Record
{
    ObjClassHeader h;
    u16 w6;
    u32 d8;
    u32 d12;
    u16 w16, w18;
    u8 b20[4];
    u16 w24, w26;
    u8 b28[4];
    u16 w32, w34;
    u8 b36[4];
};
struct Class3Record
{
    ObjClassHeader h;
    u8 b6, b7;
    u16 w8, w10;
};
struct Class5Record
{
    ObjClassHeader h;
    u8 version;
};
struct Class6Record
{
    ObjClassHeader h;
    u8 b6;
    u16 w7;
};
struct Class7Record // classes 7 and 8
{
    ObjClassHeader h;
    u16 w6;
    u32 d8;
    u32 d12;
};
struct Class9Record // traps
{
    ObjClassHeader h;
    u8 b6, b7;
    u32 d8[5];
    u16 w28;
};
struct Class10Record // doors
{
    ObjClassHeader h;
    u16 w6;
    u8 b8[4];
    u16 w12;
};
struct Class11Record // animated effects
{
    ObjClassHeader h;
    u8 b6, b7;
    u16 w8;
};
struct TriggerRecord // class 12
{
    ObjClassHeader h;
    u8 action_type;
    u8 use_count;
    u32 condition;
    u32 operands[4];
};
struct Class13Record // corpses and containers
{
    ObjClassHeader h;
    u32 contents[2];
    u8 b14[3];
    u32 d17;
};
struct Class14Record // critters, the player among them
{
    ObjClassHeader h;
    u32 d6, d10, d14;
    u16 w18, w20;
    u32 d22;
    u8 b26[12];
    u16 w38, w40;
    u32 d42;
};

struct ObjClassTable
{
    u8 count;
    u8 record_size;
    void* records;
};

// Rows of each class table.
inline constexpr u8 obj_class_counts[NUM_CLASSES] = {16,  32, 32, 32, 32,  8,  16, 176,
                                                     128, 64, 64, 32, 160, 64, 64};

// Type counts: subclasses per class and types per subclass. A type's global
// index (its row in the per-type property tables) counts the types of the
// classes and subclasses before it.
inline constexpr u8 obj_subclass_counts[NUM_CLASSES] = {6, 7, 3, 2, 1, 2, 5, 8, 8, 6, 5, 3, 3, 7, 5};
inline constexpr u8 obj_type_counts[NUM_CLASSES][16] = {
    {5, 2, 2, 2, 3, 2},
    {2, 2, 3, 2, 2, 2, 2},
    {6, 16, 2},
    {5, 3},
    {7},
    {5, 10},
    {7, 3, 4, 5, 3},
    {9, 10, 11, 4, 9, 8, 16, 10},
    {8, 10, 15, 6, 12, 12, 9, 8},
    {9, 7, 3, 11, 2, 3},
    {10, 9, 7, 5, 10},
    {9, 11, 14},
    {13, 1, 5},
    {3, 3, 4, 8, 13, 7, 8},
    {9, 12, 7, 7, 2},
};

// The number of object types, from the counts above.
inline constexpr i32 NUM_OBJ_TYPES = []
{
    i32 n = 0;
    for (i32 c = 0; c < NUM_CLASSES; c++)
        for (i32 s = 0; s < obj_subclass_counts[c]; s++)
            n += obj_type_counts[c][s];
    return n;
}();

// One entry of the object animation list.
struct AnimListEntry
{
    ObjID obj;
    u8 flags;           // 1 loop, 2 running backwards, 4 ping-pong
    u16 callback_index; // callback flags: 1 call the end callback on removal, 2 at every loop turn
    u32 callback_value; // the end callback's index 1..6 (0 none)
    u64 user_data;      // saved games keep its low 32 bits
    u16 speed;          // 128 by default
};
