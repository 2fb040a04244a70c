// The engine's random numbers. zulRand's functions step one global 64-bit
// linear congruential seed (0 at start, so every run repeats the same
// sequence, which scripts and replays rely on); SysRand draws from a separate
// MT19937 with its default seed. Both are unsynchronised: use them from one
// thread at a time.
//
//   int roll = zulRand::RandMax(6);      // 0..5
//   f32 jitter = zulRand::RandCFloat();  // -1..0.9999
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulRand
{
// The shared seed; nothing in the engine sets it.
extern u64 seed;

// 15-bit integer 0..32767.
int Rand();
// 0..255.
int RandByte();
// Rand() mod n; 0 without stepping the seed when n is 0.
int RandMax(int n);
// [0, 1).
f32 RandFloat();
// [-1, 0.9999].
f32 RandCFloat();
// Between a and b; b when the drawn fraction is 0.
f32 RandRange(f32 a, f32 b);
// Next value 0..32767 of the system generator; leaves seed alone.
int SysRand();
// Both generators back to their start-up state (seed 0, the system
// generator's default seed), so a run can start the sequences over.
void Restart();
} // namespace zulRand
