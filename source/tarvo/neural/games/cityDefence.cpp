// City defence: enemy missiles rise toward six cities and two launchers;
// the player's counter-shots burst into blasts that catch them. Waves grow
// faster and longer until no city is left; the best score is kept.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/utils/wideUpper.h"

DefenceLists defence_lists = {};

namespace
{
// Units of games_t_acc that one simulation step uses up.
constexpr i32 kStep = 8;
// The player's own best is shown with the name only when it is above this value.
constexpr u32 kTableBest = 5093;
// Blast radius by age in steps: it grows to 7 at ages 8 to 10 and shrinks again until the blast is
// removed at age 20.
const u8 kRadius[20] = {1, 2, 3, 4, 5, 5, 6, 6, 7, 7, 7, 6, 6, 6, 5, 5, 4, 3, 2, 1};
// Bonus for two neighbouring cities, indexed by their two bits: 100 for either one, 200 for both.
const u16 kPairValue[4] = {0, 100, 100, 200};
// Bit of each city in the target mask S()[10]. The two bits left out, 2 and 5, are the launchers.
const u8 kCityBit[6] = {0, 1, 3, 4, 6, 7};
const i8 kPips[10][2] = {{-3, 1}, {-1, 1}, {1, 1}, {3, 1}, {-2, 3}, {0, 3}, {2, 3}, {-1, 5}, {1, 5}, {0, 7}};
const u32 kTableScores[7] = {1307496, 1259431, 1175035, 1143910, 1083477, 1032148, 1027869};

// The game's state bytes: 1 phase, 2-3 missiles still to launch, 4-7 score, 8-9 wave, 10 mask of
// standing targets, 11 and 12 shots left in the two launchers, 13 and 14 the cities' flicker.
// Numbers of several bytes are stored low byte first. Phase 1 is the title, 2 to 31 the wave
// announcement, 32 the wave itself and 33 to 72 the bonus count.
u8* S()
{
    return games_state();
}
DefenceLists& L()
{
    return defence_lists;
}
u16 ToLaunch()
{
    return (u16)(S()[2] | S()[3] << 8);
}
void SetToLaunch(u32 v)
{
    S()[2] = (u8)v;
    S()[3] = (u8)(v >> 8);
}
u16 Wave()
{
    return (u16)(S()[8] | S()[9] << 8);
}
void SetWave(u32 v)
{
    S()[8] = (u8)v;
    S()[9] = (u8)(v >> 8);
}
void AddScore(u32 n)
{
    defence_set_score(defence_score() + n);
}
// The city pairs sit at bits 0-1, 3-4 and 6-7. A mask of 0x1B has the first two pairs standing and
// gives 400; all six cities give 600.
u32 PairValues()
{
    const u8 t = S()[10];
    return kPairValue[t & 3] + kPairValue[(t >> 3) & 3] + kPairValue[(t >> 6) & 3];
}
void Clear()
{
    L().missiles = L().shots = L().blasts = 0;
}
void AddBlast(i32 x, i32 y)
{
    // With the list full the new blast is dropped.
    if (L().blasts < DEFENCE_MAX_BLASTS)
        L().blast[L().blasts++] = {(u8)x, (u8)y, 0};
}
bool InBlast(i32 x, i32 y)
{
    for (i32 b = 0; b < L().blasts; ++b)
    {
        const DefenceBlast& e = L().blast[b];
        const i32 dx = x - e.x, dy = y - e.y, r = kRadius[std::min<i32>(e.age, 19)];
        // Compares squares, so no root is needed, and the edge counts as inside: at age 4 the
        // radius is 5, and a point 3 across and 4 down is caught (25 <= 25).
        if (dx * dx + dy * dy <= r * r)
            return true;
    }
    return false;
}
void Number(const char* format, u32 value, i32 x, i32 y)
{
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    ui_draw_string(text, x, y);
}
} // namespace

u32 defence_score()
{
    return (u32)S()[4] | (u32)S()[5] << 8 | (u32)S()[6] << 16 | (u32)S()[7] << 24;
}

void defence_set_score(u32 v)
{
    for (i32 b = 0; b < 4; ++b)
        S()[4 + b] = (u8)(v >> (8 * b));
}

// Returns a reference into the player's record, so assigning to it stores the new best there.
u32& defence_best_score()
{
    return player->time_field_2;
}

void defence_init()
{
    S()[1] = 1;
    S()[10] = 0xFF;
    Clear();
    // Time gathered before the start must not be played out as steps.
    games_t_acc = 0;
}

void defence_add_shot(i32 to_x, i32 to_y, i32 from_x)
{
    if (L().shots >= DEFENCE_MAX_SHOTS)
        return;
    // A shot takes 12 steps to its goal whatever the distance, so far shots fly faster. It starts
    // at row 13 and bursts where the click was.
    L().shot[L().shots++] = {(u8)from_x, 13, (u8)to_x, (u8)to_y, 0};
    games_sound(29);
}

bool defence_mouse(MfdRecord* mfd, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return true;
    const i32 w = games_w(), x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    const u16 action = event->mouse.action;
    const u8 phase = S()[1];
    if (phase == 1)
    {
        if (action & UI_MOUSE_PRESS(0))
        {
            SetWave(0);
            S()[10] = 0xFF;
            S()[11] = S()[12] = 30;
            defence_set_score(0);
            Clear();
            S()[1] = 2;
        }
        return true;
    }
    // Once the wave has nothing left to launch and no missile in flight, firing is refused; the
    // remaining shots are then counted as bonus.
    const bool live = phase >= 2 && (phase < 32 || (phase == 32 && (ToLaunch() || L().missiles)));
    if (!live)
        return true;
    // Button 0 has double clicks enabled, so a quick second press arrives as one and must fire
    // too.
    if ((action == UI_MOUSE_PRESS(0) || action == UI_MOUSE_DCLICK(0)) && S()[11] > 0)
    {
        defence_add_shot(x, y, w / 3);
        --S()[11];
    }
    else if (action == UI_MOUSE_PRESS(1) && S()[12] > 0)
    {
        defence_add_shot(x, y, 2 * w / 3);
        --S()[12];
    }
    return true;
}

void defence_launch_enemy()
{
    if (L().missiles >= DEFENCE_MAX_MISSILES || ToLaunch() == 0)
        return;
    const i32 w = games_w(), h = games_h(), wave = Wave();
    DefenceMissile m;
    m.start_x = (u8)(crt_rand() % w);
    m.start_y = (u8)(h - 1);
    // One of eight targets, spaced at ninths of the width; defence_step turns the landing column
    // back into the same number.
    const i32 target = w * (crt_rand() % 8 + 1) / 9;
    m.dy = -(wave + 6) * 4;
    // Positions and speeds are in 1/256 pixel. A missile covers h - 8 rows, from h - 1 to 7, and
    // this dx covers the distance to the target in the same time. In wave 1 dy is -28; with h = 60
    // and a target 52 columns to the right, dx is 52 * 28 / 52 = 28.
    m.dx = (target - m.start_x) * (wave + 6) * 4 / (h - 8);
    m.x = m.start_x * 256;
    m.y = m.start_y * 256;
    L().missile[L().missiles++] = m;
    SetToLaunch(ToLaunch() - 1);
}

void defence_start_wave()
{
    SetWave(Wave() + 1);
    // Brings back both launchers; lost cities stay lost.
    S()[10] |= 0x24;
    S()[11] = S()[12] = 30;
    // Wave 1 gets 16 missiles and wave 8 gets 25. The loop below takes its first 4 or 5 out of
    // that number.
    SetToLaunch(4 * Wave() / 3 + 15);
    for (i32 i = 0; i < Wave() / 8 + 4; ++i)
        defence_launch_enemy();
}

void defence_step()
{
    const i32 w = games_w();
    u8& phase = S()[1];
    // Phases 1 and 32 wait for an event; the others advance by one each step. The announcement
    // ends by starting the wave at 32, the bonus count by going back to 2.
    if (phase != 1 && phase != 32)
    {
        const u8 old = phase++;
        if (old == 31)
            defence_start_wave();
        else if (old == 72)
            phase = 2;
    }
    const u8 blink = (u8)((games_now() / 70) & 3);
    if (blink != S()[13])
    {
        S()[13] = blink;
        // Six random bits, one for each city, without those set last time, so a city shows its
        // other picture for one period at most in a row.
        S()[14] = (u8)((crt_rand() & 63) & ~S()[14]);
    }
    for (i32 b = 0; b < L().blasts;)
        if (++L().blast[b].age >= 20)
            L().blast[b] = L().blast[--L().blasts];
        else
            ++b;
    for (i32 s = 0; s < L().shots;)
        if (++L().shot[s].age >= 12)
        {
            // Copied first, because the next line overwrites the slot.
            const DefenceShot done = L().shot[s];
            L().shot[s] = L().shot[--L().shots];
            AddBlast(done.to_x, done.to_y);
        }
        else
            ++s;
    for (i32 i = 0; i < L().missiles;)
    {
        DefenceMissile& m = L().missile[i];
        // A caught missile bursts as well, so its blast can catch others in a chain.
        if (InBlast(m.x >> 8, m.y >> 8))
            AddScore(10);
        else
        {
            m.x += m.dx;
            m.y += m.dy;
            if (m.y > 7 * 256)
            {
                ++i;
                continue;
            }
            // Slots 1..8 are the targets; outside them nothing is hit.
            const i32 f = ((m.x >> 8) * 9 + w / 2) / w;
            // Slot f is the nearest ninth of the width: with w = 90, column 30 gives (270 + 45) /
            // 90 = 3, the first launcher. Its bit in the mask is f - 1.
            const bool launcher = f == 3 || f == 6;
            const bool alive = f >= 1 && f <= 8 && (S()[10] & (1u << (f - 1)));
            // A hit launcher loses its shots for the rest of the wave.
            if (f == 3)
                S()[11] = 0;
            if (f == 6)
                S()[12] = 0;
            games_sound(alive && !launcher ? 88 : 87);
            // Cleared after alive has been read, or the sound of a city being hit would never be
            // chosen.
            if (f >= 1 && f <= 8)
                S()[10] &= (u8) ~(1u << (f - 1));
        }
        // Read before the removal, since m refers to the slot that is overwritten.
        const i32 bx = m.x >> 8, by = m.y >> 8;
        L().missile[i] = L().missile[--L().missiles];
        AddBlast(bx, by);
    }
}

void defence_draw_launcher(i32 x, i32 shots)
{
    ui_draw_res_bitmap(RES_REF(0x27, 2), x - 4, 2);
    if (shots <= 0)
        return;
    // Shows the shots left in the current ten: 30 and 10 give ten pips, 29 gives nine.
    const i32 n = shots % 10 ? shots % 10 : 10;
    gfx_cur_canvas->colour = 66;
    for (i32 i = 0; i < n; ++i)
        ui_fill_rect(x + kPips[i][0], kPips[i][1] + 4, x + kPips[i][0] + 1, kPips[i][1] + 5);
}

// Draws the state as it stands and then runs the steps that are due, so their result appears at
// the next draw.
void defence_expose(MfdRecord*, u8)
{
    const i32 w = games_w(), h = games_h();
    if (S()[1] == 0)
    {
        S()[1] = 1;
        S()[10] = 0xFF;
    }
    gfx_cur_canvas->colour = 124;
    ui_fill_rect(0, 5, w, h);
    gfx_cur_canvas->colour = 105;
    ui_fill_rect(0, 0, w, 5);
    gfx_cur_canvas->colour = 2;
    Number("%06u", defence_score(), w - 26, 0);
    if (S()[10] & 0x04)
        defence_draw_launcher(w / 3, S()[11]);
    if (S()[10] & 0x20)
        defence_draw_launcher(2 * w / 3, S()[12]);
    for (i32 k = 0; k < 6; ++k)
        if (S()[10] & (1u << kCityBit[k]))
            ui_draw_res_bitmap(RES_REF(0x27, 0), ((k & 1) + 3 * (k / 2) + 1) * w / 9 - 2,
                               (S()[14] & (1u << k)) ? 4 : 3);
    gfx_cur_canvas->colour = 105;
    const u8 phase = S()[1];
    if (phase == 1)
    {
        for (i32 j = 0; j < 7; ++j)
        {
            games_draw_item(13, 4, 5 * j + 9);
            Number("%07u", kTableScores[j], w - 30, 5 * j + 9);
        }
        const u32 best = defence_best_score();
        if (best > kTableBest)
        {
            char name[40];
            upper_utf8(player->name, sizeof player->name, name, sizeof name, 8);
            ui_draw_string(name, 4, 44);
        }
        else
            games_draw_item(14, 4, 44);
        Number("  %06u", std::max(best, kTableBest), w - 30, 44);
        games_draw_item(11, w / 2 - 25, h - 7);
    }
    else if (phase < 32)
    {
        char text[64];
        ui_format_value(text, sizeof text, get_string_by_ref(RES_REF(GAMES_STRINGS, 12), nullptr, 0),
                        Wave() + 1);
        ui_draw_string(text, w / 2 - 15, h / 2);
    }
    else if (phase > 32)
    {
        games_draw_item(15, 2, h / 2 - 8);
        // Counts up over 16 steps: at phase 41, 40 shots show as 8 * 40 / 16 = 20. The cities'
        // bonus follows in the same way from phase 49.
        Number("%u", (u32)std::min(phase - 33, 16) * (S()[11] + S()[12]) / 16, w / 2 - 5, h / 2 - 3);
        if (phase >= 49)
        {
            games_draw_item(16, 12, h / 2 + 8);
            Number("%u", (u32)std::min(phase - 49, 16) * PairValues() / 16, w / 2 - 10, h / 2 + 13);
        }
    }
    for (i32 i = 0; i < L().missiles; ++i)
    {
        const DefenceMissile& m = L().missile[i];
        fix tx, ty;
        // The trail reaches ten rows back along the path. Near the start it ends at the starting
        // point instead, which also keeps the divisor in the other branch from being zero.
        if (m.y > (h - 10) << 8)
        {
            tx = (fix)m.start_x << 16;
            ty = (fix)m.start_y << 16;
        }
        else
        {
            tx = (m.x + 2560 * (m.x - 256 * m.start_x) / (m.y - 256 * m.start_y)) * 256;
            ty = (m.y + 2560) * 256;
        }
        gfx_cur_canvas->colour = 92;
        ui_draw_line_fix(m.x * 256, m.y * 256, tx, ty);
        ui_draw_pixel(214, m.x >> 8, m.y >> 8);
    }
    for (i32 s = 0; s < L().shots; ++s)
    {
        const DefenceShot& e = L().shot[s];
        ui_draw_res_bitmap(RES_REF(0x27, 1), e.from_x + e.age * (e.to_x - e.from_x) / 12,
                           e.from_y + (e.to_y - e.from_y) * e.age / 12);
    }
    for (i32 b = 0; b < L().blasts; ++b)
    {
        const DefenceBlast& e = L().blast[b];
        const i32 r = kRadius[std::min<i32>(e.age, 19)];
        gfx_cur_canvas->colour = 222 - r;
        ui_draw_disc(e.x, e.y, 2 * r);
    }
    // Catches up on elapsed time: 20 units run two steps and leave 4 for the next draw.
    while (games_t_acc >= kStep)
    {
        defence_step();
        if (S()[1] == 32)
        {
            // The chance of a launch in each step is wave + 20 in a thousand, 2.1 percent in wave
            // 1.
            if (crt_rand() % 1000 < Wave() + 20)
                defence_launch_enemy();
            // 0xDB holds the six city bits; the game ends without cities even if a launcher
            // stands.
            if ((S()[10] & 0xDB) == 0)
            {
                S()[1] = 1;
                defence_best_score() = std::max(defence_best_score(), defence_score());
            }
        }
        games_t_acc -= kStep;
    }
    // Waits for the last blasts too. The phase changes at once, so the bonus is added a single
    // time; the count shown afterwards is display only.
    if (S()[1] == 32 && ToLaunch() == 0 && !L().missiles && !L().shots && !L().blasts)
    {
        S()[1] = 33;
        AddScore(S()[11] + S()[12] + PairValues());
    }
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}
