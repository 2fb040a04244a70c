// Firing the current weapon.
#include "source/tarvo/objects/weapons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/libraries/res/res.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/sfx.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"

// Fires the player's current weapon and supplies its numbers, its ammunition and the placing of
// its hand on the screen. fire_weapon turns the pointer into a direction, checks the rate of fire
// and the ammunition, then branches by weapon subclass into a hit-scan round, a blow, a beam or a
// projectile object. Where the attack ray hits no object, the first three ask weapon_hit_fallback
// what the screen shows under the pointer. weapon_fire carries timing and recoil from fire_weapon
// to weapon_hand_geometry, which reads them to choose the frame and its offset; reset_weapon_state
// clears it.
WeaponFireState weapon_fire;

namespace
{
// Fire sounds by weapon type index.
const u8 kFireSounds[16] = {39, 86, 40, 17, 41, 38, 65, 45, 29, 24, 34, 18, 94, 95, 19, 97};
// The combat programs' projectiles by program (0: the program does not fire).
const i32 kProgramProjectiles[7] = {0x2010B, 0x2010D, 0, 0x2010C, 0x2010A, 0, 0};
// Elapsed game time times the automatic fire rate, divided by this, gives the rounds due: 30 units
// at rate 100 make 3000, two rounds.
const i32 kBurstUnit = 1500;

// Id 0 counts as no object, and the range is checked before objs is indexed, so results of picks
// and casts can be passed in directly.
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
bool InCyberspace()
{
    return level_map.cyberspace != 0;
}
void ShowItem(i32 item)
{
    char msg[160];
    tarvo::Interface().ShowMessageLine(game_string(RES_REF(0x0871, item), msg, sizeof msg));
}
void ShowWeaponPanel()
{
    tarvo::Mfds().SetSlotFunction(5, 0, 1, 2, 0);
}
void RefreshBothPanels()
{
    tarvo::Mfds().RefreshBoth();
}
// Returns -1 when there is no body; 0 is a valid handle, so callers test for >= 0.
i32 PlayerBody()
{
    const ObjID p = (ObjID)player->player_obj;
    return Active(p) && obj_has_body(objs[p]) ? objs[p].ph : -1;
}
// The player's body position as its physics row holds it (no body: where
// its object record stands).
void PlayerBodyPosition(fix out[3], fix vel[3])
{
    const i32 body = PlayerBody();
    const i32 row = body >= 0 ? phys_row_of(body) : -1;
    // Cleared first so that the paths without a physics row report a player at rest.
    for (i32 i = 0; i < 3; ++i)
        vel[i] = 0;
    if (row >= 0)
    {
        for (i32 i = 0; i < 3; ++i)
        {
            out[i] = phys_state[row][i].pos;
            vel[i] = phys_state[row][i].vel;
        }
        return;
    }
    const ObjID p = (ObjID)player->player_obj;
    if (Active(p))
        object_world_position(p, out);
    else
        out[0] = out[1] = out[2] = 0;
}
// The player's physics-state position: the viewpoint of its body (the
// walker's eye, or the flyer's in cyberspace), the point the view's rays
// through the pointer start from. A shot from the body's centre along such
// a ray passed a head's height below what the pointer was on.
void PlayerPosition(fix out[3], fix vel[3])
{
    // Fills both outputs before the viewpoint is tried, so a missing row or a row of another kind
    // leaves the body's own position. The velocity stays the body's in either case.
    PlayerBodyPosition(out, vel);
    const i32 body = PlayerBody();
    const i32 row = body >= 0 ? phys_row_of(body) : -1;
    const fix tag = InCyberspace() ? PHYS_TAG_FLYER : PHYS_TAG_WALKER;
    // The tag must match before one of the two state readers below is chosen, since each serves a
    // different kind of row.
    if (row < 0 || phys_params[row].w[PHYS_W_TAG] != tag)
        return;
    PhysState v = {};
    if (tag == PHYS_TAG_FLYER)
        phys_get_state_k4(body, &v);
    else
        phys_get_state_k2(body, &v);
    for (i32 i = 0; i < 3; ++i)
        out[i] = v.pos[i];
}
// On failure dir is left untouched, which lets FireHandToHand keep its default direction.
bool ViewRay(i32 x, i32 y, fix dir[3])
{
    fix d[3];
    if (!tarvo::Render().ScreenPointToRay(x, y, d))
        return false;
    normalise_ray_vector(d[0], d[1], d[2], dir);
    return true;
}
// Converts 16.16 tiles to the object's 8.8 position: 1.5 tiles, 0x18000, becomes 0x180. The height
// shift depends on the level's height scale; with a scale of 3, one whole unit becomes 64. Points
// off the map are clamped to its edge rather than wrapped.
ObjLoc LocOf(const fix p[3])
{
    const i32 hs = level_map.header[4];
    ObjLoc l = {};
    l.x = (u16)std::clamp(p[0] >> 8, 0, 0xFFFF);
    l.y = (u16)std::clamp(p[1] >> 8, 0, 0xFFFF);
    l.z = (u8)std::clamp(p[2] >> (13 - hs), 0, 255);
    return l;
}
// The loaded ammunition's triple and its index within class 1 (-1 none).
i32 LoadedAmmo(const WeaponSlot& s, i32* triple)
{
    *triple = 0;
    const i32 wi = class_type_index(MAKE_TRIPLE(0, s.subclass, s.type));
    if (wi < 0 || wi > 15)
        return -1;
    const u8 b = gun_props[wi].flags;
    // The same rule as AmmoSubclass in weaponAmmo.cpp; the two must agree, or a gun would load one
    // ammunition and fire another.
    const i32 sub = b >= 0x70 ? 6 : b >> 4;
    *triple = MAKE_TRIPLE(1, sub, s.setting_or_ammo_type);
    const i32 ai = class_type_index(*triple);
    return ai >= 0 && ai < 15 ? ai : -1;
}
void CountHit()
{
    player->stat_counters[3]++;
}

// The attack ray of a gun the player fires along dir: from the player's
// position, 1024 units long, with the damage and the two attack numbers.
CombatRay PlayerGunRay(const fix dir[3], i32 damage, i32 attack0, i32 attack1)
{
    CombatRay ray = {};
    fix vel[3];
    PlayerPosition(ray.start, vel);
    for (i32 i = 0; i < 3; ++i)
        ray.dir[i] = dir[i];
    // The product is taken before the shift, giving a 16.16 value: damage 10 becomes 300.0.
    ray.params[0] = (fix)damage * 30 << 16;
    ray.params[1] = 1024;
    ray.params[2] = (fix)attack0 << 16;
    ray.params[3] = (fix)attack1 << 16;
    ray.caster = PlayerBody();
    return ray;
}

// One round of a hit-scan gun.
bool FireHitscan(i32 x, i32 y, const fix dir[3], WeaponSlot* slot)
{
    // The false return also ends the burst loop in fire_weapon.
    if (slot->ammo_or_heat == 0)
    {
        ShowWeaponPanel();
        return false;
    }
    // The round is spent before the ray is cast, so a miss costs one too.
    if (--slot->ammo_or_heat == 0)
        ShowWeaponPanel();
    i32 ammo_triple = 0;
    const i32 ai = LoadedAmmo(*slot, &ammo_triple);
    // An unknown ammunition gives zeroed properties, and so a ray without damage, instead of a
    // read outside ammo_props.
    const AmmoProps a = ai >= 0 ? ammo_props[ai] : AmmoProps{};
    CombatRay ray = PlayerGunRay(dir, a.b9, a.w10, a.b12);
    // The cast moves ray.start to where the ray ended; the fallback and the attack below take that
    // point.
    ObjID hit = cast_attack_ray(&ray);
    if (!hit)
        hit = weapon_hit_fallback(ray.start, ammo_triple, x, y, true);
    if (hit)
    {
        CountHit();
        attack_with_item(hit, ammo_triple, 100, ray.start);
    }
    // Recoil shakes the pointer unless the mouse steers the view.
    if (!mouse_look_active)
    {
        // Tiredness widens the shake: 800 fatigue adds 2. With k at 5 each axis moves by -2 to 3.
        // The pointer moves, not dir, so the rounds of one burst fly the same way and the shake
        // shows in later shots.
        const i32 k = a.b13 + player->fatigue / 400;
        if (k >= 2)
        {
            const i32 dx = crt_rand() % (k + 1) - k / 2, dy = crt_rand() % (k + 1) - k / 2;
            view_pointer_x = (i16)(view_pointer_x + dx);
            view_pointer_y = (i16)(view_pointer_y + dy);
        }
    }
    ShowWeaponPanel();
    return true;
}

// Probes at three screen points to find a target, attacks it, then casts the blow itself along
// dir. Returns true even for a swing that strikes nothing, so the caller still counts it and
// starts its delay.
bool FireHandToHand(i32 x, i32 y, const fix dir[3], const WeaponNumbers& w, i32 weapon_triple)
{
    (void)x;
    (void)y;
    fix pos[3], vel[3];
    PlayerPosition(pos, vel);
    // The probe starts between the viewpoint and the body's own position.
    fix start[3], bodypos[3], bodyvel[3];
    PlayerBodyPosition(bodypos, bodyvel);
    // Each half is taken before adding, which keeps the sum of two 16.16 positions from
    // overflowing.
    for (i32 i = 0; i < 3; ++i)
        start[i] = pos[i] / 2 + bodypos[i] / 2;
    const i32 probe_y = loop_current == LOOP_FULLSCREEN ? 133 : 78;
    // Screen columns in the order tried: left, right, middle. The loop stops at the first one that
    // finds an object.
    const i32 probe_x[3] = {147, 177, 162};
    ObjID hit = 0;
    bool reached = false;
    fix end[3] = {start[0], start[1], start[2]};
    for (i32 t = 0; t < 3 && !hit; ++t)
    {
        // The aimed direction stands in when the probe point yields no view ray.
        fix d[3] = {dir[0], dir[1], dir[2]};
        fix pd[3];
        if (ViewRay(probe_x[t], probe_y, pd))
            for (i32 i = 0; i < 3; ++i)
                d[i] = pd[i];
        CombatRay ray = {};
        for (i32 i = 0; i < 3; ++i)
        {
            ray.start[i] = start[i];
            ray.dir[i] = d[i];
        }
        // A small value, 0.125 in 16.16, because this ray is for finding the target; the weapon's
        // own damage goes into the second cast further down.
        ray.params[0] = 0x2000;
        ray.params[1] = 1024;
        ray.params[2] = 0x10000;
        ray.params[3] = (fix)w.range << 16;
        ray.caster = PlayerBody();
        ObjID h = cast_attack_ray(&ray);
        if (!h)
        {
            h = weapon_hit_fallback(ray.start, weapon_triple, x, y, false);
            if (h)
            {
                fix o[3];
                object_world_position(h, o);
                const double dx = (o[0] - start[0]) / 65536.0, dy = (o[1] - start[1]) / 65536.0,
                             dz = (o[2] - start[2]) / 65536.0;
                // A pick on the screen knows no reach, so the distance is checked here. Comparing
                // squares saves a root: at range 2, an object 1.5 away gives 2.25, below 4, and is
                // kept.
                if (dx * dx + dy * dy + dz * dz >= (double)w.range * w.range)
                    h = 0;
            }
        }
        // A positive x is taken as an end point reached, even when no object was found. That is
        // how a wall leads to the second cast and the sound.
        if (h || ray.start[0] > 0)
        {
            for (i32 i = 0; i < 3; ++i)
                end[i] = ray.start[i];
            reached = true;
        }
        hit = h;
    }
    if (hit)
    {
        i32 strength = 100;
        // Energy is drawn once a target is found, so a miss is free. Strength follows what could
        // be paid: factor 10 with 4 energy left takes 4 and strikes at 40. With none left the
        // attack still goes through at strength 0.
        if (w.energy_factor > 0)
        {
            if (player->energy > 0)
            {
                const i32 taken = std::min<i32>(w.energy_factor, player->energy);
                player->energy = (u8)(player->energy - taken);
                tarvo::Game().CountEnergyUsed(taken * 50);
                strength = taken * 100 / w.energy_factor;
            }
            else
            {
                ShowItem(90);
                strength = 0;
            }
        }
        CountHit();
        attack_with_item(hit, weapon_triple, strength, end);
    }
    const i32 type = TRIPLE_TYPE(weapon_triple);
    if (hit || reached)
    {
        CombatRay ray = {};
        for (i32 i = 0; i < 3; ++i)
        {
            ray.start[i] = start[i];
            ray.dir[i] = dir[i];
        }
        ray.params[0] = (fix)w.damage * 20 << 16;
        ray.params[1] = 1024;
        ray.params[2] = 0x10000;
        ray.params[3] = (fix)w.range << 16;
        ray.caster = PlayerBody();
        // The cast must come first in the test because it delivers the blow and moves ray.start.
        // The effect appears where neither this ray nor the probes found an object.
        if (!cast_attack_ray(&ray) && !hit)
        {
            const ObjLoc l = LocOf(ray.start);
            spawn_hit_effect((ObjID)player->player_obj, 8, &l);
        }
    }
    // The blow's sound: flesh, or anything else struck (a wall reached
    // counts); a swing through the air is silent.
    if (type == 0 && (hit || reached))
        play_sound_effect(Active(hit) && objs[hit].obj_class == 14 && objs[hit].subclass == 0 ? 4 : 21, 1, 0,
                          0, 0);
    else if (type == 1 && (hit || reached))
        play_sound_effect(31, 1, 0, 0, 0);
    weapon_fire.hand_flags &= 0x7F;
    return true;
}

// Expects the charge to be paid already: energy_weapon_charge reads the overload bit that is
// cleared here.
bool FireBeam(i32 x, i32 y, const fix dir[3], WeaponSlot* slot, const WeaponNumbers& w, i32 setting,
              i32 weapon_triple)
{
    CombatRay ray = PlayerGunRay(dir, w.damage, w.attack[0], w.attack[1]);
    ObjID hit = cast_attack_ray(&ray);
    if (hit)
    {
        CountHit();
        attack_with_item(hit, weapon_triple, setting, ray.start);
    }
    else
        weapon_hit_fallback(ray.start, weapon_triple, x, y, true);
    // An overload lasts for one shot; the bits below it keep the chosen setting for the next.
    slot->setting_or_ammo_type &= (u8)~ENERGY_OVERLOAD;
    RefreshBothPanels();
    return true;
}
} // namespace

// Gathers the numbers from whichever table belongs to the subclass. The output is zeroed first, so
// a false return or a field the subclass lacks reads as 0.
bool weapon_numbers(const WeaponSlot& s, WeaponNumbers* out)
{
    *out = {};
    if (!weapon_slot_valid(s))
        return false;
    const i32 wi = class_type_index(MAKE_TRIPLE(0, s.subclass, s.type));
    if (wi >= 0 && wi < 16)
        out->fire_delay = gun_props[wi].fire_rate;
    switch (s.subclass)
    {
        case 2:
        {
            const BeamGunProps& r = beam_gun_props[s.type];
            out->speed = r.b8;
            out->projectile = r.d9;
            out->damage = r.b13;
            out->attack[0] = r.w14;
            break;
        }
        case 3:
        case 4:
        {
            // One table serves two subclasses: subclass 3 has rows 0 and 1, subclass 4 follows
            // from row 2, so its type 1 reads row 3.
            const HandToHandProps& r = hand_to_hand_props[s.subclass == 3 ? s.type : 2 + s.type];
            out->energy_factor = r.b8;
            out->damage = r.b9;
            out->range = r.b10;
            // Subclass 4 uses the row differently: its first attack number is the byte that serves
            // subclass 3 as range.
            out->attack[0] = s.subclass == 3 ? r.w11 : r.b10;
            out->attack[1] = r.w11;
            break;
        }
        case 5:
        {
            const BeamProjectileGunProps& r = beam_projectile_gun_props[s.type];
            out->energy_factor = r.b8;
            out->damage = r.b9;
            out->attack[0] = r.w10;
            out->speed = r.b12;
            out->projectile = r.d13;
            break;
        }
        // Subclasses 0 and 1 get their fire delay alone; their damage comes from the loaded
        // ammunition.
        default:
            break;
    }
    return true;
}

// Answers with the object seen at the screen point when the ray found none. If there is none
// either, it may leave an effect at the ray's end, but still returns 0, because an effect is not a
// hit.
ObjID weapon_hit_fallback(const fix end[3], i32 source, i32 x, i32 y, bool allow_effect)
{
    const ObjID first = tarvo::Render().PickAtViewPoint(x, y, 0);
    if (Active(first) && objs[first].obj_class == 7 && objs[first].subclass == 0 && objs[first].frame == 0)
        return first; // a closed door
    const ObjID second = tarvo::Render().PickAtViewPoint(x, y, 1);
    // Apart from the door above, objects with a physics body are passed over here; a pick on the
    // screen counts for those without one.
    for (ObjID id : {first, second})
        if (Active(id) && !obj_has_body(objs[id]))
            return id;
    // A coordinate of zero or less means the ray ended at no usable point, so there is no place
    // for an effect.
    if (!allow_effect || end[0] <= 0 || end[1] <= 0 || end[2] <= 0)
        return 0;
    const i32 cls = TRIPLE_CLASS(source), sub = TRIPLE_SUBCLASS(source);
    // Ammunition leaves effect 6 and weapons other than subclass 3 leave effect 7. For subclass 3
    // it stays 0, and FireHandToHand makes its own effect.
    u8 kind = 0;
    if (cls == 1)
        kind = 6;
    else if (cls == 0 && sub != 3)
        kind = 7;
    if (!kind)
        return 0;
    const ObjLoc l = LocOf(end);
    const ObjID effect = spawn_hit_effect((ObjID)player->player_obj, kind, &l);
    if (effect && cls == 0 && sub == 4)
    {
        current_beam_effect = effect;
        if (Active(effect))
            ((Class11Record*)obj_class_record(effect))->b6 |= 1;
    }
    return 0;
}

// Creates the object, fills its record, then places it with its speed. False means the object
// could not be created; a projectile that is gone again right after being placed still counts as
// fired.
bool fire_projectile(i32 triple, u32 source, fix damage, fix attack_value, i32 speed, const fix dir[3])
{
    const ObjID id = create_object(triple);
    if (!id)
        return false;
    Class2Record* r = (Class2Record*)obj_class_record(id);
    r->w6 = player->player_obj;
    r->d8 = source;
    r->d12 = player->game_time + 1000;
    r->w16 = 0;
    fix start[3], vel[3];
    PlayerPosition(start, vel);
    // A copy, because the cyberspace branch bends the direction and the caller's must stay as it
    // is.
    fix d[3] = {dir[0], dir[1], dir[2]};
    if (InCyberspace())
    {
        // Aim at three quarters of the way from the view's centre.
        fix centre[3];
        // No view centre (no game systems) leaves the aim as it is.
        i32 cx = 0, cy = 0;
        const bool centred = tarvo::Systems().ViewCentrePoint(&cx, &cy);
        if (centred && ViewRay(cx, cy, centre))
            for (i32 i = 0; i < 3; ++i)
                d[i] = centre[i] + (d[i] - centre[i]) * 3 / 4;
        // The blend of two unit vectors is shorter than one, and the speed below is scaled from
        // this vector, so it is brought back to unit length.
        normalise_ray_vector(d[0], d[1], d[2], d);
        CombatRay ray = {};
        for (i32 i = 0; i < 3; ++i)
        {
            ray.start[i] = start[i];
            ray.dir[i] = d[i];
        }
        ray.params[3] = 0x6000;
        ray.caster = PlayerBody();
        cast_attack_ray(&ray);
        // Starts halfway to the point where the ray ended, which keeps the projectile on the near
        // side of whatever stopped the ray.
        for (i32 i = 0; i < 3; ++i)
            start[i] = start[i] / 2 + ray.start[i] / 2;
    }
    else if (attack_value)
    {
        CombatRay ray = {};
        for (i32 i = 0; i < 3; ++i)
        {
            ray.start[i] = start[i];
            ray.dir[i] = d[i];
        }
        ray.params[0] = damage;
        ray.params[1] = 1024;
        ray.params[2] = attack_value;
        ray.params[3] = 0x6000;
        ray.caster = PlayerBody();
        cast_attack_ray(&ray);
    }
    ObjLoc l = LocOf(start);
    // Horizontal length of the direction. The squares need 64 bits: for (0, 1.0) the sum shifted
    // down is 65536, its root 256, and the shift by 8 brings back 65536, which is 1.0.
    const fix horizontal = (fix)std::min<i64>(
        0x7FFFFFFF,
        (i64)int_sqrt((i32)std::min<i64>(0x7FFFFFFF, (((i64)d[0] * d[0]) >> 16) + (((i64)d[1] * d[1]) >> 16)))
            << 8);
    // The arctangent counts from +x and the heading from +y, with 256 steps to the circle: along
    // +y it is 64 - 64 = 0, along +x it is 64 - 0 = 64.
    l.heading = (u8)(64 - (fix_atan2(d[1], d[0]) >> 8));
    l.pitch = (u8)(fix_atan2(d[2], horizontal) >> 8);
    fix v[3];
    // The unit direction times the speed, plus three quarters of the player's own velocity (192 of
    // 256). The work is done in 64 bits before the result is cut to fix.
    for (i32 i = 0; i < 3; ++i)
        v[i] = (fix)((i64)d[i] * speed + (i64)(vel[i] >> 8) * 192);
    move_object_to(id, &l, true, v[0], v[1], v[2]);
    // Placing the object can already end it, and then its body must not be touched.
    if (!Active(id))
        return true;
    tarvo::PhysicsDriver().SetObjectGravity(id, 3072);
    const i32 body = PlayerBody();
    if (obj_has_body(objs[id]) && body >= 0)
        phys_link_bodies(objs[id].ph, body);
    RefreshBothPanels();
    return true;
}

// fresh tells a new press from a held trigger. False means no shot was made; the checks run from
// cheap refusals to spending ammunition, and the counters, hand state and fire sound are reached
// after a shot alone.
bool fire_weapon(i32 x, i32 y, bool fresh)
{
    if (player->dead || (game_request_flags & LOOP_NO_INPUT) || !time_running)
        return false;
    const u32 now = player->game_time;
    fix dir[3];
    if (!ViewRay(x, y, dir))
    {
        // x and y are replaced too, since the fallback picks use them as well as the ray. If even
        // the centre gives no ray, the shot goes along +y.
        tarvo::Systems().ViewCentrePoint(&x, &y);
        fresh = true;
        if (!ViewRay(x, y, dir))
        {
            dir[0] = 0;
            dir[1] = 0x10000;
            dir[2] = 0;
        }
    }
    if (InCyberspace())
    {
        if (player->last_fire_time + 60 > now)
            return false;
        // Stamped before the program is checked, so an attempt that fires nothing also starts the
        // 60-unit wait.
        player->last_fire_time = now;
        const u8 program = player->current_selection[4];
        // The range test comes first because program indexes both the versions and the table of
        // seven projectiles.
        if (program >= 7 || player->software_version[program] == 0 || !fresh)
            return false;
        const i32 triple = kProgramProjectiles[program];
        if (!triple)
            return false;
        return fire_projectile(triple, player->software_version[program], 0, 0x10000, 3, dir);
    }
    WeaponSlot* slot = current_weapon_slot();
    if (!slot)
        return false;
    const i32 sub = slot->subclass;
    const i32 weapon_triple = MAKE_TRIPLE(0, sub, slot->type);
    const i32 wi = class_type_index(weapon_triple);
    WeaponNumbers w;
    weapon_numbers(*slot, &w);
    if (sub == 1 && slot->ammo_or_heat == 0)
        ShowWeaponPanel();
    if ((sub == 0 || sub == 2) && slot->ammo_or_heat == 0 && fresh)
    {
        ShowWeaponPanel();
        return false;
    }
    // Beyond this point a held trigger belongs to subclass 1; other weapons need a new press for
    // each shot.
    if ((sub == 1 && slot->ammo_or_heat == 0) || (!fresh && sub != 1))
    {
        // The firing cursor goes once the trigger has rested a moment.
        if (fire_cursor_pushed && player->last_fire_time + 60 < now)
            fire_cursor_pushed = 0;
        return false;
    }
    i32 shots = 1;
    if (sub == 1)
    {
        // Presses closer than 60 units apart are refused, so quick clicking cannot outrun the
        // automatic rate with bursts of three.
        if (player->last_trigger_press + 60 > now && fresh)
            return false;
        if (fresh)
        {
            player->last_trigger_press = now;
            weapon_fire.burst_remainder = 0;
            shots = std::min<i32>(3, slot->ammo_or_heat);
        }
        else
        {
            // Holding the trigger adds nothing until 60 units after the press; until then the
            // opening burst stands alone.
            if (player->last_trigger_press + 60 > now)
                return false;
            const i64 n =
                (i64)(now - player->last_fire_time) * player->auto_fire_rate + weapon_fire.burst_remainder;
            // Limited by the rounds left and by 8, so a long gap between calls cannot empty the
            // gun at once: 150 units at rate 100 are 10 rounds due, cut to 8.
            shots = (i32)std::min<i64>({n / kBurstUnit, (i64)slot->ammo_or_heat, 8});
            weapon_fire.burst_remainder = (i32)(n % kBurstUnit);
            if (shots > 0)
                weapon_fire.recoil = (i8)(crt_rand() % 31 - 15);
        }
        weapon_fire.firing_until = now;
    }
    else
    {
        // The delay is stored in tens of game-time units: 5 means 50 units between shots.
        if (player->last_fire_time + 10u * (u32)w.fire_delay > now)
            return false;
        weapon_fire.recoil = 0;
        weapon_fire.firing_until = now + 10u * (u32)w.fire_delay;
    }
    if (shots <= 0)
        return false;
    // Set before the shot is tried, so an energy weapon whose charge is refused must wait out its
    // delay as well.
    player->last_fire_time = now;
    switch (sub)
    {
        case 0:
            if (!FireHitscan(x, y, dir, slot))
                return false;
            break;
        case 1:
        {
            i32 fired = 0;
            while (fired < shots && FireHitscan(x, y, dir, slot))
                ++fired;
            // The gun may run dry during the burst, so the statistics count the rounds that left
            // it.
            shots = fired;
            break;
        }
        case 2:
            // Cannot wrap below zero: an empty slot of this subclass was turned away above.
            if (--slot->ammo_or_heat == 0)
                ShowWeaponPanel();
            fire_projectile(w.projectile, (u32)(weapon_triple & 0xFFFF), (fix)w.damage * 20 << 16,
                            (fix)w.attack[0] << 16, w.speed, dir);
            break;
        case 3:
            if (!FireHandToHand(x, y, dir, w, weapon_triple))
                return false;
            break;
        case 4:
        case 5:
        {
            // The setting shares its byte with the overload bit, so an overload passes 100 instead
            // of the raw byte.
            const i32 s = (slot->setting_or_ammo_type & ENERGY_OVERLOAD) ? 100 : slot->setting_or_ammo_type;
            if (!energy_weapon_charge(slot, s, w.energy_factor))
                return false;
            if (sub == 4)
                FireBeam(x, y, dir, slot, w, s, weapon_triple);
            else
            {
                // The source packs the setting above the weapon type: setting 60 with type 1 is
                // 0x003C0001.
                fire_projectile(w.projectile, (u32)s << 16 | slot->type, (fix)w.damage * 20 << 16,
                                (fix)w.attack[0] << 16, w.speed, dir);
                RefreshBothPanels();
            }
            break;
        }
        default:
            return false;
    }
    weapon_fire.hand_frame = 2;
    weapon_fire.hand_flags |= 0x80;
    if (loop_current == LOOP_NORMAL || loop_current == LOOP_FULLSCREEN)
    {
        game_request_flags |= 0x1; // the status display is drawn again
        ShowWeaponPanel();
    }
    // Rounds fired, the counterpart of the hits CountHit adds to entry 3.
    player->stat_counters[2] += (u32)shots;
    if (wi >= 0 && wi < 16)
        play_sound_effect(kFireSounds[wi], 1, 0, 0, 0);
    if (pending_hit_sound != 0xFF)
        play_pending_hit_sound();
    return true;
}

// Prepares the hand and the overheating warning for the weapon in the given slot;
// player->current_weapon is not written here.
void change_weapon(i32 index)
{
    if (InCyberspace() || index < 0 || index >= NUM_WEAPON_SLOTS)
        return;
    const WeaponSlot& s = player->weapon_slots[index];
    // The old weapon's warning is removed before the new one is judged, so it cannot outlive the
    // weapon it was for.
    if (weapon_fire.overheat_shown)
    {
        tarvo::Interface().HudClearFlag(0x400000);
        weapon_fire.overheat_shown = false;
    }
    // Half the setting is the heat a normal shot adds in energy_weapon_charge, so this looks one
    // shot ahead: setting 60 at heat 53 gives 83 and warns, at heat 52 it does not.
    if (weapon_slot_valid(s) && (s.subclass == 4 || s.subclass == 5) &&
        !(s.setting_or_ammo_type & ENERGY_OVERLOAD) && s.setting_or_ammo_type / 2 + s.ammo_or_heat > 82)
    {
        tarvo::Interface().HudSetFlag(0x400000, 0);
        weapon_fire.overheat_shown = true;
    }
    // Forgets the last press, so the wait between bursts does not carry over to the new weapon.
    player->last_trigger_press = 0;
    weapon_fire.hand_frame = 1;
    weapon_fire.hand_flags = s.subclass == 3 ? (u8)((weapon_fire.hand_flags & 0x80) ? 131 : 5) : 2;
}

// Does not check the class, so the triple must be a weapon's; an index outside gun_props gives 0.
u16 weapon_auto_fire_rate(i32 triple)
{
    const i32 wi = class_type_index(triple);
    return wi >= 0 && wi < 16 ? gun_props[wi].fire_rate : 0;
}

// The lowest type the gun accepts, whether the player carries it or not: flags 0x26 give subclass
// 2, type 1. Returns -1 for anything but a weapon, or when no type is allowed.
i32 weapon_first_ammo(i32 triple)
{
    const i32 wi = class_type_index(triple);
    if (TRIPLE_CLASS(triple) != 0 || wi < 0 || wi > 15)
        return -1;
    const u8 b = gun_props[wi].flags;
    const i32 sub = b >= 0x70 ? 6 : b >> 4;
    for (i32 t = 0; t < 3; ++t)
        if (b & (1 << t))
            return MAKE_TRIPLE(1, sub, t);
    return -1;
}

// Looks at the clips and loose rounds carried; what is loaded in a weapon does not count.
bool weapon_has_ammo(i32 triple)
{
    u8 types[3];
    i32 sub = 0;
    return weapon_ammo_types(TRIPLE_SUBCLASS(triple), TRIPLE_TYPE(triple), types, &sub) > 0;
}

namespace
{
// Items of a compound art resource (0 when it is missing).
i32 ArtItemCount(u32 id)
{
    if (!ResExists((ResId)id) || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return 0;
    const u8* block = (const u8*)ResGetPtr((ResId)id);
    u16 count = 0;
    // The block begins with its 16-bit item count, copied out so that the pointer needs no
    // alignment.
    if (block)
        std::memcpy(&count, block, sizeof count);
    return count;
}
// The swing of the hand-to-hand weapons: the frame offsets of their five
// frames (wind-up, strike, follow-through, back).
const i8 kSwingOffsets[5][2] = {{0, 0}, {-6, -10}, {-14, -4}, {-8, 4}, {-2, 2}};
const i32 kSwayUnits = 17, kFastBody = 10240;
} // namespace

// Chooses the art, frame and offset of the weapon's hand. With no valid weapon, or with its art
// missing, ref stays 0. It also advances the sway, so a call changes weapon_fire and the player's
// sway time.
WeaponHand weapon_hand_geometry(const i32 rect[4], i32 pointer_x, i32 pointer_y)
{
    (void)pointer_y;
    WeaponHand hand = {};
    const WeaponSlot* s = current_weapon_slot();
    if (!s)
        return hand;
    const i32 kind = class_type_index(MAKE_TRIPLE(0, s->subclass, s->type));
    const u32 art = WEAPON_HAND_ART + (u32)std::max(kind, 0);
    const i32 count = ArtItemCount(art);
    const u32 now = player->game_time;
    i32 frame = 0;
    if (s->subclass <= 1)
    {
        // The fire frame while a shot is fresh; automatics kick with their
        // recoil.
        if (player->last_fire_time && now < player->last_fire_time + 30)
        {
            frame = 1;
            hand.dx = weapon_fire.recoil / 2;
            hand.dy = 3;
        }
    }
    else if (s->subclass == 3)
    {
        // The second test keeps span above zero, so the division is sound and the unsigned
        // difference cannot wrap.
        if (now < weapon_fire.firing_until && weapon_fire.firing_until > player->last_fire_time)
        {
            const u32 span = weapon_fire.firing_until - player->last_fire_time;
            // Splits the delay into four equal parts for frames 1 to 4: 25 units into a span of 40
            // gives 100 / 40 = 2, so frame 3. Frame 0 is the rest position.
            frame = 1 + (i32)(std::min<u32>(3, 4 * (now - player->last_fire_time) / span));
        }
        hand.dx = kSwingOffsets[frame][0];
        hand.dy = kSwingOffsets[frame][1];
        // The sway steps while the body moves fast.
        fix pos[3], vel[3];
        PlayerPosition(pos, vel);
        const bool fast =
            std::abs(vel[0]) > kFastBody || std::abs(vel[1]) > kFastBody || std::abs(vel[2]) > kFastBody;
        if (fast && now >= player->sway_time + kSwayUnits)
        {
            player->sway_time = now;
            weapon_fire.sway_step = (u8)((weapon_fire.sway_step + 1) & 15);
        }
        // Turns the 16 steps into a rise and fall: step 3 gives 3, step 8 gives 8, step 11 gives 8
        // - 3 = 5. The sideways offset reaches 16, the vertical one stops at 12.
        const i32 t = weapon_fire.sway_step & 7, up = weapon_fire.sway_step & 8 ? 8 - t : t;
        hand.dx += up * 2;
        hand.dy += std::min(up, 6) * 2;
    }
    else if (Cvar_Find("all_fire_frames") && Cvar_Find("all_fire_frames")->GetInt() &&
             now < weapon_fire.firing_until)
        frame = std::max(0, weapon_fire.hand_frame - 1);
    if (count <= 0)
        return hand;
    // Art with fewer frames than the animation asks for repeats its last one.
    frame = std::min(frame, count - 1);
    hand.ref = RES_REF(art, (u32)frame);
    const i32 margin = rect[2] / 10;
    const i32 left = rect[0] + margin, right = rect[0] + rect[2] - margin;
    // The hand follows the pointer but keeps a tenth of the width from either side: in a rectangle
    // 320 wide at 0 it stays within 32 to 288. One without room between the margins uses its
    // middle, as clamp needs ordered bounds.
    hand.x = right > left ? std::clamp(pointer_x, left, right) : rect[0] + rect[2] / 2;
    hand.y = rect[1] + rect[3];
    return hand;
}

void reset_weapon_state()
{
    weapon_fire = {};
}
