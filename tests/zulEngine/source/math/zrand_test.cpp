// Random numbers: the sequences scripts rely on (golden values from an
// independent emulation of the seed steps and of MT19937).
#include <gtest/gtest.h>

#include "zulEngine/source/math/zrand.h"

// Checks two separate generators against fixed values and ranges. One steps the shared
// zulRand::seed, so each check first writes the seed, and the derived functions are compared with
// arithmetic on 24695, the first draw from seed 0. SysRand keeps state of its own that these tests
// never reset, so it is also checked for leaving the seed alone.
TEST(ZulRand, SequenceFromSeedZero)
{
    zulRand::seed = 0;
    EXPECT_EQ(zulRand::Rand(), 24695);
    EXPECT_EQ(zulRand::seed, 221297u);
    const int more[] = {21539, 17464, 31493, 8694, 10077};
    for (int expected : more)
        EXPECT_EQ(zulRand::Rand(), expected);

    zulRand::seed = 0;
    const int bytes[] = {57, 32, 95, 177, 3, 167};
    for (int expected : bytes)
        EXPECT_EQ(zulRand::RandByte(), expected);
}

TEST(ZulRand, DerivedFunctions)
{
    zulRand::seed = 12345;
    EXPECT_EQ(zulRand::RandMax(0), 0);
    EXPECT_EQ(zulRand::seed, 12345u) << "RandMax(0) must not step the seed";

    zulRand::seed = 0;
    EXPECT_EQ(zulRand::RandMax(1000), 24695 % 1000);
    zulRand::seed = 0;
    // C++ gives a remainder the sign of the dividend, so a negative maximum still yields 6 here.
    EXPECT_EQ(zulRand::RandMax(-7), 24695 % -7);
    zulRand::seed = 0;
    EXPECT_FLOAT_EQ(zulRand::RandFloat(), 24695.0f / 32768.0f);
    zulRand::seed = 0;
    // 24695 % 20000 is 4695, which gives -0.5305.
    EXPECT_FLOAT_EQ(zulRand::RandCFloat(), (4695 - 10000) * 0.0001f);
    zulRand::seed = 0;
    EXPECT_FLOAT_EQ(zulRand::RandRange(10.0f, 20.0f), (1.0f - 0.4695f) * 20.0f + 0.4695f * 10.0f);

    // This seed steps to 0, where Rand() is 0, so the fraction is 0 and b comes back exactly.
    zulRand::seed = 0x701527b9535ff10bull;
    EXPECT_EQ(zulRand::RandRange(0.1f, 0.7f), 0.7f);

    zulRand::seed = 99;
    for (int i = 0; i < 20000; ++i)
    {
        const f32 f = zulRand::RandFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        const f32 c = zulRand::RandCFloat();
        ASSERT_GE(c, -1.0f);
        ASSERT_LE(c, 0.9999f + 1e-6f);
        const int r = zulRand::RandMax(37);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 37);
    }
}

TEST(ZulRand, SystemGeneratorIsDefaultSeededMT19937AndLeavesSeedAlone)
{
    zulRand::seed = 777;
    // These are the generator's first outputs shifted right by 17 (3499211612 gives 26696), so
    // nothing may draw from SysRand earlier in the process.
    const int expected[] = {26696, 4439, 29680, 27361, 4161};
    for (int e : expected)
        EXPECT_EQ(zulRand::SysRand(), e);
    EXPECT_EQ(zulRand::seed, 777u);
    for (int i = 0; i < 10000; ++i)
    {
        const int v = zulRand::SysRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}
