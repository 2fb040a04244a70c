// Reads every entry of a 64 MiB package of mixed stored and deflated files,
// once through zulPakFileLocal and once through libzip, and prints the
// throughput of both and their ratio, after checking that both read the
// same bytes (RequireSameFiles).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/platformAppBase.h"

namespace
{
// The engine calls into this app object for its messages. Plain output is dropped so it can't mix
// with the printed results, while warnings and errors go to stderr.
class QuietApp : public zulPlatformAppBase
{
public:
    void Printf(const char*, ...) override {}
    void Warning(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
    [[noreturn]] void Error(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        // Error is declared noreturn, so it has to end the process. Code 3 tells an engine error
        // apart from code 2, which GetPackage uses when the package can't be written.
        std::exit(3);
    }
};

// The names stay in writing order and both sides read in that order. totalBytes counts content
// before compression.
struct Package
{
    std::string path;
    std::vector<std::string> names;
    u64 totalBytes = 0;
};

// 64 MiB of content: files of 64 KiB to 1 MiB, alternately noise (stored)
// and text-like data (deflated).
const Package& GetPackage()
{
    // Built on the first call and then reused, since the library may run a benchmark function
    // several times while it settles on an iteration count. A non-empty path marks it as built.
    static Package p;
    if (!p.path.empty())
        return p;
    p.path = (std::filesystem::temp_directory_path() / "zul_bench_zpf.zpf").string();
    zpfpack::ZipWriter w;
    unsigned seed = 12345;
    const char* words[] = {"vertex ", "shader ", "texture ", "level ", "object ", "sound ", "\n", "0.25 "};
    for (int i = 0; p.totalBytes < (64u << 20); ++i)
    {
        // The size cycles through 64, 128, 256, 512 and 1024 KiB, 1984 KiB per five files. After
        // 33 cycles the total is 65472 KiB, so one more 64 KiB file, i = 165, brings it to exactly
        // 64 MiB in 166 files.
        size_t size = size_t(64 << 10) << (i % 5);
        std::string data;
        data.reserve(size);
        bool noise = i % 2 == 0;
        while (data.size() < size)
        {
            // A fixed seed gives the same content on each run. Bytes and words are taken from the
            // high bits because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            if (noise)
                data.push_back(char(seed >> 23));
            else
                data += words[(seed >> 20) % 8];
        }
        // The last word may run past the size, so the text is cut back. Noise grows by single
        // bytes and already fits.
        data.resize(size);
        std::string name =
            "data/" + std::to_string(i % 7) + "/file" + std::to_string(i) + (noise ? ".bin" : ".txt");
        w.Add(name, data, noise ? zpfpack::kStored : zpfpack::kDeflated);
        p.names.push_back(name);
        p.totalBytes += size;
    }
    if (!w.WriteFile(p.path))
        std::exit(2);
    return p;
}

void BM_ZulPakFile(benchmark::State& state)
{
    const Package& p = GetPackage();
    // Static because cApp keeps pointing at it after this function returns.
    static QuietApp app;
    zulPlatform::cApp = &app;
    zulPakFileLocal fs;
    fs.Init();
    fs.LoadZipFile(p.path.c_str(), ZPF_KIND_ADDON, false);
    for (auto _ : state)
    {
        for (const std::string& name : p.names)
        {
            void* data = nullptr;
            i64 n = fs.ReadFile(name.c_str(), &data, zulTag_Static);
            if (n < 0)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(data);
            // Freed inside the timed loop, as on the libzip side, so both timings include
            // releasing the buffer.
            ZUL_FREE(data);
        }
    }
    fs.Shutdown();
    // Throughput is in unpacked bytes, so stored and deflated entries count alike.
    state.SetBytesProcessed(i64(state.iterations()) * i64(p.totalBytes));
}

void BM_Libzip(benchmark::State& state)
{
    const Package& p = GetPackage();
    int error = 0;
    zip_t* archive = zip_open(p.path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
    {
        state.SkipWithError("zip_open failed");
        return;
    }
    for (auto _ : state)
    {
        for (const std::string& name : p.names)
        {
            // Looked up by name and read into a fresh buffer, as the engine does.
            zip_stat_t st;
            // Each entry is looked up by name twice, here and in zip_stat, and both lookups are
            // timed.
            zip_file_t* f = zip_fopen(archive, name.c_str(), ZIP_FL_NOCASE);
            if (!f || zip_stat(archive, name.c_str(), ZIP_FL_NOCASE, &st) != 0)
            {
                state.SkipWithError("zip_fopen failed");
                break;
            }
            // The extra byte holds the terminating zero and keeps the allocation non-empty for an
            // empty entry.
            char* data = static_cast<char*>(std::malloc(st.size + 1));
            zip_int64_t n = zip_fread(f, data, st.size);
            if (n != zip_int64_t(st.size))
                state.SkipWithError("zip_fread failed");
            data[st.size] = 0;
            benchmark::DoNotOptimize(data);
            std::free(data);
            zip_fclose(f);
        }
    }
    zip_close(archive);
    state.SetBytesProcessed(i64(state.iterations()) * i64(p.totalBytes));
}

// Before any timing, every entry read once through each side, outside the
// timed runs: the same bytes, or the program ends with exit code 1. The
// wrong reference reads each entry's next one.
void RequireSameFiles()
{
    const Package& p = GetPackage();
    const bool wrong = zulbench::WrongSide("zpf.libzip");
    std::vector<u8> ours, reference;
    ours.reserve(p.totalBytes);
    reference.reserve(p.totalBytes);
    static QuietApp app;
    zulPlatform::cApp = &app;
    zulPakFileLocal fs;
    fs.Init();
    fs.LoadZipFile(p.path.c_str(), ZPF_KIND_ADDON, false);
    for (const std::string& name : p.names)
    {
        void* data = nullptr;
        const i64 n = fs.ReadFile(name.c_str(), &data, zulTag_Static);
        // A failed read adds nothing, so the joined bytes come out shorter instead of the failure
        // being passed over.
        if (n > 0)
            ours.insert(ours.end(), static_cast<u8*>(data), static_cast<u8*>(data) + n);
        ZUL_FREE(data);
    }
    fs.Shutdown();
    int error = 0;
    zip_t* archive = zip_open(p.path.c_str(), ZIP_RDONLY, &error);
    for (size_t i = 0; archive && i < p.names.size(); ++i)
    {
        // The last index wraps to the first entry. The wrong side therefore has the same total
        // length but starts with file1's text where ours starts with file0's noise.
        const std::string& name = p.names[wrong ? (i + 1) % p.names.size() : i];
        zip_stat_t st;
        zip_file_t* f = zip_fopen(archive, name.c_str(), ZIP_FL_NOCASE);
        if (!f)
            continue;
        if (zip_stat(archive, name.c_str(), ZIP_FL_NOCASE, &st) == 0)
        {
            std::vector<u8> data(st.size);
            const zip_int64_t n = zip_fread(f, data.data(), st.size);
            if (n > 0)
                reference.insert(reference.end(), data.begin(), data.begin() + n);
        }
        zip_fclose(f);
    }
    if (archive)
        zip_close(archive);
    // Entries are joined without separators, so the comparison relies on both loops following
    // p.names.
    zulbench::RequireSameBytes("zpf.libzip", ours, reference);
}

BENCHMARK(BM_ZulPakFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libzip)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    // Runs before the table so that no timing is printed for sides that disagree. PrintPair needs
    // the finished runs, and its names must match the registered functions.
    RequireSameFiles();
    zulbench::RunTable();
    zulbench::PrintPair({"zpf.libzip", "BM_ZulPakFile", "BM_Libzip", Sense::Speed});
    // The package is deleted last because each benchmark run opens it again by path.
    std::filesystem::remove(GetPackage().path);
    benchmark::Shutdown();
    return 0;
}
