// The level map: the header of the current level with its event schedule,
// and the 64 x 64 tiles. Loaded from and written to the level archive field
// by field (source/tarvo/objects/vdSaveLevel.h); the level tables beside it that
// the archive keeps (texture animations, automap views, path-finding slots)
// are declared here too.
//
// Usage: MapTile& t = level_map.tiles[y * MAP_SIZE + x];
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define MAP_SIZE 64
#define MAP_TILES (MAP_SIZE * MAP_SIZE)
#define LEVEL_SCHEDULE_CAPACITY 256
#define AMAP_STRING_SIZE 2048
#define NUM_PATH_SLOTS 16

struct ScheduleEvent
{
    u16 time;
    u16 type;
    u8 data[4];
};

typedef i32 (*ScheduleCompare)(const void* a, const void* b);

struct Schedule
{
    i32 capacity;
    i32 count;
    i32 element_size; // 8
    u8 flag;
    ScheduleEvent* storage;
    ScheduleCompare compare;
};

struct MapTile
{
    u8 kind;
    u8 floor;
    u8 ceiling;
    u8 slope;
    i16 first_ref;
    u16 textures;
    u8 bytes[8];
};

struct LevelMap
{
    i32 header[5]; // [0], [1] column and row bounds, [4] height shift
    MapTile* tiles;
    u8 cyberspace;
    i32 values[3];
    Schedule schedule;
};

struct TextureAnimRecord
{
    u16 period;
    u16 elapsed;
    u8 frame;
    u8 frame_count;
    u8 flags; // bit 0 back and forth, bit 7 running backwards
};

struct amap_view
{
    u8 active;
    u8 zoom;
    i32 centre_x; // 16.16 tile units
    i32 centre_y;
    u16 values[7]; // canvas width and height, tracked objects
    u8 byte;
    u16 flags;
};

struct LevelState
{
    u16 size_stamp; // 112 (94 in the DOS game's saves)
    u8 head[7];
    u32 left_time; // game time the level was last left
    amap_view views[3];
};

struct PathRequest
{
    u16 start_x, start_y, goal_x, goal_y;
    u8 data[20]; // parameters, result, step count, route
};
