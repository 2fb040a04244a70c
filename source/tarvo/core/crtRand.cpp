#include "source/tarvo/core/crtRand.h"

#include <cstdint>

namespace
{
// One generator for the game thread, as the runtime's was per thread.
uint32_t s_seed = 1;
} // namespace

void crt_srand(unsigned int seed)
{
    s_seed = seed;
}

int crt_rand()
{
    s_seed = s_seed * 214013u + 2531011u;
    return int((s_seed >> 16) & 0x7FFF);
}
