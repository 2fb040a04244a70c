// The demo package's polygon models (tools/demodata/data/resources.txt)
// drawn as the objects that use them: a model is solid from every side, so
// the software view shows it where its object stands, and a click there
// picks the object. The polygon filler draws clockwise polygons only; the
// game renderer culls by the same winding, so a face wound the other way
// is missing from both pictures and the click goes through to the wall.
#include "renderTestSupport.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/picking.h"
#include "tests/support/sourceText.h"
#include "tools/reswriter/itemAsm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const u8 kWall = 11;

// A "polyobj" line of the demo's resource list (one model resource each):
// its assembled program and the colours it sets.
struct DemoModel
{
    std::string program;
    std::set<i32> colours;
};

std::vector<DemoModel> DemoModels()
{
    std::vector<DemoModel> models;
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.compare(0, 8, "polyobj ") != 0)
            continue;
        const size_t open = line.find('"'), close = line.rfind('"');
        std::string text = line.substr(open + 1, close - open - 1), bytes, why;
        std::replace(text.begin(), text.end(), ';', '\n');
        EXPECT_TRUE(resw::AssemblePolyObj(text + "\n", bytes, why)) << line << ": " << why;
        DemoModel m{bytes, {}};
        std::istringstream words(text);
        std::string word;
        i32 colour = 0;
        while (words >> word)
            if (word == "set_color" && words >> colour)
                m.colours.insert(colour);
        models.push_back(m);
    }
    return models;
}

class DemoModelView : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        for (i32 size = 0; size < 4; size++)
        {
            GfxBitmap* b = texture_bitmap(1, size);
            std::memset(b->bits, kWall, (size_t)b->w * b->h);
        }
        for (i32 y = 2; y <= 20; y++)
            for (i32 x = 2; x <= 20; x++)
                level_tile(x, y)->textures = (u16)(1 | 3 << 6 | 2 << 11);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        render_context.view_radius = 18;
        render_context.options2 = 0x04;
        view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, 128, 96);
        view->detail = 3;
        saved = res_desc_table[2300];
        saved_limit = res_id_limit;
    }
    void TearDown() override
    {
        view_free(view);
        res_desc_table[2300] = saved;
        res_id_limit = saved_limit;
        RenderTest::TearDown();
    }
    // The program as the only item of the compound resource of model 0.
    void InstallModel(const std::string& program)
    {
        const i32 table = 12, end = table + (i32)program.size();
        const u16 count = 1;
        model.assign((size_t)end + 1, 0);
        std::memcpy(model.data(), &count, 2);
        std::memcpy(model.data() + 4, &table, 4);
        std::memcpy(model.data() + 8, &end, 4);
        std::memcpy(model.data() + table, program.data(), program.size());
        ResDesc& d = res_desc_table[2300];
        d = ResDesc();
        d.data = model.data();
        d.raw_size = d.size_in_memory = (i32)model.size();
        d.flags = RES_FLAG_COMPOUND;
        d.type = 15;
        d.file_slot = -1;
        d.file_offset = 16;
        res_id_limit = std::max<u16>(res_id_limit, 2300);
    }
    // The middle pixel of the view, drawn or picked, every tile visible.
    u8 Middle(u32 extra)
    {
        render_extra_flags = extra;
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_view(view);
        render_extra_flags = 0;
        return view->canvas.bm.bits[48 * view->canvas.bm.row + 64];
    }
    u16 Pick()
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        return pick_at_view_point(view, 64, 48, 0);
    }
    ViewRecord* view = nullptr;
    std::vector<u8> model;
    ResDesc saved;
    u16 saved_limit = 0;
};

// Each model in turn as model 0 of the game software of the demo level,
// half a tile up, seen from eight sides at its own height, one and a half
// tiles away, looking at it: the middle of the view shows it and picks it.
TEST_F(DemoModelView, EveryModelIsSolidFromEverySideAndPickedWhereDrawn)
{
    const auto models = DemoModels();
    ASSERT_FALSE(models.empty());
    const i32 triple = 0x060300;
    const i32 type = triple_type_index(triple);
    obj_common_props[type].render_kind = 0;
    const ObjID id = create_object(triple);
    ASSERT_GT(id, 0);
    objs[id].loc.z = 32;
    Place(id, 0x0A80, 0x0A80);
    obj_common_props[type].b12 = 0;
    for (size_t m = 0; m < models.size(); m++)
    {
        InstallModel(models[m].program);
        for (i32 side = 0; side < 8; side++)
        {
            SCOPED_TRACE(testing::Message() << "model " << m << ", seen from side " << side);
            const i32 heading = side * 0x2000;
            const double a = heading * 3.14159265358979 / 32768.0;
            camera.x = FX(10.5 - 1.5 * std::sin(a));
            camera.y = FX(10.5 - 1.5 * std::cos(a));
            camera.z = FX(0.5);
            camera.heading = heading;
            EXPECT_EQ(models[m].colours.count(Middle(0)), 1u) << "the model is not drawn in the middle";
            EXPECT_EQ(Pick(), (u16)id);
        }
    }
    remove_object(id);
}
} // namespace
