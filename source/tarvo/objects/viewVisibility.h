// Which tiles a view can see: the view cone on the map, its row spans, and
// a sweep of wedges from the viewer, row by row away from it in both
// directions, that stops at solid tiles, closed tile sides and closed doors.
// The result is byte 12 of every tile of the cone's rows (0 seen, 0xFF not)
// and the view radius that bounds the far-to-near drawing.
//
// Byte 12 holds nothing else. The tile walker would also skip a side whose
// bit (1 << side) is set there, and a sweep could set those bits for sides
// that lie outside its wedges; but which sides those are depends on how each
// wedge edge crosses each tile, which this sweep (whole wedges, row by row)
// does not follow, and a wrong bit takes a wall out of the picture, while a
// clear one only draws a hidden side that nearer tiles paint over. Nor does
// the sweep stop at byte 13's high bits: those are the walker's no-wall
// bits, set for a side open over its full height as much as for a shut one.
// Closed sides come from the tile kinds, closed doors from their objects.
// What the sweep needs of the tile kinds is kept between calls and built
// again when level_tile_edits moves: whoever writes a tile's kind or
// replaces the tiles calls note_level_tile_edit() (levelMapState.h).
// The marks the calls left are kept too, so that a tile that stays unseen
// and still reads 0xFF is not written again: between calls byte 12 may be
// set to 0xFF by anyone (the tile walker marks the tiles it draws), any
// other write goes with note_level_tile_edit().
//
// Usage:
//   ViewCone cone = {x, y, heading, half_fov, radius};
//   compute_view_visibility(cone, 0, 1);
//   if (level_tile(x, y)->bytes[TILE_VISIT] == 0) draw it...
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "zulEngine/source/common/ztypes.h"

#define VIS_MAX_WEDGES 16
#define VIS_MAX_RUNS 7

struct ViewCone
{
    fix x, y;          // the viewer, 16.16 tile units
    FixAngle heading;  // 0 looks along +y, 0x4000 along +x
    FixAngle half_fov; // half the horizontal opening
    i32 radius;        // tiles; 0 reaches the map's edge
};

// First and last column of the cone in each row (first 0xFF: empty row).
extern u8 vis_row_spans[64][2];
extern u16 vis_view_radius;

// Clears byte 13 of the tiles in the rectangle widened by one, on the map.
void invalidate_tile_render_cache(i32 x0, i32 y0, i32 x1, i32 y1);
// Per level: the height tables, clean side bits and the tile-kind masks.
void init_render_map();
// One eye of eye_count (1 or 2); with two, a tile either eye sees is seen.
void compute_view_visibility(const ViewCone& cone, i32 eye, i32 eye_count);
