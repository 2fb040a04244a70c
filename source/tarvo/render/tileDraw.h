// The view pass of the classic 3D view: the visible tiles drawn in painter's
// order (rings of equal distance from the viewer, far to near), each with
// its corner points from a two-row cache that transforms every grid point
// once per pass; the texture hooks of the face drawers (mip level by
// distance, animated textures), the sky surfaces and the star field seen
// through them.
//
// Usage (inside render_view):
//   begin_view_frame(); compute_view_visibility(...);
//   draw_tiles_far_to_near(); end_view_frame();
//   ... draw_star_field();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

#define STAR_COUNT 500

// The star tables (also read by the game renderer's star field): the
// count, per star a direction in 1.15 fixed point and a palette index.
extern i32 std_num;
extern i16 star_directions[STAR_COUNT][3];
extern u8 star_colours[STAR_COUNT];
extern u8 star_ramp[256];

// The side mask of the tile being drawn (bits 0-3 sides 0-3).
extern u8 tile_side_mask;
// Sky seen this pass: the nearest depth (0x7FFFFFFF none) and the largest
// squared distance of a sky point.
extern fix sky_depth;
extern i64 sky_distance2;

void begin_view_frame();
void draw_tiles_far_to_near();
void end_view_frame();
void draw_tile_run(i32 diagonal, i32 count, u8 mask);
bool load_tile_corner_points();
i32 detail_level_for_distance(i32 bias);
// 1: the biased texture hook (large textures loaded), 0: the unforced one,
// -1: keep; also refreshes the cyberspace bit and the view radius.
void set_texture_hook(i32 mode);
bool special_surface_hook(i32 corners);
// The texture slot of the current face with its animation frame added,
// wrapped into the level's slots.
i32 animated_texture_slot(i32 slot);
void init_star_field();
void draw_star_field();
