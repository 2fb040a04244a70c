/*
 * Arms grenades, decides when they go off and spreads the damage of a blast over the objects
 * around it. Arming stamps the record and may schedule an expiry, while a contact trigger only
 * queues the object for destruction. The detonation paths build a BlastRecord from the type's
 * properties and end in grenade_explode, which collects victims by tile, tests distance and line
 * of sight, and scales the damage. Damage can remove objects or start further blasts, so object
 * ids are checked again with Live before use.
 */
#include "source/tarvo/neural/inventory/grenades.h"
#include <algorithm>
#include <cstdlib>
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/sfx.h"
#include "source/libraries/res/res.h"

// Stamp for the next grenade armed. It runs from 1 to 255 and back to 1, leaving 0 to mean no
// valid stamp.
u8 grenade_sequence = 1;

namespace
{
// Passed to the damage code for a hit the player takes on the blast's own
// tile.
constexpr u8 kCriticalHit = 0x02;
// The stream of the classic generators that serves grenades.
constexpr i32 kGrenadeStream = 3;

bool Live(ObjID id)
{
    // Id 0 stands for no object, so it fails here together with ids out of range and inactive
    // slots.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

Class3Record* Record(ObjID id)
{
    return Live(id) && objs[id].obj_class == 3 ? static_cast<Class3Record*>(obj_class_record(id)) : nullptr;
}

const ExplosiveProps* TypeOf(i32 triple)
{
    if (TRIPLE_CLASS(triple) != 3)
        return nullptr;
    // Null for a type outside class 3 or beyond the eight property rows; grenade_type_flags and
    // grenade_blast_of_type turn that into zeros.
    const i32 ci = class_type_index(triple);
    return ci >= 0 && ci < 8 ? &explosive_props[ci] : nullptr;
}

const ObjCommonProps& Common(ObjID id)
{
    return obj_type_props(obj_type_index(objs[id]));
}

i32 HeightShift()
{
    return level_map.header[4];
}

void Position(const ObjLoc& l, fix out[3])
{
    // The high byte of x and y is the tile, so the shift makes one tile 1.0 in 16.16: x = 0x0A80
    // becomes 10.5. Heights are scaled by the level's own shift to match.
    out[0] = (fix)l.x << 8;
    out[1] = (fix)l.y << 8;
    out[2] = (fix)l.z << (13 - HeightShift());
}

// Larger plus half the smaller.
fix Approx(fix a, fix b)
{
    // Avoids a square root at the price of reading long: sides of 3 and 4 tiles give 5.5 instead
    // of 5. It is exact along an axis.
    a = std::abs(a);
    b = std::abs(b);
    return std::max(a, b) + std::min(a, b) / 2;
}

fix Approx3(fix dx, fix dy, fix dz)
{
    return Approx(Approx(dx, dy), dz);
}

ObjID PlayerObj()
{
    return (ObjID)player->player_obj;
}

// The hit effect of a blast's victim: at the victim, a quarter tile
// towards the player and, unless drawn flat, raised by two thirds of its
// size.
void SpawnVictimEffect(ObjID u, u8 effect)
{
    ObjLoc at = objs[u].loc;
    const ObjID me = PlayerObj();
    if (Live(me))
    {
        const i32 dx = (i32)objs[me].loc.x - at.x, dy = (i32)objs[me].loc.y - at.y;
        // At least 1, since a victim at the player's own position would otherwise divide by zero.
        // With the player 512 units away along x, the effect moves 512 * 64 / 512 = 64 units, a
        // quarter tile.
        const i32 d = std::max(1, (i32)Approx(dx, dy));
        at.x = (u16)(at.x + dx * 64 / d);
        at.y = (u16)(at.y + dy * 64 / d);
    }
    const ObjCommonProps& p = Common(u);
    if (p.render_kind != 2)
    {
        const fix rise = (fix)p.size * 0x10000 * 2 / (96 * 3);
        // The shift undoes the height scale of Position, and the cap stops the 8-bit height from
        // wrapping round to the floor.
        at.z = (u8)std::min<i32>(255, at.z + (rise >> (13 - HeightShift())));
    }
    spawn_hit_effect(u, effect, &at);
}

struct Victims
{
    ObjID list[NUM_OBJECTS];
    i32 count;
    // Indexed by object id. It keeps an object from being listed twice, so list cannot overflow.
    bool seen[NUM_OBJECTS];
};
} // namespace

u16 grenade_type_flags(i32 triple)
{
    const ExplosiveProps* e = TypeOf(triple);
    return e ? e->w13 : 0;
}

BlastRecord grenade_blast_of_type(i32 triple)
{
    // An unknown type returns this zero record; with an outer radius of 0, grenade_explode finds
    // nobody in range.
    BlastRecord b = {};
    const ExplosiveProps* e = TypeOf(triple);
    if (!e)
        return b;
    // The file's record: attack (damage, a, damage type, b), stability,
    // outer and inner radius, minimum damage, impulse, flags.
    b.outer = (fix)e->b9 << 16;
    b.inner = (fix)e->b10 << 16;
    b.max_damage = e->attack.damage;
    b.min_damage = e->b11;
    b.damage_type = (u32)e->attack.damage_type;
    b.impulse = (fix)e->b12 * 30 << 16;
    b.attack_a = e->attack.penetration;
    b.attack_b = e->attack.offence;
    return b;
}

void grenade_set_timer(ObjID id)
{
    Class3Record* r = Record(id);
    if (!r)
        return;
    // Assigned, not added: arming drops the other state bits, so GRENADE_PROXIMITY has to be set
    // after this to count.
    r->w8 = GRENADE_ARMED;
    play_sound_effect(7, 0, id, 0, 0);
    const i32 triple = obj_triple(objs[id]);
    if (grenade_type_flags(triple) & GRENADE_TYPE_TIMED)
    {
        const i32 kind = class_type_index(triple);
        const i32 t = kind >= 0 && kind < 7 ? player->grenade_timer[kind] : 0;
        const i32 m =
            objs[id].subclass == 1 && objs[id].type < 3 ? timed_explosive_props[objs[id].type].b[2] : 0;
        const u32 rnd = rnd_next(&rnd_streams[kGrenadeStream]);
        // Spreads the delay evenly over t - m to t + m. With t = 50 and m = 5, the product's high
        // half is 0 to 10, and the result 45 to 55.
        const i64 tenths = (i64)(((u64)rnd * (u64)(2 * m + 1)) >> 32) + t - m;
        // The expiry time is kept in units of 16 game-time units and cut to 16 bits, so it wraps
        // round with the game time. A delay of 50 adds 50 * 28 = 1400 units, about 87 here.
        const u16 when = (u16)((u32)(tenths * 28 + (i64)player->game_time) >> 4);
        r->w10 = when;
        schedule_object_expire(id, when, grenade_sequence);
    }
    // Must be the same number that went to schedule_object_expire, so it is stored before the
    // sequence moves on.
    r->b6 = grenade_sequence;
    grenade_sequence = (u8)(grenade_sequence % 255 + 1);
}

bool grenade_armed(ObjID id)
{
    const Class3Record* r = Record(id);
    return r && (r->w8 & GRENADE_ARMED);
}

void grenade_check_impact(ObjID id)
{
    const Class3Record* r = Record(id);
    if (!r || destroyed_obj_queued(id))
        return;
    const u16 flags = grenade_type_flags(obj_triple(objs[id]));
    const bool impact = (flags & GRENADE_TYPE_IMPACT) && (r->w8 & GRENADE_ARMED);
    // Arming alone does not make a proximity grenade react; both bits must be set.
    const bool proximity =
        (flags & GRENADE_TYPE_PROXIMITY) &&
        (r->w8 & (GRENADE_ARMED | GRENADE_PROXIMITY)) == (GRENADE_ARMED | GRENADE_PROXIMITY);
    // Queued instead of exploded on the spot. The check for an already queued object above keeps a
    // second contact from adding it again.
    if (impact || proximity)
        append_destroyed_object(id);
}

void grenade_detonate(ObjID id)
{
    Class3Record* r = Record(id);
    if (!r || (r->w8 & GRENADE_DETONATED))
        return;
    // Set before the blast, so that a nested call for the same grenade returns at once.
    r->w8 |= GRENADE_DETONATED;
    ObjLoc at = objs[id].loc;
    if (id == object_on_cursor)
    {
        clear_object_on_cursor();
        // A grenade held on the cursor has no useful place in the level, so it goes off where the
        // player stands.
        if (Live(PlayerObj()))
            at = objs[PlayerObj()].loc;
    }
    const i32 triple = obj_triple(objs[id]);
    const BlastRecord blast = grenade_blast_of_type(triple);
    if (triple == 0x30101)
    {
        render_extra_flags = (render_extra_flags & ~3u) | 4u;
        trap_view_effects.duration = 560;
    }
    play_sound_effect(44, 0, id, 0, 0);
    // The top bit of destruction is a flag, not part of the effect number, and is masked off.
    grenade_explode(at, id, (u8)(Common(id).destruction & 0x7F), blast);
    if (triple == 0x30101)
        play_sound_effect(106, 0, id, 0, 0);
}

void grenade_explode_object(ObjID id)
{
    if (!Live(id))
        return;
    const BlastRecord blast = grenade_blast_of_type(MAKE_TRIPLE(3, 1, 2));
    // Place and blast are read before destroy_object, which may remove the object.
    const ObjLoc at = objs[id].loc;
    if (destroy_object(id))
        append_destroyed_object(id);
    grenade_explode(at, id, 0, blast);
}

ObjID blast_line_of_sight(ObjID source, ObjID target, const ObjLoc& centre)
{
    if (!Live(target))
        return 0;
    CombatRay ray = {};
    ObjLoc from = centre;
    // The low five bits of floor count in steps of 8 height units. A blast within 2 units of the
    // floor starts 4 higher, so that the floor does not stop the ray: floor 3 is 24, and z = 25
    // becomes 29.
    if (const MapTile* t = level_tile(centre.x >> 8, centre.y >> 8))
        if ((i32)from.z - (((i32)t->floor & 0x1F) << 3) <= 2)
            from.z = (u8)std::min(255, from.z + 4);
    Position(from, ray.start);
    fix aim[3];
    object_world_position(target, aim);
    // Kept apart because the cast moves ray.start, and the distance travelled is measured from
    // here.
    const fix start[3] = {ray.start[0], ray.start[1], ray.start[2]};
    const fix length = Approx3(aim[0] - start[0], aim[1] - start[1], aim[2] - start[2]);
    normalise_ray_vector(aim[0] - start[0], aim[1] - start[1], aim[2] - start[2], ray.dir);
    ray.params[0] = 0;
    ray.params[1] = 1024;
    ray.params[2] = 256;
    ray.params[3] = length;
    ray.caster = Live(source) ? objs[source].ph : -1;
    const ObjID hit = cast_attack_ray(&ray);
    if (hit != 0)
        return hit;
    // Nothing met: reached when the ray stopped no earlier than a sixth of
    // a step before the target.
    const fix went = Approx3(ray.start[0] - start[0], ray.start[1] - start[1], ray.start[2] - start[2]);
    // 1024 / 6 is 170, so over one tile (65536) a ray that got at least 65366 far counts as
    // arrived. A shorter one returns 0, meaning something without an object id was in the way.
    return went >= length - ray.params[1] / 6 ? target : 0;
}

fix blast_strength(const BlastRecord& b, fix l)
{
    // Works on a quarter of the damage in 16.16. The strength falls evenly from maximum to minimum
    // at the inner radius, then to 0 at the outer. With 100 and 40 damage and radii 2 and 4, it is
    // 25 at the centre, 17.5 at one tile, 10 at two and 5 at three.
    const i64 max4 = (i64)(b.max_damage >> 2) << 16, min4 = (i64)(b.min_damage >> 2) << 16;
    if (l < b.inner)
        return (fix)(max4 - (b.inner > 0 ? (i64)l * (max4 - min4) / b.inner : 0));
    if (b.outer <= b.inner || l >= b.outer)
        return 0;
    return (fix)((i64)(b.outer - l) * min4 / (b.outer - b.inner));
}

i32 blast_percent(const BlastRecord& b, fix strength)
{
    const i64 max4 = (i64)(b.max_damage >> 2) << 16;
    // A maximum damage below 4 has a quarter of 0, which must not be divided by. Otherwise a
    // strength of 17.5 out of 25 gives 70.
    if (max4 <= 0)
        return strength > 0 ? 100 : 0;
    return (i32)std::clamp<i64>((i64)strength * 100 / max4, 0, 100);
}

void grenade_explode(const ObjLoc& loc, ObjID source, u8 hit_effect, const BlastRecord& blast)
{
    const ObjID me = PlayerObj();
    fix centre[3];
    Position(loc, centre);
    // Read now, because the source may be gone by the time the victims are damaged.
    const i32 source_triple = Live(source) ? obj_triple(objs[source]) : 0;
    if (hit_effect)
    {
        spawn_hit_effect(source, hit_effect, &loc);
        if (Live(me))
        {
            fix p[3];
            Position(objs[me].loc, p);
            const fix d = Approx3(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
            if (d < fix_mul(blast.inner, blast.inner))
            {
                if (source_triple == 0x30001)
                    trap_view_effect(0, 0, 4, 380);
            }
            else
            {
                trap_view_effects.shake = 2;
                render_extra_flags = (render_extra_flags & ~0xA001u) | 0x4000u;
            }
        }
    }
    // Collect first: damage removes objects from tiles. Local: a victim's
    // own blast may run a nested explosion.
    Victims v;
    v.count = 0;
    std::fill(v.seen, v.seen + NUM_OBJECTS, false);
    const i32 reach = blast.outer >> 16;
    // The search box is clipped to the 64 by 64 map, so a blast at the edge reads no tile outside
    // it.
    const i32 cx = loc.x >> 8, cy = loc.y >> 8;
    for (i32 y = std::max(0, cy - reach); y <= std::min(63, cy + reach); ++y)
        for (i32 x = std::max(0, cx - reach); x <= std::min(63, cx + reach); ++x)
        {
            const MapTile* t = level_tile(x, y);
            for (ObjRefID ref = t ? t->first_ref : 0; ref > 0 && ref < NUM_REF_OBJECTS;
                 ref = obj_refs[ref].next_in_tile)
            {
                const ObjID u = obj_refs[ref].obj;
                // An object can be linked into several tiles; it is taken only on the tile that
                // holds its own position, and the blast's source is left out.
                if (!Live(u) || u == source || v.seen[u] || (objs[u].loc.x >> 8) != x ||
                    (objs[u].loc.y >> 8) != y)
                    continue;
                v.seen[u] = true;
                v.list[v.count++] = u;
            }
        }
    const bool from_grenade = source == 0 || (Live(source) && objs[source].obj_class == 3);
    // 64 bits are needed, as one tile squared in 16.16 is already 2 to the power of 32.
    const i64 outer2 = (i64)blast.outer * blast.outer;
    for (i32 i = 0; i < v.count; ++i)
    {
        const ObjID u = v.list[i];
        // Checked again because damage to an earlier victim may have removed or queued this one
        // since the list was made.
        if (!Live(u) || destroyed_obj_queued(u) || check_damage_type(u, blast.damage_type) == 0)
            continue;
        const bool is_player = u == me;
        // A blast from something other than a grenade spares about half the objects at random,
        // except those of class 14. Source 0 counts as a grenade.
        if (!from_grenade && objs[u].obj_class != 14 && (crt_rand() & 1))
            continue;
        fix p[3];
        Position(objs[u].loc, p);
        const i64 dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        // This is the true distance, while the strength uses the longer Approx3. At 3 by 2.5 tiles
        // and a radius of 4 the victim passes here (3.9), yet its strength is 0 (4.25).
        if (dx * dx + dy * dy + dz * dz >= outer2)
            continue;
        // The ray is cast last, after the cheaper tests have dropped most candidates. Any result
        // other than the victim itself means that it is shielded.
        if (blast_line_of_sight(source, u, loc) != u || (!is_player && objs[u].hit_points <= 0))
            continue;
        const fix l = Approx3((fix)dx, (fix)dy, (fix)dz);
        const i32 percent = blast_percent(blast, blast_strength(blast, l));
        i32 d = 0;
        const ObjCommonProps& props = Common(u);
        // At difficulty 0 a hit takes all the hit points of anything but the player, except
        // objects with a damage_shift of 3, which take none.
        if (player->difficulty[0] == 0 && !is_player)
            d = props.damage_shift == 3 ? 0 : objs[u].hit_points;
        else
            d = resolve_attack_damage(u, blast.damage_type, blast.max_damage, blast.attack_a, blast.attack_b,
                                      percent, nullptr, nullptr, 3);
        if (d < 1)
            continue;
        u8 flags = 0;
        if (objs[u].obj_class == 3)
        {
            // A grenade caught in the blast is set off or left alone, never worn down. With b8 =
            // 4, a roll of 3 and 60 percent, the sum is 4 + 3 + 4 - 3 = 8 and it goes; at 30
            // percent it is 6 and it stays.
            const u8 chance = (u8)(TypeOf(obj_triple(objs[u]))->b8 + crt_rand() % 7 + percent / 15 - 3);
            if (chance > 7)
            {
                // Stamp 0 is never handed out on arming, so an expiry still scheduled for this
                // grenade no longer matches it.
                static_cast<Class3Record*>(obj_class_record(u))->b6 = 0;
                append_destroyed_object(u);
            }
            continue;
        }
        if (is_player)
        {
            if (source_triple == 0x30002)
                d = d * 2 / (player->hardware_version[11] + 2);
            if ((objs[u].loc.x >> 8) == cx && (objs[u].loc.y >> 8) == cy)
            {
                d *= 2;
                show_resource_message(RES_REF(0x871, 81));
                flags = kCriticalHit;
            }
        }
        const u8 h = props.destruction;
        // With the top bit set, a deadly hit skips damage_object: the object stays in place with 0
        // hit points, and later blasts pass over it for that reason.
        if (!is_player && d >= objs[u].hit_points && (h & 0x80))
        {
            objs[u].hit_points = 0;
            SpawnVictimEffect(u, h);
        }
        else if (damage_object(u, d, blast.damage_type, flags) && (h & 0x1F) && Live(u))
            SpawnVictimEffect(u, h);
    }
    // The victims share one pending sound, played once after the loop; 0xFF means that none is
    // waiting.
    if (pending_hit_sound != 0xFF)
    {
        play_sound_effect(pending_hit_sound, 0, pending_hit_sound_obj, 0, 0);
        pending_hit_sound = 0xFF;
    }
}

void grenade_explode_at(const ObjLoc* loc, ObjID centre, i32 effect)
{
    if (loc)
        grenade_explode(*loc, centre, (u8)effect, grenade_blast_of_type(MAKE_TRIPLE(3, 1, 2)));
}

u8 grenade_expire_stamp(ObjID id)
{
    const Class3Record* r = Record(id);
    // 0 for anything that is not a live grenade, which equals no stamp given out on arming.
    return r ? r->b6 : 0;
}

u8 object_property_flags(ObjID id)
{
    if (!Live(id))
        return 0;
    if (objs[id].obj_class == 3)
        return (u8)grenade_type_flags(obj_triple(objs[id]));
    return (u8)Common(id).flags;
}

namespace
{
// A critter's self-destruction: its own radii and damages, the standard
// blast's damage type.
void CritterBlast(const ObjLoc* loc, fix radius, fix radius2, i32 damage, i32 damage2, i32 sound, i32)
{
    if (!loc)
        return;
    // The standard type also supplies the attack values and the impulse, which are not overwritten
    // below.
    BlastRecord b = grenade_blast_of_type(MAKE_TRIPLE(3, 1, 2));
    b.outer = radius;
    b.inner = radius2;
    b.max_damage = damage;
    b.min_damage = damage2;
    if (sound)
        play_sound_effect(sound, 0, 0, 0, 0);
    // Source 0 makes it count as a grenade's blast, so no victim is spared at random, and effect 0
    // leaves out the flash and the shake.
    grenade_explode(*loc, 0, 0, b);
}
} // namespace

void grenades_install()
{
    // CritterBlast is private to this unit and can be reached only through this hook, so install
    // it before critters may blow themselves up.
    tarvo::SetCritterBlast(&CritterBlast);
}
