// Frame timing for the benchmarks that compare GPU work on llvmpipe: the
// best of several rounds' mean frame time. llvmpipe shares the cores with
// whatever else runs, and the least disturbed round is the one to compare;
// both sides of a comparison are timed the same way.
//
// Usage: const double ms = zulbench::BestRoundMs(&Frame, 15);
#pragma once
#include <chrono>

namespace zulbench
{
inline double BestRoundMs(void (*frame)(), int frames, int rounds = 8)
{
    frame();
    double best = 1e30;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            frame();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
            frames;
        best = ms < best ? ms : best;
    }
    return best;
}
} // namespace zulbench
