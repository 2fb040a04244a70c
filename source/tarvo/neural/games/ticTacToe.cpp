// Three in a row against the computer, and the sliced minimax search on a
// byte stack that finds the computer's moves a little every frame.
#include <algorithm>
#include <climits>
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiMisc.h"

// Keeps a game in the bytes of games_state: nine cells from byte 1, the mark to move in byte 10
// and the player's mark, 1 or 2, in byte 11. ttt_mouse places the player's mark, passes the turn
// and seeds the search. While the computer is to move, ttt_expose runs tree_search_step until a
// time budget is spent or a result stands, then places the answer and returns the turn. The search
// knows no game rules: it reaches them through the hooks in tree_search, which must be set before
// the first step, and its result must be read before the next reset.
TreeSearch tree_search = {};
// Time by which the last search slice overran its budget, as a value of zero or less; ttt_expose
// adds it to the next frame's budget.
i32 ttt_budget_carry = 0;

namespace
{
// Byte 0 holds the number of the next move to try, bytes 1 to 4 the best score so far, 5 the move
// that gave it, 6 the side to move and 7 the depth left; the position follows from byte 8.
constexpr i32 kFrameHead = 8;
// One move byte and a four-byte score. The top frame has a slot of this size above it, where its
// child's result arrives.
constexpr i32 kResult = 5;

i32 ReadI32(const u8* p)
{
    // Copied bytewise because the scores lie at odd offsets in the frames, where a direct i32
    // access could be misaligned.
    u32 v;
    std::memcpy(&v, p, 4);
    return (i32)v;
}
void WriteI32(u8* p, i32 v)
{
    std::memcpy(p, &v, 4);
}
void WriteResult(u8* at, u8 move, i32 score)
{
    at[0] = move;
    WriteI32(at + 1, score);
}
// The score a side cannot improve on: side 0 maximises and side 1 minimises. A frame that reaches
// it tries no further moves.
i32 Decisive(i32 side)
{
    return side ? INT_MIN : INT_MAX;
}

u8* Board()
{
    return games_state() + 1;
}

// The three lines through each of cells 0, 8 and 4 (both diagonals for 4).
const u8 kLines[8][3] = {{0, 1, 2}, {0, 3, 6}, {6, 7, 8}, {2, 5, 8},
                         {3, 4, 5}, {1, 4, 7}, {0, 4, 8}, {2, 4, 6}};

i32 Winner(const u8* b)
{
    // The test against 0 keeps three empty cells from counting as a line.
    for (const u8* l : kLines)
        if (b[l[0]] != 0 && b[l[0]] == b[l[1]] && b[l[1]] == b[l[2]])
            return b[l[0]];
    return 0;
}
const u8* WinningLine(const u8* b)
{
    for (const u8* l : kLines)
        if (b[l[0]] != 0 && b[l[0]] == b[l[1]] && b[l[1]] == b[l[2]])
            return l;
    return nullptr;
}
bool Full(const u8* b)
{
    for (i32 i = 0; i < 9; ++i)
        if (!b[i])
            return false;
    return true;
}
bool Empty(const u8* b)
{
    for (i32 i = 0; i < 9; ++i)
        if (b[i])
            return false;
    return true;
}
// Cell of move n: the three openings on an empty board, else the n-th
// empty cell; -1 when there is none.
i32 MoveCell(const u8* b, i32 n)
{
    if (Empty(b))
    {
        // One corner, one edge and the centre: by symmetry every other first move is a turn or
        // mirror image of one of these.
        static const i32 kOpen[3] = {0, 1, 4};
        return n >= 0 && n < 3 ? kOpen[n] : -1;
    }
    // The count drops only at empty cells. With just cell 4 taken, move 5 is cell 6, since the
    // empty cells run 0, 1, 2, 3, 5, 6.
    for (i32 i = 0; i < 9; ++i)
        if (!b[i] && n-- == 0)
            return i;
    return -1;
}
bool Open()
{
    return !Winner(Board()) && !Full(Board());
}

// The computer's move search from the board as it stands.
void SeedSearch()
{
    u8* s = games_state();
    tree_search_reset();
    tree_search.evaluate = &ttt_evaluate;
    tree_search.extend = nullptr;
    tree_search.generate = &ttt_next_move;
    // The side is the computer's: a player with mark 1 leaves it mark 2, which is side 1. Depth 9
    // covers every empty cell, so the search ends at finished games.
    tree_search_seed(Board(), 9, s[11] == 1 ? 1 : 0, 9);
}

i32 GridX()
{
    return (games_w() - 60) / 2;
}
i32 GridY()
{
    return (games_h() - 54) / 2;
}
} // namespace

void tree_search_reset()
{
    tree_search.stack = mfd_puzzle_save.search_stack;
    tree_search.size = PUZZLE_SEARCH_STACK_SIZE;
    tree_search.base = 0;
    tree_search.sp = 0;
}

bool tree_search_seed(const u8* position, i32 n, i32 side, i32 depth)
{
    TreeSearch& t = tree_search;
    // The result slot counts towards the space needed, since tree_search_step looks for the top
    // frame below it.
    if (!t.stack || n <= 0 || t.sp + kFrameHead + n + kResult > t.size)
        return false;
    u8* f = t.stack + t.sp;
    f[0] = 0;
    WriteI32(f + 1, 0);
    f[5] = 0;
    f[6] = (u8)side;
    f[7] = (u8)depth;
    std::memcpy(f + kFrameHead, position, (size_t)n);
    t.n = n;
    t.sp += kFrameHead + n + kResult;
    return true;
}

// A finished root has shrunk to its bare result at the base. Just after a reset sp equals base, so
// an unseeded search is not done.
bool tree_search_done()
{
    return tree_search.sp == tree_search.base + kResult;
}

void tree_search_result(u8* move, i32* score)
{
    const u8* r = tree_search.stack + tree_search.base;
    *move = r[0];
    *score = ReadI32(r + 1);
}

void tree_search_step()
{
    TreeSearch& t = tree_search;
    const i32 frame = kFrameHead + t.n;
    if (!t.stack || t.sp < t.base + frame + kResult)
        return;
    u8* f = t.stack + t.sp - kResult - frame;
    const i32 v = ReadI32(t.stack + t.sp - kResult + 1);
    // Drops to the start of the top frame; each way out below raises sp again, over either a
    // result or this frame and a new child.
    t.sp = (i32)(f - t.stack);
    u8 k = f[0];
    i32 best = ReadI32(f + 1);
    u8 best_move = f[5];
    const u8 side = f[6];
    u8 depth = f[7];
    const u8* position = f + kFrameHead;
    if (depth == 0)
    {
        // Raising the depth to 1 lets the position be searched one move further; the raised value
        // is stored in the frame, so later steps do not ask again.
        if (t.extend && t.extend(position))
            depth = 1;
        else
        {
            WriteResult(f, k, t.evaluate(position));
            t.sp += kResult;
            return;
        }
    }
    // On the first visit the result slot holds no child's score yet, so v is ignored. Later, k - 1
    // is the move whose score has just arrived. Equal scores go to the later move for side 0 and
    // to the earlier one for side 1.
    if (k == 0)
        best = side ? INT_MAX : INT_MIN;
    else if (side == 0 ? v >= best : v < best)
    {
        best = v;
        best_move = (u8)(k - 1);
    }
    if (best != Decisive(side))
    {
        // The move is made on a copy, because the frame's own position must stay unchanged for its
        // next move.
        u8 copy[PUZZLE_SEARCH_STACK_SIZE];
        std::memcpy(copy, position, (size_t)t.n);
        // A child needs its frame and result slot inside the stack area.
        const bool room = t.sp + 2 * frame + kResult <= t.size;
        if (room && t.generate(copy, k, side))
        {
            f[0] = (u8)(k + 1);
            WriteI32(f + 1, best);
            f[5] = best_move;
            f[7] = depth;
            u8* c = f + frame;
            c[0] = 0;
            WriteI32(c + 1, best);
            c[5] = best_move;
            c[6] = (u8)(1 - side);
            c[7] = (u8)(depth - 1);
            std::memcpy(c + kFrameHead, copy, (size_t)t.n);
            t.sp += 2 * frame + kResult;
            return;
        }
        // No move at the first try means a finished game, or no space for a child, so the position
        // itself is scored.
        if (k == 0)
            best = t.evaluate(position);
    }
    // The result overwrites the start of this frame, which is exactly the slot above the parent's
    // frame, where the parent's next step reads it.
    WriteResult(f, best_move, best);
    t.sp += kResult;
}

i32 ttt_evaluate(const u8* board)
{
    const i32 w = Winner(board);
    return w == 1 ? INT_MAX : w == 2 ? INT_MIN : 0;
}

bool ttt_next_move(u8* board, i32 n, i32 side)
{
    // A won board offers no moves, so the search scores it instead of playing on.
    if (Winner(board))
        return false;
    const i32 cell = MoveCell(board, n);
    if (cell < 0)
        return false;
    board[cell] = (u8)(side + 1);
    return true;
}

void ttt_init()
{
    u8* s = games_state();
    s[10] = 1;
    s[11] = (u8)(crt_rand() % 2 + 1);
    if (s[11] == 2)
    {
        static const u8 kCorners[4] = {0, 2, 6, 8};
        // When the player has mark 2 the computer opens in a random corner without a search, and
        // the turn goes straight to the player.
        Board()[kCorners[crt_rand() & 3]] = 1;
        s[10] = s[11];
    }
    tree_search_reset();
    ttt_budget_carry = 0;
}

bool ttt_mouse(MfdRecord* mfd, UiEvent* event)
{
    u8* s = games_state();
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x02) || s[10] != s[11] || !Open())
        return false;
    const i32 dx = event->x - mfd->screen[0] - GridX(), dy = event->y - mfd->screen[1] - GridY() - 6;
    // Tested before dividing: -19 / 20 is 0 in C++, so a click left of the grid would otherwise
    // land in column 0.
    if (dx < 0 || dy < 0)
        return false;
    const i32 col = dx / 20, row = dy / 16;
    if (col > 2 || row > 2 || Board()[col + 3 * row])
        return false;
    Board()[col + 3 * row] = s[11];
    // 3 minus a mark gives the other one. The turn passes even when this move ends the game, but
    // then no search is seeded.
    s[10] = (u8)(3 - s[11]);
    if (Open())
    {
        SeedSearch();
        ttt_budget_carry = 0;
    }
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, true);
    return true;
}

namespace
{
void DrawResult()
{
    u8* s = games_state();
    gfx_cur_canvas->colour = 120;
    const i32 x0 = GridX(), y0 = GridY() + 6;
    if (const u8* l = WinningLine(Board()))
    {
        // Through the centres of the first and last cell, across the grid.
        const i32 ax = l[0] % 3, ay = l[0] / 3, bx = l[2] % 3, by = l[2] / 3;
        const i32 sx = ax == bx ? x0 + 20 * ax + 10 : x0, ex = ax == bx ? x0 + 20 * bx + 10 : x0 + 60;
        i32 sy = ay == by ? y0 + 16 * ay + 8 : y0, ey = ay == by ? y0 + 16 * by + 8 : y0 + 48;
        // Only the diagonal 2, 4, 6 runs right to left; swapping the heights draws it from bottom
        // left to top right.
        if (ax > bx)
            std::swap(sy, ey);
        ui_draw_line(sx, sy, ex, ey);
        char text[160], more[80];
        get_string_by_ref(RES_REF(GAMES_STRINGS, Winner(Board()) == s[11] ? 4 : 5), text, sizeof text);
        get_string_by_ref(RES_REF(GAMES_STRINGS, 6), more, sizeof more);
        std::strncat(text, more, sizeof text - std::strlen(text) - 1);
        const i32 w = gfx_cur_canvas->font ? font_string_width(gfx_cur_canvas->font, text) : 0;
        ui_draw_string(text, games_w() - w - 1, 1);
    }
}
} // namespace

void ttt_expose(MfdRecord*, u8)
{
    u8* s = games_state();
    const i32 w = games_w();
    mfd_clear();
    games_draw_background();
    gfx_cur_canvas->colour = 55;
    const i32 x0 = GridX(), y0 = GridY();
    if (Open())
    {
        const char* text = get_string_by_ref(RES_REF(GAMES_STRINGS, 17 + (s[10] == s[11])), nullptr, 0);
        const i32 tw = gfx_cur_canvas->font ? font_string_width(gfx_cur_canvas->font, text) : 0;
        ui_draw_string_outlined(text, (w - tw) / 2, 1, 1);
    }
    gfx_cur_canvas->colour = 55;
    ui_draw_vline(x0 + 20, y0 + 6, y0 + 54);
    ui_draw_vline(x0 + 40, y0 + 6, y0 + 54);
    ui_draw_hline(x0, y0 + 22, x0 + 60);
    ui_draw_hline(x0, y0 + 38, x0 + 60);
    for (i32 c = 0; c < 9; ++c)
        if (Board()[c])
            ui_draw_res_bitmap(RES_REF(0x27, Board()[c] == s[11] ? 23 : 24), x0 + 20 * (c % 3) + 1,
                               y0 + 16 * (c / 3) + 7);
    if (!Open())
    {
        DrawResult();
        return;
    }
    if (s[10] == s[11])
        return;
    // A game loaded on the computer's turn has no search yet (the stack is
    // not saved): it starts one.
    if (tree_search.stack != mfd_puzzle_save.search_stack || tree_search.n != 9 ||
        (!tree_search_done() && tree_search.sp < 8 + 9 + 5))
        SeedSearch();
    // A slow frame gets less search time: a delta of 4 gives 14, and from 13 upwards the share
    // stays at 5.
    const i32 advance = std::min(std::max(player->tick_delta, 0), 46);
    i32 budget = std::max(18 - advance, 5) + ttt_budget_carry;
    if (budget > 0)
    {
        // By the platform's clock: the timer's counter stands still while
        // the steps run.
        const u32 start = ui_realtime_clock();
        while (!tree_search_done() && (i32)(ui_realtime_clock() - start) < budget)
            tree_search_step();
        budget -= (i32)(ui_realtime_clock() - start);
    }
    ttt_budget_carry = budget;
    if (!tree_search_done())
        return;
    u8 move = 0;
    i32 score = 0;
    tree_search_result(&move, &score);
    tree_search_reset();
    ttt_budget_carry = 0;
    // The result is a move number, not a cell, so it must be resolved on the same board the search
    // was seeded with.
    const i32 cell = MoveCell(Board(), move);
    if (cell >= 0)
        Board()[cell] = (u8)(3 - s[11]);
    s[10] = s[11];
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, true);
}
