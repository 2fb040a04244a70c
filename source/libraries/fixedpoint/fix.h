// Fixed-point arithmetic and angles of the classic code. `fix` is a signed
// 16.16 number (0x10000 is 1.0), `FixAngle` an unsigned 16-bit angle with
// 0x10000 per turn. Divisions saturate instead of trapping and leave their
// outcome in fix_overflow_status, which callers (the 3D projection, inline
// divisions elsewhere) read right after the division.
//
// Usage: fix s, c; fix_sincos(0x4000, &s, &c);   // s = 0x10000, c = 0
//        fix q = fix_div(a, b); if (fix_overflow_status) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"

typedef i32 fix;
typedef u16 FixAngle;

#define FIX_ONE 0x10000
#define FIX_MAX 0x7FFFFFFF
// The saturated negative value is one above the 32-bit minimum so that it
// can be negated without overflowing again.
#define FIX_MIN_SAT ((fix)0x80000001)

#define FIX_SIN_TABLE_SIZE 321
#define FIX_ASIN_TABLE_SIZE 129

// 0 the last quotient fitted, 1 it overflowed 32 bits, 2 the divisor was 0.
enum
{
    FIX_STATUS_OK = 0,
    FIX_STATUS_OVERFLOW = 1,
    FIX_STATUS_DIVIDE_BY_ZERO = 2
};
extern i32 fix_overflow_status;

extern const i16 fix_sin_table[FIX_SIN_TABLE_SIZE];
extern const i16 fix_asin_table[FIX_ASIN_TABLE_SIZE + 1];
extern const u8 int_sqrt_seed_table[256];

// The product in 64 bits shifted right arithmetically by 16 and truncated
// to 32 bits: rounds toward minus infinity, wraps silently.
inline fix fix_mul(fix a, fix b)
{
    return (fix)(u32)(((i64)a * (i64)b) >> 16);
}

// The value an overflowing or divide-by-zero quotient saturates to.
inline fix fix_saturated(bool negative)
{
    return negative ? FIX_MIN_SAT : (fix)FIX_MAX;
}

fix fix_div(fix a, fix b);
fix fix_mul_div(fix a, fix b, fix c);
fix fix_fast_dist(fix a, fix b);

void fix_sincos(FixAngle angle, fix* sine, fix* cosine);
fix fix_sin(FixAngle angle);
// Angle in FixAngle units of a sine given as fix (clamped to -1..1).
i16 fix_asin_lookup(fix v);
FixAngle fix_atan2(fix y, fix x);
fix fix_pow(fix x, fix y);
i32 int_sqrt(i32 v);

// The classic game's small linear-congruential generators, addressed by
// index: 0 player set-up and weapon fire, 1 seeded only, 2 the master that
// seeds the others, 3 grenades, 4 damage.
struct RandGen
{
    u32 state;
    u32 (*next)(u32* state);
    u32 (*seed)(u32* state, u32 value);
};

#define RAND_GEN_COUNT 5
extern RandGen rand_gen_table[RAND_GEN_COUNT];

u32 rand_lc_next(u32* state);
u32 rand_lc_seed(u32* state, u32 value);
