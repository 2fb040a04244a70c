// Records of the object property file "objprop" that the save-record readers
// also serve: the critter properties (37 records) and the common properties
// of every object type. The meaning of most fields belongs to the code that
// uses them; unnamed ones are named by their offset in the file's record.
//
// Usage: unpack_objprop_rec27(&common_props[type], &cursor, bytes_left);
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define NUM_CRITTER_PROPS 37

struct CritterProps
{
    u8 b0;
    u32 d1;
    u16 w5;
    u8 b7[3];
    u16 w10;
    u8 b12[2];
    u32 d14[3];
    u16 w26;
    u8 b28[3];
    u16 w31;
    u8 b33[2];
    u32 d35[2];
    u8 b43[3];
    u32 d46;
    u8 flag50; // a flag
    u8 b51[14];
    u32 d65;
    u8 b69[6];
};

struct ObjCommonProps
{
    i32 mass;
    i16 hit_points;
    u8 armour;
    u8 render_kind;  // 1 no resting height from size, 3 and 8 flat on a wall, 6 voxel
    u8 physics_kind; // 0 none, 2 walking, 4 flying
    u8 physics_a;
    u8 physics_b;
    u8 size; // radius and resting height: size * 0x10000 / 96
    u8 b12;
    u8 rest_size; // resting height size when not 0
    u32 vulnerability;
    u8 armour_class;
    u8 damage_shift;
    u16 flags;    // see PROP_FLAG_* in objectStore.h
    u16 mfd_func; // read by the inventory and MFD panels
    u16 art;      // bits 0-9 art base, 10 animate, 11 loop, 12-14 extra frames, 15 art base bit 10
    u8 destruction;
};

// The per-type tables read from "objprop" (objPropsFile.h reads them).
extern ObjCommonProps obj_common_props[NUM_OBJ_TYPES];

// The common properties of a global type index; an index outside the table
// reads as a record of zeros.
inline const ObjCommonProps& obj_type_props(i32 type)
{
    static const ObjCommonProps none{};
    return type >= 0 && type < NUM_OBJ_TYPES ? obj_common_props[type] : none;
}
extern CritterProps critter_props[NUM_CRITTER_PROPS];
