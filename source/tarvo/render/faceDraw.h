// The face drawers of the classic 3D view: the tile walker hands them each
// visible wall span, inner (diagonal) face, floor and ceiling polygon of the
// current tile; they build the corners from one-byte corner codes (a grid
// corner, a fraction along a tile edge, a height selector), give them
// texture u and v, a light value or a flat colour, and draw them in one of
// seven modes: into the view's canvas through the 3D library and, while the
// game renderer's view draw is open, through its face protocol.
//
// Usage (per view pass, by the tile pass):
//   choose_face_modes(); install_face_handlers();
//   corner_rows[0] = row y points; corner_rows[1] = row y + 1 points;
//   walk_tile();   // calls set_wall_side, draw_inner_face, the floor, the ceiling
#pragma once
#include "source/libraries/3d/lib3d.h"
#include "source/tarvo/objects/objects.h"

struct MapTile;

// One entry of the corner position table: a grid corner kind (0 (x, y),
// 1 (x, y+1), 2 (x+1, y+1), 3 (x+1, y)), an axis (0 none, 1 along +y, 2
// along +x) and a fraction along it.
struct TileCornerEntry
{
    u8 kind;
    u8 axis;
    fix fraction;
};
extern const TileCornerEntry tile_corner_table[24];
extern const u8 wall_side_codes[4][4];
extern const u8 inner_face_codes[52][4];
extern const u8 tile_face_descriptors[51][8];

enum
{
    FACE_WALL,
    FACE_INNER,
    FACE_FLOOR,
    FACE_CEILING,
    FACE_KINDS
};
// Drawing modes: 0 flat fill, 1 lit textured, 2 textured, 3 as 1,
// 4 wireframe, 5 solid colours, 6 nothing.
extern u8 face_modes[FACE_KINDS];

// The view pass's state that the drawers read.
extern Point3d* face_points[8];  // P0..P7, scratch points of the pass
extern Point3d** corner_rows[2]; // grid points of rows y and y + 1 by column
extern fix row_step[3];          // view-space vector of one tile along +y
extern fix column_step[3];       // ... along +x
extern i32 ring_distance;        // tiles from the viewer of the ring drawn
// Hooks of the tile pass: the current face's texture bitmap, whether a
// special surface is drawn normally, the flat fill colour.
extern GfxBitmap* (*face_texture_hook)();
extern bool (*face_special_hook)(i32 corners);
extern i32 (*face_fill_hook)();

// Per-face working values.
extern i32 face_corner_kind;
extern fix face_corner_height;
extern i32 face_height_selector;
extern i32 face_height_index;
extern i32 face_wall_vbase;
extern i32 face_tex_flip;
extern i32 face_texture_slot;

// The in-tile position pairs of the side codes (fractions of a tile).
extern fix octant_positions[64][2];
i32 init_render_octant_tables();

// Modes from the render flags and options; the walker's handlers.
void choose_face_modes();
// In cyberspace, before a tile is walked for drawing: the modes from the
// tile's cyberspace cell state (set again only when that state changes).
void choose_tile_face_modes(const MapTile* tile);
void install_face_handlers();

void tile_corner_point(Point3d* p, u8 code);
i32 corner_shade(i32 which, fix distance);
i16 corner_light(Point3d* p, i32 which);
void corner_flat_colour(Point3d* p, i32 which);
// The corner lights of an object's standing quad (a screen, a sign) in the
// order upper left, upper right, lower right, lower left: the corners of
// the tile under the object on the edge the quad stands nearest, upper
// ones lit as the ceiling, lower ones as the floor. z is the quad's
// centre height, half_height half its height (fix); a light of 0 gives
// four 0s.
void quad_corner_lights(const ObjLoc& loc, fix z, fix half_height, i32 light, i16 out[4]);
void draw_face_outline4();
void draw_face_outline(i32 n);

void set_wall_side(i32 side, i32 span_count);
void draw_inner_face(i32 index);
void draw_tile_floor();
void draw_tile_ceiling();
