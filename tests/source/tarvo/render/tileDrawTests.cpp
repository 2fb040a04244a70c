#include "renderTestSupport.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/render/gameView.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/soundSettings.h"
#include "zulEngine/source/core/cvar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
const u32 kMain = 0x0F000080;

class TilePass : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Walls slot 1, ceilings slot 3, floors slot 2, each one colour.
        Paint(1, 11);
        Paint(2, 22);
        Paint(3, 33);
        for (i32 y = 2; y <= 20; y++)
            for (i32 x = 2; x <= 20; x++)
                level_tile(x, y)->textures = 1 | 3 << 6 | 2 << 11;
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        render_context.view_radius = 18;
        render_context.options2 = 0x04; // textured, unlit
        camera.heading = 0;
    }
    void TearDown() override
    {
        if (view)
            view_free(view);
        RenderTest::TearDown();
    }
    static void Paint(i32 slot, u8 colour)
    {
        for (i32 size = 0; size < 4; size++)
        {
            GfxBitmap* b = texture_bitmap(slot, size);
            std::memset(b->bits, colour, (size_t)b->w * b->h);
        }
    }
    u8* Draw(i32 w, i32 h)
    {
        view = view_create(nullptr, nullptr, kMain, 0, 0, 0, w, h);
        view->detail = 3;
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_view(view);
        return view->owner.bm.bits;
    }
    std::string Picture(i32 w, i32 h)
    {
        const u8* bits = view->owner.bm.bits;
        std::string s;
        for (i32 y = 0; y < h; y++)
        {
            for (i32 x = 0; x < w; x++)
            {
                const u8 v = bits[y * w + x];
                s += v == 11 ? 'W' : v == 22 ? 'F' : v == 33 ? 'C' : v == 0 ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
    ViewRecord* view = nullptr;
};

TEST_F(TilePass, ARoomSeenLevelHasCeilingAboveWallAboveFloor)
{
    Draw(32, 24);
    const std::string pic = Picture(32, 24);
    SCOPED_TRACE(pic);
    const u8* bits = view->owner.bm.bits;
    EXPECT_EQ(bits[16], 33);
    EXPECT_EQ(bits[23 * 32 + 16], 22);
    EXPECT_EQ(bits[10 * 32 + 16], 11);
    // Every pixel is covered (the wall mappers leave the canvas's first
    // column to the clipped edge's neighbour).
    for (i32 y = 0; y < 24; y++)
        for (i32 x = 1; x < 32; x++)
            ASSERT_NE(bits[y * 32 + x], 0) << x << "," << y;
}

// The drawing reaches as far as the visibility saw: with a view radius of
// 0 only the viewer's own tile; with a cone not cut (view radius 0 in the
// settings), the whole room.
TEST_F(TilePass, TheDrawingReachesAsFarAsTheViewSees)
{
    Draw(16, 12);
    begin_view_frame();
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    vis_view_radius = 0;
    draw_tiles_far_to_near();
    end_view_frame();
    EXPECT_EQ(level_tile(10, 10)->bytes[TILE_VISIT], 0xFF);
    EXPECT_EQ(level_tile(10, 11)->bytes[TILE_VISIT], 0);
    EXPECT_EQ(level_tile(11, 10)->bytes[TILE_VISIT], 0);

    render_context.view_radius = 0;
    camera.pitch = 0;
    camera.x = camera.y = FX(3.5);
    camera.heading = 0x2000;
    view_free(view);
    Draw(16, 12);
    EXPECT_GE(vis_view_radius, 30);
    EXPECT_EQ(level_tile(20, 20)->bytes[TILE_VISIT], 0xFF) << "the far corner drawn";
}

// The cone is cut at a straight-line radius, so what it sees towards its
// corners lies more rings out than that radius: looking along a diagonal of
// the room, its corners are 14 tiles away but 20 rings out, and must be
// drawn all the same, as every tile the visibility saw.
TEST_F(TilePass, EveryTileTheViewSeesIsDrawnUpToTheConesCorners)
{
    camera.x = camera.y = FX(11.5);
    for (const FixAngle heading : {0x2000, 0x6000, 0xA000, 0xE000})
    {
        camera.heading = heading;
        view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 32, 24);
        view->detail = 3;
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0xFF; // as the last frame's drawing left them
        render_view(view);
        SCOPED_TRACE("heading " + std::to_string(heading) + "\n" + Picture(32, 24));
        for (i32 y = 0; y < 64; y++)
            for (i32 x = 0; x < 64; x++)
                ASSERT_NE(level_tile(x, y)->bytes[TILE_VISIT], 0) << "seen but not drawn: " << x << "," << y;
        const u8* bits = view->owner.bm.bits;
        for (i32 y = 0; y < 24; y++)
            for (i32 x = 1; x < 32; x++)
                ASSERT_NE(bits[y * 32 + x], 0) << x << "," << y;
        view_free(view);
        view = nullptr;
    }
}

// A standing quad takes its corner lights from the tile corners on the
// edge it stands nearest: upper corners lit as the ceiling, lower ones as
// the floor; owners past the map's edge lend the quad's own tile.
TEST_F(TilePass, StandingQuadsAreLitByTheTileCornersTheyStandAt)
{
    // Owners of corner kinds 0..3 of tile (10, 10): floor 1..4, ceiling 5..8.
    const i32 owner[4][2] = {{10, 10}, {10, 11}, {11, 11}, {11, 10}};
    for (i32 k = 0; k < 4; k++)
    {
        MapTile* t = level_tile(owner[k][0], owner[k][1]);
        t->bytes[2] = (u8)(1 + k);
        t->bytes[3] = (u8)(5 + k);
        t->bytes[7] = 0;
    }
    MapTile* edge = level_tile(63, 10);
    edge->bytes[2] = 1, edge->bytes[3] = 5, edge->bytes[7] = 0;
    level_tile(63, 11)->bytes[2] = 2, level_tile(63, 11)->bytes[3] = 6, level_tile(63, 11)->bytes[7] = 0;
    const struct
    {
        u16 x, y;
        u8 heading;
        i32 light;
        i16 expect[4]; // shade steps: upper left, upper right, lower right, lower left
    } cases[] = {
        {0x0A80, 0x0A40, 0, 1, {5, 8, 4, 1}},   // facing 0, near the y edge: kinds 0 and 3
        {0x0A80, 0x0AC0, 0, 1, {6, 7, 3, 2}},   // the y + 1 edge: kinds 1 and 2
        {0x0A40, 0x0A80, 64, 1, {6, 5, 1, 2}},  // quadrant 1, near the x edge
        {0x0AC8, 0x0A80, 64, 1, {7, 8, 4, 3}},  // quadrant 1, the x + 1 edge
        {0x0A80, 0x0A40, 128, 1, {8, 5, 1, 4}}, // quadrant 2
        {0x0AC0, 0x0A80, 192, 1, {8, 7, 3, 4}}, // quadrant 3
        {0x0A80, 0x0A40, 250, 1, {5, 8, 4, 1}}, // 250 + 32 wraps into quadrant 0
        {0x0A80, 0x0A40, 0, 0, {0, 0, 0, 0}},   // no light: all dark
        {0x3FC8, 0x0A80, 64, 1, {5, 5, 1, 1}},  // x + 1 is off the map: the quad's own tile
    };
    for (const auto& c : cases)
    {
        ObjLoc loc = {};
        loc.x = c.x;
        loc.y = c.y;
        loc.heading = c.heading;
        i16 got[4];
        quad_corner_lights(loc, FX(1), FX(0.25), c.light, got);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(got[k], c.expect[k] << 8) << std::hex << c.x << "," << c.y << " heading " << std::dec
                                                << (int)c.heading << " corner " << k;
    }
}

TEST_F(TilePass, TheTilesAroundTheViewerAreMapped)
{
    Draw(16, 12);
    for (i32 y = 9; y <= 11; y++)
        for (i32 x = 9; x <= 11; x++)
            EXPECT_TRUE(level_tile(x, y)->bytes[3] & 0x80) << x << "," << y;
    EXPECT_FALSE(level_tile(12, 12)->bytes[3] & 0x80);
}

TEST_F(TilePass, DetailByDistanceForcesTheFirstUnbiasedLevelForTheTile)
{
    render_context.forced_texture_detail = -1;
    const struct
    {
        i32 ring, bias, level;
    } cases[] = {{1, 0, 0},  {2, 0, 1}, {5, 0, 1},  {6, 0, 2}, {14, 0, 2},
                 {15, 0, 3}, {3, 2, 0}, {3, -1, 1}, {5, -1, 2}};
    for (const auto& c : cases)
    {
        render_context.forced_texture_detail = -1;
        ring_distance = c.ring;
        EXPECT_EQ(detail_level_for_distance(c.bias), c.level) << c.ring << " " << c.bias;
    }
    render_context.forced_texture_detail = -1;
    ring_distance = 3;
    EXPECT_EQ(detail_level_for_distance(0), 1);
    ring_distance = 20;
    EXPECT_EQ(detail_level_for_distance(0), 1);
    EXPECT_EQ(detail_level_for_distance(1), 3);
}

TEST_F(TilePass, AnimatedSlotsWrapIntoTheLevelsSlots)
{
    level_texture_props[50].b6[3] = 1; // group 1
    level_texture_props[50].b6[4] = 2; // frame offset
    level_texture_anims[1].frame = 3;
    level_texture_anims[1].frame_count = 8;
    EXPECT_EQ(animated_texture_slot(50), (50 + 5) % 54);
    level_texture_anims[1].frame_count = 4;
    EXPECT_EQ(animated_texture_slot(50), 51);
    level_texture_props[50].b6[3] = 9; // no such group: the offset alone
    EXPECT_EQ(animated_texture_slot(50), 52);
    level_texture_anims[1] = {};
}

TEST_F(TilePass, StarsOnlyThroughTheSkyAndSinglePixelsOnNarrowCanvases)
{
    crt_srand(0);
    init_star_field();
    EXPECT_EQ(std_num, 500);
    for (i32 s = 0; s < 500; s++)
    {
        ASSERT_GE(star_colours[s], 211);
        ASSERT_LE(star_colours[s], 220);
    }
    EXPECT_EQ(star_ramp[0], 223);
    EXPECT_EQ(star_ramp[255], 208);
    // No sky texture: no stars, whatever the sky.
    camera.pitch = 0x4000;
    render_context.options2 = 0;
    Draw(64, 48);
    std::memset(view->owner.bm.bits, 0, 64 * 48);
    draw_star_field();
    for (i32 k = 0; k < 64 * 48; k++)
        ASSERT_EQ(view->owner.bm.bits[k], 0);
    // A sky ceiling drawn flat in colour 0 lets stars through, one pixel each.
    level_texture_props[3].b6[2] = 1;
    view_free(view);
    Draw(64, 48);
    i32 stars = 0;
    for (i32 k = 0; k < 64 * 48; k++)
        if (view->owner.bm.bits[k] >= 211 && view->owner.bm.bits[k] <= 220)
            stars++;
    EXPECT_GT(stars, 0);
    EXPECT_EQ(sky_depth, 0x7FFFFFFF);
}

} // namespace

#include "source/present/vdRenderer.h"
#include "source/tarvo/render/gameView.h"

namespace
{
// Records the face protocol as letters: T textured begin (0/1/2 form),
// P point vertex (its corner number), F face vertex, E end (winding).
class FaceRecorder : public vdRendererLocal
{
public:
    std::string log;
    void AddPointVertex(int, i32, int n) override { log += "P" + std::to_string(n); }
    void AddFaceVertex(const Point3d*, int, i32, const vdFaceOffset*) override { log += "F"; }
    void BeginTexturedFace(int) override { log += "T0"; }
    void BeginTexturedFaceFloor(int) override { log += "T1"; }
    void BeginTexturedFaceCeiling(int) override { log += "T2"; }
    void EndFaceWinding0(int n) override { log += "E0." + std::to_string(n) + " "; }
    void EndFaceWinding1(int n) override { log += "E1." + std::to_string(n) + " "; }
    void EndFaceWinding2(int n) override { log += "E2." + std::to_string(n) + " "; }
    void AddFlatFaceVertex(const Point3d*, int, i32, const vdFaceOffset*) override { log += "f"; }
    void AddFlatPointVertex(int, i32, int n) override { log += "p" + std::to_string(n); }
    void BeginOutlineFace() override { log += "O0"; }
    void BeginOutlineFaceFloor() override { log += "O1"; }
    void BeginOutlineFaceCeiling() override { log += "O2"; }
    void OutlineWinding0(int n) override { log += "o0." + std::to_string(n) + " "; }
    void OutlineWinding2(int n) override { log += "o2." + std::to_string(n) + " "; }
    void OutlineWinding2Ceiling(int n) override { log += "o2c." + std::to_string(n) + " "; }
    void BeginFlatFace() override { log += "S0"; }
    void BeginFlatFaceFloor() override { log += "S1"; }
    void BeginFlatFaceCeiling() override { log += "S2"; }
    void TrianglesWinding0(int n) override { log += "t0." + std::to_string(n) + " "; }
    void TrianglesWinding1(int n) override { log += "t1." + std::to_string(n) + " "; }
    void TrianglesWinding2(int n) override { log += "t2." + std::to_string(n) + " "; }
};

class FaceProtocol : public TilePass
{
protected:
    // One tile against the wall at its +y side, drawn in the given mode.
    std::string DrawTile(u8 mode)
    {
        FaceRecorder rec;
        vdRendererLocal* saved = vd::cRenderer;
        vd::cRenderer = &rec;
        view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
        render_context.current_view = view;
        render_flags = kMain;
        apply_detail_level(3);
        camera.y = FX(19.5);
        render_call_setup();
        begin_view_frame();
        for (u8& m : face_modes)
            m = mode;
        r_submit = r_skip_software = 1;
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        tile_walker.x = 10;
        tile_walker.y = 20;
        tile_walker.side_mask = 0x71;
        load_tile_corner_points();
        walk_tile();
        end_view_frame();
        r_submit = r_skip_software = 0;
        vd::cRenderer = saved;
        return rec.log;
    }
};

TEST_F(FaceProtocol, EachModeUsesItsBeginsVerticesAndEnds)
{
    const struct
    {
        u8 mode;
        const char* log;
    } cases[] = {
        {1, "T0P0P3P1P2E0.4 T1FFFFE1.4 T2FFFFE2.4 "},
        {3, "T0P0P3P1P2E0.4 T1FFFFE1.4 T2FFFFE2.4 "},
        {4, "O0p0p3p1p2o0.4 O1ffffo2.4 O2ffffo2c.4 "},
        {5, "S0p0p3p1p2t0.4 S1fffft1.4 S2fffft2.4 "},
        {0, ""},
        {2, ""},
        {6, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DrawTile(c.mode), c.log) << (int)c.mode;
        view_free(view);
        view = nullptr;
    }
}

// Places the submitted plane corners the way the renderer does and keeps
// the vertical part of each face's first-triangle normal, by winding.
class FacingRecorder : public vdRendererLocal
{
public:
    std::vector<std::array<double, 3>> corners;
    std::vector<std::pair<int, double>> faces; // winding, normal y
    void Place(int corner, i32 height, const vdFaceOffset* off)
    {
        static const int kDx[4] = {0, 1, 1, 0}, kDz[4] = {0, 0, 1, 1};
        std::array<double, 3> p = {(double)(20 + kDz[corner & 3]), height / 65536.0,
                                   (double)(10 + kDx[corner & 3])};
        if (off && off->axis == 1)
            p[2] += off->offset / 65536.0;
        else if (off && off->axis == 2)
            p[0] += off->offset / 65536.0;
        corners.push_back(p);
    }
    void End(int winding)
    {
        const i32* w = kWindings[winding];
        const auto &a = corners[w[0]], &b = corners[w[1]], &c = corners[w[2]];
        const double ux = b[0] - a[0], uz = b[2] - a[2], vx = c[0] - a[0], vz = c[2] - a[2];
        faces.push_back({winding, uz * vx - ux * vz});
        corners.clear();
    }
    void AddFaceVertex(const Point3d*, int k, i32 h, const vdFaceOffset* o) override { Place(k, h, o); }
    void AddFlatFaceVertex(const Point3d*, int k, i32 h, const vdFaceOffset* o) override { Place(k, h, o); }
    void AddPointVertex(int, i32, int) override {}
    void AddFlatPointVertex(int, i32, int) override {}
    void BeginTexturedFace(int) override {}
    void BeginTexturedFaceFloor(int) override { corners.clear(); }
    void BeginTexturedFaceCeiling(int) override { corners.clear(); }
    void BeginFlatFaceFloor() override { corners.clear(); }
    void BeginFlatFaceCeiling() override { corners.clear(); }
    void EndFaceWinding0(int) override {}
    void EndFaceWinding1(int) override { End(1); }
    void EndFaceWinding2(int) override { End(2); }
    void TrianglesWinding0(int) override {}
    void TrianglesWinding1(int) override { End(1); }
    void TrianglesWinding2(int) override { End(2); }
};

// The GPU draws one-sided triangles: a ceiling must turn the other way
// from the floor below it, or it is culled and the view shows black above.
TEST_F(FaceProtocol, CeilingsFaceTheOtherWayFromFloorsOnTheRenderer)
{
    for (u8 mode : {1, 5})
        for (u8 kind : {1, 4, 10, 22})
        {
            level_tile(10, 20)->kind = kind;
            FacingRecorder rec;
            vdRendererLocal* saved = vd::cRenderer;
            vd::cRenderer = &rec;
            view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
            render_context.current_view = view;
            render_flags = kMain;
            apply_detail_level(3);
            camera.y = FX(20.5);
            render_call_setup();
            begin_view_frame();
            for (u8& m : face_modes)
                m = mode;
            r_submit = r_skip_software = 1;
            for (MapTile& t : level_tiles)
                t.bytes[TILE_VISIT] = 0;
            tile_walker.x = 10;
            tile_walker.y = 20;
            tile_walker.side_mask = 0x70;
            load_tile_corner_points();
            walk_tile();
            end_view_frame();
            r_submit = r_skip_software = 0;
            vd::cRenderer = saved;
            view_free(view);
            view = nullptr;
            SCOPED_TRACE(testing::Message() << "mode " << (int)mode << " kind " << (int)kind);
            double floor = 0, ceiling = 0;
            for (const auto& f : rec.faces)
            {
                if (std::fabs(f.second) < 1e-9)
                    continue; // an upright inner face
                double& seen = f.first == 1 ? floor : ceiling;
                EXPECT_TRUE(seen == 0 || (seen > 0) == (f.second > 0)); // every polygon alike
                seen = f.second;
            }
            ASSERT_NE(floor, 0.0);
            ASSERT_NE(ceiling, 0.0);
            EXPECT_NE(floor > 0, ceiling > 0);
        }
}

TEST_F(FaceProtocol, AnOpenTileWithoutWallsSendsNoWall)
{
    level_tile(10, 21)->kind = 1; // the side opens into another room tile
    EXPECT_EQ(DrawTile(1), "T1FFFFE1.4 T2FFFFE2.4 ");
}

TEST_F(TilePass, GameViewRendersTheDefaultViewAndEndsThePassageStatic)
{
    view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
    view->detail = 3;
    render_context.default_view = view;
    render_extra_flags = 0x2000;
    transition_static_end = 100;
    player_state.game_time = 100;
    audiolog_setting.SetInt(1);
    audiolog_index = 3; // a log playing through the passage
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    render_game_view();
    EXPECT_EQ(transition_static_end, -1);
    EXPECT_EQ(render_extra_flags & 0xE000, 0u);
    EXPECT_EQ(view->owner.bm.bits[6 * 16 + 8], 11); // the far wall
    EXPECT_EQ(audiolog_index, -1) << "the sound stops with the static";
    render_context.default_view = nullptr;
    audiolog_setting.SetInt(0);
}

// A pick render draws with sprite blending off (blended pick colours would
// name other objects) and leaves it as it was.
TEST_F(TilePass, PickRendersDrawWithoutSpriteBlending)
{
    static std::vector<bool> seen;
    seen.clear();
    face_fill_hook = []
    {
        seen.push_back(lib3d_sprite_blend_on);
        return 1;
    };
    view = view_create(nullptr, nullptr, kMain | FR_PICK_MASK, 0, 0, 0, 16, 12);
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    render_view(view);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 0);
    EXPECT_TRUE(lib3d_sprite_blend_on);
    face_fill_hook = nullptr;
}

// In cyberspace the frame steps the cells once 64 units of game time have
// passed since the last step; real space leaves them alone.
TEST_F(TilePass, GameViewStepsTheCyberspaceCellsEvery64Units)
{
    auto row = []
    {
        for (MapTile& t : level_tiles)
            t.bytes[0] &= (u8)~0x60;
        for (i32 x = 29; x <= 31; x++)
            level_tile(x, 29)->bytes[0] |= 0x40;
    };
    auto upright = [] { return (level_tile(30, 28)->bytes[0] & 0x60) != 0; };
    row();
    cyber_cells_last_step = 0;
    player_state.game_time = 1000;
    render_game_view();
    EXPECT_FALSE(upright()) << "real space";
    level_map.cyberspace = 1;
    render_game_view();
    EXPECT_TRUE(upright());
    EXPECT_EQ(cyber_cells_last_step, 960u);
    player_state.game_time = 1024; // 64 after the step: not more
    render_game_view();
    EXPECT_TRUE(upright());
    player_state.game_time = 1025;
    render_game_view();
    EXPECT_FALSE(upright()) << "back to a row";
    EXPECT_EQ(cyber_cells_last_step, 1024u);
    // A game loaded from earlier steps at once.
    row();
    player_state.game_time = 500;
    render_game_view();
    EXPECT_TRUE(upright());
    level_map.cyberspace = 0;
}

// The cyberspace faces of a tile follow its cell: dead wire frames, seeded
// solid, growing and living solid floors and ceilings in wire walls; a pick
// render leaves the wire frames out.
TEST(CyberspaceFaces, EachTileDrawsInTheModesOfItsCell)
{
    const struct
    {
        u8 cell;
        bool pick;
        u8 walls, planes;
    } cases[] = {
        {0x00, false, 4, 4}, {0x20, false, 5, 5}, {0x60, false, 4, 5}, {0x40, false, 4, 5},
        {0x00, true, 6, 6},  {0x20, true, 5, 5},  {0x60, true, 6, 5},  {0x40, true, 6, 5},
    };
    MapTile tile = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cell " << (i32)c.cell << " pick " << c.pick);
        render_flags = c.pick ? FR_PICK_MASK : 0;
        choose_face_modes(); // a new pass forgets the last tile's cell
        tile.bytes[0] = (u8)(c.cell | 0x1F);
        choose_tile_face_modes(&tile);
        EXPECT_EQ(face_modes[FACE_WALL], c.walls);
        EXPECT_EQ(face_modes[FACE_INNER], c.walls);
        EXPECT_EQ(face_modes[FACE_FLOOR], c.planes);
        EXPECT_EQ(face_modes[FACE_CEILING], c.planes);
    }
    render_flags = 0;
}
} // namespace

namespace
{
// With the software renderer the main view draws into CPU bitmap 3, which
// slice 3 shows: the frame's upload of that bitmap finds its pixels.
TEST_F(TilePass, SoftwareGameViewDrawsIntoSliceBitmap3)
{
    Cvar_Set("r_software", "1");
    vd::cRenderer->BeginFrame();
    ASSERT_TRUE(vd::cRenderer->IsSoftwareRenderer());
    view_setup_main(0, 0, 16, 12, 0, 0, 16, 12);
    ASSERT_NE(main_view, nullptr);
    main_view->detail = 3;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    render_game_view();
    EXPECT_EQ(vd::cSlices->Slice(3).source, 3);
    EXPECT_TRUE(vd::cSlices->Slice(3).visible);
    EXPECT_EQ(main_view->canvas.bm.bits[6 * 16 + 8], 11); // the far wall, in the slice's buffer
    vd::cSlices->UpdateTextures();                        // once asserted: bitmap 3 had no canvas
    // Another default view has no slice to show: nothing is drawn.
    ViewRecord* other = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
    render_context.default_view = other;
    EXPECT_FALSE(view_use_slice_pixels(other));
    view_free(other);
    render_context.default_view = nullptr;
    view_free(main_view);
    main_view = nullptr;
    Cvar_Set("r_software", "0");
    vd::cRenderer->BeginFrame();
}
} // namespace

#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiScale.h"

namespace
{
// The hand slice's (4) scale follows the main view's height: over the normal
// view region's 108 classic units at the mode's Y factor, or over 480 in the
// full-screen view.
TEST_F(TilePass, HandSliceScaleFollowsTheMainViewsHeight)
{
    ui_scale_reset();
    ui_scale_register_mode(0, 320, 400);
    ui_scale_register_mode(0, 640, 400);
    ui_scale_register_mode(0, 640, 480);
    Cvar_Set("r_software", "1");
    vd::cRenderer->BeginFrame();
    struct Case
    {
        u8 mode, full;
        i32 height;
        float scale;
    } cases[] = {
        {3, 0, 518, 2.f}, // 108 x 2.4 = 259.2: 259
        {2, 0, 432, 2.f}, // 108 x 2 = 216
        {0, 0, 54, 0.5f}, // no scaling: 108
        {3, 1, 960, 2.f}, // full-screen: 480
        {5, 0, 108, 1.f}, // modes 4-6 read 1.0
    };
    for (const Case& c : cases)
    {
        ui_scale_mode = c.mode;
        fullscreen_view = c.full;
        view_setup_main(0, 0, 16, c.height, 0, 0, 16, c.height);
        EXPECT_FLOAT_EQ(vd::cSlices->Slice(4).scaleX, c.scale)
            << "mode " << (int)c.mode << " full " << (int)c.full;
        EXPECT_FLOAT_EQ(vd::cSlices->Slice(4).scaleY, c.scale);
    }
    fullscreen_view = 0;
    ui_scale_mode = 0;
    render_context.default_view = nullptr;
    view_free(main_view);
    main_view = nullptr;
    ui_scale_reset();
    Cvar_Set("r_software", "0");
    vd::cRenderer->BeginFrame();
}
} // namespace
