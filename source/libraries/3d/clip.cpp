// Frustum clipping of polygons and lines. The clipper makes its points from
// a fixed array of 20 per clip and runs its stages in two bounded buffers;
// a polygon that would need more is refused (clipped to nothing).
#include <initializer_list>

#include "source/libraries/3d/lib3d.h"

// Cuts polygons and lines to the view pyramid, where a visible point lies in front of the eye with
// x and y between -z and z. Both entry points take the planes in enum order, ask intersect for a
// new point wherever an edge changes sides, and give the new points their screen position at the
// end. The clip codes decide which planes need work. New points live in one shared array that is
// started again by each call that has to cut, so results last only until the next cut.
enum Plane
{
    PLANE_BEHIND,
    PLANE_LEFT,
    PLANE_ABOVE,
    PLANE_RIGHT,
    PLANE_BELOW
};
// Indexed by Plane. Behind comes first because the points it makes have a positive z, which the
// comparisons of x and y with z in the later planes rely on.
static const u8 k_plane_bits[5] = {LIB3D_CC_BEHIND, LIB3D_CC_LEFT, LIB3D_CC_ABOVE, LIB3D_CC_RIGHT,
                                   LIB3D_CC_BELOW};

static void interpolate(Point3d* out, const Point3d* p0, const Point3d* p1, fix num, fix den)
{
    // PROJECTED is set before sx and sy exist. screen_position fills them in after the last plane,
    // and the flag keeps the drawing code from projecting the point again.
    out->flags = (u8)(p0->flags | LIB3D_PF_CLIPPER | LIB3D_PF_PROJECTED);
    if (p0->flags & LIB3D_PF_RGB)
    {
        u32 c0 = lib3d_point_rgb(p0), c1 = lib3d_point_rgb(p1), r = 0;
        for (int shift : {0, 11, 22})
        {
            // Each field has 10 bits and gains 12 fraction bits while blending: from 100 to 200 at
            // num/den of 1/2, the sum is 409600 + 204800, which shifts back to 150.
            i32 a0 = (i32)(((c0 >> shift) & 0x3FF) << 12);
            i32 a1 = (i32)(((c1 >> shift) & 0x3FF) << 12);
            i64 diff = (i64)a1 - a0;
            i64 q = den ? diff * num / den : 0;
            u32 v = (u32)(a0 + (i32)q);
            r |= ((v >> 12) & 0x3FF) << shift;
        }
        lib3d_point_set_rgb(out, r);
    }
    else
    {
        out->u = p0->u;
        out->v = p0->v;
        if (p0->flags & LIB3D_PF_U)
            out->u = (i16)lib3d_wrap_add(p0->u, fix_mul_div((fix)p1->u - p0->u, num, den));
        if (p0->flags & LIB3D_PF_V)
            out->v = (i16)lib3d_wrap_add(p0->v, fix_mul_div((fix)p1->v - p0->v, num, den));
    }
    out->i = p0->i;
    if (p0->flags & LIB3D_PF_I)
        out->i = (i16)lib3d_wrap_add(p0->i, lib3d_mul_div((fix)p1->i - p0->i, num, den));
}

// The point where the edge p0 -> p1 meets the plane, or null when the
// clipper's points are used up.
static Point3d* intersect(int plane, const Point3d* p0, const Point3d* p1)
{
    if (lib3d_clip_point_count >= LIB3D_CLIP_POINTS)
        return nullptr;
    Point3d* o = &lib3d_clip_points[lib3d_clip_point_count++];
    fix x0 = p0->x, y0 = p0->y, z0 = p0->z;
    fix dx = lib3d_wrap_sub(p1->x, x0), dy = lib3d_wrap_sub(p1->y, y0), dz = lib3d_wrap_sub(p1->z, z0);
    u8 both = p0->codes & p1->codes;
    fix num, den;
    switch (plane)
    {
        case PLANE_BEHIND:
            // The cut is at z = 1, the smallest positive value, so that z can still be divided by.
            // With z0 = -3 and p1->z = 5, num/den is 4/8, half way along the edge.
            num = lib3d_wrap_sub(1, z0);
            den = dz;
            o->x = lib3d_wrap_add(x0, lib3d_mul_div(num, dx, den));
            o->y = lib3d_wrap_add(y0, lib3d_mul_div(num, dy, den));
            o->z = 1;
            o->codes = (u8)((o->x > 0 ? 2 : o->x < 0 ? 1 : 0) | (o->y >= 1 ? 8 : o->y < 0 ? 4 : 0));
            break;
        case PLANE_LEFT:
            num = lib3d_wrap_sub(0, lib3d_wrap_add(z0, x0));
            den = lib3d_wrap_add(dx, dz);
            o->y = lib3d_wrap_add(y0, lib3d_mul_div(dy, num, den));
            o->z = lib3d_wrap_add(z0, lib3d_mul_div(num, dz, den));
            o->x = lib3d_wrap_sub(0, o->z);
            // 0x10 marks a point on a side plane for screen_position. Only planes still to come
            // are tested, and x = -z rules out the right one.
            o->codes = (u8)(0x10 | (o->y >= o->z ? 8 : 0) | ((i64)o->y <= -(i64)o->z ? 4 : 0));
            break;
        case PLANE_ABOVE:
            num = lib3d_wrap_sub(y0, z0);
            den = lib3d_wrap_sub(dz, dy);
            o->x = lib3d_wrap_add(x0, lib3d_mul_div(dx, num, den));
            o->z = lib3d_wrap_add(z0, lib3d_mul_div(num, dz, den));
            o->y = o->z;
            o->codes = (u8)(0x20 | (both & 0x10) | (o->x >= o->z ? 2 : 0));
            break;
        case PLANE_RIGHT:
            num = lib3d_wrap_sub(z0, x0);
            den = lib3d_wrap_sub(dx, dz);
            o->y = lib3d_wrap_add(y0, lib3d_mul_div(num, dy, den));
            o->z = lib3d_wrap_add(z0, lib3d_mul_div(num, dz, den));
            o->x = o->z;
            o->codes = (u8)(0x10 | (both & 0x20) | ((i64)o->y <= -(i64)o->z ? 4 : 0));
            break;
        default:
            num = lib3d_wrap_add(y0, z0);
            den = lib3d_wrap_sub(lib3d_wrap_sub(0, dy), dz);
            o->x = lib3d_wrap_add(x0, lib3d_mul_div(num, dx, den));
            o->z = lib3d_wrap_add(z0, lib3d_mul_div(num, dz, den));
            o->y = lib3d_wrap_sub(0, o->z);
            o->codes = (u8)(0x20 | (both & 0x10));
            break;
    }
    interpolate(o, p0, p1, num, den);
    return o;
}

static void screen_position(Point3d* p)
{
    i32 w = gfx_cur_canvas ? gfx_cur_canvas->bm.w : lib3d_canvas_w;
    i32 h = gfx_cur_canvas ? gfx_cur_canvas->bm.h : lib3d_canvas_h;
    u8 side = p->codes & 0x30;
    // A point on a side plane has x equal to z or -z, so it goes exactly on the canvas edge
    // without a division that could round. Others use (x/z + 1) * scale: with a width of 640 and
    // x/z = 0.5, that is 1.5 * 320 = 480. For sy the sign is turned, as y points up and rows run
    // down.
    if (side == 0x10)
        p->sx = p->x <= 0 ? 0 : (fix)((u32)w << 16);
    else
        p->sx = (fix)(u32)(((i64)lib3d_wrap_add(fix_div(p->x, p->z), FIX_ONE) * lib3d_scale_x) >> 16);
    if (side == 0x20)
        p->sy = p->y < 0 ? (fix)((u32)h << 16) : 0;
    else
        p->sy = (fix)(u32)(((i64)lib3d_wrap_sub(FIX_ONE, fix_div(p->y, p->z)) * lib3d_scale_y) >> 16);
}

i32 lib3d_clip_poly(i32 n, Point3d** src, Point3d** dst)
{
    if (n <= 0)
        return n > 0 ? n : 0;
    if (n > LIB3D_MAX_VERTS)
        return 0;
    u8 any = 0;
    for (i32 k = 0; k < n; k++)
        any |= src[k]->codes;
    if (!(any & 0x8F))
    {
        for (i32 k = 0; k < n; k++)
            dst[k] = src[k];
        return n;
    }
    lib3d_clip_point_count = 0;
    static Point3d* buffers[2][LIB3D_CLIP_VERTS];
    Point3d** in = src;
    int which = 0;
    for (int plane = 0; plane < 5; plane++)
    {
        u8 bit = k_plane_bits[plane];
        if (!(any & bit))
            continue;
        Point3d** out = buffers[which];
        i32 m = 0;
        for (i32 k = 0; k < n; k++)
        {
            Point3d* a = in[k];
            Point3d* b = in[k + 1 < n ? k + 1 : 0];
            // A triangle a, b, c with only b outside gives a, the cut on a-b, the cut on b-c, then
            // c: four points, still in order.
            if (!(a->codes & bit))
            {
                if (m >= LIB3D_CLIP_VERTS)
                    return 0;
                out[m++] = a;
            }
            if ((a->codes ^ b->codes) & bit)
            {
                Point3d* q = intersect(plane, a, b);
                if (!q || m >= LIB3D_CLIP_VERTS)
                    return 0;
                out[m++] = q;
            }
        }
        n = m;
        in = out;
        // The two buffers take turns, so a stage never writes the list it is reading.
        which ^= 1;
        if (n == 0)
            return 0;
        if (plane != PLANE_BELOW)
        {
            // Cut points can bring codes for later planes, and outside points are gone, so the
            // union is taken afresh.
            any = 0;
            for (i32 k = 0; k < n; k++)
                any |= in[k]->codes;
        }
    }
    for (i32 k = 0; k < n; k++)
    {
        dst[k] = in[k];
        if (in[k]->flags & LIB3D_PF_CLIPPER)
            screen_position(in[k]);
    }
    return n;
}

int lib3d_clip_line()
{
    Point3d* p0 = lib3d_vertex_list[0];
    Point3d* p1 = lib3d_vertex_list[1];
    if (!((p0->codes | p1->codes) & 0x8F))
    {
        lib3d_clip_list[0] = p0;
        lib3d_clip_list[1] = p1;
        lib3d_clip_count = 2;
        return 0;
    }
    if (p0->codes & p1->codes & 0x8F)
        return GFX_CLIP_ALL;
    lib3d_clip_point_count = 0;
    for (int plane = 0; plane < 5; plane++)
    {
        u8 bit = k_plane_bits[plane];
        if ((p0->codes ^ p1->codes) & bit)
        {
            Point3d* q = intersect(plane, p0, p1);
            if (!q)
                return GFX_CLIP_ALL;
            // The cut replaces the outside end, so the line keeps its direction and the next plane
            // works on the shortened line.
            if (p0->codes & bit)
                p0 = q;
            else
                p1 = q;
        }
        u8 both = p0->codes & p1->codes;
        // One end may be cut on the left plane and the other on the right, and both then carry
        // 0x10. Without the mask, a line crossing the whole view would be thrown away.
        if (plane >= PLANE_RIGHT)
            both &= 0xCF;
        if (both)
            return GFX_CLIP_ALL;
    }
    for (Point3d* p : {p0, p1})
        if (p->flags & LIB3D_PF_CLIPPER)
            screen_position(p);
    lib3d_clip_list[0] = p0;
    lib3d_clip_list[1] = p1;
    lib3d_clip_count = 2;
    return 0;
}
