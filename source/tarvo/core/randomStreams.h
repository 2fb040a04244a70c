// The classic game's five seeded random streams (a 32-bit linear
// congruential step each): start-up seeds them from the clock; the damage
// and loot rolls draw from them so that a saved game replays the same rolls.
//
// Usage: u32 r = rnd_next(&rnd_streams[2]) >> 16;
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct RndStream
{
    u32 state;
};
u32 rnd_next(RndStream* s);
void rnd_seed(RndStream* s, u32 x);
extern RndStream rnd_streams[5];
