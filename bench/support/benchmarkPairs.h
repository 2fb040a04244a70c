// The measuring method (pairedRuns.h) over Google Benchmark programs: every
// registered benchmark runs once for the information table, then each pair
// of registered benchmarks is run alone, in turn, round after round.
//
// Usage: int main(int argc, char** argv)
//        {
//            zulbench::StartBenchmarks(argc, argv);
//            zulbench::RunTable();
//            zulbench::PrintPair({"hash.md5", "BM_MD5_zul", "BM_MD5_openssl", zulbench::Sense::Speed});
//        }
// or, for nothing else to print, return zulbench::BenchmarkMain(argc, argv, {pairs...});
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/support/pairedRuns.h"

namespace zulbench
{
struct Pair
{
    std::string key;  // the figure's name in the output
    std::string ours; // registered benchmark names, as the table prints them
    std::string reference;
    Sense sense;
    Clock clock = Clock::ThreadCpu;
};

// benchmark::Initialize with a short default minimum time per run (every
// run is repeated for the rounds) unless the command line sets one.
void StartBenchmarks(int& argc, char** argv);

// Every registered benchmark once through the console reporter. Returns the
// seconds per iteration (CPU time, or real time for real-time benchmarks) by
// full name, for the information lines a program prints.
std::map<std::string, double> RunTable();

// One registered benchmark alone: seconds per iteration on the clock.
// Zero when it is missing or skipped with an error.
double RunRegistered(const std::string& name, Clock clock);

// The pair's rounds. Invalid when a side is missing or failed.
Figure MeasurePair(const Pair& pair, int rounds = kRounds);
void PrintPair(const Pair& pair, int rounds = kRounds);

// The whole main of a program that only compares pairs.
int BenchmarkMain(int argc, char** argv, const std::vector<Pair>& pairs);
} // namespace zulbench
