#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tools/propwriter/propWriter.h"
#include <algorithm>
#include <map>
#include <vector>
#include "tests/support/tarvoTables.h"

namespace
{
std::map<std::pair<i32, i32>, u32> g_entries;
std::vector<std::string> g_steps;

std::string Texture(i32 side, u8 colour)
{
    return write_bitmap_item(side, side, std::vector<u8>((size_t)side * side, colour));
}

// The texture properties file: every texture's row.
struct TextpropFile : ObjectShellNone
{
    i32 ReadDataFile(const char* item, u8* buffer, i32 capacity) override
    {
        std::vector<TextureProps> props(NUM_TEXTURE_PROPS);
        for (i32 i = 0; i < NUM_TEXTURE_PROPS; i++)
            props[i] = {(u8)i, (u8)(i + 1), 10, 0, {}};
        const std::vector<u8> file = write_textprop(props.data());
        if (std::string(item) != "textprop")
            return -1;
        if (buffer)
            std::memcpy(buffer, file.data(), std::min((size_t)capacity, file.size()));
        return (i32)file.size();
    }
};

// The atlas's entries and upload, as the renderer gets them.
struct AtlasSteps : ObjectRenderNone
{
    void AtlasSetTextureEntry(i32 slot, i32 size, u32 ref) override { g_entries[{slot, size}] = ref; }
    void AtlasUpload() override { g_steps.push_back("upload"); }
};

class LevelTextures : public ResFiles
{
protected:
    TextpropFile textprop;
    AtlasSteps atlas;
    void SetUp() override
    {
        ResFiles::SetUp();
        UninstallObjectSeams();
        g_entries.clear();
        g_steps.clear();
        tarvo::Install(&atlas);
        tarvo::Install(&textprop);
        // Textures 0..3 in every size (colour 10 + id, the 32 and 16 pixel
        // copies 100 + id); texture 2's 128 x 128 copy has the wrong size.
        resw::Writer w;
        for (i32 t = 0; t < 4; t++)
        {
            w.AddCompound((u16)(1000 + t), 2, {t == 2 ? Texture(64, 1) : Texture(128, (u8)(10 + t))});
            w.AddCompound((u16)(707 + t), 2, {Texture(64, (u8)(10 + t))});
        }
        std::vector<std::string> mid, small;
        for (i32 t = 0; t < 4; t++)
        {
            mid.push_back(Texture(32, (u8)(100 + t)));
            small.push_back(Texture(16, (u8)(100 + t)));
        }
        w.AddCompound(77, 2, mid);
        w.AddCompound(76, 2, small);
        dir.Write("base/texture.res", w.Bytes());
        EXPECT_GE(ResOpenResFile("texture.res", RES_OPEN_READ, true, false), 0);
    }
    void TearDown() override
    {
        UninstallObjectSeams();
        level_textures_large = true;
        ResFiles::TearDown();
    }
};

TEST_F(LevelTextures, SlotsGetTheirPixelsAtlasEntriesAndProperties)
{
    std::memset(level_texture_list, 0, sizeof level_texture_list);
    level_texture_list[0] = 1;
    level_texture_list[1] = 9; // no 64 x 64 resource: texture 0's pixels
    level_texture_list[2] = 2; // a wrong-size 128 x 128 copy
    load_level_textures();

    EXPECT_EQ(texture_bitmap(0, 0)->bits[0], 11);
    EXPECT_EQ(texture_bitmap(0, 0)->bits[128 * 128 - 1], 11);
    EXPECT_EQ(texture_bitmap(0, 1)->bits[64 * 64 - 1], 11);
    EXPECT_EQ(texture_bitmap(0, 2)->bits[0], 101);
    EXPECT_EQ(texture_bitmap(0, 3)->w, 16);
    EXPECT_EQ(texture_bitmap(0, 3)->bits[255], 101);
    EXPECT_EQ(texture_bitmap(1, 1)->bits[0], 10);
    EXPECT_EQ(texture_bitmap(1, 3)->bits[0], 100);
    // The listed id still decides the atlas entries and the properties.
    EXPECT_EQ(g_entries[std::make_pair(1, 1)], (u32)(707 + 9) << 16);
    EXPECT_EQ(g_entries[std::make_pair(1, 2)], RES_REF(77, 9));
    EXPECT_EQ(level_texture_props[1].b1, 10);
    EXPECT_EQ(level_texture_props[0].b1, 2);
    // The refused size: texture 0 stands in, with a warning.
    EXPECT_EQ(texture_bitmap(2, 0)->bits[0], 10);
    EXPECT_EQ(texture_bitmap(2, 1)->bits[0], 10);
    EXPECT_TRUE(Warned("Level texture 2: size 0 is 64x64, 128x128 expected"));
    EXPECT_EQ(g_steps, (std::vector<std::string>{"upload"}));
    EXPECT_EQ(texture_props, nullptr);

    // Without the large set, size 0 is served from the 64 x 64 copy.
    level_textures_large = false;
    EXPECT_EQ(texture_bitmap(0, 0)->w, 64);
}
} // namespace
