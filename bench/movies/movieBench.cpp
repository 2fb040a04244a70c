// Frames per second of the resource movie decoder (4x4 block codes into an
// 8-bit canvas) beside libtheora decoding the same 320x200 frames (encoded
// by libtheoraenc, the palette index as luma), and their ratio, once both
// decoded the frames (RequireSameFrames).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/libraries/movie/tw_movie.h"
#include "tools/movwriter/movWriter.h"

namespace
{
constexpr int W = 320, H = 200, kFrames = 48;

std::vector<std::vector<u8>> make_frames()
{
    std::vector<std::vector<u8>> frames;
    for (int f = 0; f < kFrames; f++)
    {
        std::vector<u8> px((size_t)W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
            {
                u8 c = (u8)(16 + ((x / 16 + y / 16) % 4) * 16);
                if (y > 100)
                    c = (u8)(40 + (x + y + f) % 6);
                int cx = 40 + f * 4, cy = 30 + (f * 3) % 60;
                if (x >= cx && x < cx + 48 && y >= cy && y < cy + 48)
                    c = (u8)(200 + ((x - cx) / 6 + (y - cy) / 6) % 3);
                px[(size_t)y * W + x] = c;
            }
        frames.push_back(px);
    }
    return frames;
}

struct Theora
{
    th_info info;
    std::vector<ogg_packet> headers, frames;
    std::vector<std::vector<u8>> storage;

    void Keep(ogg_packet& p, std::vector<ogg_packet>& into)
    {
        storage.emplace_back(p.packet, p.packet + p.bytes);
        p.packet = storage.back().data();
        into.push_back(p);
    }
    explicit Theora(const std::vector<std::vector<u8>>& pictures)
    {
        storage.reserve(pictures.size() + 8);
        th_info_init(&info);
        info.frame_width = W;
        info.frame_height = 208;
        info.pic_width = W;
        info.pic_height = H;
        info.fps_numerator = 10;
        info.fps_denominator = 1;
        info.pixel_fmt = TH_PF_420;
        info.quality = 48;
        th_enc_ctx* enc = th_encode_alloc(&info);
        th_comment tc;
        th_comment_init(&tc);
        ogg_packet p;
        while (th_encode_flushheader(enc, &tc, &p) > 0)
            Keep(p, headers);
        std::vector<u8> y((size_t)W * 208, 0), cb((size_t)W / 2 * 104, 128), cr = cb;
        for (auto& pic : pictures)
        {
            for (int r = 0; r < H; r++)
                std::memcpy(&y[(size_t)r * W], &pic[(size_t)r * W], W);
            th_ycbcr_buffer buf = {
                {W, 208, W, y.data()}, {W / 2, 104, W / 2, cb.data()}, {W / 2, 104, W / 2, cr.data()}};
            th_encode_ycbcr_in(enc, buf);
            while (th_encode_packetout(enc, 0, &p) > 0)
                Keep(p, frames);
        }
        th_encode_free(enc);
        th_comment_clear(&tc);
    }
};

const std::vector<std::vector<u8>>& frames()
{
    static auto f = make_frames();
    return f;
}

void BM_ResourceMovie(benchmark::State& state)
{
    movw::EncodedFrames e = movw::EncodeFrames(frames(), W, H);
    MovieStream m{};
    movie_build_decode_table(&m, (const u8*)e.decodeTable.data(), (i32)e.decodeTable.size());
    movie_set_colour_table((const u8*)e.colourTable.data(), (i32)e.colourTable.size());
    std::vector<u8> canvas((size_t)W * H);
    for (auto _ : state)
        for (auto& f : e.frames)
        {
            movie_decode_frame((const u8*)f.data(), (i32)f.size(), W, H, canvas.data(), W, W, H);
            benchmark::DoNotOptimize(canvas.data());
        }
    if (canvas != frames().back())
        state.SkipWithError("the decoded frame differs from the writer's");
    state.SetItemsProcessed(state.iterations() * e.frames.size());
}
BENCHMARK(BM_ResourceMovie)->Unit(benchmark::kMillisecond);

void BM_Theora(benchmark::State& state)
{
    Theora t(frames());
    for (auto _ : state)
    {
        th_info info;
        th_comment tc;
        th_setup_info* setup = nullptr;
        th_info_init(&info);
        th_comment_init(&tc);
        for (auto& h : t.headers)
            th_decode_headerin(&info, &tc, &setup, &h);
        th_dec_ctx* dec = th_decode_alloc(&info, setup);
        for (auto& p : t.frames)
        {
            ogg_int64_t gp;
            th_decode_packetin(dec, &p, &gp);
            th_ycbcr_buffer out;
            th_decode_ycbcr_out(dec, out);
            benchmark::DoNotOptimize(out[0].data);
        }
        th_decode_free(dec);
        th_setup_free(setup);
        th_comment_clear(&tc);
        th_info_clear(&info);
    }
    state.SetItemsProcessed(state.iterations() * t.frames.size());
}
BENCHMARK(BM_Theora)->Unit(benchmark::kMillisecond);

// Before any timing, every frame decoded once by each side, outside the timed
// runs. Ours must give the writer's frames exactly. libtheora's coding loses
// detail (its quantiser at quality 48), so its luma is compared with the
// frames' palette indices by the mean distance over a frame, and the limit
// comes from what the check must tell apart: a decoder that gave another
// picture of the movie in frame f's place (late, early, or a stale one).
// Mean distance is a metric, so a decoded frame nearer picture f than half
// of the way to the picture nearest f cannot lie nearer that other picture:
// each frame's limit is half the distance from its picture to the nearest
// other one (1.2 at least here: the lower half's stripes move by one step a
// frame; libtheora measured 0.81 at most). The wrong reference loses the
// first frame's packet, as a decoder that skipped the key frame (measured
// 85 apart).
double MeanDistance(const std::vector<u8>& a, const std::vector<u8>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (double)a.size();
}

// Half the distance from each picture to the nearest other picture.
std::vector<double> HalfWayToNearest()
{
    const std::vector<std::vector<u8>>& p = frames();
    std::vector<double> half(p.size(), 1e9);
    for (size_t f = 0; f < p.size(); f++)
        for (size_t g = f + 1; g < p.size(); g++)
        {
            const double d = MeanDistance(p[f], p[g]) / 2;
            half[f] = std::min(half[f], d);
            half[g] = std::min(half[g], d);
        }
    return half;
}

void RequireSameFrames()
{
    const char* what = "movie.theora";
    movw::EncodedFrames e = movw::EncodeFrames(frames(), W, H);
    MovieStream m{};
    movie_build_decode_table(&m, (const u8*)e.decodeTable.data(), (i32)e.decodeTable.size());
    movie_set_colour_table((const u8*)e.colourTable.data(), (i32)e.colourTable.size());
    std::vector<u8> canvas((size_t)W * H);
    if (e.frames.size() != frames().size())
        zulbench::RefuseOutput(what, "the writer made another number of frames");
    for (size_t f = 0; f < e.frames.size(); f++)
    {
        movie_decode_frame((const u8*)e.frames[f].data(), (i32)e.frames[f].size(), W, H, canvas.data(), W, W,
                           H);
        if (canvas != frames()[f])
        {
            const std::string why = "our frame " + std::to_string(f) + " differs from the writer's";
            zulbench::RefuseOutput(what, why.c_str());
        }
    }

    Theora t(frames());
    th_info info;
    th_comment tc;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&tc);
    for (auto& h : t.headers)
        th_decode_headerin(&info, &tc, &setup, &h);
    th_dec_ctx* dec = th_decode_alloc(&info, setup);
    const size_t first = zulbench::WrongSide("movie.theora") ? 1 : 0;
    const std::vector<double> limit = HalfWayToNearest();
    double worst = 0, tightest = 1e9;
    size_t decoded = 0, over = 0;
    std::vector<u8> luma((size_t)W * H);
    for (size_t f = first; f < t.frames.size() && decoded < frames().size(); f++)
    {
        ogg_int64_t gp;
        th_decode_packetin(dec, &t.frames[f], &gp);
        th_ycbcr_buffer out;
        if (th_decode_ycbcr_out(dec, out) != 0)
            continue;
        for (int y = 0; y < H; y++)
            std::memcpy(&luma[(size_t)y * W], out[0].data + (size_t)y * out[0].stride, W);
        const double error = MeanDistance(luma, frames()[decoded]);
        worst = std::max(worst, error);
        tightest = std::min(tightest, limit[decoded]);
        over += error >= limit[decoded];
        decoded++;
    }
    th_decode_free(dec);
    th_setup_free(setup);
    th_comment_clear(&tc);
    th_info_clear(&info);
    std::printf("%s: ours gives the writer's %zu frames; libtheora's luma is %.2f from them at most (frame "
                "mean; each frame's limit half the way to the nearest other picture, %.2f at the least)\n",
                what, e.frames.size(), worst, tightest);
    if (over > 0)
    {
        char why[112];
        std::snprintf(
            why, sizeof why,
            "%zu of libtheora's frames lie as near another picture as their own (%.2f apart at most)", over,
            worst);
        zulbench::RefuseOutput(what, why);
    }
    if (decoded != frames().size())
        zulbench::RefuseOutput(what, "libtheora decoded another number of frames");
}
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    RequireSameFrames();
    std::map<std::string, double> t = zulbench::RunTable();
    if (t["BM_ResourceMovie"] > 0 && t["BM_Theora"] > 0)
        std::printf("resource movie %.0f frames/s, libtheora %.0f frames/s\n",
                    kFrames / t["BM_ResourceMovie"], kFrames / t["BM_Theora"]);
    zulbench::PrintPair({"movie.theora", "BM_ResourceMovie", "BM_Theora", Sense::Speed});
    benchmark::Shutdown();
    return 0;
}
