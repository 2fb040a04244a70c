// The demo mission's camera screen: level 2 links a surveillance camera to
// a screen by the start; drawn in software, the screen shows what the
// camera's monitor view drew.
#include "renderTestSupport.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/objectDraw.h"
#include "tools/levelwriter/levelWriter.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Under Wine the source tree is on drive Z:.
std::string Text(const char* path)
{
    std::ifstream in(path);
    if (!in)
        in.open(std::string("Z:") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoCameraScreen : public RenderTest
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
    ViewRecord* view = nullptr;
};

TEST_F(DemoCameraScreen, TheScreenOfLevelTwoShowsItsCamerasView)
{
    std::string why;
    const std::string level = Text(ZUL_DEMO_LEVEL2);
    ASSERT_FALSE(level.empty());
    ASSERT_TRUE(build_level(level, &why)) << why;
    ASSERT_GT(built_level_objects().size(), 5u);
    const ObjID camera_obj = built_level_objects()[4], screen = built_level_objects()[5];
    EXPECT_EQ(surveillance_links[0].camera, camera_obj);
    EXPECT_EQ(surveillance_links[0].monitor, screen);
    ASSERT_EQ(obj_triple(objs[screen]), 0x070206);
    // As the demo's properties draw it: a flat picture.
    obj_common_props[obj_type_index(objs[screen])].render_kind = 3;
    EXPECT_EQ(object_art_frame(screen, 3), 0xF8) << "a camera screen of link 0";
    for (i32 slot = 0; slot < 16; slot++)
        for (i32 size = 0; size < 4; size++)
            if (GfxBitmap* b = texture_bitmap(slot, size))
                std::memset(b->bits, 20 + slot, (size_t)b->w * b->h);
    std::memset(level_texture_props, 0, sizeof level_texture_props);
    render_context.view_radius = 18;
    render_context.options2 = 0x04;

    // The viewer at the start, two tiles north of the screen, facing it.
    camera.x = FX(30.5);
    camera.y = FX(22.5);
    camera.z = FX(0.5);
    camera.heading = 0;
    create_monitor_views();
    view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, 128, 96);
    view->detail = 3;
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
