// The terrain-collision query of the physics: a sphere at a 16.16 tile
// position is measured against the walls, inner faces, floors, ceilings and
// solid objects of every tile it may touch. The tile walker runs with the
// contact handlers installed; each contact goes into one of three
// accumulators (ceiling, floor, wall) that resolve into the push vectors
// the physics reads. In cyberspace the query also gives the tile's drift
// and seeds the cyberspace cells, a cellular automaton on the map.
//
// Usage:
//   install_contact_handlers();
//   phys_set_terrain_query(&check_terrain_collision);
#pragma once
#include "source/tarvo/physics/physTerrain.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/tileWalker.h"

#define MAX_CONTACTS 15

// Contact flags.
#define CONTACT_SIGN 0x01
#define CONTACT_AXIS_X 0x02
#define CONTACT_AXIS_Y 0x04
#define CONTACT_AXIS_Z 0x06
#define CONTACT_FLOOR 0x10
#define CONTACT_WALL 0x20
#define CONTACT_CEILING 0x30
#define CONTACT_TEXTURE 0x100
#define CONTACT_STEP 0x200
#define CONTACT_TRIANGLE 0x2000000
#define CONTACT_PLANE 0x30000000

// The surface being tested: a plane rectangle (0..width x 0..height in its
// own coordinates), a wall span, or one triangular half of a creased floor
// or ceiling (three corners (x, y) in tile fractions, the tested point the
// body's place in the tile).
struct ContactSurface
{
    fix width, height; // planes
    fix top, bottom;   // plane heights for the step test
    const WallSpan* span;
    const fix (*triangle)[2];
};

struct ContactRecord
{
    fix normal[3];
    fix weight;
    fix depth;
    u32 flags;
};

// The query's state while it runs.
struct TerrainQuery
{
    fix x, y, z, r;
    i32 body;
    fix top, bottom;
    fix fx, fy;   // the centre relative to the current tile's corner
    fix point[2]; // the point tested against the surface
    fix test_radius;
    ContactSurface surface;
    i32 contact_count;
    u32 flags;
    ContactRecord contacts[MAX_CONTACTS];
    ObjID hit_object; // the first object touched (queries without a body)
    ObjID excluded;   // never tested
};
extern TerrainQuery terrain_query;

void install_contact_handlers();
i32 check_terrain_collision(fix x, fix y, fix z, fix radius, i32 body, i32 mode, TerrainResult* out);
bool record_contact(u32 flags, fix weight, fix distance, const fix* normal);
fix penetration_test(u32 flags);
u32 classify_step(const ContactSurface& surface, u32 flags);
void test_object_collision(ObjID id);

// Cyberspace: the drift code of a tile (0 in real space) and the cells.
extern const u8 cyber_drift_table[30];
u32 cyberspace_drift(i32 x, i32 y);
void seed_cyberspace_cell(i32 x, i32 y);
void step_cyberspace_cells();
extern i32 cyber_last_seed_x, cyber_last_seed_y;
extern u32 cyber_last_touch;
