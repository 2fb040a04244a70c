// The screen-slice composite on the "opengl" back end (and, built with
// VD_COMPOSITE_D3D11, on "d3d11" under Wine, or with VD_COMPOSITE_VULKAN on
// "vulkan": all must give the one picture):
// a palette made by code, canvases drawn with the 2D library, a scrolled main
// view, an MFD, the cursor and a YCbCr movie frame, rendered into a
// window-sized target and read back against the picture the placement rules
// give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#if defined(VD_COMPOSITE_D3D11)
#include "tests/zulEngine/source/rhi/d3d11/windows/d3d11TestEnv.h"
namespace backEndTest = zuld3dtest;
#elif defined(VD_COMPOSITE_VULKAN)
#include "tests/source/enhanced/vk/vkCompositeEnv.h"
namespace backEndTest = zulvkcomposite;
#else
#include "tests/zulEngine/source/rhi/opengl/glTestEnv.h"
namespace backEndTest = zulgltest;
#endif
#include "tests/support/stateReset.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Lets a test choose which thread counts as the game thread. A default thread id matches no
// running thread, so InGameThread is false everywhere until OnGameThread sets the field.
class ThreadEngine : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override {}
    bool InGameThread() override { return std::this_thread::get_id() == gameThread; }
    std::thread::id gameThread;
};

// Palette indices the canvases use.
enum : u8
{
    kMainTop = 30,
    kMainBottom = 40,
    kMfdLeft = 20,
    kMfdRight = 10,
    kCursor = 50,
};
// The movie frame's one YCbCr colour and its BT.601 studio-range RGB.
const u8 kMovieYCbCr[4] = {126, 128, 200, 0};
// Studio range takes 16 off Y and 128 off Cb and Cr: 126 gives 110, 128 gives 0 (so the Cb terms
// drop out) and 200 gives 72. The result is about 243, 69.5 and 128.
const float kMovieRgb[3] = {1.164f * 110 + 1.596f * 72, 1.164f * 110 - 0.813f * 72, 1.164f * 110};

// The scale goes into both ui_xscale and ui_yscale. With commands set, the frame is issued from a
// second thread and executed afterwards on the test's own.
struct Case
{
    int w, h, scale;
    bool commands;
};

std::string Name(const Case& c)
{
    std::ostringstream s;
    s << c.w << "x" << c.h << " scale " << c.scale << (c.commands ? " game-thread commands" : " direct");
    return s.str();
}

class CompositeGL : public ::testing::TestWithParam<Case>
{
protected:
    // The engine pointer is swapped only after the environment has proved to be up. The tables,
    // slices and render state are shared by the whole process, so each test starts by resetting
    // them.
    void SetUp() override
    {
        backEndTest::Env& env = backEndTest::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        m_oldEngine = zul::cEngine;
        zul::cEngine = &engine;
        gfx_reset();
        gfx_tables_init();
        vdUICoords::ResetTables();
        slices.Reset();
        vd::cRenderState->Reset();
    }
    void TearDown() override
    {
        // Commands still queued by a test that stopped early are dropped before the textures they
        // may use are released.
        zul::cRenderCommands->SetEnabled(false);
        zul::cRenderCommands->DiscardAll();
        // The textures go while the window does (static objects outlive it).
        slices.Reset();
        slices.ReleaseTextures();
        vd::cPalette->ReleaseTextures();
        Cvar_Find("ui_xscale")->SetInt(0);
        Cvar_Find("ui_yscale")->SetInt(0);
        vdUICoords::ResetTables();
        // The engine member dies with the fixture, so the global pointer must not be left on it.
        zul::cEngine = m_oldEngine;
    }
    // Runs fn on a fresh thread that InGameThread recognises. The id is set and cleared inside
    // that thread, and the join makes the call block, so the caller never runs alongside fn and
    // may use its results at once.
    void OnGameThread(const std::function<void()>& fn)
    {
        std::thread t(
            [&]
            {
                engine.gameThread = std::this_thread::get_id();
                fn();
                engine.gameThread = std::thread::id();
            });
        t.join();
    }
    static void Fill(GfxCanvas& c, u8 colour, i32 x0, i32 y0, i32 x1, i32 y1)
    {
        // The canvas is selected before the fill entry is looked up and called, since the call
        // itself names no canvas. A failed assertion leaves only this function; the test goes on,
        // marked as failed.
        ASSERT_TRUE(canvas_select(&c));
        c.colour = colour;
        GFX_ENTRY(CANVAS_OP_FILL_RECT, GfxRectFn)(x0, y0, x1, y1);
    }

    ThreadEngine engine;
    vdSliceSetLocal& slices = *vd::cSlices;

private:
    zulEngine* m_oldEngine = nullptr;
};

// Palette: a ramp unlike its neighbours in every channel; shade tables that
// darken by light level (colour) and map to greys (black and white).
void MakePalette(std::vector<u8>& shade, std::vector<u8>& grey)
{
    u8 rgb[256 * 3];
    for (int i = 0; i < 256; i++)
    {
        // The products wrap at 256, which sets the colours far apart: index 30 gives 150, 165,
        // 114, index 40 gives 200, 135, 224, and index 20 gives 100, 195, 4.
        rgb[3 * i] = (u8)(i * 5);
        rgb[3 * i + 1] = (u8)(255 - i * 3);
        rgb[3 * i + 2] = (u8)(i * 11 + 40);
    }
    shade.resize(16 * 256);
    grey.resize(16 * 256);
    for (int l = 0; l < 16; l++)
        for (int i = 0; i < 256; i++)
        {
            // Level 15 keeps the index and lower levels scale it down: index 40 at level 3 becomes
            // 40 * 4 / 16 = 10. The grey table ignores the level and clears the low four bits, so
            // 40 becomes 32.
            shade[l * 256 + i] = (u8)(i * (l + 1) / 16);
            grey[l * 256 + i] = (u8)(i & 0xF0);
        }
    vd::cPalette->Init();
    // Raw pointers into the caller's vectors are handed over; both tests keep the vectors until
    // their end.
    vd::cPalette->SetShadeTables(shade.data(), grey.data());
    vd::cPalette->Set(0, 256, rgb);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not. A positive
// margin shrinks it on every side, a negative one grows it.
bool Inside(const vdSliceRect& r, float x, float y, float margin)
{
    return x >= r.x + margin && x < r.x + r.width - margin && y >= r.y + margin &&
           y < r.y + r.height - margin;
}
// True in a band reaching margin pixels to either side of the outline: inside the grown rectangle
// but not inside the shrunk one.
bool NearEdge(const vdSliceRect& r, float x, float y, float margin)
{
    return Inside(r, x, y, -margin) && !Inside(r, x, y, margin);
}

TEST_P(CompositeGL, ReadBackMatchesThePlacementRules)
{
    const Case c = GetParam();
    Cvar_Find("ui_xscale")->SetInt(c.scale);
    Cvar_Find("ui_yscale")->SetInt(c.scale);
    // The window size and the scales must be in place before Refresh, and the slices' size before
    // LayoutHud, as the later PlaceSlice calls give the expected picture from this same layout.
    vdUICoords::SetWindowSize(c.w, c.h);
    vdUICoords::Refresh();
    slices.SetWindowSize(c.w, c.h);
    slices.LayoutHud();
    std::vector<u8> shade, grey;
    MakePalette(shade, grey);

    GfxCanvas mainView{}, mfd{}, cursor{};
    // Canvases and slices are numbered apart: canvas 3 shows in slice 3, canvas 5 in slice 6,
    // canvas 25 in slice 27, and the movie bitmap 31 in slice 33. MarkDirty and UploadBitmap take
    // the first kind of number, Show and PlaceSlice the second.
    slices.CreateCanvas(&mainView, 3, 64, 64, 100);
    slices.CreateCanvas(&mfd, 5, 148, 148, 139);
    slices.CreateCanvas(&cursor, 25, 16, 16, 16);
    std::vector<u8> movie(4 * 32 * 20);
    for (size_t i = 0; i < movie.size(); i++)
        movie[i] = kMovieYCbCr[i % 4];
    GfxBitmap movieBitmap{};
    movieBitmap.bits = movie.data();
    movieBitmap.type = GFX_BMT_FLAT32B;
    movieBitmap.w = 32;
    movieBitmap.h = 20;
    movieBitmap.row = 32 * 4;
    for (int n : {3, 6, 27, 33})
        slices.Show(n);
    // The cursor is placed at half the width and a third of the height, after LayoutHud so that
    // the layout cannot undo it.
    slices.SetPosition(27, (float)c.w / 2, (float)c.h / 3);
    slices.SetScroll(1, 30);

    const i32 W = c.w, H = c.h;
    zulRefCountPtr<zulRHITexture> colour = zulRTCache::GetTexture(W, H, 1, RPF_RGBA8, 2, 1);
    zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(W, H);
    target->SetAttachment(0, colour.Get(), 0, 0);
    zulRenderDraw::BindTargetAndClear(target.Get(), 1.0f, 0.0f, 1.0f, 1.0f);
    zul::cBatchedVertices->OnRestart();

    auto frame = [&]
    {
        // The buffers flip before the drawing, so the fills land in the canvases this frame
        // uploads. Marking, uploading and updating must all come before Composite for the new
        // pixels to show.
        slices.FlipBuffers();
        Fill(mainView, kMainTop, 0, 0, 64, 50);
        Fill(mainView, kMainBottom, 0, 50, 64, 100);
        Fill(mfd, kMfdLeft, 0, 0, 74, 139);
        Fill(mfd, kMfdRight, 74, 0, 148, 139);
        Fill(cursor, kCursor, 0, 0, 16, 16);
        for (int b : {3, 5, 25})
            slices.MarkDirty(b);
        slices.UploadBitmap(31, &movieBitmap);
        slices.UpdateTextures();
        slices.Composite();
    };
    zul::cRenderCommands->SetEnabled(c.commands);
    if (c.commands)
    {
        // The frame is issued on the game thread and has ended when OnGameThread returns; only
        // then does this thread, the one using the graphics context, execute the commands of that
        // frame index.
        OnGameThread(frame);
        zul::cRenderCommands->Execute(zul::cRenderCommands->GetFrameIndex());
    }
    else
        frame();
    zul::cRenderCommands->SetEnabled(false);
    zul::cRenderCommands->FlushCommands();

    std::vector<u8> pixels((size_t)W * H * 4);
    target->ReadAttachment(0, pixels.data());
    zulRHI::cState->UnbindRenderTarget();

    // The expected picture: later slices in the draw order cover earlier
    // ones (movie, main view, MFD, cursor); outside them the clear colour.
    const vdSliceRect movieRect = slices.PlaceSlice(33), mainRect = slices.PlaceSlice(3),
                      mfdRect = slices.PlaceSlice(6), cursorRect = slices.PlaceSlice(27);
    const vdSliceRect area = slices.ScreenArea();
    const float offset = (float)slices.ScrollOffset();
    ASSERT_GT(offset, 0.f) << "the main view scrolls";
    ASSERT_GT(mainRect.height, 0.f);
    const vdPaletteBlock& palette = vd::cPalette->RenderBlock();
    auto paletteColour = [&](u8 index, float out[4])
    {
        // The palette word is read byte by byte in memory order, so byte 0 is compared with the
        // red channel of the RGBA8 picture read back.
        const u32 v = palette.gamma[index];
        const u8* b = reinterpret_cast<const u8*>(&v);
        for (int k = 0; k < 4; k++)
            out[k] = b[k];
    };
    // Grows with the window, as the slices do: 4.4 pixels at a height of 480 and 7.4 at 1080.
    const float margin = 2.f + (float)H / 200.f;
    int checked = 0, wrong = 0;
    std::ostringstream report;
    for (int gy = 0; gy < 96; gy++)
        for (int gx = 0; gx < 128; gx++)
        {
            // Samples the centres of a 128 by 96 grid; at 640 x 480 they start at 2.5, 2.5 and lie
            // 5 pixels apart.
            const float x = (gx + 0.5f) * W / 128.f, y = (gy + 0.5f) * H / 96.f;
            float want[4] = {0, 0, 0, 0};
            bool skip = false;
            for (const vdSliceRect* r : {&movieRect, &mainRect, &mfdRect, &cursorRect})
                skip |= NearEdge(*r, x, y, margin);
            // Asked from the topmost slice down, so the first rectangle that holds the point
            // decides its colour.
            if (Inside(cursorRect, x, y, 0))
                paletteColour(kCursor, want);
            else if (Inside(mfdRect, x, y, 0))
            {
                // The two fills of the MFD canvas meet at column 74 of 148, which is the middle of
                // the slice at any scale.
                const float half = mfdRect.x + mfdRect.width * 74.f / 148.f;
                skip |= std::fabs(x - half) < margin;
                paletteColour(x < half ? kMfdLeft : kMfdRight, want);
            }
            else if (Inside(mainRect, x, y, 0))
            {
                // The view wraps: screen row y shows image row y - offset.
                const float h = area.height;
                // Adding h before fmod keeps the row from going negative above the seam: with h
                // 480, offset 30 and y 10 below the top, the row is 460, near the image's end.
                const float row = std::fmod(y - area.y - offset + h, h);
                const float split = mainRect.height / 2;
                // Filtering mixes the two colours at the split and where the last row meets the
                // first, so points near either are left out.
                skip |= std::fabs(row - split) < margin || row < margin || row > h - margin;
                paletteColour(row < split ? kMainTop : kMainBottom, want);
            }
            else if (Inside(movieRect, x, y, 0))
            {
                for (int k = 0; k < 3; k++)
                    want[k] = std::fmin(255.f, std::fmax(0.f, kMovieRgb[k]));
                want[3] = 255;
            }
            if (skip)
                continue;
            checked++;
            const u8* got = &pixels[((size_t)(int)y * W + (int)x) * 4];
            // Colour only: the composite writes zero alpha (its blend keeps none).
            for (int k = 0; k < 3; k++)
                if (std::fabs(got[k] - want[k]) > 4.f)
                {
                    // A point counts once however many channels differ, because of the break
                    // below, and only the first eight are written out.
                    if (wrong++ < 8)
                        report << " (" << (int)x << "," << (int)y << ") channel " << k << " got "
                               << (int)got[k] << " want " << want[k] << ";";
                    break;
                }
        }
    // Guards against an empty success: margins that swallowed nearly the whole grid would leave
    // nothing to be wrong.
    EXPECT_GT(checked, 1000) << Name(c);
    EXPECT_EQ(wrong, 0) << Name(c) << report.str();
}

// Both ways of issuing the frame run at the smallest case (640 x 480, scale 0) and the largest
// (1920 x 1080, scale 3); the two cases between use commands.
INSTANTIATE_TEST_SUITE_P(Windows, CompositeGL,
                         ::testing::Values(Case{640, 480, 0, false}, Case{640, 480, 3, true},
                                           Case{1920, 1080, 0, true}, Case{1920, 1080, 3, false},
                                           Case{1920, 1080, 3, true}, Case{640, 480, 0, true}));
} // namespace

namespace
{
// A slice shown at twice its canvas size shows every canvas pixel as a
// 2 x 2 block, up to its edges: one-pixel lines of the HUD art stay two
// pixels wide and in their places on every back end (no texel is lost or
// shifted at the edges).
TEST_F(CompositeGL, TwiceSizeSlicesShowEveryCanvasPixelAsABlock)
{
    // Runs once, outside the parameter list, so GetParam must not be called here. Commands stay
    // disabled and the frame is drawn directly.
    const i32 W = 1280, H = 1024;
    vdUICoords::SetWindowSize(W, H);
    vdUICoords::Refresh();
    slices.SetWindowSize(W, H);
    slices.LayoutHud();
    std::vector<u8> shade, grey;
    MakePalette(shade, grey);
    const i32 cw = 148, ch = 139;
    GfxCanvas mfd{};
    slices.CreateCanvas(&mfd, 5, cw, cw, ch);
    slices.Show(6);
    // Neighbouring pixels differ by at least 6 in green (the palette's green
    // falls by 3 an index).
    auto index = [](int x, int y) { return (u8)(1 + 2 * (x % 7 + 7 * (y % 6))); };

    zulRefCountPtr<zulRHITexture> colour = zulRTCache::GetTexture(W, H, 1, RPF_RGBA8, 2, 1);
    zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(W, H);
    target->SetAttachment(0, colour.Get(), 0, 0);
    zulRenderDraw::BindTargetAndClear(target.Get(), 1.0f, 0.0f, 1.0f, 1.0f);
    zul::cBatchedVertices->OnRestart();
    slices.FlipBuffers();
    // Pixels are written straight into the canvas after the flip, stepping by bm.row rather than
    // by the width. The indices run from 1 to 83, where the palette's green never wraps.
    for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++)
            mfd.bm.bits[(size_t)y * mfd.bm.row + x] = index(x, y);
    slices.MarkDirty(5);
    slices.UpdateTextures();
    slices.Composite();
    zul::cRenderCommands->FlushCommands();
    std::vector<u8> pixels((size_t)W * H * 4);
    target->ReadAttachment(0, pixels.data());
    zulRHI::cState->UnbindRenderTarget();

    const vdSliceRect rect = slices.PlaceSlice(6);
    // The block comparison below holds only at exactly 296 x 278 pixels and from a whole-pixel
    // corner; otherwise halving the coordinates would pick the wrong canvas pixel.
    ASSERT_EQ(rect.width, 2.f * cw) << "the MFD at twice its size";
    ASSERT_EQ(rect.height, 2.f * ch);
    ASSERT_EQ(rect.x, std::floor(rect.x));
    ASSERT_EQ(rect.y, std::floor(rect.y));
    const vdPaletteBlock& palette = vd::cPalette->RenderBlock();
    int wrong = 0;
    std::ostringstream report;
    for (int y = 0; y < 2 * ch; y++)
        for (int x = 0; x < 2 * cw; x++)
        {
            // Integer halving maps each pair of output pixels to one canvas pixel: columns 10 and
            // 11 both expect canvas column 5.
            const u32 v = palette.gamma[index(x / 2, y / 2)];
            const u8* want = reinterpret_cast<const u8*>(&v);
            const u8* got = &pixels[((size_t)(rect.y + y) * W + (size_t)(rect.x + x)) * 4];
            for (int k = 0; k < 3; k++)
                if (std::abs(got[k] - want[k]) > 2)
                {
                    if (wrong++ < 8)
                        report << " (" << x << "," << y << ") channel " << k << " got " << (int)got[k]
                               << " want " << (int)want[k] << ";";
                    break;
                }
        }
    EXPECT_EQ(wrong, 0) << report.str();
}
} // namespace
