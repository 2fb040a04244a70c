// The game's code page 437 <-> UTF-8 conversions over 16 MiB of text, side by
// side with iconv doing the same work ("CP437" to and from "UTF-8"). Prints
// the rate ratios after the runs (above 1: ours is faster), once both sides
// made the same text (RequireSameText).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/host/vdText.h"

namespace
{
const size_t kText = 16u << 20;

// Mostly printable ASCII with some accented and box-drawing characters, as
// game texts are. 0x7F is left out: iconv's table has no U+2302.
const std::string& CpText()
{
    static std::string text = []
    {
        std::string t(kText, ' ');
        u32 seed = 12345;
        for (size_t i = 0; i < kText; i++)
        {
            seed = seed * 1103515245u + 12345u;
            const u32 r = (seed >> 16) & 0x7FFF;
            t[i] = (char)(r % 5 == 0 ? 0x80 + r % 128 : 0x20 + r % 0x5F);
        }
        return t;
    }();
    return text;
}

const std::string& Utf8Text()
{
    static std::string text = []
    {
        std::vector<char> out(kText * 3 + 1);
        vd_cp_to_utf8(out.data(), CpText().c_str(), (i32)out.size());
        return std::string(out.data());
    }();
    return text;
}

void Iconv(benchmark::State& state, const char* to, const char* from, const std::string& in, size_t outSize)
{
    std::vector<char> out(outSize);
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1)
        {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}

void BM_CpToUtf8(benchmark::State& state)
{
    const std::string& in = CpText();
    std::vector<char> out(kText * 3 + 1);
    for (auto _ : state)
    {
        vd_cp_to_utf8(out.data(), in.c_str(), (i32)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}

void BM_IconvCpToUtf8(benchmark::State& state)
{
    Iconv(state, "UTF-8", "CP437", CpText(), kText * 3 + 1);
}

void BM_Utf8ToCp(benchmark::State& state)
{
    const std::string& in = Utf8Text();
    std::vector<char> out(kText + 1);
    for (auto _ : state)
    {
        vd_utf8_to_cp(out.data(), in.c_str(), (i32)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}

void BM_IconvUtf8ToCp(benchmark::State& state)
{
    Iconv(state, "CP437", "UTF-8", Utf8Text(), kText + 1);
}

// One conversion through iconv: the text made, or empty when it failed.
std::string IconvOnce(const char* to, const char* from, const std::string& in, size_t outSize)
{
    std::vector<char> out(outSize);
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return {};
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1;
    iconv_close(cd);
    return ok ? std::string(out.data(), out.size() - dstLeft) : std::string();
}

std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}

// Before any timing, each conversion once through both sides, outside the
// timed runs: the same text, or the program ends with exit code 1. The wrong
// reference takes the game's texts for Latin-1.
void RequireSameText()
{
    const char* codePage = zulbench::WrongSide("vdtext") ? "LATIN1" : "CP437";
    std::vector<char> out(kText * 3 + 1);
    vd_cp_to_utf8(out.data(), CpText().c_str(), (i32)out.size());
    zulbench::RequireSameBytes("vdtext.cp_to_utf8", Bytes(out.data()),
                               Bytes(IconvOnce("UTF-8", codePage, CpText(), kText * 3 + 1)));
    vd_utf8_to_cp(out.data(), Utf8Text().c_str(), (i32)out.size());
    zulbench::RequireSameBytes("vdtext.utf8_to_cp", Bytes(out.data()),
                               Bytes(IconvOnce(codePage, "UTF-8", Utf8Text(), kText + 1)));
}

BENCHMARK(BM_CpToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvCpToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToCp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf8ToCp)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    RequireSameText();
    return zulbench::BenchmarkMain(argc, argv,
                                   {{"vdtext.cp_to_utf8", "BM_CpToUtf8", "BM_IconvCpToUtf8", Sense::Speed},
                                    {"vdtext.utf8_to_cp", "BM_Utf8ToCp", "BM_IconvUtf8ToCp", Sense::Speed}});
}
