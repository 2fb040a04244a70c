// The HUD of the normal view at 1920x1080: the screen frame composed from
// 640x480 art by stretched 8-bit blits, beside SDL_BlitScaled of the same
// pieces between 8-bit surfaces; then a whole HUD frame (frame, both MFD
// button strips and screens, status lines) in UI scale mode 3. Prints the
// blit ratio (SDL time / ours; goal >= 0.8) and the frame time.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "source/enhanced/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hudFlags.h"
#include "source/tarvo/neural/screenFrame.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"

namespace
{
constexpr int kW = 1920, kH = 1080, kArtW = 640, kArtH = 480;
constexpr float kScale = 2.f;

std::vector<u8> g_art((size_t)kArtW*kArtH), g_window((size_t)kW*kH);
GfxBitmap g_art_bm;
GfxCanvas g_window_canvas;

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int y = 0; y < kArtH; ++y)
        for (int x = 0; x < kArtW; ++x)
            g_art[(size_t)(y * kArtW + x)] = (u8)(1 + (x ^ y) % 200);
    gfx_init(nullptr);
    bitmap_init(&g_art_bm, g_art.data(), GFX_BMT_FLAT8, 0, kArtW, kArtH);
    canvas_init(&g_window_canvas, g_window.data(), GFX_BMT_FLAT8, kW, kW, kH);
    vdUICoords::SetWindowSize(kW, kH);
    vdUICoords::Refresh();
    for (int a = 1; a <= 9; ++a)
        vdUICoords::SetAnchor(a, kScale, kScale,
                              a == 7 ? (int)(kW / 2 - 38 * kScale)
                                     : (a == 1 ? (int)(kW / 2 - 152 * kScale) : 0),
                              (a == 4 || a == 5) ? (int)(47 * kScale) : 0);
}

// The frame's pieces as (source, destination) rectangles for SDL.
struct Piece
{
    SDL_Rect src, dst;
};
std::vector<Piece> Pieces()
{
    const int A = kArtW, B = kArtH, c = A / 2;
    auto place = [](int anchor, int sx, int sy, int w, int h)
    {
        const vdUIAnchor& a = vdUICoords::Anchor(anchor);
        SDL_Rect d;
        d.w = (int)(w * a.scaleX);
        d.h = (int)(h * a.scaleY);
        d.x = a.fromRight ? kW - a.x - d.w : a.x;
        d.y = a.fromBottom ? kH - a.y - d.h : a.y;
        return Piece{{sx, sy, w, h}, d};
    };
    return {
        place(6, 0, 0, 282, 69),        place(7, c - 38, 0, 92, 59),          place(9, A - 268, 0, 268, 57),
        place(2, 0, B - 166, 168, 166), place(3, A - 174, B - 166, 174, 166), place(4, 0, 47, 56, 267),
        place(5, A - 61, 47, 61, 267),  place(1, c - 152, B - 166, 306, 166)};
}

double g_ours_ns = 0, g_sdl_ns = 0, g_frame_ns = 0;

void BM_FrameBlits(benchmark::State& state)
{
    Setup();
    canvas_select(&g_window_canvas);
    for (auto _ : state)
    {
        screen_frame_compose(&g_window_canvas, &g_art_bm);
        benchmark::DoNotOptimize(g_window.data());
    }
}

void BM_SdlBlitScaled(benchmark::State& state)
{
    Setup();
    SDL_Surface* art =
        SDL_CreateRGBSurfaceWithFormatFrom(g_art.data(), kArtW, kArtH, 8, kArtW, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* win = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {(u8)i, (u8)i, (u8)i, 255};
    SDL_SetPaletteColors(art->format->palette, colours, 0, 256);
    SDL_SetPaletteColors(win->format->palette, colours, 0, 256);
    const std::vector<Piece> pieces = Pieces();
    for (auto _ : state)
    {
        SDL_FillRect(win, nullptr, 0);
        for (Piece p : pieces)
            SDL_BlitScaled(art, &p.src, win, &p.dst);
        benchmark::DoNotOptimize(win->pixels);
    }
    SDL_FreeSurface(win);
    SDL_FreeSurface(art);
}

std::vector<u8> g_mfd_pixels[2], g_strip_pixels[2], g_overlay_pixels;

// A panel: its background and a line of text-sized boxes.
void Panel(MfdRecord*, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    mfd_current_canvas->colour = 162;
    ui_fill_rect(0, 0, 74, 58);
    mfd_current_canvas->colour = 2;
    for (int i = 0; i < 6; ++i)
        ui_fill_rect(4, 4 + 8 * i, 60, 9 + 8 * i);
    canvas_pop();
}

void BM_HudFrame(benchmark::State& state)
{
    Setup();
    ui_scale_reset();
    for (int row = 0; row < 2; ++row)
    {
        ui_scale_register_mode(row, 320, 400);
        ui_scale_register_mode(row, 640, 400);
        ui_scale_register_mode(row, 640, 480);
    }
    ui_scale_mode = 3;
    std::memset(&player_state, 0, sizeof player_state);
    player_state.mfd_saved_slot[0] = player_state.mfd_saved_slot[1] = MFD_NOTHING_SAVED;
    for (u8 f = 0; f <= MFD_GEAR_FUNC; ++f)
        mfd_install_function(f, &Panel, nullptr, nullptr, nullptr);
    mfd_init_state();
    mfd_fill_start_slots();
    for (int m = 0; m < 2; ++m)
    {
        g_mfd_pixels[m].assign(296 * 280, 0);
        g_strip_pixels[m].assign(12 * 134, 0);
        canvas_init(&mfd_canvas[m], g_mfd_pixels[m].data(), GFX_BMT_FLAT8, 296, 296, 280);
        canvas_init(&mfd_button_canvas[m], g_strip_pixels[m].data(), GFX_BMT_FLAT8, 12, 12, 134);
    }
    mfd_canvases_made = 1;
    g_overlay_pixels.assign(536 * 259, 0);
    canvas_init(&hud_overlay_canvas, g_overlay_pixels.data(), GFX_BMT_FLAT8, 536, 536, 259);
    player_state.hud_flags = 0x1 | 0x2 | 0x8;
    for (auto _ : state)
    {
        canvas_select(&g_window_canvas);
        screen_frame_compose(&g_window_canvas, &g_art_bm);
        for (u8 m = 0; m < 2; ++m)
        {
            canvas_push(&mfd_button_canvas[m]);
            for (u8 b = 0; b < 5; ++b)
                mfd_draw_slot_button(m, b);
            canvas_pop();
            mfd_refresh(m);
        }
        mfd_update_frame();
        hud_draw_overlay_text();
        benchmark::DoNotOptimize(g_window.data());
    }
    mfd_canvases_made = 0;
}

BENCHMARK(BM_FrameBlits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlBlitScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond);

class Collect : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
        {
            const double ns = r.GetAdjustedRealTime() * 1e6; // ms unit
            if (r.benchmark_name() == "BM_FrameBlits")
                g_ours_ns = ns;
            else if (r.benchmark_name() == "BM_SdlBlitScaled")
                g_sdl_ns = ns;
            else if (r.benchmark_name() == "BM_HudFrame")
                g_frame_ns = ns;
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_ours_ns > 0 && g_sdl_ns > 0)
        std::printf("frame blits / SDL_BlitScaled = %.2fx\n", g_sdl_ns / g_ours_ns);
    if (g_frame_ns > 0)
        std::printf("HUD frame at 1920x1080 = %.3f ms\n", g_frame_ns / 1e6);
    benchmark::Shutdown();
    return 0;
}
