// A clean world and render context for the 3D view tests: the 2D tables,
// the 3D library's point pool, an open room on the map and a player camera.
#pragma once
#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/render/frsetup.h"

class RenderTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        ASSERT_TRUE(lib3d_init());
        render_context_reset();
        view_pitch_copy = 0;
        MakeRoom(2, 2, 20, 20);
        camera = {};
        camera.x = FX(10.5);
        camera.y = FX(10.5);
        camera.z = FX(0.5);
        render_context.camera = &camera;
    }
    void TearDown() override
    {
        render_context.camera = nullptr;
        render_context_reset();
        view_pitch_copy = 0;
        WorldTest::TearDown();
    }
    CameraRecord camera;
};
