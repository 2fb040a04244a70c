// Object placement on the map and in the physics.
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/critterRecord.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include <cstring>

// Places objects in the world by keeping three records of a position in step: the object's
// location, its physics body and its tile references. Most placement goes through move_object_to,
// which makes or moves the body first, then stores the location and refreshes gravity, tile mark
// and tile list from it. Creation picks a tile and a height and then settles the object, while
// relocate_object and settle_object_body carry a physics position back to the object. Heights
// depend on the shift in the level header, so the level must be loaded before anything is placed.
u8 level_gravity_zones_on;
u8 level_zone_gravity;
bool placing_refresh;

namespace
{
const fix kNormalGravity = 0x40000;

// Sets the vertical scale: a floor step is 0x10000 >> h, and a location's z unit is 1 << (13 - h).
// With h = 3 those are 0x2000 and 0x400, so one floor step equals 8 z units.
i32 HeightShift()
{
    return level_map.header[4] & 0x1F;
}

i32 Bound(i32 value, i32 hi)
{
    return value < 0 ? 0 : value > hi ? hi : value;
}

// Indexes both tables without a range check, so the caller must have validated the id.
const ObjCommonProps& Props(ObjID id)
{
    return obj_common_props[obj_type_index(objs[id])];
}

// A size of 48 gives 48 * 0x10000 / 96 = 0x8000, half a tile in 16.16 fixed point.
fix SizeRadius(const ObjCommonProps& p)
{
    return (fix)(p.size * 0x10000 / 96);
}

} // namespace

// The default bodies: a sphere, a walker or, in cyberspace and for flying
// kinds, a flyer, with the type's size and mass.
i32 place_default_body(ObjID id, const PhysState* state)
{
    const ObjCommonProps& p = Props(id);
    const bool player_obj = id == (ObjID)player->player_obj;
    fix radius = SizeRadius(p);
    if (radius <= 0)
        radius = 0x8000;
    const fix mass = p.mass > 0 ? p.mass : 0x10000;
    // The player walks whatever the type's own physics kind says.
    const i32 kind = player_obj ? 2 : p.physics_kind;
    // Tested before the walking kind, because the player's kind was just forced to 2 and would
    // otherwise get a walker in cyberspace too.
    if (level_map.cyberspace && player_obj)
    {
        const fix in[4] = {mass, 15 << 16, 5 << 16, 0};
        return phys_create_body_k4(in, state);
    }
    if (kind == 2)
    {
        const fix in[7] = {mass, radius, 15 << 16, 5 << 16, kNormalGravity, 0xBD00, 0};
        return phys_create_body_k2(in, state);
    }
    const fix in[6] = {mass, radius, 15 << 16, 5 << 16, kNormalGravity, 0};
    return phys_create_body_k1(in, state);
}

namespace
{

void BuildState(ObjID id, const ObjLoc& loc, fix vx, fix vy, fix vz, PhysState* s)
{
    const ObjRecord& o = objs[id];
    std::memset(s, 0, sizeof *s);
    // An existing body's state is the starting point, so parts not overwritten below survive the
    // move. Without a body they stay zero.
    if (obj_has_body(o) && phys_row_of(o.ph) >= 0)
        phys_get_state_generic(s, phys_row_of(o.ph));
    // Location x and y have 8 fraction bits, so 0x0580 (the middle of tile 5) becomes 0x58000 in
    // 16.16.
    s->pos[0] = (fix)loc.x << 8;
    s->pos[1] = (fix)loc.y << 8;
    s->pos[2] = (fix)loc.z << (13 - HeightShift());
    // Turns a heading of 256 steps per circle into 16.16 radians, 411775 being a full turn. The
    // direction is reversed and offset by a quarter: heading 64 gives 0, heading 0 gives 102943.
    s->pos[3] = (fix)(((i64)(64 - (i32)loc.heading) * 411775) / 256);
    s->vel[0] = vx;
    s->vel[1] = vy;
    s->vel[2] = vz;
}

// Bodies of walking and rolling kinds take the zone gravity in gravity
// zones and the normal one elsewhere.
void ApplyGravityZone(ObjID id)
{
    const ObjRecord& o = objs[id];
    const ObjCommonProps& p = Props(id);
    if (level_map.cyberspace || !obj_has_body(o) || phys_row_of(o.ph) < 0)
        return;
    const i32 kind = id == (ObjID)player->player_obj ? 2 : p.physics_kind;
    // A class-14 object may have a sphere body and still fly; its gravity must not be touched.
    if (kind == 1 && o.obj_class == 14)
    {
        const i32 critter = class_type_index(obj_triple(o));
        if (critter >= 0 && critter < NUM_CRITTER_PROPS && (critter_props[critter].d46 & 1))
            return; // flies
    }
    if (kind != 1 && kind != 2)
        return;
    // The setters take the whole parameter set, so it is read first and only entry 4, the gravity,
    // is changed.
    fix params[8] = {};
    if (kind == 1)
        phys_get_params_k1(o.ph, params);
    else
        phys_get_params_k2(o.ph, params);
    const MapTile* t = level_tile(o.loc.x >> 8, o.loc.y >> 8);
    const bool zone = level_gravity_zones_on && t && (t->floor & 0x80);
    fix wanted = params[4];
    // Leaving a zone restores normal gravity, except for class-2 spheres, which keep their own.
    // Inside a zone only a body with normal gravity is changed, so one that already has a
    // different pull keeps it.
    if (!zone && params[4] != kNormalGravity && !(o.obj_class == 2 && kind == 1))
        wanted = kNormalGravity;
    else if (zone && params[4] == kNormalGravity)
        wanted = (fix)level_zone_gravity << 16;
    if (wanted == params[4])
        return;
    params[4] = wanted;
    if (kind == 1)
        phys_set_params_k1(o.ph, params);
    else
        phys_set_params_k2(o.ph, params);
}

// Class-2 objects that keep a tile mark move it with them.
void MoveTileMark(ObjID id)
{
    const ObjRecord& o = objs[id];
    if (o.obj_class != 2 || level_map.cyberspace || !obj_has_body(o))
        return;
    const i32 t = class_type_index(obj_triple(o));
    if (t < 0 || t >= 24 || !(projectile_props[t].flags & 1))
        return;
    // The record remembers the last position (w16, w18) and whether this object holds a mark
    // (w24). The tile keeps a small counter in bits 4-6 of bytes[3].
    Class2Record* r = (Class2Record*)obj_class_record(id);
    // Rounds to the nearest tile index rather than down: x = 0x0590 gives 6, not 5.
    const i32 nx = (o.loc.x + 0x80) >> 8, ny = (o.loc.y + 0x80) >> 8;
    const i32 ox = (r->w16 + 0x80) >> 8, oy = (r->w18 + 0x80) >> 8;
    // An object without a mark goes on even when its tile is unchanged, so it tries again on each
    // move until the tile is free.
    if (nx == ox && ny == oy && r->w24)
        return;
    if (r->w24)
        if (MapTile* old = level_tile(ox, oy))
        {
            // The old tile gives its mark back before a new one is taken. The count stops at 0 so
            // that it cannot borrow into the neighbouring bits.
            const u8 mark = (old->bytes[3] >> 4) & 7;
            old->bytes[3] = (u8)((old->bytes[3] & ~0x70) | ((mark ? mark - 1 : 0) << 4));
            r->w24 = 0;
        }
    if (MapTile* fresh = level_tile(nx, ny))
        if (((fresh->bytes[3] >> 4) & 7) == 0)
        {
            fresh->bytes[3] = (u8)((fresh->bytes[3] & ~0x70) | 0x10);
            r->w24 = 1;
        }
    r->w16 = o.loc.x;
    r->w18 = o.loc.y;
}

// Returns the reach in location units, 256 to a tile. A live sphere or walker uses 0xD000 /
// 0x10000 (13/16) of its body's radius, so 0x8000 gives 104; other objects use their full size
// radius, where 0x8000 gives 128.
i32 CoverRadius(ObjID id)
{
    const ObjRecord& o = objs[id];
    const ObjCommonProps& p = Props(id);
    if (obj_has_body(o) && phys_row_of(o.ph) >= 0 && (p.physics_kind == 1 || p.physics_kind == 2))
    {
        if (level_map.cyberspace && p.physics_kind == 2)
            return 0;
        fix params[8] = {};
        if (p.physics_kind == 1)
            phys_get_params_k1(o.ph, params);
        else
            phys_get_params_k2(o.ph, params);
        // The product is 64 bits wide because a radius of 0x10000 times 0xD000 no longer fits in
        // 32.
        return (i32)(((i64)params[1] * 0xD000) >> 16) >> 8;
    }
    return SizeRadius(p) >> 8;
}

// Rebuilds the object's tile references from its stored location, so the location must be written
// before this is called.
void UpdateObjectTiles(ObjID id)
{
    const ObjRecord& o = objs[id];
    const ObjCommonProps& p = Props(id);
    i32 e = CoverRadius(id);
    // At most 5 x 5 tiles: the tile lists hold 25.
    if (e > 0x100)
        e = 0x200 < e ? 0x200 : e;
    // A header size of 0 or less means the full MAP_SIZE. Every tile index below is clamped to
    // this edge.
    const i32 maxX = Bound(level_map.header[0] > 0 ? level_map.header[0] - 1 : MAP_SIZE - 1, MAP_SIZE - 1);
    const i32 maxY = Bound(level_map.header[1] > 0 ? level_map.header[1] - 1 : MAP_SIZE - 1, MAP_SIZE - 1);
    const i32 tx = Bound(o.loc.x >> 8, maxX), ty = Bound(o.loc.y >> 8, maxY);
    i32 x0 = Bound(((i32)o.loc.x - e) >> 8, maxX), x1 = Bound(((i32)o.loc.x + e) >> 8, maxX);
    i32 y0 = Bound(((i32)o.loc.y - e) >> 8, maxY), y1 = Bound(((i32)o.loc.y + e) >> 8, maxY);
    // A flat wall object squarely facing an axis covers a single line of tiles: one row for
    // headings 0 and 128, one column for 64 and 192. Other angles keep the whole square.
    if ((p.render_kind == 3 || p.render_kind == 8) && (o.loc.heading & 63) == 0)
    {
        if (o.loc.heading == 0 || o.loc.heading == 128)
            y0 = y1 = ty;
        else
            x0 = x1 = tx;
    }
    ObjTileList list = {};
    list.id = id;
    list.loc = o.loc;
    i32 n = 0;
    // The home tile goes first and is skipped in the loop, so it is listed once and is there even
    // if the list fills up.
    list.tiles[n++] = ty << 16 | tx;
    for (i32 y = y0; y <= y1; y++)
        for (i32 x = x0; x <= x1; x++)
            if ((x != tx || y != ty) && n < OBJ_MAX_TILES)
                list.tiles[n++] = y << 16 | x;
    list.tiles[n] = -1;
    // The references form a ring through next_of_obj, so the walk ends on 0 or on coming back to
    // the first. The home bits go before relinking, while the old ring can still be walked;
    // reference 13 is bit 5 of byte 1.
    for (ObjRefID r = o.ref, first = o.ref; r;)
    {
        obj_home_bits[r >> 3] &= (u8) ~(1 << (r & 7));
        r = obj_refs[r].next_of_obj;
        if (r == first)
            break;
    }
    relink_object_tiles(&list);
    // Relinking may have changed the head, so it is read afresh. Only the reference on the home
    // tile gets its bit set.
    for (ObjRefID r = objs[id].ref, first = objs[id].ref; r;)
    {
        if (obj_refs[r].tile_x == tx && obj_refs[r].tile_y == ty)
            obj_home_bits[r >> 3] |= (u8)(1 << (r & 7));
        r = obj_refs[r].next_of_obj;
        if (r == first)
            break;
    }
}

// Links object and body both ways. The highest handle only grows here.
void SetBody(ObjID id, i32 handle)
{
    if (handle < 0 || handle >= OBJ_MAX_BODIES)
        return;
    objs[id].ph = (i8)handle;
    obj_body_table[handle] = id;
    if (handle > obj_highest_body)
        obj_highest_body = handle;
}
} // namespace

// Returns 0, or PLACE_NO_BODY for a bad or inactive id or when no body could be made. The player
// gets a body even if place_body is false; for others the speeds count only when place_body is set
// and the type has physics.
i32 move_object_to(ObjID id, const ObjLoc* loc, bool place_body, fix vx, fix vy, fix vz)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return PLACE_NO_BODY;
    const bool isPlayer = id == (ObjID)player->player_obj;
    if ((place_body && Props(id).physics_kind != 0) || isPlayer)
    {
        PhysState state;
        BuildState(id, *loc, vx, vy, vz, &state);
        if (!obj_has_body(objs[id]) || phys_row_of(objs[id].ph) < 0)
        {
            // Done before the location is stored, so a failure leaves the object where it was.
            const i32 h = tarvo::PhysicsDriver().CreateObjectBody(id, &state);
            if (h < 0 || h >= OBJ_MAX_BODIES)
                return PLACE_NO_BODY;
            SetBody(id, h);
        }
        else
            phys_set_state(objs[id].ph, &state);
    }
    // Must come before the three calls below, which read the location from the object.
    objs[id].loc = *loc;
    ApplyGravityZone(id);
    MoveTileMark(id);
    UpdateObjectTiles(id);
    // The view looking through this object has to be drawn again.
    if (tarvo::Render().CameraFollows(id))
        game_request_flags |= 8;
    return 0;
}

void relocate_object(ObjID id, const ObjLoc* loc)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return;
    objs[id].loc = *loc;
    ApplyGravityZone(id);
    MoveTileMark(id);
    UpdateObjectTiles(id);
}

// The result is not limited to a byte, so callers clamp it before storing it in z. With h = 3,
// floor 4 and size 48 it is (0x8000 + 0x8000) >> 10 = 64; render kind 1 adds no radius and gives
// 32.
i32 object_rest_height(ObjID id, i32 floor_height)
{
    const ObjCommonProps& p = Props(id);
    fix r = 0;
    if (p.render_kind != 1)
        r = p.rest_size ? (fix)(p.rest_size * 0x10000 / 96) : p.size ? SizeRadius(p) : 0x8000;
    const i32 h = HeightShift();
    return ((floor_height << 16 >> h) + r) >> (13 - h);
}

u8 object_rides_floor(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return 0;
    return (u8)(Props(id).flags & 0xFF);
}

ObjID fixture_target(ObjID fixture, i32 field)
{
    if (fixture <= 0 || fixture >= NUM_OBJECTS || !objs[fixture].active || objs[fixture].obj_class != 9 ||
        field < 0 || field > 1)
        return 0;
    const Class9Record* r = (const Class9Record*)obj_class_record(fixture);
    const ObjID target = r ? (ObjID)(r->d8[1 + field] & 0xFFFF) : 0;
    return target > 0 && target < NUM_OBJECTS ? target : 0;
}

ObjID create_object_at_tile(i32 triple, i32 tile)
{
    const ObjID id = create_object(triple);
    if (!id)
        return 0;
    const i32 column = Bound(tile & 0xFFFF, MAP_SIZE - 1), row = Bound((tile >> 16) & 0xFFFF, MAP_SIZE - 1);
    const ObjCommonProps& p = Props(id);
    const i32 h = HeightShift();
    const fix s = p.size ? SizeRadius(p) : 0x8000;
    // 128 of 256 puts the object in the middle of its tile.
    ObjLoc loc = {(u16)(column * 256 + 128), (u16)(row * 256 + 128), 0, 0, 0, 0};
    const i32 floor = level_tile(column, row)->floor & 0x1F;
    const i32 z = (s + (floor << 16 >> h)) >> (13 - h);
    loc.z = (u8)(z > 255 ? 255 : z);
    // A failed placement frees the new records, so the caller gets either a placed object or 0.
    if (move_object_to(id, &loc, (p.flags & PROP_FLAG_PLACE_BODY) != 0) != 0)
    {
        free_object_records(id);
        return 0;
    }
    if (!obj_has_body(objs[id]))
        settle_object_on_floor(id);
    else if (!level_map.cyberspace)
        settle_object_body(id);
    if (objs[id].obj_class == 14)
    {
        // Staggers the new critter's thinking (its think count) and leaves
        // it without a path-finding slot; the flag word and the carried item
        // stay as creation made them.
        CritterView c{(Class14Record*)obj_class_record(id)};
        c.think_count() = (i16)(crt_rand() % 15);
        c.path() = 0xFF;
        const i32 critter = class_type_index(obj_triple(objs[id]));
        const i32 n = critter >= 0 && critter < NUM_CRITTER_PROPS ? critter_props[critter].b51[0] : 0;
        // Picks a start frame from 0 to n - 3: n = 8 gives 0 to 5. The divisor is held at 1 or
        // more, so small or missing counts give frame 0.
        objs[id].frame = (u8)(crt_rand() % (n - 2 > 1 ? n - 2 : 1));
    }
    return id;
}

void settle_object_on_floor(ObjID id)
{
    ObjLoc loc = objs[id].loc;
    const MapTile* t = level_tile(loc.x >> 8, loc.y >> 8);
    if (!t)
        return;
    const i32 z = object_rest_height(id, t->floor & 0x1F);
    loc.z = (u8)(z > 255 ? 255 : z < 0 ? 0 : z);
    // Asks for no body, so only the player can get one here.
    move_object_to(id, &loc, false);
    if (obj_has_body(objs[id]))
        settle_object_body(id);
}

// Lets the physics settle the body, then copies its position back by reversing the scaling of
// BuildState. Heading and other location fields are kept, and the gravity zone is not looked at
// again.
void settle_object_body(ObjID id)
{
    const ObjRecord& o = objs[id];
    if (!obj_has_body(o) || phys_row_of(o.ph) < 0)
        return;
    phys_settle_body(o.ph);
    PhysState s;
    phys_get_state_generic(&s, phys_row_of(o.ph));
    ObjLoc loc = o.loc;
    loc.x = (u16)(s.pos[0] >> 8);
    loc.y = (u16)(s.pos[1] >> 8);
    const i32 z = s.pos[2] >> (13 - HeightShift());
    loc.z = (u8)(z > 255 ? 255 : z < 0 ? 0 : z);
    objs[id].loc = loc;
    UpdateObjectTiles(id);
}

void refresh_objects_in_tile(i32 column, i32 row, bool force)
{
    MapTile* t = level_tile(column, row);
    if (!t)
        return;
    // The ids are copied first, because moving an object relinks the very tile list being walked.
    // At most 32 are handled.
    ObjID found[32];
    i32 n = 0;
    for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS && n < 32; r = obj_refs[r].next_in_tile)
    {
        const ObjID id = obj_refs[r].obj;
        found[n++] = id;
        if (id > 0 && id < NUM_OBJECTS)
            obj_visit_bits[id >> 3] |= (u8)(1 << (id & 7));
    }
    for (i32 k = 0; k < n; k++)
    {
        const ObjID id = found[k];
        if (id <= 0 || id >= NUM_OBJECTS || id == (ObjID)player->player_obj || !Props(id).physics_kind)
            continue;
        const ObjLoc loc = objs[id].loc;
        // Unless forced, only objects more than 16 units above their resting height are placed
        // again. With a rest of 64, z = 90 is handled and z = 80 is left alone.
        if (!force && (i32)loc.z - object_rest_height(id, t->floor & 0x1F) <= 16)
            continue;
        if (!obj_has_body(objs[id]))
        {
            placing_refresh = true;
            move_object_to(id, &loc, true);
            placing_refresh = false;
        }
        else
        {
            PhysState s;
            // The speed is read and passed on because move_object_to would otherwise set it to its
            // default of zero.
            phys_get_state_generic(&s, phys_row_of(objs[id].ph));
            move_object_to(id, &loc, true, s.vel[0], s.vel[1], s.vel[2]);
            if (phys_row_of(objs[id].ph) >= 0)
                phys_awake[phys_row_of(objs[id].ph)] = 1;
        }
    }
}

// Handles the tile and its four side neighbours, not the diagonal ones. The visit bits are cleared
// once for the whole group, so they collect across all five calls.
void refresh_objects_around_tile(i32 column, i32 row, bool force)
{
    std::memset(obj_visit_bits, 0, sizeof obj_visit_bits);
    refresh_objects_in_tile(column - 1, row, force);
    refresh_objects_in_tile(column + 1, row, force);
    refresh_objects_in_tile(column, row - 1, force);
    refresh_objects_in_tile(column, row + 1, force);
    refresh_objects_in_tile(column, row, force);
}

i32 create_player_object(const ObjLoc* loc)
{
    const ObjID id = create_object(0x0E0006);
    if (!id)
        return PLACE_NO_BODY;
    // Must be set before the move: move_object_to and the body code recognise the player by this
    // id.
    player->player_obj = (u16)id;
    ObjLoc start = *loc;
    // Standing height over the floor under the location.
    if (const MapTile* t = level_tile(start.x >> 8, start.y >> 8))
    {
        const i32 h = HeightShift();
        // Stands half a unit (0x8000) above the floor: floor 4 with h = 3 gives z = 64.
        const i32 z = (((t->floor & 0x1F) << 16 >> h) + 0x8000) >> (13 - h);
        start.z = (u8)(z > 255 ? 255 : z);
    }
    if (move_object_to(id, &start, true) != 0)
        return PLACE_NO_BODY;
    // A new flyer takes the state's first angle as a pitch; moved again, its
    // body is turned by the heading only and flies level.
    if (level_map.cyberspace)
        move_object_to(id, &start, true);
    if (!level_map.cyberspace)
        settle_object_body(id);
    return 0;
}
