// The face protocol and the object drawing operations on the recording back
// end: what each leaves in the cluster arrays (vertices, light codes, flags,
// triangles, lines, blend passes) for the classic view's faces and objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/3d/lib3d.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "tools/reswriter/bitmapWriter.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/hostTables.h"
#include <optional>

// Drives the renderer's face and object calls and checks the vertices, indices, clusters and
// records they leave in the current frame. The fixture installs a host view that answers from
// globals such as g_face, g_textures and g_groups, so a test fills these first and then draws. A
// face is drawn as a Begin call, one Add call per corner and a closing winding call, and Frame
// then shows the result. Failed assertions are counted instead of stopping the run, so skipped
// input can be tested too.
extern zulCvar skip_last_pixels;

namespace
{
struct Resources : ResFiles
{
    void TestBody() override {}
    using ResFiles::dir;
    using ResFiles::SetUp;
    using ResFiles::TearDown;
    using ResFiles::Warned;
};

// The classic view's side, as the hooks read it.
vdClassicFaceState g_face;
std::vector<u8> g_textures; // 11-byte rows
std::vector<u8> g_groups;   // {frame, count}
int g_asserts = 0;
i32 g_fill = 0;
u8 g_params[32];

// The handler is a plain function without state of its own, hence the global counter. It returns,
// so the renderer goes on past the failed assertion and takes its path for skipping.
void CountAssert(const char*, const char*, int)
{
    g_asserts++;
}

class RendererFaces : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        res.SetUp();
        vd::cAtlas->Clear();
        vd::cRenderer->Reset();
        vd::cSceneCluster->BeginFrame();
        // Taken before Install below, so that what it holds is the state without this fixture's
        // view; TearDown lets go of it by hand at a fixed point.
        m_hooks.emplace();
        struct FacesView : vdClassicViewNone
        {
            const vdClassicFaceState* ClassicFaceState() override
            {
                return (const vdClassicFaceState*)&g_face;
            }
            const u8* ClassicTextureTable(i32* n) override
            {
                *n = (i32)(g_textures.size() / 11);
                return (const u8*)g_textures.data();
            }
            const u8* ClassicAnimGroups(i32* n) override
            {
                *n = (i32)(g_groups.size() / 2);
                return (const u8*)g_groups.data();
            }
            // Maps distance to detail in steps of 100, so a distance of 250 gives detail 2.
            i32 ClassicDetailForDistance(i32 d) override { return d / 100; }
            i32 ClassicCanvasFillType() override { return g_fill; }
            const u8* ClassicObjectParams() override { return (const u8*)g_params; }
        };
        // Static, because the host keeps using the installed view after SetUp has returned.
        static FacesView view;
        vd::Install(&view);
        g_face = {};
        for (int k = 0; k < 4; k++)
        {
            // gtest makes a new fixture for each test, so the global face state must be pointed at
            // this object's points again.
            m_points[k] = Point3d{};
            g_face.points[k] = &m_points[k];
        }
        g_textures.clear();
        g_groups.clear();
        g_asserts = 0;
        g_fill = 0;
        m_oldAssert = zul::SetAssertHandler(&CountAssert);
    }
    void TearDown() override
    {
        zul::SetAssertHandler(m_oldAssert);
        m_hooks.reset();
        // One test turns this setting on, and a test that stops early would leave it on for the
        // next.
        skip_last_pixels.SetInt(0);
        vd::cAtlas->Clear();
        vd::cRenderer->Reset();
        vd::cSceneCluster->drawers = {};
        vd::cSceneCluster->OnShutdown();
        vd::cPalette->ReleaseTextures();
        vd::cRenderState->Reset();
        res.TearDown();
        RendererTest::TearDown();
    }
    // Keyed atlas slots for textures 0-7 at every detail level.
    void KeyedTextures()
    {
        // One 4x4 bitmap resource is written and opened, then 8 textures at 4 detail levels are
        // queued, 32 keys in total. Packing comes last, since the slots exist only after it.
        resw::Writer w;
        w.AddCompound(100, RES_TYPE_BITMAP, {reswriter::SolidBitmap(4, 4, 7)});
        res.dir.Write("base/r100.res", w.Bytes());
        ASSERT_GE(ResOpenResFile("r100.res", RES_OPEN_READ, true, false), 0);
        for (int t = 0; t < 8; t++)
            for (int l = 0; l < 4; l++)
                vd::cAtlas->QueueBitmapKey(t, l);
        vd::cAtlas->Pack();
    }
    void TextureRow(int distance, int group, int offset, int stars = 0)
    {
        // Distance sits in bytes 4 and 5 with the low byte first: 250 is stored as 250, 0 and 300
        // as 44, 1. Rows are appended, so the first call describes texture 0.
        u8 row[11] = {};
        row[4] = (u8)distance;
        row[5] = (u8)(distance >> 8);
        row[8] = (u8)stars;
        row[9] = (u8)group;
        row[10] = (u8)offset;
        g_textures.insert(g_textures.end(), row, row + 11);
    }
    // Texture coordinates count 256 to one full repeat, and the light has its level in the high
    // byte: 0x300 is level 3.
    void SetPoint(int k, int u, int v, int light)
    {
        m_points[k].u = (i16)u;
        m_points[k].v = (i16)v;
        m_points[k].i = (i16)light;
    }
    const vdSceneClusterLocal::FrameRecord& Frame() { return vd::cSceneCluster->Current(); }
    // The indices of the open cluster, relative to the first vertex.
    std::vector<u32> Indices(size_t from = 0)
    {
        return std::vector<u32>(Frame().indices.begin() + (long)from, Frame().indices.end());
    }

    Resources res;
    Point3d m_points[4];
    // Optional, so that its life runs from SetUp to TearDown and not as long as the fixture.
    std::optional<HostTablesSaver> m_hooks;
    zul::AssertHandler m_oldAssert = nullptr;
    vdRendererLocal& r = *vd::cRenderer;
};

TEST_F(RendererFaces, TexturedFacesSplitOnlyWhenTheLightsDiffer)
{
    KeyedTextures();
    TextureRow(0, 0, 0);
    // Group 0 has frame 0 and count 0, and a face that uses it is still drawn.
    g_groups = {0, 0};
    g_face.tileX = 3;
    g_face.tileY = 5;
    struct Case
    {
        int lights[4];
        i32 heights[4];
        size_t vertices;
        std::vector<u32> indices;
    } cases[] = {
        // Equal light codes: the winding's two triangles.
        {{0x100, 0x100, 0x100, 0x100}, {0, 0x10000, 0x20000, 0x30000}, 4, {2, 0, 1, 3, 2, 1}},
        // Differing on both diagonals, no equal-height pair: centre and fan.
        {{0x100, 0x200, 0x300, 0x400},
         {0, 0x10000, 0x20000, 0x30000},
         5,
         {2, 0, 4, 0, 1, 4, 1, 3, 4, 3, 2, 4}},
        // Differing lights but P1 and P2 (0 and 1 in winding 0) level.
        {{0x100, 0x200, 0x300, 0x400}, {0x10000, 0x10000, 0x20000, 0x30000}, 4, {2, 0, 1, 3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        // A new frame for each case lets vertex numbers and counts start again from 0.
        vd::cSceneCluster->BeginFrame();
        r.BeginTexturedFace(1);
        for (int k = 0; k < 4; k++)
        {
            SetPoint(k, 256 * k, 128, c.lights[k]);
            r.AddPointVertex(k, c.heights[k], k);
        }
        // Whether to split is settled at the closing call, when the lights and heights of all four
        // corners are known. A split adds the centre as vertex 4 and makes four triangles around
        // it.
        r.EndFaceWinding0(4);
        ASSERT_EQ(Frame().vertices.size(), c.vertices);
        EXPECT_EQ(Indices(), c.indices);
        // Corner 1 lies one tile further in tile x, which is the world's z: z = 3 + 1 and x = 5 +
        // 0. Its height 0x10000 is 1.0, u is 256/256 and v is 128/256.
        const vdClusterVertex& v1 = Frame().vertices[1];
        EXPECT_FLOAT_EQ(v1.x, 5.f); // ty + dz[1]
        EXPECT_FLOAT_EQ(v1.z, 4.f); // tx + dx[1]
        EXPECT_FLOAT_EQ(v1.y, 1.f);
        EXPECT_FLOAT_EQ(v1.u, 1.f);
        EXPECT_FLOAT_EQ(v1.v, 0.5f);
        // The light code is level * 16 + 7, so light 0x200 at this corner gives 2 * 16 + 7 = 39.
        EXPECT_EQ(v1.colour[0], (c.lights[1] >> 8) * 16 + 7);
    }
    EXPECT_FALSE(r.StarsInView());
}

TEST_F(RendererFaces, TextureAnimationDetailAndTheStarFlag)
{
    KeyedTextures();
    TextureRow(250, 1, 3, 1); // detail 2, group 1, offset 3
    g_groups = {0, 0, 4, 5};  // group 1: frame 4 of 5 -> (3 + 4) % 5 = 2
    r.BeginTexturedFaceFloor(0);
    EXPECT_TRUE(r.StarsInView());
    // Texture 0 is animated to texture 2, and its distance of 250 picks detail 2, so the open
    // cluster must use that one entry.
    EXPECT_EQ(vd::cSceneCluster->OpenState().textures[0], vd::cAtlas->GetTextureEntry(2, 2));
    // 0x8000 is half a tile in 16.16. Corner 2 lies at x = 1, z = 1; the first call moves z to
    // 1.5, axis 2 moves x to 1.5, and axis 3 leaves x at 1.
    vdFaceOffset off = {0, 1, 0x8000};
    r.AddFaceVertex(&m_points[0], 2, 0, &off);
    off.axis = 2;
    r.AddFaceVertex(&m_points[0], 2, 0, &off);
    off.axis = 3;
    r.AddFaceVertex(&m_points[0], 2, 0, &off);
    r.EndFaceWinding1(3);
    const auto& v = Frame().vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].z, 1.5f);
    EXPECT_FLOAT_EQ(v[0].x, 1.f);
    EXPECT_FLOAT_EQ(v[1].x, 1.5f);
    EXPECT_FLOAT_EQ(v[2].x, 1.f);
    EXPECT_EQ(v[0].flags & (VDV_FLAG1 | VDV_FLAG2 | VDV_TEXTURED | VDV_FLAG16),
              VDV_FLAG1 | VDV_FLAG2 | VDV_TEXTURED | VDV_FLAG16);
    EXPECT_EQ(Indices(), (std::vector<u32>{2, 1, 0}));
    EXPECT_EQ(g_asserts, 0);
}

TEST_F(RendererFaces, FacesOutsideTheLevelTablesAreSkipped)
{
    KeyedTextures();
    TextureRow(0, 5, 0); // group 5 does not exist
    g_groups = {0, 0};
    // Texture 0 has a row but names a missing group, 1 is past the single row, and -1 is below the
    // table.
    for (int texture : {0, 1, -1})
    {
        g_face.texture = texture;
        r.BeginTexturedFaceCeiling(1);
        for (int k = 0; k < 4; k++)
            r.AddPointVertex(k, 0, k);
        // A caller does not learn that its face was refused and sends the corners and the closing
        // call all the same, so these have to be ignored until the next Begin.
        r.EndFaceWinding2(4);
    }
    // One assertion for each refused face, not one for each corner.
    EXPECT_EQ(g_asserts, 3);
    EXPECT_TRUE(Frame().vertices.empty());
    EXPECT_TRUE(Frame().indices.empty());
    // A flat face after them draws again.
    r.BeginFlatFace();
    for (int k = 0; k < 3; k++)
        r.AddFlatPointVertex(k, 0, k);
    r.TrianglesWinding0(3);
    EXPECT_EQ(Frame().vertices.size(), 3u);
}

TEST_F(RendererFaces, FlatFacesAndOutlines)
{
    // Packed colour: R from bits 2-9, G from 13-20, B from 24-31.
    const u32 packed = (0x12u << 2) | (0x34u << 13) | (0x56u << 24);
    for (int k = 0; k < 4; k++)
        lib3d_point_set_rgb(&m_points[k], packed);
    r.BeginOutlineFace();
    for (int k = 0; k < 4; k++)
        r.AddFlatPointVertex(k, 0, k);
    r.OutlineWinding0(4);
    EXPECT_EQ(vd::cSceneCluster->OpenState().primitive, 1);
    const u8* c = Frame().vertices[0].colour;
    EXPECT_EQ((int)c[0], 0x12);
    EXPECT_EQ((int)c[1], 0x34);
    EXPECT_EQ((int)c[2], 0x56);
    EXPECT_EQ((int)c[3], 255);
    // The outline follows the edge 2-0, 0-1, 1-3, 3-2 as pairs of line ends, so four corners give
    // 8 indices.
    EXPECT_EQ(Indices(), (std::vector<u32>{2, 0, 0, 1, 1, 3, 3, 2}));
    const size_t lines = Frame().indices.size();
    r.BeginOutlineFaceFloor();
    for (int k = 0; k < 3; k++)
        r.AddFlatFaceVertex(&m_points[k], k, 0, nullptr);
    r.OutlineWinding2(3);
    // The four vertices of the first outline come before these, so the three new corners are 4, 5
    // and 6.
    EXPECT_EQ(Indices(lines), (std::vector<u32>{4, 5, 5, 6, 6, 4}));
    // Flat triangles never split, whatever the colours.
    const size_t before = Frame().indices.size();
    r.BeginFlatFaceCeiling();
    for (int k = 0; k < 4; k++)
    {
        // The corners differ in both colour and height, which would split a textured face; a flat
        // one stays at two triangles.
        lib3d_point_set_rgb(&m_points[k], (u32)k << 24);
        r.AddFlatFaceVertex(&m_points[k], k, k << 16, nullptr);
    }
    r.TrianglesWinding2(4);
    EXPECT_EQ(vd::cSceneCluster->OpenState().primitive, 0);
    // 4 and 3 outline corners and 4 flat ones make 11, with no centre vertex added.
    EXPECT_EQ(Frame().vertices.size(), 11u);
    EXPECT_EQ(Indices(before), (std::vector<u32>{7, 8, 9, 10, 7, 9}));
}

TEST_F(RendererFaces, ATranslucentBoxIsDrawnTwiceAndCodeZeroIsSlot255)
{
    const i32 corner[3] = {0, 0, 0}, pos[3] = {0x10000, 0, 0};
    vdObjectPose obj;
    for (int colour : {-200, 0})
    {
        vd::cSceneCluster->BeginFrame();
        // A code of 0 or below makes the box translucent: -200 uses palette slot 200. The second
        // box has code 7 and is opaque, which forces a change of blend after the two passes.
        r.DrawShadedBox(corner, pos, obj, colour, 0x10000, 0x10000, 0x10000, 0x300);
        r.DrawShadedBox(corner, pos, obj, 7, 0x10000, 0x10000, 0x10000, 0x300);
        // Closes the open cluster, so that its blend and index count are in the frame's list
        // before they are read.
        vd::cSceneCluster->Break();
        const auto& f = Frame();
        // Eight corners for the filter pass, eight for the add pass and eight for the opaque box.
        // A pass has 12 triangles, or 36 indices.
        ASSERT_EQ(f.vertices.size(), 24u);
        ASSERT_EQ(f.clusters.size(), 3u);
        EXPECT_EQ(f.clusters[0].blend, 1);
        EXPECT_EQ(f.clusters[1].blend, 2);
        EXPECT_EQ(f.clusters[2].blend, 0);
        EXPECT_EQ(f.clusters[0].indexCount + f.clusters[1].indexCount, 2 * 36);
        u8 filter[4], add[4];
        // The expected colours are read at light 0 although the box is drawn with 0x300: the light
        // has no effect on a translucent box.
        vd::cPalette->GetLitColorAlt(filter, colour ? -colour : 255, 0);
        vd::cPalette->GetLitColor(add, colour ? -colour : 255, 0);
        EXPECT_EQ(0, std::memcmp(f.vertices[0].colour, filter, 4));
        EXPECT_EQ(0, std::memcmp(f.vertices[8].colour, add, 4));
        EXPECT_FLOAT_EQ(f.vertices[2].x, 2.f); // (x1, y0, z1) moved by the position
    }
}

TEST_F(RendererFaces, BillboardAnchorsAndSkippedLastPixels)
{
    vdContext* view = r.SelectView(0);
    const u16 angles[3] = {0, 0, 0};
    const i32 eye[3] = {0, 0, 0};
    // The billboard matrix comes from the camera angles, so they are set before the matrix is read
    // for ex and ey below.
    r.SetCameraAngles(eye, angles);
    vdAtlasEntry e = {};
    e.kind = vdAtlasEntry::KIND_BITMAP;
    e.width = 32;
    e.height = 16;
    e.mip = 1;
    const i32 pos[3] = {0, 0, 0};
    // The length of one texel for this entry; the factor 1/2 goes with the picture drawn at its
    // plain size and falls away at the doubled size further down.
    const f32 j = 1.f / 2.f * 341.f / 32768.f;
    const f32 ex = view->billboard.m[0], ey = view->billboard.m[5];
    r.DrawBillboard(&e, 0, 0, pos, 0x200, 0, 0, 0, 0);
    // Bottom centre: anchor y = 16 - 2, anchor x = (16 / 2) << 1 = 16.
    const auto& v = Frame().vertices;
    // v refers to the vector itself and not to its elements, so it still holds when the second
    // billboard makes the vector grow.
    ASSERT_EQ(v.size(), 4u);
    // The 32 texels of width lie 16 to either side of the position. Of the 16 in height, 14 lie on
    // one side of the anchor and 2 on the other.
    EXPECT_NEAR(v[0].x, -j * 16 * ex, 1e-6);
    EXPECT_NEAR(v[0].y, -j * 14 * ey, 1e-6);
    EXPECT_NEAR(v[2].y, j * 2 * ey, 1e-6);
    EXPECT_FLOAT_EQ(v[2].u, 1.f);
    EXPECT_EQ(v[0].colour[0], 2 * 16 + 7);
    // Given anchors are in mip-0 texels of the doubled size.
    skip_last_pixels.SetInt(1);
    r.DrawBillboard(&e, 0, 0, pos, 0, 0, 1, 4, 2);
    // Entry mip 1 doubles the given anchors, so 4 and 2 become 8 and 4 texels, each now twice as
    // long.
    EXPECT_NEAR(v[4].x, -2 * j * 8 * ex, 1e-6);
    EXPECT_NEAR(v[4].y, -2 * j * 4 * ey, 1e-6);
    // Two texels are left off each axis at this mip: 32 - 2 = 30 and 16 - 2 = 14.
    EXPECT_FLOAT_EQ(v[6].u, 30.f / 32.f);
    EXPECT_FLOAT_EQ(v[6].v, 14.f / 16.f);
    // No entry: asserted and skipped.
    r.DrawBillboard(nullptr, 0, 0, pos, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_asserts, 1);
    EXPECT_EQ(v.size(), 8u);
}

TEST_F(RendererFaces, ShadedBitmapsByShadingCode)
{
    const i32 pos[3] = {0, 0, 0}, off[2] = {0, 0};
    vdObjectPose obj;
    vdAtlasEntry e = {};
    e.kind = vdAtlasEntry::KIND_BITMAP;
    Point3d* corners[4] = {&m_points[0], &m_points[1], &m_points[2], &m_points[3]};
    // Four different light levels, 0 to 3, so that the picture with code 255, lit by its corners,
    // has to be split around a centre.
    for (int k = 0; k < 4; k++)
        SetPoint(k, 0, 0, k << 8);
    r.DrawShadedBitmap(&e, pos, off, obj, 0x10000, 0x10000, 0, nullptr, 255, corners, 0);
    EXPECT_EQ(Frame().vertices.size(), 5u);
    EXPECT_EQ(Indices(), (std::vector<u32>{2, 1, 4, 1, 0, 4, 0, 3, 4, 3, 2, 4}));
    // Codes -128..-1 draw nothing and warn once.
    const size_t n = Frame().vertices.size();
    r.DrawShadedBitmap(&e, pos, off, obj, 0x10000, 0x10000, 0, nullptr, -5, corners, 0);
    r.DrawShadedBitmap(&e, pos, off, obj, 0x10000, 0x10000, 0, nullptr, -128, corners, 0);
    EXPECT_EQ(Frame().vertices.size(), n);
    EXPECT_TRUE(res.Warned("Shading mode not implemented"));
    // A two-sided picture: both sides of a flat pass.
    obj.twoSided = true;
    const size_t i0 = Frame().indices.size();
    r.DrawShadedBitmap(&e, pos, off, obj, 0x10000, 0x10000, 0, nullptr, 9, corners, 0);
    // Code 9 gives the corners one shade, so there is no split: 2 triangles on 2 sides make 12
    // indices.
    EXPECT_EQ(Frame().indices.size() - i0, 12u);
}

TEST_F(RendererFaces, ModelAndVoxelRecordsAndTetrahedra)
{
    vdObjectPose obj;
    obj.pitch = 1;
    obj.heading = 2;
    obj.bank = 3;
    const i32 pos[3] = {1, 2, 3};
    // The bytes run from 1 to 32, so a copied byte tells its own position and cannot be taken for
    // a zeroed one.
    for (int k = 0; k < 32; k++)
        g_params[k] = (u8)(k + 1);
    // Stands in for the model manager's hook: 3 parameters for model 4, 40 for model 5, which is
    // more than a record holds, and -1 for an unknown model.
    vd::cSceneCluster->drawers.modelParamCount = [](i32 m) { return m == 4 ? 3 : m == 5 ? 40 : -1; };
    r.DrawModel(4, pos, obj, 1, 77);
    r.DrawModel(5, pos, obj, 0, 77);
    r.DrawModel(6, pos, obj, 0, 77); // unknown: asserted, not recorded
    EXPECT_EQ(g_asserts, 1);
    const auto& m = Frame().models;
    ASSERT_EQ(m.size(), 2u);
    // Pose angles are bytes and become the high byte of a 16-bit angle: heading 2 is 0x200 about
    // y, pitch 1 is 0x100 about x, bank 3 is 0x300 about z.
    EXPECT_EQ(m[0].angleY, 0x200);
    EXPECT_EQ(m[0].angleX, 0x100);
    EXPECT_EQ(m[0].angleZ, 0x300);
    // The value 77 is recorded when the argument before it is 1; with 0 the record gets 0 instead.
    EXPECT_EQ(m[0].value, 77);
    EXPECT_EQ(m[1].value, 0);
    // Model 4 takes three bytes, 1, 2 and 3, and the rest of its record stays zero.
    EXPECT_EQ(m[0].params[2], 3);
    EXPECT_EQ(m[0].params[3], 0);
    EXPECT_EQ(m[1].params[31], 32); // clamped to the record's 32 bytes
    r.DrawVoxelObject(pos, obj, 9, 0x1000, 0x200, 0x10);
    ASSERT_EQ(Frame().voxels.size(), 1u);
    EXPECT_EQ(Frame().voxels[0].voxel, 9);
    EXPECT_EQ(Frame().voxels[0].params[1], 0x200);
    EXPECT_EQ(Frame().voxels[0].angleY, 0x200);
    // Tetrahedra are lines: 4 vertices and 6 edges; a pair 8 and 12.
    const size_t v0 = Frame().vertices.size();
    r.DrawTetrahedron(5, 0x2000, pos, 0);
    EXPECT_EQ(Frame().vertices.size() - v0, 4u);
    EXPECT_EQ(vd::cSceneCluster->OpenState().primitive, 1);
    const i32 angles[3] = {0, 0, 0};
    const size_t i0 = Frame().indices.size();
    r.DrawTetrahedronPair(118, 0x1000, pos, angles);
    // Counted from v0, so the 4 vertices of the single tetrahedron are included: 4 + 8. The index
    // count starts after it and covers the pair's 12 edges alone.
    EXPECT_EQ(Frame().vertices.size() - v0, 12u);
    EXPECT_EQ(Frame().indices.size() - i0, 24u);
    // The outer tetrahedron is four times the size, turned over.
    const vdClusterVertex* t = &Frame().vertices[v0 + 4];
    // The position's y of 2 is raw fixed point and is taken off first. With size 0x1000, or
    // 0.0625, the inner corner lies at -0.125 and the outer one at 0.5.
    EXPECT_NEAR(t[0].y - vd::FixToFloat(2), -2 * (0x1000 / 65536.f), 1e-5);
    EXPECT_NEAR(t[4].y - vd::FixToFloat(2), 8 * (0x1000 / 65536.f), 1e-5);
}
} // namespace
