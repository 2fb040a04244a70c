// The fixed-point helpers the physics shares among its files: 16.16
// products and saturating quotients, square roots, table sines of 16.16
// radians and the small vector steps. Sums wrap as 32-bit two's complement
// (the library is built with wrapping signed arithmetic).
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/physics/physics.h"

#define PF(x) ((fix)((x)*65536))

inline fix pmul(fix a, fix b)
{
    return fix_mul(a, b);
}

inline fix pdiv(fix a, fix b)
{
    return fix_div(a, b);
}

inline fix pabs(fix a)
{
    return a < 0 ? -a : a;
}

inline fix psqrt(fix v)
{
    return (fix)((u32)int_sqrt(v) << 8);
}

// Sine and cosine of 16.16 radians through the 256-step table.
inline void psincos(fix r, fix* s, fix* c)
{
    fix turn = pmul(r, PHYS_INV_TWO_PI);
    fix_sincos((FixAngle)(turn & 0xFFFF), s, c);
}

inline fix psin(fix r)
{
    fix s, c;
    psincos(r, &s, &c);
    return s;
}

// Arcsine and arccosine of a 16.16 ratio as 16.16 radians.
inline fix pasin(fix v)
{
    return pmul((fix)fix_asin_lookup(v), PHYS_TWO_PI);
}

inline fix pacos(fix v)
{
    return pmul(0x4000 - (fix)fix_asin_lookup(v), PHYS_TWO_PI);
}

inline fix pdot3(const fix* a, const fix* b)
{
    return pmul(a[0], b[0]) + pmul(a[1], b[1]) + pmul(a[2], b[2]);
}

// Length of a contact normal: 0 below 0x21 raw units.
inline fix pcontact_len(const fix* n)
{
    fix l = psqrt(pdot3(n, n));
    return l < 0x21 ? 0 : l;
}

inline bool phys_row_used(i32 row)
{
    return row >= 0 && row < PHYS_MAX_BODIES && phys_state[row][0].pos != PHYS_NONE;
}

inline u32 phys_cell_word(fix x, fix y)
{
    i32 cx = pmul(x, phys_grid_scale) >> 16;
    i32 cy = pmul(y, phys_grid_scale) >> 16;
    if (cx < 0 || cx >= PHYS_GRID_SIZE || cy < 0 || cy >= PHYS_GRID_SIZE)
        return 0;
    return phys_grid[cx * PHYS_GRID_SIZE + cy];
}

inline fix phys_tag(i32 row)
{
    return phys_params[row].w[PHYS_W_TAG];
}

// Wraps a committed heading into (-2 pi, 2 pi] by one step.
inline void phys_wrap_heading(fix* h)
{
    if (*h > PHYS_TWO_PI)
        *h -= PHYS_TWO_PI;
    else if (*h <= -PHYS_TWO_PI)
        *h += PHYS_TWO_PI;
}

// The three body-frame axes of a quaternion (w, x, y, z) rotated into the
// world frame: r[i] is the world vector of body axis i.
void phys_quat_axes(const fix q[4], fix r[3][3]);
// World vector into the body frame (transpose of the axes).
void phys_to_body(const fix r[3][3], const fix v[3], fix out[3]);
// Body vector into the world frame.
void phys_to_world(const fix r[3][3], const fix v[3], fix out[3]);
