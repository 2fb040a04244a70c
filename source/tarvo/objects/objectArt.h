// The object art: resource 1350 holds, for every object type in global
// order, an icon, the type's world frames and one further item. Loading it
// numbers every world frame globally, writes each type's first frame number
// into its art word, keeps the frame records and anchors, takes the first
// frame as icon when the icon is blank, and registers the extra frames of
// voxel types with the voxel manager (their colours 208 and up move up 48).
//
// Usage:
//   load_object_art();
//   const ObjArtFrame& f = obj_art_frames[obj_art_base(type)];
#pragma once
#include "source/libraries/res/res.h"
#include <cstring>
#include "source/tarvo/objects/objprops.h"

#define OBJ_ART_RESOURCE 1350
#define MAX_OBJ_ART_FRAMES 4096
#define RENDER_KIND_VOXEL 6

// Frame records sit in their compound resource only 4-aligned: they are
// kept as addresses and read through art_frame_header.
struct ObjArtFrame
{
    ResRef ref;
    u8* frame;  // the frame record
    i32 anchor; // the frame's carried values 2 and 3
};

extern ObjArtFrame obj_art_frames[MAX_OBJ_ART_FRAMES];
extern i32 obj_art_frame_count;
extern u8* obj_type_icons[NUM_OBJ_TYPES];

inline ResBitmapItem art_frame_header(const u8* record)
{
    ResBitmapItem h = {};
    if (record)
        std::memcpy(&h, record, sizeof h);
    return h;
}

// The first global frame of a type: art word bits 0-9, bit 15 as bit 10.
inline i32 obj_art_base(i32 type)
{
    const u16 art = obj_common_props[type].art;
    return (art & 0x3FF) | ((art & 0x8000) >> 5);
}

i32 load_object_art();
