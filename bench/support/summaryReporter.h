// The console table as usual, plus what the summary lines after it need:
// for every plain run, by its full name, the real time per iteration in
// seconds and the bytes per second when the run counts bytes.
//
// Usage: zulbench::SummaryReporter reporter;
//        benchmark::RunSpecifiedBenchmarks(&reporter);
//        double t = reporter.seconds["BM_Foo"];
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zulbench
{
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> bytesPerSecond;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
        {
            // Aggregates and runs that failed before timing anything are left out.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const std::string name = r.benchmark_name();
            seconds[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                bytesPerSecond[name] = it->second;
        }
    }
};
} // namespace zulbench
