// Drawing 3D polygons, lines, sprites and texture-mapped polygons through
// the current canvas's function tables.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <initializer_list>

#include "source/host/vdGameHooks.h"
#include "source/libraries/2d/gfxblit.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/3d/lib3d.h"
#include "source/libraries/tw/twmsg.h"

// Turns view-space points into calls on the 2D library. Plain and textured polygons share a path:
// points are clipped, projected if they are not yet, copied to 2D vertex rows and passed to a fill
// or mapper. Lines are clipped too, while a sprite is a rotated quad built around one projected
// point. The clip list, vertex rows and texture settings are shared globals that later calls
// overwrite. This table is indexed by lib3d_light_mode, 0 to 4.
static const int k_poly_entries[5] = {CANVAS_OP_POLY_FLAT, CANVAS_OP_POLY_FLAT_LIT, CANVAS_OP_POLY_SHADED,
                                      CANVAS_OP_POLY_SHADED_LIT_CLIPPED, CANVAS_OP_POLY_RGB};

// Copies the points to the vertex list and clips them into the clip list;
// the number of clipped points, 0 when nothing is left.
static i32 copy_and_clip(i32 n, Point3d** points)
{
    if (n <= 0 || n > LIB3D_MAX_VERTS)
        return 0;
    // Starting from all ones, the AND leaves the bits that every point shares. One common bit is
    // enough to drop the polygon before any cutting.
    u8 all = 0xFF;
    for (i32 k = 0; k < n; k++)
    {
        if (!points[k])
            return 0;
        all &= points[k]->codes;
    }
    if (all)
        return 0;
    for (i32 k = 0; k < n; k++)
        lib3d_vertex_list[k] = points[k];
    lib3d_clip_count = lib3d_clip_poly(n, lib3d_vertex_list, lib3d_clip_list);
    return lib3d_clip_count;
}

// A projected clipped point; false when its projection does not fit.
static bool ensure_projected(Point3d* p)
{
    if (!(p->flags & LIB3D_PF_PROJECTED))
        lib3d_project_point(p);
    return (p->flags & LIB3D_PF_PROJECTED) != 0;
}

// The cleared vertex row for clipped point k, projected; null when its
// projection does not fit.
static GfxPolyVertex* clear_vertex_row(i32 k, Point3d* p)
{
    if (!ensure_projected(p))
        return nullptr;
    GfxPolyVertex* row = &lib3d_poly_vertices[k];
    // Fields that the caller does not set stay zero instead of holding an earlier polygon's
    // values.
    std::memset(row, 0, sizeof(*row));
    return row;
}

int lib3d_draw_poly(i32 colour, i32 n, Point3d** points)
{
    i32 mode = lib3d_light_mode;
    if (mode < 0 || mode > 4)
        return GFX_CLIP_ALL;
    n = copy_and_clip(n, points);
    if (n == 0)
        return GFX_CLIP_ALL;
    const fix right = (fix)gfx_cur_canvas->bm.w << 16, bottom = (fix)gfx_cur_canvas->bm.h << 16;
    bool outside = false;
    for (i32 k = 0; k < n; k++)
    {
        Point3d* p = lib3d_clip_list[k];
        GfxPolyVertex* row = clear_vertex_row(k, p);
        if (!row)
            return GFX_CLIP_ALL;
        row->x = p->sx;
        row->y = p->sy;
        // Intensity goes from 8 fraction bits to 16: p->i of 0x500 with a base of 0x100 gives
        // 0x60000, or 6.0.
        if (mode == 2 || mode == 3)
            row->i = (fix)(((u32)(i32)p->i << 8) + ((u32)(i32)lib3d_shade_base << 8));
        else if (mode == 4)
        {
            u32 rgb = lib3d_point_rgb(p);
            // The 10-bit fields at bits 0, 11 and 22 are all moved until their top bit is bit 23,
            // so a field of 1023 becomes 255.75 in 16.16.
            row->u = (fix)((rgb & 0x3FF) << 14);
            row->v = (fix)((rgb & 0x1FFC00) << 3);
            row->w = (fix)((rgb >> 8) & 0xFFE000);
        }
        lib3d_poly_vertex_ptrs[k] = row;
        if (row->x < 0 || row->y < 0 || row->x > right || row->y > bottom)
            outside = true;
    }
    // The view clip keeps points on the canvas, but rounding at extreme
    // coordinates can leave one a little off it: then the 2D fill clips too.
    i32 entry = k_poly_entries[mode];
    if (outside && (entry & 1))
        entry += 1;
    GFX_ENTRY(entry, GfxPolyFn)(colour, n, lib3d_poly_vertex_ptrs);
    return 0;
}

// Shifts a vector right until every component fits 31 bits.
static void fit_31(__int128* v)
{
    __int128 big = 0;
    for (int k = 0; k < 3; k++)
    {
        __int128 a = v[k] < 0 ? -v[k] : v[k];
        if (a > big)
            big = a;
    }
    // bits is the length of the largest magnitude. If that is 2^40, bits is 41 and all three
    // components shift by 10, which keeps the direction apart from rounding.
    int bits = 0;
    while (bits < 127 && (big >> bits) != 0)
        bits++;
    if (bits > 31)
        for (int k = 0; k < 3; k++)
            v[k] >>= bits - 31;
}

int lib3d_check_draw_poly(i32 colour, i32 n, Point3d** points)
{
    // Without three points there is no normal, so the facing test is left out and
    // lib3d_poly_normal keeps its old value.
    if (n < 3 || !points[0] || !points[1] || !points[2])
        return lib3d_draw_poly(colour, n, points);
    const Point3d *p0 = points[0], *p1 = points[1], *p2 = points[2];
    // The differences need 33 bits and their products 66: work in 128.
    __int128 a[3] = {(i64)p1->x - p0->x, (i64)p1->y - p0->y, (i64)p1->z - p0->z};
    __int128 b[3] = {(i64)p2->x - p1->x, (i64)p2->y - p1->y, (i64)p2->z - p1->z};
    // Cross product of the first two edges. Points (0,0,5), (0,1,5), (1,1,5) give (0,0,-1) and a d
    // of -5, so a polygon that runs clockwise on the screen is drawn. A d of 0 means it is seen
    // edge on.
    __int128 nrm[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    fit_31(nrm);
    for (int k = 0; k < 3; k++)
        lib3d_poly_normal[k] = (i32)nrm[k];
    __int128 d = (__int128)p0->x * nrm[0] + (__int128)p0->y * nrm[1] + (__int128)p0->z * nrm[2];
    if (d < 0)
        return lib3d_draw_poly(colour, n, points);
    return 0;
}

int lib3d_draw_line(Point3d* p0, Point3d* p1)
{
    if (!p0 || !p1 || lib3d_light_mode < 0)
        return GFX_CLIP_ALL;
    lib3d_vertex_list[0] = p0;
    lib3d_vertex_list[1] = p1;
    if (lib3d_clip_line() == GFX_CLIP_ALL)
        return GFX_CLIP_ALL;
    Point3d* a = lib3d_clip_list[0];
    Point3d* b = lib3d_clip_list[1];
    if (!ensure_projected(a) || !ensure_projected(b))
        return GFX_CLIP_ALL;
    if (lib3d_draw_colour == 255)
        lib3d_draw_colour = 0;
    GfxPolyVertex va, vb;
    std::memset(&va, 0, sizeof(va));
    std::memset(&vb, 0, sizeof(vb));
    va.x = a->sx;
    va.y = a->sy;
    vb.x = b->sx;
    vb.y = b->sy;
    intptr_t parm = gfx_cur_canvas->fill_parm;
    if (lib3d_light_mode == 0)
    {
        GFX_DEVICE(GFX_DEV_CLIPPED_WIRE_LINE, GfxLineFn)(lib3d_draw_colour, parm, &va, &vb);
        return 0;
    }
    for (auto pr : {std::make_pair(a, &va), std::make_pair(b, &vb)})
    {
        u32 rgb = lib3d_point_rgb(pr.first);
        // The line function gets whole numbers from 0 to 255, the top eight bits of each field,
        // not the 16.16 values that the polygon fill takes.
        pr.second->u = (rgb >> 2) & 0xFF;
        pr.second->v = (rgb >> 13) & 0xFF;
        pr.second->w = rgb >> 24;
    }
    GFX_DEVICE(GFX_DEV_CLIPPED_RGB_WIRE_LINE, GfxLineFn)(gfx_cur_canvas->colour, parm, &va, &vb);
    return 0;
}

int lib3d_draw_rgb_line(Point3d* p0, Point3d* p1)
{
    if (!p0 || !p1)
        return GFX_CLIP_ALL;
    u32 c = lib3d_point_rgb(p0);
    // Equal ends need no blending along the line, so one table colour will do. The light mode
    // chosen here stays set after the call.
    if (gfx_inverse_table && c == lib3d_point_rgb(p1))
    {
        lib3d_light_mode = 0;
        // The index joins the top five bits of each field, highest field first: fields of 0, 512
        // and 1023 give 0, 16 and 31, so entry 543.
        lib3d_draw_colour =
            gfx_inverse_table[((c >> 27) << 10) | (((c >> 16) & 0x1F) << 5) | ((c >> 5) & 0x1F)];
    }
    else
        lib3d_light_mode = 1;
    return lib3d_draw_line(p0, p1);
}

static GfxPolyVertex lib3d_bitmap_quad[4];
static GfxPolyVertex* lib3d_bitmap_quad_ptrs[4];
static GfxTmapInfo lib3d_bitmap_info;

// The blended double-size sprites follow the game renderer's setting; a
// program without the renderer says so once and draws them plainly.
bool lib3d_sprite_blend_on = true;

static bool sprite_blend_enabled()
{
    if (!lib3d_sprite_blend_on)
        return false;
    return vd::Presentation().SpriteBlendEnabled();
}

static bool fits32(i64 v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

GfxPolyVertex** lib3d_draw_bitmap(GfxBitmap* bm, Point3d* p)
{
    if (!bm || !p)
        return nullptr;
    if (!(p->flags & LIB3D_PF_PROJECTED) && lib3d_project_point(p) == 0)
        p->codes |= LIB3D_CC_OVERFLOW;
    if ((p->codes & LIB3D_CC_OVERFLOW) || !(p->flags & LIB3D_PF_PROJECTED))
        return nullptr;
    // Refuses a sprite whose bitmap pixels would each cover more than 256 screen pixels, as z << 8
    // < scale means scale / z > 256. From z = 1 << 24 up, z << 8 exceeds any 32-bit scale, so no
    // test is needed.
    if (p->z < (1 << 24) &&
        (((i64)p->z << 8) < lib3d_bitmap_scale_x || ((i64)p->z << 8) < lib3d_bitmap_scale_y))
        return nullptr;
    fix s, c;
    fix_sincos(lib3d_view_bank, &s, &c);
    // One bitmap pixel to the right moves (A, -C) on the screen and one down moves (B, D), so the
    // anchor lands on sx, sy at any bank. With no bank, scale / z of 2.0, width 16 and anchor 8, x
    // runs from sx - 16 to sx + 16.
    i64 A = lib3d_mul_div(c, lib3d_bitmap_scale_x, p->z), B = lib3d_mul_div(s, lib3d_bitmap_scale_x, p->z);
    i64 C = lib3d_mul_div(s, lib3d_bitmap_scale_y, p->z), D = lib3d_mul_div(c, lib3d_bitmap_scale_y, p->z);
    i64 w = bm->w, h = bm->h, ax = lib3d_bitmap_anchor_x, ay = lib3d_bitmap_anchor_y;
    i64 x0 = (i64)p->sx - ax * A - ay * B, y0 = (i64)p->sy + ax * C - ay * D;
    i64 x1 = x0 + w * A, y1 = y0 - w * C;
    i64 x2 = x1 + h * B, y2 = y1 + h * D;
    i64 x3 = x0 + h * B, y3 = y0 + h * D;
    // Corners are computed in 64 bits. One that does not fit a fix would wrap to a false position,
    // so the whole sprite is dropped.
    for (i64 v : {x0, y0, x1, y1, x2, y2, x3, y3})
        if (!fits32(v))
            return nullptr;
    fix umax = (fix)((u32)(w - 1) << 16), vmax = (fix)((u32)(h - 1) << 16);
    GfxPolyVertex* q = lib3d_bitmap_quad;
    std::memset(q, 0, sizeof(lib3d_bitmap_quad));
    q[0].x = (fix)x0, q[0].y = (fix)y0;
    q[1].x = (fix)x1, q[1].y = (fix)y1, q[1].u = umax;
    q[2].x = (fix)x2, q[2].y = (fix)y2, q[2].u = umax, q[2].v = vmax;
    q[3].x = (fix)x3, q[3].y = (fix)y3, q[3].v = vmax;
    for (int k = 0; k < 4; k++)
        lib3d_bitmap_quad_ptrs[k] = &q[k];
    GfxTmapInfo* ti = &lib3d_bitmap_info;
    ti->flags = 0;
    ti->table = nullptr;
    ti->mode = (i16)(lib3d_bitmap_kind * 2 + GFX_MODE_LINEAR);
    if (lib3d_bitmap_kind == 2)
    {
        ti->table = lib3d_bitmap_clut;
        ti->flags = GFX_TMAP_TABLE;
        // Half the larger extent between opposite corners, in pixels: 16 of the shift drop the
        // fraction and one halves. A bitmap 32 wide that spans 70 pixels gives 35, enough for
        // blending.
        i64 span = std::max(std::llabs(x0 - x2), std::llabs(y0 - y2)) >> 17;
        if (gfx_blend_table && sprite_blend_enabled() && bm->type != GFX_BMT_TRANS8 && bm->flags != 2 &&
            span >= w && w * h <= 12000)
        {
            for (int k = 0; k < 4; k++)
            {
                // The blended mode works at double size, so u and v must span twice the range.
                q[k].u = (fix)((u32)q[k].u << 1);
                q[k].v = (fix)((u32)q[k].v << 1);
            }
            ti->mode = GFX_MODE_DOUBLE_BLEND;
        }
    }
    else if (lib3d_bitmap_kind < 0 || lib3d_bitmap_kind > 2)
        return nullptr;
    poly_clip_scan_rows(bm, 4, lib3d_bitmap_quad_ptrs, ti);
    // The result points to static storage that the next sprite overwrites.
    return lib3d_bitmap_quad_ptrs;
}

// The common path of the textured-polygon wrappers.
static int draw_tmap_poly(i32 n, Point3d** points, GfxBitmap* bm)
{
    if (!bm)
        return GFX_CLIP_ALL;
    if (bm->type == GFX_BMT_RLE8)
    {
        if (!gfx_temp_bitmap_bits || bitmap_unpack_rle(bm, &lib3d_tmap_unpacked) != 0)
            return GFX_CLIP_ALL;
        bm = &lib3d_tmap_unpacked;
    }
    n = copy_and_clip(n, points);
    if (n == 0)
        return GFX_CLIP_ALL;
    Lib3dMapperFn mapper = lib3d_tmap_mapper;
    bool depths = false;
    if (lib3d_tmap_info.mode >= GFX_MODE_FLOOR)
    {
        fix zmin = lib3d_clip_list[0]->z, zmax = zmin;
        for (i32 k = 1; k < n; k++)
        {
            fix z = lib3d_clip_list[k]->z;
            zmin = z < zmin ? z : zmin;
            zmax = z > zmax ? z : zmax;
        }
        // When depth varies little against the nearest depth, linear mapping comes close enough.
        // With gfx_persp_detail at 4 and zmin at 160 the limit is 10: a zmax of 168 goes linear,
        // 175 does not.
        if ((i64)(zmin >> gfx_persp_detail) >= (i64)zmax - zmin)
        {
            // The linear form scans by rows even for a wall.
            mapper = &poly_scan_rows;
            lib3d_tmap_info.mode = (i16)(lib3d_tmap_lit * 2 + GFX_MODE_LINEAR);
            lib3d_tmap_info.flags &= (u8)~GFX_TMAP_LINE_DEPTH;
        }
        else
            depths = true;
    }
    // u and v are scaled by shifts of wlog and hlog, which fits only power-of-two sizes.
    if (bm->wlog > 15 || bm->hlog > 15 || bm->w != (1 << bm->wlog) || bm->h != (1 << bm->hlog))
        return GFX_CLIP_ALL;
    fix imin = 0, imax = 0;
    const fix right = (fix)gfx_cur_canvas->bm.w << 16, bottom = (fix)gfx_cur_canvas->bm.h << 16;
    for (i32 k = 0; k < n; k++)
    {
        Point3d* p = lib3d_clip_list[k];
        GfxPolyVertex* row = clear_vertex_row(k, p);
        if (!row)
            return GFX_CLIP_ALL;
        // The mappers do not clip: a point that rounding at extreme
        // coordinates left a little off the canvas is moved onto its edge.
        row->x = p->sx < 0 ? 0 : p->sx > right ? right : p->sx;
        row->y = p->sy < 0 ? 0 : p->sy > bottom ? bottom : p->sy;
        // 256 stands for the whole texture. One step towards zero keeps the far edge inside it:
        // with wlog 6, 256 becomes 255, and 255 << 14 is 63.75 instead of 64.0.
        i32 u = p->u > 0 ? p->u - 1 : p->u + 1;
        i32 v = p->v > 0 ? p->v - 1 : p->v + 1;
        row->u = (fix)((u32)u << (bm->wlog + 8));
        row->v = (fix)((u32)v << (bm->hlog + 8));
        row->i = (fix)((u32)(i32)p->i << 8);
        if (depths)
        {
            // This is 1/z in 16.16, so a z of 2.0 gives 0.5. A point cut at z = 1 would give 2^32,
            // which does not fit, and takes FIX_MAX.
            i64 q = p->z > 0 ? (i64)0x100000000ll / p->z : 0;
            bool ok = p->z > 0 && q <= FIX_MAX;
            fix_overflow_status = p->z == 0 ? FIX_STATUS_DIVIDE_BY_ZERO
                                  : ok      ? FIX_STATUS_OK
                                            : FIX_STATUS_OVERFLOW;
            row->w = ok ? (fix)q : (fix)FIX_MAX;
        }
        if (k == 0 || row->i < imin)
            imin = row->i;
        if (k == 0 || row->i > imax)
            imax = row->i;
        lib3d_poly_vertex_ptrs[k] = row;
    }
    // Light that hardly varies is replaced by one row of the light table. Levels 4.0 and 5.0 sum
    // to 9.0, and the shift by 17 halves that and drops the fraction, giving row 4.
    if (lib3d_tmap_lit && (i64)imax - imin < lib3d_flat_light_range && gfx_screen && gfx_screen->light_table)
    {
        lib3d_tmap_info.table = gfx_screen->light_table + 256 * ((((i64)imin + imax) >> 17) & 0xFF);
        lib3d_tmap_info.flags |= GFX_TMAP_TABLE;
        lib3d_tmap_info.mode = (i16)(lib3d_tmap_info.mode + 2);
    }
    mapper(bm, n, lib3d_poly_vertex_ptrs, &lib3d_tmap_info);
    return 0;
}

static int tmap_entry(i32 n, Point3d** points, GfxBitmap* bm, i16 mode, u8 flags, Lib3dMapperFn mapper,
                      i32 lit)
{
    // All settings are written on each call because draw_tmap_poly may have changed mode, flags
    // and table for the last polygon.
    lib3d_tmap_info.mode = mode;
    lib3d_tmap_info.flags = flags;
    lib3d_tmap_info.table = nullptr;
    lib3d_tmap_mapper = mapper;
    lib3d_tmap_lit = lit;
    return draw_tmap_poly(n, points, bm);
}

int lib3d_tmap_floor(i32 n, Point3d** points, GfxBitmap* bm)
{
    return tmap_entry(n, points, bm, GFX_MODE_FLOOR, GFX_TMAP_LINE_DEPTH, &poly_scan_rows, 0);
}
int lib3d_tmap_floor_lit(i32 n, Point3d** points, GfxBitmap* bm)
{
    // The final 1 keeps the lighting when draw_tmap_poly falls back to linear mapping, and allows
    // the single light row.
    return tmap_entry(n, points, bm, GFX_MODE_FLOOR_LIT, GFX_TMAP_LINE_DEPTH, &poly_scan_rows, 1);
}
int lib3d_tmap_wall(i32 n, Point3d** points, GfxBitmap* bm)
{
    // A level view of an upright wall has one depth along each screen column, hence the scan by
    // columns.
    return tmap_entry(n, points, bm, GFX_MODE_WALL_UCOL, GFX_TMAP_LINE_DEPTH, &poly_scan_columns, 0);
}
int lib3d_tmap_wall_lit(i32 n, Point3d** points, GfxBitmap* bm)
{
    return tmap_entry(n, points, bm, GFX_MODE_WALL_UCOL_LIT, GFX_TMAP_LINE_DEPTH, &poly_scan_columns, 1);
}
int lib3d_tmap_linear(i32 n, Point3d** points, GfxBitmap* bm)
{
    return tmap_entry(n, points, bm, GFX_MODE_LINEAR, 0, &poly_scan_rows, 0);
}
int lib3d_tmap_linear_lit(i32 n, Point3d** points, GfxBitmap* bm)
{
    return tmap_entry(n, points, bm, GFX_MODE_LINEAR_LIT, 0, &poly_scan_rows, 1);
}
int lib3d_tmap_persp(i32 n, Point3d** points, GfxBitmap* bm)
{
    // No line-depth flag here: an arbitrary slope need not have one depth along a row or column.
    return tmap_entry(n, points, bm, GFX_MODE_PERSP, 0, &persp_map_polygon, 0);
}
int lib3d_tmap_persp_lit(i32 n, Point3d** points, GfxBitmap* bm)
{
    return tmap_entry(n, points, bm, GFX_MODE_PERSP_LIT, 0, &persp_map_polygon, 1);
}
