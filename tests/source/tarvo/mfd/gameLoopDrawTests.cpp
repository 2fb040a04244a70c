// The game views' draw: what a frame runs, paused or not, and the clocks
// and requests it serves.
#include <gtest/gtest.h>

#include <string>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/palette/palette.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/mfd/renderGameViewDouble.h"

extern void (*mfd_game_screen_draw)();
extern void (*mfd_game_screen_paused_draw)();

namespace
{
std::string s_log;
u32 s_flags_seen;

class GameLoopDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfx_tables_init();
        palette_init_effects();
        pal_effect_last_time = 0;
        pal_effect_carry = 0;
        keep_screen = mfd_game_screen_draw;
        keep_paused = mfd_game_screen_paused_draw;
        mfd_game_screen_draw = []
        {
            s_log += "S";
            s_flags_seen = game_request_flags;
        };
        mfd_game_screen_paused_draw = [] { s_log += "P"; };
        render_game_view_double = [] { s_log += "V"; };
        s_log.clear();
        s_flags_seen = 0;
        paused = 0;
        fullscreen_view = 0;
        game_request_flags = 0;
        game_loop_draw_count = 0;
    }
    void TearDown() override
    {
        mfd_game_screen_draw = keep_screen;
        mfd_game_screen_paused_draw = keep_paused;
        render_game_view_double = nullptr;
        palette_shutdown_effects();
        paused = 0;
        fullscreen_view = 0;
        game_request_flags = 0;
    }
    static void Draw(u32 counter)
    {
        game_tick_counter = counter;
        tarvo::Mfds().GameLoopDraw();
    }
    void (*keep_screen)() = nullptr;
    void (*keep_paused)() = nullptr;
};

TEST_F(GameLoopDraw, PaletteEffectsAdvanceEverySecondFrameAndWhilePaused)
{
    ASSERT_NE(tarvo::Installed<PlayerMfds>(), nullptr);
    Draw(1000);
    EXPECT_EQ(pal_effect_last_time, 0) << "the first frame leaves the palette clock";
    Draw(1100);
    EXPECT_EQ(pal_effect_last_time, 1100);
    Draw(1200);
    EXPECT_EQ(pal_effect_last_time, 1100);
    EXPECT_EQ(s_log, "VSVSVS");
    // Paused: the pause picture only, and the palette clock keeps up each
    // frame, so a fade does not jump when play resumes.
    paused = 1;
    s_log.clear();
    Draw(1300);
    EXPECT_EQ(pal_effect_last_time, 1300);
    Draw(1350);
    EXPECT_EQ(pal_effect_last_time, 1350);
    EXPECT_EQ(s_log, "PP");
}

TEST_F(GameLoopDraw, FadeToBlackRunsOnTheDrawsAlone)
{
    // The fade the static dissolve starts at its end: nothing but the game
    // views' draws advances it.
    for (int k = 0; k < PAL_EFFECT_SLOTS; k++)
        palette_remove_effect(k);
    static u8 from[768], to[768];
    for (int i = 0; i < 768; i++)
        from[i] = gfx_palette[i] = 200;
    const i32 slot = palette_start_fade(0, 255, from, to, 30, 1, 3);
    ASSERT_GE(slot, 0);
    PalEffect& e = pal_effects[slot];
    u32 t = 0;
    for (int frame = 0; frame < 1000 && e.active; frame++)
        Draw(t += 4);
    EXPECT_EQ(e.active, 0) << "the fade ended";
    EXPECT_EQ(gfx_palette[0], 0);
    EXPECT_EQ(gfx_palette[3 * 255 + 2], 0);
}

TEST_F(GameLoopDraw, RequestsServedByTheDraw)
{
    struct Case
    {
        u8 full;
        u32 request;
        u32 seen_by_screen; // the HUD-redraw bit the screen draw sees
        u32 after;
    } cases[] = {
        {0, 0x10, 0, 0x10},     // the inventory request is the screen's
        {1, 0x10, 0x8, 0x10},   // full screen: redraw the HUD too
        {1, 0x2, 0x8, 0},       // the MFD pass runs and its bit goes
        {0, 0x8, 0x8, 0},       // a pending HUD redraw is served once
        {1, 0x8000, 0, 0x8000}, // the mode change is not the draw's
    };
    for (const Case& c : cases)
    {
        fullscreen_view = c.full;
        game_request_flags = c.request;
        Draw(500);
        EXPECT_EQ(s_flags_seen & 0x8, c.seen_by_screen) << c.full << " " << c.request;
        EXPECT_EQ(game_request_flags, c.after) << c.full << " " << c.request;
    }
}
} // namespace
