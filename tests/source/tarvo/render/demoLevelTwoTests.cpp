// The demo mission's level 2 drawn in software: a surveillance camera
// linked to a screen by the start (the screen shows what the camera's
// monitor view drew), a skylight and an animated wall panel.
#include "demoLevelSupport.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/objectDraw.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
const i32 kWest = 0xC000, kNorth = 0x8000;

class DemoLevelTwo : public RenderTest
{
protected:
    void TearDown() override
    {
        if (view)
            view_free(view);
        free_monitor_views();
        std::memset(surveillance_links, 0, sizeof surveillance_links);
        RenderTest::TearDown();
    }
    // Renders a view with every tile visible.
    static void Render(ViewRecord* v)
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_view(v);
    }
    static void RenderMonitors()
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_monitor_views();
    }
    static i32 Count(const GfxBitmap& b, u8 colour)
    {
        i32 n = 0;
        for (i32 y = 0; y < b.h; y++)
            for (i32 x = 0; x < b.w; x++)
                n += b.bits[y * b.row + x] == colour;
        return n;
    }
    void Build()
    {
        ASSERT_NO_FATAL_FAILURE(build_flat_demo_level(ZUL_DEMO_LEVEL2));
        camera.z = FX(0.5);
        view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, 128, 96);
        view->detail = 3;
    }
    ViewRecord* view = nullptr;
};

TEST_F(DemoLevelTwo, TheScreenOfLevelTwoShowsItsCamerasView)
{
    Build();
    ASSERT_GT(built_level_objects().size(), 5u);
    const ObjID camera_obj = built_level_objects()[4], screen = built_level_objects()[5];
    EXPECT_EQ(surveillance_links[0].camera, camera_obj);
    EXPECT_EQ(surveillance_links[0].monitor, screen);
    ASSERT_EQ(obj_triple(objs[screen]), 0x070206);
    // As the demo's properties draw it: a flat picture.
    obj_common_props[obj_type_index(objs[screen])].render_kind = 3;
    EXPECT_EQ(object_art_frame(screen, 3), 0xF8) << "a camera screen of link 0";

    // The viewer at the start, two tiles north of the screen, facing it.
    camera.x = FX(30.5);
    camera.y = FX(22.5);
    camera.heading = 0;
    create_monitor_views();
    monitor_requests = 0;
    std::memset(monitor_slot_of, 0, sizeof monitor_slot_of);
    Render(view);
    EXPECT_EQ(monitor_requests, 0x01) << "the screen asks for camera 0";
    RenderMonitors();
    EXPECT_EQ(monitor_slot_of[0], 1);
    GfxBitmap* shown = monitor_bitmap(0);
    ASSERT_NE(shown, nullptr);
    i32 drawn = 0;
    for (i32 k = 0; k < shown->w * shown->h; k++)
        drawn += shown->bits[k] != 0;
    EXPECT_GT(drawn, shown->w * shown->h / 2) << "the camera's view of the hall";
    // Marked, the monitor's picture appears on the screen in the view.
    std::memset(shown->bits, 0xAB, (size_t)shown->row * shown->h);
    Render(view);
    EXPECT_GT(Count(view->owner.bm, 0xAB), 200);
}
} // namespace

namespace
{
// With the demo's texture properties (texture 14 sky, texture 10 in
// animation group 1), the skylight over the east end shows no ceiling
// texture, and the west wall's panel steps from texture 10 to 11 with its
// group's frame.
TEST_F(DemoLevelTwo, TheSkylightAndTheAnimatedPanel)
{
    Build();
    EXPECT_EQ(level_texture_anims[1].frame_count, 2);
    EXPECT_EQ(level_texture_anims[1].period, 140);
    level_texture_props[10].b6[3] = 1;

    // From the hall's south-east corner, looking north at the skylight.
    camera.x = FX(36.5);
    camera.y = FX(28.5);
    camera.heading = kNorth;
    Render(view);
    EXPECT_GT(Count(view->owner.bm, 20 + 14), 50) << "the ceiling texture without its sky property";
    level_texture_props[14].b6[2] = 1;
    Render(view);
    EXPECT_EQ(Count(view->owner.bm, 20 + 14), 0) << "drawn as sky";

    // Facing the west wall's panel at (24, 22): frame 0 shows texture 10,
    // frame 1 texture 11.
    camera.x = FX(26.5);
    camera.y = FX(22.5);
    camera.heading = kWest;
    level_texture_anims[1].frame = 0;
    Render(view);
    const i32 panel = Count(view->owner.bm, 20 + 10);
    EXPECT_GT(panel, 50);
    level_texture_anims[1].frame = 1;
    Render(view);
    EXPECT_EQ(Count(view->owner.bm, 20 + 10), 0);
    EXPECT_EQ(Count(view->owner.bm, 20 + 11), panel);
}
} // namespace
