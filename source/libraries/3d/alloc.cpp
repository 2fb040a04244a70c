// The library's state, the point pool and the per-view set-up.
#include <cstring>

#include "source/libraries/3d/lib3d.h"
#include "source/libraries/tw/twalloc.h"

// Holds the state that the 3D library shares and hands out points from one block of memory.
// lib3d_init gets the block, and lib3d_begin_view must follow for each view: it reads the current
// canvas and threads the whole block into a free list. Until then the list is empty and
// lib3d_alloc_point answers null. Starting a view takes back every point at once, so point
// pointers from the view before must not be kept.
fix lib3d_view_pos[3];
FixMatrix lib3d_view_matrix;
FixMatrix lib3d_view_matrix_unscaled;
u8 lib3d_axis_swap = 0;
u8 lib3d_axis_mirror = 2;
fix lib3d_zoom = FIX_ONE;
fix lib3d_axis_scale[3];
fix lib3d_aspect = FIX_ONE;
i32 lib3d_canvas_w, lib3d_canvas_h;
fix lib3d_scale_x, lib3d_scale_y;
fix lib3d_centre_x, lib3d_centre_y;
Point3d* lib3d_point_pool;
Point3d* lib3d_free_points;
i32 lib3d_point_count;
Frame3d lib3d_frame_stack[LIB3D_FRAME_DEPTH];
i32 lib3d_frame_depth;
fix lib3d_object_pos[3];
FixAngle lib3d_view_bank;
i8 lib3d_light_mode;
i32 lib3d_draw_colour;
i16 lib3d_shade_base;
i32 lib3d_poly_normal[3];
Point3d* lib3d_vertex_list[LIB3D_MAX_VERTS];
Point3d* lib3d_clip_list[LIB3D_CLIP_VERTS];
i32 lib3d_clip_count;
GfxPolyVertex lib3d_poly_vertices[LIB3D_CLIP_VERTS];
GfxPolyVertex* lib3d_poly_vertex_ptrs[LIB3D_CLIP_VERTS];
Point3d lib3d_clip_points[LIB3D_CLIP_POINTS];
i32 lib3d_clip_point_count;
fix lib3d_bitmap_scale_x;
fix lib3d_bitmap_scale_y = FIX_ONE;
i32 lib3d_bitmap_anchor_x, lib3d_bitmap_anchor_y;
i32 lib3d_bitmap_kind;
u8* lib3d_bitmap_clut;
Lib3dTmapFn lib3d_tmap_func = &lib3d_tmap_persp;
GfxTmapInfo lib3d_tmap_info;
Lib3dMapperFn lib3d_tmap_mapper;
i32 lib3d_tmap_lit;
GfxBitmap lib3d_tmap_unpacked;
i32 lib3d_flat_light_range = 0x20000;

static const char* const k_alloc_source = "source/libraries/3d/alloc";

bool lib3d_init()
{
    // A repeated call keeps the block it has. The count is set only when the allocation worked, so
    // it stays 0 on failure.
    if (!lib3d_point_pool)
    {
        lib3d_point_pool = (Point3d*)tw_malloc(sizeof(Point3d) * LIB3D_POOL_SIZE, k_alloc_source, __LINE__);
        if (lib3d_point_pool)
            lib3d_point_count = LIB3D_POOL_SIZE;
    }
    lib3d_free_points = nullptr;
    lib3d_aspect = gfx_aspect;
    lib3d_axis_mirror = 2;
    lib3d_axis_swap = 0;
    lib3d_frame_depth = 0;
    return lib3d_point_pool != nullptr;
}

void lib3d_shutdown()
{
    if (lib3d_point_pool)
        tw_free(lib3d_point_pool, k_alloc_source, __LINE__);
    lib3d_point_pool = nullptr;
    lib3d_point_count = 0;
    lib3d_free_points = nullptr;
}

// A free point's first bytes hold the link to the next free point.
static Point3d* next_free(const Point3d* p)
{
    Point3d* n;
    std::memcpy(&n, p, sizeof(n));
    return n;
}
static void set_next_free(Point3d* p, Point3d* n)
{
    std::memcpy(static_cast<void*>(p), &n, sizeof(n));
}

void lib3d_begin_view()
{
    lib3d_aspect = gfx_aspect;
    lib3d_canvas_w = gfx_cur_canvas ? gfx_cur_canvas->bm.w : 0;
    lib3d_canvas_h = gfx_cur_canvas ? gfx_cur_canvas->bm.h : 0;
    // Shifting by 15 gives half the size in 16.16: a width of 640 becomes 320.0, which serves as
    // both centre and scale.
    lib3d_scale_x = lib3d_centre_x = (fix)((u32)lib3d_canvas_w << 15);
    lib3d_scale_y = lib3d_centre_y = (fix)((u32)lib3d_canvas_h << 15);
    lib3d_free_points = nullptr;
    // Going backwards leaves the first element at the head, so points are handed out in array
    // order.
    for (i32 k = lib3d_point_count - 1; k >= 0; k--)
    {
        set_next_free(&lib3d_point_pool[k], lib3d_free_points);
        lib3d_free_points = &lib3d_point_pool[k];
    }
    lib3d_frame_depth = 0;
}

Point3d* lib3d_alloc_point()
{
    Point3d* p = lib3d_free_points;
    if (p)
        lib3d_free_points = next_free(p);
    return p;
}

void lib3d_free_point(Point3d* p)
{
    if (!p)
        return;
    // The link overwrites the start of the point, so its coordinates are lost here. Free a point
    // once only, or the list would loop.
    set_next_free(p, lib3d_free_points);
    lib3d_free_points = p;
}
