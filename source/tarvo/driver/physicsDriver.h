// The physics driver: gives objects their bodies, runs the physics with the
// fixed 0.03 s step as often as each game tick's time allows, writes the
// bodies' positions back into the objects, turns the physics callbacks into
// game events (hits, objects leaving the map, bodies coming to rest) and
// turns the player's movement bytes into walker or flyer controls.
//
// Usage:
//   physics_init();                         // start-up and every level read
//   phys_create_object_body(id, &state);    // through placement
//   step_player_physics();                  // once per game tick
#pragma once
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/objects.h"

#define PHYS_REMOVAL_CAPACITY PHYS_MAX_BODIES
#define PHYS_NO_STUCK_OBJ 0xFFFF

// One record per object slot: moved in this tick, moved in the previous
// one, and the last position written (16.16).
struct PhysMoveRecord
{
    u8 moved;
    u8 moved_before;
    fix x, y, z;
};

extern i16 phys_removal_count;
extern i16 phys_removal_queue[PHYS_REMOVAL_CAPACITY];
extern fix phys_time_remainder;
extern PhysMoveRecord phys_move_records[NUM_OBJECTS];
extern u16 phys_stuck_obj;
extern u8 phys_stuck_timer;
// The starting state placement copies for new bodies.
extern PhysState phys_template_state;
// The level's gravity mode: 1 a third of the normal gravity, 2 none.
extern u8 level_gravity_mode;
// The player's movement state kept beside the record: the lean byte
// (-100..100), the movement lock, the speed boost and the recentre flags of the eye pitch and the lean.
extern i8 player_lean;
extern u8 player_movement_lock;
extern i8 player_speed_boost;
extern u8 recentre_pitch, recentre_lean;
// Set at start and when the player's object is made: the cyberspace view
// takes the next angles it is given.
extern u8 view_take_next;
// Bit 0 and bit 1: the hazard flags of the player's tile.
extern u8 tile_hazard_flags;
// The jump hardware's energy use below a whole unit, carried to its next
// use (256ths of a unit).
extern i32 jump_energy_carry;

i32 physics_init();
// Gives the object a body of its type's model kind; the handle or -1.
i32 phys_create_object_body(ObjID id, const PhysState* state);
void fill_body_params_k1(i32 triple, fix out[6]);
void fill_body_params_k2(i32 triple, fix out[7]);
void fill_body_params_k4(i32 triple, fix out[4]);
void get_physics_state(i32 handle, PhysState* out, ObjID id);
bool get_physics_state_fixang(i32 handle, fix out[6]);
void physics_state_to_location(const PhysState* s, ObjLoc* out);
i32 set_object_gravity(ObjID id, fix gravity);
fix object_phys_radius(ObjID id);
void queue_body_removal(i32 handle);
void queue_body_for_removal(i32 handle);
void flush_removed_physics_bodies();
void physics_collision_callback(i32 ha, i32 hb, i32 strength, i32, i32, const fix pos[3]);
i32 handle_object_collision(ObjID a, ObjID b);
// Installs the driver's side of the world objects (ObjectPhysicsDriver).
void physics_install_object_store_hooks();
void physics_out_of_map_callback(i32 handle);
// Gives the object's body a push along its heading (the stagger of a
// stunned critter), applied once by its next derivative evaluation.
void push_object_forward(ObjID id);
// False on the second push of the same object in a row.
bool push_back_object(ObjID id);
void step_player_physics();
// The hazards of the player's tile, for the status passes.
void apply_player_tile_hazards();
// With the "persistent_freelook" setting off, a kept mouse look ends.
void sync_persistent_freelook();
// Forgets the player's last tile, zone and look smoothing (a new level).
void reset_player_physics();
void update_player_tile();
void cyberspace_touch_objects(ObjID id, ObjID skip1, ObjID skip2);
// The level's height shift, held to 0..13 so that a broken level cannot
// turn the height conversions into negative shifts.
i32 level_height_shift();
// The model kind of an object's body: 1 sphere, 2 walker, 4 flyer, 0 none.
i32 object_model_kind(ObjID id);
// The reach test of use, pick-up and the target panel: b lies within range
// (16.16 tiles, octagonal distance) of a and within the height band.
bool objects_within_range(ObjID a, ObjID b, fix range);
// Throws the object held at the cursor along the ray through the first
// screen point, its speed from the two points and the strength (0 drops
// it); a grenade gets its expiry event.
extern u8 grenade_expire_sequence;
i32 throw_held_object(i32 x1, i32 y1, i32 x2, i32 y2, fix strength);
