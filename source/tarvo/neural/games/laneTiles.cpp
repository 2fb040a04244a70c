// The lane dodger (avoid the cells falling down a growing number of lanes)
// and the sliding-tiles puzzle with its five tile sets.
#include <algorithm>
#include <cstdio>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"

namespace
{
// Runs two small games in the shared state block, each reading the same bytes in its own way. The
// mouse handlers record requests there; the expose functions then spend the time gathered in
// games_t_acc, so neither game moves unless it is drawn. A lane step shifts packed words and tests
// the player's cell, while a puzzle slide is recorded first and changes the board only when it
// ends. Both init functions rely on games_start having zeroed the block.
constexpr i32 kLaneStep = 56;

u8* S()
{
    return games_state();
}
// A lane is one word of eight two-bit cells, newest in the low bits, stored low byte first. Lane 7
// ends at S[21], just below the end code in S[22].
u16 Lane(i32 l)
{
    return (u16)(S()[6 + 2 * l] | S()[7 + 2 * l] << 8);
}
void SetLane(i32 l, u16 v)
{
    S()[6 + 2 * l] = (u8)v;
    S()[7 + 2 * l] = (u8)(v >> 8);
}
u32 Counter()
{
    return (u32)S()[24] | (u32)S()[25] << 8 | (u32)S()[26] << 16 | (u32)S()[27] << 24;
}
void SetCounter(u32 v)
{
    for (i32 b = 0; b < 4; ++b)
        S()[24 + b] = (u8)(v >> (8 * b));
}
// Lane count as the state holds it, within the eight lane words.
i32 Lanes()
{
    return std::min<i32>(S()[1], 8);
}
void LaneLines(i32 x, i32 y0, i32 y1, i32 c1, i32 c2)
{
    gfx_cur_canvas->colour = c1;
    ui_draw_vline(x + 4, y0, y1);
    gfx_cur_canvas->colour = c2;
    ui_draw_vline(x + 3, y0, y1);
    ui_draw_vline(x + 5, y0, y1);
}
void Separator(i32 x)
{
    gfx_cur_canvas->colour = 51;
    ui_draw_vline(x, 3, 51);
    gfx_cur_canvas->colour = 56;
    ui_draw_vline(x - 1, 3, 51);
    ui_draw_vline(x + 1, 3, 51);
}

struct ArtSet
{
    u8 tile_colour;
    u8 number_colour;
    u32 picture;
    u8 numbered;
    u8 size;
    u8 animated;
};
const ArtSet kArt[5] = {{0x60, 0xB0, RES_REF(0x28, 11), 0, 13, 0},
                        {0x60, 0xB0, RES_REF(0x28, 23), 0, 13, 0},
                        {0xDE, 0x02, RES_REF(0x27, 22), 0, 8, 0},
                        {0xDE, 0x02, RES_REF(0x27, 18), 0, 8, 1},
                        {0x4C, 0x01, 0, 1, 13, 0}};
const ArtSet& Art()
{
    return kArt[S()[20] % 5];
}
i32 TilesLeft()
{
    return (games_w() - 4 * Art().size) / 2;
}
i32 TilesTop()
{
    return (games_h() - 4 * Art().size) / 2;
}
u8* Board()
{
    // Sixteen cells in row order from S[1]: 1 to 15 are tiles, 0 is the gap.
    return S() + 1;
}
i32 Gap()
{
    for (i32 i = 0; i < 16; ++i)
        if (Board()[i] == 0)
            return i;
    return 15;
}
// Four more moves for each unit of quest variable 30, with negative values taken as 0: 0 gives 5,
// 3 gives 17.
u8 ShuffleMoves()
{
    return (u8)(std::max<i32>(player->quest_vars[30], 0) * 4 + 5);
}

// Tile t drawn with its corner at (x, y).
void DrawTile(i32 t, i32 cell, i32 x, i32 y)
{
    const ArtSet& a = Art();
    const i32 s = a.size;
    gfx_cur_canvas->colour = a.tile_colour + ((cell & 1) ^ ((cell / 4) & 1));
    ui_fill_rect(x, y, x + s, y + s);
    if (a.numbered)
    {
        char text[4];
        std::snprintf(text, sizeof text, "%d", t);
        i32 tw = 0, th = 0;
        ui_string_size(text, &tw, &th);
        gfx_cur_canvas->colour = a.number_colour;
        ui_draw_string(text, x + (s - tw) / 2, y + (s - th) / 2);
        return;
    }
    const u32 ref = a.picture + (a.animated ? S()[23] : 0);
    // The whole picture is drawn shifted so that the part for the tile's home cell falls on (x,
    // y), and the clip hides the rest. Tile 6 has home 5, column 1, row 1; drawn there, the
    // picture sits centred.
    const i32 home = t - 1;
    const i32 pw = res_bitmap_width(ref), ph = res_bitmap_height(ref);
    const i32 px = (games_w() - pw) / 2 + x - (TilesLeft() + s * (home % 4));
    const i32 py = (games_h() - ph) / 2 + y - (TilesTop() + s * (home / 4));
    ui_set_clip_rect(x, y, x + s, y + s);
    ui_draw_res_bitmap(ref, px, py);
    ui_set_clip_rect(0, 0, games_w(), games_h());
}
} // namespace

void lanes_init()
{
    games_t_acc = 0;
    S()[1] = 3;
    S()[2] = 5;
    S()[3] = 1;
}

// The spawn threshold goes 5, 8, 11, rising at each hundredth step. When it reaches 14 the counter
// stays at 100, and the next eleven steps only let the lanes run empty, with no steering or crash
// test. The last of them adds a lane; going above eight wins the game.
void lanes_step()
{
    u32 c = Counter() + 1;
    if (c == 100)
    {
        S()[2] = (u8)(S()[2] + 3);
        if (S()[2] <= 13)
            c = 0;
    }
    // Two bits up is one cell down the screen. The freed low bits are zero, so a new cell can be
    // added with OR.
    for (i32 l = 0; l < 8; ++l)
        SetLane(l, (u16)(Lane(l) << 2));
    if (c > 100)
    {
        if (c > 110)
        {
            c = 0;
            S()[2] = 5;
            S()[1] = (u8)(S()[1] + 1);
            if (S()[1] > 8)
            {
                S()[22] = 2;
                games_t_mark = games_now();
            }
        }
        SetCounter(c);
        return;
    }
    SetCounter(c);
    const i32 lanes = Lanes();
    for (i32 l = 0; l < lanes; ++l)
        if (crt_rand() % 63 < S()[2])
            SetLane(l, (u16)(Lane(l) | (crt_rand() % 63 == 5 ? 2 : 1)));
    i32 lane = S()[3] + (i8)S()[4];
    S()[4] = 0;
    lane = std::max(0, std::min(lane, lanes - 1));
    S()[3] = (u8)lane;
    // Bits 12 and 13 are cell 6, drawn at y 40 like the player's mark. Kind 2 clears the lanes;
    // another non-zero kind is a crash.
    const i32 kind = (Lane(lane) >> 12) & 3;
    if (kind == 2)
        for (i32 l = 0; l < 8; ++l)
            SetLane(l, 0);
    else if (kind != 0)
    {
        games_sound(37);
        S()[22] = 4;
        games_t_mark = games_now();
    }
}

bool lanes_mouse(MfdRecord*, UiEvent* event)
{
    if (event->type == UI_EVENT_MOUSE_BUTTON)
    {
        // Stored as byte 255 and read back through i8 as -1. A second click before the next step
        // replaces the first.
        if (event->mouse.buttons == 1)
            S()[4] = (u8)-1;
        else if (event->mouse.buttons == 2)
            S()[4] = 1;
    }
    return true;
}

void lanes_expose(MfdRecord*, u8)
{
    const i32 w = games_w();
    if (S()[22] && games_end_screen_over())
        return;
    if (!S()[22])
        while (games_t_acc >= kLaneStep && !S()[22])
        {
            games_t_acc -= kLaneStep;
            lanes_step();
        }
    mfd_clear();
    games_draw_background();
    const i32 lanes = Lanes();
    i32 x = w / 2 - 4 * lanes;
    static const u8 kColours[4][2] = {{0, 0}, {51, 56}, {89, 94}, {45, 61}};
    for (i32 l = 0; l < lanes; ++l)
    {
        Separator(x);
        for (i32 j = 0; j < 8; ++j)
        {
            const i32 kind = (Lane(l) >> (2 * j)) & 3;
            if (kind)
                LaneLines(x, 6 * j + 4, 6 * j + 7, kColours[kind][0], kColours[kind][1]);
        }
        if (l == S()[3])
            LaneLines(x, 40, 43, 118, 123);
        x += 8;
    }
    Separator(x);
    if (S()[22])
    {
        gfx_cur_canvas->colour = 214;
        // The first line says who won, as in the duel: the win text on a
        // crash stood above "crashed" and told the player both.
        if (S()[22] == 2)
            games_draw_item(4, w / 2 - 18, 15);
        else
            games_draw_item(5, w / 2 - 25, 15);
        games_draw_item(S()[22] == 2 ? 6 : 7, w / 2 - 8, 22);
    }
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}

void tiles_init()
{
    // The board starts solved and is mixed by legal slides only, so a solution always exists.
    for (i32 i = 0; i < 15; ++i)
        Board()[i] = (u8)(i + 1);
    Board()[15] = 0;
    // 16 is no cell and means that no tile is sliding.
    S()[18] = 16;
    S()[20] = (u8)(crt_rand() % 5);
    S()[21] = ShuffleMoves();
    games_t_acc = 0;
}

bool tiles_solved()
{
    // With fifteen tiles in place, the last cell can only be the gap.
    for (i32 i = 0; i < 15; ++i)
        if (Board()[i] != i + 1)
            return false;
    return true;
}

// Finds the gap among the four neighbours and records the source cell, direction and zero offset;
// tiles_expose moves the tile on the board later. Directions 0 up, 1 right, 2 down, 3 left must
// match kDx and kDy there.
bool tiles_try_move(i32 col, i32 row)
{
    static const i32 kDc[4] = {-1, 0, 1, 0}, kDr[4] = {0, -1, 0, 1}, kDir[4] = {3, 0, 1, 2};
    for (i32 d = 0; d < 4; ++d)
    {
        const i32 c = col + kDc[d], r = row + kDr[d];
        if (c < 0 || c > 3 || r < 0 || r > 3 || Board()[c + 4 * r] != 0)
            continue;
        S()[19] = (u8)kDir[d];
        S()[18] = (u8)(col + 4 * row);
        S()[17] = 0;
        return true;
    }
    return false;
}

bool tiles_mouse(MfdRecord* mfd, UiEvent* event)
{
    if (S()[21] > 0 || event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x02))
        return false;
    const i32 s = Art().size;
    const i32 dx = event->x - mfd->screen[0] - TilesLeft(), dy = event->y - mfd->screen[1] - TilesTop();
    // Negative offsets need their own test because division rounds toward zero: -5 / 13 would
    // count as column 0.
    if (dx < 0 || dy < 0 || dx / s > 3 || dy / s > 3)
        return true;
    if (S()[24])
    {
        S()[24] = 0;
        S()[21] = ShuffleMoves();
    }
    else if (S()[18] != 16 || !tiles_try_move(dx / s, dy / s))
        return true;
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
    return true;
}

void tiles_expose(MfdRecord*, u8)
{
    const ArtSet& a = Art();
    const i32 s = a.size;
    const bool shuffling = S()[21] > 0;
    // Time for one pixel of slide: a 13-pixel tile takes 10 units, or 3 while shuffling; an
    // 8-pixel tile takes 17 or 5.
    const i32 step_time = std::max(1, shuffling ? 140 / s / 3 : 140 / s);
    bool started = false;
    if (shuffling && S()[18] == 16)
        for (i32 tries = 0; tries < 1000; ++tries)
        {
            const i32 col = crt_rand() % 4, row = crt_rand() % 4;
            // S[22] is where the last tile landed; moving that tile again would undo the previous
            // slide.
            if (col + 4 * row != S()[22] && tiles_try_move(col, row))
            {
                // Counted at the start of a slide, so S[21] is already 0 during the last one and
                // S[18] must hold off clicks.
                S()[21] = (u8)(S()[21] - 1);
                started = true;
                break;
            }
        }
    if (a.animated)
        S()[23] = (u8)((games_now() / 280) & 3);
    mfd_clear();
    games_draw_background();
    const i32 x0 = TilesLeft(), y0 = TilesTop();
    gfx_cur_canvas->colour = 191;
    ui_fill_rect(x0 - 2, y0 - 2, x0 + 4 * s + 2, y0 + 4 * s + 2);
    const bool picture_done = S()[24] && !a.numbered;
    for (i32 cell = 0; cell < 16; ++cell)
    {
        const i32 x = x0 + s * (cell % 4), y = y0 + s * (cell / 4);
        const u8 t = Board()[cell];
        if (t == 0 && picture_done)
            DrawTile(16, cell, x, y);
        else if (t == 0 || cell == S()[18])
        {
            gfx_cur_canvas->colour = 1;
            ui_fill_rect(x, y, x + s, y + s);
        }
        else
            DrawTile(t, cell, x, y);
    }
    if (S()[18] < 16)
    {
        static const i32 kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
        const i32 cell = S()[18], d = S()[19] & 3, p = S()[17];
        DrawTile(Board()[cell], cell, x0 + s * (cell % 4) + kDx[d] * p, y0 + s * (cell / 4) + kDy[d] * p);
        while (games_t_acc >= step_time)
        {
            games_t_acc -= step_time;
            if (++S()[17] < s)
                continue;
            // The board changes only after a full tile width. Unspent time stays in games_t_acc,
            // so the next shuffle slide can go on without a pause.
            const i32 gap = Gap();
            Board()[gap] = Board()[cell];
            Board()[cell] = 0;
            S()[22] = (u8)gap;
            S()[17] = 0;
            S()[18] = 16;
            mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, true);
            if (tiles_solved())
                S()[24] = 1;
            return;
        }
    }
    else
        games_t_acc = 0;
    if (S()[18] < 16 || started || a.animated)
        mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}
