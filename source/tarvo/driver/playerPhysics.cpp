// The per-tick run of the physics: the player's movement bytes become
// walker (or flyer) controls, the physics steps through the tick's game
// time, and every moved body's object follows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "source/tarvo/core/vdInterpolation.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/worldPasses.h"

i8 player_lean;
u8 player_movement_lock;
i8 player_speed_boost;
u8 recentre_pitch, recentre_lean;
u8 view_take_next = 1;
u8 tile_hazard_flags;
i32 jump_energy_carry;

namespace
{
const u32 kMovementDirty = 0x8;
const u32 kStatusDirty = 0x1;
const i32 kMotionWare = 12;
const i32 kJumpWare = 13;
// The cyberspace speed program runs while this HUD flag is up.
const u32 kHudCyberBoost = 0x4000;
// The jump hardware by version: its upward drive and what it does to the
// forward drive. A stronger jump than the plain one (50.0) that carries the
// player further, growing with the version.
const i32 kJumpThrust[5] = {0, 60, 70, 80, 80};
const fix kJumpForward[5] = {FIX_ONE, FIX_ONE * 5 / 4, FIX_ONE * 3 / 2, FIX_ONE * 7 / 4, FIX_ONE * 7 / 4};
float s_smoothed[2];
i32 s_last_tile_x = -1, s_last_tile_y = -1, s_last_level = -1, s_last_zone = -1;
ObjLoc s_last_good;
bool s_movement_input;

bool CvarOn(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c && c->GetBool();
}

i32 HeightShift()
{
    return level_height_shift();
}

fix Clamp(fix v, fix lo, fix hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

fix FixDiv(i64 num, i64 den)
{
    return den ? (fix)(num / den) : 0;
}

// Step 1: the look values of this tick (zero without mouse look).
void MouseLook(float look[2])
{
    look[0] = look[1] = 0;
    if (!mouse_look_active)
    {
        s_smoothed[0] = s_smoothed[1] = 0;
        return;
    }
    // The pointer motion the UI gathered while mouse look is on.
    float motion[2] = {ui_look_delta[0], ui_look_delta[1]};
    ui_look_delta[0] = ui_look_delta[1] = 0;
    if (CvarOn("invert_freelook_y_axis"))
        motion[1] = -motion[1];
    float raw[2];
    for (int i = 0; i < 2; i++)
    {
        raw[i] = motion[i] * 2.0f * 0.5f;
        s_smoothed[i] += (motion[i] * 2.0f * 3.0f * 0.25f - s_smoothed[i]) / 3.0f;
    }
    const float* chosen = CvarOn("freelook_smoothing") ? s_smoothed : raw;
    look[0] = chosen[0];
    look[1] = chosen[1];
    if (level_map.cyberspace)
    {
        latest_controls[MC_TURN] = (i8)std::max(-100.0f, std::min(100.0f, look[0] * 6.0f * 0.5f));
        latest_controls[MC_FORWARD] = (i8)std::max(-100.0f, std::min(100.0f, look[1] * 6.0f * 0.5f));
    }
}

// Step 2: each movement byte is the mean of the sources that give it.
bool MergeInputs()
{
    const i8* sources[3] = {latest_controls, latest_controls + MC_COUNT, mouse_controls};
    bool any = false;
    for (int i = 0; i < MC_COUNT; i++)
    {
        i32 sum = 0, n = 0;
        for (const i8* s : sources)
            if (s[i] != 0 && s[i] != CONTROL_NO_VALUE)
            {
                sum += s[i];
                n++;
            }
        player->move_state[i] = (u8)(i8)(n ? sum / n : 0);
        any |= n != 0;
        if (n == 0 && i == MC_EYE && recentre_pitch)
        {
            player->view_pitch = 0;
            set_view_pitch_copy(0);
        }
        if (n == 0 && i == MC_LEAN && recentre_lean)
            player_lean = 0;
    }
    if (level_map.cyberspace && mouse_look_active)
        latest_controls[0] = latest_controls[1] = latest_controls[3] = 0;
    return any;
}

// The jump hardware lifts the player for its energy (a share of the
// version's use per tick, the fraction of a unit carried to the next use);
// the vertical drive it gives, scaled down when the energy ran out.
fix JumpHardware(i32 step, fix* forward, fix* side)
{
    const i32 version = std::min<i32>(player->hardware_version[kJumpWare], 4);
    const i32 cost = ware_energy_table[kJumpWare][version] * std::max(step, 0) + jump_energy_carry;
    const i32 needed = cost / 256;
    jump_energy_carry = cost % 256;
    i32 used = needed;
    if (used > player->energy)
    {
        used = player->energy;
        player->energy = 0;
    }
    else
        player->energy = (u8)(player->energy - used);
    game_request_flags |= kStatusDirty;
    tarvo::Game().CountEnergyUsed(50 * used);
    *forward = fix_mul(*forward, kJumpForward[version]);
    *side = 0;
    const fix thrust = kJumpThrust[version] << 16;
    return used < needed ? (fix)((i64)thrust * used / needed) : thrust;
}

// Step 3: walker or flyer controls from the movement bytes.
void DriveBody(ObjID id, const float look[2])
{
    const i32 h = objs[id].ph;
    const i32 b0 = (i8)player->move_state[0], b1 = (i8)player->move_state[1];
    const i32 b2 = (i8)player->move_state[2], b3 = (i8)player->move_state[3];
    const i32 b4 = (i8)player->move_state[4], b5 = (i8)player->move_state[5];
    const i32 step = player->tick_delta;
    const bool cyber = level_map.cyberspace != 0;

    // The posture height word the speed-factor update keeps: full height
    // (0xBD00) walks at full speed, a crouch or lying down slows the walk.
    const i64 e = player->move_field_2;
    i32 d = 1 + (i32)((3 * (((0xBD00 - e) * (0xBD00 - e)) >> 16)) / 35721);
    if (motion_hardware_mode == 1 && d > 1)
        d--;
    fix side = 0, turn = 0, forward = 0;
    if (!player_movement_lock)
    {
        side = (fix)b0 * 65536 / 7 / d;
        turn = -(fix)b3 * 65536 / 5;
        if (cyber)
        {
            const fix t = (fix)b1 * 65536 / 5;
            forward = (fix)(((i64)t * std::abs(t) >> 16) / 32);
        }
        else
        {
            forward = b1 <= 70 ? FixDiv((i64)b1 * 8 * 65536, 70)
                               : (8 << 16) + FixDiv((i64)(b1 - 70) * 17 * 65536, 30);
            forward /= d;
        }
    }
    if (player_speed_boost > 0 && !cyber)
    {
        forward *= 4;
        turn *= 4;
        side *= 4;
    }
    if (motion_hardware_mode == 1)
    {
        forward = Clamp(2 * forward, -(25 << 16), 75 << 15);
        side /= 4;
        if (turn > (8 << 16))
            turn = (8 << 16) + (turn - (8 << 16)) / 2;
        else if (turn < -(8 << 16))
            turn = -(8 << 16) + (turn + (8 << 16)) / 2;
    }
    else if (motion_hardware_mode == 2)
    {
        forward = 50 << 16;
        // The early versions turn only at full rate.
        if (player->hardware_version[kMotionWare] < 3 && turn != 0)
            turn = turn > 0 ? 40 << 16 : -(40 << 16);
    }

    player_lean = (i8)Clamp(player_lean + b5 * 4 * step / 280, -100, 100);
    const i32 pitch_step = b4 * 8192 / 100 * (player_speed_boost > 0 ? 4 : 1);
    player->view_pitch =
        Clamp(Clamp(player->view_pitch + pitch_step * step / 280, -0x4000, 0x4000), -0x38E3, 0x38E3);
    set_view_pitch_copy(player->view_pitch);
    const fix side_lean = (fix)player_lean * 65536 / 3;

    fix vertical = (fix)b2 * 65536;
    if (b2 > 0)
    {
        player->move_state_2[0] = 0;
        if ((player->hardware_status[kJumpWare] & 1) && player->energy > 0)
            vertical = JumpHardware(step, &forward, &side);
    }
    player_jump_flag = vertical < 0;

    if (cyber)
    {
        // The flyer's turn and roll grow with the square of the input, so a
        // light touch steers finely.
        turn = (fix)((i64)turn * std::abs(turn) >> 16) / 32;
        side = (fix)((i64)side * std::abs(side) >> 16) / 32;
        if (player->hud_flags & kHudCyberBoost)
        {
            forward *= 2;
            vertical *= 2;
            side *= 2;
        }
    }

    if (!cyber && mouse_look_active)
    {
        const i32 row = phys_row_of(h);
        if (row >= 0)
        {
            phys_state[row][3].pos -= (fix)(look[0] * 40.0f);
            phys_state[row][3].vel = 0;
        }
        player->view_pitch = Clamp(player->view_pitch + (i32)(look[1] * 6.0f), -0x38E3, 0x38E3);
        set_view_pitch_copy(player->view_pitch);
    }

    if (!cyber)
    {
        static const i32 kPostureLean[3] = {0, 6, 10};
        const u8 posture = player->move_state_2[0];
        phys_control_walker(h, forward, turn, side, side_lean, vertical,
                            kPostureLean[posture < 3 ? posture : 0]);
    }
    else if (const i32 row = phys_row_of(h); row >= 0)
    {
        fix* w = phys_params[row].w;
        w[0] = 3 * vertical;
        w[1] = forward;
        w[2] = -turn;
        w[3] = side;
        phys_awake[row] = 1;
    }
}

i32 s_recorded_diff[2];

// The cyberspace view's two angle bytes follow the flyer, but a jump of a
// quarter turn or more is taken only when it repeats in the next tick: the
// angles of a quaternion flip near the poles for one tick.
void FollowFlyerAngles(ObjID id, ObjLoc* loc)
{
    PhysState s;
    get_physics_state(objs[id].ph, &s, id);
    u8* bytes[2] = {&loc->pitch, &loc->bank};
    i32 fresh[2], diff[2];
    for (int i = 0; i < 2; i++)
    {
        fresh[i] = (0x40 - (i32)((((i64)s.pos[4 + i] * 65536 / 411775) >> 8) & 0xFF)) & 0xFF;
        diff[i] = (i8)(u8)(fresh[i] - *bytes[i]);
    }
    const bool small = std::abs(diff[0]) < 0x20 && std::abs(diff[1]) < 0x20;
    const bool repeated =
        std::abs(diff[0] - s_recorded_diff[0]) <= 0x10 && std::abs(diff[1] - s_recorded_diff[1]) <= 0x10;
    if (small || view_take_next || repeated)
    {
        *bytes[0] = (u8)fresh[0];
        *bytes[1] = (u8)fresh[1];
        s_recorded_diff[0] = s_recorded_diff[1] = 0;
        view_take_next = 0;
    }
    else
    {
        s_recorded_diff[0] = diff[0];
        s_recorded_diff[1] = diff[1];
    }
}

// The flyer keeps this far (0.75 tile) from the walls, floor and ceiling
// of its tile where the room leaves the space, else half the way across.
// Its spring alone lets a fast flyer reach the face or pass it; and a
// cyberspace face is drawn as its outline only, so from closer than about
// 0.7 tile the outlines of the face ahead can all lie outside the view,
// which then shows nothing.
constexpr fix kFlyerKeepOff = 0xC000;

bool SolidAt(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    return !t || t->kind == 0;
}

// Holds one axis of the flyer between lo and hi (a span too narrow for the
// margin holds it in the middle) and stops its motion out of the span.
void HoldAxis(PhysDof& d, fix lo, fix hi)
{
    if (lo > hi)
        lo = hi = lo / 2 + hi / 2;
    if (d.pos < lo)
    {
        d.pos = lo;
        d.vel = std::max<fix>(d.vel, 0);
    }
    else if (d.pos > hi)
    {
        d.pos = hi;
        d.vel = std::min<fix>(d.vel, 0);
    }
}

void KeepFlyerOffFaces(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !obj_has_body(objs[id]))
        return;
    const i32 row = phys_row_of(objs[id].ph);
    if (row < 0 || phys_params[row].w[PHYS_W_TAG] != PHYS_TAG_FLYER)
        return;
    PhysDof* s = phys_state[row];
    const i32 tx = s[0].pos >> 16, ty = s[1].pos >> 16;
    const MapTile* t = level_tile(tx, ty);
    // On a solid tile the push back of the player's tile takes it back.
    if (!t || t->kind == 0)
        return;
    const fix x0 = tx << 16, y0 = ty << 16, far = 0x10000 - kFlyerKeepOff;
    HoldAxis(s[0], SolidAt(tx - 1, ty) ? x0 + kFlyerKeepOff : x0 - 0x10000,
             SolidAt(tx + 1, ty) ? x0 + far : x0 + 0x20000);
    HoldAxis(s[1], SolidAt(tx, ty - 1) ? y0 + kFlyerKeepOff : y0 - 0x10000,
             SolidAt(tx, ty + 1) ? y0 + far : y0 + 0x20000);
    const i32 h = HeightShift();
    const fix floor = (fix)((t->floor & 0x1F) << 16 >> h),
              ceiling = (fix)((32 - (t->ceiling & 0x1F)) << 16 >> h);
    HoldAxis(s[2], std::min(floor + kFlyerKeepOff, (floor + ceiling) / 2),
             std::max(ceiling - kFlyerKeepOff, (floor + ceiling) / 2));
}

// Step 7 for one body: its object follows it.
void WriteBack(i32 handle)
{
    const ObjID id = obj_body_table[handle];
    const i32 row = phys_row_of(handle);
    if (id <= 0 || id >= NUM_OBJECTS || row < 0)
        return;
    ObjRecord& o = objs[id];
    PhysState s;
    phys_get_state_generic(&s, row);
    ObjLoc loc = o.loc;
    physics_state_to_location(&s, &loc);
    if (level_map.cyberspace && id == (ObjID)player->player_obj)
        FollowFlyerAngles(id, &loc);
    const MapTile* t = level_tile(loc.x >> 8, loc.y >> 8);
    if (safety_net && t)
    {
        if (t->kind == 0)
        {
            push_back_object(id);
            return;
        }
        const i32 floor = ((t->floor & 0x1F) << 16 >> HeightShift()) >> (13 - HeightShift());
        if (loc.z < floor)
        {
            if (!push_back_object(id))
            {
                if (o.obj_class == 14)
                {
                    ObjLoc up = o.loc;
                    up.z = (u8)(up.z + 3);
                    move_object_to(id, &up, true);
                }
                else
                    queue_body_for_removal(handle);
            }
            return;
        }
    }
    if (id == (ObjID)player->player_obj && tarvo::Render().ObjectViewActive())
    {
        const i32 moved = std::abs((i32)loc.x - (i32)o.loc.x) + std::abs((i32)loc.y - (i32)o.loc.y) +
                          std::abs((i32)loc.z - (i32)o.loc.z);
        if (moved > 3 || s_movement_input)
            tarvo::Render().EndObjectView();
    }
    PhysMoveRecord& m = phys_move_records[id];
    m.x = s.pos[0];
    m.y = s.pos[1];
    m.z = s.pos[2];
    m.moved = 1;
    if (!m.moved_before && vd::cInterpolation)
        vd::cInterpolation->SnapObject(id);
    relocate_object(id, &loc);
}
} // namespace

void reset_player_physics()
{
    s_smoothed[0] = s_smoothed[1] = 0;
    s_last_tile_x = s_last_tile_y = s_last_level = s_last_zone = -1;
    s_last_good = ObjLoc{};
    s_recorded_diff[0] = s_recorded_diff[1] = 0;
    jump_energy_carry = 0;
}

void step_player_physics()
{
    const ObjID id = (ObjID)player->player_obj;
    float look[2];
    MouseLook(look);
    const bool input = MergeInputs();
    s_movement_input = input;
    const bool live = physics_running && time_running;
    if (live)
    {
        for_each_in_class(2,
                          [](ObjID, ObjClassHeader* h)
                          {
                              Class2Record* r = (Class2Record*)h;
                              // A projectile hits again once its hit timer has run out.
                              r->w32 = (u16)(r->w32 ? r->w32 - 1 : 0);
                              r->w34 = (u16)(r->w34 ? r->w34 - 1 : 0);
                          });
        if (id > 0 && id < NUM_OBJECTS && obj_has_body(objs[id]))
            DriveBody(id, look);
        phys_defer_wake = 1;
        const i64 step = (i64)player->tick_delta * 65536;
        phys_time_remainder += (fix)((step < 0x2EAAAA ? step : 0x2EAAAA) / 280);
        const fix dt = PHYS_STEP;
        while (phys_time_remainder >= PHYS_STEP)
        {
            phys_run_step(&dt);
            if (level_map.cyberspace)
                KeepFlyerOffFaces(id);
            phys_time_remainder -= PHYS_STEP;
        }
        phys_defer_wake = 0;
        flush_removed_physics_bodies();
        for (PhysMoveRecord& m : phys_move_records)
        {
            m.moved_before = m.moved;
            m.moved = 0;
        }
        if (phys_stuck_timer && --phys_stuck_timer == 0)
            phys_stuck_obj = PHYS_NO_STUCK_OBJ;
        for (i32 h = 0; h <= obj_highest_body && h < PHYS_MAX_BODIES; h++)
            WriteBack(h);
    }
    else if (id > 0 && id < NUM_OBJECTS)
    {
        // With time stopped, mouse look turns and pitches directly.
        if (!time_running && mouse_look_active)
        {
            const float k = 6.0f * 16.0f * 0.125f / 100.0f;
            player->move_state[MC_TURN] = (u8)(i8)std::max(-100.0f, std::min(100.0f, look[0] * k));
            player->move_state[MC_EYE] = (u8)(i8)std::max(-100.0f, std::min(100.0f, -look[1] * k));
        }
        for (i32 i = 0; i < MC_COUNT; i++)
        {
            i32 v = (i8)player->move_state[i];
            if (!v)
                continue;
            if (i < 3)
                v = v * 16 / 100;
            tarvo::Render().MoveObjectDirect(id, i, v);
        }
    }
    if (input)
        game_request_flags |= kMovementDirty;
    if (level_map.cyberspace && physics_running && id > 0)
    {
        cyberspace_touch_objects(id, 0, 0);
        // In cyberspace a projectile also hits what shares its place, other
        // than the player and its shooter.
        for_each_in_class(2, [id](ObjID shot, ObjClassHeader* h)
                          { cyberspace_touch_objects(shot, id, (ObjID)((Class2Record*)h)->w6); });
    }
    update_player_tile();
    if (vd::cInterpolation)
        vd::cInterpolation->CaptureViewpoint();
}

void update_player_tile()
{
    const ObjID id = (ObjID)player->player_obj;
    if (id <= 0 || id >= NUM_OBJECTS || objs[id].loc.x == OBJ_NO_LOCATION)
        return;
    const i32 tx = objs[id].loc.x >> 8, ty = objs[id].loc.y >> 8;
    if (tx == s_last_tile_x && ty == s_last_tile_y && player->level == s_last_level)
        return;
    MapTile* t = level_tile(tx, ty);
    if (!t)
        return;
    const u8 flags = t->bytes[1];
    if (!level_map.cyberspace)
    {
        if (flags & 0x02)
            tile_hazard_flags |= 1;
        else
            tile_hazard_flags &= (u8)~3;
        if (flags & 0x10)
            tile_hazard_flags |= 2;
        const i32 zone = flags >> 5;
        if (zone != s_last_zone)
        {
            music_pending_x = tx;
            music_pending_y = ty;
            music_hold_countdown = -1;
            if (zone == 7 || music_theme == 7 || music_theme > 10)
            {
                music_set_zone_from_tile(tx, ty);
                music_hold_countdown = -2;
            }
            s_last_zone = zone;
        }
    }
    if (t->kind == 0 && physics_running && time_running)
    {
        // A body on a solid tile: the player goes back to where it stood
        // rather than the game stopping.
        static bool warned;
        if (!warned && zulPlatform::cApp)
            zulPlatform::cApp->Warning("update_player_tile: the player stood on solid tile (%d, %d)\n", tx,
                                       ty);
        warned = true;
        if (s_last_tile_x >= 0)
            objs[id].loc = s_last_good;
        push_back_object(id);
        return;
    }
    if (time_running && s_last_tile_x >= 0)
        tarvo::Game().CheckTileTriggers(s_last_tile_x, s_last_tile_y, tx, ty);
    tarvo::Systems().ApplyTileHazards(t, objs[id].loc.z, HeightShift());
    s_last_good = objs[id].loc;
    s_last_tile_x = tx;
    s_last_tile_y = ty;
    s_last_level = player->level;
}

void cyberspace_touch_objects(ObjID id, ObjID skip1, ObjID skip2)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return;
    struct Ctx
    {
        ObjID id, skip1, skip2;
    } ctx = {id, skip1, skip2};
    const ObjLoc& l = objs[id].loc;
    for_each_object_on_tile(
        l.x >> 8, l.y >> 8,
        [](ObjID other, void* user)
        {
            const Ctx& c = *(const Ctx*)user;
            if (other == c.id || other == c.skip1 || other == c.skip2 || objs[other].obj_class == 2)
                return;
            const ObjLoc &a = objs[c.id].loc, &b = objs[other].loc;
            const i32 triple = obj_triple(objs[other]);
            const i32 limit = triple >= 0x090500 && triple <= 0x090502 ? 288 : 208;
            const i32 shift = 5 - level_height_shift();
            const i32 dz =
                shift >= 0 ? std::abs((i32)a.z - (i32)b.z) << shift : std::abs((i32)a.z - (i32)b.z) >> -shift;
            if (std::abs((i32)a.x - (i32)b.x) < limit && std::abs((i32)a.y - (i32)b.y) < limit && dz < limit)
                player_touch_object(other, c.id);
        },
        &ctx);
}

void sync_persistent_freelook()
{
    if (CvarOn("persistent_freelook") || !freelook_toggle)
        return;
    freelook_toggle = false;
    if (mouse_look_active)
    {
        mouse_look_active = false;
        set_mouse_look(false);
    }
}

void apply_player_tile_hazards()
{
    const ObjID id = (ObjID)player->player_obj;
    if (id <= 0 || id >= NUM_OBJECTS || objs[id].loc.x == OBJ_NO_LOCATION)
        return;
    tarvo::Systems().ApplyTileHazards(level_tile(objs[id].loc.x >> 8, objs[id].loc.y >> 8), objs[id].loc.z,
                                      HeightShift());
}
