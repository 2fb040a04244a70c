// The paddle duel against the computer and the paddle game against a
// drifting wall of bricks, with their shared ball step and pointer control.
#include <algorithm>
#include <cstdlib>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"

namespace
{
// A step uses up nine units of games_t_acc, and the expose functions run as many steps as are
// banked, so the speed of play does not hang on the frame rate.
constexpr i32 kStep = 9;
// The ball's y as the last step left it: above the court it is negative,
// which its state byte cannot hold.
i32 s_ball_y = 0;

u8* S()
{
    return games_state();
}
// After a ball step the byte and s_ball_y agree in their low eight bits, so -3, stored as 253,
// comes back as -3. When a serve has written the byte alone and they differ, the byte wins.
i32 BallY()
{
    return S()[2] == (u8)s_ball_y ? s_ball_y : S()[2];
}
i8 Signed(i32 n)
{
    return (i8)S()[n];
}
void Put(i32 n, i32 v)
{
    S()[n] = (u8)v;
}

// The ball's new direction off a paddle by where it hit.
i32 Spin(i32 x, i32 paddle)
{
    // Half the offset, less one, gives the direction: 7 pixels give 3 and then 2, while an offset
    // under 6 counts as a centre hit and gives 0.
    i32 l = (x - paddle) / 2;
    if (l < 0)
        l = l >= -2 ? 0 : l < -7 ? -7 : l + 1;
    else if (l > 0)
        l = l <= 2 ? 0 : l > 7 ? 7 : l - 1;
    return l;
}
bool Overlaps(i32 x, i32 paddle)
{
    return x + 3 >= paddle - 6 && x - 3 <= paddle + 6;
}
void Bounce(i32 paddle)
{
    const i32 l = Spin(S()[1], paddle);
    Put(4, -Signed(4));
    // Averages the spin with the reversed sideways direction, rounding down: a centre hit at 3
    // gives -3 >> 1, which is -2.
    Put(3, (l - Signed(3)) >> 1);
    games_sound(78);
}

void ApplyPointer(MfdRecord* mfd)
{
    i16 x = 0, y = 0;
    games_pointer(mfd, &x, &y);
    paddle_mouse_at((i16)(x - mfd->screen[0]), (i16)(y - mfd->screen[1]));
}

void DrawPaddlesAndBall(bool computer)
{
    const i32 h = games_h();
    gfx_cur_canvas->colour = 61;
    if (computer)
        ui_fill_rect(S()[7] - 6, 3, S()[7] + 6, 7);
    ui_fill_rect(S()[5] - 6, h - 7, S()[5] + 6, h - 3);
    gfx_cur_canvas->colour = 214;
    ui_fill_rect(S()[1] - 3, S()[2] - 2, S()[1] + 3, S()[2] + 2);
}

void DrawDigitAfter(i32 item, i32 y, i32 digit)
{
    const i32 w = games_w();
    games_draw_item(item, w / 2 - 25, y);
    const char text[2] = {(char)('0' + digit), 0};
    ui_draw_string(text, w / 2 + 10, y);
}

u16 Row(i32 r)
{
    return (u16)(S()[8 + 2 * r] | S()[9 + 2 * r] << 8);
}
void SetRow(i32 r, u16 v)
{
    Put(8 + 2 * r, v & 0xFF);
    Put(9 + 2 * r, v >> 8);
}
i16 WallX()
{
    // Signed offset in 32nds of a pixel; the callers shift it right by five before using it as
    // pixels.
    return (i16)(S()[14] | S()[15] << 8);
}
void SetWallX(i32 v)
{
    Put(14, v & 0xFF);
    Put(15, (v >> 8) & 0xFF);
}
void Serve()
{
    Put(3, 0);
    Put(4, -1);
    Put(2, games_h() - 11);
    Put(1, S()[5]);
}
// Removes brick (r, c) when it is there; the wall speeds up.
bool TakeBrick(i32 r, i32 c)
{
    if (c < 0 || c > 7 || r < 0 || r > 2 || !(Row(r) & (1u << c)))
        return false;
    SetRow(r, (u16)(Row(r) & ~(1u << c)));
    // The speed grows by one away from zero, so its direction is kept. With 24 bricks and a start
    // of 1 it reaches 25 at most, well inside a signed byte.
    Put(16, Signed(16) > 0 ? Signed(16) + 1 : Signed(16) - 1);
    return true;
}
void Reverse()
{
    Put(16, -Signed(16));
    // Two steps in the new direction undo the step that crossed the edge and add one back into the
    // court.
    SetWallX(WallX() + 2 * Signed(16));
    Put(17, S()[17] + 1);
}
} // namespace

bool paddle_mouse_at(i16 rx, i16 ry)
{
    const i32 w = games_w(), h = games_h(), paddle = S()[5];
    if (rx >= -10 && ry >= -10 && rx < w + 10 && ry < h + 10 && rx != paddle)
    {
        // The speed is 1 within 5 pixels, 2 from 6 and 3 from 12, so a step never carries the
        // paddle past the pointer.
        const i32 v = std::min(std::abs(rx - paddle) / 6 + 1, 3);
        Put(6, rx < paddle ? -v : v);
    }
    else
        Put(6, 0);
    return true;
}

bool paddle_mouse(MfdRecord* mfd, UiEvent* event)
{
    return paddle_mouse_at((i16)(event->x - mfd->screen[0]), (i16)(event->y - mfd->screen[1]));
}

// Moves the player's paddle and the ball one step and returns 1 when the ball is lost at the
// bottom. The top edge is left to the callers, as the duel has a paddle there and the wall game a
// ceiling.
i32 paddle_ball_step()
{
    const i32 w = games_w(), h = games_h();
    i32 x = S()[1] + Signed(3), y = S()[2] + Signed(4);
    Put(5, S()[5] + Signed(6));
    if (x < 3)
    {
        // Mirrors the overshoot about the ball's leftmost centre, 3: an x of 1 becomes 5.
        x = 6 - x;
        Put(3, -Signed(3));
    }
    if (x > w - 4)
    {
        x = 2 * w - 8 - x;
        Put(3, -Signed(3));
    }
    Put(1, x);
    Put(2, y);
    s_ball_y = y;
    if (Signed(4) < 0)
        return 0;
    if (y - 2 > h - 3)
        return 1;
    // The ball's lower edge, y + 2, has passed the paddle's top at h - 7. Only a falling ball gets
    // here, so one hit cannot flip it twice.
    if (y > h - 9 && Overlaps(x, S()[5]))
        Bounce(S()[5]);
    return 0;
}

void duel_init()
{
    for (i32 n : {3, 4, 6, 8, 9, 10, 12})
        Put(n, 0);
    Put(5, games_w() / 2);
    Put(7, games_w() / 2);
    games_t_mark = 0;
    games_t_acc = 0;
}

void duel_step()
{
    const i32 h = games_h();
    if (Signed(3) == 0 && Signed(4) == 0)
    {
        const i32 s = ((S()[9] + S()[10]) >> 3) + 1;
        Put(3, 0);
        Put(2, h / 2);
        // A draw of 0 would leave the ball hanging, so it becomes -s, and two serves in three go
        // up to the computer.
        i32 dy = (crt_rand() % 3 - 1) * s;
        Put(4, dy == 0 ? -s : dy);
        Put(1, Signed(4) < 0 ? S()[7] : S()[5]);
        games_t_mark = 0;
    }
    // The computer chases only a rising ball and otherwise slows to 0. A ball 20 pixels to its
    // right asks for (20 >> 4) + 1 = 2, and the speed moves towards that by one a step.
    i32 t = 0;
    if (Signed(4) < 0)
    {
        const i32 x = S()[1], c = S()[7];
        if (c < x - 6)
            t = ((x - c) >> 4) + 1;
        if (c > x + 6)
            t = -(((c - x) >> 4) + 1);
    }
    if (Signed(8) < t)
        Put(8, Signed(8) + 1);
    else if (Signed(8) > t)
        Put(8, Signed(8) - 1);
    if (paddle_ball_step())
    {
        games_sound(77);
        Put(9, S()[9] + 1);
        Put(11, 0);
        Put(3, 0);
        Put(4, 0);
        if (S()[9] >= 7)
            Put(12, 1);
        games_t_mark = games_now();
        return;
    }
    Put(7, S()[7] + Signed(8));
    if (Signed(4) >= 0)
        return;
    // BallY is needed here: a ball past the top at -1 is 255 in its byte and would miss the test
    // below.
    const i32 y = BallY();
    if (y < 1)
    {
        games_sound(82);
        Put(10, S()[10] + 1);
        Put(11, 1);
        Put(3, 0);
        Put(4, 0);
        if (S()[10] >= 7)
            Put(12, 1);
        games_t_mark = games_now();
    }
    else if (y < 9 && Overlaps(S()[1], S()[7]))
    {
        Bounce(S()[7]);
        Put(3, Signed(3) + crt_rand() % 3 - 1);
    }
}

void duel_expose(MfdRecord* mfd, u8)
{
    const i32 w = games_w();
    bool message = false;
    if (S()[12])
    {
        if (games_end_screen_over())
            return;
        message = true;
    }
    else if (games_now() < games_t_mark + 560)
    {
        // Time banked during the pause is thrown away, or the next ball would be played in a
        // burst.
        games_t_acc = 0;
        message = true;
    }
    else
        while (games_t_acc >= kStep)
        {
            games_t_acc -= kStep;
            duel_step();
            ApplyPointer(mfd);
            if (games_t_mark != 0 || S()[12])
                break;
        }
    mfd_clear();
    games_draw_background();
    DrawPaddlesAndBall(true);
    if (message)
    {
        gfx_cur_canvas->colour = 214;
        if (S()[11])
            games_draw_item(4, w / 2 - 18, 15);
        else
            games_draw_item(5, w / 2 - 25, 15);
        if (S()[12])
            games_draw_item(6, w / 2 - 8, 22);
        else
            games_draw_item(8, w / 2 - 16, 22);
        DrawDigitAfter(9, 35, S()[10]);
        DrawDigitAfter(10, 45, S()[9]);
    }
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}

void wall_setup()
{
    for (i32 r = 0; r < 3; ++r)
        SetRow(r, 0x00FF);
    SetWallX(0);
    Put(16, 1);
    Put(17, 10);
    Serve();
}

void wall_init()
{
    // The step clock starts empty, as in the other games: the menu before
    // it banks every frame's advance, and the wall would run that backlog
    // in its first frame, losing all its balls before it is ever drawn.
    games_t_acc = 0;
    Put(5, games_w() / 2);
    Put(6, 0);
    Put(18, 3);
    wall_setup();
}

void wall_step()
{
    const i32 w = games_w(), h = games_h();
    SetWallX(WallX() + Signed(16));
    // Columns that still hold a brick in some row. The return on an empty wall also keeps the two
    // searches below from running on zero, where they would not end.
    const u16 all = (u16)(Row(0) | Row(1) | Row(2));
    if (!all)
    {
        wall_setup();
        return;
    }
    const i32 last = Row(2) ? 2 : Row(1) ? 1 : 0;
    if ((last + 1) * 7 + S()[17] > h - 7)
    {
        Put(0, GAME_MENU);
        return;
    }
    i32 low = 0, high = 15;
    while (!(all & (1u << low)))
        ++low;
    while (!(all & (1u << high)))
        --high;
    if (WallX() < 0 && (WallX() >> 5) + 8 * low - 3 < 0)
        Reverse();
    if (Signed(16) > 0 && (WallX() >> 5) + 8 * high + 3 > w)
        Reverse();
    if (paddle_ball_step())
    {
        Put(18, S()[18] - 1);
        if (S()[18] == 0)
        {
            Put(0, GAME_MENU);
            return;
        }
        Serve();
    }
    const i32 x = S()[1], y = BallY();
    // ra is the row at the ball's top edge and rb the one at its bottom edge. With the wall at 10
    // and y at 17 they are 5 / 7 = 0 and 9 / 7 = 1.
    const i32 c = (x - (WallX() >> 5) - 3) / 8, ra = (y - S()[17] - 2) / 7, rb = (y - S()[17] + 2) / 7;
    if (Signed(3) == 0)
        Put(3, 1);
    bool bounce;
    if (Signed(4) < 0)
        bounce = y < 1 || TakeBrick(ra, c);
    else
        bounce = TakeBrick(rb, c);
    if (bounce)
    {
        Put(4, -Signed(4));
        s_ball_y = y + Signed(4);
        Put(2, s_ball_y);
    }
    // A brick still standing at either edge, the bounce having removed its own, turns the ball
    // sideways and moves it back a step.
    if (TakeBrick(ra, c) || TakeBrick(rb, c))
    {
        Put(3, -Signed(3));
        Put(1, S()[1] + Signed(3));
    }
}

void wall_expose(MfdRecord* mfd, u8)
{
    while (games_t_acc >= kStep)
    {
        games_t_acc -= kStep;
        wall_step();
        if (S()[0] != GAME_WALL)
            return;
        ApplyPointer(mfd);
    }
    mfd_clear();
    games_draw_background();
    static const i32 kItem[3] = {4, 5, 3};
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 8; ++c)
            if (Row(r) & (1u << c))
                ui_draw_res_bitmap(RES_REF(0x27, kItem[r] + 3 * ui_scale_mode), 8 * c + (WallX() >> 5),
                                   S()[17] + 7 * r - (r == 1 ? 1 : 0));
    DrawPaddlesAndBall(false);
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}
