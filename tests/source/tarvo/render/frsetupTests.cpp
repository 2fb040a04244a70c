/*
 * Creates views, runs the per-call render setup and the direct move functions, and checks what
 * they leave in shared globals: render_context, camera, the face mappers and the 3D library's view
 * state. ViewSetup tests usually call Current first, since render_call_setup works on the current
 * view and render_flags, and then read the globals back. DirectMoves tests need no view and check
 * object places, look offsets and the camera instead. The last test has no fixture, so it saves
 * and restores the globals it swaps.
 */
#include "tests/support/childProcess.h"
#include "renderTestSupport.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/core/crtRand.h"
#include "source/present/vdPalette.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/render/viewSetup.h"

#include <vector>

namespace
{
// The plain main view. Tests add bits to it: 0x20 to 0x60 choose a side view, and view_create
// itself adds 0x800 for caller pixels.
const u32 kMain = 0x0F000080;

// Holds one view at a time, which TearDown frees. Current overwrites the pointer without freeing
// the old view, so a test that calls it in a loop must free the view and null the pointer after
// each round.
class ViewSetup : public RenderTest
{
protected:
    // A main view on its own pixels, made current as render_view would.
    ViewRecord* Current(u32 pflags = kMain, i32 w = 32, i32 h = 24)
    {
        view = view_create(nullptr, nullptr, pflags, 0, 0, 0, w, h);
        render_context.current_view = view;
        // render_extra_flags is merged here once. A test must set it before Current, or write
        // render_flags itself afterwards.
        render_flags = pflags | render_extra_flags;
        apply_detail_level(3);
        return view;
    }
    void TearDown() override
    {
        if (view)
            view_free(view);
        RenderTest::TearDown();
    }
    ViewRecord* view = nullptr;
};

TEST_F(ViewSetup, ZeroFieldOfViewAndAxisMeanEightyDegreesAcross)
{
    ViewRecord* a = view_create(nullptr, nullptr, kMain, 0, 0, 0, 64, 40);
    ViewRecord* b = view_create(nullptr, nullptr, kMain, 80, 0, 0, 64, 40);
    EXPECT_EQ(a->axis, 0);
    EXPECT_EQ(a->zoom, b->zoom);
    // A full circle is 65536 angle units, so 80 degrees is 80 * 65536 / 360 = 14563 after integer
    // division.
    EXPECT_EQ(a->zoom, lib3d_zoom_from_fov('X', (FixAngle)(80 * 65536 / 360), 64, 40));
    // A new view has had no detail level applied yet; the first render_view replaces the -1.
    EXPECT_EQ(a->detail_applied, -1);
    EXPECT_EQ(a->x2, 0);
    view_free(a);
    view_free(b);
}

TEST_F(ViewSetup, CallerPixelsAreMarkedAndKept)
{
    // The vector owns these bytes and releases them at the end of the test, so a release inside
    // view_free would be a second one.
    std::vector<u8> pixels(16 * 8, 7);
    ViewRecord* v = view_create(nullptr, pixels.data(), kMain, 60, 3, 4, 16, 8);
    EXPECT_EQ(v->pflags, kMain | 0x800);
    EXPECT_EQ(v->canvas.bm.bits, pixels.data());
    EXPECT_EQ(v->x2, 3);
    EXPECT_EQ(v->y2, 4);
    view_free(v); // must not free the caller's pixels (the sanitizer checks)
    EXPECT_EQ(pixels[0], 7);
}

TEST_F(ViewSetup, FreeingNullFreesTheDefaultView)
{
    render_context.default_view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 8, 8);
    EXPECT_EQ(view_free(nullptr), 1);
    EXPECT_EQ(render_context.default_view, nullptr);
    EXPECT_EQ(render_context.current_view, nullptr);
    // The default view is already gone, so this call finds nothing to free and still returns 1.
    EXPECT_EQ(view_free(nullptr), 1);
}

// A drawn view leaves its canvas current; freeing the view must not leave
// the current canvas inside the freed record (the next overlay reads it).
TEST_F(ViewSetup, FreeingTheDrawnViewLeavesNoCanvasInIt)
{
    ViewRecord* v = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 8);
    ASSERT_TRUE(canvas_select(&v->canvas));
    view_free(v);
    EXPECT_EQ(gfx_cur_canvas, nullptr);
}

TEST_F(ViewSetup, SideViewsTurnTheCameraForTheirCallOnly)
{
    const struct
    {
        // The turn is added to the camera's heading in 16-bit angle units, where 0x4000 is a
        // quarter circle: side 0x20 gives 0x1000 + 0xC000 = 0xD000.
        u32 side;
        i32 turn;
    } cases[] = {{0x20, 0xC000}, {0x40, 0x8000}, {0x60, 0x4000}};
    for (const auto& c : cases)
    {
        camera.heading = 0x1000;
        camera.flags = CAM_GROUND_MOVE | 1; // follows nothing active
        camera.object = 5;
        Current(kMain | c.side);
        render_call_setup();
        EXPECT_EQ(render_context.heading & 0xFFFF, (0x1000 + c.turn) & 0xFFFF) << c.side;
        EXPECT_EQ(camera.flags, CAM_GROUND_MOVE | 1) << c.side;
        view_free(view);
        // Without this TearDown would free the last view a second time.
        view = nullptr;
    }
}

TEST_F(ViewSetup, ShakeMovesPitchAndBankByAtMostHalfAUnit)
{
    // Bit 4 turns the shake on; the second half of the test sets the other two low bits and
    // expects a steady pitch.
    render_extra_flags = 4;
    camera.pitch = 0x2000;
    camera.bank = 0x3000;
    Current();
    // One random offset may well be zero, so movement is gathered over all 64 calls while the
    // range is checked on each.
    bool moved = false;
    for (int i = 0; i < 64; i++)
    {
        render_call_setup();
        const i32 dp = render_context.pitch - 0x2000, db = render_context.bank - 0x3000;
        EXPECT_GE(dp, -512);
        EXPECT_LE(dp, 511);
        EXPECT_GE(db, -512);
        EXPECT_LE(db, 511);
        moved |= dp != 0 || db != 0;
    }
    EXPECT_TRUE(moved);
    render_extra_flags = 3;
    // Current merged the old extra flags into render_flags, so the new ones must be put there by
    // hand.
    render_flags = kMain | 3;
    render_call_setup();
    EXPECT_EQ(render_context.pitch, 0x2000);
}

TEST_F(ViewSetup, MappersFollowDetailAndHowLevelTheViewIs)
{
    const Lib3dTmapFn P = &lib3d_tmap_persp, A = &lib3d_tmap_linear, W = &lib3d_tmap_wall,
                      F = &lib3d_tmap_floor;
    // Angles count as signed 16-bit values. The wall mapper needs both pitch and bank near level:
    // 0xFE00 (-512) and 0x01FF (511) still pass, 0xFDFF (-513) does not. The level floor mapper
    // looks at bank alone, so it survives a pitch of 0x4000 but not a bank of 0x300. Detail 0 puts
    // the linear mapper in place of the perspective and floor ones, yet keeps the wall mapper in a
    // level view.
    const struct
    {
        i32 detail;
        i32 pitch, bank;
        Lib3dTmapFn wall, level_floor, floor;
    } cases[] = {
        {2, 0, 0, W, F, P},     {2, 0xFE00, 0x01FF, W, F, P}, {2, 0xFDFF, 0, P, F, P},
        {2, 0, 0x300, P, P, P}, {3, 0x4000, 0, P, F, P},      {1, 0, 0, W, F, P},
        {0, 0, 0, W, A, A},     {0, 0x4000, 0, A, A, A},      {0, 0, 0x300, A, A, A},
    };
    Current();
    for (const auto& c : cases)
    {
        apply_detail_level(c.detail);
        camera.pitch = c.pitch;
        camera.bank = c.bank;
        render_call_setup();
        EXPECT_EQ(face_mappers[MAPPER_WALL], c.wall) << c.detail << " " << c.pitch << " " << c.bank;
        EXPECT_EQ(face_mappers[MAPPER_LEVEL_FLOOR], c.level_floor) << c.detail << " " << c.pitch;
        EXPECT_EQ(face_mappers[MAPPER_FLOOR], c.floor) << c.detail << " " << c.pitch;
    }
}

TEST_F(ViewSetup, DetailLevelsSetTheMappingRows)
{
    // Levels 0 and 1 differ only in the default mapper; from level 2 on, the depth threshold falls
    // and the two perspective settings rise.
    const struct
    {
        i32 level;
        u8 persp, span;
        fix threshold;
        Lib3dTmapFn def;
    } cases[] = {{0, 0, 0, 4 * FIX_ONE, &lib3d_tmap_linear},
                 {1, 0, 0, 4 * FIX_ONE, &lib3d_tmap_persp},
                 {2, 3, 4, 2 * FIX_ONE, &lib3d_tmap_persp},
                 {3, 5, 5, 0, &lib3d_tmap_persp}};
    for (const auto& c : cases)
    {
        apply_detail_level(c.level);
        EXPECT_EQ(gfx_persp_detail, c.persp) << c.level;
        EXPECT_EQ(gfx_persp_axis_bias, c.span) << c.level;
        EXPECT_EQ(r_linear_depth_threshold, c.threshold) << c.level;
        EXPECT_EQ(lib3d_tmap_func, c.def) << c.level;
    }
}

TEST_F(ViewSetup, RenderFlagsWithoutACameraTypeEndTheProgram)
{
    std::string out;
    // The setup ends the process on these flags, so it runs in a child, whose exit code must not
    // be zero.
    EXPECT_NE(zultest::RunInChild(
                  [&]
                  {
                      Current(0x80);
                      render_call_setup();
                  },
                  &out),
              0);
    // Every type passes: pick, extra view, main view, display view.
    for (u32 flags : {0x90u, 0x80u, kMain, 0x80000080u})
    {
        // 0x80 alone is the word that ended the child; it passes as an extra view only while
        // extra_view_drawing is set.
        extra_view_drawing = flags == 0x80;
        Current(flags);
        EXPECT_EQ(render_call_setup(), 1);
        view_free(view);
        view = nullptr;
    }
    extra_view_drawing = 0;
}

TEST_F(ViewSetup, SetUpClearsToTheBackgroundUnlessAHookOrTheRendererDraws)
{
    Current(kMain, 8, 4);
    // 9 differs from the background colour 3, so a pixel still at 9 proves that no clear took
    // place.
    std::memset(view->owner.bm.bits, 9, 32);
    render_context.background_colour = 3;
    r_skip_software = 1;
    render_call_setup();
    EXPECT_EQ(view->owner.bm.bits[0], 9);
    r_skip_software = 0;
    render_call_setup();
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(view->owner.bm.bits[i], 3) << i;
    // Static, because a lambda used as a plain function pointer cannot capture a local.
    static int hooked = 0;
    view->camera_hook = [](GfxCanvas*, u32 flags) { hooked = (i32)flags; };
    std::memset(view->owner.bm.bits, 9, 32);
    render_call_setup();
    EXPECT_EQ(hooked, (i32)kMain);
    EXPECT_EQ(view->owner.bm.bits[5], 9);
}

TEST_F(ViewSetup, PickRendersFillSolidAndSizeSprites)
{
    Current(0x90);
    render_call_setup();
    EXPECT_EQ(view->canvas.fill_type, GFX_FILL_SOLID);
    EXPECT_GT(lib3d_bitmap_scale_x, 0);
    EXPECT_GT(lib3d_bitmap_scale_y, 0);
    EXPECT_EQ(lib3d_view_pos[0], camera.x);
    // The 3D library's second axis is height with the sign turned, and its third is the map's y.
    EXPECT_EQ(lib3d_view_pos[1], -camera.z);
    EXPECT_EQ(lib3d_view_pos[2], camera.y);
}

TEST_F(ViewSetup, CameraFollowsAnObjectAndKeepsItsPlaceWhenItGoes)
{
    objs[7].active = 1;
    objs[7].ph = -1;
    objs[7].loc = {0x0A80, 0x0C40, 16, 0, 0x40, 0};
    player_state.player_obj = 1;
    camera.flags = CAM_FOLLOW_OBJECT | CAM_LOOK_OFFSETS;
    camera.object = 7;
    view_pitch_copy = 0x100;
    update_camera_from_object(&camera);
    // Object places count 256 to a tile and the camera 65536, so 0x0A80 (tile 10.5) becomes
    // 0x0A8000. Height counts 64 to a tile, and the heading byte 0x40 becomes 0x4000.
    EXPECT_EQ(render_context.camera_x, 0x0A8000);
    EXPECT_EQ(render_context.camera_y, 0x0C4000);
    EXPECT_EQ(render_context.camera_z, 16 << (13 - 3));
    EXPECT_EQ(render_context.heading, 0x4000);
    EXPECT_EQ(render_context.pitch, 0x100);
    EXPECT_EQ(render_context.tile_x, 10);
    set_view_pitch_copy(-0x800); // the player looks down
    update_camera_from_object(&camera);
    EXPECT_EQ(render_context.pitch, 0xF800);
    objs[7].active = 0;
    // Cleared so that the next check proves the call writes the place again, from what the camera
    // kept, once the object is inactive.
    render_context.camera_x = 0;
    update_camera_from_object(&camera);
    EXPECT_EQ(render_context.camera_x, 0x0A8000);
}

TEST_F(ViewSetup, RenderViewSkipsViewsWithoutSizeAndRunsItsHooks)
{
    ViewRecord* empty = view_create(nullptr, nullptr, kMain, 0, 0, 0, 0, 10);
    render_context.current_view = nullptr;
    EXPECT_EQ(render_view(empty), 1);
    EXPECT_EQ(render_context.current_view, nullptr);
    view_free(empty);

    static u32 custom = 0, post = 0;
    static i32 post_x = 0;
    custom = post = 0;
    view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
    view->x2 = 40;
    view->custom_draw = [](GfxCanvas*, u32 flags) { custom = flags; };
    view->post_draw = [](GfxCanvas*, GfxCanvas*, i32 x, i32, u32 flags)
    {
        post = flags;
        post_x = x;
    };
    render_extra_flags = 0x2000;
    // render_view(nullptr) draws the default view.
    render_context.default_view = view;
    EXPECT_EQ(render_view(nullptr), 1);
    EXPECT_EQ(custom, kMain | 0x2000);
    EXPECT_EQ(post, kMain | 0x2000);
    EXPECT_EQ(post_x, 40);
    EXPECT_EQ(view->detail_applied, 0);
    // A pick render never presents.
    post = 0;
    render_extra_flags = 0x2010;
    render_view(view);
    EXPECT_EQ(post, 0u);
    // TearDown frees this view, so the default pointer must not outlive it.
    render_context.default_view = nullptr;
}

class DirectMoves : public RenderTest
{
};

TEST_F(DirectMoves, ObjectsStandOnTheFloorOrStopAtSolidTiles)
{
    level_tile(10, 10)->floor = 4;
    objs[3].active = 1;
    objs[3].ph = -1;
    objs[3].loc = {0x0A80, 0x0A80, 40, 0, 0, 0};
    Place(3, 0x0A80, 0x0A80);
    // Heading 0 forward (control 1) walks along +y.
    EXPECT_TRUE(move_object_direct(3, 1, 16));
    EXPECT_EQ(objs[3].loc.x, 0x0A80);
    EXPECT_EQ(objs[3].loc.y, 0x0A80 + 64);
    // The step ends at y 0x0AC0, still in tile (10, 10) with floor 4. A floor step is 32/256 of a
    // tile, so the height is (128 + 87) >> 2 = 53 in 1/64 tiles.
    EXPECT_EQ(objs[3].loc.z, (4 * 32 + 87) >> 2);
    // Into the wall beyond x = 20: false, the height stays.
    objs[3].loc.x = 0x14F0;
    objs[3].loc.z = 50;
    EXPECT_FALSE(move_object_direct(3, 0, 16));
    EXPECT_EQ(objs[3].loc.z, 50);
    // False does not undo the move: x ends at 0x1530, inside solid tile 21.
    EXPECT_EQ(objs[3].loc.x, 0x14F0 + 64);
}

TEST_F(DirectMoves, LookControlsMoveTheOffsetsOnly)
{
    objs[3].active = 1;
    objs[3].loc = {0x0A80, 0x0A80, 40, 0, 0, 0};
    EXPECT_TRUE(move_object_direct(3, 4, 3));
    EXPECT_TRUE(move_object_direct(3, 5, -2));
    // Each unit of a look control is 128 angle units: 3 gives 384, -2 gives -256.
    EXPECT_EQ(view_pitch_copy, 384);
    EXPECT_EQ(render_context.look_bank, -256);
    EXPECT_EQ(objs[3].loc.x, 0x0A80);
    EXPECT_TRUE(move_object_direct(3, 6, 0));
    EXPECT_EQ(view_pitch_copy, 0);
    EXPECT_TRUE(move_object_direct(3, 7, 5));
}

TEST_F(DirectMoves, SlopesRaiseTheFloorAcrossTheTile)
{
    // Kinds 6 and 7 rise with the offset in the tile along y and x; 8 and 9 fall, counting down
    // from 255. Kind 6 at y offset 128 rises 128 * 16 >> 3 = 256, so z is (64 + 256 + 87) >> 2 =
    // 101; kind 8 at the same place has 255 - 128 = 127 to count with.
    const struct
    {
        u8 kind;
        u16 x, y;
        i32 rise; // of slope 16 at shift 3, in 1/256 tiles
    } cases[] = {{6, 0x0A00, 0x0A80, 128 * 16 >> 3},
                 {7, 0x0A40, 0x0A00, 64 * 16 >> 3},
                 {8, 0x0A00, 0x0A80, 127 * 16 >> 3},
                 {9, 0x0AFF, 0x0A00, 0},
                 {1, 0x0A80, 0x0A80, 0}};
    for (const auto& c : cases)
    {
        MapTile* t = level_tile(10, 10);
        t->kind = c.kind;
        t->slope = 16;
        t->floor = 2;
        ObjLoc loc = {c.x, c.y, 0, 0, 0, 0};
        EXPECT_TRUE(stand_on_tile_floor(&loc));
        EXPECT_EQ(loc.z, (2 * 32 + c.rise + 87) >> 2) << (int)c.kind;
        // Slope mode 3 keeps the tile flat.
        t->bytes[1] = 3 << 2;
        stand_on_tile_floor(&loc);
        EXPECT_EQ(loc.z, (2 * 32 + 87) >> 2) << (int)c.kind;
        // The next case uses the same tile and needs its slope back.
        t->bytes[1] = 0;
    }
}

TEST_F(DirectMoves, CameraAnglesAndTheirReset)
{
    camera.heading = camera.pitch = camera.bank = 0;
    // A null camera means the global one.
    move_camera_direct(nullptr, 3, 2);
    move_camera_direct(nullptr, 4, 3);
    move_camera_direct(nullptr, 5, -1);
    EXPECT_EQ(camera.heading, 256);
    EXPECT_EQ(camera.pitch, 384);
    EXPECT_EQ(camera.bank, -128);
    // Control 6 levels pitch and bank whatever the amount, and leaves the heading.
    move_camera_direct(nullptr, 6, 9);
    EXPECT_EQ(camera.pitch | camera.bank, 0);
    EXPECT_EQ(camera.heading, 256);
}

TEST_F(DirectMoves, CameraMovesAlongTheViewAxes)
{
    // Looking down +z of the 3D library (map +y), level.
    lib3d_zoom = FIX_ONE;
    // The move takes its directions from the view matrix, so the matrix must be built and finished
    // before the first step.
    lib3d_matrix_from_angles(0, 0, 0, &lib3d_view_matrix);
    lib3d_finish_view_matrix();
    const fix x = camera.x, y = camera.y;
    move_camera_direct(&camera, 1, 16);
    EXPECT_EQ(camera.x, x);
    EXPECT_GT(camera.y, y);
    const fix y1 = camera.y;
    camera.flags = CAM_GROUND_MOVE;
    move_camera_direct(&camera, 0, 16);
    EXPECT_NE(camera.x, x);
    EXPECT_EQ(camera.y, y1);
    EXPECT_EQ(camera.z, FX(0.5));
}
} // namespace

namespace
{
// The view ware's black-and-white vision swaps the shade table of the
// software faces and of the game renderer's light tables, and back.
TEST(BwVision, GreyShadeTableOnAndColourBack)
{
    u8* const saved = current_shade_table;
    GfxScreen screen{};
    GfxScreen* const saved_screen = gfx_screen;
    // view_set_bw_vision writes the light table through gfx_screen. The screen here is a local, so
    // the old pointer must be back before the test returns.
    gfx_screen = &screen;
    vd::cPalette->SetShadeTables(shade_table_colour, shade_table_grey);
    view_set_bw_vision(true);
    EXPECT_EQ(current_shade_table, shade_table_grey);
    EXPECT_EQ(screen.light_table, shade_table_grey);
    view_set_bw_vision(false);
    EXPECT_EQ(current_shade_table, shade_table_colour);
    EXPECT_EQ(screen.light_table, shade_table_colour);
    gfx_screen = saved_screen;
    current_shade_table = saved;
    vd::cPalette->SetCurrentShadeTable(saved);
}
} // namespace
