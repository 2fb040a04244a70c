// Pairs of registered Google Benchmark runs measured in turn (see
// benchmarkPairs.h).
#include "bench/support/benchmarkPairs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unistd.h>

namespace zulbench
{
namespace
{
// Keeps the plain runs' seconds per iteration; prints nothing.
class Quiet : public benchmark::BenchmarkReporter
{
public:
    explicit Quiet(Clock clock) : clock_(clock) {}
    std::map<std::string, double> seconds;

    // The library runs the benchmarks only if this returns true.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override { Keep(runs, clock_, seconds); }

    // Shared with Table. Results arrive over several calls, so the map is added to and never
    // cleared; a name reported again, as under repetitions, keeps its last run.
    static void Keep(const std::vector<Run>& runs, Clock clock, std::map<std::string, double>& out)
    {
        for (const Run& r : runs)
        {
            // Aggregate rows such as the mean are passed over, and zero iterations would divide by
            // zero below. A run dropped here leaves no entry, which RunRegistered turns into 0.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred)
                continue;
            // The accumulated times are seconds summed over all iterations: 0.5 s over 1000
            // iterations is stored as 0.0005.
            const double total = clock == Clock::ThreadCpu ? r.cpu_accumulated_time : r.real_accumulated_time;
            out[r.benchmark_name()] = total / (double)r.iterations;
        }
    }

private:
    Clock clock_;
};

class Table : public benchmark::ConsoleReporter
{
public:
    Table() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        Quiet::Keep(runs, Clock::ThreadCpu, seconds);
    }
};

// The library reads its filter as a regular expression. The anchors keep BM_A from also running
// BM_AB, and the escapes make BM_F/min_time:0.5 into ^BM_F/min_time:0\.5$.
std::string Exactly(const std::string& name)
{
    std::string out = "^";
    for (char c : name)
    {
        if (std::strchr(".^$|()[]{}*+?\\", c))
            out += '\\';
        out += c;
    }
    return out + "$";
}
} // namespace

void StartBenchmarks(int& argc, char** argv)
{
    bool minTimeGiven = false;
    for (int i = 1; i < argc; ++i)
        minTimeGiven |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
    static std::vector<char*> args;
    static char minTime[] = "--benchmark_min_time=0.05";
    args.assign(argv, argv + argc);
    // Goes in behind the program name, which must stay first, so argc has to be at least 1.
    if (!minTimeGiven)
        args.insert(args.begin() + 1, minTime);
    args.push_back(nullptr);
    int count = (int)args.size() - 1;
    benchmark::Initialize(&count, args.data());
    // What Initialize did not take goes back to the caller (its own flags
    // are gone, so it fits).
    for (int i = 0; i < count && i < argc; ++i)
        argv[i] = args[(size_t)i];
    // With a program name, one benchmark flag and one other argument, argc is 3, the inserted
    // default makes 4, and Initialize leaves 2.
    argc = count < argc ? count : argc;
}

std::map<std::string, double> RunTable()
{
    Table table;
    benchmark::RunSpecifiedBenchmarks(&table);
    return table.seconds;
}

// The explicit filter replaces the command line's, so --benchmark_filter narrows RunTable but not
// the pairs.
double RunRegistered(const std::string& name, Clock clock)
{
    Quiet quiet(clock);
    benchmark::RunSpecifiedBenchmarks(&quiet, Exactly(name));
    auto it = quiet.seconds.find(name);
    return it == quiet.seconds.end() ? 0.0 : it->second;
}

Figure MeasurePair(const Pair& pair, int rounds)
{
    const Sense sense = pair.sense;
    // Interleave gets callables rather than times, so each call runs its benchmark afresh.
    return Interleave([&] { return RunRegistered(pair.ours, pair.clock); },
                      [&] { return RunRegistered(pair.reference, pair.clock); },
                      [sense](double a, double b) { return Combine(sense, a, b); }, pair.clock, rounds);
}

void PrintPair(const Pair& pair, int rounds)
{
    Print(pair.key, MeasurePair(pair, rounds),
          pair.ours + (pair.sense == Sense::Speed ? " speed over " : " time over ") + pair.reference);
}

int BenchmarkMain(int argc, char** argv, const std::vector<Pair>& pairs)
{
    StartBenchmarks(argc, argv);
    RunTable();
    for (const Pair& p : pairs)
        PrintPair(p);
    benchmark::Shutdown();
    return 0;
}
} // namespace zulbench
