// Transforming, projecting and moving points; vector length.
#include <cmath>

#include "source/libraries/3d/lib3d.h"

// Works in fixed point on view-space points, where the visible region is |x| <= z and |y| <= z
// with z at least 1. A vector is made relative to lib3d_view_pos, rotated by lib3d_view_matrix and
// stored in a pool point with its clip codes; projection is a separate step that fills sx and sy.
// The matrix rows are the frame's axes in view space, so moving a point along an axis adds a
// multiple of one row and needs no new transform.
fix lib3d_mul_div(fix a, fix b, fix c)
{
    i64 p = (i64)a * b;
    if (c == 0)
        return fix_saturated(p < 0);
    i64 q = p / c;
    if (q > INT32_MAX || q < INT32_MIN)
        return fix_saturated(p < 0);
    return (fix)q;
}

// The 64-bit negation keeps -z defined for the lowest z. With a negative z both tests of a pair
// can hold, and the else keeps the first: x = 0, z = -5 gives RIGHT but not LEFT.
u8 lib3d_clip_codes(fix x, fix y, fix z)
{
    u8 c = 0;
    if (x > z)
        c |= LIB3D_CC_RIGHT;
    else if ((i64)x < -(i64)z)
        c |= LIB3D_CC_LEFT;
    if (y > z)
        c |= LIB3D_CC_ABOVE;
    else if ((i64)y < -(i64)z)
        c |= LIB3D_CC_BELOW;
    if (z < 1)
        c |= LIB3D_CC_BEHIND;
    return c;
}

// Multiplies d as a row vector by the matrix. out must not overlap d, which is still read after
// out[0] is written.
void lib3d_rotate_vector(const fix* d, fix* out)
{
    const fix* m = lib3d_view_matrix.m;
    out[0] = lib3d_sum3(d[0], m[0], d[1], m[3], d[2], m[6]);
    out[1] = lib3d_sum3(d[0], m[1], d[1], m[4], d[2], m[7]);
    out[2] = lib3d_sum3(d[0], m[2], d[1], m[5], d[2], m[8]);
}

static Point3d* new_point(fix x, fix y, fix z)
{
    Point3d* p = lib3d_alloc_point();
    if (!p)
        return nullptr;
    p->x = x;
    p->y = y;
    p->z = z;
    p->sx = p->sy = 0;
    p->flags = 0;
    p->u = p->v = p->i = 0;
    p->codes = lib3d_clip_codes(x, y, z);
    return p;
}

Point3d* lib3d_transform_point(const fix* v)
{
    fix d[3] = {lib3d_wrap_sub(v[0], lib3d_view_pos[0]), lib3d_wrap_sub(v[1], lib3d_view_pos[1]),
                lib3d_wrap_sub(v[2], lib3d_view_pos[2])};
    fix r[3];
    lib3d_rotate_vector(d, r);
    return new_point(r[0], r[1], r[2]);
}

// Returns 0 only for z < 1. An overflow also returns 1, so the caller has to look for
// LIB3D_CC_OVERFLOW in codes.
i32 lib3d_project_point(Point3d* p)
{
    if (p->z < 1)
        return 0;
    i64 q = (i64)p->y * lib3d_scale_y / p->z;
    bool fits = q >= INT32_MIN && q <= INT32_MAX;
    // Set to OK before the x division, so that a failure seen after fix_mul_div belongs to x.
    fix_overflow_status = fits ? FIX_STATUS_OK : FIX_STATUS_OVERFLOW;
    i64 sy = (i64)lib3d_centre_y - q;
    if (!fits || sy < INT32_MIN || sy > INT32_MAX)
    {
        p->codes |= LIB3D_CC_OVERFLOW;
        return 1;
    }
    p->sy = (fix)sy;
    fix r = fix_mul_div(p->x, lib3d_scale_x, p->z);
    i64 sx = (i64)lib3d_centre_x + r;
    if (fix_overflow_status != FIX_STATUS_OK || sx < INT32_MIN || sx > INT32_MAX)
    {
        p->codes |= LIB3D_CC_OVERFLOW;
        return 1;
    }
    p->sx = (fix)sx;
    p->flags |= LIB3D_PF_PROJECTED;
    return 1;
}

// The high byte is the AND of the codes and the low byte the OR: a nonzero high byte means the
// points share an outside code, a zero low byte that none has one. With n = 0 the result is
// 0xFF00.
u16 lib3d_transform_points(i32 n, Point3d** slots, const fix* vectors)
{
    u32 all = 0xFF, any = 0;
    for (i32 k = 0; k < n; k++)
    {
        Point3d* p = lib3d_transform_point(vectors + 3 * k);
        slots[k] = p;
        // A point the pool could not supply counts as outside everything.
        u8 c = LIB3D_CC_BEHIND;
        if (p)
        {
            lib3d_project_point(p);
            c = p->codes;
        }
        all &= c;
        any |= c;
    }
    return (u16)((all << 8) | any);
}

void lib3d_point_move_z(Point3d* p, fix d)
{
    const fix* m = lib3d_view_matrix.m;
    p->x = lib3d_wrap_add(p->x, fix_mul(d, m[6]));
    p->y = lib3d_wrap_add(p->y, fix_mul(d, m[7]));
    p->z = lib3d_wrap_add(p->z, fix_mul(d, m[8]));
    // The stored sx and sy no longer match the moved point, so it must be projected again.
    p->flags &= (u8)~LIB3D_PF_PROJECTED;
    p->codes = lib3d_clip_codes(p->x, p->y, p->z);
}

// Offsets along the view axes, without the matrix, unlike lib3d_point_add_xy.
Point3d* lib3d_point_offset_xy(const Point3d* p, fix dx, fix dy)
{
    return new_point(lib3d_wrap_add(p->x, dx), lib3d_wrap_add(p->y, dy), p->z);
}

static Point3d* add_row(const Point3d* p, fix d, int row)
{
    const fix* r = lib3d_view_matrix.m + 3 * row;
    return new_point(lib3d_wrap_add(p->x, fix_mul(d, r[0])), lib3d_wrap_add(p->y, fix_mul(d, r[1])),
                     lib3d_wrap_add(p->z, fix_mul(d, r[2])));
}

Point3d* lib3d_point_add_x(const Point3d* p, fix d)
{
    return add_row(p, d, 0);
}
Point3d* lib3d_point_add_y(const Point3d* p, fix d)
{
    return add_row(p, d, 1);
}
Point3d* lib3d_point_add_z(const Point3d* p, fix d)
{
    return add_row(p, d, 2);
}

static Point3d* add_rows(const Point3d* p, fix a, fix b, int i, int j)
{
    const fix* ri = lib3d_view_matrix.m + 3 * i;
    const fix* rj = lib3d_view_matrix.m + 3 * j;
    return new_point(lib3d_wrap_add(p->x, lib3d_sum2(a, ri[0], b, rj[0])),
                     lib3d_wrap_add(p->y, lib3d_sum2(a, ri[1], b, rj[1])),
                     lib3d_wrap_add(p->z, lib3d_sum2(a, ri[2], b, rj[2])));
}

Point3d* lib3d_point_add_xy(const Point3d* p, fix a, fix b)
{
    return add_rows(p, a, b, 0, 1);
}
Point3d* lib3d_point_add_xz(const Point3d* p, fix a, fix b)
{
    return add_rows(p, a, b, 0, 2);
}
Point3d* lib3d_point_add_yz(const Point3d* p, fix a, fix b)
{
    return add_rows(p, a, b, 1, 2);
}

// Leaves sx, sy, u, v and i of out untouched. The coordinates arrive by value, so out may be the
// source point itself.
static void set_out(Point3d* out, fix x, fix y, fix z)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->flags = 0;
    out->codes = lib3d_clip_codes(x, y, z);
}

void lib3d_point_add_unit_x_to(const Point3d* p, Point3d* out)
{
    const fix* m = lib3d_view_matrix.m;
    set_out(out, lib3d_wrap_add(p->x, m[0]), lib3d_wrap_add(p->y, m[1]), lib3d_wrap_add(p->z, m[2]));
}

void lib3d_point_add_y_to(const Point3d* p, Point3d* out, fix d)
{
    const fix* m = lib3d_view_matrix.m;
    set_out(out, lib3d_wrap_add(p->x, fix_mul(d, m[3])), lib3d_wrap_add(p->y, fix_mul(d, m[4])),
            lib3d_wrap_add(p->z, fix_mul(d, m[5])));
}

fix lib3d_vec_mag(const fix* v)
{
    // Squares of 16.16 values are 32.32, so the root is 16.16 again. Three squares of at most 2^62
    // fit in a u64.
    u64 s = (u64)((i64)v[0] * v[0]) + (u64)((i64)v[1] * v[1]) + (u64)((i64)v[2] * v[2]);
    i64 ss = (i64)s;
    if ((s >> 32) == 0)
    {
        if (s == 0)
            return 0;
        if (s < 0x80000000ull)
            return int_sqrt((i32)s);
    }
    else if (ss < 0)
        return 0;
    double r = std::sqrt((double)ss);
    // The root can pass the fix range, and converting such a double would be undefined.
    return r >= 2147483647.0 ? (fix)FIX_MAX : (fix)r;
}

void lib3d_vec_normalize(fix* v)
{
    // Taken once before the loop, since overwriting v[0] would change the length.
    fix m = lib3d_vec_mag(v);
    for (int k = 0; k < 3; k++)
        v[k] = fix_div(v[k], m);
}
