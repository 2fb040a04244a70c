// The view cone from the view's four corner rays, and the screen-point ray
// through the corners the last main view saved.
#include <gtest/gtest.h>

#include "mapFixture.h"
#include "source/libraries/3d/lib3d.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewRay.h"
#include "source/tarvo/render/viewSetup.h"

namespace
{
struct ViewAngles
{
    ViewAngles(FixAngle pitch, FixAngle heading, FixAngle bank = 0)
    {
        for (int i = 0; i < 3; ++i)
            kept[i] = render_context.view_angles[i];
        render_context.view_angles[0] = pitch;
        render_context.view_angles[1] = heading;
        render_context.view_angles[2] = bank;
        // The 3D library's view as render_call_setup leaves it for the
        // default view shape (80 degrees across 268 x 108).
        lib3d_canvas_w = 268;
        lib3d_canvas_h = 108;
        lib3d_axis_swap = 0;
        lib3d_axis_mirror = 2;
        lib3d_zoom = lib3d_zoom_from_fov('X', (FixAngle)(80 * 65536 / 360), 268, 108);
        view_rotation(&lib3d_view_matrix);
        lib3d_finish_view_matrix();
    }
    ~ViewAngles()
    {
        for (int i = 0; i < 3; ++i)
            render_context.view_angles[i] = kept[i];
    }
    FixAngle kept[3];
};

void Sector(FixAngle pitch, FixAngle heading, FixAngle* centre, FixAngle* half)
{
    const ViewAngles a(pitch, heading);
    double rays[4][3];
    view_corner_rays(rays);
    view_cone_sector(rays, centre, half);
}
} // namespace

// Level, the sector is the view's own opening (80 degrees by default); the
// steeper the view looks up or down, the wider its corners spread round the
// viewer, until straight up or down they surround it.
TEST(ViewCone, TheSectorHoldsTheCornerRays)
{
    const FixAngle level_half = (FixAngle)(80 * 65536 / 720);
    FixAngle centre = 0, half = 0;
    Sector(0, 0x4000, &centre, &half);
    EXPECT_NEAR(centre, 0x4000, 2);
    // The 3D library's opening is fixed point: a few units of 65536 wide.
    EXPECT_NEAR(half, level_half, 8);
    for (const FixAngle pitch : {(FixAngle)0x3000, (FixAngle)0xD000})
    {
        Sector(pitch, 0x4000, &centre, &half);
        EXPECT_NEAR(centre, 0x4000, 2) << pitch;
        EXPECT_GT(half, level_half + 0x800) << pitch;
        EXPECT_LT(half, 0x8000) << pitch;
    }
    for (const FixAngle pitch : {(FixAngle)0x4000, (FixAngle)0xC000})
    {
        Sector(pitch, 0x4000, &centre, &half);
        EXPECT_EQ(half, 0x8000) << "straight " << pitch;
    }
}

// Looking straight down in an open room, the tiles round the viewer's feet
// are in the view (the bottom of the screen shows what lies behind); the
// level opening alone would leave them out.
TEST(ViewCone, LookingDownKeepsTheTilesAtTheViewsEdge)
{
    MakeRoom(5, 5, 40, 40);
    init_render_map();
    auto unseen = []
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0xFF; // as the last frame's drawing left them
    };
    unseen();
    ViewCone cone = {FX(20.5), FX(20.5), 0, 0, 12};
    Sector(0x4000, 0x4000, &cone.heading, &cone.half_fov);
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(18, 20)->bytes[TILE_VISIT], 0) << "behind the viewer";
    EXPECT_EQ(level_tile(20, 18)->bytes[TILE_VISIT], 0) << "to its side";
    const ViewCone level = {FX(20.5), FX(20.5), 0x4000, (FixAngle)(80 * 65536 / 720), 12};
    unseen();
    compute_view_visibility(level, 0, 1);
    EXPECT_NE(level_tile(18, 20)->bytes[TILE_VISIT], 0) << "the level opening misses it";
}

// Shots aim through the corners of the last main view: a monitor or side
// view drawn after it with another heading does not turn them.
TEST(ViewCone, TheScreenPointRayUsesTheSavedCorners)
{
    fix ray[3];
    {
        const ViewAngles east(0, 0x4000);
        double corners[4][3];
        view_corner_rays(corners);
        save_view_cone(corners);
    }
    const ViewAngles north(0, 0);
    ASSERT_TRUE(saved_view_point_ray(0x8000, 0x8000, ray));
    EXPECT_NEAR(ray[0], 0x10000, 4);
    EXPECT_NEAR(ray[1], 0, 4);
    ASSERT_TRUE(saved_view_point_ray(0, 0x8000, ray));
    EXPECT_GT(ray[1], 0) << "facing east, the left edge looks north";
    ASSERT_TRUE(saved_view_point_ray(0x8000, 0, ray));
    EXPECT_GT(ray[2], 0) << "the top edge looks up";
    forget_view_cone();
    ASSERT_TRUE(saved_view_point_ray(0x8000, 0x8000, ray));
    EXPECT_NEAR(ray[1], 0x10000, 4) << "without a saved cone, the current camera";
}

// The corners come from the 3D library's view planes: they point where the
// view's own corners look (right top, right bottom, left bottom, left top),
// which is the order the screen-point ray interpolates in.
TEST(ViewCone, TheCornersAreTheViewsCornerDirections)
{
    const FixAngle cameras[][3] = {{0, 0, 0},           {0, 0x4000, 0},      {0x2000, 0x1000, 0},
                                   {0xE000, 0xA000, 0}, {0x4000, 0x4000, 0}, {0x0800, 0x7000, 0x1000}};
    const fix uv[4][2] = {{0x10000, 0}, {0x10000, 0x10000}, {0, 0x10000}, {0, 0}};
    // The camera's rays measure the default view shape, as the 3D library
    // is set up here: no main view an earlier test left behind.
    ViewRecord* const kept = main_view;
    main_view = nullptr;
    for (const auto& cam : cameras)
    {
        const ViewAngles a(cam[0], cam[1], cam[2]);
        double rays[4][3];
        view_corner_rays(rays);
        for (int c = 0; c < 4; ++c)
        {
            fix want[3];
            if (!view_point_ray(uv[c][0], uv[c][1], want))
            {
                ADD_FAILURE() << "no ray at corner " << c;
                continue;
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rays[c][k] * 65536.0, want[k], 32)
                    << cam[0] << "/" << cam[1] << "/" << cam[2] << " corner " << c << " axis " << k;
        }
    }
    main_view = kept;
}
