// The HUD of the normal view at 1920x1080: the screen frame composed from
// 640x480 art by stretched 8-bit blits, beside SDL's nearest stretch of the
// same pieces, gap fills and notch between 8-bit surfaces (SDL_SoftStretch:
// SDL_BlitScaled refuses indexed surfaces, so it would draw nothing); then a whole HUD frame (frame, both MFD
// button strips and screens, status lines) in UI scale mode 3. Prints the
// blit ratio (SDL time / ours) and the frame time; ends with an error before
// any timing when the two sides do not draw the same pixels.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/screenFrame.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/viewOverlay.h"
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

// The frame's work as SDL calls: the same stretched pieces, the same gap
// fills and the notch, as screen_frame_compose does them for 640x480 art
// (whose row gaps and side columns are plain fills).
struct Piece
{
    SDL_Rect src, dst;
};
struct FrameWork
{
    std::vector<Piece> blits;
    std::vector<SDL_Rect> fills;
    u8 fillColour;
};
FrameWork Work()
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
    auto span = [](int x0, int y0, int x1, int y1) { return SDL_Rect{x0, y0, x1 - x0, y1 - y0}; };
    FrameWork f;
    const Piece p1 = place(6, 0, 0, 282, 69), p2 = place(7, c - 38, 0, 92, 59),
                p4 = place(9, A - 268, 0, 268, 57);
    const Piece p6 = place(2, 0, B - 166, 168, 166), p7 = place(3, A - 174, B - 166, 174, 166);
    const Piece s4 = place(4, 0, 47, 56, 267), s5 = place(5, A - 61, 47, 61, 267);
    const Piece p10 = place(1, c - 152, B - 166, 306, 166);
    f.blits = {p1, p2, p4, p6, p7, s4, s5, p10};
    // The notch over the bottom-left piece.
    const vdUIAnchor& a2 = vdUICoords::Anchor(2);
    const vdUIAnchor& a4 = vdUICoords::Anchor(4);
    const int nw = (int)(33 * a2.scaleX), nh = (int)(60 * a2.scaleY);
    f.blits.push_back({{50, B - 226, 33, 60}, {a4.x + (int)(50 * a4.scaleX), p6.dst.y - nh, nw, nh}});
    // Row gaps between the pieces, then the side columns under the edges.
    const Piece g6 = place(6, 0, 0, 0, 56), g9 = place(9, 0, 0, 0, 56);
    const Piece g2 = place(2, 0, 0, 0, 166), g3 = place(3, 0, 0, 0, 166);
    f.fills = {span(p1.dst.x + p1.dst.w, g6.dst.y, p2.dst.x, g6.dst.y + g6.dst.h),
               span(p2.dst.x + p2.dst.w, g9.dst.y, p4.dst.x, g9.dst.y + g9.dst.h),
               span(p6.dst.x + p6.dst.w, g2.dst.y, p10.dst.x, g2.dst.y + g2.dst.h),
               span(p10.dst.x + p10.dst.w, g3.dst.y, p7.dst.x, g3.dst.y + g3.dst.h),
               span(s4.dst.x, s4.dst.y + s4.dst.h, s4.dst.x + s4.dst.w, p6.dst.y),
               span(s5.dst.x, s5.dst.y + s5.dst.h, s5.dst.x + s5.dst.w, p7.dst.y)};
    f.fillColour = g_art[2 * kArtW + 2];
    return f;
}

void BM_FrameBlits(benchmark::State& state)
{
    Setup();
    // A fresh canvas: the HUD frame benchmark leaves its own drawing state.
    canvas_init(&g_window_canvas, g_window.data(), GFX_BMT_FLAT8, kW, kW, kH);
    canvas_select(&g_window_canvas);
    for (auto _ : state)
    {
        screen_frame_compose(&g_window_canvas, &g_art_bm);
        benchmark::DoNotOptimize(g_window.data());
    }
}

// SDL's surfaces over our art and window memory, grey palettes on both.
struct SdlSide
{
    SDL_Surface* art = nullptr;
    SDL_Surface* win = nullptr;
    FrameWork work;
    SdlSide()
    {
        art =
            SDL_CreateRGBSurfaceWithFormatFrom(g_art.data(), kArtW, kArtH, 8, kArtW, SDL_PIXELFORMAT_INDEX8);
        // The same window memory as ours: how the kernel happened to back
        // one buffer (huge pages or not) must not decide the ratio.
        win = SDL_CreateRGBSurfaceWithFormatFrom(g_window.data(), kW, kH, 8, kW, SDL_PIXELFORMAT_INDEX8);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {(u8)i, (u8)i, (u8)i, 255};
        SDL_SetPaletteColors(art->format->palette, colours, 0, 256);
        SDL_SetPaletteColors(win->format->palette, colours, 0, 256);
        work = Work();
    }
    ~SdlSide()
    {
        SDL_FreeSurface(win);
        SDL_FreeSurface(art);
    }
    // The frame; the number of blits SDL refused.
    int Draw()
    {
        int failed = 0;
        SDL_FillRect(win, nullptr, 0);
        for (const SDL_Rect& r : work.fills)
            if (r.w > 0 && r.h > 0)
                SDL_FillRect(win, &r, work.fillColour);
        for (Piece p : work.blits)
            failed += SDL_SoftStretch(art, &p.src, win, &p.dst) != 0;
        return failed;
    }
};

void BM_SdlSoftStretch(benchmark::State& state)
{
    Setup();
    SdlSide sdl;
    int failed = 0;
    for (auto _ : state)
    {
        failed += sdl.Draw();
        benchmark::DoNotOptimize(sdl.win->pixels);
    }
    if (failed)
        state.SkipWithError(SDL_GetError());
}

// Pixels drawn in the window: the art and the fills are never colour 0.
size_t DrawnPixels()
{
    size_t n = 0;
    for (u8 p : g_window)
        n += p != 0;
    return n;
}

// The two sides compared only when they draw the same frame: every pixel
// alike, and some drawn (two sides drawing nothing agree too).
void RequireSameWork()
{
    Setup();
    SdlSide sdl;
    std::fill(g_window.begin(), g_window.end(), 0);
    const int refused = sdl.Draw();
    const size_t sdlDrawn = DrawnPixels();
    std::vector<u8> sdlPixels = g_window;
    if (zulbench::WrongSide("hudframe"))
        sdlPixels[sdlPixels.size() / 2] ^= 0xFF;
    std::fill(g_window.begin(), g_window.end(), 0);
    canvas_init(&g_window_canvas, g_window.data(), GFX_BMT_FLAT8, kW, kW, kH);
    canvas_select(&g_window_canvas);
    screen_frame_compose(&g_window_canvas, &g_art_bm);
    const size_t oursDrawn = DrawnPixels();
    size_t differ = 0;
    for (size_t i = 0; i < g_window.size(); ++i)
        differ += g_window[i] != sdlPixels[i];
    std::printf("pixels drawn: ours %zu, SDL %zu (%d blits refused); %zu pixels differ in colour\n",
                oursDrawn, sdlDrawn, refused, differ);
    if (refused || oursDrawn == 0 || oursDrawn != sdlDrawn || differ)
        zulbench::RefuseOutput("hudframe", "the pieces drawn differ, or nothing was drawn");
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
BENCHMARK(BM_SdlSoftStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    zulbench::StartBenchmarks(argc, argv);
    RequireSameWork();
    std::map<std::string, double> t = zulbench::RunTable();
    zulbench::PrintPair({"hudframe.blits", "BM_FrameBlits", "BM_SdlSoftStretch", zulbench::Sense::Speed});
    if (t["BM_HudFrame"] > 0)
        std::printf("HUD frame at 1920x1080 = %.3f ms\n", t["BM_HudFrame"] * 1e3);
    benchmark::Shutdown();
    return 0;
}
