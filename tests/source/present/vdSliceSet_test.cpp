// Screen slices on the recording back end: the HUD layout, placement rules,
// texture growth, buffers per frame, scroll wrap and the composite's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"

namespace
{
class SliceTest : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        vdUICoords::ResetTables();
        slices.Reset();
        Resize(1920, 1080);
    }
    void TearDown() override
    {
        slices.Reset();
        vd::cPalette->ReleaseTextures();
        vd::cRenderState->Reset();
        vdUICoords::ResetTables();
        RendererTest::TearDown();
    }
    void Resize(int w, int h)
    {
        vdUICoords::SetWindowSize(w, h);
        vdUICoords::Refresh();
        slices.SetWindowSize(w, h);
    }
    // An 8-bit bitmap of w x h filled with index.
    GfxBitmap Bitmap8(std::vector<u8>& pixels, int w, int h, u8 index)
    {
        pixels.assign((size_t)w * h, index);
        GfxBitmap bm{};
        bm.bits = pixels.data();
        bm.type = GFX_BMT_FLAT8;
        bm.w = (i16)w;
        bm.h = (i16)h;
        bm.row = (u16)w;
        return bm;
    }
    // The palette, the HUD's layout and a 64 x 100 game view picture in
    // slice 3, not shown yet.
    void LayoutWithView()
    {
        vd::cPalette->Init();
        slices.LayoutHud();
        m_view = Bitmap8(m_viewPixels, 64, 100, 1);
        slices.UploadBitmap(3, &m_view);
    }
    vdSliceSetLocal& slices = *vd::cSlices;
    std::vector<u8> m_viewPixels;
    GfxBitmap m_view{};
};

TEST_F(SliceTest, LayoutHudHidesAllAndSortsTheDrawOrder)
{
    slices.LayoutHud();
    const std::vector<int> expected = {32, 33, 3,  24, 4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17,
                                       18, 12, 19, 21, 20, 22, 23, 25, 30, 28, 29, 31, 2,  1,  0,  26, 27};
    ASSERT_EQ(slices.DrawOrderCount(), 34);
    EXPECT_EQ(std::vector<int>(slices.DrawOrder(), slices.DrawOrder() + 34), expected);
    for (int n = 0; n < 34; n++)
        EXPECT_EQ(slices.Slice(n).visible, 0) << n;
    EXPECT_EQ(slices.Slice(24).source, 32);
    EXPECT_EQ(slices.Slice(4).source, 23);
    EXPECT_EQ(slices.Slice(28).colour[3], 128);
    EXPECT_EQ(slices.Slice(3).placement, 14);
    EXPECT_EQ(slices.Slice(25).drawKind, 2);
}

TEST_F(SliceTest, TexturesOnlyGrow)
{
    std::vector<u8> pixels;
    struct Step
    {
        int width, textureWidth;
    } steps[] = {{100, 100}, {130, 132}, {100, 132}};
    for (const Step& s : steps)
    {
        GfxBitmap bm = Bitmap8(pixels, s.width, 20, 7);
        slices.UploadBitmap(5, &bm);
        vdSoftTexture& t = slices.Bitmap(5);
        EXPECT_EQ(t.textureWidth, s.textureWidth);
        ASSERT_TRUE(t.texture);
        EXPECT_EQ(t.texture->m_width, s.textureWidth);
        EXPECT_EQ(t.texture->m_format, RPF_R8);
    }
    float u[2], v[2];
    slices.Bitmap(5).GetTexCoordRange(u, v);
    EXPECT_FLOAT_EQ(u[1], 100.f / 132.f);
    EXPECT_FLOAT_EQ(v[1], 1.f);
    // A 32-bit bitmap changes the kind and the format.
    std::vector<u8> rgba(4 * 8 * 8, 255);
    GfxBitmap bm{};
    bm.bits = rgba.data();
    bm.type = GFX_BMT_FLAT32;
    bm.w = bm.h = 8;
    bm.row = 32;
    slices.UploadBitmap(6, &bm);
    EXPECT_EQ(slices.Bitmap(6).GetPixelKind(), 2);
    EXPECT_EQ(slices.Bitmap(6).texture->m_format, RPF_RGBA8);
    bm.type = GFX_BMT_MONO; // not shown
    slices.UploadBitmap(7, &bm);
    EXPECT_FALSE(slices.Bitmap(7).texture);
}

TEST_F(SliceTest, PlacementRules)
{
    slices.LayoutHud();
    std::vector<u8> pixels;
    // The cutscene slice fits a 320 x 200 source into 1920 x 1080.
    GfxBitmap movie = Bitmap8(pixels, 320, 200, 1);
    slices.UploadBitmap(31, &movie);
    slices.Show(33);
    slices.Composite();
    vdSliceRect r = slices.PlaceSlice(33);
    EXPECT_FLOAT_EQ(r.x, 96.f);
    EXPECT_FLOAT_EQ(r.width, 1728.f);
    EXPECT_FLOAT_EQ(r.height, 1080.f);
    // The cursor scales both axes by H / 480 and keeps its proportions.
    std::vector<u8> cursorPixels;
    GfxBitmap cursor = Bitmap8(cursorPixels, 20, 30, 2);
    slices.UploadBitmap(25, &cursor);
    slices.Show(27);
    slices.Composite();
    r = slices.PlaceSlice(27);
    EXPECT_FLOAT_EQ(r.width, 20 * 1080 / 480.f);
    EXPECT_FLOAT_EQ(r.height, 30 * 1080 / 480.f);
    // A left MFD placed by entry 2 (anchor 2: from the bottom, scale 2).
    std::vector<u8> mfdPixels;
    GfxBitmap mfd = Bitmap8(mfdPixels, 148, 139, 3);
    slices.UploadBitmap(5, &mfd);
    slices.Show(6);
    slices.Composite();
    r = slices.PlaceSlice(6);
    EXPECT_FLOAT_EQ(r.x, 32.f);
    EXPECT_FLOAT_EQ(r.width, 296.f);
    EXPECT_FLOAT_EQ(r.y, 1080.f - 20.f - 278.f);
    // Pivot moves the rectangle by pivot / size of the drawn size.
    slices.SetPivot(27, 10, 15);
    r = slices.PlaceSlice(27);
    EXPECT_FLOAT_EQ(r.x, -10 * 1080 / 480.f);
    // Its position is the pointer's, in 640 x 480 layout units stretched
    // over the window: the layout's middle is the window's middle.
    slices.SetPivot(27, 0.f, 0.f);
    slices.SetPosition(27, 320.f, 240.f);
    slices.Composite();
    r = slices.PlaceSlice(27);
    EXPECT_FLOAT_EQ(r.x, 960.f);
    EXPECT_FLOAT_EQ(r.y, 540.f);
}

// Full-screen pictures at the common window sizes: the wide menu art
// (1138 x 512) scaled to the window's height covers the whole window around
// the 640 x 480 page; a wide background (the splash) keeps its aspect,
// letterboxed and centred; the automap takes the largest whole scale.
TEST_F(SliceTest, FullScreenPicturesFollowTheWindow)
{
    struct Case
    {
        int w, h;
        float splashX, splashW, mapScale;
    };
    const Case cases[] = {
        {640, 480, 0.f, 640.f, 1.f}, {1280, 800, 106.5f, 1066.67f, 1.f}, {1920, 1080, 240.f, 1440.f, 2.f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Resize(c.w, c.h);
        slices.Reset();
        slices.LayoutHud();
        std::vector<u8> art, page, map;
        GfxBitmap background = Bitmap8(art, 1138, 512, 1);
        GfxBitmap canvas = Bitmap8(page, 640, 480, 2);
        GfxBitmap automap = Bitmap8(map, 640, 480, 3);
        slices.UploadBitmap(2, &background);
        slices.UploadBitmap(1, &canvas);
        slices.UploadBitmap(30, &automap);
        vdPresent::SlicesShowResourceBitmap(2, 0, false);
        slices.Show(1);
        slices.Show(32);
        slices.Composite();
        const float s = c.h / 480.f;
        vdSliceRect r = slices.PlaceSlice(2);
        EXPECT_LE(r.x, 0.f);
        EXPECT_LE(r.y, 0.f);
        EXPECT_GE(r.x + r.width, (float)c.w);
        EXPECT_GE(r.y + r.height, (float)c.h);
        const vdSliceRect p = slices.PlaceSlice(1);
        EXPECT_NEAR(p.height, (float)c.h, 1.f);
        EXPECT_NEAR(p.x + p.width / 2, c.w / 2.f, 1.f);
        // The page lies on the art's middle.
        EXPECT_NEAR(p.x - r.x, 249 * s, 1.5f);
        // The splash: a 640 x 480 picture shown wide.
        GfxBitmap splash = Bitmap8(art, 640, 480, 4);
        slices.UploadBitmap(2, &splash);
        vdPresent::SlicesShowResourceBitmap(2, 0, true);
        slices.Composite();
        r = slices.PlaceSlice(2);
        EXPECT_NEAR(r.x, c.splashX, 0.5f);
        EXPECT_NEAR(r.width, c.splashW, 0.5f);
        EXPECT_FLOAT_EQ(r.y, 0.f);
        EXPECT_FLOAT_EQ(r.height, (float)c.h);
        // Back to a menu background: the layout's placement again.
        vdPresent::SlicesShowResourceBitmap(2, 0, false);
        slices.Composite();
        EXPECT_NEAR(slices.PlaceSlice(2).width, 640 * s, 1.f);
        r = slices.PlaceSlice(32);
        EXPECT_FLOAT_EQ(r.width, 640 * c.mapScale);
        EXPECT_FLOAT_EQ(r.x, (c.w - 640 * c.mapScale) / 2);
        EXPECT_FLOAT_EQ(r.y, std::floor((c.h - 480 * c.mapScale) / 2));
    }
}

TEST_F(SliceTest, SmallWindowPlacementsStayFinite)
{
    Resize(320, 200);
    slices.LayoutHud();
    std::vector<u8> pixels;
    GfxBitmap bm = Bitmap8(pixels, 64, 64, 1);
    slices.UploadBitmap(1, &bm);
    slices.Show(1);
    slices.Composite();
    // Entry 22: anchor 14 scales by H / 480 and centres the 640 x 480 frame.
    const vdSliceRect r = slices.PlaceSlice(1);
    EXPECT_FLOAT_EQ(r.x, 27.f);
    EXPECT_FLOAT_EQ(r.y, 0.f);
    EXPECT_FLOAT_EQ(r.width, 64 * 200 / 480.f);
}

TEST_F(SliceTest, CanvasBuffersFollowTheFrame)
{
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 1, 640, 600, 480);
    vdSoftTexture& t = slices.Bitmap(1);
    ASSERT_NE(t.buffers[0], nullptr);
    EXPECT_EQ(canvas.bm.bits, t.buffers[0]);
    EXPECT_EQ(canvas.bm.row, 640);
    zul::cRenderCommands->SetEnabled(true);
    for (int frame = 0; frame < 3; frame++)
    {
        slices.FlipBuffers();
        EXPECT_EQ(canvas.bm.bits, t.buffers[slices.DrawFrame()]);
        zul::cRenderCommands->Swap();
    }
    zul::cRenderCommands->SetEnabled(false);
    zul::cRenderCommands->DiscardAll();
    slices.FlipBuffers();
    canvas.bm.bits[0] = 9;
    slices.MarkDirty(1);
    rhi.ClearLog();
    slices.UpdateTextures();
    EXPECT_EQ(t.dirty, 0);
    EXPECT_EQ(t.texture->m_width, 640);
    EXPECT_EQ(rhi.Calls("Texture::Update"), std::vector<std::string>{"Texture::Update 0 0 640 480"});
    slices.UpdateTextures(); // clean: nothing
    EXPECT_EQ(rhi.Calls("Texture::Update").size(), 1u);
    u8* p = t.buffers[0] + 100;
    slices.RebaseBufferPointer(1, p);
    EXPECT_EQ(p, canvas.bm.bits + 100);
    // A second canvas replaces the buffers.
    slices.CreateCanvas(&canvas, 1, 320, 320, 200);
    EXPECT_EQ(t.width, 320);
}

// A panel drawn once in full and then only where it changed (one line whose
// count went down), frame after frame, while the two buffers take turns:
// every frame's upload shows the whole panel, also when a frame runs two tics
// or none draws, and when game-thread commands are switched off.
TEST_F(SliceTest, DrawingOnlyWhatChangedKeepsTheWholePictureOnBothBuffers)
{
    constexpr int W = 8, H = 4;
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 9, W, W, H);
    vdSoftTexture& t = slices.Bitmap(9);
    struct Frame
    {
        bool recording;
        int tics;
        int row; // the row drawn (-1: the whole panel, -2: nothing)
        u8 value;
    };
    const Frame frames[] = {
        {true, 1, -1, 1}, {true, 1, 1, 6},  {true, 1, 1, 5}, {true, 1, -2, 0},
        {true, 1, 2, 9},  {true, 2, 1, 4},  {true, 1, 3, 3}, {true, 1, -2, 0},
        {false, 1, 1, 2}, {false, 1, 0, 7}, {true, 1, 2, 8},
    };
    std::vector<u8> shown((size_t)W * H, 0);
    int drawnFrames = 0;
    for (const Frame& f : frames)
    {
        SCOPED_TRACE(drawnFrames);
        zul::cRenderCommands->SetEnabled(f.recording);
        auto frame = [&]
        {
            for (int tic = 0; tic < f.tics; tic++)
                slices.FlipBuffers();
            if (f.row != -2)
            {
                const int from = f.row < 0 ? 0 : f.row, to = f.row < 0 ? H : f.row + 1;
                for (int y = from; y < to; y++)
                    for (int x = 0; x < W; x++)
                        canvas.bm.bits[y * W + x] = shown[(size_t)y * W + x] = f.value;
                slices.MarkDirty(9);
            }
            slices.UpdateTextures();
        };
        if (f.recording)
        {
            OnGameThread(frame);
            RunRecorded();
        }
        else
            frame();
        zul::cRenderCommands->Swap();
        ASSERT_TRUE(t.texture);
        auto* texture = static_cast<zultest::RecordingTexture*>(t.texture->GetRHITexture());
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->pixels.size(), shown.size());
        EXPECT_EQ(texture->pixels, shown);
        ++drawnFrames;
    }
    EXPECT_EQ(drawnFrames, (int)(sizeof frames / sizeof frames[0]));
    zul::cRenderCommands->SetEnabled(false);
}

// A canvas drawn whole each time (the HUD's overlay text) shows each
// picture without the buffer it moves to taking the other's first; made
// again, a canvas carries its picture over as any other.
TEST_F(SliceTest, CanvasRedrawnWholeSkipsTheCarryAndStillShowsEachPicture)
{
    constexpr int W = 8, H = 4;
    GfxCanvas canvas{};
    zul::cRenderCommands->SetEnabled(true);
    for (bool remade : {false, true})
    {
        SCOPED_TRACE(remade);
        slices.CreateCanvas(&canvas, 9, W, W, H);
        if (!remade)
            slices.SetRedrawnWhole(9);
        vdSoftTexture& t = slices.Bitmap(9);
        for (u8 value = 1; value <= 3; value++)
        {
            const u8 staleBefore = value <= 2 ? 0 : (u8)(value - 2);
            OnGameThread(
                [&]
                {
                    slices.FlipBuffers();
                    // What the buffer held before this frame's drawing: its
                    // own picture of two frames ago, or the last one carried.
                    EXPECT_EQ(canvas.bm.bits[0], remade ? (u8)(value - 1) : staleBefore);
                    std::memset(canvas.bm.bits, value, (size_t)W * H);
                    slices.MarkDirty(9);
                    slices.UpdateTextures();
                });
            RunRecorded();
            zul::cRenderCommands->Swap();
            ASSERT_TRUE(t.texture);
            auto* texture = static_cast<zultest::RecordingTexture*>(t.texture->GetRHITexture());
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->pixels, std::vector<u8>((size_t)W * H, value));
        }
    }
    zul::cRenderCommands->SetEnabled(false);
}

// The classic code marks bitmaps dirty while redrawing the same pixels: only
// a change, or a texture that may have lost them, uploads again.
TEST_F(SliceTest, DirtyBitmapUploadsOnlyWhatTheTextureLacks)
{
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 1, 64, 64, 32);
    auto uploadsAfterRedraw = [&](u8 index)
    {
        rhi.ClearLog();
        canvas.bm.bits[5] = index;
        slices.MarkDirty(1);
        slices.UpdateTextures();
        return rhi.Calls("Texture::Update").size();
    };
    EXPECT_EQ(uploadsAfterRedraw(0), 1u); // a new texture
    EXPECT_EQ(uploadsAfterRedraw(0), 0u);
    EXPECT_EQ(uploadsAfterRedraw(7), 1u);
    EXPECT_EQ(uploadsAfterRedraw(7), 0u);
    // Dropped recorded work (a renderer or window restart) may hold the
    // upload, and remade textures are empty.
    zul::cRenderCommands->DiscardAll();
    EXPECT_EQ(uploadsAfterRedraw(7), 1u);
    slices.ReleaseTextures();
    EXPECT_EQ(uploadsAfterRedraw(7), 1u);
    EXPECT_EQ(uploadsAfterRedraw(7), 0u);
    // A picture uploaded into the bitmap's texture replaces its texels.
    std::vector<u8> pixels;
    GfxBitmap picture = Bitmap8(pixels, 64, 32, 3);
    slices.UploadBitmap(1, &picture);
    EXPECT_EQ(uploadsAfterRedraw(7), 1u);
}

// The UI hands the cursor's picture over every tick: the texture is sent
// again only when it may lack those texels.
TEST_F(SliceTest, PictureHandedOverAgainUploadsOnlyWhatTheTextureLacks)
{
    std::vector<u8> pixels;
    GfxBitmap arrow = Bitmap8(pixels, 16, 12, 4);
    auto uploads = [&](const GfxBitmap& bm)
    {
        rhi.ClearLog();
        slices.UploadBitmap(25, &bm);
        return rhi.Calls("Texture::Update").size();
    };
    EXPECT_EQ(uploads(arrow), 1u);
    EXPECT_EQ(uploads(arrow), 0u);
    pixels[7] = 9;
    EXPECT_EQ(uploads(arrow), 1u);
    EXPECT_EQ(uploads(arrow), 0u);
    // Rows read at the bitmap's pitch: a wider row whose picture is the same.
    std::vector<u8> wide(32 * 12, 0);
    GfxBitmap padded = arrow;
    padded.bits = wide.data();
    padded.row = 32;
    for (int y = 0; y < 12; y++)
        std::copy(pixels.begin() + y * 16, pixels.begin() + y * 16 + 16, wide.begin() + y * 32);
    EXPECT_EQ(uploads(padded), 0u);
    wide[31] = 5; // past the picture's width
    EXPECT_EQ(uploads(padded), 0u);
    // Another size, dropped recorded work, a remade texture.
    GfxBitmap smaller = arrow;
    smaller.h = 11;
    EXPECT_EQ(uploads(smaller), 1u);
    EXPECT_EQ(uploads(arrow), 1u);
    zul::cRenderCommands->DiscardAll();
    EXPECT_EQ(uploads(arrow), 1u);
    slices.ReleaseTextures();
    EXPECT_EQ(uploads(arrow), 1u);
    EXPECT_EQ(uploads(arrow), 0u);
    // A canvas drawn into the bitmap replaces the texels.
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 25, 16, 16, 12);
    canvas.bm.bits[0] = 1;
    slices.MarkDirty(25);
    slices.UpdateTextures();
    EXPECT_EQ(uploads(arrow), 1u);
}

// A recorded upload reads the buffers a frame later: replacing them runs the
// recorded commands first (ASan reports the read of freed buffers otherwise).
TEST_F(SliceTest, ReplacingBuffersRunsRecordedUploadsFirst)
{
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 2, 64, 64, 32);
    zul::cRenderCommands->SetEnabled(true);
    OnGameThread(
        [&]
        {
            slices.FlipBuffers();
            slices.MarkDirty(2);
            slices.UpdateTextures();
        });
    rhi.ClearLog();
    slices.CreateCanvas(&canvas, 2, 128, 128, 64);
    EXPECT_EQ(rhi.Calls("Texture::Update"), std::vector<std::string>{"Texture::Update 0 0 64 32"});
    zul::cRenderCommands->SetEnabled(false);
}

// Released at the game's end: the recorded upload runs first, and the
// owner's canvas is left without pixels so that it is made again on use.
TEST_F(SliceTest, ReleasingACanvasRunsRecordedUploadsAndLeavesItEmpty)
{
    GfxCanvas canvas{};
    slices.CreateCanvas(&canvas, 17, 264, 262, 44);
    zul::cRenderCommands->SetEnabled(true);
    OnGameThread(
        [&]
        {
            slices.FlipBuffers();
            slices.MarkDirty(17);
            slices.UpdateTextures();
        });
    rhi.ClearLog();
    slices.ReleaseCanvas(17);
    EXPECT_EQ(rhi.Calls("Texture::Update"), std::vector<std::string>{"Texture::Update 0 0 264 44"});
    zul::cRenderCommands->SetEnabled(false);
    vdSoftTexture& t = slices.Bitmap(17);
    EXPECT_EQ(t.buffers[0], nullptr);
    EXPECT_EQ(t.buffers[1], nullptr);
    EXPECT_EQ(t.canvas, nullptr);
    EXPECT_EQ(canvas.bm.bits, nullptr);
    slices.ReleaseCanvas(17); // twice, or a bitmap never made: nothing
    slices.ReleaseCanvas(22);
}

TEST_F(SliceTest, ScrollOffsetWraps)
{
    slices.LayoutHud();
    struct Case
    {
        int accumulator, offset;
    } cases[] = {{0, 0}, {10, 10}, {-10, -1}, {2000, -2}};
    // Before the main slice shows there is no area: no wrap.
    slices.SetScroll(1, 50);
    slices.Composite();
    EXPECT_EQ(slices.ScrollOffset(), 0);
    slices.SetScroll(1, -50);
    std::vector<u8> pixels;
    GfxBitmap view = Bitmap8(pixels, 64, 100, 1);
    slices.UploadBitmap(3, &view);
    slices.Show(3);
    slices.Composite();
    const int h = (int)slices.ScreenArea().height;
    ASSERT_EQ(h, 100);
    for (const Case& c : cases)
    {
        slices.SetScroll(1, c.accumulator);
        slices.Composite();
        const int expected = c.offset == -1 ? h - 10 : c.offset == -2 ? 0 : c.offset;
        EXPECT_EQ(slices.ScrollOffset(), expected) << c.accumulator;
        EXPECT_GE(slices.ScrollOffset(), 0);
        slices.SetScroll(1, -c.accumulator);
    }
}

TEST_F(SliceTest, CompositeDrawsVisibleSlicesWithScissorsForTheScrolledView)
{
    LayoutWithView();
    rhi.ClearLog();
    slices.Composite(); // nothing visible: the pass only clears
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
    EXPECT_EQ(rhi.Calls("Clear").size(), 1u);
    slices.Show(3);
    slices.Show(27); // cursor bitmap never uploaded: not drawn
    slices.SetScroll(1, 30);
    rhi.ClearLog();
    slices.Composite();
    // The two halves of the scrolled view, after the line that builds the
    // overlay line's draw state on the view's first frame.
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 3u);
    const std::vector<std::string> scissors = rhi.Calls("SetScissorRect");
    ASSERT_EQ(scissors.size(), 2u);
    EXPECT_EQ(rhi.Calls("Shader::Bind").front(), "Shader::Bind progs/tarvoNearest");
    slices.SetScroll(0, 0);
    slices.SetFrameRect(10, 10, 100, 100);
    slices.SetCompositeFlag(1);
    rhi.ClearLog();
    slices.Composite();
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 2u); // view + outline
    EXPECT_TRUE(rhi.Calls("SetScissorRect").empty());
    slices.Composite(); // the outline request is used up
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 3u);
}

// The same composite recorded on the game thread draws nothing until the
// main thread runs the frame's commands, then draws the same.
TEST_F(SliceTest, GameThreadCommandsDrawTheSameFrame)
{
    LayoutWithView();
    std::vector<u8> cursor;
    GfxBitmap arrow = Bitmap8(cursor, 16, 16, 2);
    slices.UploadBitmap(25, &arrow);
    slices.Show(3);
    slices.Show(27);
    slices.Composite(); // the view's first frame, with its line state build
    NextFrame();
    rhi.ClearLog();
    slices.Composite();
    const std::vector<std::string> direct = rhi.Calls("DrawElements");
    ASSERT_EQ(direct.size(), 2u);
    zul::cRenderCommands->SetEnabled(true);
    NextFrame(); // the batcher starts afresh
    rhi.ClearLog();
    OnGameThread([&] { slices.Composite(); });
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
    RunRecorded();
    EXPECT_EQ(rhi.Calls("DrawElements"), direct);
    zul::cRenderCommands->SetEnabled(false);
}

TEST_F(SliceTest, StereoShowsOnlyTheViewAsTwoHalves)
{
    static zulCvar s_stereo("stereo_view", "0", "Render Stereo View", CVF_BOOL);
    LayoutWithView();
    std::vector<u8> cursor;
    GfxBitmap arrow = Bitmap8(cursor, 16, 16, 2);
    slices.UploadBitmap(25, &arrow);
    slices.Show(3);
    slices.Show(27);
    Cvar_Find("stereo_view")->SetInt(1);
    NextFrame();
    rhi.ClearLog();
    slices.Composite();
    Cvar_Find("stereo_view")->SetInt(0);
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 2u);
    ASSERT_EQ(zul::cBatchedVertices->GetVertexCount(), 8u);
    EXPECT_EQ(zul::cBatchedVertices->GetVertices()[0].x, 0.f);
    EXPECT_EQ(zul::cBatchedVertices->GetVertices()[4].x, 960.f);
}

// The quads the composite sends for HUD slices, against the rectangles the
// placement rules give by hand, for two window sizes and two scale settings.
TEST_F(SliceTest, HudQuadsFollowTheAnchors)
{
    struct Case
    {
        int w, h, xscale;
        float mfdX, mfdY, mfdW, mfdH;
    } cases[] = {
        {640, 480, 0, 16, 480 - 10 - 139, 148, 139},
        {1920, 1080, 0, 32, 1080 - 20 - 278, 296, 278},
        {1920, 1080, 1, 16, 1080 - 20 - 278, 148, 278}, // x at 1.0, y stays 2.0
        {1920, 1080, 3, 32, 1080 - 20 - 278, 296, 278},
    };
    vd::cPalette->Init();
    std::vector<u8> pixels;
    GfxBitmap mfd = Bitmap8(pixels, 148, 139, 3);
    for (const Case& c : cases)
    {
        Cvar_Find("ui_xscale")->SetInt(c.xscale);
        Resize(c.w, c.h);
        slices.Reset();
        slices.LayoutHud();
        slices.UploadBitmap(5, &mfd);
        slices.Show(6);
        NextFrame();
        slices.Composite();
        ASSERT_EQ(zul::cBatchedVertices->GetVertexCount(), 4u);
        const zulBatchedVertex* v = zul::cBatchedVertices->GetVertices();
        float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
        for (int i = 1; i < 4; i++)
        {
            x0 = std::min(x0, v[i].x);
            y0 = std::min(y0, v[i].y);
            x1 = std::max(x1, v[i].x);
            y1 = std::max(y1, v[i].y);
        }
        EXPECT_FLOAT_EQ(x0, c.mfdX) << c.w << " scale " << c.xscale;
        EXPECT_FLOAT_EQ(y0, c.mfdY) << c.w << " scale " << c.xscale;
        EXPECT_FLOAT_EQ(x1 - x0, c.mfdW) << c.w << " scale " << c.xscale;
        EXPECT_FLOAT_EQ(y1 - y0, c.mfdH) << c.w << " scale " << c.xscale;
        EXPECT_FLOAT_EQ(v[0].z, (7 - 128) / 128.f);
    }
    Cvar_Find("ui_xscale")->SetInt(0);
}

TEST_F(SliceTest, BeamAndLineItems)
{
    LayoutWithView();
    slices.Show(3);
    slices.Show(24);
    slices.Show(25);
    slices.Composite(); // the view's first frame, with its line state build
    rhi.ClearLog();
    slices.Composite(); // no items pushed yet: nothing for 24 and 25
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 1u);
    slices.AddOverlayA(10, 10, 20, 90, 4, 0);
    slices.AddOverlayB(0, 0, 30, 30, 5);
    slices.ClearOverlayA(); // cleared lists keep their last item
    rhi.ClearLog();
    slices.Composite();
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 3u);
}

// The overlay line is the composite's only line draw, and play shows it
// first mid-game: the game view's first frame draws one line with its state
// ahead of the slices, off the window, so the drivers build that state then
// and no pixel changes. Hidden views (title, menus) and later frames draw none.
TEST_F(SliceTest, GameViewsFirstFrameBuildsTheLineStateOffTheWindow)
{
    LayoutWithView();
    rhi.ClearLog();
    slices.Composite();
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
    slices.Show(3);
    NextFrame();
    rhi.ClearLog();
    slices.Composite();
    const std::vector<std::string> draws = rhi.Calls("DrawElements");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], "DrawElements 1 2 0");
    EXPECT_EQ(rhi.Calls("Shader::Bind").front(), "Shader::Bind progs/tarvoNearest");
    ASSERT_GE(zul::cBatchedVertices->GetVertexCount(), 2u);
    for (int i = 0; i < 2; i++)
    {
        const zulBatchedVertex& v = zul::cBatchedVertices->GetVertices()[i];
        EXPECT_LT(v.x, -1920.f) << i;
        EXPECT_LT(v.y, -1080.f) << i;
    }
    for (int frame = 0; frame < 2; frame++)
    {
        NextFrame();
        rhi.ClearLog();
        slices.Composite();
        const std::vector<std::string> later = rhi.Calls("DrawElements");
        ASSERT_EQ(later.size(), 1u) << frame;
        EXPECT_EQ(later[0].rfind("DrawElements 0 6 ", 0), 0u) << later[0];
    }
    // A renderer that starts again builds it again.
    slices.ReleaseTextures();
    slices.UploadBitmap(3, &m_view);
    NextFrame();
    rhi.ClearLog();
    slices.Composite();
    EXPECT_EQ(rhi.Calls("DrawElements").front(), "DrawElements 1 2 0");
}
} // namespace
