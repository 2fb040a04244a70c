// The classic game's random numbers: the 15-bit linear congruential
// generator of the C runtime the game was first built with, so that every
// target and every save replays the same sequence. All of the classic game's
// rand/srand calls go through these two.
//
// Usage: crt_srand(seed); int r = crt_rand(); // 0..32767
#pragma once

void crt_srand(unsigned int seed);
int crt_rand();
