// The polygon-object interpreter: runs a model's byte code (points in the
// object's frame, face tests, lines, flat, shaded, rgb and textured
// polygons) through the 3D library at the current object frame.
//
// The byte code comes from resource files, so it is treated as untrusted:
// before anything is drawn every reachable record is checked against the
// item's size and the fixed tables (opcode, slots, counts, texture index,
// variable and parameter offsets, forward-only jumps and sub-programs); an
// object that fails any check draws nothing.
//
// Usage: polyobj_textures[0] = &wall_texture;
//        lib3d_start_object(p, h, b);
//        lib3d_draw_polyobj(item, item_size, parameter);
//        lib3d_pop_frame();
// The item starts with its i16 length word and its i16 scale, then the records.
#pragma once
#include "source/libraries/3d/lib3d.h"

#define POLYOBJ_OPCODES 40
#define POLYOBJ_SLOTS 1000
#define POLYOBJ_TEXTURES 64
#define POLYOBJ_VARS_SIZE 400
#define POLYOBJ_PARAMS_SIZE 8
#define POLYOBJ_PARAM_BYTES 32
#define POLYOBJ_LIGHT_LEVELS 128
#define POLYOBJ_HEADER 4
// Records a run may execute, counting sub-programs, and their nesting.
#define POLYOBJ_STEP_LIMIT 200000
#define POLYOBJ_DEPTH_LIMIT 32

enum PolyObjOp
{
    POLYOBJ_END = 0,
    POLYOBJ_JUMP_IF_BACKFACING = 1,
    POLYOBJ_LINE = 2,
    POLYOBJ_DEFINE_POINTS = 3,
    POLYOBJ_POLY = 4,
    POLYOBJ_SET_COLOR = 5,
    POLYOBJ_SORT_BY_NORMAL = 6,
    POLYOBJ_END_7 = 7,
    POLYOBJ_SET_POINT_SHADES = 8,
    POLYOBJ_SET_SHADE = 9,
    POLYOBJ_ADD_POINT_X = 10,
    POLYOBJ_ADD_POINT_Y = 11,
    POLYOBJ_ADD_POINT_Z = 12,
    POLYOBJ_ADD_POINT_XY = 13,
    POLYOBJ_ADD_POINT_XZ = 14,
    POLYOBJ_ADD_POINT_YZ = 15,
    POLYOBJ_CALL = 20,
    POLYOBJ_DEFINE_POINT = 21,
    POLYOBJ_DEFINE_SHADED_POINT = 22,
    POLYOBJ_COPY_PARAMS_TO_VARS = 23,
    POLYOBJ_COPY_PARAMS_TO_VAR_PTR = 24,
    POLYOBJ_SHADE_FROM_VAR = 25,
    POLYOBJ_SHADE_FROM_PARAM = 26,
    POLYOBJ_COLOR_FROM_PARAM = 27,
    POLYOBJ_COLOR_LOOKUP_PARAM = 28,
    POLYOBJ_SET_POINT_RGBS = 29,
    POLYOBJ_SET_POLY_MODE = 30,
    POLYOBJ_COLOR_FROM_VAR = 31,
    POLYOBJ_COLOR_LOOKUP_VAR = 32,
    POLYOBJ_END_33 = 33,
    POLYOBJ_COPY_POINT_REF = 35,
    POLYOBJ_SET_POINT_UV = 36,
    POLYOBJ_SET_POINT_UVS = 37,
    POLYOBJ_TMAP_POLY = 38,
    POLYOBJ_SKIP8 = 39
};

// Reference table indices: the polygon list, the textures, the slots.
#define POLYOBJ_REF_POLY_LIST 32
#define POLYOBJ_REF_TEXTURES 132
#define POLYOBJ_REF_SLOTS 196
#define POLYOBJ_REFS 1196

extern void* polyobj_refs[POLYOBJ_REFS];
extern Point3d** const polyobj_poly_list;
extern GfxBitmap** const polyobj_textures;
extern Point3d** const polyobj_slots;
extern u8 polyobj_vars[POLYOBJ_VARS_SIZE];
extern i32 polyobj_params[2];
extern u8 polyobj_param_bytes[POLYOBJ_PARAM_BYTES];
extern i8 polyobj_poly_mode;
extern u8 polyobj_face_check;

// True when every reachable record of the item is well formed.
bool polyobj_validate(const u8* item, i32 size);
// Runs the program; false when it was refused (nothing drawn).
bool lib3d_draw_polyobj(const u8* item, i32 size, i32 parameter);
