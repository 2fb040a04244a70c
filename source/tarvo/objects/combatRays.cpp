// Combat rays through the physics ray cast.
#include "source/tarvo/objects/combatRays.h"

#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"

ObjID ray_ignored_object = 0;
ObjID ray_last_hit = 0;

namespace
{
bool Active(ObjID id)
{
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
i32 HeightShift()
{
    return level_map.header[4];
}
i32 BodyOf(ObjID id)
{
    return Active(id) && obj_has_body(objs[id]) ? objs[id].ph : -1;
}
fix HalfHeight(ObjID id)
{
    return (fix)(obj_common_props[obj_type_index(objs[id])].size * 0x10000 / 192);
}
} // namespace

void normalise_ray_vector(fix dx, fix dy, fix dz, fix out[3])
{
    const i64 sum = (((i64)dx * dx) >> 16) + (((i64)dy * dy) >> 16) + (((i64)dz * dz) >> 16);
    const fix len = (fix)int_sqrt((i32)(sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum)) << 8;
    out[0] = fix_div(dx, len);
    out[1] = fix_div(dy, len);
    out[2] = fix_div(dz, len);
}

void object_world_position(ObjID id, fix out[3])
{
    const ObjLoc& l = objs[id].loc;
    out[0] = (fix)l.x << 8;
    out[1] = (fix)l.y << 8;
    out[2] = (fix)l.z << (13 - HeightShift());
}

ObjID cast_attack_ray(CombatRay* ray)
{
    ray_last_hit = 0;
    fix range = ray->params[3] + 0x4000;
    const i32 row = ray->caster >= 0 ? phys_row_of(ray->caster) : 0;
    const ObjID player_obj = (ObjID)player->player_obj;
    const i32 shooter = ray->caster >= 0 && ray->caster == BodyOf(player_obj) ? ray->caster : -1;
    // The record holds impact, step, recoil and range in that order.
    const i32 h = phys_cast_ray(ray->start, ray->dir, &ray->params[2], &ray->params[0], &ray->params[1],
                                &range, row < 0 ? 0 : row, shooter);
    ObjID result = 0;
    if (h >= 0)
        result = h < 96 ? obj_body_table[h] : 0;
    else
        result = ray_last_hit;
    if (result == ray_ignored_object && result != 0)
        result = 0;
    ray_ignored_object = 0;
    ray_last_hit = result;
    return result;
}

ObjID compute_attack_vector(ObjID source, u64 target, const fix params[4])
{
    CombatRay ray = {};
    if (Active(source))
        object_world_position(source, ray.start);
    const fix tx = (fix)(target & 0xFFFF) << 8, ty = (fix)((target >> 16) & 0xFFFF) << 8;
    const fix tz = (fix)((target >> 32) & 0xFF) << (13 - HeightShift());
    normalise_ray_vector(tx - ray.start[0], ty - ray.start[1], tz - ray.start[2], ray.dir);
    for (i32 i = 0; i < 4; ++i)
        ray.params[i] = params[i];
    ray.caster = BodyOf(source);
    return cast_attack_ray(&ray);
}

ObjID object_line_of_sight(ObjID looker, ObjID target)
{
    if (!Active(looker) || !Active(target))
        return 0;
    CombatRay ray = {};
    object_world_position(looker, ray.start);
    const fix half = HalfHeight(looker);
    ray.start[2] += half;
    fix aim[3];
    const i32 tb = BodyOf(target);
    const i32 trow = tb >= 0 ? phys_row_of(tb) : -1;
    if (trow >= 0)
        for (i32 i = 0; i < 3; ++i)
            aim[i] = phys_state[trow][i].pos;
    else
    {
        object_world_position(target, aim);
        aim[2] += half;
    }
    normalise_ray_vector(aim[0] - ray.start[0], aim[1] - ray.start[1], aim[2] - ray.start[2], ray.dir);
    ray.params[0] = 0;
    ray.params[1] = 0x1000;
    ray.params[2] = 0xA0000;
    ray.params[3] = 0x140000;
    ray.caster = BodyOf(looker);
    return cast_attack_ray(&ray);
}
