// The one measuring method of every benchmark program. The two sides of a
// comparison do the same work and are timed in turn - ours, reference, ours,
// reference ... - for a number of rounds; the figure is the median of the
// per-round figures, printed with their spread (lowest and highest). A busy
// moment of the shared machine lands on both sides of the round it hits and
// moves that round, not the median.
//
// Single-threaded sides are timed by the calling thread's CPU time; sides
// whose work runs on several threads (a GPU driver rendering on the CPU, job
// workers) by wall time, with every thread pinned to one fixed set of CPUs.
//
// Every figure prints one line that scripts/bench.sh reads:
//   figure <key> median <m> spread <low> <high> rounds <n> (<clock>)
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zulbench
{
enum class Clock
{
    ThreadCpu,  // CLOCK_THREAD_CPUTIME_ID of the measuring thread
    WallPinned, // steady wall clock; threads pinned by PinThreads
};

// How one round's figure comes from the two sides' seconds.
enum class Sense
{
    Speed, // reference time / our time: above 1 is faster than the reference
    Cost,  // our time / reference time: below 1 is cheaper than the reference
};

struct Figure
{
    double median = 0, low = 0, high = 0;
    std::vector<double> rounds;
    Clock clock = Clock::ThreadCpu;
    bool valid() const { return !rounds.empty(); }
};

constexpr int kRounds = 15;

// Pins the calling thread - and so every thread it starts afterwards - to at
// most `cpus` CPUs of those it may run on. Call first thing in main, before
// any thread (driver, job worker) exists. Wall-clock figures name the set.
void PinThreads(int cpus = 4);

// Seconds now on the clock.
double Now(Clock clock);

// Wall seconds since this process was made, so that a start-up time holds
// the loading and static initialisers that run before main. To the system's
// record of the start: 1/100 s on Linux, the clock tick on Windows.
// Negative when the system does not tell.
double SecondsSinceProcessStart();

// Seconds per call of fn over `calls` calls.
double TimeCalls(const std::function<void()>& fn, int calls, Clock clock);

// Calls of fn that make one timing last about `seconds` (at least one).
int CallsFor(const std::function<void()>& fn, double seconds, Clock clock);

// Rounds of `ours` then `reference` (each returns the seconds it measured);
// combine turns a round's pair of seconds into the round's figure.
Figure Interleave(const std::function<double()>& ours, const std::function<double()>& reference,
                  const std::function<double(double, double)>& combine, Clock clock, int rounds = kRounds);

// A figure of one side alone: `measure` gives a round's figure.
Figure Repeat(const std::function<double()>& measure, Clock clock, int rounds = kRounds);

// Two plain callables doing the same work: each side's call count is set
// once so that a timing lasts about `seconds`, then the rounds run.
Figure PairCalls(const std::function<void()>& ours, const std::function<void()>& reference, Sense sense,
                 Clock clock, double seconds = 0.05, int rounds = kRounds);

// The same with a fixed number of calls a side per round (GPU frames,
// where the frame count is part of the comparison).
Figure PairFixed(const std::function<void()>& ours, const std::function<void()>& reference, int calls,
                 Sense sense, Clock clock, int rounds = kRounds);

double Combine(Sense sense, double ours, double reference);

// The figure line (see above); `note` follows it in brackets when given.
void Print(const std::string& key, const Figure& figure, const std::string& note = "");
} // namespace zulbench
