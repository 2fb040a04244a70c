// The tile walker: turns one tile of the level map into its surfaces (wall
// spans on each side, inner diagonal faces, floor and ceiling) and hands
// them to the installed handlers. The 3D view installs its face drawers,
// the terrain-collision query its contact handlers. Also the tile-kind
// tables of the 51 tile shapes, the level's height tables and the side
// heights the automap reads.
//
// Usage:
//   init_slope_tables(level_map.header[4]);
//   tile_walker.handlers = my_handlers;
//   tile_walker.x = 5; tile_walker.y = 7; tile_walker.side_mask = 0x7F;
//   walk_tile();
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/levelMapState.h"

#define NUM_TILE_KINDS 51
#define SIDE_CLOSED 0xFF
#define SIDE_MASK_FLOOR 0x10
#define SIDE_MASK_CEILING 0x20
#define SIDE_MASK_INNER 0x40
#define MAX_WALL_SPANS 4
#define NUM_LEVEL_TEXTURES 54

// Map tile bytes past the named fields.
#define TILE_VISIT 4 // bytes[4] = tile byte 12
#define TILE_SIDES 5 // bytes[5] = tile byte 13

// A piece of wall in a tile side: positions along the side (0..0x10000)
// and heights (fix), corner by corner: top at start, top at end, bottom at
// end, bottom at start.
struct WallSpan
{
    i32 start_pos, start_top;
    i32 end_pos, end_top;
    i32 end_pos2, end_bottom;
    i32 start_pos2, start_bottom;
};

struct TileFaceHandlers
{
    void (*side)(i32 side, i32 span_count);
    void (*inner_face)(i32 index);
    void (*floor)();
    void (*ceiling)();
    void (*objects)();
};

// The walker's state for the current tile.
struct TileWalker
{
    TileFaceHandlers handlers;
    i32 x, y;      // the tile
    u8 side_mask;  // bits 0-3 sides, 0x10 floor, 0x20 ceiling, 0x40 inner faces
    MapTile* tile; // set by walk_tile
    i32 kind;
    i32 floor_index, ceiling_index, slope;
    i32 slope_mode;
    i32 wall_texture;
    WallSpan spans[MAX_WALL_SPANS]; // the visible spans of the current side
};

extern TileWalker tile_walker;

extern const u8 tile_side_codes[NUM_TILE_KINDS][4];
extern const u16 tile_wall_words[NUM_TILE_KINDS];
extern const u8 tile_plane_kinds[NUM_TILE_KINDS];
extern const u8 tile_descriptor_flags[NUM_TILE_KINDS];

// Level geometry from the height shift: one height unit is 0x10000 >> h.
extern fix height_unit;
extern fix height_table[33];
extern fix slope_normals[32][3]; // {a, b, c} per steepness
void init_slope_tables(i32 height_shift);

// The kind of a tile as the world sees it: kinds past the tables, and
// every place off the map, are solid.
inline i32 tile_kind_at(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    return !t || t->kind >= NUM_TILE_KINDS ? 0 : t->kind;
}
inline i32 tile_floor_index(const MapTile* t)
{
    return t->floor & 0x1F;
}
inline i32 tile_ceiling_index(const MapTile* t)
{
    return 32 - (t->ceiling & 0x1F);
}
inline i32 tile_slope_mode(const MapTile* t)
{
    return (t->bytes[1] >> 2) & 3;
}

void walk_tile();
void walk_tile_side(i32 side);
i32 side_open_span(WallSpan* span, i32 code, i32 slope_mode);
// Position interval of an in-tile side code.
void side_code_positions(i32 code, i32* start, i32* end);
bool tile_side_heights(const MapTile* tile, i32 side, i32 out[4]);
