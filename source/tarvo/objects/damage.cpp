// Attack resolution, destruction and the destroyed-object queue.
#include "source/tarvo/objects/damage.h"

#include <algorithm>
#include <cstdlib>

#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/core/randomStreams.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/sound/sfx.h"

i16 destroyed_obj_count = 0;
ObjID destroyed_objs[MAX_DESTROYED_OBJS];
bool destroy_in_physics_step = false;
HitEntry hit_entries[NUM_HIT_ENTRIES];
u8 pending_hit_sound = 0xFF;
ObjID pending_hit_sound_obj = 0;
ObjID current_beam_effect = 0;

namespace
{
const u8 kEffectPairs[5][4][2] = {
    {{1, 1}, {1, 1}, {1, 1}, {13, 13}},   {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
    {{9, 9}, {10, 11}, {8, 8}, {13, 13}}, {{1, 1}, {11, 11}, {8, 8}, {13, 13}},
    {{6, 6}, {7, 7}, {8, 8}, {13, 13}},
};
const u8 kDefaultEffect[6] = {6, 7, 8, 13, 0, 0};
const u32 kCyberTimeCap[4] = {504000, 168000, 84000, 42000};

bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
bool InCyberspace()
{
    return level_map.cyberspace != 0;
}
// Uniform 0..n-1 from the classic generator.
i32 Random(i32 n)
{
    return (i32)(((u64)rnd_next(&rnd_streams[0]) * (u32)n) >> 32);
}
u8 CurrentDifficulty()
{
    return player->difficulty[InCyberspace() ? 3 : 0];
}
const ObjCommonProps& Props(ObjID id)
{
    return obj_type_props(obj_type_index(objs[id]));
}
bool IsPlayer(ObjID id)
{
    return id == (ObjID)player->player_obj;
}
i32 CritterPropIndex(ObjID id)
{
    const i32 i = class_type_index(obj_triple(objs[id]));
    return i >= 0 && i < NUM_CRITTER_PROPS ? i : -1;
}
i16 CritterRow(ObjID id)
{
    return objs[id].specID;
}
void SetPendingSound(u8 sound, ObjID id)
{
    pending_hit_sound = sound;
    pending_hit_sound_obj = id;
}
void BringUpTargetPanel()
{
    tarvo::MfdSetSlotFunction(3, 3, 2);
}

void RecordHit(ObjID id, i16 category)
{
    if (player->hardware_version[1] == 0 && ((category >= 1 && category <= 4) || category > 7))
        return;
    if (player->hardware_version[1] <= 2 && player->hardware_version[1] > 0 && category >= 1 && category <= 4)
        category = 0xFF;
    i32 pick = -1;
    for (i32 i = 0; i < NUM_HIT_ENTRIES && pick < 0; ++i)
        if (hit_entries[i].obj == id)
            pick = i;
    for (i32 i = 0; i < NUM_HIT_ENTRIES && pick < 0; ++i)
        if (hit_entries[i].obj == 0)
            pick = i;
    if (pick < 0)
    {
        pick = 0;
        for (i32 i = 1; i < NUM_HIT_ENTRIES; ++i)
            if (hit_entries[i].time < hit_entries[pick].time)
                pick = i;
    }
    hit_entries[pick] = {category, player->game_time, id};
    objs[id].flags |= OBJ_FLAG_MARKED;
}
} // namespace

void reset_damage_state()
{
    destroyed_obj_count = 0;
    for (HitEntry& h : hit_entries)
        h = {};
    pending_hit_sound = 0xFF;
    pending_hit_sound_obj = 0;
    current_beam_effect = 0;
}

bool destroyed_obj_queued(ObjID id)
{
    for (i32 i = 0; i < destroyed_obj_count; ++i)
        if (destroyed_objs[i] == id)
            return true;
    return false;
}

void append_destroyed_object(ObjID id)
{
    if (destroyed_obj_count >= MAX_DESTROYED_OBJS)
    {
        tw_warning("Assertion failed: destroyed_obj_count < MAX_DESTROYED_OBJS\n");
        // Inside a physics step no body may go: the entry is dropped.
        // Elsewhere the queue is emptied early and then takes it.
        if (destroy_in_physics_step || phys_in_step)
            return;
        flush_destroyed_objects();
    }
    destroyed_objs[destroyed_obj_count++] = id;
}

void flush_destroyed_objects()
{
    if (destroyed_obj_count == 0)
        return;
    // Removal may queue again (an explosive's blast): take the list first.
    ObjID list[MAX_DESTROYED_OBJS];
    const i32 n = destroyed_obj_count;
    std::copy(destroyed_objs, destroyed_objs + n, list);
    destroyed_obj_count = 0;
    for (i32 i = 0; i < n; ++i)
    {
        const ObjID id = list[i];
        bool later = false;
        for (i32 j = i + 1; j < n && !later; ++j)
            later = list[j] == id;
        if (later || !Active(id))
            continue;
        ObjRecord& o = objs[id];
        if (o.obj_class == 2)
        {
            Class2Record* r = (Class2Record*)obj_class_record(id);
            if (r->w24)
            {
                const ObjLoc* at = (const ObjLoc*)&r->w16;
                if (MapTile* t = level_tile(at->x >> 8, at->y >> 8))
                {
                    const u8 m = (t->bytes[3] >> 4) & 7;
                    t->bytes[3] = (u8)((t->bytes[3] & ~0x70) | ((m ? m - 1 : 0) << 4));
                }
                r->w24 = 0;
            }
        }
        else if (o.obj_class == 3)
            tarvo::ObjectsInterface().GrenadeDetonate(id);
        const bool target = id == (ObjID)player->target_obj;
        if (Active(id))
            remove_object(id);
        if (target)
            tarvo::ObjectsInterface().SelectNextTarget();
    }
    game_request_flags |= 8;
}

u8 check_damage_type(ObjID id, u32 a)
{
    if (!Active(id))
        return 0;
    const u32 v = Props(id).vulnerability;
    if ((a & v & 0xFF) == 0)
        return 0;
    if ((v & 0xF000) && (v & 0xF000) == (a & 0xF000))
        return CurrentDifficulty() == 3 ? 3 : 4;
    if ((v & 0x0F00) && (v & 0x0F00) == (a & 0x0F00))
        return 2;
    return 1;
}

const u8* hit_effect_pair(i32 kind, i32 size_class)
{
    if (kind < 0 || kind > 3 || size_class < 0 || size_class > 4)
        return nullptr;
    return kEffectPairs[size_class][kind];
}

i32 resolve_attack_damage(ObjID target, u32 attack, i32 base, u8 penetration, u8 offence, i32 percent,
                          u8* effect, const u8* pair, i32 kind)
{
    const bool cyber = InCyberspace();
    const u8 m = check_damage_type(target, attack);
    if (m == 0)
    {
        if (effect)
            *effect = cyber ? 0 : kDefaultEffect[std::clamp(kind, 0, 5)];
        return 0;
    }
    const ObjCommonProps& p = Props(target);
    const bool is_player = IsPlayer(target);
    i32 d = m * base * percent / 100;
    const i32 a = (i16)(p.armour - ((90 + Random(21)) * offence / 100));
    if (a >= 1)
        d -= a;
    d = std::max(d, 0);
    if (!cyber)
    {
        i32 c = player->difficulty[0] & 3;
        if (is_player)
            c = c == 0 ? 3 : 4 - c;
        static const i32 dice[4][3] = {{2, 50, 15}, {3, 33, 6}, {5, 20, 0}, {8, 12, 0}};
        i32 r = dice[c & 3][2];
        for (i32 i = 0; i < dice[c & 3][0]; ++i)
            r += Random(dice[c & 3][1] + 1);
        const i32 b = r < 3     ? -12
                      : r < 9   ? -8
                      : r < 17  ? -6
                      : r < 29  ? -3
                      : r < 41  ? -1
                      : r <= 60 ? 0
                      : r < 73  ? 1
                      : r < 85  ? 3
                      : r < 93  ? 6
                      : r < 99  ? 8
                                : 12;
        i32 pd = (i32)penetration - (is_player ? 4 : p.armour_class) + b;
        if (pd < -3)
            d = d / ((pd + 3) * (pd + 3));
        else if (pd > 3 && p.armour_class != 0xFF)
            d = std::min(pd, 12) * d / 3;
    }
    i32 result = 0;
    if (p.damage_shift != 3)
    {
        const i32 q = d >> p.damage_shift;
        result = q / 2;
        const u8 rolls = (u8)((q + 7) / 8);
        for (i32 i = 0; i < rolls; ++i)
            result += 1 + Random(7);
        if (CurrentDifficulty() == 3 && !is_player)
            result = result * 2 / 3;
        result = std::min(result, 2500);
    }
    if (effect)
    {
        if (!pair || kind == 5 || cyber)
            *effect = 0;
        else if (result == 0)
            *effect = kDefaultEffect[std::clamp(kind, 0, 5)];
        else
            *effect = result < base * 7 / 6 ? pair[0] : pair[1];
    }
    return result;
}

bool attack_object(ObjID target, u32 attack, i32 base, u8 penetration, u8 offence, u8 damage_flags,
                   i32 percent, const u8* pair, u8* effect, i32 kind, i32* damage_out)
{
    u8 scratch = 0;
    if (!effect)
        effect = &scratch;
    *effect = 0;
    if (!Active(target) || destroyed_obj_queued(target))
        return false;
    ObjRecord& o = objs[target];
    const ObjCommonProps& p = Props(target);
    if (o.hit_points == 0 && (p.destruction & 0x80))
        return false;
    i32 damage;
    if (p.damage_shift == 3 || CurrentDifficulty() != 0 || IsPlayer(target))
        damage =
            resolve_attack_damage(target, attack, base, penetration, offence, percent, effect, pair, kind);
    else
    {
        damage = o.hit_points;
        *effect = pair ? pair[1] : 0;
    }
    if (damage_out)
        *damage_out = damage;
    if (damage >= o.hit_points && (p.destruction & 0x80))
    {
        o.hit_points = 0;
        *effect = p.destruction;
        return true;
    }
    return damage_object(target, damage, attack, damage_flags);
}

bool attack_with_item(ObjID target, i32 source, i32 percent, const fix pos[3])
{
    if (!Active(target))
        return false;
    ObjRecord& o = objs[target];
    const bool cyber = InCyberspace();
    i32 size_class = 4;
    if (o.obj_class == 14)
    {
        const i32 pi = CritterPropIndex(target);
        if (pi >= 0)
            size_class = std::min<i32>(critter_props[pi].b69[4], 4);
        if (player->hardware_version[1] > 3 && player->target_obj == 0 && !cyber)
            player->target_obj = (u16)target;
    }
    const i32 cls = TRIPLE_CLASS(source), sub = TRIPLE_SUBCLASS(source), type = TRIPLE_TYPE(source);
    const i32 ci = class_type_index(source);
    AttackProps a = {};
    i32 kind;
    u8 flags = 0;
    if (cls == 0 && sub == 2 && type < 2)
        a = beam_gun_props[type].attack, kind = 5;
    else if (cls == 0 && sub == 3 && type < 2)
    {
        a = hand_to_hand_props[type].attack, kind = 2;
        if (player->drug_timer[2] > 0)
        {
            a.damage = (i16)(a.damage * 4);
            a.penetration = (u8)(a.penetration + 2);
        }
    }
    else if (cls == 0 && sub == 4 && type < 3)
        a = hand_to_hand_props[2 + type].attack, kind = 1;
    else if (cls == 0 && sub == 5 && type < 2)
    {
        a = beam_projectile_gun_props[type].attack, kind = 5;
        if (beam_projectile_gun_props[type].knockback & 2)
            flags = DAMAGE_FLAG_KNOCKBACK;
    }
    else if (cls == 1 && ci >= 0 && ci < 15)
        a = ammo_props[ci].attack, kind = 0;
    else if (cls == 3 && ci >= 0 && ci < 8)
        a = explosive_props[ci].attack, kind = 3;
    else
        return false;
    u8 effect = 0;
    const u8* pair = kind <= 3 ? hit_effect_pair(kind, size_class) : nullptr;
    const bool destroyed = attack_object(target, (u32)a.damage_type, a.damage, a.penetration, a.offence,
                                         flags, percent, pair, &effect, kind, nullptr);
    if (kind == 5)
        effect = 0;
    if (!Active(target))
        return destroyed;
    const u8 impact = Props(target).destruction & 0x1F;
    bool at_target = false;
    if (destroyed && impact && impact != effect)
    {
        effect = impact;
        at_target = true;
    }
    if (!effect)
        return destroyed;
    ObjLoc loc = o.loc;
    if (Props(target).render_kind == 1 || at_target)
    {
        if (!at_target && Props(target).size > 20)
        {
            loc.x = (u16)(loc.x + Random(65) - 32);
            loc.y = (u16)(loc.y + Random(65) - 32);
            loc.z = (u8)(loc.z + Props(target).size / 8 - 8 + Random(17));
        }
    }
    else
    {
        if (!pos || pos[0] < 0 || (pos[1] >> 16) > 64)
            return destroyed;
        loc.x = (u16)(pos[0] >> 8);
        loc.y = (u16)(pos[1] >> 8);
        loc.z = (u8)(pos[2] >> (13 - level_map.header[4]));
    }
    // A quarter tile toward the player, so the effect shows in front.
    const ObjID p = (ObjID)player->player_obj;
    if (Active(p))
    {
        const i32 dx = objs[p].loc.x - loc.x, dy = objs[p].loc.y - loc.y;
        const i32 ax = std::abs(dx), ay = std::abs(dy);
        const i32 dist = std::max(ax, ay) + std::min(ax, ay) / 2;
        if (dist > 0)
        {
            loc.x = (u16)(loc.x + 64 * dx / dist);
            loc.y = (u16)(loc.y + 64 * dy / dist);
        }
    }
    const ObjID fx = spawn_hit_effect(target, effect, &loc);
    if (kind == 1 && fx)
    {
        current_beam_effect = fx;
        objs[fx].flags |= OBJ_FLAG_MARKED;
    }
    return destroyed;
}

bool damage_object(ObjID id, i32 damage, u32 attack, u8 damage_flags)
{
    if (!Active(id))
        return false;
    ObjRecord& o = objs[id];
    if (o.flags & OBJ_FLAG_NO_DAMAGE)
        return false;
    if (IsPlayer(id))
    {
        return take_player_damage(damage, (i32)((attack >> 8) & 0xF), damage_flags);
    }
    if (o.hit_points == 0)
        return false;
    bool destroyed = false, stun = false, knockback = false;
    if (damage < o.hit_points)
    {
        if (o.obj_class == 14)
        {
            const i32 chance = damage * 450 / o.hit_points;
            const i32 roll = Random(101);
            if (attack & 0x20)
            {
                stun = damage > 0 && roll < chance;
                knockback = (damage_flags & DAMAGE_FLAG_KNOCKBACK) != 0;
            }
            else
                knockback = (damage_flags & DAMAGE_FLAG_KNOCKBACK) && o.subclass != 1 && roll < chance;
            tarvo::Critters().TakeDamage(CritterRow(id), (i16)damage, stun, knockback);
        }
        o.hit_points = (i16)(o.hit_points - damage);
    }
    else
    {
        o.hit_points = 0;
        destroyed = true;
        if (destroy_object(id))
            append_destroyed_object(id);
        if (Props(id).destruction & 0x60)
            SetPendingSound(10, id);
    }
    if (o.obj_class == 14 && !InCyberspace())
    {
        i16 cat;
        const i32 h = Props(id).hit_points;
        if (knockback)
            cat = 7;
        else if (stun)
            cat = 6;
        else if (check_damage_type(id, attack) == 0)
            cat = 5;
        else
            cat = damage > h ? 4 : damage > 4 * h / 5 ? 3 : damage > h / 5 ? 2 : damage > 0 ? 1 : 0;
        RecordHit(id, cat);
    }
    if (id == (ObjID)player->target_obj && !InCyberspace())
        BringUpTargetPanel();
    return destroyed;
}

bool destroy_object(ObjID id)
{
    if (!Active(id))
        return false;
    ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    clear_surveillance_links(id);
    if (o.obj_class == 13 || o.obj_class == 7)
    {
        u32 *a, *b;
        if (get_container_slots(id, &a, &b))
        {
            tarvo::Critters().FillContainerContents(id);
            scatter_container_contents(id);
        }
    }
    switch (o.obj_class)
    {
        case 3:
            append_destroyed_object(id);
            return true;
        case 7:
            if (triple == 0x070006 || triple == 0x070007 || triple == 0x070206 || triple == 0x070208 ||
                triple == 0x070209)
            {
                remove_object_animation(id);
                o.frame = 0;
                Class7Record* r = (Class7Record*)obj_class_record(id);
                r->w6 = 4;
                r->d8 = 0;
                r->d12 = 27;
                add_object_animation(id, false, false, false, 0, 2, 0, ANIM_CALL_ON_REMOVE);
                SetPendingSound(57, id);
                return false;
            }
            SetPendingSound(triple == 0x070008 ? 10 : triple == 0x070504 ? 8 : 109, id);
            return true;
        case 8:
            if (triple == 0x080500)
            {
                const u32 cap = kCyberTimeCap[player->difficulty[3] & 3];
                player->cyber_time_left = std::min<u32>(player->cyber_time_left + 8400, cap);
            }
            else if (triple == 0x08050A)
            {
                const u32 w = ((Class7Record*)obj_class_record(id))->d8 & 0xFFFF;
                if (w && Active((ObjID)w) && (ObjID)w != id)
                    remove_object((ObjID)w);
            }
            return true;
        case 13:
        {
            MapTile* t = level_tile(o.loc.x >> 8, o.loc.y >> 8);
            if (triple >= 0x0D0000 && triple <= 0x0D0002)
                SetPendingSound(37, id);
            else if (triple == 0x0D0100)
            {
                if (t)
                    t->ceiling |= 0x80;
                SetPendingSound(109, id);
            }
            else if (triple == 0x0D0101 || triple == 0x0D0102)
            {
                SetPendingSound(109, id);
                if (t)
                    t->floor |= 0x80;
            }
            return true;
        }
        case 14:
        {
            tarvo::Systems().FireObjectWatchTriggers(id, 0);
            if (!InCyberspace())
            {
                player->stat_counters[0]++;
                if (player->target_obj == (u16)id || player->target_obj == 0)
                {
                    player->target_obj = 0;
                    BringUpTargetPanel();
                }
            }
            const i16 row = CritterRow(id);
            if (triple == 0x0E0108)
                tarvo::Critters().SelfDestruct(id, row);
            if (!Active(id))
                return false;
            Class14Record* c = (Class14Record*)obj_class_record(id);
            if ((c->b26[3] & 0xF) != 5)
            {
                c->b26[3] = (u8)((c->b26[3] & 0xF0) | 5);
                o.frame = 0;
            }
            const i32 pi = CritterPropIndex(id);
            if (pi >= 0)
            {
                if (critter_props[pi].b51[12] != 0xFF)
                    SetPendingSound(critter_props[pi].b51[12], id);
                if (critter_props[pi].d46 & 1)
                    tarvo::PhysicsDriver().SetObjectGravity(id, 4 << 16);
            }
            if (triple == 0x0E0401 && player->level != 8)
            {
                pending_hit_sound = 0xFF;
                play_sound_effect(103, 1, id, 0, 0);
                add_object_animation(id, false, false, false, 32, 1, 0, ANIM_CALL_ON_REMOVE);
            }
            return false;
        }
        default:
            return true;
    }
}

void projectile_hit(ObjID projectile, ObjID target)
{
    if (!Active(projectile) || objs[projectile].obj_class != 2)
        return;
    ObjRecord& o = objs[projectile];
    const Class2Record* r = (const Class2Record*)obj_class_record(projectile);
    const ObjLoc at = o.loc;
    if ((ObjID)r->w6 == (ObjID)player->player_obj && player->player_obj)
    {
        const i32 tt = (i32)(r->d8 & 0xFF);
        const bool small = o.type < 7;
        const i32 weapon = small ? MAKE_TRIPLE(0, 2, tt) : MAKE_TRIPLE(0, 5, tt);
        const i32 percent = small ? 100 : (i32)(r->d8 >> 16);
        if (weapon == 0x000201)
        {
            tarvo::ObjectsInterface().GrenadeExplode(&at, projectile, 0);
            play_sound_effect(44, 1, projectile, 0, 0);
        }
        else if (target)
        {
            const fix pos[3] = {(fix)at.x << 8, (fix)at.y << 8, (fix)at.z << (13 - level_map.header[4])};
            attack_with_item(target, weapon, percent, pos);
        }
        else
        {
            // Everything close enough in the projectile's tile, collected
            // first: an attack may remove objects from the tile.
            ObjID near[32];
            i32 n = 0;
            const MapTile* t = level_tile(at.x >> 8, at.y >> 8);
            const i32 hs = level_map.header[4];
            const u32 attack = small && tt < 2    ? (u32)beam_gun_props[tt].attack.damage_type
                               : !small && tt < 2 ? (u32)beam_projectile_gun_props[tt].attack.damage_type
                                                  : 0;
            for (ObjRefID ref = t ? t->first_ref : 0; ref > 0 && ref < NUM_REF_OBJECTS && n < 32;
                 ref = obj_refs[ref].next_in_tile)
            {
                const ObjID id = obj_refs[ref].obj;
                if (id == projectile || !Active(id) || check_damage_type(id, attack) == 0)
                    continue;
                const i64 dx = ((i64)objs[id].loc.x - at.x) << 8, dy = ((i64)objs[id].loc.y - at.y) << 8;
                const i64 dz = ((i64)objs[id].loc.z - at.z) << (13 - hs);
                if (((dx * dx + dy * dy + dz * dz) >> 16) < 0x6000)
                    near[n++] = id;
            }
            for (i32 i = 0; i < n; ++i)
                attack_with_item(near[i], weapon, percent, nullptr);
        }
    }
    if (Active(projectile))
    {
        const u8 impact = Props(projectile).destruction & 0x1F;
        if (impact)
            spawn_hit_effect(projectile, impact, &at);
    }
}

bool end_projectile(ObjID id)
{
    if (!Active(id))
        return false;
    if (destroyed_obj_queued(id))
        return true;
    ObjRecord& o = objs[id];
    if (o.obj_class == 3)
    {
        if (((Class3Record*)obj_class_record(id))->w8 & 1)
        {
            append_destroyed_object(id);
            return true;
        }
        return false;
    }
    if (o.obj_class == 2)
    {
        Class2Record* r = (Class2Record*)obj_class_record(id);
        if (r->w32 != 0)
            return false;
        r->w32 = 3;
        projectile_hit(id, 0);
        if (!Active(id))
            return true;
        const i32 ci = class_type_index(obj_triple(o));
        const ObjID shooter = (ObjID)r->w6;
        if (!(ci >= 0 && ci < 24 && (projectile_props[ci].flags & 2)) && Active(shooter) &&
            objs[shooter].obj_class == 14)
            tarvo::Critters().RollReaction(objs[shooter].specID);
    }
    append_destroyed_object(id);
    return true;
}

ObjID spawn_hit_effect(ObjID source, u8 effect, const ObjLoc* loc)
{
    const i32 n = effect & 0x1F;
    if (n < 1 || n > 25 || !loc)
        return 0;
    const i32 triple = n <= 11 ? MAKE_TRIPLE(11, 1, n - 1) : MAKE_TRIPLE(11, 2, n - 12);
    const ObjID id = create_object(triple);
    if (!id)
    {
        if ((effect & 0x80) && n > 11 && explosion_effect_props[n - 12].setoff_frame && Active(source))
            tarvo::ObjectsInterface().GrenadeExplodeObject(source);
        return 0;
    }
    ObjLoc l = *loc;
    move_object_to(id, &l, Props(id).physics_kind != 0);
    Class11Record* r = (Class11Record*)obj_class_record(id);
    r->w8 = (u16)source;
    objs[id].frame = r->b6 & 7;
    if ((effect & 0x80) && n > 11 && explosion_effect_props[n - 12].setoff_frame)
        r->b6 |= 0x80;
    const i32 ci = class_type_index(triple);
    if (ci >= 0 && ci < 34 && (effect_props[ci].flags & 1))
    {
        u8 bits = 0;
        for (i32 i = 0; i < 4; ++i)
            if (MapTile* t = level_tile((l.x >> 8) + (i >> 1), (l.y >> 8) + (i & 1)))
                if (((t->bytes[3] >> 4) & 7) == 0)
                {
                    t->bytes[3] = (u8)((t->bytes[3] & ~0x70) | 0x10);
                    bits |= (u8)(1 << i);
                }
        r->b6 = (u8)((r->b6 & 0x87) | (bits << 3));
    }
    return id;
}

i32 cyber_drain_amount(u32 attack, u8 armour_byte)
{
    // The power is data: 6 - power must stay a positive divisor.
    const i32 power = std::clamp<i32>((i32)(attack & 0xFF), 0, 5);
    const i32 drain = (0x2D5 / (6 - power)) >> (2 * (armour_byte >> 6));
    return std::max(drain, 1);
}

void projectile_collision_hit(ObjID a, ObjID b)
{
    const Class2Record* r = (const Class2Record*)obj_class_record(a);
    const bool player_owned = (ObjID)r->w6 == (ObjID)player->player_obj && player->player_obj;
    const i32 type = objs[a].type;
    if (player_owned && type == 11)
    {
        if (Active(b) && objs[b].frame != 0 && objs[b].obj_class != 11 && objs[b].obj_class != 14)
        {
            ObjRecord& t = objs[b];
            const i32 drain = cyber_drain_amount(r->d8, t.flags);
            if (drain < t.hit_points)
            {
                t.hit_points = (i16)(t.hit_points - drain);
                t.anim_counter =
                    (u8)std::min(255, t.anim_counter + std::clamp<i32>((i32)(r->d8 & 0xFF), 0, 5));
            }
            else
            {
                t.hit_points = 0;
                t.frame = 0;
            }
        }
    }
    else if (!(player_owned && (type == 12 || type == 13)))
        projectile_hit(a, b);
    // Both end unless their types say they pass through.
    if (Active(b) && objs[b].obj_class == 2 && !(Props(b).flags & 0x08))
        append_destroyed_object(b);
    if (Active(a) && !(Props(a).flags & (Active(b) && objs[b].obj_class == 2 ? 0x08 : 0x04)))
        append_destroyed_object(a);
    if (pending_hit_sound != 0xFF)
        play_sound_effect(pending_hit_sound, 1, pending_hit_sound_obj, 0, 0);
    pending_hit_sound = 0xFF;
}

void projectile_collision(ObjID projectile, ObjID target)
{
    if (!Active(projectile) || objs[projectile].obj_class != 2)
        return;
    Class2Record* r = (Class2Record*)obj_class_record(projectile);
    if (r->w32 != 0)
        return;
    r->w32 = 3;
    projectile_collision_hit(projectile, target);
}

void play_pending_hit_sound()
{
    if (pending_hit_sound != 0xFF)
        play_sound_effect(pending_hit_sound, 1, pending_hit_sound_obj, 0, 0);
    pending_hit_sound = 0xFF;
}
