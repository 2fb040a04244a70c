// The measuring method shared by the benchmark programs (see pairedRuns.h).
#include "bench/support/pairedRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef __linux__
#include <sched.h>
#include <unistd.h>

#include <cstring>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace zulbench
{
namespace
{
// Named in the printed line of wall-clock figures. It keeps this text unless PinThreads gets all
// the way through, so a run whose threads could float shows it in its output.
std::string g_pinned = "not pinned";
} // namespace

// Picks from the CPUs the thread may already use, so a limit set from outside (a container,
// taskset) still holds. Fewer than `cpus` are taken when fewer are allowed. Off Linux it changes
// nothing and the figures say "not pinned".
void PinThreads(int cpus)
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int first = -1, last = -1, count = 0;
    // Takes the lowest-numbered allowed CPUs. With 2, 3, 6, 7 and 9 allowed and cpus = 4 it picks
    // 2, 3, 6 and 7, and the text reads "pinned to 4 CPUs (2-7)": the lowest and the highest, not
    // an unbroken range.
    for (int c = 0; c < CPU_SETSIZE && count < cpus; ++c)
        if (CPU_ISSET(c, &allowed))
        {
            CPU_SET(c, &chosen);
            first = first < 0 ? c : first;
            last = c;
            ++count;
        }
    if (count == 0 || sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "pinned to %d CPUs (%d-%d)", count, first, last);
    g_pinned = text;
#else
    (void)cpus;
#endif
}

// The two clocks count from different starting points, so only the difference of two readings of
// the same clock means anything. Thread CPU time leaves out sleep and the work of other threads.
double Now(Clock clock)
{
    if (clock == Clock::ThreadCpu)
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SecondsSinceProcessStart()
{
#ifdef __linux__
    // Field 22 of /proc/self/stat: the start in clock ticks since boot, on
    // the boot-time clock. The name (field 2) may hold spaces and brackets,
    // so fields are counted from its closing bracket.
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* p = std::strrchr(text, ')');
    if (!p)
        return -1;
    unsigned long long ticks = 0;
    // Fields 3 to 21 skipped, field 22 read.
    if (std::sscanf(p + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks) != 1)
        return -1;
    // The boot-time clock also counts suspended time, as the start field does. With 100 ticks a
    // second, a start of 12345 ticks is 123.45 s after boot; at 125.00 s the result is 1.55 s.
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9 - (double)ticks / (double)sysconf(_SC_CLK_TCK);
#elif defined(_WIN32)
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is a 64-bit count of 100 ns steps held in two halves, hence the shift here and
    // the factor 1e-7 below.
    auto ticks = [](const FILETIME& t)
    { return (double)(((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return (ticks(now) - ticks(created)) * 1e-7;
#else
    return -1;
#endif
}

// Reads the clock once before and once after the whole loop, so the cost of reading it is shared
// out over the calls. `calls` must be at least 1, since the total is divided by it.
double TimeCalls(const std::function<void()>& fn, int calls, Clock clock)
{
    const double start = Now(clock);
    for (int i = 0; i < calls; ++i)
        fn();
    return (Now(clock) - start) / calls;
}

// Grows the call count until one timing lasts long enough. For 0.05 s and a function of 0.0007 s:
// 1 call is too short and the next try is held to 10; those take 0.007 s, which gives 0.06 /
// 0.0007 = 85, plus 1; 86 calls take 0.0602 s and are returned.
int CallsFor(const std::function<void()>& fn, double seconds, Clock clock)
{
    fn(); // warm: caches, lazily made state
    int calls = 1;
    for (;;)
    {
        const double took = TimeCalls(fn, calls, clock) * calls;
        if (took >= seconds || calls >= (1 << 24))
            return calls;
        // Aim a little past the mark from what one call costs so far.
        const double perCall = took > 0 ? took / calls : 0;
        // A timing of zero, below the clock's resolution, says nothing about the cost of a call,
        // so the count just goes up tenfold.
        const int next = perCall > 0 ? (int)(seconds * 1.2 / perCall) + 1 : calls * 10;
        // At least one call more, so the loop moves on, and at most ten times as many, so one
        // misleadingly short timing cannot make the next one huge.
        calls = std::max(calls + 1, std::min(next, calls * 10));
    }
}

namespace
{
// Works on its own copy: `rounds` keeps the values in the order they were run, and only then is
// the copy sorted. With an even count the median is the mean of the middle two, so 1, 2, 4, 9
// gives 3.
Figure Summarise(std::vector<double> values, Clock clock)
{
    Figure f;
    f.clock = clock;
    f.rounds = values;
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    f.low = values.front();
    f.high = values.back();
    return f;
}
} // namespace

Figure Interleave(const std::function<double()>& ours, const std::function<double()>& reference,
                  const std::function<double(double, double)>& combine, Clock clock, int rounds)
{
    std::vector<double> values;
    for (int r = 0; r < rounds; ++r)
    {
        const double a = ours();
        const double b = reference();
        // Written as "not above zero" so that NaN is caught too. One unusable timing drops the
        // whole figure, earlier rounds included, and Print then reports it as missing.
        if (!(a > 0) || !(b > 0))
            return Figure{};
        // Goes to stderr to keep the figure lines on stdout clean for the script that reads them.
        if (std::getenv("ZUL_BENCH_DEBUG"))
            std::fprintf(stderr, "round %d: %.6g %.6g\n", r, a, b);
        values.push_back(combine(a, b));
    }
    return Summarise(values, clock);
}

// Takes each value as it comes, with no check that it is positive, unlike Interleave.
Figure Repeat(const std::function<double()>& measure, Clock clock, int rounds)
{
    std::vector<double> values;
    for (int r = 0; r < rounds; ++r)
        values.push_back(measure());
    return Summarise(values, clock);
}

// With 2 ms for ours and 3 ms for the reference, Speed gives 1.5 and Cost about 0.67.
double Combine(Sense sense, double ours, double reference)
{
    return sense == Sense::Speed ? reference / ours : ours / reference;
}

// Each side gets its own call count, so a fast side is timed for about as long as a slow one. The
// ratio stays fair because TimeCalls returns seconds per call.
Figure PairCalls(const std::function<void()>& ours, const std::function<void()>& reference, Sense sense,
                 Clock clock, double seconds, int rounds)
{
    const int oursCalls = CallsFor(ours, seconds, clock);
    const int referenceCalls = CallsFor(reference, seconds, clock);
    return Interleave([&] { return TimeCalls(ours, oursCalls, clock); },
                      [&] { return TimeCalls(reference, referenceCalls, clock); },
                      [sense](double a, double b) { return Combine(sense, a, b); }, clock, rounds);
}

Figure PairFixed(const std::function<void()>& ours, const std::function<void()>& reference, int calls,
                 Sense sense, Clock clock, int rounds)
{
    // One untimed call a side, so that first-use work does not fall into round 0.
    ours();
    reference();
    return Interleave([&] { return TimeCalls(ours, calls, clock); },
                      [&] { return TimeCalls(reference, calls, clock); },
                      [sense](double a, double b) { return Combine(sense, a, b); }, clock, rounds);
}

void Print(const std::string& key, const Figure& figure, const std::string& note)
{
    if (!figure.valid())
    {
        std::printf("figure %s missing\n", key.c_str());
        std::fflush(stdout);
        return;
    }
    const std::string clock = figure.clock == Clock::ThreadCpu ? "thread CPU time" : "wall time, " + g_pinned;
    std::printf("figure %s median %.4g spread %.4g %.4g rounds %zu (%s)%s%s%s\n", key.c_str(), figure.median,
                figure.low, figure.high, figure.rounds.size(), clock.c_str(), note.empty() ? "" : " [",
                note.c_str(), note.empty() ? "" : "]");
    // Flushed at once, so the line is out even if the program later ends without flushing its
    // streams.
    std::fflush(stdout);
}
} // namespace zulbench
