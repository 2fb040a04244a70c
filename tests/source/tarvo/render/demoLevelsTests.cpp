// The demo mission's levels drawn in software from places a player walks:
// looking round, the rooms show everywhere, walls as walls and openings as
// what lies beyond them, with no background left between. The doors stand
// closed in their doorways, drawn as the demo draws them (flat pictures);
// what lies past the view's radius is background, so no line of sight over
// a door may reach that far.
#include "demoLevelSupport.h"

#include <cstring>
#include <string>

#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"

namespace
{
using DemoLevels = RenderTest;

TEST_F(DemoLevels, LookingRoundInEachRoomNoBackgroundShows)
{
    const i32 w = 64, h = 40;
    // The start of each level and places in its other room (level 1's east
    // room, near its doorway and across the room from it; level 2's hall by
    // the lift).
    struct Place
    {
        const char* file;
        f32 x, y;
    };
    for (const Place p : {Place{ZUL_DEMO_LEVEL1, 30.5f, 22.5f}, Place{ZUL_DEMO_LEVEL1, 38.5f, 25.5f},
                          Place{ZUL_DEMO_LEVEL1, 42.5f, 16.5f}, Place{ZUL_DEMO_LEVEL2, 30.5f, 22.5f},
                          Place{ZUL_DEMO_LEVEL2, 36.5f, 26.5f}})
    {
        const char* file = p.file;
        SCOPED_TRACE(std::string(file) + " at " + std::to_string(p.x) + ", " + std::to_string(p.y));
        ASSERT_NO_FATAL_FAILURE(build_flat_demo_level(file));
        obj_common_props[triple_type_index(0x0A0000)].render_kind = 8;
        ViewRecord* view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, w, h);
        view->detail = 3;
        camera.x = (fix)(p.x * 65536);
        camera.y = (fix)(p.y * 65536);
        camera.z = FX(0.6);
        for (i32 k = 0; k < 16; k++)
        {
            camera.heading = (FixAngle)(k * 0x1000);
            render_view(view);
            std::string pic;
            i32 background = 0;
            for (i32 y = 0; y < h; y++)
            {
                for (i32 x = 0; x < w; x++)
                {
                    const u8 v = view->owner.bm.bits[y * view->owner.bm.row + x];
                    background += v == 0;
                    pic += v == 0 ? '.' : (char)('A' + (v - 20) % 26);
                }
                pic += '\n';
            }
            // At most a stray pixel where polygon edges meet; a wall left
            // out of the picture is tens.
            EXPECT_LE(background, 3) << "heading " << std::hex << camera.heading << "\n" << pic;
        }
        view_free(view);
    }
}
} // namespace
