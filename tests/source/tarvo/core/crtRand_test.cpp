#include <gtest/gtest.h>

#include "source/tarvo/core/crtRand.h"

// The runtime's sequence for the default seed and for seed 42: saves and
// replays depend on these numbers.
TEST(CrtRand, RepeatsTheRuntimeSequence)
{
    crt_srand(1);
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int expected : first)
        EXPECT_EQ(crt_rand(), expected);
    crt_srand(42);
    const int seeded[] = {175, 400, 17869, 30056, 16083};
    for (int expected : seeded)
        EXPECT_EQ(crt_rand(), expected);
}
