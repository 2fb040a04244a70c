// The classic physics: one static table of at most 96 bodies (spheres for
// items and projectiles, walkers for the player and critters, the flyer for
// cyberspace), a fixed-step integrator in 16.16 fixed point, body contacts
// through a coarse occupancy grid and the ray cast for shots and sight
// lines. The physics driver creates bodies, installs the callbacks and calls
// phys_run_step with 0.03 s as often as each tick's game time allows. The
// level is seen only through the terrain query (phys_terrain_query).
//
// Usage:
//   PhysInitConfig cfg = {68 << 16, 0};
//   phys_init(&cfg);
//   fix sphere[6] = {mass, radius, spring, friction, gravity, 0};
//   PhysState s = {};  s.pos[0] = ...;
//   i32 h = phys_create_body_k1(sphere, &s);
//   fix dt = PHYS_STEP;  phys_run_step(&dt);
//
// Everything runs on the game thread; nothing allocates. Bodies are named by
// handle (0..95, stable for a body's life); rows move when bodies go.
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/physics/physTerrain.h"

#define PHYS_MAX_BODIES 96
#define PHYS_MAX_DOF 7
#define PHYS_NONE ((fix)(-9999 * 65536))
#define PHYS_TAG_SPHERE (3 << 16)
#define PHYS_TAG_QUIET (4 << 16)
#define PHYS_TAG_WALKER (5 << 16)
#define PHYS_TAG_FLYER (7 << 16)
#define PHYS_TWO_PI 411774
#define PHYS_INV_TWO_PI 0x28BE
#define PHYS_GRID_SIZE 100
#define PHYS_NO_PARTNER ((fix)0xFFFF0000)
#define PHYS_STEP 0x7AE

// Parameter words shared by the models.
enum
{
    PHYS_W_MODE = 10,
    PHYS_W_CONTACT = 14,
    PHYS_W_SIDE_LEAN = 15,
    PHYS_W_TURN = 16,
    PHYS_W_VERTICAL = 17,
    PHYS_W_DRIVE_X = 18,
    PHYS_W_DRIVE_Y = 19,
    PHYS_W_CONST = 20, // 20..29, the model constants
    PHYS_W_TAG = 30,
    PHYS_W_RADIUS = 31,
    PHYS_W_IMPULSE = 32, // 32..34
    PHYS_W_IMPULSE_FLAG = 35,
    PHYS_W_RAY_INV_MASS = 36,
    PHYS_W_PARTNER = 37,
    PHYS_W_REMOVE = 38,
    PHYS_PARAM_WORDS = 40
};

struct PhysDof
{
    fix pos;
    fix vel;
    fix acc;
};

struct PhysBodyParams
{
    fix w[PHYS_PARAM_WORDS];
};

// x, y, z and three angles, then their six velocities.
struct PhysState
{
    fix pos[6];
    fix vel[6];
};

struct PhysInitConfig
{
    fix world_size;
    i32 first_handle;
};

typedef void (*PhysDerivFn)(i32 row);
typedef void (*PhysCollisionCb)(i32 handle_a, i32 handle_b, i32 strength, i32, i32, const fix pos_a[3]);
typedef void (*PhysHandleCb)(i32 handle);

extern PhysDof phys_state[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern PhysDof phys_scratch[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern PhysBodyParams phys_params[PHYS_MAX_BODIES];
extern PhysDerivFn phys_deriv_fn[PHYS_MAX_BODIES];
extern fix phys_k1[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern fix phys_k2[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern fix phys_k3[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern fix phys_k4[PHYS_MAX_BODIES][PHYS_MAX_DOF];
extern u8 phys_rk4_flag[PHYS_MAX_BODIES];
extern u8 phys_awake[PHYS_MAX_BODIES];
extern u8 phys_pending_wake[PHYS_MAX_BODIES];
extern i32 phys_row_handle[PHYS_MAX_BODIES];
extern i32 phys_handle_row[PHYS_MAX_BODIES];
extern u32 phys_grid[PHYS_GRID_SIZE * PHYS_GRID_SIZE];
extern fix phys_grid_scale;
extern i32 phys_first_handle;
extern fix phys_sleep_threshold;
extern i32 phys_in_step;
extern i32 phys_defer_wake;
extern i32 phys_query_mode;
extern i32 phys_climbing;
extern TerrainResult phys_terrain;
extern fix phys_flyer_view[9];
extern PhysCollisionCb phys_collision_cb;
extern PhysHandleCb phys_out_of_map_cb;
extern PhysHandleCb phys_sleep_cb;

// Body table and step.
void phys_init(const PhysInitConfig* config);
void phys_remove_body(i32 handle);
void phys_get_state_generic(PhysState* out, i32 row);
void phys_set_state(i32 handle, const PhysState* state);
void phys_link_bodies(i32 a, i32 b);
void phys_unlink_body(i32 handle);
i32 phys_settle_body(i32 handle);
void phys_run_step(const fix* dt);
i32 phys_delete_row(i32 row);
void phys_move_row_to_end(i32 row);
void phys_step_body(const fix* dt, i32 row);
void phys_collide_bodies(i32 row, fix* cx, fix* cy, fix* cz);
i32 phys_sphere_contact(i32 a, i32 b, const fix* ra, const fix* rb, const fix pa[3], const fix pb[3], fix* ox,
                        fix* oy, fix* oz);
i32 phys_terrain_probe(const fix* x, const fix* y, const fix* z, const fix* radius, i32 handle);
void phys_grid_mark(i32 row, PhysDof (*table)[PHYS_MAX_DOF]);
void phys_grid_unmark(i32 row, PhysDof (*table)[PHYS_MAX_DOF]);
// The grid word of the cell holding a point; cells off the grid are empty.
u32 phys_grid_cell_word(fix x, fix y);
// Row of a handle, or -1 when the handle is out of range or has no body.
i32 phys_row_of(i32 handle);
// Number of degrees of freedom in use by a row (up to its terminator).
i32 phys_dof_count(i32 row);

// Body models. Input blocks: sphere {mass, radius, spring factor, friction
// factor, gravity, int float flag}; walker {mass, radius, spring factor,
// friction factor, gravity, standing height, int mode}; flyer {mass, spring
// factor, drag, unused}.
i32 phys_create_body_k1(const fix* in, const PhysState* state);
i32 phys_create_body_k2(const fix* in, const PhysState* state);
i32 phys_create_body_k4(const fix* in, const PhysState* state);
void phys_get_params_k1(i32 handle, fix* out);
void phys_set_params_k1(i32 handle, const fix* in);
void phys_get_params_k2(i32 handle, fix* out);
void phys_set_params_k2(i32 handle, const fix* in);
void phys_get_params_k4(i32 handle, fix* out);
void phys_set_params_k4(i32 handle, const fix* in);
void phys_control_walker(i32 handle, fix forward, fix turn, fix side, fix side_lean, fix vertical,
                         i32 posture_lean);
void phys_control_walker_row(i32 row, const fix* forward, const fix* turn, const fix* side,
                             const fix* side_lean, const fix* vertical, const i32* posture_lean);
void phys_steer_sphere(i32 row, const fix* target_heading, const fix* target_speed, const fix* side_speed,
                       const fix* gain, fix* off_target, const fix* speed_factor);
void phys_get_state_k2(i32 handle, PhysState* out);
void phys_get_state_k4(i32 handle, PhysState* out);
void phys_deriv_sphere(i32 row);
void phys_deriv_walker(i32 row);
void phys_deriv_flyer(i32 row);
// The head centre of a walker row from the given table (committed or scratch).
void phys_walker_head_point(i32 row, PhysDof (*table)[PHYS_MAX_DOF], fix out[3]);

// Ray cast: start, dir (three words each, in and out), then the 16.16
// values by pointer, the row never hit and the handle taking the recoil.
i32 phys_cast_ray(fix* start, fix* dir, const fix* recoil, fix* impact, const fix* step, fix* range,
                  i32 skip_row, i32 shooter);
// The push a ray's hit gives: the row's pending impulse becomes
// dir * (w * 200 * w * impact), w its inverse mass, with impact capped at
// 10 / w^2 (written back) for light bodies; applied once by the row's next
// derivative evaluation. A sleeping body wakes (or is marked pending when
// phys_defer_wake is set).
void phys_give_impulse(i32 row, const fix dir[3], fix* impact);
