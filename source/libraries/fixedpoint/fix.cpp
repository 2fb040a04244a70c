// Saturating divisions, table lookups, arctangent, power and square root.
#include "source/libraries/fixedpoint/fix.h"

// Overwritten by each division, including those inside fix_atan2, so it must be read before the
// next call.
i32 fix_overflow_status = 0;

// Both divisions saturate by the sign of the true quotient (dividend sign
// XOR divisor sign); a zero divisor has no sign, so the dividend decides.
fix fix_div(fix a, fix b)
{
    if (b == 0)
    {
        fix_overflow_status = FIX_STATUS_DIVIDE_BY_ZERO;
        return fix_saturated(a < 0);
    }
    fix_overflow_status = FIX_STATUS_OK;
    // Scaling the dividend first keeps 16 fraction bits: 1.0 / 3.0 is 0x10000 * 65536 / 0x30000 =
    // 0x5555, truncated toward zero.
    i64 q = ((i64)a * 65536) / (i64)b;
    if (q > (i64)INT32_MAX || q < (i64)INT32_MIN)
    {
        fix_overflow_status = FIX_STATUS_OVERFLOW;
        return fix_saturated((a < 0) != (b < 0));
    }
    return (fix)q;
}

fix fix_mul_div(fix a, fix b, fix c)
{
    // The 64-bit product lets a * b exceed 32 bits as long as the quotient fits; the scales of b
    // and c cancel, so no shift is needed.
    i64 p = (i64)a * (i64)b;
    if (c == 0)
    {
        fix_overflow_status = FIX_STATUS_DIVIDE_BY_ZERO;
        return fix_saturated(p < 0);
    }
    fix_overflow_status = FIX_STATUS_OK;
    i64 q = p / (i64)c;
    if (q > (i64)INT32_MAX || q < (i64)INT32_MIN)
    {
        fix_overflow_status = FIX_STATUS_OVERFLOW;
        return fix_saturated((p < 0) != (c < 0));
    }
    return (fix)q;
}

// Estimates the length as the larger side plus half the smaller: 3.0 and 4.0 give 5.5 instead of
// 5.0.
fix fix_fast_dist(fix a, fix b)
{
    // Absolute values in unsigned arithmetic: -2^31 stays -2^31.
    i32 aa = a < 0 ? (i32)(0u - (u32)a) : a;
    i32 ab = b < 0 ? (i32)(0u - (u32)b) : b;
    if (aa > ab)
        return (fix)((u32)aa + (u32)(ab / 2));
    return (fix)((u32)ab + (u32)(aa / 2));
}

static fix sin_lookup(int i, int f)
{
    int t0 = fix_sin_table[i];
    int t1 = fix_sin_table[i + 1];
    i16 v = (i16)(t0 + (((t1 - t0) * f) >> 8));
    return (fix)v * 4;
}

void fix_sincos(FixAngle angle, fix* sine, fix* cosine)
{
    // 256 entries make a turn, so 64 further on is the cosine. Angle 0xFFFF reads up to entry 320,
    // the last one.
    int i = angle >> 8;
    int f = angle & 0xFF;
    *sine = sin_lookup(i, f);
    *cosine = sin_lookup(i + 64, f);
}

fix fix_sin(FixAngle angle)
{
    return sin_lookup(angle >> 8, angle & 0xFF);
}

i16 fix_asin_lookup(fix v)
{
    // The table covers -1..1 only; very short vectors in fix_atan2 can ask
    // for more, and the largest argument's partner is the padding entry.
    if (v > FIX_ONE)
        v = FIX_ONE;
    else if (v < -FIX_ONE)
        v = -FIX_ONE;
    // -1.0 maps to entry 0 and 1.0 to entry 128, where f is 0.
    int i = ((v >> 10) + 64) & 0xFF;
    int f = (v >> 2) & 0xFF;
    int t0 = fix_asin_table[i];
    int t1 = fix_asin_table[i + 1];
    return (i16)(t0 + (((t1 - t0) * f) >> 8));
}

FixAngle fix_atan2(fix y, fix x)
{
    if (y == 0)
        return x >= 0 ? 0 : 0x8000;
    if (x == 0)
        return y > 0 ? 0x4000 : 0xC000;

    i64 sq = (((i64)y * y) >> 16) + (((i64)x * x) >> 16);
    i32 s2 = (i32)(u32)sq;
    // The root of a raw 16.16 value has 8 fraction bits, hence the shift: for (3.0, 4.0), 0x190000
    // gives 1280, then 0x50000, which is 5.0.
    fix len = (fix)((u32)int_sqrt(s2) << 8);
    if (len == 0)
        return 0;

    fix s = fix_div(y, len);
    // Below a sine of 0.25 the cosine is near 1 or -1, where an arcsine is steepest, so y gives
    // the finer angle.
    if (s > -0x4000 && s < 0x4000)
    {
        i16 a = fix_asin_lookup(s);
        if (x >= 0)
            return (FixAngle)a;
        if (a >= 0)
            return (FixAngle)(0x8000 - a);
        return (FixAngle)(0x7FFF - a);
    }
    fix c = fix_div(x, len);
    FixAngle b = (FixAngle)(0x4000 - fix_asin_lookup(c));
    if (y >= 0)
        return b;
    return (FixAngle)(0xFFFF - b);
}

// Whole bits of y multiply in repeated squares of x, fraction bits repeated roots. For 4.0 to the
// 2.5, the root 2.0 times the square 16.0 gives 32.0.
fix fix_pow(fix x, fix y)
{
    u32 whole = (u16)((u32)y >> 16);
    u32 frac = (u32)y & 0xFFFF;
    fix r = FIX_ONE;
    fix p = x;
    fix d = x;
    for (int k = 0; k < 16; k++)
    {
        if (whole & (1u << k))
            r = fix_mul(r, p);
        if (whole >> k)
            p = fix_mul(p, p);
        u32 rest = frac & ((1u << (16 - k)) - 1); // fraction bits 15-k and below
        if (rest)
            d = (fix)((u32)int_sqrt(d) << 8);
        if (frac & (1u << (15 - k)))
            r = fix_mul(r, d);
    }
    return r;
}

i32 int_sqrt(i32 v)
{
    if (v <= 0)
        return 0;
    i32 x;
    // Seeds from the highest nonzero byte; each byte below it adds four bits to the root. Seeds
    // for nonzero bytes must not be 0, since x divides next.
    if (v & 0xFF000000)
        x = int_sqrt_seed_table[(v >> 24) & 0xFF] << 12;
    else if (v & 0x00FF0000)
        x = int_sqrt_seed_table[(v >> 16) & 0xFF] << 8;
    else if (v & 0x0000FF00)
        x = int_sqrt_seed_table[(v >> 8) & 0xFF] << 4;
    else
        x = int_sqrt_seed_table[v & 0xFF];

    x = (x + v / x) >> 1;
    x = (x + v / x) >> 1;
    i32 q = v / x;
    if (q == x)
        return x;
    for (;;)
    {
        i32 p = x;
        x = (x + q) >> 1;
        // A remainder rounds up: v = 8 with x = 3 and q = 2 moves x to 2, and 8 % 3 is not 0, so
        // the result is 3.
        if (x == q || x == p)
            return (v % p) ? x + 1 : x;
        q = v / x;
        if (q == x)
            return x;
    }
}

u32 rand_lc_next(u32* state)
{
    *state = *state * 2053u + 13849u;
    // The low half of the state moves to the top, so the low 16 bits returned are zero.
    return *state << 16;
}

u32 rand_lc_seed(u32* state, u32 value)
{
    *state = value ^ (value >> 16);
    return *state;
}

RandGen rand_gen_table[RAND_GEN_COUNT] = {
    {0, rand_lc_next, rand_lc_seed}, {0, rand_lc_next, rand_lc_seed}, {0, rand_lc_next, rand_lc_seed},
    {0, rand_lc_next, rand_lc_seed}, {0, rand_lc_next, rand_lc_seed},
};
