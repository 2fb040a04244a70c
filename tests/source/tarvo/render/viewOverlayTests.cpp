#include "source/enhanced/vdSliceSet.h"
#include "source/tarvo/gamesys/playerInterfaceHooks.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewRay.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
class ViewOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pixels.assign(kW * kH, 0xAA);
        saved = view_effect_canvas;
        view_effect_canvas.bm.bits = pixels.data();
        view_effect_canvas.bm.w = kW;
        view_effect_canvas.bm.row = kW;
        view_effect_canvas.bm.h = kH;
        render_extra_flags = 0;
        view_effects = {};
        // The canvas here is the test's own, not one of the slice set's
        // bitmaps: drawing must not mark bitmap 29 for a later upload.
        savedSlices = vd::cSlices;
        vd::cSlices = nullptr;
    }
    void TearDown() override
    {
        vd::cSlices = savedSlices;
        view_effect_canvas = saved;
        render_extra_flags = 0;
        view_effects = {};
    }
    static constexpr i32 kW = 32, kH = 16;
    std::vector<u8> pixels;
    GfxCanvas saved;
    vdSliceSetLocal* savedSlices = nullptr;
};

TEST_F(ViewOverlay, FullNoiseFillsTheCanvasWithItsFourColours)
{
    render_extra_flags = VIEW_EFFECT_NOISE;
    draw_view_effects(nullptr, nullptr, 0, 0, FR_DOUBLEB_MASK | render_extra_flags);
    for (u8 p : pixels)
        EXPECT_TRUE(p >= 28 && p <= 31) << (int)p;
    // A view without its own pixels draws no effect.
    pixels.assign(kW * kH, 0xAA);
    draw_view_effects(nullptr, nullptr, 0, 0, render_extra_flags);
    EXPECT_EQ(pixels[0], 0xAA);
}

TEST_F(ViewOverlay, DamageStaticFadesOverThreeFrames)
{
    start_damage_static(1, 40);
    start_damage_static(1, 30); // weaker: changes nothing
    EXPECT_EQ(view_effects.strength, 40);
    const u8 expected[] = {10, 2};
    for (u8 e : expected)
    {
        draw_view_effects(nullptr, nullptr, 0, 0, FR_DOUBLEB_MASK | render_extra_flags);
        EXPECT_EQ(view_effects.strength, e);
    }
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 0u);
    for (u8 p : pixels)
        EXPECT_TRUE(p == 0 || (p >= 51 && p < 59)) << (int)p; // cleared, then static of kind 1
}

TEST_F(ViewOverlay, CustomScreensReplaceTheScene)
{
    view_effects.custom_colour = 48;
    render_extra_flags = VIEW_CUSTOM_COLOUR_ONCE;
    draw_view_custom(nullptr, render_extra_flags);
    EXPECT_EQ(pixels[0], 48);
    EXPECT_EQ(pixels[kW * kH - 1], 48);
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, 0u); // one frame only
    render_extra_flags = VIEW_CUSTOM_COLOUR;
    draw_view_custom(nullptr, render_extra_flags);
    EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, VIEW_CUSTOM_COLOUR); // stays
}

TEST_F(ViewOverlay, ThePictureOverlayCopiesTheMaskedPixels)
{
    // A 4 x 2 picture of colours 1..8; the mask takes pixels 0, 2 and 5.
    u8 picture[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GfxBitmap bm = {};
    bm.bits = picture;
    bm.w = bm.row = 4;
    bm.h = 2;
    const u8 mask[1] = {0xA4};
    const ViewPictureOverlay saved_overlay = view_picture_overlay;
    view_picture_overlay = {&bm, nullptr, mask, 1, 0};
    render_extra_flags = VIEW_OVERLAY_PICTURE;
    // Frames that flash the whole picture come at random; count the plain
    // frames only.
    i32 plain = 0;
    for (i32 frame = 0; frame < 8; ++frame)
    {
        draw_view_effects(nullptr, nullptr, 0, 0, FR_DOUBLEB_MASK | render_extra_flags);
        end_view_overlay_frame();
        if (pixels[1] != 0)
            continue;
        ++plain;
        EXPECT_EQ(pixels[0], 1);
        EXPECT_EQ(pixels[2], 3);
        EXPECT_EQ(pixels[3], 0);
        EXPECT_EQ(pixels[kW + 1], 6); // the picture's second row, pixel 5
        EXPECT_EQ(pixels[kW], 0);
        EXPECT_EQ(pixels[4], 0); // beside the picture: cleared
    }
    EXPECT_GT(plain, 0);
    // The switch copies every pixel.
    view_picture_overlay.every_pixel = 1;
    draw_view_effects(nullptr, nullptr, 0, 0, FR_DOUBLEB_MASK | render_extra_flags);
    end_view_overlay_frame();
    for (i32 i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[(i / 4) * kW + i % 4], picture[i]);
    view_picture_overlay = saved_overlay;
}

i32 g_hud_draws = 0;
TEST_F(ViewOverlay, OnlyMainViewsDrawTheHudOverlay)
{
    const PlayerInterfaceHooks saved_hooks = player_interface_hooks;
    g_hud_draws = 0;
    player_interface_hooks.main_view_hud_draw = [] { ++g_hud_draws; };
    draw_view_effects(nullptr, nullptr, 0, 0, 0x0F000080u);
    draw_view_effects(nullptr, nullptr, 0, 0, 0x80000080u); // a display view
    EXPECT_EQ(g_hud_draws, 1);
    player_interface_hooks = saved_hooks;
}

TEST(ViewRay, CentreLooksAheadAndEdgesSpread)
{
    render_context.view_angles[0] = 0;
    render_context.view_angles[1] = 0x4000; // heading east
    render_context.view_angles[2] = 0;
    fix centre[3], left[3], top[3];
    ASSERT_TRUE(view_point_ray(0x8000, 0x8000, centre));
    EXPECT_NEAR(centre[0], 0x10000, 4);
    EXPECT_NEAR(centre[1], 0, 4);
    EXPECT_NEAR(centre[2], 0, 4);
    ASSERT_TRUE(view_point_ray(0, 0x8000, left));
    EXPECT_GT(left[1], 0); // facing east, the left edge looks north
    ASSERT_TRUE(view_point_ray(0x8000, 0, top));
    EXPECT_GT(top[2], 0); // the top edge looks up
    render_context.view_angles[1] = 0;
}
} // namespace
