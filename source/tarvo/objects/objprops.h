// Records of the object property file "objprop" that the save-record readers
// also serve: the critter properties (37 records) and the common properties
// of every object type. The meaning of most fields belongs to the code that
// uses them; unnamed ones are named by their offset in the file's record.
//
// Usage: unpack_objprop_rec27(&common_props[type], &cursor, bytes_left);
#pragma once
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
    u8 physics[8]; // physics model kind, size and the like
    u32 vulnerability;
    u8 b18[2];
    u16 flags;
    u16 w22;
    u16 art; // low 10 bits index, top 4 bits frame count
    u8 b26;
};
