// The map view of a fully mapped 64 x 64 level (open floors with steps,
// walls, diagonal tiles and zone fills) drawn at zooms 1-5 into a 640 x 480
// canvas, beside cairo drawing the same edges, fills and scan circles on an
// aliased A8 surface, batched by colour; both must draw the same map first.
// Prints the speed ratio over all zooms (cairo's time / ours) and each zoom's.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/tileWalker.h"

namespace
{
constexpr int kW = 640, kH = 480;
std::vector<u8> g_pixels((size_t)kW* kH);
GfxCanvas g_canvas;

struct Seg
{
    int colour;
    double x0, y0, x1, y1;
};
struct Scene
{
    std::vector<Seg> lines;
    std::vector<Seg> rects;
    std::map<int, std::vector<Seg>> linesByColour, rectsByColour;
    double cx = 0, cy = 0, r0 = 0, r1 = 0;
};
Scene g_scenes[6];

void Level()
{
    std::memset(level_tiles, 0, sizeof level_tiles);
    level_map.header[4] = 3;
    init_slope_tables(3);
    for (int y = 1; y < 63; ++y)
        for (int x = 1; x < 63; ++x)
        {
            MapTile* t = level_tile(x, y);
            const bool wall = (x % 9 == 0 && y % 5 != 0) || (y % 11 == 0 && x % 7 != 0);
            t->kind = wall ? 0 : ((x * 7 + y * 3) % 17 == 0 ? (u8)(2 + (x + y) % 4) : 1);
            t->floor = (u8)(((x / 3) + (y / 4)) % 3 * 2);
            if ((x + y) % 13 == 0)
                t->bytes[1] = 230;
        }
    for (MapTile& t : level_tiles)
        t.bytes[3] |= 0x80;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gfx_init(nullptr);
    canvas_init(&g_canvas, g_pixels.data(), GFX_BMT_FLAT8, kW, kW, kH);
    canvas_select(&g_canvas);
    std::memset(&player_state, 0, sizeof player_state);
    reset_object_store();
    Level();
    const ObjID p = create_object(MAKE_TRIPLE(14, 0, 0));
    const ObjLoc l = {0x2080, 0x2080, 16, 0, 0, 0};
    move_object_to(p, &l, false);
    player_state.player_obj = (u16)p;
    amap_view_init(3, 2);

    // The same picture as primitives, for cairo: every drawn edge, fill and
    // the two scan circles, in canvas coordinates.
    for (int z = 1; z <= 5; ++z)
    {
        Scene& s = g_scenes[z];
        const double ts = 1 << z;
        auto X = [&](double tx) { return (tx - 32.5) * ts + kW / 2; };
        auto Y = [&](double ty) { return kH / 2 - (ty - 32.5) * ts; };
        for (int ty = 0; ty < 64; ++ty)
            for (int tx = 0; tx < 64; ++tx)
            {
                if (X(tx + 1) < 0 || X(tx) > kW || Y(ty) < 0 || Y(ty + 1) > kH)
                    continue;
                const MapTile* t = level_tile(tx, ty);
                if (t->kind && t->bytes[1] >= 224)
                    s.rects.push_back({152, X(tx), Y(ty + 1), X(tx + 1), Y(ty)});
                const double c[4][2] = {
                    {X(tx), Y(ty + 1)}, {X(tx + 1), Y(ty + 1)}, {X(tx + 1), Y(ty)}, {X(tx), Y(ty)}};
                for (int side = 0; side < 4; ++side)
                    if (const int cls = amap_tile_edge(1 << side, side, t, tx, ty))
                        s.lines.push_back({88 + 2 * cls, c[side][0], c[side][1], c[(side + 1) & 3][0],
                                           c[(side + 1) & 3][1]});
                if (amap_tile_edge(256, 0, t, tx, ty))
                    s.lines.push_back({90, c[0][0], c[0][1], c[2][0], c[2][1]});
            }
        for (const Seg& l : s.lines)
            s.linesByColour[l.colour].push_back(l);
        for (const Seg& r : s.rects)
            s.rectsByColour[r.colour].push_back(r);
        s.cx = X(32.5);
        s.cy = Y(32.5);
        s.r0 = (2048 * 0.89 - 180) * ts / 256;
        s.r1 = (2048 + 180) * ts / 256;
    }
}

void BM_AmapViewDraw(benchmark::State& state)
{
    Setup();
    amap_view* v = amap_view_record(2);
    v->zoom = (u8)state.range(0);
    amap_layers(v) = AMAP_FOLLOW | AMAP_SCAN | AMAP_GRAVITY;
    amap_width(v) = kW;
    amap_height(v) = kH;
    for (auto _ : state)
    {
        std::memset(g_pixels.data(), 0, g_pixels.size());
        amap_view_draw(v);
        benchmark::DoNotOptimize(g_pixels.data());
    }
}

// The scene through cairo: cleared, fills and lines batched by colour, the
// two scan circles.
void DrawCairo(cairo_t* cr, cairo_surface_t* surface, const Scene& s)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    // Batched by colour, as a cairo user draws: one path and one fill or
    // stroke per colour rather than one per segment.
    for (const auto& group : s.rectsByColour)
    {
        cairo_set_source_rgba(cr, 0, 0, 0, group.first / 255.0);
        for (const Seg& r : group.second)
            cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        cairo_fill(cr);
    }
    for (const auto& group : s.linesByColour)
    {
        cairo_set_source_rgba(cr, 0, 0, 0, group.first / 255.0);
        for (const Seg& l : group.second)
        {
            cairo_move_to(cr, l.x0 + 0.5, l.y0 + 0.5);
            cairo_line_to(cr, l.x1 + 0.5, l.y1 + 0.5);
        }
        cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 214 / 255.0);
    cairo_arc(cr, s.cx, s.cy, s.r0, 0, 6.283185307);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 218 / 255.0);
    cairo_arc(cr, s.cx, s.cy, s.r1, 0, 6.283185307);
    cairo_stroke(cr);
    cairo_surface_flush(surface);
}

void BM_Cairo(benchmark::State& state)
{
    Setup();
    const Scene& s = g_scenes[state.range(0)];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state)
    {
        DrawCairo(cr, surface, s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One zoom's picture on each side (our canvas's colour indices, cairo's
// alpha bytes), drawn as the benchmarks draw it.
std::vector<u8> OursPicture(int zoom)
{
    Setup();
    amap_view* v = amap_view_record(2);
    v->zoom = (u8)zoom;
    amap_layers(v) = AMAP_FOLLOW | AMAP_SCAN | AMAP_GRAVITY;
    amap_width(v) = kW;
    amap_height(v) = kH;
    std::memset(g_pixels.data(), 0, g_pixels.size());
    amap_view_draw(v);
    return g_pixels;
}

std::vector<u8> CairoPicture(int zoom)
{
    Setup();
    const Scene& s = g_scenes[zoom];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(surface);
    DrawCairo(cr, surface, s);
    std::vector<u8> out((size_t)kW * kH);
    const int stride = cairo_image_surface_get_stride(surface);
    const u8* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < kH; ++y)
        std::memcpy(&out[(size_t)y * kW], data + (size_t)y * stride, kW);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

BENCHMARK(BM_AmapViewDraw)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    zulbench::StartBenchmarks(argc, argv);
    // Both sides must draw the same map: the same colours in the same places,
    // but for the pixels where the two rasterisers step differently (line
    // ends, circles: 10 to 20% of the set pixels here).
    const bool wrong = zulbench::WrongSide("automap");
    for (int z = 1; z <= 5; ++z)
    {
        std::vector<u8> cairo = CairoPicture(z);
        // Every byte: unset ones become set, so no share of them can agree.
        if (wrong)
            for (u8& c : cairo)
                c ^= 0xFF;
        zulbench::RequireMostlySame(("automap zoom " + std::to_string(z)).c_str(), OursPicture(z), cairo,
                                    0.75);
    }
    zulbench::RunTable();
    for (int z = 1; z <= 5; ++z)
    {
        const std::string zoom = "/" + std::to_string(z);
        zulbench::PrintPair({"automap.zoom" + std::to_string(z), "BM_AmapViewDraw" + zoom, "BM_Cairo" + zoom,
                             zulbench::Sense::Speed},
                            5);
    }
    // The whole: every zoom's picture on each side per round.
    auto allZooms = [](const char* name)
    {
        double s = 0;
        for (int z = 1; z <= 5; ++z)
            s += zulbench::RunRegistered(std::string(name) + "/" + std::to_string(z), Clock::ThreadCpu);
        return s;
    };
    zulbench::Print("automap.cairo",
                    zulbench::Interleave(
                        [&] { return allZooms("BM_AmapViewDraw"); }, [&] { return allZooms("BM_Cairo"); },
                        [](double ours, double cairo) { return cairo / ours; }, Clock::ThreadCpu),
                    "zooms 1-5, cairo batched by colour");
    benchmark::Shutdown();
    return 0;
}
