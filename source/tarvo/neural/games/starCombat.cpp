// Star combat: a first-person space fight in the MFD. Everything is kept
// relative to the player's ship at the origin looking along +y, turned and
// shifted every step by the ship's controls, and projected with a focal
// length of 32 pixels. 52 levels in groups of four; the reached level is
// kept in the player record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"

// The ships, shots, stars and controls live here, while the object count, level, phase and message
// are bytes of games_state. Positions and speeds are 16.16 fixed point, and slot 0 is the player's
// ship, which stays at the origin.
StarWorld star_world = {};

namespace
{
constexpr i32 kStep = 9;
constexpr i32 kInFrontLimit = 0xC80000;
// Both tables are indexed by kind: 0 the player, 1 a shot, 2 a blast, 3 a wingman, 4 to 6 the
// enemies.
const i32 kCruise[7] = {0x20000, 0x80000, 0, 0x40000, 0x30000, 0x28000, 0x50000};
const i32 kLife[7] = {20, 30, 20, 20, 8, 12, 16};
// Indexed by the life a blast has left, so it is read from the end: 16, 22, 26, 28 and then
// shrinking.
const u8 kBlastSize[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18, 21, 25, 28, 26, 22, 16};
const u8 kWingmen[13] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 2, 1, 6, 0};
// The low three bits count kind 4, the next three kind 5 and the top two kind 6: 227 gives 3, 4
// and 3 ships, and 0 an empty level.
const u8 kWaves[STAR_LEVELS] = {1,  1,  0,  1,   1, 0,  1, 2,   2,  1,  1, 4,   0,  0,  2,  9,  0,  2,
                                0,  17, 16, 0,   1, 3,  2, 0,   11, 18, 2, 0,   18, 2,  0,  10, 24, 0,
                                17, 3,  20, 227, 0, 32, 0, 130, 0,  0,  0, 239, 4,  19, 26, 210};
constexpr u32 kEnemies = 0xFF0; // kinds 4..11
constexpr u32 kFriends = 0x009; // the ship and wingmen

StarWorld& Wd()
{
    return star_world;
}
u8* S()
{
    return games_state();
}
StarObject& O(i32 i)
{
    return Wd().obj[i];
}
i32 Count()
{
    return std::min<i32>(S()[2], STAR_MAX_OBJECTS);
}
u8 Level()
{
    return std::min<u8>(S()[5], STAR_LEVELS);
}
bool QuietWingmen()
{
    return Level() >= 16 && Level() <= 19;
}
i32 Abs(i32 v)
{
    return v < 0 ? -v : v;
}
void Message(u8 n)
{
    S()[6] = n;
    S()[7] = 30;
}
i32 Cruise(i32 kind)
{
    return kind >= 0 && kind < 7 ? kCruise[kind] : 0;
}
void Remove(i32 i)
{
    const i32 n = Count();
    // The last object fills the gap, so a loop must look at slot i again before moving on, and a
    // reference held to slot i now names another object.
    O(i) = O(n - 1);
    S()[2] = (u8)(n - 1);
}
i32 Add(const StarObject& o)
{
    const i32 n = Count();
    if (n >= STAR_MAX_OBJECTS)
        return -1;
    O(n) = o;
    S()[2] = (u8)(n + 1);
    return n;
}
bool Opposite(i32 want, i32 have)
{
    return (want >= 0 && have < 0) || (want <= 0 && have > 0);
}
i32 Jitter()
{
    return (crt_rand() % 512 - 256) * 64;
}
i32 DistanceTo(const StarObject& a, const StarObject& b)
{
    return star_distance3(b.x - a.x, b.y - a.y, b.z - a.z);
}

void Steer(StarObject& o, i32 a, i32 b, i32 c)
{
    // Height is dealt with first. Above one unit a step an axis has to stop before it can reverse:
    // a vz of 0x20000 with a negative c drops to 0 now, give or take the jitter, and takes c at a
    // later call.
    if (Opposite(c, o.vz))
        o.vz = Abs(o.vz) <= 0x10000 ? c : 0;
    else if (Opposite(a, o.vx))
    {
        o.vz = c;
        o.vx = Abs(o.vx) <= 0x10000 ? a : 0;
        o.vy = Opposite(b, o.vy) ? 0 : Abs(o.vy) <= 0x10000 ? b : 0;
    }
    else
    {
        o.vx = a;
        o.vz = c;
        o.vy = Abs(o.vy) <= 0x10000 ? b : 0;
    }
    o.vx += Jitter();
    o.vy += Jitter();
    o.vz += Jitter();
}

void SteerTo(StarObject& o, i32 x, i32 y, i32 z)
{
    i32 v[3] = {x - o.x, y - o.y, z - o.z};
    star_normalise(v, Cruise(o.kind));
    Steer(o, v[0], v[1], v[2]);
}

void Fire(i32 shooter, i32 target)
{
    StarObject& o = O(shooter);
    const StarObject& t = O(target);
    const i64 dot = (i64)(o.vx >> 10) * ((t.x - o.x) >> 16) + (i64)(o.vy >> 10) * ((t.y - o.y) >> 16) +
                    (i64)(o.vz >> 10) * ((t.z - o.z) >> 16);
    if (dot <= 0 || crt_rand() % 4 != 0)
        return;
    if (star_distance3(o.x, o.y, o.z) < (193 << 16))
        games_sound(o.kind == 3 ? 65 : 19);
    star_spawn_shot(shooter, -1);
    star_spawn_shot(shooter, 1);
}

void EnemyRule(i32 i, u32 mask)
{
    // Serves enemies and attacking wingmen alike, the mask naming their targets. With no enemy
    // left the wingmen fall back to byte 1 at 0, which is formation flight.
    const i32 q = star_nearest(i, mask);
    StarObject& o = O(i);
    if (q < 0)
    {
        if (o.kind == 3)
        {
            S()[1] = 0;
            if (crt_rand() % 4 == 0)
                Message(4);
        }
        return;
    }
    const StarObject& t = O(q);
    const i32 d = DistanceTo(o, t);
    // S()[3] is one counter for all ships, so they choose a course on the same step of every 16;
    // the random bit leaves about half of them on the old one.
    if ((S()[3] & 15) == 0 && (crt_rand() & 8))
    {
        // From far away the course leads to a point behind and beside the target. For a target
        // flying at 1 unit a step along +y that is 32 units behind it and 16 to the left.
        if (d >= kInFrontLimit)
            SteerTo(o, t.x - (t.vy / 2 + t.vx) * 32, t.y + (t.vx / 2 - t.vy) * 32, t.z - t.vz * 32);
        else
            SteerTo(o, t.x, t.y, t.z);
    }
    if (d < kInFrontLimit && (S()[3] & 7) == 0 && !(o.kind == 3 && QuietWingmen()))
        Fire(i, q);
}

void RotateVector(i32* x, i32* y, i32* z, const fix sc[6])
{
    const fix sa = sc[0], ca = sc[1], sb = sc[2], cb = sc[3], s3 = sc[4], c3 = sc[5];
    const fix m = fix_mul(*y, ca) + fix_mul(*z, sa), n = fix_mul(*z, ca) - fix_mul(*y, sa);
    const fix y2 = fix_mul(m, cb) - fix_mul(*x, sb), k = fix_mul(m, sb) + fix_mul(*x, cb);
    const fix z2 = fix_mul(n, c3) - fix_mul(k, s3), x2 = fix_mul(k, c3) + fix_mul(n, s3);
    *x = x2;
    *y = y2;
    *z = z2;
}

void Compact()
{
    for (i32 i = 1; i < Count();)
        if (O(i).kind == 1 || O(i).kind == 2)
            Remove(i);
        else
            ++i;
}

bool AnyWingman()
{
    for (i32 i = 1; i < Count(); ++i)
        if (O(i).kind == 3)
            return true;
    return false;
}

// The layout of star_draw_text: lines cut from the end of the text upward.
// The lines are as high as the font draws them, not a fixed 5 units, and
// the bottom line ends where a 5-unit line at `bottom` would: a taller
// font laid out 5 units apart drew its lines over each other and cut the
// bottom one off at the MFD's edge.
void DrawText(const char* source, i32 bottom)
{
    const i32 w = games_w();
    char text[321];
    std::strncpy(text, source ? source : "", sizeof text - 1);
    text[sizeof text - 1] = 0;
    // Character starts, so cuts never split a character.
    std::vector<i32> at;
    for (const char* p = text; *p;)
    {
        at.push_back((i32)(p - text));
        gfx_utf8_get(&p);
    }
    // Measured as drawn: a scaled game font is drawn in its
    // high-resolution form.
    auto Width = [](const char* s)
    {
        i32 tw = 0, th = 0;
        ui_string_size(s, &tw, &th);
        return tw;
    };
    i32 line_w = 0, line_h = 0;
    ui_string_size("Ag", &line_w, &line_h);
    line_h = std::max(line_h, 5);
    i32 chars = (i32)at.size(), y = bottom + 5 - line_h;
    while (chars >= 14)
    {
        // Looks at the last 26 characters and moves forward from space to space until what follows
        // fits the width. That space becomes the end of the text, and the loop goes on with the
        // rest one line higher.
        i32 start = std::max(chars - 26, 0);
        while (start < chars && text[at[start]] != ' ')
            ++start;
        while (start < chars && Width(text + at[start] + 1) > w - 3)
        {
            ++start;
            while (start < chars && text[at[start]] != ' ')
                ++start;
        }
        if (start >= chars)
            break;
        ui_draw_string(text + at[start] + 1, 2, y);
        text[at[start]] = 0;
        chars = start;
        y -= line_h;
    }
    if (chars < 13)
        ui_draw_string(text, (w - Width(text)) / 2, y);
    else
        ui_draw_string(text, 2, y);
}

void TextScreen(i32 item)
{
    mfd_clear();
    games_draw_background();
    ui_draw_res_bitmap(RES_REF(0x27, 25 + (games_now() / 70) % 3), 20, 2);
    gfx_cur_canvas->colour = 215;
    DrawText(get_string_by_ref(RES_REF(GAMES_STRINGS, item), nullptr, 0), games_h() - 6);
}

i32 RadarRound(i32 v)
{
    // v / 128 / 65536 to the nearest integer.
    const i64 d = (i64)1 << 23;
    return (i32)(v >= 0 ? (v + d / 2) / d : -((-(i64)v + d / 2) / d));
}

void Draw()
{
    const i32 w = games_w(), h = games_h();
    gfx_cur_canvas->colour = 1;
    ui_fill_rect(0, 0, w, h);
    // Points behind the ship or within a sixteenth of a unit are skipped, which keeps the division
    // below away from zero. Elsewhere a point 10 units aside and 40 ahead lands 8 pixels from the
    // centre.
    for (const StarPoint& s : Wd().stars)
        if (s.y > 4095)
            ui_draw_pixel(2, w / 2 + (i32)((i64)32 * s.x / s.y), h / 2 - (i32)((i64)32 * s.z / s.y));
    const i32 n = Count();
    // Sorts by falling y so that near objects are drawn over far ones. Slot 0 is left out, because
    // other code finds the player there.
    for (i32 i = 2; i < n; ++i)
        for (i32 j = i; j > 1 && O(j - 1).y < O(j).y; --j)
            std::swap(O(j - 1), O(j));
    for (i32 i = 1; i < n; ++i)
    {
        const StarObject& o = O(i);
        if (o.y <= 4095)
            continue;
        const i32 px = w / 2 + (i32)((i64)32 * o.x / o.y), py = h / 2 - (i32)((i64)32 * o.z / o.y);
        // Pixels per unit in 16.16: at 32 units ahead it is 0x10000, one pixel, and a ship is then
        // drawn 17 pixels wide.
        const fix k = (fix)(((i64)32 << 32) / o.y);
        const i32 ki = k >> 16;
        if (o.kind == 1)
        {
            if (k < 0x10000)
                ui_draw_pixel(65, px, py);
            else
            {
                GfxBitmap bm = res_bitmap_item(RES_REF(0x27, 1));
                ui_draw_bitmap_stretched(&bm, px, py, ki + 1, ki + 1);
            }
        }
        else if (o.kind == 2)
        {
            gfx_cur_canvas->colour = 53 + crt_rand() % 4;
            ui_draw_disc(px, py, (i32)(((i64)kBlastSize[std::max(0, std::min(o.life, 19))] * k) >> 16) + 1);
        }
        else
        {
            // Each ship type has six pictures, one for each result of star_heading. Wingmen start
            // at 46, enemies at 28, 34 and 40.
            const i32 item =
                o.kind <= 3 ? 46 + star_heading(o) : 28 + 6 * std::min(o.kind - 4, 2) + star_heading(o);
            const i32 s = (16 * k >> 16) + 1;
            GfxBitmap bm = res_bitmap_item(RES_REF(0x27, item));
            ui_draw_bitmap_stretched(&bm, px - s / 2, py - s / 2, s, s);
        }
    }
    for (i32 i = 1; i < n; ++i)
    {
        const StarObject& o = O(i);
        if (o.kind != 3 && o.kind < 4)
            continue;
        const i32 x = std::max(0, std::min(RadarRound(o.x) + 10, 20));
        const i32 y = std::max(0, std::min(RadarRound(o.y) + 10, 20));
        ui_draw_pixel(o.kind == 3 ? 91 : 53, x, h - 1 - y);
    }
    ui_draw_pixel(92, 10, h - 11);
    char speed[8];
    std::snprintf(speed, sizeof speed, "%03d", (i32)((i64)Wd().speed * 150 / 0x20000));
    gfx_cur_canvas->colour = 2;
    ui_draw_string(speed, w - 16, 0);
    if (S()[6])
    {
        static const i32 kFirst[6] = {0, 64, 77, 90, 103, 116};
        // Messages 1 to 4 have thirteen texts each, one for each group of four levels; message 5
        // has a single one.
        const i32 item = S()[6] == 5 ? 116 : kFirst[std::min<i32>(S()[6], 5)] + Level() / 4;
        gfx_cur_canvas->colour = 89;
        DrawText(get_string_by_ref(RES_REF(GAMES_STRINGS, item), nullptr, 0), h - 6);
        if (S()[7] == 0 || --S()[7] == 0)
            S()[6] = 0;
    }
}
} // namespace

u8& star_saved_level()
{
    return player->spare_bytes[0];
}

i32 star_distance(i32 a, i32 b)
{
    a = Abs(a);
    b = Abs(b);
    // The longer side plus half the shorter estimates the length without squares or a root: 30 and
    // 40 give 55 instead of 50. The ranges tested in this file are in this measure.
    return std::max(a, b) + std::min(a, b) / 2;
}

i32 star_distance3(i32 x, i32 y, i32 z)
{
    return star_distance(star_distance(x, y), z);
}

void star_normalise(i32 v[3], i32 length)
{
    i32 e = star_distance3(v[0], v[1], v[2]);
    if (e == 0 || length <= 0)
        return;
    // Doubling and halving bring the length to between half and the whole of the target, and below
    // three quarters another half is added. A length of 10 for a target of 64 goes 20, 40, 60, so
    // the result is near the target, not equal to it.
    while (e < length / 2)
    {
        for (i32 j = 0; j < 3; ++j)
            v[j] *= 2;
        e *= 2;
    }
    while (e >= length)
    {
        for (i32 j = 0; j < 3; ++j)
            v[j] /= 2;
        e /= 2;
    }
    if (e < 3 * (length / 4))
        for (i32 j = 0; j < 3; ++j)
            v[j] += v[j] / 2;
}

i32 star_heading(const StarObject& o)
{
    const i32 ax = Abs(o.vx), ay = Abs(o.vy), az = Abs(o.vz);
    // The largest part of the velocity decides, with ties going to y and then x. 0 is a ship
    // coming nearer, 2 one flying away.
    if (ay >= ax && ay >= az)
        return o.vy <= 0 ? 0 : 2;
    if (ax >= az)
        return o.vx <= 0 ? 1 : 3;
    return o.vz >= 1 ? 4 : 5;
}

i32 star_nearest(i32 from, u32 mask)
{
    i32 best = -1, best_d = 0;
    for (i32 j = 0; j < Count(); ++j)
    {
        const StarObject& t = O(j);
        if (j == from || t.kind < 0 || t.kind > 31 || !(mask & (1u << t.kind)))
            continue;
        if (t.kind == 3 && QuietWingmen())
            continue;
        const i32 d = DistanceTo(O(from), t) + crt_rand() % 0x40000;
        if (best < 0 || d < best_d)
        {
            best = j;
            best_d = d;
        }
    }
    return best;
}

void star_spawn_shot(i32 shooter, i32 side)
{
    if (Count() >= STAR_MAX_OBJECTS)
        return;
    const StarObject& o = O(shooter);
    StarObject s = {};
    s.kind = 1;
    s.life = kLife[1];
    i32 u[3];
    if (shooter == 0)
    {
        s.x = o.x;
        // star_rotate takes the speed off y on the next step, so it is added here first to have
        // the shot start at the ship.
        s.y = o.y + Wd().speed;
        s.z = o.z;
        u[0] = 0;
        u[1] = 0x80000;
        u[2] = 0;
    }
    else
    {
        s.x = o.x + o.vx;
        s.y = o.y + o.vy;
        s.z = o.z + o.vz;
        u[0] = o.vx;
        u[1] = o.vy;
        u[2] = o.vz;
        star_normalise(u, 0x80000);
        if (!u[0] && !u[1] && !u[2])
            return;
    }
    s.vx = u[0];
    s.vy = u[1];
    s.vz = u[2];
    // Swapping the two parts moves the shot sideways. For the player's u of (0, 8, 0) units, side
    // gives 4 units left or right, and both shots start 4 units below the ship.
    s.x += u[0] + side * u[1] / 2;
    s.y += u[1] + side * u[0] / 2;
    s.z += u[2] - 0x40000;
    Add(s);
}

void star_update_ai(i32 i)
{
    StarObject& o = O(i);
    if (o.kind == 0)
        return;
    if (o.kind == 1 || o.kind == 2)
    {
        --o.life;
        return;
    }
    // In formation a wingman heads for a point 24 units left of the player when it is 96 or more
    // away from it, and otherwise flies straight on at the player's speed. It still shoots at
    // enemies in range but does not chase them.
    if (o.kind == 3 && S()[1] == 0)
    {
        if ((S()[3] & 15) == 0 && (crt_rand() & 8))
        {
            StarObject beside = {};
            beside.x = -0x180000;
            if (DistanceTo(o, beside) > 0x5FFFFF)
                SteerTo(o, beside.x, 0, 0);
            else
                Steer(o, 0, std::min(0x40000, Wd().speed), 0);
        }
        if ((S()[3] & 7) == 0 && !QuietWingmen())
        {
            const i32 q = star_nearest(i, kEnemies);
            if (q >= 0 && DistanceTo(o, O(q)) < kInFrontLimit)
                Fire(i, q);
        }
        return;
    }
    EnemyRule(i, o.kind == 3 ? kEnemies : kFriends);
}

void star_rotate(FixAngle pitch, FixAngle yaw, FixAngle roll, i32 speed)
{
    fix sc[6];
    fix_sincos(pitch, &sc[0], &sc[1]);
    fix_sincos(yaw, &sc[2], &sc[3]);
    fix_sincos(roll, &sc[4], &sc[5]);
    for (i32 i = 1; i < Count(); ++i)
    {
        if (S()[4] == 0)
            star_update_ai(i);
        StarObject& o = O(i);
        // The player stays at the origin, so turning the ship turns the position and velocity of
        // the other objects instead, and its speed is taken off their y.
        RotateVector(&o.x, &o.y, &o.z, sc);
        RotateVector(&o.vx, &o.vy, &o.vz, sc);
        o.x += o.vx;
        o.y += o.vy - speed;
        o.z += o.vz;
    }
    for (StarPoint& s : Wd().stars)
        RotateVector(&s.x, &s.y, &s.z, sc);
}

void star_collide()
{
    for (i32 i = 1; i < Count();)
    {
        // A ship without life becomes a blast in the same slot and is removed here once the blast
        // has run out. Slot 0 is not looked at; star_expose tests the player's life.
        StarObject& o = O(i);
        if (o.life > 0)
        {
            ++i;
            continue;
        }
        if (o.kind == 3)
            Message(2);
        if (o.kind == 1 || o.kind == 2)
        {
            Remove(i);
            continue;
        }
        o.kind = 2;
        o.life = kLife[2];
        if (star_distance3(o.x, o.y, o.z) < (513 << 16))
            games_sound(10);
        ++i;
    }
    for (i32 s = 1; s < Count(); ++s)
    {
        StarObject& shot = O(s);
        // A shot starts with 30 and loses one a step, so it can hit from its fourth step on, which
        // gives it time to clear the ship that fired it.
        if (shot.kind != 1 || shot.life >= 27)
            continue;
        for (i32 j = 0; j < Count(); ++j)
        {
            StarObject& t = O(j);
            if (j == s || t.kind == 1 || t.kind == 2 || DistanceTo(shot, t) >= 0xE0000)
                continue;
            --t.life;
            // With no break here, a shot takes life from every ship within 14 units in this pass.
            // It is removed at the start of the next star_collide.
            shot.life = 0;
            if (j == 0)
                games_sound(89);
            else if (star_distance3(t.x, t.y, t.z) < (257 << 16))
                games_sound(21);
        }
    }
}

void star_step()
{
    StarWorld& w = Wd();
    w.speed = std::max(0, std::min(w.speed + w.throttle, 0x20000));
    S()[3] = (u8)(S()[3] + 1);
    star_rotate(w.pitch, w.yaw, w.roll, w.speed);
    star_collide();
}

void star_build_level()
{
    Compact();
    star_rotate(0, 0x8000, 0, 0);
    S()[1] = 0;
    i32 wing = 0;
    for (i32 i = 1; i < Count(); ++i)
        if (O(i).kind == 3)
        {
            StarObject& o = O(i);
            // Surviving wingmen line up 24 units apart, at -16, 8, 32 and so on.
            o.x = -0x100000 + 0x180000 * wing++;
            o.y = o.z = 0;
            o.vx = o.vz = 0;
            o.vy = O(0).vy;
        }
    const u8 code = kWaves[std::min<i32>(Level(), STAR_LEVELS - 1)];
    const i32 counts[3] = {code & 7, (code >> 3) & 7, (code >> 6) & 3};
    bool made = false;
    for (i32 t = 0; t < 3; ++t)
        for (i32 e = 0; e < counts[t] && Count() < STAR_MAX_OBJECTS; ++e)
        {
            StarObject o = {};
            o.kind = 4 + t;
            o.life = kLife[4 + t];
            o.x = (crt_rand() % 512 - 256) * 0x10000;
            o.y = (768 + crt_rand() % 64) * 0x10000;
            o.z = (crt_rand() % 512 - 256) * 0x10000;
            o.vx = ((crt_rand() % 512) - 256) * 256;
            o.vy = ((crt_rand() % 512) - 256) * 256;
            o.vz = ((crt_rand() % 512) - 256) * 256;
            Add(o);
            made = true;
        }
    if (made && AnyWingman())
    {
        Message(1);
        if (Level() < 4)
            games_sound(113);
    }
    S()[4] = 0;
    // Time banked while a text was shown is dropped, so the new fight does not open with a burst
    // of steps.
    games_t_acc = 0;
}

void star_init()
{
    S()[5] = std::min<u8>(star_saved_level(), STAR_LEVELS);
    S()[4] = 1;
    for (StarPoint& s : Wd().stars)
    {
        s.x = (crt_rand() % 512 - 256) * 0x10000;
        s.y = (crt_rand() % 512 - 256) * 0x10000;
        s.z = (crt_rand() % 512 - 256) * 0x10000;
    }
}

bool star_mouse(MfdRecord* mfd, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON && event->type != UI_EVENT_MOUSE_MOTION)
        return false;
    StarWorld& w = Wd();
    const u16 action = event->mouse.action;
    const bool left = (action & UI_MOUSE_PRESS(0)) != 0;
    const u8 phase = S()[4];
    if (phase != 0)
    {
        if (!left || phase == 3)
            return false;
        if (phase == 2)
        {
            S()[5] = (u8)(Level() + 1);
            S()[4] = 1;
        }
        else if (phase == 4)
        {
            // star_saved_level is set below when the fourth level of a group is won, so a defeat
            // goes back to the start of the group.
            S()[5] = std::min<u8>(star_saved_level(), STAR_LEVELS);
            S()[4] = 1;
        }
        else if (Level() >= STAR_LEVELS)
        {
            star_saved_level() = 0;
            S()[0] = GAME_MENU;
        }
        else
        {
            O(0) = {0, 0, 0, 0, 0x10000, 0, 0, kLife[0]};
            w.speed = 0x10000;
            w.throttle = 0;
            S()[2] = 1;
            // Wingmen are handed out only here, at the start of a group. Losses therefore last
            // through its four levels, as the way from one level to the next adds none.
            for (i32 k = 0; k < kWingmen[Level() / 4]; ++k)
                Add({-0x480000, 0, 0, 0, 0, 0, 3, kLife[3]});
            star_build_level();
        }
        return true;
    }
    auto Axis = [](i32 v)
    {
        // The dead zone is a sixteenth of the way from the centre to the edge. Taking 4096 off
        // makes the control start from 0 there, so 5000 gives 904.
        if (Abs(v) <= 4095)
            return 0;
        return v > 0 ? v - 4096 : v + 4096;
    };
    const i32 dx = event->x - mfd->screen[0], dy = event->y - mfd->screen[1];
    const i32 fx = Axis(dx * 0x20000 / games_w() - 0x10000), fy = Axis(dy * 0x20000 / games_h() - 0x10000);
    if (!left && !(action & UI_MOUSE_DCLICK(0)))
    {
        // With the second button held the pointer sets throttle and roll, otherwise pitch and yaw.
        // The values stay in star_world, and star_step applies them on each step until they are
        // set again.
        if (event->mouse.buttons == 2)
        {
            w.throttle = -fy / 4;
            w.roll = (FixAngle)(fx / 64);
            w.pitch = w.yaw = 0;
        }
        else
        {
            w.pitch = (FixAngle)(-fy / 64);
            w.yaw = (FixAngle)(-(fx / 64));
            w.roll = 0;
            w.throttle = 0;
        }
        return true;
    }
    if ((event->mouse.buttons & 3) == 3)
    {
        if (!AnyWingman())
            Message(5);
        else
        {
            S()[1] ^= 1;
            Message(S()[1] ? 3 : 4);
        }
        games_sound(78);
        return true;
    }
    // Blasts count as a fight too, so a click goes on firing until the last one has faded, and
    // only a click after that leaves the level.
    bool fight = false;
    for (i32 i = 1; i < Count(); ++i)
        fight = fight || O(i).kind >= 4 || O(i).kind == 2;
    if (fight)
    {
        games_sound(65);
        star_spawn_shot(0, -1);
        star_spawn_shot(0, 1);
        return true;
    }
    if ((Level() & 3) == 3)
    {
        S()[4] = 2;
        star_saved_level() = (u8)std::min(Level() + 1, STAR_LEVELS);
        return true;
    }
    S()[5] = (u8)(Level() + 1);
    games_sound(96);
    Compact();
    star_rotate(0, 0x8000, 0, 0);
    // Draw leaves out slot 0, so a second object of kind 0 puts the player's own ship among the
    // wingmen for the fly-past.
    Add({0, 0, 0, 0, 0, 0, 0, 1});
    for (i32 i = 1; i < Count(); ++i)
    {
        StarObject& o = O(i);
        const i32 k = i - 1;
        o.x = 0x240000 + 0x230000 * k;
        o.y = 0x840000 - 0x80000 * k;
        o.z = 0x60000 * k;
        o.vx = 0;
        o.vy = -0x40000;
        o.vz = 0;
    }
    // star_expose waits for this counter to pass 64 before it builds the next level.
    S()[3] = 0;
    S()[4] = 3;
    games_t_acc = 0;
    return true;
}

void star_expose(MfdRecord*, u8)
{
    StarWorld& w = Wd();
    S()[5] = Level();
    switch (S()[4])
    {
        case 0:
            while (games_t_acc >= kStep)
            {
                star_step();
                games_t_acc -= kStep;
            }
            if (O(0).life < 1)
                S()[4] = 4;
            Draw();
            break;
        case 1:
            TextScreen(37 + Level() / 4);
            break;
        case 2:
            TextScreen(51 + Level() / 4);
            break;
        case 3:
            // The fly-past ignores the pointer: star_mouse takes no input in phase 3, and the
            // controls it left behind are replaced by a steady turn.
            w.pitch = w.roll = 0;
            w.yaw = 0xFE40;
            w.speed = 0;
            w.throttle = 0;
            while (games_t_acc >= kStep)
            {
                star_step();
                games_t_acc -= kStep;
            }
            Draw();
            if (S()[3] > 64)
                star_build_level();
            break;
        default:
            TextScreen(117);
            break;
    }
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
}
