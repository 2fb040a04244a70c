// The demo mission's levels drawn in software from the player's start:
// looking round, the rooms show everywhere, walls as walls and openings as
// what lies beyond them, with no background left between.
#include "renderTestSupport.h"
#include "source/tarvo/objects/levelTextures.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

#include <cstring>
#include <string>

namespace
{
using zultest::SourceTreeText;
using DemoLevels = RenderTest;

TEST_F(DemoLevels, LookingRoundFromTheStartNoBackgroundShows)
{
    const i32 w = 64, h = 40;
    for (const char* file : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        SCOPED_TRACE(file);
        std::string why;
        const std::string level = SourceTreeText(file);
        ASSERT_FALSE(level.empty());
        ASSERT_TRUE(build_level(level, &why)) << why;
        // Texture slot s in colour 20 + s: 0 is the background only.
        for (i32 slot = 0; slot < 16; slot++)
            for (i32 size = 0; size < 4; size++)
                if (GfxBitmap* b = texture_bitmap(slot, size))
                    std::memset(b->bits, 20 + slot, (size_t)b->w * b->h);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        render_context.view_radius = 18;
        render_context.options2 = 0x04;
        ViewRecord* view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, w, h);
        view->detail = 3;
        camera.x = FX(30.5);
        camera.y = FX(22.5);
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
            EXPECT_EQ(background, 0) << "heading " << std::hex << camera.heading << "\n" << pic;
        }
        view_free(view);
    }
}
} // namespace
