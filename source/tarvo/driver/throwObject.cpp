// Throwing (or dropping) the object held at the cursor into the view.
#include <cmath>

#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"

u8 grenade_expire_sequence;

namespace
{
const u32 kDropMessage = 0x08710072;

void Normalise(double v[3])
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++)
        v[i] = len > 0 ? v[i] / len : 0;
}

bool ScreenRay(i32 x, i32 y, double out[3])
{
    fix d[3] = {0, 0, 0};
    if (!tarvo::Render().ScreenPointToRay(x, y, d))
        return false;
    for (int i = 0; i < 3; i++)
        out[i] = d[i] / 65536.0;
    Normalise(out);
    return true;
}

void ShowDropMessage()
{
    char text[128];
    tarvo::Interface().ShowMessageLine(game_string(kDropMessage, text, sizeof text));
}

// A grenade's expiry: an event in the level's schedule and the same time
// and sequence byte in its class record.
void ScheduleGrenadeExpiry(ObjID id)
{
    grenade_expire_sequence = (u8)(grenade_expire_sequence % 255 + 1);
    const u16 when = (u16)((player->game_time + 0x54) >> 4);
    Class3Record* r = (Class3Record*)obj_class_record(id);
    if (r)
    {
        r->w10 = when;
        r->b7 = grenade_expire_sequence;
    }
    schedule_object_expire(id, when, grenade_expire_sequence);
}
} // namespace

i32 throw_held_object(i32 x1, i32 y1, i32 x2, i32 y2, fix strength)
{
    const ObjID id = object_on_cursor;
    const ObjID me = (ObjID)player->player_obj;
    if (id <= 0 || id >= NUM_OBJECTS || me <= 0 || me >= NUM_OBJECTS)
        return 1;
    double d1[3], d2[3];
    if (!ScreenRay(x1, y1, d1) || !ScreenRay(x2, y2, d2))
        return 1;
    const double r = object_phys_radius(id) / 65536.0;
    PhysState eye_state = {};
    if (level_map.cyberspace)
        phys_get_state_k4(objs[me].ph, &eye_state);
    else
        phys_get_state_k2(objs[me].ph, &eye_state);
    const double eye[3] = {eye_state.pos[0] / 65536.0, eye_state.pos[1] / 65536.0,
                           eye_state.pos[2] / 65536.0};

    // Is there room in front of the eye for the object?
    double probe[3] = {d1[0] * (r + 0.5), d1[1] * (r + 0.5), d1[2] * (r + 0.5) + r};
    Normalise(probe);
    fix start[3] = {eye_state.pos[0], eye_state.pos[1], eye_state.pos[2]};
    fix dir[3] = {(fix)(probe[0] * 65536), (fix)(probe[1] * 65536), (fix)(probe[2] * 65536)};
    fix recoil = 0x10000, impact = 0x2000, step = (fix)(r * 65536), range = (fix)((r + 0.5) * 65536);
    phys_cast_ray(start, dir, &recoil, &impact, &step, &range, phys_row_of(objs[me].ph), objs[me].ph);
    double free_length = 1e9;
    if (start[0] != PHYS_NONE)
    {
        const double dx = start[0] / 65536.0 - eye[0], dy = start[1] / 65536.0 - eye[1],
                     dz = start[2] / 65536.0 - eye[2];
        free_length = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    double along, factor;
    if (free_length < r + 0.5)
    {
        along = free_length - r / 2 > 0 ? free_length - r / 2 : 0;
        factor = 0;
        ShowDropMessage();
    }
    else
    {
        along = 0.5;
        factor = 1;
        if (strength == 0)
            ShowDropMessage();
    }
    const double pos[3] = {eye[0] + d1[0] * along, eye[1] + d1[1] * along, eye[2] + d1[2] * along};
    const i32 h = level_height_shift();
    ObjLoc loc = {};
    loc.x = (u16)((fix)(pos[0] * 65536) >> 8);
    loc.y = (u16)((fix)(pos[1] * 65536) >> 8);
    loc.z = (u8)((fix)((pos[2] + r) * 65536) >> (13 - h));
    double v[3] = {d1[0] - d2[0] * 2 / 3, d1[1] - d2[1] * 2 / 3, d1[2] - d2[2] * 2 / 3};
    Normalise(v);
    const double speed = strength / 65536.0 * factor;
    move_object_to(id, &loc, true, (fix)(v[0] * speed * 65536), (fix)(v[1] * speed * 65536),
                   (fix)(v[2] * speed * 65536));
    // A type without a physics model gets no body that would fall: where it
    // leaves the hand it would hang in the air, at eye height or above. It
    // comes down onto the floor there instead (cyberspace has no floor to
    // fall to).
    if (!obj_has_body(objs[id]) && !level_map.cyberspace)
        settle_object_on_floor(id);
    // The two never collide while the object leaves the hand.
    phys_link_bodies(objs[me].ph, objs[id].ph);
    if (objs[id].obj_class == 3 && objs[id].subclass == 0)
        ScheduleGrenadeExpiry(id);
    game_request_flags |= 0x10;
    return 1;
}
