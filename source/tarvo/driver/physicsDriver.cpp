// Bodies of objects, the removal queue, the state conversions and the
// physics callbacks.
#include "source/tarvo/driver/physicsDriver.h"

#include <cstdlib>
#include <cstring>

#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/objects/damage.h"

// Ties game objects to physics bodies through two links that must agree: obj_body_table maps a
// handle to its object and objs[id].ph maps the object back to its handle. Creation picks a model
// kind, fills that kind's parameter block from the type's properties and sets both links. The
// physics then calls back with bare handles, which are turned into object ids before any game rule
// runs. Removal has two stages: queueing cuts the links at once, and the flush after the tick's
// steps frees the body itself.
i16 phys_removal_count;
i16 phys_removal_queue[PHYS_REMOVAL_CAPACITY];
// Game time not yet simulated, in 16.16 seconds. step_player_physics takes PHYS_STEP off it per
// run, so a rest shorter than one step carries over to the next tick.
fix phys_time_remainder;
// Indexed by object id, not by body handle. bind_tarvo_driver hands out a pointer to the first x
// as plain ints, so the field order and the 16-byte size must stay.
PhysMoveRecord phys_move_records[NUM_OBJECTS];
u16 phys_stuck_obj = PHYS_NO_STUCK_OBJ;
u8 phys_stuck_timer;
PhysState phys_template_state;
u8 level_gravity_mode;

namespace
{
const fix kGravity = 4 << 16;
const i32 kPlayerTriple = 0x0E0006;

i32 HeightShift()
{
    return level_height_shift();
}

bool ValidHandle(i32 h)
{
    return h >= 0 && h < PHYS_MAX_BODIES;
}

// Gives 0 for a handle out of range and also for one whose object has already been cut loose, so
// callers need only test the id.
ObjID Owner(i32 handle)
{
    return ValidHandle(handle) ? obj_body_table[handle] : 0;
}

// Id 0 means no object and must not match a player_obj that is itself 0.
bool IsPlayer(ObjID id)
{
    return id != 0 && id == (ObjID)player->player_obj;
}

const ObjCommonProps& PropsOf(i32 triple)
{
    return obj_common_props[triple_type_index(triple)];
}

fix BaseGravity()
{
    if (level_gravity_mode == 1)
        return kGravity / 3;
    return level_gravity_mode == 2 ? 0 : kGravity;
}

// The common properties that every model takes over its defaults.
void TypeMassRadius(const ObjCommonProps& p, fix* mass, fix* radius)
{
    // The stored mass counts in 24ths: 48 becomes 2.0. The product is formed in 64 bits because a
    // large mass times 65536 would not fit in 32.
    if (p.mass > 0)
        *mass = (fix)((i64)p.mass * 65536 / 24);
    // Size counts in 96ths of a tile, so 48 gives 0x8000, half a tile. A null radius is allowed
    // for the k4 block, which has no radius word.
    if (radius && p.size)
        *radius = (fix)(p.size * 0x10000 / 96);
}

void TypeSpringFriction(const ObjCommonProps& p, fix* spring, fix* friction)
{
    // Zero means the type sets no value, so the caller's default stays; a type cannot ask for a
    // spring or friction of exactly 0 this way.
    if (p.physics_a)
        *spring = (fix)p.physics_a << 16;
    if (p.physics_b)
        *friction = (fix)p.physics_b << 16;
}

// The first five words of a sphere's and a walker's block: the type's mass,
// radius, spring and friction (a type without them takes the defaults) and
// the gravity.
void FillMassAndGravity(i32 triple, fix gravity, fix out[5])
{
    fix mass = 0x10000, radius = 0x8000, spring = 15 << 16, friction = 5 << 16;
    const ObjCommonProps& p = PropsOf(triple);
    TypeMassRadius(p, &mass, &radius);
    TypeSpringFriction(p, &spring, &friction);
    out[0] = mass;
    out[1] = radius;
    out[2] = spring;
    out[3] = friction;
    out[4] = gravity;
}

// Turns a physics angle (16.16 radians, counted from the x axis) into a heading byte of 256 steps
// per circle that runs the other way from 0x40. 411775 is 2 pi in 16.16. Angle 0 gives 0x40; a
// quarter turn, 102944, gives turn 16384, then 0x40 after the shift, and so heading 0.
i32 HeadingByte(fix angle)
{
    const i64 turn = (i64)angle * 65536 / 411775;
    return (0x40 - (i32)((turn >> 8) & 0xFF)) & 0xFF;
}
} // namespace

i32 level_height_shift()
{
    // The height conversions shift by 13 minus this value, so 13 is the largest that keeps the
    // count from going negative.
    const i32 h = level_map.header[4] & 0x1F;
    return h > 13 ? 13 : h;
}

i32 object_model_kind(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return 0;
    // The player's kind depends on the level and not on its type's properties: flyer in
    // cyberspace, walker elsewhere.
    if (IsPlayer(id))
        return level_map.cyberspace ? 4 : 2;
    const i32 kind = obj_common_props[obj_type_index(objs[id])].physics_kind;
    return kind == 1 || kind == 2 || kind == 4 ? kind : 0;
}

namespace
{
// The physics driver as the world objects and the critters reach it.
class ObjectPhysicsDriverLocal : public ObjectPhysicsDriver
{
public:
    i32 ObjectCollision(ObjID a, ObjID b) override { return handle_object_collision(a, b); }
    i32 CreateObjectBody(ObjID id, const PhysState* state) override
    {
        return phys_create_object_body(id, state);
    }
    void SetObjectGravity(ObjID id, fix gravity) override { set_object_gravity(id, gravity); }
    void PushObject(ObjID id) override { push_object_forward(id); }
};

// Static because its address is handed to Install and has to stay valid afterwards.
ObjectPhysicsDriverLocal s_driver;
} // namespace

void physics_install_object_store_hooks()
{
    tarvo::Install(&s_driver);
}

i32 physics_init()
{
    PhysInitConfig cfg = {68 << 16, 0};
    phys_init(&cfg);
    std::memset(obj_body_table, 0, sizeof obj_body_table);
    obj_highest_body = -1;
    phys_collision_cb = &physics_collision_callback;
    phys_out_of_map_cb = &physics_out_of_map_callback;
    phys_sleep_cb = &queue_body_removal;
    std::memset(&phys_template_state, 0, sizeof phys_template_state);
    // Setting the count to 0 is enough to empty the queue; entries past the count are not read.
    phys_removal_count = 0;
    phys_time_remainder = 0;
    std::memset(phys_move_records, 0, sizeof phys_move_records);
    phys_stuck_obj = PHYS_NO_STUCK_OBJ;
    phys_stuck_timer = 0;
    // Lets FollowFlyerAngles accept the first angles it sees, however far they lie from the old
    // ones.
    view_take_next = 1;
    reset_player_physics();
    return 0;
}

void fill_body_params_k1(i32 triple, fix out[6])
{
    fix gravity = BaseGravity();
    if (level_map.cyberspace || triple == 0x070507)
        gravity = 0;
    if (TRIPLE_CLASS(triple) == 14)
    {
        const i32 c = class_type_index(triple);
        if (c >= 0 && c < NUM_CRITTER_PROPS && (critter_props[c].d46 & 1))
            gravity = 0;
    }
    FillMassAndGravity(triple, gravity, out);
    // Word 5 marks a body without gravity, whether the level, the type or the critter's property
    // bit took it away.
    out[5] = gravity == 0 ? 1 : 0;
}

void fill_body_params_k2(i32 triple, fix out[7])
{
    FillMassAndGravity(triple, level_map.cyberspace ? 0 : BaseGravity(), out);
    out[5] = 0xBD00;
    out[6] = level_map.cyberspace ? 2 : motion_hardware_mode == 1 ? 1 : 0;
}

// The k4 block is laid out differently: without a radius, each later word moves up one and gravity
// sits at index 3. set_object_gravity relies on this.
void fill_body_params_k4(i32 triple, fix out[4])
{
    fix mass = 0x10000, spring = 15 << 16, drag = 5 << 16;
    const ObjCommonProps& p = PropsOf(triple);
    TypeMassRadius(p, &mass, nullptr);
    TypeSpringFriction(p, &spring, &drag);
    out[0] = mass;
    out[1] = spring;
    out[2] = drag;
    out[3] = BaseGravity();
}

i32 phys_create_object_body(ObjID id, const PhysState* state)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return -1;
    // The player's block is always built from this fixed triple, whatever type its object record
    // carries.
    const i32 triple = IsPlayer(id) ? kPlayerTriple : obj_triple(objs[id]);
    i32 h = -1;
    switch (object_model_kind(id))
    {
        case 1:
        {
            fix in[6];
            fill_body_params_k1(triple, in);
            h = phys_create_body_k1(in, state);
            // Objects re-placed with their tile never test each other.
            const i32 row = phys_row_of(h);
            if (row >= 0 && placing_refresh)
                phys_params[row].w[5] = -0x10000;
            break;
        }
        case 2:
        {
            fix in[7];
            fill_body_params_k2(triple, in);
            h = phys_create_body_k2(in, state);
            break;
        }
        case 4:
        {
            fix in[4];
            fill_body_params_k4(triple, in);
            h = phys_create_body_k4(in, state);
            break;
        }
        default:
            return -1;
    }
    // A failed creation stores -1, so the object never keeps a stale handle.
    objs[id].ph = (i8)(ValidHandle(h) ? h : -1);
    if (!ValidHandle(h))
        return -1;
    obj_body_table[h] = id;
    // Only ever raised here; step_player_physics uses it as the upper end of its write-back loop.
    if (h > obj_highest_body)
        obj_highest_body = h;
    return h;
}

void get_physics_state(i32 handle, PhysState* out, ObjID id)
{
    // Cleared first, so a handle without a row yields zeros rather than leftovers.
    std::memset(out, 0, sizeof *out);
    const i32 kind = id ? object_model_kind(id) : 0;
    if (kind == 2)
        phys_get_state_k2(handle, out);
    else if (kind == 4)
        phys_get_state_k4(handle, out);
    else if (phys_row_of(handle) >= 0)
        phys_get_state_generic(out, phys_row_of(handle));
}

// Angles come out as 65536 steps per circle, with the heading turned round as in HeadingByte: 0
// radians gives 0x4000. For a sphere, out[4] and out[5] are left untouched, so the caller must not
// read them. Handle -1 writes nothing.
bool get_physics_state_fixang(i32 handle, fix out[6])
{
    if (handle == -1)
        return false;
    const ObjID id = Owner(handle);
    PhysState s;
    get_physics_state(handle, &s, id);
    out[0] = s.pos[0];
    out[1] = s.pos[1];
    out[2] = s.pos[2];
    out[3] = (fix)((0x4000 - (i64)s.pos[3] * 65536 / 411775) & 0xFFFF);
    if (object_model_kind(id) != 1)
    {
        out[4] = (fix)((-(i64)s.pos[4] * 65536 / 411775) & 0xFFFF);
        out[5] = (fix)(((i64)s.pos[5] * 65536 / 411775) & 0xFFFF);
    }
    return true;
}

// Leaves pitch and bank alone, so callers pass in a copy of the object's present location.
// Positions drop to 256ths of a tile: x at 2.5 tiles, 0x28000, becomes 0x280. With a height shift
// of 3, z 1.0 becomes 0x10000 >> 10 = 64.
void physics_state_to_location(const PhysState* s, ObjLoc* out)
{
    out->x = (u16)(s->pos[0] >> 8);
    out->y = (u16)(s->pos[1] >> 8);
    out->z = (u8)(s->pos[2] >> (13 - HeightShift()));
    out->heading = (u8)HeadingByte(s->pos[3]);
}

i32 set_object_gravity(ObjID id, fix gravity)
{
    if (id <= 0 || id >= NUM_OBJECTS || !obj_has_body(objs[id]))
        return 0;
    const i32 h = objs[id].ph;
    // Reading the whole block, changing one word and writing it back keeps the body's other
    // parameters. Eight words hold the largest of the three layouts.
    fix block[8] = {};
    switch (object_model_kind(id))
    {
        case 1:
            phys_get_params_k1(h, block);
            block[4] = gravity;
            phys_set_params_k1(h, block);
            return 0;
        case 2:
            phys_get_params_k2(h, block);
            block[4] = gravity;
            phys_set_params_k2(h, block);
            return 0;
        case 4:
            phys_get_params_k4(h, block);
            block[3] = gravity;
            phys_set_params_k4(h, block);
            return 0;
        default:
            return 4;
    }
}

fix object_phys_radius(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return 0x8000;
    const u8 size = obj_common_props[obj_type_index(objs[id])].size;
    // The same scale as TypeMassRadius, since 1024 * 2 / 3 is 65536 / 96; keep the two in step.
    return size ? (fix)(size * 1024 * 2 / 3) : 0x8000;
}

// Safe to call twice for one handle. The sleep callback reaches this while the physics is
// stepping, so the body only loses its owner here and stays in the physics until the flush.
void queue_body_for_removal(i32 handle)
{
    if (!ValidHandle(handle))
        return;
    for (i32 i = 0; i < phys_removal_count; i++)
        if (phys_removal_queue[i] == handle)
            return;
    // Entries are distinct valid handles and the capacity equals PHYS_MAX_BODIES, so there is room
    // for each of them.
    if (phys_removal_count < PHYS_REMOVAL_CAPACITY)
        phys_removal_queue[phys_removal_count++] = (i16)handle;
    const ObjID id = obj_body_table[handle];
    obj_body_table[handle] = 0;
    // The object is cleared only if it still points at this body; it may have been given another.
    if (id > 0 && id < NUM_OBJECTS && objs[id].ph == handle)
        objs[id].ph = -1;
}

void queue_body_removal(i32 handle)
{
    const ObjID id = Owner(handle);
    // The player's walker reports rest like any body but is never dropped.
    if (IsPlayer(id))
        return;
    if (id > 0 && id < NUM_OBJECTS)
    {
        // Types with this flag keep their body, and both links, while at rest.
        if (obj_common_props[obj_type_index(objs[id])].flags & PROP_FLAG_PLACE_BODY)
            return;
        if (obj_triple(objs[id]) == 0x030004)
        {
            Class3Record* r = (Class3Record*)obj_class_record(id);
            if (r && (r->b6 & 1))
            {
                // This one is unlinked from the physics but not queued, so the object keeps its
                // handle and the table its entry.
                r->b6 |= 4;
                phys_unlink_body(handle);
                return;
            }
        }
    }
    queue_body_for_removal(handle);
}

void flush_removed_physics_bodies()
{
    for (i32 i = 0; i < phys_removal_count; i++)
    {
        const i32 h = phys_removal_queue[i];
        // A body removed by other means since has no row any more, and its
        // handle may already belong to a new body.
        if (h >= 0 && phys_row_of(h) >= 0 && obj_body_table[h] == 0)
            phys_remove_body(h);
    }
    phys_removal_count = 0;
}

void physics_collision_callback(i32 ha, i32 hb, i32, i32, i32, const fix*)
{
    const ObjID a = Owner(ha), b = Owner(hb);
    // An object already waiting for destruction takes no further part, so one projectile cannot
    // act again in a later contact of the same tick.
    if ((a && destroyed_obj_queued(a)) || (b && destroyed_obj_queued(b)))
        return;
    handle_object_collision(a, b);
}

// Only a's type selects the reaction; b is passed along and may be 0 for no object. A pair where
// both should react therefore needs a call in each order.
i32 handle_object_collision(ObjID a, ObjID b)
{
    if (a <= 0 || a >= NUM_OBJECTS)
        return 0;
    const ObjRecord& o = objs[a];
    if (o.obj_class == 3)
        tarvo::ObjectsInterface().GrenadeCheckImpact(a);
    else if (o.obj_class == 2 && o.subclass == 1)
        projectile_collision(a, b);
    else if (obj_triple(o) == 0x070507 && IsPlayer(b))
    {
        // Energy is unsigned, so it is held at 0: 25 becomes 15, while 7 becomes 0 instead of
        // wrapping.
        player->energy = (u8)(player->energy > 10 ? player->energy - 10 : 0);
        play_sound_effect(14, 1, a, 0, 0);
        game_request_flags |= 0x1;
    }
    return 0;
}

void physics_out_of_map_callback(i32 handle)
{
    const i32 row = phys_row_of(handle);
    if (handle == -1 || row < 0)
        return;
    const fix x = phys_state[row][0].pos, y = phys_state[row][1].pos;
    const i32 w = level_map.header[0] > 0 ? level_map.header[0] : MAP_SIZE;
    const i32 h = level_map.header[1] > 0 ? level_map.header[1] : MAP_SIZE;
    // The object is only put on the destroyed list here, as this runs from inside the physics.
    if (x < 0 || y < 0 || (x >> 16) > w || (y >> 16) > h)
        if (const ObjID id = Owner(handle))
            append_destroyed_object(id);
}

void push_object_forward(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !obj_has_body(objs[id]))
        return;
    const i32 h = objs[id].ph;
    const i32 row = phys_row_of(h);
    if (row < 0)
        return;
    PhysState s;
    get_physics_state(h, &s, id);
    fix sine, cosine;
    // Dividing the radians by 2 pi leaves the fraction of a turn in the low 16 bits, the form
    // fix_sincos takes. This is the physics angle, so cosine goes to x and sine to y.
    fix_sincos((FixAngle)(fix_mul(s.pos[3], PHYS_INV_TWO_PI) & 0xFFFF), &sine, &cosine);
    // Sized like a combat ray's hit (the same impulse rule, the rays' half
    // step as the direction's length) with impact 10, the cap that rule
    // puts on a body of mass 1: a stun makes a critter stagger, it must not
    // throw it further than a shot would.
    const fix half_step = 1024 / 2;
    const fix dir[3] = {fix_mul(cosine, half_step), fix_mul(sine, half_step), 0};
    fix impact = 10 << 16;
    phys_give_impulse(row, dir, &impact);
}

// Puts the object back at its recorded location, which WriteBack has not yet overwritten when it
// calls this. The first push remembers the object and returns true; the next one for the same
// object forgets it and returns false, telling WriteBack to lift a critter or drop the body
// instead.
bool push_back_object(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return false;
    const ObjLoc stored = objs[id].loc;
    move_object_to(id, &stored, true);
    if (phys_stuck_obj == (u16)id)
    {
        phys_stuck_obj = PHYS_NO_STUCK_OBJ;
        return false;
    }
    // There is one slot: the player always takes it, other objects only when it is free.
    if (IsPlayer(id) || phys_stuck_obj == PHYS_NO_STUCK_OBJ)
        phys_stuck_obj = (u16)id;
    // Counted down once per live tick before the write-backs, so a repeat counts within the next
    // two ticks. Any such push restarts it, even one by an object that did not get the slot.
    phys_stuck_timer = 3;
    return true;
}

bool objects_within_range(ObjID a, ObjID b, fix range)
{
    if (a <= 0 || a >= NUM_OBJECTS || b <= 0 || b >= NUM_OBJECTS)
        return false;
    const ObjLoc &la = objs[a].loc, &lb = objs[b].loc;
    const fix r = object_phys_radius(b);
    // Negative when b is the higher one. The factor is a multiplication because the difference can
    // be negative.
    const fix dz = ((i32)la.z - (i32)lb.z) * (1 << (13 - HeightShift()));
    // Something a little above the body's centre is reached twice as far.
    if (r / 2 < -dz && -dz < r + 0x4000)
        range *= 2;
    const fix dx = std::abs((i32)la.x - (i32)lb.x) * 256, dy = std::abs((i32)la.y - (i32)lb.y) * 256;
    // The longer side plus half the shorter stands in for the root: 3 by 4 tiles gives 5.5 instead
    // of 5.
    const fix dist = dx > dy ? dx + dy / 2 : dy + dx / 2;
    // The height band uses the range after any doubling. With range 1.0 and radius 0.5, dz must
    // lie strictly between -1.5 and 1.5, or -2.0 and 2.0 once doubled.
    return dist < range && dz > -2 * r - range / 2 && dz < range / 2 + 2 * r;
}
