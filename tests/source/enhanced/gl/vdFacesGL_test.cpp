// The face protocol and the star field on the "opengl" back end (built with
// VD_SCENE_D3D11, on "d3d11" under Wine): a wall of an atlas texture handed
// over corner by corner, a flat face, a model, a voxel object and a star
// straight ahead (its background turned on by the wall) in view 0, read back
// against the light tables.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdVoxManager.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/3d/lib3d.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/glSceneFixture.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/itemAsm.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rtCache.h"
#if !defined(VD_SCENE_D3D11)
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#endif
#include "zulEngine/source/rhi/rhi.h"
#include "tests/support/hostTables.h"
#include <optional>

namespace
{
using zultest::Expected;
using zultest::MakePalette;
using zultest::Near;

const u8 kWallIndex = 40, kStarIndex = 200, kVoxIndex = 100, kModelIndex = 150;
const int kWallLevel = 3;

vdClassicFaceState g_face;
u8 g_textureRow[11];
u8 g_groups[2];
i16 g_star[3] = {0, 0, 32767};
u8 g_starColour = kStarIndex;
u8 g_voxColours[9], g_voxDepths[9];
GfxBitmap g_voxArt[2];
u8 g_params[32] = {kModelIndex};

// Parameter: the uniform blocks emulated by loose uniforms (the OpenGL
// program's choice on a first start off NVIDIA hardware), else real uniform
// buffers (the only kind on Direct3D 11).
class FacesGL : public zultest::GLSceneTest<::testing::TestWithParam<bool>>
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_hooks.emplace();
        struct SceneView : vdClassicViewNone
        {
            const vdClassicFaceState* ClassicFaceState() override
            {
                return (const vdClassicFaceState*)&g_face;
            }
            const u8* ClassicTextureTable(i32* n) override
            {
                *n = 1;
                return (const u8*)g_textureRow;
            }
            const u8* ClassicAnimGroups(i32* n) override
            {
                *n = 1;
                return (const u8*)g_groups;
            }
            const GfxBitmap* ClassicObjectArt(i32 i) override
            {
                return i >= 4 && i < 6 ? (const GfxBitmap*)&g_voxArt[i - 4] : nullptr;
            }
            const u8* ClassicObjectParams() override { return (const u8*)g_params; }
            i32 ClassicStars(const i16** d, const u8** c) override
            {
                *d = g_star;
                *c = &g_starColour;
                return 1;
            }
        };
        static SceneView view;
        vd::Install(&view);
    }
    // Rebuilds every program for emulated uniform blocks, or back.
    static void EmulateBlocks(bool on)
    {
#if !defined(VD_SCENE_D3D11)
        zulRHIGL::Context()->m_bUniformBuffers = !on;
        zulRHI::cShaders->ReloadAll();
#else
        (void)on;
#endif
    }
    void TearDown() override
    {
        if (m_emulated)
            EmulateBlocks(false);
        m_hooks.reset();
        vd::cStarManager->ReleaseBuffers();
        vd::cVoxManager->Reset();
        vd::cModelManager->Reset();
        vd::cSceneCluster->drawers = {};
        GLSceneTest::TearDown();
    }
    std::optional<HostTablesSaver> m_hooks;
    bool m_emulated = false;
};

TEST_P(FacesGL, AWallAFlatFaceAndAStarInViewZero)
{
    if (GetParam())
    {
        m_emulated = true;
        EmulateBlocks(true);
    }
    std::vector<u8> shade, grey;
    MakePalette(shade, grey);
    resw::Writer w;
    w.AddCompound(700, RES_TYPE_BITMAP, {reswriter::SolidBitmap(128, 128, kWallIndex)});
    // Model 0: a square coloured by parameter 0, both sides.
    std::string model, error;
    ASSERT_TRUE(
        resw::AssemblePolyObj("define_points 0  0.2 -0.2 0.0  0.6 -0.2 0.0  0.6 0.2 0.0  0.2 0.2 0.0\n"
                              "color_lookup_param 0 0\npoly 0 1 2 3\npoly 0 3 2 1\nend\n",
                              model, error))
        << error;
    w.AddCompound(2300, 15, {model});
    dir.Write("base/faces.res", w.Bytes());
    ASSERT_GE(ResOpenResFile("faces.res", RES_OPEN_READ, true, false), 0);
    vd::cAtlas->QueueBitmapKey(0, 0);
    vd::cAtlas->PackPending(256, 256);
    vd::cAtlas->ClearPending();
    vd::cAtlas->SetTextureEntryValue(0, 0, RES_REF(700, 0));
    vd::cAtlas->ComposePages(zulTag_Mission);
    vd::cAtlas->Upload();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
    vd::cPalette->Upload();
    vd::cStarManager->Build(zulTag_Mission);
    vd::cStarManager->Upload();
    // A 3 by 3 voxel object of one colour: art 4 (colours) and 5 (depths).
    for (int k = 0; k < 9; k++)
    {
        g_voxColours[k] = kVoxIndex;
        g_voxDepths[k] = (u8)(k * 8);
    }
    for (int k = 0; k < 2; k++)
    {
        g_voxArt[k] = {};
        g_voxArt[k].bits = k ? g_voxDepths : g_voxColours;
        g_voxArt[k].type = GFX_BMT_FLAT8;
        g_voxArt[k].w = g_voxArt[k].h = 3;
        g_voxArt[k].row = 3;
    }
    vd::cVoxManager->Reset();
    vd::cVoxManager->AddKey(5);
    vd::cVoxManager->LoadAll(zulTag_Mission);
    vd::cVoxManager->UploadAll();
    vd::cModelManager->LoadAll(zulTag_Mission);
    vd::cModelManager->UploadAll();

    Point3d pts[4] = {};
    for (int k = 0; k < 4; k++)
    {
        pts[k].u = (i16)((k == 1 || k == 2) ? 256 : 0);
        pts[k].v = (i16)(k >= 2 ? 256 : 0);
        pts[k].i = (i16)(kWallLevel << 8);
        g_face.points[k] = &pts[k];
    }
    const int W = 65, H = 49;
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(0);
    r.SetViewSize(0, 0, W, H, 74.f);
    r.CreateRenderTargets();
    const i32 origin[3] = {0, 0, 0};
    const u16 ahead[3] = {0, 0, 0};
    r.ResetClusters();
    r.SelectView(0);
    r.BeginViewDraw();
    r.SetCameraAngles(origin, ahead);
    // The wall: corners 0 and 3 of tile (tx 2, ty -2) stand at z = 2 from
    // x = -2 to -1, from height -1 to 1; begun with 0: the stars show.
    g_face.tileX = 2;
    g_face.tileY = -2;
    for (int winding = 0; winding < 2; winding++)
    {
        r.BeginTexturedFace(0);
        r.AddPointVertex(0, -0x10000, 0);
        r.AddPointVertex(3, -0x10000, 1);
        r.AddPointVertex(3, 0x10000, 2);
        r.AddPointVertex(0, 0x10000, 3);
        // One of the two windings faces the camera.
        winding == 0 ? r.EndFaceWinding0(4) : r.EndFaceWinding2(4);
    }
    // A flat face on the right, moved by the offset record.
    const u32 packed = (0x80u << 2) | (0x10u << 13) | (0xF0u << 24);
    for (int k = 0; k < 4; k++)
        lib3d_point_set_rgb(&pts[k], packed);
    const vdFaceOffset off = {0, 2, 0x8000};
    g_face.tileY = 0;
    for (int winding = 0; winding < 2; winding++)
    {
        r.BeginFlatFace();
        r.AddFlatFaceVertex(&pts[0], 0, -0x10000, &off);
        r.AddFlatFaceVertex(&pts[1], 3, -0x10000, &off);
        r.AddFlatFaceVertex(&pts[2], 3, 0x10000, &off);
        r.AddFlatFaceVertex(&pts[3], 0, 0x10000, &off);
        winding == 0 ? r.TrianglesWinding0(4) : r.TrianglesWinding2(4);
    }
    // Voxels 0.25 apart, squares of 0.25 turned to the viewer, above the star.
    const i32 voxAt[3] = {0, 0xA000, 0x20000};
    r.DrawVoxelObject(voxAt, {}, 4, 0x4000, 0x4000, 0x10);
    const i32 modelAt[3] = {0, 0, 0x20000};
    r.DrawModel(0, modelAt, {}, 1, 0x300);
    r.EndViewDraw();
    r.FlushClusterGeometry();

    const vdContext& v = *r.GetView(0);
    std::vector<u8> p((size_t)v.width * v.height * 4);
    zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(v.width, v.height);
    rt->SetAttachment(0, v.targets[0].colour.Get(), 0, 0);
    rt->ReadAttachment(0, p.data());
    rt->DetachAttachment(0);
    auto at = [&](int x, int y) { return &p[((size_t)y * W + x) * 4]; };

    std::ostringstream report;
    float wall[3], star[3];
    Expected(kWallIndex, kWallLevel, wall);
    Expected(kStarIndex, 0, star);
    EXPECT_TRUE(Near(at(8, 24), wall, report, "wall"));
    const float flat[3] = {0x80, 0x10, 0xF0};
    EXPECT_TRUE(Near(at(W - 5, 24), flat, report, "flat face"));
    EXPECT_TRUE(Near(at(32, 24), star, report, "star"));
    float modelColour[3];
    Expected(kModelIndex, 3, modelColour);
    EXPECT_TRUE(Near(at(41, 24), modelColour, report, "model"));
    // Flattened cubes show their constant-z faces: light level 2.
    float vox[3];
    Expected(kVoxIndex, 2, vox);
    int voxRows = 0;
    std::ostringstream ignored;
    for (int y = 0; y < H; y++)
        voxRows += Near(at(32, y), vox, ignored, "voxel") ? 1 : 0;
    EXPECT_GE(voxRows, 6) << "voxel rows in column 32";
    const float black[3] = {0, 0, 0};
    EXPECT_TRUE(Near(at(20, 40), black, report, "sky"));
    EXPECT_TRUE(Near(at(20, 8), black, report, "sky"));
    EXPECT_TRUE(report.str().empty()) << report.str();
}

// A model's transparent texels (index 0) hide nothing drawn after it: a
// textured square whose left half is index 0, then a parameter-coloured
// square behind it, seen through that half. Direct3D's model program has no
// discard: it must keep the depth of those texels out of the buffer.
TEST_P(FacesGL, AModelsTransparentTexelsHideNothingDrawnLater)
{
    if (GetParam())
    {
        m_emulated = true;
        EmulateBlocks(true);
    }
    std::vector<u8> shade, grey;
    MakePalette(shade, grey);
    const u8 kTexelIndex = 60;
    std::string texels;
    for (int y = 0; y < 8; y++)
        texels += std::string(4, '\0') + std::string(4, (char)kTexelIndex);
    resw::Writer w;
    // Model textures share the page of the first one (resource 475), which
    // the model program reads.
    w.AddCompound(vdModelManagerLocal::TEXTURE_RESOURCE, RES_TYPE_BITMAP, {reswriter::SolidBitmap(8, 8, 1)});
    w.AddCompound(vdModelManagerLocal::TEXTURE_RESOURCE + 1, RES_TYPE_BITMAP,
                  {reswriter::BitmapItem(2, 8, 8, 8, texels, "", 0)});
    // Model 0: the textured square; model 1: the coloured one, both sides.
    const char* const square = "define_points 0  0.2 -0.2 0.0  0.6 -0.2 0.0  0.6 0.2 0.0  0.2 0.2 0.0\n";
    std::string textured, coloured, error;
    ASSERT_TRUE(resw::AssemblePolyObj(std::string(square) +
                                          "set_point_uvs 0 0 0  1 1.0 0  2 1.0 1.0  3 0 1.0\n"
                                          "tmap_poly 1 0 1 2 3\ntmap_poly 1 3 2 1 0\nend\n",
                                      textured, error))
        << error;
    ASSERT_TRUE(resw::AssemblePolyObj(
        std::string(square) + "color_lookup_param 0 0\npoly 0 1 2 3\npoly 0 3 2 1\nend\n", coloured, error))
        << error;
    w.AddCompound(2300, 15, {textured});
    w.AddCompound(2301, 15, {coloured});
    dir.Write("base/gaps.res", w.Bytes());
    ASSERT_GE(ResOpenResFile("gaps.res", RES_OPEN_READ, true, false), 0);
    for (int t = 0; t < 2; t++)
        vd::cAtlas->QueueResourceBitmap(0, RES_REF(vdModelManagerLocal::TEXTURE_RESOURCE + t, 0), 0);
    vd::cAtlas->PackPending(256, 256);
    vd::cAtlas->ClearPending();
    vd::cAtlas->ComposePages(zulTag_Mission);
    vd::cAtlas->Upload();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
    vd::cPalette->Upload();
    vd::cModelManager->LoadAll(zulTag_Mission);
    vd::cModelManager->UploadAll();

    const int W = 65, H = 49;
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(0);
    r.SetViewSize(0, 0, W, H, 74.f);
    r.CreateRenderTargets();
    const i32 origin[3] = {0, 0, 0};
    const u16 ahead[3] = {0, 0, 0};
    r.ResetClusters();
    r.SelectView(0);
    r.BeginViewDraw();
    r.SetCameraAngles(origin, ahead);
    // The textured square 1.5 ahead, then the coloured one 2 ahead: its
    // middle (column 41) lies behind the textured square's transparent half.
    const i32 nearAt[3] = {0, 0, 0x18000}, farAt[3] = {0, 0, 0x20000};
    r.DrawModel(0, nearAt, {}, 1, 0x300);
    r.DrawModel(1, farAt, {}, 1, 0x300);
    r.EndViewDraw();
    r.FlushClusterGeometry();

    const vdContext& v = *r.GetView(0);
    std::vector<u8> p((size_t)v.width * v.height * 4);
    zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(v.width, v.height);
    rt->SetAttachment(0, v.targets[0].colour.Get(), 0, 0);
    rt->ReadAttachment(0, p.data());
    rt->DetachAttachment(0);
    auto at = [&](int x, int y) { return &p[((size_t)y * W + x) * 4]; };
    std::ostringstream report;
    float behind[3], texel[3];
    Expected(kModelIndex, 3, behind);
    Expected(kTexelIndex, 3, texel);
    EXPECT_TRUE(Near(at(41, 24), behind, report, "the far square through the gap"));
    EXPECT_TRUE(Near(at(48, 24), texel, report, "the near square's opaque half"));
    EXPECT_TRUE(report.str().empty()) << report.str();
}

#if defined(VD_SCENE_D3D11)
INSTANTIATE_TEST_SUITE_P(UniformBlocks, FacesGL, ::testing::Values(false),
#else
INSTANTIATE_TEST_SUITE_P(UniformBlocks, FacesGL, ::testing::Values(false, true),
#endif
                         [](const ::testing::TestParamInfo<bool>& i)
                         { return i.param ? "emulated" : "buffers"; });
} // namespace
