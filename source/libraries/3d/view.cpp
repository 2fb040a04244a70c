// The view matrix, its scales and frustum planes, and the object frames.
#include "source/libraries/3d/lib3d.h"

// Builds the matrix that takes points into view space and maintains it while objects are drawn.
// The view matrix is first given its axis swaps and mirrors, then its columns are scaled so that
// the visible region becomes |x| <= z and |y| <= z. Object frames rewrite lib3d_view_matrix and
// lib3d_view_pos together, so that an object's points can be used in its own coordinates; the
// frame stack saves and restores that pair. Vectors are rows multiplied from the left, so the
// matrix rows are the frame's axes.
static void sincos(FixAngle a, fix* s, fix* c)
{
    fix_sincos(a, s, c);
}

// 16.16 quotient with the division's saturation, leaving the status alone.
static fix div_quiet(fix a, fix b)
{
    if (b == 0)
        return fix_saturated(a < 0);
    // Multiplied rather than shifted, since a may be negative.
    i64 q = ((i64)a * 65536) / b;
    if (q > INT32_MAX || q < INT32_MIN)
        return fix_saturated(a < 0);
    return (fix)q;
}

// Stores gfx_aspect in lib3d_aspect, which lib3d_scale_view_matrix reads, so call it before the
// matrix is scaled.
fix lib3d_zoom_from_fov(char axis, FixAngle fov, i32 w, i32 h)
{
    fix s, c;
    sincos(fov, &s, &c);
    // Uses tan(fov / 2) = sqrt((1 - cos) / (1 + cos)). At 90 degrees the ratio is 1.0 = 65536, its
    // integer root is 256, and the shift by 8 makes that 1.0 again.
    fix ratio = div_quiet(FIX_ONE - c, FIX_ONE + c);
    fix t = (fix)((u32)int_sqrt(ratio) << 8);
    lib3d_aspect = gfx_aspect;
    fix q = fix_mul_div(gfx_aspect, h, w);
    // Mirrors the choice of axis in lib3d_scale_view_matrix. With aspect 1.0 on 320 by 200, q is
    // 0.625: 90 degrees across gives a zoom of 0.625, 90 degrees vertically gives 1.0.
    if (q <= FIX_ONE)
        return axis == 'X' ? fix_mul(q, t) : t;
    return axis == 'Y' ? fix_div(t, q) : t;
}

// a0 turns about x, a1 about y and a2 about z; three zero angles give the identity.
void lib3d_matrix_from_angles(FixAngle a0, FixAngle a1, FixAngle a2, FixMatrix* out)
{
    fix s0, c0, s1, c1, s2, c2;
    sincos(a0, &s0, &c0);
    sincos(a1, &s1, &c1);
    sincos(a2, &s2, &c2);
    fix* m = out->m;
    m[0] = lib3d_wrap_add(fix_mul(s0, fix_mul(s2, s1)), fix_mul(c2, c1));
    m[1] = lib3d_wrap_sub(fix_mul(s0, fix_mul(s1, c2)), fix_mul(s2, c1));
    m[2] = fix_mul(s1, c0);
    m[3] = fix_mul(s2, c0);
    m[4] = fix_mul(c2, c0);
    m[5] = -s0;
    m[6] = lib3d_wrap_sub(fix_mul(s0, fix_mul(s2, c1)), fix_mul(s1, c2));
    m[7] = lib3d_wrap_add(fix_mul(s0, fix_mul(c2, c1)), fix_mul(s2, s1));
    m[8] = fix_mul(c0, c1);
}

static void swap_columns(FixMatrix* mx, int a, int b)
{
    for (int r = 0; r < 3; r++)
    {
        fix t = mx->m[3 * r + a];
        mx->m[3 * r + a] = mx->m[3 * r + b];
        mx->m[3 * r + b] = t;
    }
}

void lib3d_finish_view_matrix()
{
    FixMatrix* mx = &lib3d_view_matrix;
    // The swaps run in this order and before the mirrors, so a mirror bit names a column as it
    // stands after swapping.
    if (lib3d_axis_swap & 1)
        swap_columns(mx, 0, 1);
    if (lib3d_axis_swap & 2)
        swap_columns(mx, 0, 2);
    if (lib3d_axis_swap & 4)
        swap_columns(mx, 1, 2);
    for (int col = 0; col < 3; col++)
        if (lib3d_axis_mirror & (1 << col))
            for (int r = 0; r < 3; r++)
                mx->m[3 * r + col] = lib3d_wrap_sub(0, mx->m[3 * r + col]);
    // Must be saved before the next call, which scales the matrix in place.
    lib3d_view_matrix_unscaled = *mx;
    lib3d_scale_view_matrix();
}

void lib3d_scale_view_matrix()
{
    // A zoom up to 1.0 shrinks z; a larger one shrinks x and y by its reciprocal instead, so 2.0
    // gives b = 0.5. Together with the choice on g this keeps the factors from rising above 1.0.
    fix a = lib3d_zoom <= FIX_ONE ? lib3d_zoom : FIX_ONE;
    fix b = FIX_ONE;
    if (lib3d_zoom > FIX_ONE)
    {
        i64 q = (i64)0x100000000ll / lib3d_zoom;
        b = q > FIX_MAX ? (fix)FIX_MAX : (fix)q;
    }
    fix g = fix_mul_div(lib3d_aspect, lib3d_canvas_h, lib3d_canvas_w);
    fix xs, ys;
    if (g <= FIX_ONE)
    {
        xs = fix_mul(b, g);
        ys = b;
    }
    else
    {
        xs = b;
        ys = fix_div(b, g);
    }
    lib3d_axis_scale[0] = xs;
    lib3d_axis_scale[1] = ys;
    lib3d_axis_scale[2] = a;
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++)
            lib3d_view_matrix.m[3 * r + col] =
                fix_mul(lib3d_view_matrix.m[3 * r + col], lib3d_axis_scale[col]);
}

// n.a / n.b where both are 32.32 products: the numerator over a 16.16 divisor.
static fix plane_quot(i64 num, i64 den_fix)
{
    if (den_fix == 0)
        return fix_saturated(num < 0);
    i64 q = num / den_fix;
    if (q > INT32_MAX || q < INT32_MIN)
        return fix_saturated(num < 0);
    return (fix)q;
}

// Fills out with unit vectors along the four corner edges of the view, in the coordinates of the
// current frame. An edge lies in two side planes, so it is the cross product of their normals.
// With an identity matrix, e = 0 gives A = (1, 0, -1), B = (0, 1, -1) and the direction (1, 1, 1).
void lib3d_get_view_planes(fix out[4][3])
{
    const fix* m = lib3d_view_matrix.m;
    i64 C[3][3];
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++)
            C[j][k] = m[3 * k + j]; // column j, component k
    const int sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, -1, 1};
    for (int e = 0; e < 4; e++)
    {
        i64 A[3], B[3];
        for (int k = 0; k < 3; k++)
        {
            A[k] = sx[e] * C[0][k] - C[2][k];
            B[k] = sy[e] * C[1][k] - C[2][k];
        }
        i64 n[3] = {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
        i64 nf[3] = {n[0] >> 16, n[1] >> 16, n[2] >> 16}; // 16.16
        fix r[3];
        auto mag = [](i64 v) { return v < 0 ? -v : v; };
        // Divides by a component of at least 0.5 where z or x offers one, to bring the vector into
        // 16.16 range before normalizing.
        if (mag(nf[2]) >= 0x8000)
        {
            r[0] = plane_quot(n[0], nf[2]);
            r[1] = plane_quot(n[1], nf[2]);
            r[2] = FIX_ONE;
        }
        else if (mag(nf[0]) >= 0x8000)
        {
            r[0] = FIX_ONE;
            r[1] = plane_quot(n[1], nf[0]);
            r[2] = plane_quot(n[2], nf[0]);
        }
        else
        {
            r[0] = plane_quot(n[0], nf[1]);
            r[1] = FIX_ONE;
            r[2] = plane_quot(n[2], nf[1]);
        }
        lib3d_vec_normalize(r);
        i64 d = (i64)r[0] * C[2][0] + (i64)r[1] * C[2][1] + (i64)r[2] * C[2][2];
        // Dividing by a negative component reversed the vector. The dot product with the view's z
        // column shows this, and the negation makes the edge point forwards again.
        if (d < 0)
            for (int k = 0; k < 3; k++)
                r[k] = lib3d_wrap_sub(0, r[k]);
        for (int k = 0; k < 3; k++)
            out[e][k] = r[k];
    }
}

// Returns true when the stack is full and nothing was saved, the opposite sense to
// lib3d_pop_frame.
bool lib3d_push_frame()
{
    if (lib3d_frame_depth >= LIB3D_FRAME_DEPTH)
        return true;
    Frame3d* f = &lib3d_frame_stack[lib3d_frame_depth++];
    f->matrix = lib3d_view_matrix;
    for (int k = 0; k < 3; k++)
        f->pos[k] = lib3d_view_pos[k];
    return false;
}

bool lib3d_pop_frame()
{
    if (lib3d_frame_depth <= 0)
        return false;
    Frame3d* f = &lib3d_frame_stack[--lib3d_frame_depth];
    lib3d_view_matrix = f->matrix;
    for (int k = 0; k < 3; k++)
        lib3d_view_pos[k] = f->pos[k];
    return true;
}

// Needs lib3d_object_pos set beforehand and overwrites the current frame, so push first if it is
// needed again.
bool lib3d_set_object_frame(FixAngle a0, FixAngle a1, FixAngle a2)
{
    fix p[3];
    for (int k = 0; k < 3; k++)
        p[k] = lib3d_wrap_sub(lib3d_view_pos[k], lib3d_object_pos[k]);
    FixMatrix M;
    lib3d_matrix_from_angles(a0, a1, a2, &M);
    const fix* m = M.m;
    lib3d_view_pos[0] = lib3d_sum3(p[0], m[0], p[1], m[3], p[2], m[6]);
    lib3d_view_pos[1] = lib3d_sum3(p[0], m[1], p[1], m[4], p[2], m[7]);
    lib3d_view_pos[2] = lib3d_sum3(p[0], m[2], p[1], m[5], p[2], m[8]);
    // The rows are overwritten while the old ones are still needed, hence the copy. The transpose
    // of M multiplies from the left, which leaves the column scales of the view matrix in place.
    FixMatrix V = lib3d_view_matrix;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            lib3d_view_matrix.m[3 * r + c] =
                lib3d_sum3(m[r], V.m[c], m[3 + r], V.m[3 + c], m[6 + r], V.m[6 + c]);
    return true;
}

// After a false result do not pop: nothing was pushed, and the pop would remove an outer frame.
bool lib3d_start_object(FixAngle a0, FixAngle a1, FixAngle a2)
{
    if (lib3d_push_frame())
        return false;
    lib3d_set_object_frame(a0, a1, a2);
    return true;
}

bool lib3d_rotate_frame_y(FixAngle a)
{
    fix s, c;
    sincos(a, &s, &c);
    fix* m = lib3d_view_matrix.m;
    for (int k = 0; k < 3; k++)
    {
        // Both old rows are read before either is written. A quarter turn makes row 0 the negated
        // old row 2, and row 2 the old row 0.
        fix r0 = m[k], r2 = m[6 + k];
        m[k] = lib3d_sum2(c, r0, lib3d_wrap_sub(0, s), r2);
        m[6 + k] = lib3d_sum2(s, r0, c, r2);
    }
    fix x = lib3d_view_pos[0], z = lib3d_view_pos[2];
    lib3d_view_pos[0] = lib3d_sum2(c, x, lib3d_wrap_sub(0, s), z);
    lib3d_view_pos[2] = lib3d_sum2(s, x, c, z);
    return true;
}

// Dividing the position by k cancels the factor in the matrix, so the object grows about its own
// origin. With k = 2, viewer 10 and point 3, 2 * (3 - 5) = -4, the same as 6 - 10.
void lib3d_scale_frame(fix k)
{
    for (int j = 0; j < 3; j++)
        lib3d_view_pos[j] = fix_div(lib3d_view_pos[j], k);
    for (int j = 0; j < 9; j++)
        lib3d_view_matrix.m[j] = fix_mul(k, lib3d_view_matrix.m[j]);
}
