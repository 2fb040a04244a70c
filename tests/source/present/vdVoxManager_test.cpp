// Voxel objects on the recording back end: keys, the cube vertices and
// indices of coloured pixels, refused bitmap pairs, records that outlive a
// mission's keys, and 32-bit indices for large objects.
#include <gtest/gtest.h>

#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdVoxManager.h"
#include "source/libraries/2d/gfx.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "tests/support/hostTables.h"
#include <optional>

namespace
{
// Lets the resource fixture be a plain member of Voxels: TestBody is defined so that the type can
// be instantiated, and the using lines make the names callable from outside. The test framework
// does not run this object, so Voxels calls its SetUp and TearDown by hand.
struct Resources : ResFiles
{
    void TestBody() override {}
    using ResFiles::SetUp;
    using ResFiles::TearDown;
    using ResFiles::Warned;
};

// bm.bits points into pixels, so the two must stay together and pixels must not be reallocated
// without setting bits again.
struct Art
{
    std::vector<u8> pixels;
    GfxBitmap bm = {};
};
std::vector<Art> g_art;

class Voxels : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        res.SetUp();
        m_hooks.emplace();
        struct ArtView : vdClassicViewNone
        {
            const GfxBitmap* ClassicObjectArt(i32 i) override
            {
                // Slots 0 to 15 give a bitmap even if SetArt never filled them, in which case it
                // is all zero; other numbers give null.
                return i >= 0 && i < (i32)g_art.size() ? (const GfxBitmap*)&g_art[i].bm : nullptr;
            }
        };
        static ArtView view;
        vd::Install(&view);
        g_art.clear();
        g_art.resize(16);
        vd::cVoxManager->Reset();
    }
    void TearDown() override
    {
        // The manager outlives the fixture, so its records are emptied while the renderer, the
        // resources and the installed view are still up.
        vd::cVoxManager->Reset();
        vd::cSceneCluster->drawers = {};
        m_hooks.reset();
        res.TearDown();
        RendererTest::TearDown();
    }
    // An 8-bit bitmap with a padded row; pixels given row by row.
    static void SetArt(int i, int w, int h, const std::vector<u8>& px, u8 type = GFX_BMT_FLAT8)
    {
        // Padding of 0xEE makes a wrong stride show up as coloured pixels. With w = 3 a row is 6
        // bytes, so pixel (1, 1) is byte 7; a reader stepping by w would take byte 4, which is
        // padding. bits is set after assign, which may move the storage.
        Art& a = g_art[i];
        const int row = w + 3;
        a.pixels.assign((size_t)row * h, 0xEE);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                a.pixels[(size_t)y * row + x] = px[(size_t)y * w + x];
        a.bm = {};
        a.bm.bits = a.pixels.data();
        a.bm.type = type;
        a.bm.w = (i16)w;
        a.bm.h = (i16)h;
        a.bm.row = (u16)row;
    }
    Resources res;
    std::optional<HostTablesSaver> m_hooks;
};

TEST_F(Voxels, KeysCubesAndRefusedPairs)
{
    // AddKey takes the number of the depth art, and the key is one less, the number of the colour
    // art. It returns the record number, counting from 0. The art itself is not needed until
    // LoadAll, so it is filled in afterwards.
    EXPECT_EQ(vd::cVoxManager->AddKey(10), 0); // key 9: art 9 colours, 10 depths
    EXPECT_EQ(vd::cVoxManager->AddKey(3), 1);  // key 2: nothing coloured
    EXPECT_EQ(vd::cVoxManager->AddKey(5), 2);  // key 4: sizes differ
    EXPECT_EQ(vd::cVoxManager->AddKey(7), 3);  // key 6: depth run-length
    SetArt(9, 3, 3, {0, 0, 0, 0, 5, 0, 0, 0, 0});
    SetArt(10, 3, 3, {0, 0, 0, 0, 40, 0, 0, 0, 0});
    SetArt(2, 2, 1, {0, 0});
    SetArt(3, 2, 1, {0, 0});
    SetArt(4, 2, 2, {1, 1, 1, 1});
    SetArt(5, 2, 1, {1, 1});
    SetArt(6, 1, 1, {1});
    SetArt(7, 1, 1, {1}, GFX_BMT_RLE8);
    vd::cVoxManager->LoadAll(zulTag_Mission);
    vdTarvoVoxImp* v = vd::cVoxManager->Object(0);
    ASSERT_EQ(vd::cVoxManager->FindVox(9), v);
    // One coloured pixel makes one cube: 24 vertices in three groups of 8, one group an axis, and
    // 36 indices for 12 triangles.
    ASSERT_EQ(v->Vertices().size(), 24u);
    ASSERT_EQ(v->Indices().size(), 36u);
    for (size_t k = 0; k < 24; k++)
    {
        // The pixel is the middle of a 3 x 3 bitmap, hence x and y of 0, and z is its depth, 40.
        // All 24 vertices carry this same position; the cube's extent is not in it.
        EXPECT_EQ(v->Vertices()[k].x, 0.f);
        EXPECT_EQ(v->Vertices()[k].y, 0.f);
        EXPECT_EQ(v->Vertices()[k].z, 40.f);
        EXPECT_EQ(v->Vertices()[k].colour, 5);
        // The integer division comes first, so the groups give 0, 512 and 1024.
        EXPECT_EQ(v->Vertices()[k].faceAxis, (i32)(k / 8) * 512);
    }
    EXPECT_EQ(v->Vertices()[9].corner, 4);
    // The third group, vertices 16 to 23, as two opposite faces of two triangles: 16, 17, 21, 20
    // and 18, 19, 23, 22.
    EXPECT_EQ(std::vector<u32>(v->Indices().begin() + 24, v->Indices().end()),
              (std::vector<u32>{16, 17, 21, 16, 21, 20, 22, 18, 19, 23, 22, 19}));
    EXPECT_TRUE(vd::cVoxManager->Object(1)->Vertices().empty());
    EXPECT_TRUE(vd::cVoxManager->Object(2)->Vertices().empty());
    EXPECT_TRUE(vd::cVoxManager->Object(3)->Vertices().empty());
    EXPECT_TRUE(res.Warned("Voxel object 2"));
    EXPECT_TRUE(res.Warned("Voxel object 3"));
    // An object without coloured pixels is empty but valid, so unlike the refused pairs it gives
    // no warning.
    EXPECT_FALSE(res.Warned("Voxel object 1"));
    EXPECT_EQ(vd::cVoxManager->FindVox(11), nullptr);

    // The next mission has one key: the records stay, emptied past it.
    vd::cVoxManager->ClearKeys();
    // Numbering starts again, so key 4 now takes record 0, which held key 9 before. Its two
    // bitmaps match this time and give one cube.
    vd::cVoxManager->AddKey(5);
    SetArt(4, 1, 1, {1});
    SetArt(5, 1, 1, {1});
    vd::cVoxManager->LoadAll(zulTag_Mission);
    vd::cVoxManager->UploadAll();
    EXPECT_EQ(vd::cVoxManager->FindVox(9), nullptr);
    EXPECT_EQ(vd::cVoxManager->Object(0)->Vertices().size(), 24u);
    EXPECT_NE(vd::cVoxManager->Object(0)->VertexBuffer(), nullptr);
    EXPECT_TRUE(vd::cVoxManager->Object(1)->Vertices().empty());
    EXPECT_EQ(vd::cVoxManager->Object(1)->VertexBuffer(), nullptr);
    EXPECT_NE(vd::cSceneCluster->drawers.drawVoxel, nullptr);
}

TEST_F(Voxels, LargeObjectsTakeThirtyTwoBitIndices)
{
    vd::cVoxManager->AddKey(1);
    // The smallest width that needs wide indices: 2731 x 24 = 65544 vertices, while 2730 x 24 =
    // 65520 would still fit 16 bits.
    const int w = 2731;
    SetArt(0, w, 1, std::vector<u8>((size_t)w, 3));
    // Depth 0 does not hide a pixel; the colour alone decides whether it gets a cube.
    SetArt(1, w, 1, std::vector<u8>((size_t)w, 0));
    vd::cVoxManager->LoadAll(zulTag_Mission);
    const vdTarvoVoxImp* v = vd::cVoxManager->Object(0);
    EXPECT_EQ(v->Vertices().size(), 24u * w);
    EXPECT_EQ(v->IndexSize(), 4u);
    // A cube's index list ends on its vertex 19, five below 24. For the last cube that is 65539,
    // which 16 bits would cut to 3.
    EXPECT_EQ(v->Indices().back(), 24u * w - 5);
}
} // namespace
