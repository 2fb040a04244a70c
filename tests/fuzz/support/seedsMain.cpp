// Writes the seed corpus of every linked fuzz target: <folder>/<target>/seed-N.
//
// Usage: zul_fuzz_seeds build/fuzz/corpus
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/support/fuzzTarget.h"

// Calls each registered target's seed function and writes the strings as numbered files, stopping
// with 1 at the first failed write and leaving earlier files in place.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    for (const zulfuzz::Target& target : zulfuzz::Targets())
    {
        zulfuzz::Seeds seeds;
        target.seeds(seeds);
        const fs::path folder = fs::path(argv[1]) / target.name;
        std::error_code error;
        // With an error_code this does not throw; a missing folder shows up when the first seed
        // fails to open.
        fs::create_directories(folder, error);
        for (size_t i = 0; i < seeds.size(); ++i)
        {
            const fs::path file = folder / ("seed-" + std::to_string(i));
            // Truncation drops the tail of a longer seed from an earlier run.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(seeds[i].data(), std::streamsize(seeds[i].size()));
            if (!out)
            {
                std::fprintf(stderr, "zul_fuzz_seeds: cannot write %s\n", file.string().c_str());
                return 1;
            }
        }
    }
    return 0;
}
