#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/present/vdUICoords.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/screenFrame.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tests/support/assertRecorder.h"

namespace
{
using hudtest::Canvas;

class Popups : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> frames;
        for (int i = 0; i < 5; ++i)
        {
            std::string item = hudtest::AnchoredBitmap(32, 12, std::string(32 * 12, '\x0B'), 2, 2, true);
            // The text box (2, 2)-(30, 10) in the anchor record.
            item[20] = 30;
            item[22] = 10;
            frames.push_back(item);
        }
        w.AddCompound(0x268, 2, frames);
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        w.AddCompound(0x86C, 1, {"zero", "one", "two"});
        Write("hud.res", w);
        ASSERT_GE(ResOpenResFile("hud.res", RES_OPEN_READ, true, false), 0);
        ui_scale_reset();
        if (!gfx_device_table)
            gfx_init(nullptr);
        popups_load_bitmaps();
    }
    void TearDown() override
    {
        popups_free_bitmaps();
        GameResFiles::TearDown();
    }
};

TEST_F(Popups, KindFourPointsFromTheMiddleOfItsRightEdge)
{
    UiCursorRecord cursor;
    GfxBitmap bm;
    EXPECT_EQ(popup_create(&cursor, &bm, "AB", 4, 0), 12);
    EXPECT_EQ(cursor.base.hotspot, 32u | (6u << 16));
    // The frame, then the text centred on its box in colour 54.
    std::vector<u8> want(32 * 12, 0x0B);
    const int x = (2 + 30 - 6) / 2, y = (2 + 10 - 5) / 2 + 1;
    for (int r = y; r < y + 5; ++r)
        for (int c = x; c < x + 6; ++c)
            want[(size_t)(r * 32 + c)] = 54;
    EXPECT_EQ(std::vector<u8>(bm.bits, bm.bits + 32 * 12), want);
    std::free(bm.bits);
    EXPECT_EQ(popup_create(&cursor, &bm, "AB", 7, 0), -1);
}

TEST_F(Popups, StringArraysStayInTheirBuffer)
{
    char buffer[12];
    char* p[5];
    load_string_array(RES_REF(0x86C, 1), p, buffer, sizeof buffer, 4);
    EXPECT_STREQ(p[0], "one");
    EXPECT_STREQ(p[1], "two");
    EXPECT_STREQ(p[2], "") << "beyond the resource's count";
    char small[6];
    load_string_array(RES_REF(0x86C, 0), p, small, sizeof small, 3);
    EXPECT_STREQ(p[0], "zero");
    EXPECT_STREQ(p[1], "");
    EXPECT_STREQ(p[2], "");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(p[i] >= small && p[i] < small + sizeof small);
}

TEST_F(Popups, PageCursorIsSizedToNeed)
{
    ui_scale_reset();
    ui_scale_register_mode(0, 320, 400);
    ui_scale_register_mode(0, 640, 400);
    ui_scale_register_mode(0, 640, 480);
    ui_scale_mode = 3;
    page_cursor_page = 3;
    EXPECT_TRUE(page_cursor_build(true));
    EXPECT_EQ(page_cursor_bitmap.w, 80);
    EXPECT_EQ(page_cursor_bitmap.h, (7 * 0x26667) >> 16);
    EXPECT_EQ(page_cursor.base.hotspot, 1u | (2u << 16));
    ui_scale_reset();
}

// A frame art whose every pixel says which piece it came from: column
// band in the high nibble, row band in the low one; (2, 2) is colour 78.
std::vector<u8> FrameArt(int w, int h)
{
    std::vector<u8> a((size_t)(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[(size_t)(y * w + x)] = (u8)(((x * 15 / w) << 4) | (y * 15 / h) | 1);
    a[(size_t)(2 * w + 2)] = 78; // even: no other pixel has it
    return a;
}

class Frame : public ::testing::Test
{
protected:
    void TearDown() override { vdUICoords::ResetTables(); }
    void Window(int w, int h, float scale)
    {
        vdUICoords::SetWindowSize(w, h);
        vdUICoords::Refresh();
        for (int a = 1; a <= 9; ++a)
        {
            const vdUIAnchor& an = vdUICoords::Anchor(a);
            vdUICoords::SetAnchor(a, scale, scale,
                                  a == 7 ? (int)((w / 2 - 38 * scale))
                                         : (a == 1 ? (int)(w / 2 - 152 * scale) : 0),
                                  (a == 4 || a == 5) ? (int)(47 * scale) : 0);
            (void)an;
        }
    }
};

TEST_F(Frame, StandardArtAtItsOwnSizeHasNoFills)
{
    Window(640, 480, 1.f);
    std::vector<u8> art = FrameArt(640, 480);
    GfxBitmap bm;
    bitmap_init(&bm, art.data(), GFX_BMT_FLAT8, 0, 640, 480);
    Canvas win(640, 480);
    win.Select();
    screen_frame_compose(&win.c, &bm);
    // Every piece lands where it was cut from: the window shows the art
    // wherever a piece covers it.
    EXPECT_EQ(win.At(10, 10), art[10 * 640 + 10]);
    EXPECT_EQ(win.At(630, 470), art[470 * 640 + 630]);
    EXPECT_EQ(win.At(320, 470), art[470 * 640 + 320]);
    EXPECT_EQ(win.At(20, 200), art[200 * 640 + 20]);
    EXPECT_EQ(win.At(620, 200), art[200 * 640 + 620]);
    EXPECT_EQ(hudtest::CountColour(win, 78, 3, 0, 640, 480), 0) << "no gap is wider than 0";
    EXPECT_EQ(win.At(320, 200), 0) << "the view stays clear";
}

TEST_F(Frame, WideWindowFillsTheGapsWithTheArtColour)
{
    Window(1920, 1080, 2.f);
    std::vector<u8> art = FrameArt(640, 480);
    GfxBitmap bm;
    bitmap_init(&bm, art.data(), GFX_BMT_FLAT8, 0, 640, 480);
    Canvas win(1920, 1080);
    win.Select();
    screen_frame_compose(&win.c, &bm);
    // Top-left gap: from the end of piece 1 (564) to piece 2 (884), 112 high.
    EXPECT_EQ(win.At(700, 50), 78);
    EXPECT_EQ(win.At(700, 111), 78);
    EXPECT_EQ(win.At(700, 112), 0);
    // The piece itself is the art stretched 2x.
    EXPECT_EQ(win.At(100, 50), art[25 * 640 + 50]);
    // The left column below the edge piece down to the bottom-left piece.
    EXPECT_EQ(win.At(50, 700), 78);
    // Bottom-right gap between piece 10 and piece 7.
    EXPECT_EQ(win.At(1400, 1000), 78);
    EXPECT_EQ(win.At(960, 500), 0) << "the view stays clear";
}

// The demo package's frame art as resources.txt describes it: a box of
// its fill colour with a one-pixel outline and a transparent hole. The
// item the frame is built from is item 1 when there are several.
std::vector<u8> DemoFrameArt(int* w, int* h)
{
    std::ifstream in(ZUL_DEMO_RESOURCES);
    if (!in)
        in.open(std::string("Z:") + ZUL_DEMO_RESOURCES);
    std::vector<std::string> items;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("art 617 ", 0) == 0)
            items.push_back(line);
    if (items.empty())
        return {};
    std::istringstream words(items.size() > 1 ? items[1] : items[0]);
    std::string art, word;
    int id = 0, index = 0, fill = 0, outline = 0;
    words >> art >> id >> index >> *w >> *h >> fill >> outline;
    std::vector<u8> a((size_t)(*w * *h), (u8)fill);
    for (int x = 0; x < *w; ++x)
        a[(size_t)x] = a[(size_t)((*h - 1) * *w + x)] = (u8)outline;
    for (int y = 0; y < *h; ++y)
        a[(size_t)(y * *w)] = a[(size_t)(y * *w + *w - 1)] = (u8)outline;
    while (words >> word)
        if (word == "hole")
        {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            words >> x0 >> y0 >> x1 >> y1;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    a[(size_t)(y * *w + x)] = 0;
        }
    return a;
}

// On every window the frame leaves the whole 3D view (UI region 19) clear
// and covers the ring of pixels just outside it: nothing of the view is
// hidden behind the frame, and no gap shows between the two.
TEST(DemoFrame, FramesTheWholeViewOnEveryWindow)
{
    int aw = 0, ah = 0;
    std::vector<u8> art = DemoFrameArt(&aw, &ah);
    ASSERT_FALSE(art.empty()) << ZUL_DEMO_RESOURCES;
    GfxBitmap bm;
    bitmap_init(&bm, art.data(), GFX_BMT_FLAT8, 0, aw, ah);
    const int windows[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 800},
                              {1280, 1024}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : windows)
    {
        const int W = size[0], H = size[1];
        vdUICoords::SetWindowSize(W, H);
        vdUICoords::Refresh();
        vdUIRect v;
        vdUICoords::GetElementRect(19, v);
        Canvas win(W, H);
        win.Select();
        screen_frame_compose(&win.c, &bm);
        int covered = 0, open = 0;
        for (int y = v.y0; y < v.y1; ++y)
            for (int x = v.x0; x < v.x1; ++x)
                covered += win.At(x, y) != 0;
        for (int x = v.x0 - 1; x <= v.x1; ++x)
            open += (win.At(x, v.y0 - 1) == 0) + (win.At(x, v.y1) == 0);
        for (int y = v.y0; y < v.y1; ++y)
            open += (win.At(v.x0 - 1, y) == 0) + (win.At(v.x1, y) == 0);
        EXPECT_EQ(covered, 0) << W << "x" << H << ": frame pixels over the view";
        EXPECT_EQ(open, 0) << W << "x" << H << ": clear pixels around the view";
    }
    vdUICoords::ResetTables();
}

TEST(FrameSub, PiecesOutsideTheArtAreClampedAfterAnAssertion)
{
    zultest::AssertRecorder rec;
    std::vector<u8> px(20 * 10, 1);
    GfxBitmap art;
    bitmap_init(&art, px.data(), GFX_BMT_FLAT8, 0, 20, 10);
    GfxBitmap sub;
    frame_sub_bitmap(&sub, &art, 15, -2, 10, 8);
    EXPECT_EQ(rec.asserts, (std::vector<std::string>{"y >= 0", "x + w <= sbm->w"}));
    EXPECT_EQ(sub.w, 5);
    EXPECT_EQ(sub.h, 6);
}
} // namespace

namespace
{
TEST_F(Popups, MfdSlotButtonsGetTheirPopupLabels)
{
    // The game screen fills the MFDs' popup builder.
    EXPECT_TRUE(hud_cycle_colour_scheme());
    ASSERT_NE(mfd_build_popup, nullptr);
    UiCursor* c = mfd_build_popup(1, "Map");
    ASSERT_NE(c, nullptr);
    const auto* rec = reinterpret_cast<const UiCursorRecord*>(c);
    EXPECT_EQ(rec->base.hotspot, 32u | (6u << 16)) << "the right MFD's label points right";
    EXPECT_EQ(mfd_build_popup(1, nullptr), nullptr);
}
} // namespace
