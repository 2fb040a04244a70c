// Bodies of zulRand; see zrand.h.
#include "zulEngine/source/math/zrand.h"

#include <random>

u64 zulRand::seed = 0;

namespace
{
std::mt19937 s_system; // default seed 5489

inline u64 Step()
{
    // Unsigned overflow wraps modulo 2^64, which is part of the sequence.
    zulRand::seed = zulRand::seed * 1664525u + 221297u;
    return zulRand::seed;
}

inline int RandFromSeed(u64 s)
{
    // Folds the higher bits onto the low 15, then adds the carry back. From seed 0 the first step
    // gives 221297, whose parts 0, 6 and 24689 make Rand() return 24695.
    const u64 a = (s >> 31) + ((s >> 15) & 0x7FFF) + (s & 0x7FFF);
    return static_cast<int>(((a >> 15) + a) & 0x7FFF);
}
} // namespace

int zulRand::Rand()
{
    return RandFromSeed(Step());
}

int zulRand::RandByte()
{
    const u64 s = Step();
    const u64 t = (s & 0xFF) + ((s >> 7) & 0xFF) + (s >> 15);
    return static_cast<int>(((t >> 7) + t) & 0xFF);
}

int zulRand::RandMax(int n)
{
    if (n == 0)
        return 0;
    return Rand() % n;
}

f32 zulRand::RandFloat()
{
    return static_cast<f32>(Rand()) * (1.0f / 32768.0f);
}

f32 zulRand::RandCFloat()
{
    return static_cast<f32>(Rand() % 20000 - 10000) * 0.0001f;
}

f32 zulRand::RandRange(f32 a, f32 b)
{
    // d runs from 0 to 0.9999, so b can be hit while a is only approached: RandRange(0, 10) spans
    // 10 down to about 0.001.
    const f32 d = static_cast<f32>(Rand() % 10000) * 0.0001f;
    return (1.0f - d) * b + d * a;
}

void zulRand::Restart()
{
    seed = 0;
    s_system.seed();
}

int zulRand::SysRand()
{
    // 32768 divides 2^32, so the top 15 bits are exactly uniform.
    return static_cast<int>(s_system() >> 17);
}
