// Bit-exactness of the fixed-point library against the values the classic
// code relies on.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

#include "source/libraries/fixedpoint/fix.h"

namespace
{

TEST(FixTables, MatchTheirDefiningFormulas)
{
    const double pi = 3.14159265358979323846;
    // The cast truncates after adding 0.5, so negative values are pulled toward zero: -16384 + 0.5
    // becomes -16383. This is why the two extremes of the table differ in size.
    for (int i = 0; i < FIX_SIN_TABLE_SIZE; i++)
        EXPECT_EQ(fix_sin_table[i], (int)(16384.0 * std::sin(2 * pi * i / 256) + 0.5)) << i;
    // Indices 0 to 128 cover -1.0 to 1.0 in steps of 1/64, and half a turn is 0x8000, so the last
    // entry is a quarter turn, 16384.
    for (int i = 0; i < FIX_ASIN_TABLE_SIZE; i++)
        EXPECT_EQ(fix_asin_table[i], (int)(std::asin((i - 64) / 64.0) * 0x8000 / pi + 0.5)) << i;
    for (int b = 0; b < 256; b++)
    {
        int want = (int)std::lround(std::sqrt((double)b));
        // Seeds stay within 1 to 15. The root of 0 is raised to 1, and from 241 on, where the root
        // 15.52 rounds to 16, it is lowered to 15.
        want = want < 1 ? 1 : want > 15 ? 15 : want;
        EXPECT_EQ(int_sqrt_seed_table[b], want) << b;
    }
    // Anchors stated for the tables.
    EXPECT_EQ(fix_sin_table[64], 16384);
    EXPECT_EQ(fix_sin_table[192], -16383);
    EXPECT_EQ(fix_asin_table[0], -16383);
    EXPECT_EQ(fix_asin_table[64], 0);
    EXPECT_EQ(fix_asin_table[128], 16384);
    EXPECT_EQ(int_sqrt_seed_table[0], 1);
    EXPECT_EQ(int_sqrt_seed_table[241], 15);
    EXPECT_EQ(int_sqrt_seed_table[255], 15);
}

TEST(FixMul, RoundsTowardMinusInfinityAndWraps)
{
    // 1.5 times 2.0 is 3.0 in 16.16.
    EXPECT_EQ(fix_mul(0x18000, 0x20000), 0x30000);
    EXPECT_EQ(fix_mul(-1, 1), -1); // -1/65536 rounds down, not to 0
    // Multiplication does not saturate: doubling the largest value wraps to -2.
    EXPECT_EQ(fix_mul(0x7FFFFFFF, 0x20000), (fix)0xFFFFFFFE);
}

// Status 0 means the quotient fits, 1 that it was saturated and 2 that the divisor was zero.
struct DivCase
{
    fix a, b, want;
    i32 status;
};

TEST(FixDiv, SaturatesAndReportsStatus)
{
    const DivCase cases[] = {
        {0x10000, 0, 0x7FFFFFFF, 2},
        {0, 0, 0x7FFFFFFF, 2},
        {-1, 0, FIX_MIN_SAT, 2},
        {0x7FFF0000, 0x100, 0x7FFFFFFF, 1},
        {-0x7FFF0000, 0x100, FIX_MIN_SAT, 1},
        // Saturation follows the sign of the true quotient.
        {0x10000, -1, FIX_MIN_SAT, 1},
        {-0x10000, -1, 0x7FFFFFFF, 1},
        {0x30000, 0x20000, 0x18000, 0},
        {-0x30000, 0x20000, -0x18000, 0},
        {1, 3, 0x5555, 0}, // truncates toward zero
        {-1, 3, -0x5555, 0},
    };
    for (const DivCase& c : cases)
    {
        // No case expects -7, so a division that succeeds must also write its status.
        fix_overflow_status = -7;
        EXPECT_EQ(fix_div(c.a, c.b), c.want) << std::hex << c.a << " / " << c.b;
        EXPECT_EQ(fix_overflow_status, c.status) << std::hex << c.a << " / " << c.b;
    }
}

TEST(FixMulDiv, SaturatesAndReportsStatus)
{
    // With a zero divisor the sign of a * b picks the limit: -12 gives the minimum, 12 the
    // maximum. The case with three equal factors needs a 64-bit product, and -21 / 2 truncates to
    // -10.
    const struct
    {
        fix a, b, c, want;
        i32 status;
    } cases[] = {
        {-3, 4, 0, FIX_MIN_SAT, 2},
        {3, 4, 0, 0x7FFFFFFF, 2},
        {0x40000000, 4, 1, 0x7FFFFFFF, 1},
        {0x40000000, 4, -1, FIX_MIN_SAT, 1},
        {0x40000000, 0x40000000, 0x40000000, 0x40000000, 0},
        {7, -3, 2, -10, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fix_mul_div(c.a, c.b, c.c), c.want);
        EXPECT_EQ(fix_overflow_status, c.status);
    }
}

TEST(FixFastDist, AbsoluteValuesAndHalving)
{
    // The larger length plus half the smaller, in whole numbers: 4 + (3 >> 1) = 5.
    EXPECT_EQ(fix_fast_dist(3, -4), 5);
    EXPECT_EQ(fix_fast_dist(-4, 3), 5);
    EXPECT_EQ(fix_fast_dist(0, 0), 0);
    // |-2^31| stays negative, so it loses the comparison and is halved.
    EXPECT_EQ(fix_fast_dist(INT32_MIN, 0), -0x40000000);
}

TEST(FixSin, InterpolatedLookup)
{
    EXPECT_EQ(fix_sin(0), 0);
    EXPECT_EQ(fix_sin(0x4000), 0x10000);
    // The table minimum is -16383, and times 4 that is -0xFFFC, not a full -1.0.
    EXPECT_EQ(fix_sin(0xC000), -0xFFFC);
    fix s, c;
    fix_sincos(0, &s, &c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 0x10000);
    // Halfway between entries 0 and 1: 402 * 128 >> 8 = 201, times 4.
    fix_sincos(0x80, &s, &c);
    EXPECT_EQ(s, 201 * 4);
    // The shift rounds down: -5 * 128 >> 8 is -3, so the cosine is (16384 - 3) * 4 = 65524.
    EXPECT_EQ(c, 16384 * 4 + ((16379 - 16384) * 128 >> 8) * 4);
    // The last angle interpolates toward the repeated first quarter.
    fix_sincos(0xFFFF, &s, &c);
    // Entry 255 is -401 and the next one is 0, so the result is (-401 + 399) * 4 = -8.
    EXPECT_EQ(s, (-401 + ((0 + 401) * 255 >> 8)) * 4);
    // A step of 0x101 changes the table index and the fraction together.
    for (int a = 0; a < 0x10000; a += 0x101)
    {
        fix_sincos((FixAngle)a, &s, &c);
        EXPECT_EQ(s, fix_sin((FixAngle)a));
        // The cast wraps the angle, so the last quarter turn reads from the start of the table
        // again.
        EXPECT_EQ(c, fix_sin((FixAngle)(a + 0x4000)));
        EXPECT_LE(std::abs(s), 0x10000);
    }
}

TEST(FixAtan2, Quadrants)
{
    const struct
    {
        fix y, x;
        int want;
    } exact[] = {
        {0, 5, 0},      {0, 0, 0},       {0, -5, 0x8000},
        {7, 0, 0x4000}, {-7, 0, 0xC000}, {0x100, 0x100, 0}, // the length rounds to 1/256
        {3, 2, 0},                                          // length shifts to 0
    };
    for (const auto& c : exact)
        EXPECT_EQ(fix_atan2(c.y, c.x), c.want) << c.y << "," << c.x;

    // 0x28B is the arctangent of 1/16, about 3.58 degrees, with 0x10000 as a full turn.
    const struct
    {
        fix y, x;
        int around;
    } near[] = {
        {0x10000, 0x10000, 0x2000},          {0x10000, -0x10000, 0x6000}, {-0x10000, -0x10000, 0xA000},
        {-0x10000, 0x10000, 0xE000},         {0x1000, 0x10000, 0x28B},    {0x1000, -0x10000, 0x8000 - 0x28B},
        {-0x1000, 0x10000, 0x10000 - 0x28B},
    };
    for (const auto& c : near)
    {
        int got = fix_atan2(c.y, c.x);
        // Angles wrap, so the difference is taken both ways round: 0x1FF8 against 0x2000 gives
        // 0xFFF8, which folds to 8.
        int diff = (got - c.around) & 0xFFFF;
        if (diff > 0x8000)
            diff = 0x10000 - diff;
        // 16 units are just under a tenth of a degree.
        EXPECT_LE(diff, 16) << c.y << "," << c.x << " gave " << std::hex << got;
    }
}

TEST(FixAtan2, ArcsineLookupStaysInsideItsTable)
{
    // Short vectors give cosines beyond 1.0 after rounding the length;
    // the lookup clamps them (ASan reports any read past the table).
    EXPECT_EQ(fix_asin_lookup(0x10000), 16384);
    EXPECT_EQ(fix_asin_lookup(0x7FFFFFFF), 16384);
    EXPECT_EQ(fix_asin_lookup(-0x10000), -16383);
    EXPECT_EQ(fix_asin_lookup(INT32_MIN), -16383);
    EXPECT_EQ(fix_asin_lookup(0), 0);
    // The results do not matter here. The loop only drives short vectors of many directions
    // through the lookup.
    for (fix y = 1; y < 0x400; y += 7)
        for (fix x = -0x400; x < 0x400; x += 13)
            (void)fix_atan2(y, x);
}

// The result is rounded, not truncated: 12 gives 3 and 13 gives 4, because 3.5 squared is 12.25.
// The largest input rounds up to 46341.
TEST(IntSqrt, NearestIntegerRoot)
{
    const struct
    {
        i32 v, want;
    } cases[] = {{0, 0},
                 {-5, 0},
                 {1, 1},
                 {2, 1},
                 {3, 2},
                 {12, 3},
                 {13, 4},
                 {255, 16},
                 {256, 16},
                 {65535, 256},
                 {65536, 256},
                 {0x1000000, 4096},
                 {0x7FFFFFFF, 46341}};
    for (const auto& c : cases)
        EXPECT_EQ(int_sqrt(c.v), c.want) << c.v;

    // A double holds every 32-bit integer exactly, so it can serve as the reference.
    auto nearest = [](i32 v) { return (i32)std::floor(std::sqrt((double)v) + 0.5); };
    for (i32 v = 1; v < 70000; v++)
        ASSERT_EQ(int_sqrt(v), nearest(v)) << v;
    u32 r = 12345;
    for (int n = 0; n < 200000; n++)
    {
        r = r * 1664525u + 1013904223u;
        // Dropping one bit keeps the value from turning negative as a signed number.
        i32 v = (i32)(r >> 1);
        if (v > 0)
        {
            ASSERT_EQ(int_sqrt(v), nearest(v)) << v;
        }
    }
}

// In 16.16 the cases read 4 to the 0.5 is 2, 2 to the 3 is 8 and 16 to the 0.25 is 2. An exponent
// of 1.0 returns the base unchanged.
TEST(FixPow, IntegerAndFractionalExponents)
{
    EXPECT_EQ(fix_pow(0x12345, 0x10000), 0x12345);
    EXPECT_EQ(fix_pow(0x12345, 0), 0x10000);
    EXPECT_EQ(fix_pow(0x40000, 0x8000), 0x20000);
    EXPECT_EQ(fix_pow(0x20000, 0x30000), 0x80000);
    EXPECT_EQ(fix_pow(0x100000, 0x4000), 0x20000); // fourth root of 16
    EXPECT_EQ(fix_pow(-0x10000, 0x8000), 0);       // negative base under a root
}

TEST(RandLc, StepAndSeed)
{
    u32 state = 0;
    EXPECT_EQ(rand_lc_next(&state), 13849u << 16);
    EXPECT_EQ(state, 13849u);
    // The state becomes 13849 * 2053 + 13849, and the returned value is its low 16 bits moved to
    // the top.
    EXPECT_EQ(rand_lc_next(&state), (13849u * 2053u + 13849u) << 16);
    // Seeding folds the upper half into the lower one, 0x5678 ^ 0x1234 = 0x444C, and returns the
    // state it stores.
    EXPECT_EQ(rand_lc_seed(&state, 0x12345678u), 0x12345678u ^ 0x1234u);
    EXPECT_EQ(state, 0x12345678u ^ 0x1234u);
    for (const RandGen& g : rand_gen_table)
    {
        EXPECT_EQ(g.next, &rand_lc_next);
        EXPECT_EQ(g.seed, &rand_lc_seed);
    }
}

} // namespace
