// The view cone from the view's four corner rays, and the screen-point ray
// through the corners the last main view saved.
#include <gtest/gtest.h>

#include "mapFixture.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewRay.h"

namespace
{
struct ViewAngles
{
    ViewAngles(FixAngle pitch, FixAngle heading)
    {
        for (int i = 0; i < 3; ++i)
            kept[i] = render_context.view_angles[i];
        render_context.view_angles[0] = pitch;
        render_context.view_angles[1] = heading;
        render_context.view_angles[2] = 0;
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
    view_corner_rays(nullptr, rays);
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
    EXPECT_NEAR(half, level_half, 2);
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
        save_view_cone(nullptr);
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
