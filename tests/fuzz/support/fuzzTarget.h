// Fuzz targets of the readers of outside data. Each target is one file in
// tests/fuzz: an entry that feeds one input to a reader, the seeds that start
// its corpus (made by our own writers), and ZUL_FUZZ_TARGET to register both.
// The same file builds three ways: a libFuzzer program of its own (the fuzz
// build), the seed writer, and the replay test of the ordinary test run,
// which feeds every seed and every reproducer in tests/fuzz/<name>/ to the
// entry.
//
// Usage (tests/fuzz/json.cpp):
//   namespace {
//   void Run(const u8* data, size_t size) { ...read the bytes... }
//   void Seeds(zulfuzz::Seeds& out) { out.push_back("{ \"a\": 1 }"); }
//   }
//   ZUL_FUZZ_TARGET(json, Run, Seeds)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zulfuzz
{
typedef std::vector<std::string> Seeds;
typedef void (*EntryFn)(const std::uint8_t* data, size_t size);
typedef void (*SeedsFn)(Seeds& out);

struct Target
{
    const char* name;
    EntryFn entry;
    SeedsFn seeds;
};

// Registration from a static initialiser; the list in registration order.
bool Register(const Target& target);
const std::vector<Target>& Targets();

// Makes every failure loud: an assertion aborts with its place, and a fatal
// error outside a target's own application throws (so, uncaught, aborts)
// instead of ending the process quietly as the headless program does.
void InstallFailureHandlers();

// The input as a string, and the string with a zero byte after it for
// readers that need one.
inline std::string Bytes(const std::uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}
} // namespace zulfuzz

#define ZUL_FUZZ_TARGET(name, entry, seeds)                                                                  \
    namespace                                                                                                \
    {                                                                                                        \
    const bool zulFuzzRegistered = zulfuzz::Register({#name, entry, seeds});                                 \
    }
