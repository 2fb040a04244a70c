/*
 * Steps and seeds the 32-bit random streams.
 */
#include "source/tarvo/core/randomStreams.h"

RndStream rnd_streams[5] = {};

u32 rnd_next(RndStream* s)
{
    s->state = s->state * 2053u + 13849u;
    // Only the state's low 16 bits come back, moved to the upper half.
    return s->state << 16;
}

void rnd_seed(RndStream* s, u32 x)
{
    // Folds the high half into the low: 0x00010000 becomes 0x00010001.
    s->state = x ^ (x >> 16);
}
