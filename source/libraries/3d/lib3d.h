// The classic 3D library: 16.16 view-space points taken from a pool of 1024,
// the view matrix and projection onto the current 2D canvas, an object frame
// stack of depth 5, frustum clipping of polygons and lines, and drawing of
// flat, shaded, rgb and texture-mapped polygons, lines and upright bitmap
// sprites through the 2D library's function tables.
//
// Usage (once):      lib3d_init();
//        (per view): canvas_select(&view); lib3d_begin_view();
//                    lib3d_view_pos[...] = eye; lib3d_zoom = FIX_ONE;
//                    lib3d_matrix_from_angles(p, h, b, &lib3d_view_matrix);
//                    lib3d_finish_view_matrix();
//        (objects):  lib3d_object_pos[...] = where; lib3d_start_object(p, h, b);
//                    ... lib3d_draw_poly(colour, n, pts); lib3d_pop_frame();
//
// Fixed buffers are bounded: a polygon that needs more points than the pool,
// the clipper's 20 points or the vertex lists hold is skipped (nothing drawn),
// and the point operations answer null when the pool is empty.
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/fixedpoint/fix.h"

#define LIB3D_POOL_SIZE 1024
#define LIB3D_FRAME_DEPTH 5
#define LIB3D_MAX_VERTS 100
// A polygon gains at most one vertex per clip plane when it is convex;
// the stage buffers leave room for that and refuse anything beyond.
#define LIB3D_CLIP_VERTS (LIB3D_MAX_VERTS + 5)
#define LIB3D_CLIP_POINTS 20

// Clip codes.
#define LIB3D_CC_LEFT 0x01
#define LIB3D_CC_RIGHT 0x02
#define LIB3D_CC_BELOW 0x04
#define LIB3D_CC_ABOVE 0x08
#define LIB3D_CC_OVERFLOW 0x10 // clipper points: on a side plane
#define LIB3D_CC_ON_TOPBOT 0x20
#define LIB3D_CC_BEHIND 0x80

// Point flags.
#define LIB3D_PF_U 0x01
#define LIB3D_PF_V 0x02
#define LIB3D_PF_I 0x04
#define LIB3D_PF_PROJECTED 0x08
#define LIB3D_PF_RGB 0x10
#define LIB3D_PF_CLIPPER 0x20

struct Point3d
{
    fix x, y, z;
    fix sx, sy;
    u8 codes;
    u8 flags;
    // The colour word: u then v, or a packed rgb value (flag 0x10).
    i16 u, v;
    i16 i;
};

inline u32 lib3d_point_rgb(const Point3d* p)
{
    return (u32)(u16)p->u | ((u32)(u16)p->v << 16);
}
inline void lib3d_point_set_rgb(Point3d* p, u32 rgb)
{
    p->u = (i16)(rgb & 0xFFFF);
    p->v = (i16)(rgb >> 16);
}

struct FixMatrix
{
    fix m[9];
};

struct Frame3d
{
    FixMatrix matrix;
    fix pos[3];
};

typedef int (*Lib3dTmapFn)(i32 n, Point3d** points, GfxBitmap* bm);
typedef void (*Lib3dMapperFn)(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti);

// Library state.
extern fix lib3d_view_pos[3];
extern FixMatrix lib3d_view_matrix;
extern FixMatrix lib3d_view_matrix_unscaled;
extern u8 lib3d_axis_swap;
extern u8 lib3d_axis_mirror;
extern fix lib3d_zoom;
extern fix lib3d_axis_scale[3];
extern fix lib3d_aspect;
extern i32 lib3d_canvas_w, lib3d_canvas_h;
extern fix lib3d_scale_x, lib3d_scale_y;
extern fix lib3d_centre_x, lib3d_centre_y;
extern Point3d* lib3d_point_pool;
extern Point3d* lib3d_free_points;
extern i32 lib3d_point_count;
extern Frame3d lib3d_frame_stack[LIB3D_FRAME_DEPTH];
extern i32 lib3d_frame_depth;
extern fix lib3d_object_pos[3];
extern FixAngle lib3d_view_bank;
extern i8 lib3d_light_mode;
extern i32 lib3d_draw_colour;
extern i16 lib3d_shade_base;
extern i32 lib3d_poly_normal[3];
extern Point3d* lib3d_vertex_list[LIB3D_MAX_VERTS];
extern Point3d* lib3d_clip_list[LIB3D_CLIP_VERTS];
extern i32 lib3d_clip_count;
extern GfxPolyVertex lib3d_poly_vertices[LIB3D_CLIP_VERTS];
extern GfxPolyVertex* lib3d_poly_vertex_ptrs[LIB3D_CLIP_VERTS];
extern Point3d lib3d_clip_points[LIB3D_CLIP_POINTS];
extern i32 lib3d_clip_point_count;
extern fix lib3d_bitmap_scale_x, lib3d_bitmap_scale_y;
// Large sprites are drawn blended at double size while the renderer's
// setting asks for it and this switch is on (a pick render turns it off).
extern bool lib3d_sprite_blend_on;
extern i32 lib3d_bitmap_anchor_x, lib3d_bitmap_anchor_y;
extern i32 lib3d_bitmap_kind;
extern u8* lib3d_bitmap_clut;
extern Lib3dTmapFn lib3d_tmap_func;
extern GfxTmapInfo lib3d_tmap_info;
extern Lib3dMapperFn lib3d_tmap_mapper;
extern i32 lib3d_tmap_lit;
extern GfxBitmap lib3d_tmap_unpacked;
extern i32 lib3d_flat_light_range;

// Start-up and shutdown of the point pool; true when the pool exists.
bool lib3d_init();
void lib3d_shutdown();
// Per view: canvas size and projection from the current canvas, every pool
// point free again.
void lib3d_begin_view();

// Points and vectors. Null when the pool is empty.
void lib3d_rotate_vector(const fix* d, fix* out);
u8 lib3d_clip_codes(fix x, fix y, fix z);
Point3d* lib3d_alloc_point();
void lib3d_free_point(Point3d* p);
Point3d* lib3d_transform_point(const fix* v);
i32 lib3d_project_point(Point3d* p);
u16 lib3d_transform_points(i32 n, Point3d** slots, const fix* vectors);
void lib3d_point_move_z(Point3d* p, fix d);
Point3d* lib3d_point_offset_xy(const Point3d* p, fix dx, fix dy);
Point3d* lib3d_point_add_x(const Point3d* p, fix d);
Point3d* lib3d_point_add_y(const Point3d* p, fix d);
Point3d* lib3d_point_add_z(const Point3d* p, fix d);
Point3d* lib3d_point_add_xy(const Point3d* p, fix a, fix b);
Point3d* lib3d_point_add_xz(const Point3d* p, fix a, fix b);
Point3d* lib3d_point_add_yz(const Point3d* p, fix a, fix b);
void lib3d_point_add_unit_x_to(const Point3d* p, Point3d* out);
void lib3d_point_add_y_to(const Point3d* p, Point3d* out, fix d);
fix lib3d_vec_mag(const fix* v);
void lib3d_vec_normalize(fix* v);

// View.
fix lib3d_zoom_from_fov(char axis, FixAngle fov, i32 w, i32 h);
void lib3d_matrix_from_angles(FixAngle a0, FixAngle a1, FixAngle a2, FixMatrix* out);
void lib3d_finish_view_matrix();
void lib3d_scale_view_matrix();
void lib3d_get_view_planes(fix out[4][3]);

// Frames.
bool lib3d_push_frame();
bool lib3d_pop_frame();
bool lib3d_set_object_frame(FixAngle a0, FixAngle a1, FixAngle a2);
bool lib3d_start_object(FixAngle a0, FixAngle a1, FixAngle a2);
bool lib3d_rotate_frame_y(FixAngle a);
void lib3d_scale_frame(fix k);

// Clipping and drawing. 0 drawn, 16 nothing drawn.
i32 lib3d_clip_poly(i32 n, Point3d** src, Point3d** dst);
int lib3d_clip_line();
int lib3d_draw_poly(i32 colour, i32 n, Point3d** points);
int lib3d_check_draw_poly(i32 colour, i32 n, Point3d** points);
int lib3d_draw_line(Point3d* p0, Point3d* p1);
int lib3d_draw_rgb_line(Point3d* p0, Point3d* p1);
GfxPolyVertex** lib3d_draw_bitmap(GfxBitmap* bm, Point3d* p);
int lib3d_tmap_floor(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_floor_lit(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_wall(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_wall_lit(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_linear(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_linear_lit(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_persp(i32 n, Point3d** points, GfxBitmap* bm);
int lib3d_tmap_persp_lit(i32 n, Point3d** points, GfxBitmap* bm);

// The 64-bit product arithmetic shared by the library.
inline fix lib3d_sum3(fix a, fix b, fix c, fix d, fix e, fix f)
{
    u64 s = (u64)((i64)a * b) + (u64)((i64)c * d) + (u64)((i64)e * f);
    return (fix)(u32)((i64)s >> 16);
}
inline fix lib3d_sum2(fix a, fix b, fix c, fix d)
{
    u64 s = (u64)((i64)a * b) + (u64)((i64)c * d);
    return (fix)(u32)((i64)s >> 16);
}
// a*b/c in 64 bits, saturating by the product's sign; leaves the status alone.
fix lib3d_mul_div(fix a, fix b, fix c);
inline fix lib3d_wrap_add(fix a, fix b)
{
    return (fix)((u32)a + (u32)b);
}
inline fix lib3d_wrap_sub(fix a, fix b)
{
    return (fix)((u32)a - (u32)b);
}
