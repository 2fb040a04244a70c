// The map view of a fully mapped 64 x 64 level (open floors with steps,
// walls, diagonal tiles and zone fills) drawn at zooms 1-5 into a 640 x 480
// canvas, beside cairo drawing the same edges, fills (half tiles as
// triangles), the player's arrow and the scan circles on an aliased A8
// surface, batched by colour; both must draw the same map first.
// Prints the speed ratio over all zooms (cairo's time / ours) and each zoom's.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/fixedpoint/fix.h"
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
struct Tri
{
    int colour;
    double p[6];
};
struct Scene
{
    std::vector<Seg> lines;
    std::vector<Seg> rects;
    std::vector<Tri> triangles;
    std::map<int, std::vector<Seg>> linesByColour, rectsByColour;
    std::map<int, std::vector<Tri>> trianglesByColour;
    double cx = 0, cy = 0, r0 = 0, r1 = 0, aspect = 1;
};
Scene g_scenes[6];

// The corner where a half tile's two closed sides meet, or -1 (the view's
// rule for which half is solid).
int ClosedCorner(int kind)
{
    if (kind < 2 || kind > 5)
        return -1;
    for (int side = 0; side < 4; side++)
        if (tile_side_codes[kind][side] == SIDE_CLOSED &&
            tile_side_codes[kind][(side + 1) & 3] == SIDE_CLOSED)
            return (side + 1) & 3;
    return -1;
}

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

    // The same picture as primitives, for cairo: every drawn edge, fill,
    // the player's arrow and the two scan circles, in canvas coordinates.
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
                const double c[4][2] = {
                    {X(tx), Y(ty + 1)}, {X(tx + 1), Y(ty + 1)}, {X(tx + 1), Y(ty)}, {X(tx), Y(ty)}};
                // A half tile's fill is the triangle away from its closed
                // corner, its diagonal that triangle's long side.
                const int k = ClosedCorner(t->kind);
                if (t->kind && t->bytes[1] >= 224)
                {
                    if (k < 0)
                        s.rects.push_back({152, X(tx), Y(ty + 1), X(tx + 1), Y(ty)});
                    else
                        s.triangles.push_back({152,
                                               {c[(k + 1) & 3][0], c[(k + 1) & 3][1], c[(k + 2) & 3][0],
                                                c[(k + 2) & 3][1], c[(k + 3) & 3][0], c[(k + 3) & 3][1]}});
                }
                for (int side = 0; side < 4; ++side)
                    if (const int cls = amap_tile_edge(1 << side, side, t, tx, ty))
                        s.lines.push_back({88 + 2 * cls, c[side][0], c[side][1], c[(side + 1) & 3][0],
                                           c[(side + 1) & 3][1]});
                if (const int cls = amap_tile_edge(256, 0, t, tx, ty))
                    if (k >= 0)
                        s.lines.push_back({88 + 2 * cls, c[(k + 1) & 3][0], c[(k + 1) & 3][1],
                                           c[(k + 3) & 3][0], c[(k + 3) & 3][1]});
            }
        // The player's arrow (heading 0: pointing up the map), its corners
        // as the view places them.
        {
            const double px = X(32.5), py = Y(32.5);
            auto at = [&](int a, double dist, double* sx, double* sy)
            {
                fix sn, cs;
                fix_sincos((FixAngle)(u16)a, &sn, &cs);
                *sx = px + std::floor(cs / 65536.0 * dist);
                *sy = py + std::floor(sn / 65536.0 * dist);
            };
            double tx, ty, lx, ly, rx, ry;
            at(0xC000, 0.6875 * ts, &tx, &ty);
            at(0xC000 + 0x5800, 0.25 * ts, &lx, &ly);
            at(0xC000 - 0x5800, 0.25 * ts, &rx, &ry);
            s.lines.push_back({51, tx, ty, lx, ly});
            s.lines.push_back({51, lx, ly, px, py});
            s.lines.push_back({51, px, py, rx, ry});
            s.lines.push_back({51, rx, ry, tx, ty});
        }
        for (const Seg& l : s.lines)
            s.linesByColour[l.colour].push_back(l);
        for (const Seg& r : s.rects)
            s.rectsByColour[r.colour].push_back(r);
        for (const Tri& t : s.triangles)
        {
            s.trianglesByColour[t.colour].push_back(t);
            s.rectsByColour[t.colour];
        }
        s.cx = X(32.5);
        s.cy = Y(32.5);
        // The scan circles round the reveal radius the view was set up
        // with, in whole pixels as the view rounds them; the canvas's
        // ellipse takes its radius in 320-wide screen units and scales it
        // to the screen's width (twice on this 640-wide one), its height
        // by the pixel aspect.
        const int radius = amap_reveal_radius(amap_view_record(2));
        auto across = [](int r) { return (int)((((long long)gfx_screen_w * 65536 / 320) * r) >> 16); };
        s.r0 = across(((radius * 89 / 100 - 180) << z) >> 8);
        s.r1 = across(((radius + 180) << z) >> 8);
        s.aspect = gfx_aspect / 65536.0;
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
    // A colour's half-tile triangles join its rectangles' path (every fill
    // colour has a rectangle group, empty or not).
    for (const auto& group : s.rectsByColour)
    {
        cairo_set_source_rgba(cr, 0, 0, 0, group.first / 255.0);
        for (const Seg& r : group.second)
            cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        const auto triangles = s.trianglesByColour.find(group.first);
        if (triangles != s.trianglesByColour.end())
            for (const Tri& t : triangles->second)
            {
                cairo_move_to(cr, t.p[0], t.p[1]);
                cairo_line_to(cr, t.p[2], t.p[3]);
                cairo_line_to(cr, t.p[4], t.p[5]);
                cairo_close_path(cr);
            }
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
    for (int ring = 0; ring < 2; ring++)
    {
        cairo_set_source_rgba(cr, 0, 0, 0, (ring ? 218 : 214) / 255.0);
        cairo_save(cr);
        cairo_translate(cr, s.cx + 0.5, s.cy + 0.5);
        cairo_scale(cr, 1, 1 / s.aspect);
        cairo_arc(cr, 0, 0, ring ? s.r1 : s.r0, 0, 6.283185307);
        cairo_restore(cr);
        cairo_stroke(cr);
    }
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

// Where the two pictures of a zoom differ, as a PPM file in the folder
// ZUL_BENCH_PICTURES, when set: grey where both set the same colour, red where
// only ours set a pixel, green where only cairo did, yellow where both set
// another colour.
void KeepDifference(int zoom, const std::vector<u8>& ours, const std::vector<u8>& cairo)
{
    const char* folder = std::getenv("ZUL_BENCH_PICTURES");
    if (!folder || !*folder)
        return;
    const std::string path = std::string(folder) + "/automap-zoom" + std::to_string(zoom) + ".ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (size_t i = 0; i < ours.size(); i++)
    {
        const bool a = ours[i] != 0, b = cairo[i] != 0;
        const u8 rgb[3] = {(u8)(a && b && ours[i] == cairo[i] ? 128
                                : a                           ? 255
                                                              : 0),
                           (u8)(a && b && ours[i] == cairo[i] ? 128
                                : b                           ? 255
                                                              : 0),
                           (u8)(a && b && ours[i] == cairo[i] ? 128 : 0)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    for (int side = 0; side < 2; side++)
        if (FILE* g = std::fopen((std::string(folder) + "/automap-zoom" + std::to_string(zoom) +
                                  (side ? "-cairo.pgm" : "-ours.pgm"))
                                     .c_str(),
                                 "wb"))
        {
            std::fprintf(g, "P5\n%d %d\n255\n", kW, kH);
            std::fwrite((side ? cairo : ours).data(), 1, ours.size(), g);
            std::fclose(g);
        }
}

// The places where the two rasterisers of one drawing may set different
// colours, each for a rule of its own:
// - a line's end pixels (and their neighbours, for a slanted line's last
//   step): ours draws both end pixels, cairo's butt-capped stroke stops at
//   the end point's pixel edge and leaves the last pixel out; where lines of
//   two colours meet in a corner, the later drawn wins, ours in tile order,
//   cairo's by colour;
// - the scan circles, within one pixel of the radius: ours steps the
//   midpoint ellipse, cairo covers the pixels whose centres lie in the
//   stroked ring, and the two choose the other pixel where the circle runs
//   between two;
// - a pixel cairo sets in a colour ours has within one pixel of it:
//   cairo's aliased rasteriser, stroking a path that holds a slanted
//   segment, fills the single pixel between two of its strokes two pixels
//   apart (the two sides of a one-tile wall at zoom 1, a diagonal and the
//   side it runs into, one row before they meet), over whatever the fills
//   put there.
// Anywhere else the two pictures must agree exactly (measured: at zoom 1,
// 553 pixels at ends and circles and 455 widened of 7758 set; at zoom 5, 20
// and 21 of 29622). The first two are single pixels at known points, and a
// pixel ours set that cairo left clear is excused only there, so a side
// drawing something the other does not (a missing arrow, a circle of
// another radius, a fill of another shape, a line a pixel off) shows.
void RequireSameMap(int zoom, const std::vector<u8>& ours, const std::vector<u8>& cairo)
{
    const std::string what = "automap zoom " + std::to_string(zoom);
    const Scene& s = g_scenes[zoom];
    std::vector<u8> excused((size_t)kW * kH, 0);
    auto mark = [&](double x, double y, int reach)
    {
        const int cx = (int)std::floor(x), cy = (int)std::floor(y);
        for (int v = cy - reach; v <= cy + reach; v++)
            for (int u = cx - reach; u <= cx + reach; u++)
                if (u >= 0 && u < kW && v >= 0 && v < kH)
                    excused[(size_t)v * kW + u] = 1;
    };
    for (const Seg& l : s.lines)
    {
        const int reach = l.x0 == l.x1 || l.y0 == l.y1 ? 0 : 1;
        mark(l.x0, l.y0, reach);
        mark(l.x1, l.y1, reach);
    }
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
        {
            const double dx = x - s.cx, dy = (y - s.cy) * s.aspect, d = std::sqrt(dx * dx + dy * dy);
            if (std::fabs(d - s.r0) <= 1 || std::fabs(d - s.r1) <= 1)
                excused[(size_t)y * kW + x] = 1;
        }
    size_t set = 0, atEnds = 0, widened = 0, apart = 0, oursSet = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
        {
            const size_t i = (size_t)y * kW + x;
            oursSet += ours[i] != 0;
            set += ours[i] || cairo[i];
            if (ours[i] == cairo[i])
                continue;
            bool near = false;
            if (cairo[i])
                for (int v = std::max(0, y - 1); v <= std::min(kH - 1, y + 1); v++)
                    for (int u = std::max(0, x - 1); u <= std::min(kW - 1, x + 1); u++)
                        near = near || ours[(size_t)v * kW + u] == cairo[i];
            if (excused[i])
                atEnds++;
            else if (near)
                widened++;
            else
                apart++;
        }
    std::printf("%s: of %zu set pixels, %zu differ at a line's end or on a circle, %zu where cairo widened a "
                "stroke, %zu elsewhere\n",
                what.c_str(), set, atEnds, widened, apart);
    if (oursSet == 0)
        zulbench::RefuseOutput(what.c_str(), "our side set nothing");
    if (apart > 0)
    {
        char why[96];
        std::snprintf(why, sizeof why, "%zu pixels differ away from line ends, circles and strokes", apart);
        zulbench::RefuseOutput(what.c_str(), why);
    }
}

BENCHMARK(BM_AmapViewDraw)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    zulbench::StartBenchmarks(argc, argv);
    // Both sides must draw the same map: the same colour on every pixel but
    // those the rules below name; a differing pixel anywhere else refuses.
    const bool wrong = zulbench::WrongSide("automap");
    for (int z = 1; z <= 5; ++z)
    {
        std::vector<u8> cairo = CairoPicture(z);
        // Every byte: unset ones become set, so every pixel away from the
        // drawing differs.
        if (wrong)
            for (u8& c : cairo)
                c ^= 0xFF;
        const std::vector<u8> ours = OursPicture(z);
        KeepDifference(z, ours, cairo);
        RequireSameMap(z, ours, cairo);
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
