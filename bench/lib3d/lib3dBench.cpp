// Transforming and projecting 1,000,000 points through the 3D library beside
// a plain float loop doing the same matrix and divide; and a 500-polygon
// object drawn per frame into a 640 x 480 canvas, in frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/3d/polyobj.h"
#include "tools/reswriter/itemAsm.h"

namespace
{
const int kPoints = 1000000;
const int kChunk = 1000;
const int kW = 640, kH = 480;

std::vector<u8> g_pixels((size_t)kW* kH);
GfxCanvas g_canvas;

void setup_view()
{
    static bool ready = false;
    if (!ready)
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        canvas_init(&g_canvas, g_pixels.data(), GFX_BMT_FLAT8, kW, kW, kH);
        lib3d_init();
        ready = true;
    }
    canvas_select(&g_canvas);
    lib3d_begin_view();
    lib3d_zoom = FIX_ONE;
    lib3d_view_pos[0] = lib3d_view_pos[1] = lib3d_view_pos[2] = 0;
    lib3d_matrix_from_angles(0x0400, 0x0800, 0x0200, &lib3d_view_matrix);
    lib3d_finish_view_matrix();
}

// Points spread in front of the eye, as 16.16 and as float.
const std::vector<fix>& points_fix()
{
    static std::vector<fix> v;
    if (v.empty())
    {
        std::mt19937 rng(3);
        v.resize(3 * (size_t)kPoints);
        for (int k = 0; k < kPoints; k++)
        {
            v[3 * k] = (fix)((i32)(rng() % 20000) - 10000) * 16;
            v[3 * k + 1] = (fix)((i32)(rng() % 20000) - 10000) * 16;
            v[3 * k + 2] = (fix)(rng() % 60000 + 2000) * 16;
        }
    }
    return v;
}

void BM_Lib3dTransformProject(benchmark::State& state)
{
    setup_view();
    const std::vector<fix>& v = points_fix();
    Point3d* slots[kChunk];
    i64 sum = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < kPoints; c += kChunk)
        {
            lib3d_begin_view();
            lib3d_transform_points(kChunk, slots, &v[3 * (size_t)c]);
            sum += slots[kChunk - 1]->sx;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed((int64_t)state.iterations() * kPoints);
}

void BM_FloatTransformProject(benchmark::State& state)
{
    setup_view();
    const std::vector<fix>& v = points_fix();
    std::vector<float> f(v.size());
    for (size_t k = 0; k < v.size(); k++)
        f[k] = (float)v[k] / 65536.f;
    float m[9], pos[3];
    for (int k = 0; k < 9; k++)
        m[k] = (float)lib3d_view_matrix.m[k] / 65536.f;
    for (int k = 0; k < 3; k++)
        pos[k] = (float)lib3d_view_pos[k] / 65536.f;
    float sx = (float)lib3d_scale_x / 65536.f, sy = (float)lib3d_scale_y / 65536.f;
    float cx = (float)lib3d_centre_x / 65536.f, cy = (float)lib3d_centre_y / 65536.f;
    std::vector<float> out(2 * (size_t)kPoints);
    for (auto _ : state)
    {
        for (int k = 0; k < kPoints; k++)
        {
            float dx = f[3 * k] - pos[0], dy = f[3 * k + 1] - pos[1], dz = f[3 * k + 2] - pos[2];
            float x = dx * m[0] + dy * m[3] + dz * m[6];
            float y = dx * m[1] + dy * m[4] + dz * m[7];
            float z = dx * m[2] + dy * m[5] + dz * m[8];
            if (z > 0.f)
            {
                out[2 * k] = cx + x * sx / z;
                out[2 * k + 1] = cy - y * sy / z;
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed((int64_t)state.iterations() * kPoints);
}

// Before any timing, every point through both sides once, outside the timed
// runs. The sides differ by their roundings only, so each point's spots may
// lie apart by what those roundings allow at that point, worked out from
// its own coordinates:
// - ours sums a view coordinate's three 16.16 products exactly and drops
//   the bits under 1/65536 once, and its projection drops those of the
//   pixel once: a view coordinate off by under e = 1/65536, the pixel by
//   under e more;
// - the float side (its inputs are exact in float, 2.5 M at most) rounds
//   each of its three products and two sums by half a unit in the 24th
//   bit of a value no larger than the sum of the products' sizes S: off
//   by at most 5 * S / 2^24;
// - an error of ex in x and ez in z moves the projected x by at most
//   scale * (ex / z + |x| * ez / z^2) (and likewise y).
// Every point the float side puts in front of the eye and on the canvas
// by more than that from its edges must land on ours too, and on the same
// spot within that, or the program ends with exit code 1. The wrong
// reference turns the view the other way (the matrix transposed).
const double kFixUnit = 1.0 / 65536, kFloatUnit = 1.0 / 16777216;

void RequireSameProjection()
{
    const char* what = "lib3d.transform";
    setup_view();
    const std::vector<fix>& v = points_fix();
    float m[9], pos[3];
    const bool wrong = zulbench::WrongSide("lib3d.transform");
    for (int k = 0; k < 9; k++)
        m[k] = (float)lib3d_view_matrix.m[wrong ? (k % 3) * 3 + k / 3 : k] / 65536.f;
    for (int k = 0; k < 3; k++)
        pos[k] = (float)lib3d_view_pos[k] / 65536.f;
    const float sx = (float)lib3d_scale_x / 65536.f, sy = (float)lib3d_scale_y / 65536.f;
    const float cx = (float)lib3d_centre_x / 65536.f, cy = (float)lib3d_centre_y / 65536.f;
    Point3d* slots[kChunk];
    size_t onCanvas = 0, missing = 0, apart = 0;
    double worst = 0, worstBound = 0;
    for (int c = 0; c < kPoints; c += kChunk)
    {
        lib3d_begin_view();
        lib3d_transform_points(kChunk, slots, &v[3 * (size_t)c]);
        for (int j = 0; j < kChunk; j++)
        {
            const int k = c + j;
            const float f[3] = {(float)v[3 * k] / 65536.f, (float)v[3 * k + 1] / 65536.f,
                                (float)v[3 * k + 2] / 65536.f};
            const float dx = f[0] - pos[0], dy = f[1] - pos[1], dz = f[2] - pos[2];
            const float x = dx * m[0] + dy * m[3] + dz * m[6];
            const float y = dx * m[1] + dy * m[4] + dz * m[7];
            const float z = dx * m[2] + dy * m[5] + dz * m[8];
            // Each view coordinate's bound: ours' truncation and the float
            // side's roundings.
            double error[3];
            for (int a = 0; a < 3; a++)
                error[a] = kFixUnit +
                           5 * kFloatUnit *
                               (std::fabs(dx * m[a]) + std::fabs(dy * m[3 + a]) + std::fabs(dz * m[6 + a]));
            if (z <= error[2])
                continue; // at the eye's plane: either side may call it behind
            const double rx = cx + x * sx / z, ry = cy - y * sy / z;
            const double zLow = z - error[2];
            const double boundX = sx * (error[0] / zLow + std::fabs(x) * error[2] / (zLow * zLow)) + kFixUnit;
            const double boundY = sy * (error[1] / zLow + std::fabs(y) * error[2] / (zLow * zLow)) + kFixUnit;
            if (rx < boundX || rx > kW - boundX || ry < boundY || ry > kH - boundY)
                continue; // off the canvas, or too near its edge to tell
            onCanvas++;
            const Point3d* p = slots[j];
            const bool ours = p && (p->flags & LIB3D_PF_PROJECTED) && !(p->codes & LIB3D_CC_BEHIND);
            if (!ours)
            {
                missing++;
                continue;
            }
            const double ox = p->sx / 65536.0, oy = p->sy / 65536.0;
            worst = std::max({worst, std::fabs(ox - rx), std::fabs(oy - ry)});
            worstBound = std::max({worstBound, boundX, boundY});
            apart += std::fabs(ox - rx) > boundX || std::fabs(oy - ry) > boundY;
        }
    }
    std::printf(
        "%s: %zu of %d points land on the canvas; %zu of them missing on ours, %zu apart by more than "
        "their roundings allow; %.4f pixels apart at most (bounds up to %.4f)\n",
        what, onCanvas, kPoints, missing, apart, worst, worstBound);
    if (onCanvas == 0)
        zulbench::RefuseOutput(what, "no point lands on the canvas");
    if (missing)
        zulbench::RefuseOutput(what, "points on the reference's canvas are not on ours");
    if (apart)
        zulbench::RefuseOutput(what, "the sides put points on different spots");
}

// A 500-triangle sheet (a 17 x 17 grid of points, slightly bent) facing
// the eye and covering nearly the whole canvas.
const std::string& object_bytes()
{
    static std::string bytes;
    if (bytes.empty())
    {
        std::string text = "define_points 0";
        char buf[96];
        for (int r = 0; r < 17; r++)
            for (int c = 0; c < 17; c++)
            {
                std::snprintf(buf, sizeof(buf), "  %.3f %.3f %.3f", (c - 8) * 0.5, (8 - r) * 0.4,
                              3.2 + ((r + c) % 3) * 0.1);
                text += buf;
            }
        text += "\n";
        int tris = 0;
        for (int r = 0; r < 16 && tris < 500; r++)
            for (int c = 0; c < 16 && tris < 500; c++)
            {
                int a = r * 17 + c, b = a + 1, d = a + 17, e = d + 1;
                std::snprintf(buf, sizeof(buf), "set_color %d\npoly %d %d %d\n", 1 + tris % 200, a, e, b);
                text += buf;
                tris++;
                if (tris < 500)
                {
                    std::snprintf(buf, sizeof(buf), "set_color %d\npoly %d %d %d\n", 1 + tris % 200, a, d, e);
                    text += buf;
                    tris++;
                }
            }
        text += "end\n";
        std::string error;
        if (!resw::AssemblePolyObj(text, bytes, error))
            std::fprintf(stderr, "object: %s\n", error.c_str());
    }
    return bytes;
}

void BM_PolyObject500(benchmark::State& state)
{
    const std::string& bytes = object_bytes();
    for (auto _ : state)
    {
        setup_view();
        lib3d_matrix_from_angles(0, 0, 0, &lib3d_view_matrix);
        lib3d_finish_view_matrix();
        lib3d_object_pos[0] = lib3d_object_pos[1] = lib3d_object_pos[2] = 0;
        lib3d_start_object(0, 0x100, 0);
        if (!lib3d_draw_polyobj((const u8*)bytes.data(), (i32)bytes.size(), 0))
        {
            state.SkipWithError("the object was refused");
            break;
        }
        lib3d_pop_frame();
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    int covered = 0;
    for (u8 p : g_pixels)
        covered += p != 0;
    state.counters["pixels"] = covered;
}

BENCHMARK(BM_Lib3dTransformProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatTransformProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyObject500)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    RequireSameProjection();
    std::map<std::string, double> t = zulbench::RunTable();
    zulbench::PrintPair(
        {"lib3d.transform", "BM_Lib3dTransformProject", "BM_FloatTransformProject", Sense::Cost});
    if (t["BM_PolyObject500"] > 0)
        std::printf("%-24s 640x480 frames per second %.0f\n", "BM_PolyObject500",
                    1.0 / t["BM_PolyObject500"]);
    benchmark::Shutdown();
    return 0;
}
