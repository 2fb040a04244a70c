// Shared set-up of the physics tests: a fresh table over the terrain double,
// recording callbacks and small builders of bodies.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "source/tarvo/physics/physics.h"
#include "tests/source/tarvo/physics/terrainDouble.h"

#define FX(v) ((fix)((v)*65536.0))

struct PhysEvents
{
    struct Collision
    {
        i32 a, b, strength;
    };
    std::vector<Collision> collisions;
    std::vector<i32> out_of_map;
    std::vector<i32> sleeps;
};

extern PhysEvents phys_events;

class PhysTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Bodies at rest unless a velocity is given.
    i32 sphere(fix x, fix y, fix z, fix radius = FX(0.5), fix mass = FX(1), fix gravity = FX(4));
    i32 walker(fix x, fix y, fix z, fix heading = 0, fix radius = FX(0.5), fix gravity = FX(4), i32 mode = 0);
    i32 flyer(fix x, fix y, fix z, fix heading = 0);
    void step(int count = 1);
    // Copies the committed state into the scratch so that a derivative
    // function can be called on its own.
    void prime(i32 row);
    fix* params(i32 handle) { return phys_params[phys_row_of(handle)].w; }
    PhysDof* dofs(i32 handle) { return phys_state[phys_row_of(handle)]; }
};
