#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/2d/gfxfont.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/wideUpper.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "tests/support/tarvoTables.h"

namespace
{
// The platform clock the move search keeps its frame budget by: it moves
// s_clock_step milliseconds at every reading (0: it stands still).
u32 s_clock_ms = 0, s_clock_step = 0;
u32 FakeClock()
{
    const u32 now = s_clock_ms;
    s_clock_ms += s_clock_step;
    return now;
}

// ---- The move search against an exhaustive minimax ----------------------

struct Best
{
    i32 score;
    i32 move;
};
// The same game tree searched plainly: the maximiser keeps the last of
// equal moves, the minimiser the first; a decisive value ends the search.
Best Minimax(const u8* board, i32 side, i32 depth)
{
    if (depth == 0)
        return {ttt_evaluate(board), 0};
    Best b = {side ? INT_MAX : INT_MIN, 0};
    bool any = false;
    for (i32 k = 0; b.score != (side ? INT_MIN : INT_MAX); ++k)
    {
        u8 copy[9];
        std::memcpy(copy, board, 9);
        if (!ttt_next_move(copy, k, side))
            break;
        any = true;
        const i32 v = Minimax(copy, 1 - side, depth - 1).score;
        if (side == 0 ? v >= b.score : v < b.score)
            b = {v, k};
    }
    if (!any)
        b.score = ttt_evaluate(board);
    return b;
}

u32 Code(const u8* b)
{
    u32 c = 0;
    for (i32 i = 8; i >= 0; --i)
        c = c * 3 + b[i];
    return c;
}

void Reachable(u8* board, i32 piece, std::set<u32>* out, u32* nodes)
{
    ++*nodes;
    out->insert(Code(board));
    if (ttt_evaluate(board) != 0)
        return;
    for (i32 c = 0; c < 9; ++c)
        if (!board[c])
        {
            board[c] = (u8)piece;
            Reachable(board, 3 - piece, out, nodes);
            board[c] = 0;
        }
}

TEST(TreeSearch, MatchesAnExhaustiveMinimaxOnEveryReachableBoard)
{
    std::set<u32> codes;
    u32 nodes = 0;
    u8 empty[9] = {};
    Reachable(empty, 1, &codes, &nodes);
    ASSERT_EQ(nodes, 549946u) << "every game of three in a row";
    ASSERT_EQ(codes.size(), 5478u);
    for (u32 code : codes)
    {
        u8 b[9];
        i32 ones = 0, twos = 0;
        for (i32 i = 0; i < 9; ++i, code /= 3)
        {
            b[i] = (u8)(code % 3);
            ones += b[i] == 1;
            twos += b[i] == 2;
        }
        const i32 side = ones == twos ? 0 : 1;
        const i32 depth = 9 - ones - twos;
        tree_search_reset();
        tree_search.evaluate = &ttt_evaluate;
        tree_search.extend = nullptr;
        tree_search.generate = &ttt_next_move;
        ASSERT_TRUE(tree_search_seed(b, 9, side, depth));
        while (!tree_search_done())
            tree_search_step();
        u8 move = 0;
        i32 score = 0;
        tree_search_result(&move, &score);
        const Best want = Minimax(b, side, depth);
        ASSERT_EQ(score, want.score) << Code(b);
        ASSERT_EQ(move, want.move) << Code(b);
    }
}

TEST(TreeSearch, OpeningsAndCutOffs)
{
    // On an empty board only three moves exist: corner, edge, centre.
    u8 board[9] = {};
    EXPECT_TRUE(ttt_next_move(board, 2, 0));
    EXPECT_EQ(board[4], 1);
    std::memset(board, 0, 9);
    EXPECT_FALSE(ttt_next_move(board, 3, 0));
    // A decided board has no moves.
    const u8 won[9] = {1, 1, 1, 2, 2, 0, 0, 0, 0};
    std::memcpy(board, won, 9);
    EXPECT_FALSE(ttt_next_move(board, 0, 1));
    EXPECT_EQ(ttt_evaluate(won), INT_MAX);
    // Side 1 can win at once with its first move (cell 2): the root stops
    // after that child, in a handful of steps.
    const u8 near[9] = {1, 1, 0, 2, 2, 0, 0, 0, 0};
    tree_search_reset();
    tree_search.evaluate = &ttt_evaluate;
    tree_search.extend = nullptr;
    tree_search.generate = &ttt_next_move;
    ASSERT_TRUE(tree_search_seed(near, 9, 0, 5));
    i32 steps = 0;
    while (!tree_search_done())
    {
        tree_search_step();
        ++steps;
    }
    u8 move = 9;
    i32 score = 0;
    tree_search_result(&move, &score);
    EXPECT_EQ(move, 0);
    EXPECT_EQ(score, INT_MAX);
    EXPECT_EQ(steps, 3) << "root, its winning child, back to the root";
}

// ---- The console -----------------------------------------------------------

UiEvent Press(i32 x, i32 y, u8 buttons = 1)
{
    UiEvent e = {};
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.x = (i16)x;
    e.y = (i16)y;
    e.mouse.action = 0x02;
    e.mouse.buttons = buttons;
    return e;
}

i16 g_pointer_x = 0, g_pointer_y = 0;
void FakePointer(const MfdRecord*, i16* x, i16* y)
{
    *x = g_pointer_x;
    *y = g_pointer_y;
}

class Games : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        std::vector<std::string> s883;
        for (int i = 0; i < 40; ++i)
            s883.push_back("g" + std::to_string(i));
        // Result words of different widths, to tell which one is drawn.
        s883[4] = "win";
        s883[5] = "lose!";
        // A briefing of two lines of 20 characters.
        s883[37] = std::string(20, 'a') + " " + std::string(20, 'b');
        w.AddCompound(0x883, 1, s883);
        std::vector<std::string> art(52, hudtest::AnchoredBitmap(8, 6, std::string(48, '\x21'), 0, 0, false));
        w.AddCompound(0x27, 2, art);
        w.AddCompound(0x28, 2, art);
        Write("g.res", w);
        ASSERT_GE(ResOpenResFile("g.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(&mfd_puzzle_save, 0, sizeof mfd_puzzle_save);
        mfd_init_state();
        ui_scale_reset();
        // The full-screen view draws no MFD background art.
        fullscreen_view = 1;
        mfd_current_canvas = &canvas.c;
        // Games drawn directly draw into the MFD canvas too.
        canvas.Select();
        games_mfd_init(&mfd_func[MFD_FUNC_GAMES]);
        games_pointer = &FakePointer;
        games_t_acc = 0;
        games_t_mark = 0;
        game_tick_counter = 5000;
        m_clock = sound_timer_clock_ms;
        sound_timer_clock_ms = &FakeClock;
        s_clock_ms = 50000;
        s_clock_step = 0;
        p.game_time = 100000;
        games_t_seen = p.game_time;
        p.mfd_current_slot[0] = 4;
        p.mfd_current_slot[1] = 0;
        crt_srand(7);
        last_message[0] = 0;
        mfd = {};
        mfd.id = 0;
    }
    void TearDown() override
    {
        mfd_current_canvas = nullptr;
        fullscreen_view = 0;
        UninstallInterfaceSeams();
        sound_timer_clock_ms = m_clock;
        GameResFiles::TearDown();
    }
    // One frame of the console on MFD 0 with a game-clock advance.
    void Frame(i32 advance, u8 flags = MFD_EXPOSE_DRAW)
    {
        p.tick_delta = advance;
        p.game_time += (u32)advance;
        games_mfd_expose(&mfd, flags);
    }
    u8* S() { return games_state(); }
    int Count(int colour, int x0, int y0, int x1, int y1)
    {
        return hudtest::CountColour(canvas, colour, x0, y0, x1, y1);
    }
    hudtest::Canvas canvas{74, 58};
    MfdRecord mfd;
    PlayerRecord& p = player_state;
    u32 (*m_clock)() = nullptr;
};

TEST_F(Games, ForeignTagShowsTheMenuWithTheGamesOwned)
{
    ASSERT_EQ(games_w(), 74);
    ASSERT_EQ(games_h(), 58);
    S()[0] = GAME_DUEL;
    mfd_puzzle_save.game_tag = PUZZLE_GRID_TAG;
    p.software_version[14] = 0x21; // duel and three in a row
    Frame(10);
    EXPECT_EQ(S()[0], GAME_MENU);
    EXPECT_EQ(mfd_puzzle_save.game_tag, PUZZLE_GAME_TAG + GAME_MENU);
    EXPECT_EQ(Count(53, 1, 1, 6, 6), 0) << "no close box on the menu";
    // Row 0: games 0 and 1; row 2: games 4 and 5.
    UiEvent defence = Press(60, 16);
    EXPECT_FALSE(games_mfd_handler(&mfd, &defence)) << "game 1 is not owned";
    UiEvent ttt = Press(60, 15 + 2 * 7 + 1);
    EXPECT_TRUE(games_mfd_handler(&mfd, &ttt));
    EXPECT_EQ(S()[0], GAME_TTT);
    EXPECT_EQ(mfd_puzzle_save.game_tag, PUZZLE_GAME_TAG + GAME_TTT);
    EXPECT_STREQ(last_message, "g33");
    Frame(10);
    EXPECT_GT(Count(53, 1, 1, 7, 7), 0) << "the close box";
    // A click in the close box returns to the menu.
    UiEvent close = Press(2, 2);
    EXPECT_TRUE(games_mfd_handler(&mfd, &close));
    EXPECT_EQ(S()[0], GAME_MENU);
}

TEST_F(Games, ScreenSaverAfter1800QuietFrames)
{
    p.software_version[14] = 0xFF;
    games_start(GAME_MENU);
    for (int i = 0; i < 1800; ++i)
        Frame(1);
    EXPECT_EQ(S()[2] | S()[3] << 8, 1800);
    Frame(1);
    EXPECT_EQ(S()[2] | S()[3] << 8, 1801) << "the saver runs";
    EXPECT_EQ(S()[12], (u8)(games_saver_ring[0][4] + 1)) << "the colour steps after each line";
    for (int i = 0; i < 40; ++i)
        Frame(1);
    EXPECT_EQ(S()[2] | S()[3] << 8, 1801);
    for (int e = 0; e < 2; ++e)
    {
        EXPECT_LT(S()[4 + e], 74);
        EXPECT_LT(S()[8 + e], 58);
    }
    UiEvent motion = {};
    motion.type = UI_EVENT_MOUSE_MOTION;
    games_mfd_handler(&mfd, &motion);
    EXPECT_EQ(S()[2] | S()[3] << 8, 0) << "any event ends the saver";
}

TEST_F(Games, OnlyTheFirstMfdOnSlot4AdvancesTheClock)
{
    games_start(GAME_LANES);
    p.mfd_current_slot[0] = 4;
    p.mfd_current_slot[1] = 4;
    MfdRecord second = {};
    second.id = 1;
    p.game_time += 30;
    games_mfd_expose(&second, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 0) << "the second MFD on slot 4 adds nothing";
    games_mfd_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 30) << "56-unit steps: nothing ran yet";
    p.game_time += 200;
    games_mfd_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 30 + 46 - 56) << "at most 46 units a frame";
    p.mfd_current_slot[0] = 1;
    p.game_time += 20;
    games_mfd_expose(&second, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 20 + 20) << "now MFD 1 is the first on slot 4";
    // A clock set back (an earlier game loaded) adds nothing, and counts on
    // from there.
    p.game_time -= 5000;
    games_mfd_expose(&second, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 40);
    p.game_time += 10;
    games_mfd_expose(&second, MFD_EXPOSE_DRAW);
    EXPECT_EQ(games_t_acc, 50);
}

TEST_F(Games, WareActivationOpensTheMenu)
{
    games_ware_activate(1, 0);
    EXPECT_NE(p.mfd_slot_func[4], MFD_FUNC_GAMES) << "nothing without the interface update";
    p.software_status[14] = 1;
    p.mfd_current_slot[0] = 0;
    games_ware_activate(1, 1);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_GAMES);
    EXPECT_EQ(S()[0], GAME_MENU);
    EXPECT_EQ(p.software_status[14] & 1, 0) << "a one-shot button";
}

TEST_F(Games, ThreeInARowAgainstTheComputer)
{
    // Find a seed where the human plays side 1 (moves first).
    for (unsigned seed = 1;; ++seed)
    {
        crt_srand(seed);
        games_start(GAME_TTT);
        if (S()[11] == 1)
            break;
    }
    Frame(10);
    const i32 x0 = (74 - 60) / 2, y0 = (58 - 54) / 2 + 6;
    UiEvent below = Press(x0 + 5, y0 + 3 * 16 + 1);
    EXPECT_FALSE(games_mfd_handler(&mfd, &below)) << "below the last row";
    UiEvent right = Press(x0 + 3 * 20 + 1, y0 + 5);
    EXPECT_FALSE(games_mfd_handler(&mfd, &right));
    UiEvent centre = Press(x0 + 25, y0 + 20);
    ASSERT_TRUE(games_mfd_handler(&mfd, &centre));
    EXPECT_EQ(S()[1 + 4], 1);
    EXPECT_EQ(S()[10], 2) << "the computer's turn";
    EXPECT_FALSE(games_mfd_handler(&mfd, &centre)) << "not the human's turn";
    Frame(10);
    EXPECT_EQ(S()[10], 1);
    i32 computer = 0;
    for (int c = 0; c < 9; ++c)
        computer += S()[1 + c] == 2;
    EXPECT_EQ(computer, 1);
    // Against the centre opening a perfect player takes a corner.
    EXPECT_TRUE(S()[1] == 2 || S()[3] == 2 || S()[7] == 2 || S()[9] == 2);
    EXPECT_GT(Count(0x21, 0, 0, 74, 58), 0) << "the pieces are drawn";
}

TEST_F(Games, PaddleDuelPointsPauseAndMatch)
{
    games_start(GAME_DUEL);
    EXPECT_EQ(S()[5], 37);
    EXPECT_EQ(S()[7], 37);
    // The player's paddle off the court and the pointer away: the player
    // never returns a ball.
    g_pointer_x = 300;
    g_pointer_y = 300;
    S()[5] = 200;
    u32 points = 0;
    for (int frame = 0; frame < 50000 && !S()[12]; ++frame)
    {
        const i32 before = S()[9] + S()[10];
        Frame(20);
        if (S()[9] + S()[10] != before)
        {
            ++points;
            EXPECT_EQ(games_t_mark, p.game_time) << "a point pauses play";
            const u8 x = S()[1];
            Frame(20);
            if (!S()[12])
                EXPECT_EQ(games_t_acc, 0);
            EXPECT_EQ(S()[1], x) << "paused";
        }
    }
    EXPECT_EQ(std::max(S()[9], S()[10]), 7);
    EXPECT_EQ(points, (u32)(S()[9] + S()[10]));
    EXPECT_EQ(S()[12], 1);
    EXPECT_EQ(S()[0], GAME_DUEL) << "the result shows";
    p.game_time = games_t_mark + 1119;
    games_mfd_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(S()[0], GAME_DUEL);
    p.game_time = games_t_mark + 1120;
    games_mfd_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(S()[0], GAME_MENU);
}

TEST_F(Games, PaddleServeSpeedAndSpin)
{
    games_start(GAME_DUEL);
    for (u8 total : {0, 7, 8, 16})
    {
        S()[9] = total;
        S()[10] = 0;
        S()[3] = S()[4] = 0;
        duel_step();
        const i32 dy = (i8)S()[4];
        // The ball moved one step at the serve speed.
        EXPECT_EQ(std::abs(dy), (total >> 3) + 1) << int(total);
    }
    // The player's paddle returns the ball with spin by where it hit.
    S()[1] = 45;
    S()[2] = 50;
    S()[3] = 0;
    S()[4] = 2;
    S()[5] = 36;
    S()[6] = 0;
    EXPECT_EQ(paddle_ball_step(), 0);
    EXPECT_EQ((i8)S()[4], -2);
    EXPECT_EQ((i8)S()[3], 1) << "l = (45 - 36) / 2 = 4, less one, halved";
    // The pointer: speed by distance, at most 3.
    S()[5] = 30;
    paddle_mouse_at(60, 5);
    EXPECT_EQ((i8)S()[6], 3);
    paddle_mouse_at(25, 5);
    EXPECT_EQ((i8)S()[6], -1);
    paddle_mouse_at(30, 5);
    EXPECT_EQ((i8)S()[6], 0);
    paddle_mouse_at(100, 5);
    EXPECT_EQ((i8)S()[6], 0) << "far outside the MFD";
}

TEST_F(Games, DriftingWall)
{
    games_start(GAME_WALL);
    EXPECT_EQ(S()[1], 37) << "the first ball on the centred paddle";
    EXPECT_EQ(S()[2], 58 - 11);
    EXPECT_EQ((i8)S()[4], -1);
    EXPECT_EQ(S()[18], 3);
    // The last brick goes: a new full wall at once.
    S()[8] = S()[9] = S()[10] = S()[11] = S()[12] = S()[13] = 0;
    S()[17] = 20;
    wall_step();
    EXPECT_EQ(S()[8], 0xFF);
    EXPECT_EQ(S()[10], 0xFF);
    EXPECT_EQ(S()[17], 10);
    // A wall down at the paddle's rows ends the game.
    S()[17] = 58 - 7 - 21 + 1;
    wall_step();
    EXPECT_EQ(S()[0], GAME_MENU);
    // A lost ball with balls left is served again from the paddle.
    games_start(GAME_WALL);
    S()[2] = 60;
    S()[4] = 3;
    S()[5] = 0;
    S()[1] = 70;
    wall_step();
    EXPECT_EQ(S()[0], GAME_WALL);
    EXPECT_EQ(S()[18], 2);
    EXPECT_EQ(S()[1], S()[5]) << "served from the paddle";
    EXPECT_EQ((i8)S()[4], -1);
    // Losing the third ball ends it.
    games_start(GAME_WALL);
    S()[18] = 1;
    S()[2] = 60;
    S()[4] = 3;
    S()[5] = 0;
    S()[1] = 70;
    wall_step();
    EXPECT_EQ(S()[0], GAME_MENU);
    // A ball moving up into a brick takes it and bounces.
    games_start(GAME_WALL);
    S()[1] = 8 * 2 + 3 + 4;
    S()[2] = 10 + 7 * 2 + 5;
    S()[3] = 0;
    S()[4] = (u8)-1;
    S()[6] = 0;
    wall_step();
    EXPECT_EQ(S()[12] & 0x04, 0) << "brick (2, 2) is gone";
    EXPECT_EQ((i8)S()[4], 1);
    Frame(9);
    EXPECT_GT(Count(0x21, 0, 0, 74, 58), 0) << "bricks drawn";
}

TEST_F(Games, LaneDodger)
{
    games_start(GAME_LANES);
    EXPECT_EQ(S()[1], 3);
    EXPECT_EQ(S()[2], 5);
    EXPECT_EQ(S()[3], 1);
    // A bonus cell reaching the player clears the field.
    S()[6 + 2 * 1 + 1] = 0x08; // lane 1: a kind-2 cell in row 5
    S()[6] = 0x01;
    S()[2] = 0; // nothing new falls
    lanes_step();
    EXPECT_EQ(S()[22], 0);
    for (int l = 0; l < 8; ++l)
        EXPECT_EQ(S()[6 + 2 * l] | S()[7 + 2 * l] << 8, 0) << l;
    // A kind-1 cell is a crash.
    S()[6 + 2 * 1 + 1] = 0x04;
    lanes_step();
    EXPECT_EQ(S()[22], 4);
    // With eight lanes the next breather wins.
    games_start(GAME_LANES);
    S()[1] = 8;
    S()[2] = 0;
    S()[24] = 110;
    lanes_step();
    EXPECT_EQ(S()[22], 2);
    EXPECT_EQ(games_t_mark, p.game_time);
    // The mouse moves one lane: left button left, right button right.
    games_start(GAME_LANES);
    UiEvent left = Press(0, 0, 1), right = Press(0, 0, 2), both = Press(0, 0, 3);
    EXPECT_TRUE(lanes_mouse(&mfd, &both));
    EXPECT_EQ(S()[4], 0);
    lanes_mouse(&mfd, &right);
    EXPECT_EQ(S()[4], 1);
    lanes_mouse(&mfd, &left);
    EXPECT_EQ((i8)S()[4], -1);
    Frame(46);
    Frame(46);
    EXPECT_EQ(S()[3], 0);
    EXPECT_GT(Count(118, 29, 40, 30, 44), 0) << "the player in lane 0";
}

TEST_F(Games, LaneDodgerResultSaysWhoWon)
{
    struct Case
    {
        u8 end;
        int first_line; // colour-214 pixels of the first line: 3 x 5 a character
    };
    for (const Case& c : {Case{2, 3 * 15}, Case{4, 5 * 15}})
    {
        SCOPED_TRACE(c.end);
        games_start(GAME_LANES);
        S()[22] = c.end;
        games_t_mark = p.game_time;
        Frame(10);
        EXPECT_EQ(Count(214, 0, 15, 74, 20), c.first_line) << "\"win\" only for a win, \"lose!\" for a crash";
    }
}

TEST_F(Games, StarTextLinesAreWholeInTheFontThatDrawsThem)
{
    // The briefing's two lines of 20 characters (3 units wide each) end a
    // row above the MFD's last, neither over the other nor cut off, in the
    // 5-unit font and in a taller one.
    for (int height : {5, 8})
    {
        SCOPED_TRACE(height);
        const std::string font = hudtest::BlockFont(3, height);
        star_saved_level() = 0;
        games_start(GAME_STAR);
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        canvas.Select();
        gfx_cur_canvas->font = (GfxFont*)(void*)font.data();
        star_expose(&mfd, MFD_EXPOSE_DRAW);
        EXPECT_EQ(Count(215, 0, 0, 74, 58), 2 * 20 * 3 * height);
        EXPECT_EQ(Count(215, 0, 56, 74, 57), 20 * 3) << "the bottom line's last row";
        EXPECT_EQ(Count(215, 0, 57, 74, 58), 0);
    }
}

TEST_F(Games, SlidingTiles)
{
    p.quest_vars[30] = 0;
    games_start(GAME_TILES);
    S()[20] = 4; // the numbered set
    EXPECT_EQ(S()[21], 5);
    const i32 x0 = (74 - 52) / 2, y0 = (58 - 52) / 2;
    UiEvent click = Press(x0 + 13 * 2 + 1, y0 + 13 * 3 + 1);
    EXPECT_FALSE(games_mfd_handler(&mfd, &click)) << "ignored while shuffling";
    for (int i = 0; i < 2000 && (S()[21] || S()[18] != 16); ++i)
        Frame(20);
    ASSERT_EQ(S()[21], 0);
    EXPECT_FALSE(tiles_solved());
    // A tile away from the gap does nothing.
    i32 gap = 0;
    while (S()[1 + gap])
        ++gap;
    const i32 far = (gap + 10) % 16;
    const i32 fc = far % 4, fr = far / 4;
    const bool touches = (std::abs(fc - gap % 4) + std::abs(fr - gap / 4)) == 1;
    UiEvent away = Press(x0 + 13 * fc + 1, y0 + 13 * fr + 1);
    EXPECT_TRUE(games_mfd_handler(&mfd, &away));
    EXPECT_EQ(S()[18], touches ? far : 16);
    // Solved: the next click shuffles again.
    for (int i = 0; i < 15; ++i)
        S()[1 + i] = (u8)(i + 1);
    S()[16] = 0;
    S()[18] = 16;
    S()[24] = 1;
    UiEvent any = Press(x0 + 1, y0 + 1);
    EXPECT_TRUE(games_mfd_handler(&mfd, &any));
    EXPECT_EQ(S()[24], 0);
    EXPECT_EQ(S()[21], 5);
    // A slide moves the tile into the gap.
    S()[21] = 0;
    ASSERT_TRUE(tiles_try_move(2, 3));
    EXPECT_EQ(S()[19], 1) << "toward the gap on the right";
    for (int i = 0; i < 40 && S()[18] != 16; ++i)
        Frame(46);
    EXPECT_EQ(S()[16], 15);
    EXPECT_EQ(S()[15], 0);
}
} // namespace

namespace
{
TEST_F(Games, CityDefenceWavesShotsAndStrikes)
{
    p.software_version[14] = 0x02;
    games_start(GAME_DEFENCE);
    EXPECT_EQ(S()[1], 1) << "the score table";
    UiEvent start = Press(30, 30);
    EXPECT_TRUE(games_mfd_handler(&mfd, &start));
    EXPECT_EQ(S()[1], 2);
    EXPECT_EQ(defence_score(), 0u);
    EXPECT_EQ(S()[10], 0xFF);
    // Thirty announcement steps, then the first wave.
    for (int i = 0; i < 30; ++i)
        defence_step();
    EXPECT_EQ(S()[1], 32);
    EXPECT_EQ(S()[8], 1) << "wave 1";
    EXPECT_EQ(defence_lists.missiles, 4);
    EXPECT_EQ(S()[2], 4 * 1 / 3 + 15 - 4);
    // Shots from both launchers; none once a launcher is empty.
    UiEvent left = Press(20, 30, 1), right = Press(50, 30, 2);
    right.mouse.action = UI_MOUSE_PRESS(1);
    games_mfd_handler(&mfd, &left);
    games_mfd_handler(&mfd, &right);
    EXPECT_EQ(defence_lists.shots, 2);
    EXPECT_EQ(defence_lists.shot[0].from_x, 74 / 3);
    EXPECT_EQ(defence_lists.shot[1].from_x, 2 * 74 / 3);
    EXPECT_EQ(S()[11], 29);
    S()[11] = 0;
    games_mfd_handler(&mfd, &left);
    EXPECT_EQ(defence_lists.shots, 2) << "no shots left";
    // A missile inside a blast is caught: ten points and a blast of its own.
    defence_lists.missiles = 1;
    defence_lists.shots = 0;
    defence_lists.blasts = 1;
    defence_lists.blast[0] = {30, 30, 5};
    defence_lists.missile[0] = {30, 57, 31 << 8, 30 << 8, 0, -40};
    const u32 before = defence_score();
    defence_step();
    EXPECT_EQ(defence_score(), before + 10);
    EXPECT_EQ(defence_lists.missiles, 0);
    EXPECT_EQ(defence_lists.blasts, 2);
    // A missile reaching the left launcher's slot empties it and its shots.
    S()[11] = 12;
    defence_lists.blasts = 0;
    defence_lists.missile[0] = {10, 57, (74 / 3) << 8, 7 * 256 + 20, 0, -40};
    defence_lists.missiles = 1;
    defence_step();
    EXPECT_EQ(S()[11], 0);
    EXPECT_EQ(S()[10] & 0x04, 0);
    EXPECT_EQ(defence_lists.blasts, 1);
    // Again on the destroyed launcher: still a blast.
    defence_lists.missile[0] = {10, 57, (74 / 3) << 8, 7 * 256 + 20, 0, -40};
    defence_lists.missiles = 1;
    defence_step();
    EXPECT_EQ(defence_lists.blasts, 2);
    // The last city falls: the game ends and the best score is kept.
    defence_set_score(7000);
    S()[10] = 0x01;
    defence_lists = {};
    defence_lists.missile[0] = {10, 57, (74 / 9) << 8, 7 * 256 + 20, 0, -40};
    defence_lists.missiles = 1;
    games_t_acc = 8;
    defence_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(S()[1], 1);
    EXPECT_EQ(defence_best_score(), 7000u);
}

TEST_F(Games, CityDefenceWaveBonus)
{
    games_start(GAME_DEFENCE);
    S()[1] = 32;
    S()[2] = S()[3] = 0;
    S()[11] = 5;
    S()[12] = 7;
    S()[10] = 0xFF & ~0x01; // one city of the first pair gone
    defence_lists = {};
    defence_set_score(100);
    games_t_acc = 0;
    defence_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(S()[1], 33);
    EXPECT_EQ(defence_score(), 100u + 5 + 7 + 100 + 200 + 200);
    for (int i = 0; i < 40; ++i)
        defence_step();
    EXPECT_EQ(S()[1], 2) << "the next announcement";
}

TEST(WideUpper, NamesAreUpperCasedAndCut)
{
    char out[64];
    upper_utf8("abc\xEF\xBD\x81z", 6, out, sizeof out, 8);
    EXPECT_STREQ(out, "ABC\xEF\xBC\xA1") << "the full-width letter; the text ends at 6 bytes";
    upper_utf8("abcdefghijkl", 20, out, sizeof out, 8);
    EXPECT_STREQ(out, "ABCDEFGH");
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    upper_utf8(unterminated, sizeof unterminated, out, sizeof out, 8);
    EXPECT_STREQ(out, "ABCD") << "read within its bytes";
    upper_utf8("\xC3", 1, out, sizeof out, 8);
    EXPECT_STREQ(out, "") << "a broken sequence ends the text";
    EXPECT_EQ(wide_upper(0xFF5A), 0xFF3Au);
}
} // namespace

namespace
{
TEST_F(Games, StarCombatLevelsAndShots)
{
    star_saved_level() = 200;
    games_start(GAME_STAR);
    EXPECT_EQ(S()[5], STAR_LEVELS) << "a saved level past the campaign is clamped";
    EXPECT_EQ(S()[4], 1) << "the briefing";
    Frame(9);
    UiEvent click = Press(37, 29);
    EXPECT_TRUE(games_mfd_handler(&mfd, &click));
    EXPECT_EQ(star_saved_level(), 0) << "the end of the campaign starts it over";
    EXPECT_EQ(S()[0], GAME_MENU);

    // Level 0: one wingman and one enemy of kind 4.
    games_start(GAME_STAR);
    ASSERT_EQ(S()[5], 0);
    EXPECT_TRUE(games_mfd_handler(&mfd, &click));
    EXPECT_EQ(S()[4], 0) << "flying";
    ASSERT_EQ(S()[2], 3);
    EXPECT_EQ(star_world.obj[1].kind, 3);
    EXPECT_EQ(star_world.obj[1].x, -0x100000);
    EXPECT_EQ(star_world.obj[2].kind, 4);
    EXPECT_EQ(star_world.obj[2].life, 8);
    EXPECT_EQ(S()[6], 1) << "the wingman's greeting";
    // With an enemy left a click fires two shots.
    EXPECT_TRUE(games_mfd_handler(&mfd, &click));
    ASSERT_EQ(S()[2], 5);
    EXPECT_EQ(star_world.obj[3].kind, 1);
    EXPECT_EQ(star_world.obj[4].kind, 1);
    EXPECT_EQ(star_world.obj[3].vy, 0x80000);
    // A fresh shot right on the enemy cannot hit it for three steps.
    star_world.obj[3].x = star_world.obj[2].x;
    star_world.obj[3].y = star_world.obj[2].y;
    star_world.obj[3].z = star_world.obj[2].z;
    star_world.obj[4].life = 0;
    star_collide();
    EXPECT_EQ(S()[2], 4) << "the spent shot is gone";
    EXPECT_EQ(star_world.obj[2].life, 8);
    star_world.obj[3].life = 26;
    star_collide();
    EXPECT_EQ(star_world.obj[2].life, 7);
    EXPECT_EQ(star_world.obj[3].life, 0);
    // No enemy left: the click ends the level with the jump.
    S()[2] = 2;
    EXPECT_TRUE(games_mfd_handler(&mfd, &click));
    EXPECT_EQ(S()[4], 3);
    EXPECT_EQ(S()[5], 1);
    for (int i = 0; i < 200 && S()[4] == 3; ++i)
        Frame(46);
    EXPECT_EQ(S()[4], 0) << "the next level after the jump";
    // Level 3 ends with the debriefing and the saved level moves on.
    S()[5] = 3;
    S()[2] = 1;
    EXPECT_TRUE(games_mfd_handler(&mfd, &click));
    EXPECT_EQ(S()[4], 2);
    EXPECT_EQ(star_saved_level(), 4);
}

TEST_F(Games, StarCombatFullListAddsNothing)
{
    games_start(GAME_STAR);
    S()[4] = 0;
    S()[2] = STAR_MAX_OBJECTS;
    for (int i = 0; i < STAR_MAX_OBJECTS; ++i)
        star_world.obj[i] = {0, 0x100000, 0, 0, 0x10000, 0, i ? 4 : 0, 8};
    star_spawn_shot(0, 1);
    EXPECT_EQ(S()[2], STAR_MAX_OBJECTS);
    star_build_level();
    EXPECT_EQ(S()[2], STAR_MAX_OBJECTS) << "no room for the level's enemies";
    // Flying on with a full list stays inside it.
    for (int i = 0; i < 100; ++i)
        Frame(46);
    EXPECT_LE(S()[2], STAR_MAX_OBJECTS);
}

TEST(StarCombat, DistanceNormaliseHeading)
{
    EXPECT_EQ(star_distance(-4, 2), 5);
    EXPECT_EQ(star_distance3(3, 4, 0), 5);
    i32 v[3] = {0x1000, 0, 0};
    star_normalise(v, 0x80000);
    EXPECT_GE(star_distance3(v[0], v[1], v[2]), 0x80000 * 3 / 4);
    EXPECT_LT(star_distance3(v[0], v[1], v[2]), 0x80000 * 3 / 2);
    i32 zero[3] = {0, 0, 0};
    star_normalise(zero, 0x80000);
    EXPECT_EQ(zero[0] | zero[1] | zero[2], 0);
    StarObject o = {};
    o.vy = 5;
    EXPECT_EQ(star_heading(o), 2);
    o.vy = 0;
    o.vx = -3;
    EXPECT_EQ(star_heading(o), 1);
    o.vx = 0;
    o.vz = 1;
    EXPECT_EQ(star_heading(o), 4);
}
} // namespace

namespace
{
TEST_F(Games, ThreeInARowLoadedOnTheComputersTurn)
{
    games_start(GAME_TTT);
    // A saved game: the human (side 1) has played the centre; no search.
    std::memset(S() + 1, 0, 9);
    S()[5] = 1;
    S()[10] = 2;
    S()[11] = 1;
    tree_search.sp = 0;
    Frame(10);
    EXPECT_EQ(S()[10], 1) << "the computer moved";
    EXPECT_EQ(S()[1], 2);
}

// The computer's search runs only for its frame's time, by a clock that
// moves while the steps run, and goes on in the following frames.
TEST_F(Games, ThreeInARowSearchKeepsToItsFrameBudget)
{
    games_start(GAME_TTT);
    std::memset(S() + 1, 0, 9);
    S()[5] = 1;
    S()[10] = 2;
    S()[11] = 1;
    tree_search.sp = 0;
    s_clock_step = 1;
    Frame(10);
    EXPECT_EQ(S()[10], 2) << "8 ticks are too short for the whole search";
    int frames = 1;
    for (; S()[10] == 2 && frames < 10000; ++frames)
        Frame(10);
    EXPECT_GT(frames, 2);
    EXPECT_EQ(S()[10], 1) << "the computer moved";
    EXPECT_EQ(S()[1], 2) << "the same move as a search in one go";
}
} // namespace

// The console as the game loop runs it on the right MFD: the games ware's
// switch-on opens the menu there, a click on the MFD screen starts the
// duel, and each frame runs the frame's ticks (each advancing the game
// clock by its own step) and then the MFD update pass when it is asked for.
class GamesOnTheMfd : public Games
{
protected:
    void SetUp() override
    {
        Games::SetUp();
        // The normal view draws the MFD background art.
        resw::Writer w;
        w.AddCompound(
            0x259, 2,
            std::vector<std::string>(3, hudtest::AnchoredBitmap(2, 2, std::string(4, 0), 0, 0, false)));
        Write("mfdart.res", w);
        ASSERT_GE(ResOpenResFile("mfdart.res", RES_OPEN_READ, true, false), 0);
        fullscreen_view = 0;
        mfd_reset_function_table();
        // The other panels draw nothing here.
        for (u8 f = 0; f < MFD_NUM_FUNCS; ++f)
            mfd_install_function(
                f, [](MfdRecord*, u8) {}, nullptr, nullptr, nullptr);
        games_install();
        games_mfd_init(&mfd_func[MFD_FUNC_GAMES]);
        std::memset(&player_state, 0, sizeof player_state);
        p.mfd_saved_slot[0] = p.mfd_saved_slot[1] = MFD_NOTHING_SAVED;
        p.game_time = 100000;
        p.software_version[14] = 0xFF;
        mfd_init_state();
        mfd_fill_start_slots();
        mfd_compute_rects();
        // The right MFD's screen where a wide window's layout puts it: not
        // at a plain scale of its classic rectangle.
        UiRegion& r = mfd_records[1].screen_region;
        r = {};
        r.rect = {mfd_records[1].screen[0], mfd_records[1].screen[1], mfd_records[1].screen[2],
                  mfd_records[1].screen[3]};
        r.r = &r.rect;
        r.abs_x = r.rect.left;
        r.abs_y = r.rect.top;
        r.layout = {558, 391, 632, 475};
        games_pointer = &games_read_pointer;
        for (u8 m = 0; m < NUM_MFDS; ++m)
            saved_canvas[m] = mfd_canvas[m];
        mfd_canvas[0] = left_canvas.c;
        mfd_canvas[1] = canvas.c;
        game_request_flags = 0;
    }
    void TearDown() override
    {
        for (u8 m = 0; m < NUM_MFDS; ++m)
            mfd_canvas[m] = saved_canvas[m];
        mfd_records[1].screen_region = {};
        ui_pointer[0] = ui_pointer[1] = 0;
        mfd_reset_function_table();
        game_request_flags = 0;
        Games::TearDown();
    }
    // One frame: its ticks' clock steps, then the draw's update pass.
    void LoopFrame(const std::vector<i32>& ticks)
    {
        for (i32 units : ticks)
        {
            p.tick_delta = units;
            p.game_time += (u32)units;
        }
        if (game_request_flags & MFD_UPDATE_REQUEST)
        {
            game_request_flags &= ~MFD_UPDATE_REQUEST;
            mfd_update_frame();
        }
    }
    // A press at (dx, dy) in an MFD's screen (the right one unless named).
    bool ClickOnMfd(i32 dx, i32 dy, u8 m = 1)
    {
        UiEvent e = Press(mfd_records[m].screen[0] + dx, mfd_records[m].screen[1] + dy);
        return mfd_screen_handler(&e, nullptr, (void*)(uintptr_t)m);
    }
    hudtest::Canvas& CanvasOf(u8 m) { return m ? canvas : left_canvas; }
    hudtest::Canvas left_canvas{74, 58};
    GfxCanvas saved_canvas[NUM_MFDS] = {};
};

TEST_F(GamesOnTheMfd, TheDuelRunsAtItsStepRateHoweverTheTicksFallIntoFrames)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<i32>> frames; // repeated in turn
    };
    const Case cases[] = {
        {"one tick a frame, 60 frames a second", {{5}, {5}, {4}}},
        {"two ticks a frame, the second finding no time passed", {{9, 0}, {10, 0}}},
        {"a slow frame of six ticks", {{5, 5, 4, 5, 5, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        games_ware_activate(1, 1);
        ASSERT_EQ(p.mfd_current_slot[1], 4) << "the menu comes to the right MFD";
        ASSERT_EQ(mfd_get_slot_func(1, 4), MFD_FUNC_GAMES);
        for (int i = 0; i < 4; ++i)
            LoopFrame({5});
        ASSERT_EQ(S()[0], GAME_MENU);
        // Duel: the left-hand entry of the first row.
        ASSERT_TRUE(ClickOnMfd(10, 16));
        ASSERT_EQ(S()[0], GAME_DUEL);
        // The window's pointer over the MFD, right of the paddle: (70, 50)
        // in the MFD's classic units.
        ui_pointer[0] = 558 + 70;
        ui_pointer[1] = 391 + 50 * 84 / 58;
        // 126 units of game time: 14 steps of 9, the first the serve from
        // the middle (y 29) at one unit a step, up or down.
        const u32 start = p.game_time;
        for (size_t f = 0; p.game_time - start < 126; ++f)
            LoopFrame(c.frames[f % c.frames.size()]);
        EXPECT_NE((i8)S()[4], 0) << "the ball is served";
        EXPECT_GE(std::abs(S()[2] - 29), 11) << "the ball moves a unit every 9 units of game time";
        EXPECT_GT(S()[5], 37 + 10) << "the paddle follows the pointer";
        EXPECT_GT(Count(214, 0, 8, 74, 50), 0) << "the ball is drawn in the court";
        // Closed and back to the menu for the next case.
        ASSERT_TRUE(ClickOnMfd(2, 2));
        LoopFrame({5});
    }
}

// A newcomer opens the games, reads the menu for a while and then picks
// the drifting wall: the wall shows on the MFD whose menu was clicked,
// with its three balls, whichever MFD that is; the games ware switched on
// again while it runs brings that MFD's menu back.
TEST_F(GamesOnTheMfd, AGamePickedAfterAWhileShowsOnTheMfdOfItsMenu)
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        SCOPED_TRACE(m ? "right MFD" : "left MFD");
        p.mfd_current_slot[0] = 0;
        p.mfd_current_slot[1] = 1;
        p.mfd_current_slot[m] = 4;
        games_ware_activate(1, 1);
        ASSERT_EQ(p.mfd_current_slot[m], 4);
        ASSERT_EQ(mfd_get_slot_func(m, 4), MFD_FUNC_GAMES);
        // A minute of the menu at 60 frames a second.
        for (int i = 0; i < 3600; ++i)
            LoopFrame({5});
        ASSERT_EQ(S()[0], GAME_MENU);
        // Wall: the right-hand entry of the second row.
        ASSERT_TRUE(ClickOnMfd(50, 23, m));
        ASSERT_EQ(S()[0], GAME_WALL);
        std::fill(CanvasOf(m).pixels.begin(), CanvasOf(m).pixels.end(), 0);
        for (int i = 0; i < 8; ++i)
            LoopFrame({5});
        EXPECT_EQ(S()[0], GAME_WALL) << "the wall is still up";
        EXPECT_EQ(S()[18], 3) << "no ball lost in a few frames";
        EXPECT_GT(hudtest::CountColour(CanvasOf(m), 0x21, 0, 0, 74, 40), 0) << "the bricks are drawn";
        EXPECT_GT(hudtest::CountColour(CanvasOf(m), 61, 0, 50, 74, 58), 0) << "the paddle is drawn";
        // The games ware again: back to the menu.
        p.software_status[14] |= 1;
        games_ware_activate(1, 1);
        LoopFrame({20});
        EXPECT_EQ(S()[0], GAME_MENU);
        EXPECT_EQ(mfd_get_slot_func(m, p.mfd_current_slot[m]), MFD_FUNC_GAMES);
    }
}

// The games' line on the software page, double clicked (the ware switched
// as its use does), brings the menu back over a running game on the MFD
// that shows it, every time.
TEST_F(GamesOnTheMfd, TheGamesLineBringsTheMenuBackOverARunningGame)
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        SCOPED_TRACE(m ? "right MFD" : "left MFD");
        p.mfd_current_slot[0] = 0;
        p.mfd_current_slot[1] = 1;
        p.mfd_current_slot[m] = 4;
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(round);
            ware_toggle(WARE_MISC, 4);
            LoopFrame({5});
            ASSERT_EQ(S()[0], GAME_MENU);
            ASSERT_EQ(mfd_get_slot_func(m, p.mfd_current_slot[m]), MFD_FUNC_GAMES);
            ASSERT_TRUE(ClickOnMfd(50, 23, m));
            ASSERT_EQ(S()[0], GAME_WALL);
            for (int i = 0; i < 4; ++i)
                LoopFrame({5});
            ASSERT_EQ(S()[0], GAME_WALL);
            std::fill(CanvasOf(m).pixels.begin(), CanvasOf(m).pixels.end(), 0);
            ware_toggle(WARE_MISC, 4);
            LoopFrame({5});
            EXPECT_EQ(S()[0], GAME_MENU);
            EXPECT_GT(hudtest::CountColour(CanvasOf(m), 92, 0, 14, 74, 45), 0)
                << "the games' names are drawn";
        }
    }
}
