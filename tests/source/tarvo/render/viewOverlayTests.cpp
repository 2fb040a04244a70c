#include "source/present/vdSliceSet.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tools/reswriter/bitmapWriter.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewRay.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/objects/weapons.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tests/support/tarvoTables.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The flags of the main game view with pixels of its own.
constexpr u32 kMainView = 0x0F000080u;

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
    draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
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
        draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
        EXPECT_EQ(view_effects.strength, e);
    }
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, 0u);
    for (u8 p : pixels)
        EXPECT_TRUE(p == 0 || (p >= 51 && p < 59)) << (int)p; // cleared, then static of kind 1
}

// A display view drawn after the main view in the same frame leaves the
// main view's static as it was: neither its pixels nor its strength.
TEST_F(ViewOverlay, OnlyTheMainViewPaintsAndWearsTheStatic)
{
    crt_srand(5);
    start_damage_static(1, 200);
    draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
    EXPECT_EQ(view_effects.strength, 50);
    const std::vector<u8> main_picture = pixels;
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](u8 p) { return p != 0; }), 0);
    for (u32 other : {0x80000080u, 0xA0u})
    {
        draw_view_effects(nullptr, nullptr, 0, 0, other | render_extra_flags);
        EXPECT_EQ(view_effects.strength, 50) << std::hex << other;
        EXPECT_EQ(pixels, main_picture) << std::hex << other;
    }
    EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, VIEW_EFFECT_STATIC);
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
    const u8 mask[1] = {0x25};
    const ViewPictureOverlay saved_overlay = view_picture_overlay;
    view_picture_overlay = {&bm, nullptr, mask, 1, 0};
    render_extra_flags = VIEW_OVERLAY_PICTURE;
    // Frames that flash the whole picture come at random; count the plain
    // frames only.
    i32 plain = 0;
    for (i32 frame = 0; frame < 8; ++frame)
    {
        draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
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
    draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
    end_view_overlay_frame();
    for (i32 i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[(i / 4) * kW + i % 4], picture[i]);
    view_picture_overlay = saved_overlay;
}

i32 g_hud_draws = 0;
std::vector<bool> g_mark_draws;
// Main views draw the HUD overlay; every other view draws the HUD's object
// marks, without labels when the render flags have 0x1000.
TEST_F(ViewOverlay, OnlyMainViewsDrawTheHudOverlayOthersTheObjectMarks)
{
    PlayerInterfaceTablesSaver saved_hooks;
    g_hud_draws = 0;
    g_mark_draws.clear();
    static struct : PlayerInterfaceNone
    {
        void MainViewHudDraw() override { ++g_hud_draws; }
        void HudDrawObjectMarks(bool no_labels) override { g_mark_draws.push_back(no_labels); }
    } s_interface;
    tarvo::Install(&s_interface);
    draw_view_effects(nullptr, nullptr, 0, 0, 0x0F000080u);
    draw_view_effects(nullptr, nullptr, 0, 0, 0x80000080u);          // a display view
    draw_view_effects(nullptr, nullptr, 0, 0, 0x80000080u | 0x1000); // without labels
    draw_view_effects(nullptr, nullptr, 0, 0, 0x20u);                // a side view
    EXPECT_EQ(g_hud_draws, 1);
    EXPECT_EQ(g_mark_draws, (std::vector<bool>{false, true, false}));
}

// What the view shows frame by frame as the player dies and comes back:
// each frame runs as the view runs it (the custom draw when its bits are
// set, then the post-draw) into a 64 x 40 canvas under a fixed seed.
class DeathPictures : public ViewOverlay
{
protected:
    static constexpr i32 W = 64, H = 40;
    void SetUp() override
    {
        ViewOverlay::SetUp();
        pixels.assign(W * H, 0xAA);
        view_effect_canvas.bm.bits = pixels.data();
        view_effect_canvas.bm.w = view_effect_canvas.bm.row = W;
        view_effect_canvas.bm.h = H;
        std::memset(&player_state, 0, sizeof player_state);
        view_sequence_state = 0;
    }
    void TearDown() override
    {
        view_sequence_state = 0;
        loop_requested = 0;
        game_request_flags = 0;
        ViewOverlay::TearDown();
    }
    void Frame()
    {
        const u32 flags = kMainView | render_extra_flags;
        if (flags & 0xE008u)
            draw_view_custom(nullptr, flags);
        draw_view_effects(nullptr, nullptr, 0, 0, flags);
        end_view_overlay_frame();
    }
    // The 31 frames of dying (the damage intake starts them with static of
    // strength 100 in colour 51).
    std::vector<std::vector<u8>> Dying(unsigned seed)
    {
        crt_srand(seed);
        view_effects = {};
        render_extra_flags = 0;
        start_damage_static(1, 100);
        view_sequence_state = VIEW_SEQUENCE_DEATH;
        std::vector<std::vector<u8>> frames;
        for (i32 d = 1; d <= 31; ++d)
        {
            step_view_sequence(0);
            Frame();
            frames.push_back(pixels);
        }
        return frames;
    }
    static i32 Lit(const std::vector<u8>& f)
    {
        return (i32)std::count_if(f.begin(), f.end(), [](u8 p) { return p != 0; });
    }
};

TEST_F(DeathPictures, StaticGrowsThenNoiseFillsTheScreen)
{
    const auto frames = Dying(7);
    i32 early = 0, late = 0;
    for (i32 d = 1; d <= 25; ++d)
    {
        for (u8 p : frames[(size_t)d - 1])
            ASSERT_TRUE(p == 0 || (p >= 51 && p <= 58)) << "frame " << d << ": " << (int)p;
        if (d <= 5)
            early += Lit(frames[(size_t)d - 1]);
        if (d >= 21)
            late += Lit(frames[(size_t)d - 1]);
    }
    EXPECT_GT(late, early); // the static thickens
    for (i32 d = 26; d <= 31; ++d)
    {
        const std::vector<u8>& f = frames[(size_t)d - 1];
        std::set<u8> colours(f.begin(), f.end());
        EXPECT_GT(Lit(f), W * H / 4) << d; // the noise screen, not the scene
        EXPECT_GT(std::count_if(f.begin(), f.end(), [](u8 p) { return p >= 214 && p <= 221; }), W * H / 4)
            << d;
        for (u8 p : colours)
            EXPECT_TRUE(p == 0 || (p >= 51 && p <= 58) || (p >= 214 && p <= 221)) << d << ": " << (int)p;
    }
    // The same seed gives the same pictures wherever the test runs.
    EXPECT_EQ(Dying(7), frames);
    u32 hash = 2166136261u;
    for (const auto& f : frames)
        for (u8 p : f)
            hash = (hash ^ p) * 16777619u;
    EXPECT_EQ(hash, 1791530460u) << hash;
}

TEST_F(DeathPictures, RevivalShowsABlackScreenUntilTheViewComesBack)
{
    // The revival as the death sequence starts it (a machine worked).
    crt_srand(3);
    view_effects = {};
    start_damage_static(1, 200);
    render_extra_flags = (render_extra_flags & ~0x8008u & ~VIEW_CUSTOM_MASK) | VIEW_CUSTOM_COLOUR;
    view_effects.strength = 0;
    view_effects.custom_colour = 0;
    view_sequence_state = VIEW_SEQUENCE_REVIVAL;
    view_sequence_last_step = 0;
    for (u32 now = 0; now < 64 * 16; now += 16)
    {
        step_view_sequence(now);
        Frame();
        ASSERT_EQ(Lit(pixels), 0) << now;
        ASSERT_NE(render_extra_flags & 0xE008u, 0u) << now; // no 3D scene yet
    }
    step_view_sequence(64 * 16);
    EXPECT_EQ(render_extra_flags & 0xE008u, 0u); // the scene is drawn again
    Frame();
    EXPECT_EQ(Lit(pixels), 0); // and nothing lies over it
    step_view_sequence(64 * 24);
    EXPECT_EQ(view_sequence_state, 0);
}

// The trap's screen effect: the picture dissolves into the view as its mask
// fills, the full-screen view taking the other picture.
class ScreenEffectPicture : public GameResFiles
{
protected:
    static constexpr i32 W = 40, H = 20;
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // Item 0 (full screen) colour 90, item 1 (normal view) colour 80.
        w.AddCompound(618, 2, {reswriter::SolidBitmap(W, H, 90), reswriter::SolidBitmap(W, H, 80)});
        Write("effect.res", w);
        ASSERT_GE(ResOpenResFile("effect.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        pixels.assign(W * H, 0xAA);
        saved = view_effect_canvas;
        view_effect_canvas.bm.bits = pixels.data();
        view_effect_canvas.bm.w = view_effect_canvas.bm.row = W;
        view_effect_canvas.bm.h = H;
        savedSlices = vd::cSlices;
        vd::cSlices = nullptr;
        render_extra_flags = 0;
        crt_srand(11);
    }
    void TearDown() override
    {
        vd::cSlices = savedSlices;
        view_effect_canvas = saved;
        render_extra_flags = 0;
        view_picture_overlay = {};
        static_dissolve_mask = nullptr;
        static_saturation = 0;
        effect_timer = 0;
        fullscreen_view = 0;
        GameResFiles::TearDown();
    }
    i32 Drawn(u8 colour)
    {
        draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
        end_view_overlay_frame();
        return (i32)std::count(pixels.begin(), pixels.end(), colour);
    }
    std::vector<u8> pixels;
    GfxCanvas saved;
    vdSliceSetLocal* savedSlices = nullptr;
};

TEST_F(ScreenEffectPicture, ThePictureDissolvesInThroughTheMask)
{
    player_state.game_time = 100;
    player_state.quest_vars[14] = 30; // a quick dissolve
    trap_action_table[TRAP_SPECIAL](9, 0, 0, 0);
    ASSERT_NE(view_picture_overlay.normal, nullptr);
    ASSERT_NE(view_picture_overlay.full, nullptr);
    EXPECT_EQ(view_picture_overlay.normal->w, W);
    // Nothing shows while the mask is clear (but for the rare flash frame).
    i32 clear = 0;
    for (int i = 0; i < 8; ++i)
        clear += Drawn(80) == 0;
    EXPECT_GE(clear, 7);
    // Fill the mask's first three rows: exactly those pixels show, in the
    // normal view's picture or the full screen's.
    for (i32 i = 0; i < W * 3; ++i)
        static_dissolve_mask[i >> 3] |= (u8)(1 << (i & 7));
    i32 exact = 0;
    for (int i = 0; i < 4; ++i)
        exact += Drawn(80) == W * 3;
    EXPECT_GE(exact, 3);
    fullscreen_view = 1;
    exact = 0;
    for (int i = 0; i < 4; ++i)
        exact += Drawn(90) == W * 3;
    EXPECT_GE(exact, 3);
    fullscreen_view = 0;
    // The dissolve runs on to a full mask and the effect ends.
    for (int steps = 0; static_dissolve_mask && steps < 20000; ++steps)
    {
        player_state.game_time = effect_timer + 1;
        step_static_dissolve();
    }
    EXPECT_EQ(static_dissolve_mask, nullptr);
    EXPECT_EQ(render_extra_flags & VIEW_OVERLAY_MODE_MASK, 0u);
    pixels.assign(W * H, 0xAA);
    draw_view_effects(nullptr, nullptr, 0, 0, kMainView | render_extra_flags);
    EXPECT_EQ(pixels[0], 0xAA); // nothing drawn any more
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

// The weapon hand over the main view: the overlay places and shows it each
// frame; its scale belongs to the view set-up and survives the frame.
class HandOverlay : public ResFiles
{
protected:
    void SetUp() override
    {
        ResFiles::SetUp();
        saved = player_state;
        std::memset(&player_state, 0, sizeof player_state);
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.weapon_slots[0] = {0, 1, 5, 0, 0};
        player_state.game_time = 1000;
        reset_weapon_state();
        vdUICoords::ResetTables();
        vdUICoords::SetWindowSize(1280, 960);
        vdUICoords::Refresh();
        std::vector<std::string> items = {reswriter::BitmapItem(2, 8, 6, 8, std::string(48, 'x'), "", 0)};
        resw::Writer w;
        w.AddCompound(WEAPON_HAND_ART + 1, 2, items);
        dir.Write("base/hand.res", w.Bytes());
        ASSERT_GE(ResOpenResFile("hand.res", RES_OPEN_READ, true, false), 0);
        view_sequence_state = 0;
    }
    void TearDown() override
    {
        vd::cSlices->SetScale(4, 1, 1);
        vd::cSlices->Hide(4);
        vd::cSlices->SetResourceBitmap(23, 0);
        vdUICoords::ResetTables();
        player_state = saved;
        ResFiles::TearDown();
    }
    PlayerRecord saved;
};

TEST_F(HandOverlay, TheFrameShowsTheHandAndKeepsTheScaleTheViewSetUpGave)
{
    ASSERT_NE(vd::cSlices, nullptr);
    vd::cSlices->SetScale(4, 1.75f, 1.75f); // as view_set_slice_scale leaves it
    vd::cSlices->Hide(4);
    draw_main_view_overlay(0);
    const vdSlice& hand = vd::cSlices->Slice(4);
    EXPECT_TRUE(hand.visible);
    EXPECT_FLOAT_EQ(hand.scaleX, 1.75f);
    EXPECT_FLOAT_EQ(hand.scaleY, 1.75f);
}
