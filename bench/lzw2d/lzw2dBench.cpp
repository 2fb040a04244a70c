// LZW expansion of a 16 MiB resource beside zlib's inflate of the same data,
// and the flat polygon filler and texture mappers beside memset of the same
// number of pixels. Prints the ratios after the runs, once the sides made the
// same output (RequireSameOutput).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/lzw.h"

namespace
{
// All sizes handed to the LZW calls are cast to i32, so this value, and the stream buffer at one
// and a half times it, must stay below 2 GiB.
const size_t kData = 16u << 20;
const int kW = 640, kH = 480;

// Resource-like data: text runs, bitmap rows with gradients and runs, noise.
const std::vector<u8>& raw_data()
{
    // Filled on the first call and shared by both compressors and the output check, so they all
    // work on the same bytes.
    static std::vector<u8> data;
    if (data.empty())
    {
        // The fixed seed, with plain remainders instead of library distributions, gives the same
        // bytes in every run.
        std::mt19937 rng(7);
        const char* words[] = {"door ", "panel ", "energy ", "level ", "access ", "the ", "of ", "reactor\n"};
        data.reserve(kData);
        while (data.size() < kData)
        {
            // One chunk of a random kind a turn: 200 words (600 to 1600 bytes), a 1024-byte
            // gradient or 256 bytes that are mostly 0. The gradient can't wrap: x / 7 ends at 146
            // and the noise adds at most 3.
            int kind = (int)(rng() % 3);
            if (kind == 0)
                for (int k = 0; k < 200; k++)
                {
                    const char* w = words[rng() % 8];
                    data.insert(data.end(), w, w + std::strlen(w));
                }
            else if (kind == 1)
                for (int x = 0; x < 1024; x++)
                    data.push_back((u8)((x / 7) + (rng() % 16 == 0 ? rng() % 4 : 0)));
            else
                for (int k = 0; k < 256; k++)
                    data.push_back((u8)(rng() % 4 == 0 ? rng() : 0));
        }
        // The last chunk may run past the end by up to 1599 bytes; cut it, since the expanders are
        // held to exactly kData bytes.
        data.resize(kData);
    }
    return data;
}

const std::vector<u8>& lzw_stream()
{
    static std::vector<u8> s;
    if (s.empty())
    {
        const auto& d = raw_data();
        // LZW can make noise longer than it was, hence the spare half: 24 MiB of room for 16 MiB
        // of input.
        s.resize(d.size() + d.size() / 2);
        i32 n = lzw_compress(d.data(), (i32)d.size(), s.data(), (i32)s.size());
        // A result of 0 or less leaves the stream empty, and the next call would then compress
        // again.
        s.resize(n > 0 ? (size_t)n : 0);
    }
    return s;
}

const std::vector<u8>& deflate_stream()
{
    static std::vector<u8> s;
    if (s.empty())
    {
        const auto& d = raw_data();
        // len goes in as the room in the buffer, zlib's worst case for this input, and comes back
        // as the stream's real length, to which s is then cut.
        uLongf len = compressBound(d.size());
        s.resize(len);
        compress2(s.data(), &len, d.data(), d.size(), 6);
        s.resize(len);
    }
    return s;
}

void BM_LzwExpand(benchmark::State& state)
{
    const auto& s = lzw_stream();
    // Allocated once outside the loop, so the timing holds the expansion and not the allocation.
    std::vector<u8> out(kData);
    for (auto _ : state)
    {
        i32 n = lzw_expand_buffer(s.data(), (i32)s.size(), out.data(), (i32)out.size());
        if (n != (i32)kData)
            state.SkipWithError("lzw round trip failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the expanded bytes, not the stream's, so the rate compares with inflate's although
    // the two streams differ in length.
    state.SetBytesProcessed((int64_t)state.iterations() * kData);
    state.counters["stream_MiB"] = s.size() / 1048576.0;
}

void BM_Inflate(benchmark::State& state)
{
    const auto& s = deflate_stream();
    std::vector<u8> out(kData);
    for (auto _ : state)
    {
        // Set anew each pass, because uncompress overwrites it with the number of bytes it wrote.
        uLongf len = out.size();
        if (uncompress(out.data(), &len, s.data(), s.size()) != Z_OK || len != kData)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kData);
    state.counters["stream_MiB"] = s.size() / 1048576.0;
}

// The canvas and the texture bitmap are set up over the two vectors' storage, so neither vector
// may be resized once the constructor has run.
struct Scene
{
    std::vector<u8> pixels;
    GfxCanvas canvas;
    std::vector<u8> texture;
    GfxBitmap tex;
    Scene() : pixels((size_t)kW * kH), texture(256 * 256)
    {
        gfx_tables_init();
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, kW, kW, kH);
        canvas_select(&canvas);
        // Values run from 1 to 250. The k / 256 term shifts each row by one more step: k = 256
        // gives 7937 % 250 + 1 = 188.
        for (size_t k = 0; k < texture.size(); k++)
            texture[k] = (u8)(1 + (k * 31 + k / 256) % 250);
        bitmap_init(&tex, texture.data(), GFX_BMT_FLAT8, 0, 256, 256);
    }
};

Scene& scene()
{
    static Scene s;
    // Selected on every call, since the fillers and mappers get no canvas argument and draw into
    // the selected one.
    canvas_select(&s.canvas);
    return s;
}

// The whole canvas as one quad, texture coordinates spanning the texture.
void quad(GfxPolyVertex v[4], fix w_top, fix w_bottom)
{
    // Corners go round from the top left, in 16.16 fixed point: 640 becomes 41943040. Texture
    // coordinates stop at 255, the last texel of a 256-wide row.
    v[0] = {0, 0, 0, 0, w_top, 0};
    v[1] = {kW << 16, 0, 255 << 16, 0, w_top, 0};
    v[2] = {kW << 16, kH << 16, 255 << 16, 255 << 16, w_bottom, 0};
    v[3] = {0, kH << 16, 0, 255 << 16, w_bottom, 0};
}

// fill must suit the entry: it picks the function type the table entry is called through, and
// whether the first argument is colour 7 or the texture.
void run_entry(benchmark::State& state, int entry, bool fill, fix w_top, fix w_bottom)
{
    Scene& s = scene();
    GfxPolyVertex v[4];
    GfxPolyVertex* p[4] = {&v[0], &v[1], &v[2], &v[3]};
    for (auto _ : state)
    {
        // The callee gets writable vertices, so they are rebuilt each pass and every call starts
        // from the same quad.
        quad(v, w_top, w_bottom);
        if (fill)
            GFX_ENTRY(entry, GfxPolyFn)(7, 4, p);
        else
            GFX_ENTRY(entry, GfxTmapFn)(&s.tex, 4, p);
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kW * kH);
}

void BM_Memset(benchmark::State& state)
{
    Scene& s = scene();
    u8 c = 0;
    for (auto _ : state)
    {
        // The value changes each pass and wraps from 255 to 0, so successive fills are not
        // identical.
        std::memset(s.pixels.data(), c++, s.pixels.size());
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kW * kH);
}
void BM_FlatPolygon(benchmark::State& state)
{
    run_entry(state, CANVAS_OP_POLY_FLAT, true, 0, 0);
}
void BM_LinearMap(benchmark::State& state)
{
    // The output check draws with this same entry and offset; change both together, or the entry
    // timed is not the one checked.
    run_entry(state, CANVAS_OP_LINEAR_MAP + 4, false, 0, 0);
}
void BM_FloorMap(benchmark::State& state)
{
    // w goes from 1.0 at the top to 1.5 at the bottom, and is equal at both ends of a row.
    run_entry(state, CANVAS_OP_FLOOR_MAP, false, 0x10000, 0x18000);
}
void BM_WallMap(benchmark::State& state)
{
    run_entry(state, CANVAS_OP_WALL_MAP, false, 0x10000, 0x10000);
}

// Before any timing, each side once, outside the timed runs, or the program
// ends with exit code 1: both expanders must give the resource's bytes, and
// every filler and mapper must cover the whole canvas, as memset does (the
// fill's colour and the texture hold no 0, so a pixel left 0 was not drawn).
// The wrong references inflate into a buffer a byte short and memset half
// the canvas.
void RequireSameOutput()
{
    const auto& d = raw_data();
    std::vector<u8> lzw(kData), inflated(kData);
    const i32 n =
        lzw_expand_buffer(lzw_stream().data(), (i32)lzw_stream().size(), lzw.data(), (i32)lzw.size());
    // Cut to the length reported, so a short or failed expansion shows up as a difference in size.
    lzw.resize(n > 0 ? (size_t)n : 0);
    const bool shortInflate = zulbench::WrongSide("lzw2d.lzw_inflate");
    // With one byte too few uncompress returns Z_BUF_ERROR, len becomes 0 and the comparison with
    // inflate meets an empty buffer.
    uLongf len = inflated.size() - (shortInflate ? 1 : 0);
    if (uncompress(inflated.data(), &len, deflate_stream().data(), deflate_stream().size()) != Z_OK)
        len = 0;
    inflated.resize(len);
    zulbench::RequireSameBytes("lzw2d.lzw_inflate (LZW / the resource)", lzw, d);
    zulbench::RequireSameBytes("lzw2d.lzw_inflate (LZW / inflate)", lzw, inflated);

    Scene& s = scene();
    auto drawn = [&]
    { return (size_t)std::count_if(s.pixels.begin(), s.pixels.end(), [](u8 v) { return v; }); };
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    std::memset(s.pixels.data(), 1, s.pixels.size() / (zulbench::WrongSide("lzw2d.flat_memset") ? 2 : 1));
    // Normally 640 * 480 = 307200, or 153600 with the wrong reference; all four entries below are
    // held to this one count.
    const size_t reference = drawn();
    const struct
    {
        const char* what;
        int entry;
        bool fill;
        fix top, bottom;
    } entries[] = {{"lzw2d.flat_memset", CANVAS_OP_POLY_FLAT, true, 0, 0},
                   {"lzw2d.linear_memset", CANVAS_OP_LINEAR_MAP + 4, false, 0, 0},
                   {"lzw2d.floor_memset", CANVAS_OP_FLOOR_MAP, false, 0x10000, 0x18000},
                   {"lzw2d.wall_memset", CANVAS_OP_WALL_MAP, false, 0x10000, 0x10000}};
    for (const auto& e : entries)
    {
        // Without this the pixels of the memset or of the previous entry would be counted as drawn
        // by this one.
        std::fill(s.pixels.begin(), s.pixels.end(), 0);
        GfxPolyVertex v[4];
        GfxPolyVertex* p[4] = {&v[0], &v[1], &v[2], &v[3]};
        quad(v, e.top, e.bottom);
        if (e.fill)
            GFX_ENTRY(e.entry, GfxPolyFn)(7, 4, p);
        else
            GFX_ENTRY(e.entry, GfxTmapFn)(&s.tex, 4, p);
        const size_t ours = drawn();
        std::printf("%s: ours drew %zu pixels, memset %zu\n", e.what, ours, reference);
        if (ours != reference)
            zulbench::RefuseOutput(e.what, "the sides drew different numbers of pixels");
    }
}

// The pairs in main refer to these benchmarks by function name, as strings, so a rename has to be
// made there too.
BENCHMARK(BM_LzwExpand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatPolygon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallMap)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    // Runs whatever the arguments select, and builds the resource, both streams and the scene
    // before the first benchmark asks for them.
    RequireSameOutput();
    // Same amount of output on both sides: the rate ratio is the speed ratio.
    return zulbench::BenchmarkMain(argc, argv,
                                   {{"lzw2d.lzw_inflate", "BM_LzwExpand", "BM_Inflate", Sense::Speed},
                                    {"lzw2d.flat_memset", "BM_FlatPolygon", "BM_Memset", Sense::Speed},
                                    {"lzw2d.linear_memset", "BM_LinearMap", "BM_Memset", Sense::Speed},
                                    {"lzw2d.floor_memset", "BM_FloorMap", "BM_Memset", Sense::Speed},
                                    {"lzw2d.wall_memset", "BM_WallMap", "BM_Memset", Sense::Speed}});
}
