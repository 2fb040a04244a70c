// Scalar math: the exact bits of the fast square roots (golden values from an
// independent float32 emulation), the arc-cosine table, and the easing and
// clamping helpers on the cases their rules single out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "zulEngine/source/math/zmath.h"

namespace
{
// Comparing bits is stricter than comparing floats: it tells 0 from -0. The copy by memcpy reads
// them without breaking the aliasing rules.
u32 Bits(f32 v)
{
    u32 b;
    memcpy(&b, &v, sizeof(b));
    return b;
}
} // namespace

TEST(ZulMath, ConstantsHaveTheirFloatBits)
{
    EXPECT_EQ(Bits(zulMath::PI), 0x40490FDBu);
    EXPECT_EQ(Bits(zulMath::TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(zulMath::HALF_PI, 1.5707964f);
    EXPECT_FLOAT_EQ(zulMath::Deg2Rad(180.0f), zulMath::PI);
}

TEST(ZulMath, FastSquareRootsGiveExactBits)
{
    // A 0 in either result column means that this root is not checked for the row, so each input
    // needs only the values at hand. The bits pin the approximation itself: a more exact root
    // would fail, and even the root of 1 is not exactly 1.
    struct Case
    {
        f32 x;
        u32 invSqrt;
        u32 sqrt;
    };
    const Case cases[] = {
        {1.0f, 0x3f7f911f, 0x3f7f911f}, {2.0f, 0x3f34f957, 0x3fb4f957}, {0.25f, 0x3fff911f, 0},
        {4.0f, 0, 0x3fff911f},          {25.0f, 0, 0x409fc06a},         {100.0f, 0x3dcc7b69, 0},
    };
    for (const Case& c : cases)
    {
        if (c.invSqrt)
        {
            EXPECT_EQ(Bits(zulMath::InvSqrt(c.x)), c.invSqrt) << c.x;
        }
        if (c.sqrt)
        {
            EXPECT_EQ(Bits(zulMath::Sqrt(c.x)), c.sqrt) << c.x;
        }
    }
    // Zero has no reciprocal root, so it is a case of its own and must give exactly 0.
    EXPECT_EQ(zulMath::Sqrt(0.0f), 0.0f);
    // One Newton step keeps the error below 0.2 % everywhere.
    for (f32 x = 1e-6f; x < 1e7f; x *= 1.37f)
        EXPECT_NEAR(zulMath::InvSqrt(x) * std::sqrt(x), 1.0f, 2e-3f) << x;
}

TEST(ZulMath, ArcCosineTable)
{
    // The table covers arguments from 0 to 1 only, falling from half pi to 0; negative arguments
    // get their result from the other half of the range.
    EXPECT_EQ(zulMath::ACOS_TABLE[0], zulMath::HALF_PI);
    EXPECT_EQ(zulMath::ACOS_TABLE[1023], 0.0f);
    // Each entry must be strictly below the one before, so a repeated value fails too. ASSERT
    // stops at the first break and keeps a bad table from flooding the log.
    for (int i = 1; i < zulMath::ACOS_TABLE_SIZE; ++i)
        ASSERT_LT(zulMath::ACOS_TABLE[i], zulMath::ACOS_TABLE[i - 1]) << i;

    EXPECT_EQ(zulMath::ACos(1.0f), 0.0f);
    EXPECT_EQ(zulMath::ACos(-1.0f), zulMath::PI);
    EXPECT_EQ(zulMath::ACos(0.0f), zulMath::HALF_PI);
    EXPECT_EQ(zulMath::ACos(-0.0f), zulMath::HALF_PI);
    // Outside [-1, 1] and NaN: the end values, without reading past the table.
    EXPECT_EQ(zulMath::ACos(1.5f), 0.0f);
    EXPECT_EQ(zulMath::ACos(-1e30f), zulMath::PI);
    // Comparisons with NaN are false, so a range check can let it through to the table index; the
    // result must be the fixed 0.
    EXPECT_EQ(zulMath::ACos(NAN), 0.0f);

    for (f32 x = -0.999f; x <= 0.999f; x += 0.0137f)
    {
        EXPECT_NEAR(zulMath::ACos(x), std::acos(x), 2e-4f) << x;
        // This holds the function to its own mirror rule, acos(-x) = pi - acos(x). The table's
        // error is on both sides, so the tolerance can be far tighter than against std::acos.
        EXPECT_NEAR(zulMath::ACos(-x), zulMath::PI - zulMath::ACos(x), 1e-6f) << x;
    }
}

TEST(ZulMath, StepAndEaseHelpers)
{
    struct Case
    {
        const char* what;
        f32 got;
        f32 expected;
    };
    // NLerp and IncMax stop at the target: a factor of 2 from 0 to 10 would reach 20 and gives 10.
    // Accelerate counts a push against the motion one and a half times, so 2 with -1 gives 2 - 1.5
    // = 0.5, and it pulls a speed already beyond the limit back to it, 6 to 5.
    const Case cases[] = {
        {"NLerp down", zulMath::NLerp(10.0f, 0.5f, 0.0f), 5.0f},
        {"NLerp up", zulMath::NLerp(0.0f, 0.5f, 10.0f), 5.0f},
        {"NLerp t=1", zulMath::NLerp(3.0f, 1.0f, -7.0f), -7.0f},
        {"NLerp overshoot up", zulMath::NLerp(0.0f, 2.0f, 10.0f), 10.0f},
        {"NLerp overshoot down", zulMath::NLerp(10.0f, 3.0f, 0.0f), 0.0f},
        {"NLerp at target", zulMath::NLerp(4.0f, 0.5f, 4.0f), 4.0f},
        {"Accelerate at -limit", zulMath::Accelerate(-5.0f, -1.0f, 5.0f), -5.0f},
        {"Accelerate at +limit", zulMath::Accelerate(6.0f, 1.0f, 5.0f), 5.0f},
        {"Accelerate braking x1.5", zulMath::Accelerate(2.0f, -1.0f, 5.0f), 0.5f},
        {"Accelerate braking from below", zulMath::Accelerate(-2.0f, 1.0f, 5.0f), -0.5f},
        {"Accelerate plain", zulMath::Accelerate(1.0f, 1.0f, 5.0f), 2.0f},
        {"Accelerate capped", zulMath::Accelerate(4.5f, 1.0f, 5.0f), 5.0f},
        {"Accelerate capped below", zulMath::Accelerate(-4.5f, -1.0f, 5.0f), -5.0f},
        {"IncMax up", zulMath::IncMax(1.0f, 2.0f, 10.0f), 3.0f},
        {"IncMax up stops", zulMath::IncMax(9.0f, 2.0f, 10.0f), 10.0f},
        {"IncMax down stops", zulMath::IncMax(1.0f, 2.0f, 0.0f), 0.0f},
        {"IncMax equal", zulMath::IncMax(2.0f, 2.0f, 2.0f), 2.0f},
        {"Lerp", zulMath::Lerp(2.0f, 6.0f, 0.25f), 3.0f},
        {"Max", zulMath::Max(-1.0f, -2.0f), -1.0f},
        {"Fabs", zulMath::Fabs(-2.5f), 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.got, c.expected) << c.what;
    // Bits are compared because -0 equals 0 as a float; the sign bit must really be gone.
    EXPECT_EQ(Bits(zulMath::Fabs(-0.0f)), 0u);

    f32 v = 5.0f;
    zulMath::Clamp(v, 0.0f, 3.0f);
    EXPECT_EQ(v, 3.0f);
    v = -1.0f;
    zulMath::Clamp(v, 0.0f, 3.0f);
    EXPECT_EQ(v, 0.0f);
    v = 1.0f;
    // The lower bound lifts 1 to 4 and the upper bound then cuts it to 2, so the order of the two
    // steps decides the result.
    zulMath::Clamp(v, 4.0f, 2.0f); // min > max: max wins
    EXPECT_EQ(v, 2.0f);
}

TEST(ZulMath, RGBToHSV)
{
    struct Case
    {
        u8 rgb[3];
        f32 hue, saturation, value;
    };
    // Hue is a fraction of a full turn. For 100, 50, 25 the spread is 75: saturation is 75/100,
    // value 100/255 and hue (50 - 25)/75/6. Greys have no spread and black no maximum to divide
    // by, so these give 0. Magenta would come out at -1/6 and is moved up a turn to 5/6.
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
        {{255, 255, 255}, 0.0f, 0.0f, 1.0f},
        {{128, 128, 128}, 0.0f, 0.0f, 128.0f / 255.0f},
        {{255, 0, 0}, 0.0f, 1.0f, 1.0f},
        {{0, 255, 0}, 1.0f / 3.0f, 1.0f, 1.0f},
        {{0, 0, 255}, 2.0f / 3.0f, 1.0f, 1.0f},
        {{255, 0, 255}, 5.0f / 6.0f, 1.0f, 1.0f},
        {{255, 255, 0}, 1.0f / 6.0f, 1.0f, 1.0f},
        {{255, 128, 0}, (128.0f / 255.0f) / 6.0f, 1.0f, 1.0f},
        {{100, 50, 25}, (25.0f / 75.0f) / 6.0f, 0.75f, 100.0f / 255.0f},
    };
    for (const Case& c : cases)
    {
        // No row expects -1, so an output that the function leaves unwritten fails.
        f32 h = -1, s = -1, v = -1;
        zulMath::RGBToHSV(c.rgb, h, s, v);
        SCOPED_TRACE(::testing::Message() << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]));
        EXPECT_NEAR(h, c.hue, 1e-5f);
        EXPECT_NEAR(s, c.saturation, 1e-5f);
        EXPECT_NEAR(v, c.value, 1e-6f);
        EXPECT_GE(h, 0.0f);
        // A full turn is the same hue as 0, so 1 itself must not appear.
        EXPECT_LT(h, 1.0f);
    }
}
