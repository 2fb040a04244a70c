#include "tests/support/hostTables.h"
#include "renderTestSupport.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/render/objectArtLookup.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/picking.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "tools/propwriter/propWriter.h"
#include "tests/support/tableSaver.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
const u32 kMain = 0x0F000080;
const u8 kWall = 11, kArt = 77;

// Frame records made here: the bitmap header, then the pixels.
struct Frame
{
    std::vector<u8> bytes;
    void Make(i32 w, i32 h, u8 colour)
    {
        bytes.assign(sizeof(ResBitmapItem) + (size_t)(w * h), colour);
        Header(w, h);
    }
    // A frame from a bitmap item of a resource file (its 28-byte header,
    // then the pixels); the anchor stays in the item's carried values 2, 3.
    i32 FromItem(const std::string& file_item)
    {
        auto u16at = [&](size_t at) { return (i32)(u8)file_item[at] | (i32)(u8)file_item[at + 1] << 8; };
        const i32 w = u16at(8), h = u16at(10);
        bytes.assign(sizeof(ResBitmapItem), 0);
        bytes.insert(bytes.end(), file_item.begin() + 28, file_item.begin() + 28 + w * h);
        Header(w, h);
        return u16at(20) | u16at(22) << 16;
    }
    void Header(i32 w, i32 h)
    {
        ResBitmapItem item = {};
        item.bm.bits = bytes.data() + sizeof(ResBitmapItem);
        item.bm.type = GFX_BMT_FLAT8;
        item.bm.w = (i16)w;
        item.bm.h = (i16)h;
        item.bm.row = (u16)w;
        std::memcpy(bytes.data(), &item, sizeof item);
    }
};

class ObjectView : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        for (i32 slot : {1, 2, 3, 4})
            for (i32 size = 0; size < 4; size++)
            {
                GfxBitmap* b = texture_bitmap(slot, size);
                std::memset(b->bits, slot == 1 ? kWall : 20 + slot, (size_t)b->w * b->h);
            }
        SetWallSlot(1);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        render_context.view_radius = 18;
        render_context.options2 = 0x04;
        std::memset(obj_art_frames, 0, sizeof obj_art_frames);
        // A mission level at which the quest stage withholds no item from
        // the view.
        player_state.quest_vars[13] = 2;
    }
    void TearDown() override
    {
        if (view)
            view_free(view);
        std::memset(obj_art_frames, 0, sizeof obj_art_frames);
        render_extra_flags = 0;
        RenderTest::TearDown();
    }
    static void SetWallSlot(i32 slot)
    {
        for (i32 y = 2; y <= 20; y++)
            for (i32 x = 2; x <= 20; x++)
                level_tile(x, y)->textures = (u16)(slot | 3 << 6 | 2 << 11);
    }
    // An object of the triple drawn as render kind `kind`, its art one
    // w x h frame of colour kArt, standing at (x, y) at eye height.
    ObjID Make(i32 triple, i32 kind, u16 x, u16 y, i32 w = 16, i32 h = 16)
    {
        const ObjID id = create_object(triple);
        EXPECT_GT(id, 0);
        const i32 type = triple_type_index(triple);
        obj_common_props[type].render_kind = (u8)kind;
        obj_common_props[type].art = (u16)type; // one frame per type
        frames[type].Make(w, h, kArt);
        // Eight frames for the eight-direction kinds (types here are far
        // enough apart).
        for (i32 k = 0; k < (kind == 10 ? 8 : 1); k++)
            obj_art_frames[type + k] = {RES_REF(1350, type), frames[type].bytes.data(), 0};
        objs[id].loc.z = 32; // half a tile up
        objs[id].frame = 0;
        Place(id, x, y);
        return id;
    }
    u8* Draw(i32 w, i32 h, u32 extra = 0)
    {
        if (!view)
        {
            view = view_create(nullptr, nullptr, kMain, 0, 0, 0, w, h);
            view->detail = 3;
        }
        render_extra_flags = extra;
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_view(view);
        render_extra_flags = 0;
        return view->owner.bm.bits;
    }
    i32 Count(u8 colour) const
    {
        i32 n = 0;
        for (i32 k = 0; k < view->w * view->h; k++)
            n += view->owner.bm.bits[k] == colour;
        return n;
    }
    // The leftmost column holding the colour, and a row of it there.
    bool FindLeftmost(u8 colour, i32* x, i32* y) const
    {
        for (i32 c = 0; c < view->w; c++)
            for (i32 r = 0; r < view->h; r++)
                if (view->owner.bm.bits[r * view->w + c] == colour)
                {
                    *x = c;
                    *y = r;
                    return true;
                }
        return false;
    }
    u16 Pick(i32 x, i32 y)
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        return pick_at_view_point(view, x, y, 0);
    }
    ViewRecord* view = nullptr;
    Frame frames[NUM_OBJ_TYPES];
};

// The drawn kinds each leave their picture in front of the viewer (2 tiles
// ahead along +y); an object behind the viewer leaves none.
TEST_F(ObjectView, EachDrawnKindShowsInFrontAndNotBehind)
{
    struct Case
    {
        i32 kind;
        u16 y;
        bool seen;
    };
    const Case cases[] = {{2, 0x0C80, true}, {10, 0x0C80, true}, {3, 0x0C80, true},
                          {8, 0x0C80, true}, {2, 0x0880, false}, {7, 0x0C80, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const ObjID id = Make(0x080000, c.kind, 0x0A80, c.y);
        view = nullptr;
        Draw(64, 48);
        EXPECT_EQ(Count(kArt) > 0, c.seen);
        view_free(view);
        view = nullptr;
        remove_object(id);
    }
}

// An object with the HUD mark flag leaves its screen box (view pixels,
// clipped to the view) for the HUD's marks; an unmarked one leaves none.
TEST_F(ObjectView, AMarkedObjectLeavesItsClippedScreenBox)
{
    const ObjID marked = Make(0x080000, 2, 0x0A80, 0x0C80);
    const ObjID plain = Make(0x080100, 2, 0x0A80, 0x0E80);
    objs[marked].flags |= 1;
    labelled_box_count = 0;
    Draw(64, 48);
    ASSERT_EQ(labelled_box_count, 1);
    const LabelledBox b = labelled_boxes[0];
    EXPECT_EQ(b.id, marked);
    i32 x = 0, y = 0;
    ASSERT_TRUE(FindLeftmost(kArt, &x, &y));
    EXPECT_NEAR(b.x0, x, 1);
    EXPECT_LE(b.y0, y);
    EXPECT_GE(b.y1, y);
    EXPECT_GT(b.x1, b.x0);
    (void)plain;

    // Close up and large, the box is cut at the view's edges.
    remove_object(plain);
    Place(marked, 0x0A80, 0x0B20);
    const i32 type = triple_type_index(0x080000);
    frames[type].Make(128, 128, kArt);
    obj_art_frames[type] = {RES_REF(1350, type), frames[type].bytes.data(), 0};
    labelled_box_count = 0;
    Draw(64, 48);
    ASSERT_EQ(labelled_box_count, 1);
    EXPECT_EQ(labelled_boxes[0].x0, 0);
    EXPECT_EQ(labelled_boxes[0].x1, 63);
    EXPECT_GE(labelled_boxes[0].y0, 0);
    EXPECT_LE(labelled_boxes[0].y1, 47);
}

// An object the physics moved in this tick is drawn at its interpolated
// position, not at the place its record stores; an object without a body
// keeps its stored place whatever its movement record holds.
TEST_F(ObjectView, AnObjectMovedThisTickIsDrawnAtItsInterpolatedPosition)
{
    const ObjID id = Make(0x080000, 3, 0x0A80, 0x0C80);
    Draw(64, 48);
    i32 stored_x = 0, row = 0;
    ASSERT_TRUE(FindLeftmost(kArt, &stored_x, &row));

    HostTablesSaver saved;
    vd::SetObjectLocations([] { return (int*)&phys_move_records[0].x; });
    vd::cInterpolation->Start();
    PhysMoveRecord& m = phys_move_records[id];
    m.moved = 1;
    m.x = (0x0A80 - 0x60) << 8; // a third of a tile to the left
    m.y = 0x0C80 << 8;
    m.z = ((0x10000 >> (level_map.header[4] & 31)) * objs[id].loc.z) >> 3;
    vd::cInterpolation->SnapObject(id);
    struct Case
    {
        i8 body;
        bool shifted;
    };
    for (const Case c : {Case{0, true}, Case{-1, false}})
    {
        SCOPED_TRACE(c.body);
        objs[id].ph = c.body;
        Draw(64, 48);
        i32 x = 0;
        ASSERT_TRUE(FindLeftmost(kArt, &x, &row));
        EXPECT_EQ(x < stored_x, c.shifted);
    }
    vd::cInterpolation->Shutdown();
    m = PhysMoveRecord{};
    objs[id].ph = -1;
    remove_object(id);
}

// Kind 11 boxes of a container take their sizes and textures from the
// type's defaults; without the object texture the box is filled.
TEST_F(ObjectView, AContainerBoxTakesItsDefaultsAndIsDrawn)
{
    const ObjID id = Make(0x0D0001, 11, 0x0A80, 0x0C80);
    objs[id].loc.z = 0;
    u8 f[5];
    textured_box_fields(id, f);
    EXPECT_EQ(std::string((const char*)f, 5), std::string("\x10\x10\x10\x0C\x0B", 5));
    fix x, y, z;
    BoxTextures t;
    ASSERT_TRUE(textured_box_params(id, &x, &y, &z, &t));
    EXPECT_EQ(x, 0x4000);
    EXPECT_EQ(y, 0x4000);
    EXPECT_EQ(z, 0x4000);
    EXPECT_FALSE(t.a.present); // object texture 2180 + 12 is not in any file
    Draw(64, 48);
    EXPECT_GT(Count(255), 20);
    objs[id].active = 0;
    EXPECT_FALSE(textured_box_params(id, &x, &y, &z, &t));
}

// A container box's own sizes and textures lie at its record bytes 16, 17,
// 18 (b14) and 20, 21 (d17's low bytes); a zero field takes the type's
// default.
TEST_F(ObjectView, AContainerBoxTakesItsOwnSizesAndTextures)
{
    struct Case
    {
        u8 b14[3];
        u32 d17;
        u8 fields[5];
    };
    const Case cases[] = {
        {{3, 5, 7}, 0xAB001214, {3, 5, 7, 0x14, 0x12}},
        {{0, 5, 0}, 0x00000900, {16, 5, 16, 12, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields[1]);
        const ObjID id = Make(0x0D0001, 11, 0x0A80, 0x0C80);
        Class13Record* r = (Class13Record*)obj_class_record(id);
        std::memcpy(r->b14, c.b14, 3);
        r->d17 = c.d17;
        u8 f[5];
        textured_box_fields(id, f);
        EXPECT_EQ(std::string((const char*)f, 5), std::string((const char*)c.fields, 5));
        fix x, y, z;
        ASSERT_TRUE(textured_box_params(id, &x, &y, &z, nullptr));
        EXPECT_EQ(x, (fix)c.fields[0] << 10);
        EXPECT_EQ(y, (fix)c.fields[1] << 10);
        EXPECT_EQ(z, (fix)c.fields[2] << 10);
        remove_object(id);
    }
}

// Items the quest stage withholds (access cards below mission level 2) are
// not drawn; objects that are used rather than picked up (use-mode flag
// bits 0x000C: doors, switches) are drawn whatever the stage.
TEST_F(ObjectView, ItemsTheQuestStageWithholdsAreNotDrawn)
{
    struct Case
    {
        i32 triple;
        i16 mission;
        u16 flags;
        bool seen;
    };
    const Case cases[] = {
        {0x080400, 1, 0, false},
        {0x080400, 2, 0, true},
        {0x080000, 0, 0x0004, true},
        {0x080000, 0, 0x0008, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.triple + c.mission + c.flags);
        player_state.quest_vars[13] = c.mission;
        const ObjID id = Make(c.triple, 2, 0x0A80, 0x0C80);
        obj_common_props[obj_type_index(objs[id])].flags = c.flags;
        Draw(64, 48);
        EXPECT_EQ(Count(kArt) > 0, c.seen);
        view_free(view);
        view = nullptr;
        obj_common_props[obj_type_index(objs[id])].flags = 0;
        remove_object(id);
    }
}

TEST_F(ObjectView, SpriteDirectionFollowsHeadingAndViewerSide)
{
    ObjRecord o = {};
    o.loc.x = 0x0A00;
    o.loc.y = 0x0A00;
    struct Case
    {
        i32 vx, vy;
        u8 heading;
        i32 direction;
    };
    const Case cases[] = {
        // Walking round the object the direction steps by one per octant;
        // turning the object by 32 steps it by one back.
        {0x0800, 0x0A00, 0, 0}, {0x0800, 0x0800, 0, 1},  {0x0A00, 0x0800, 0, 2},   {0x0C00, 0x0A00, 0, 4},
        {0x0A00, 0x0C00, 0, 6}, {0x0A00, 0x0800, 32, 3}, {0x0A00, 0x0800, 128, 6},
    };
    for (const Case& c : cases)
    {
        o.loc.heading = c.heading;
        EXPECT_EQ(sprite_direction(o, c.vx, c.vy), c.direction)
            << c.vx << "," << c.vy << " " << (int)c.heading;
    }
}

// Picks: on the object's pixel, one beside it (the spiral), six away (not
// found: a face), on a wall of slot 4.
TEST_F(ObjectView, PicksFindTheObjectNearItAndNamesWallsBySlot)
{
    SetWallSlot(4);
    const ObjID id = Make(0x080000, 2, 0x0A80, 0x0C00, 4, 24);
    Draw(128, 96);
    i32 x, y;
    ASSERT_TRUE(FindLeftmost(kArt, &x, &y));
    ASSERT_GE(x, 8);
    EXPECT_EQ(Pick(x, y), (u16)id);
    EXPECT_EQ(pick_objects[PICK_FIRST_COLOUR], id);
    EXPECT_EQ(pick_done, 1);
    EXPECT_EQ(Pick(x - 1, y), (u16)id);
    const u16 far_away = Pick(x - 6, y);
    EXPECT_NE(far_away, (u16)id);
    EXPECT_GE(far_away, 0xFF00);
    // The middle of the view's top edge shows the far wall above the object.
    remove_object(id);
    EXPECT_EQ(Pick(64, 44), 0xFFFB);
    // A view of no size is neither drawn nor picked.
    ViewRecord* empty = view_create(nullptr, nullptr, kMain, 0, 0, 0, 0, 0);
    EXPECT_EQ(pick_at_view_point(empty, 0, 0, 0), 0);
    view_free(empty);
}

// The object art the demo package carries: a billboard stands on its place
// in the view and fills its pick colour in a pick render, so a click on it
// picks it.
TEST_F(ObjectView, TheDemoPackagesArtIsDrawnAndPicked)
{
    // The demo's e-mail lying on the floor.
    const ObjID id = Make(0x060400, 2, 0x0A80, 0x0C00);
    const i32 type = obj_type_index(objs[id]);
    u16 art[NUM_OBJ_TYPES] = {};
    // Item 0, then per type an icon, its one frame and a spare item.
    const std::string item = write_object_art_items(art, false)[(size_t)(3 * type + 2)];
    const i32 anchor = frames[type].FromItem(item);
    obj_art_frames[type] = {RES_REF(1350, type), frames[type].bytes.data(), anchor};
    const u8 colour = (u8)item[29]; // the frame's colour (texel 0 marks voxels)
    Draw(128, 96);
    EXPECT_GT(Count(colour), 10);
    // A pick render (walls fill with their slot numbers, the object with
    // the first pick colour).
    Pick(64, 48);
    EXPECT_GT(Count(PICK_FIRST_COLOUR), 10);
    Draw(128, 96);
    i32 x, y;
    ASSERT_TRUE(FindLeftmost(colour, &x, &y));
    EXPECT_EQ(Pick(x + 1, y), (u16)id);
}

// A click reaches the pick in classic screen units: the point is placed in
// the view region and scaled to the view's own pixels. The region lives to
// the end of the run (the view's mouse state stays with it).
TEST_F(ObjectView, AClickOnTheViewRegionPicksTheObjectDrawnThere)
{
    static UiRegion root{}, region{};
    if (!region.rect.right)
    {
        UiRect r = {0, 0, 320, 200};
        create_region(nullptr, &root, &r, 0, 0, nullptr);
        // Twice the view's 128 x 96 pixels, at (32, 8).
        UiRect v = {32, 8, 32 + 256, 8 + 192};
        create_region(&root, &region, &v, 1, 0, nullptr);
        install_view_mouse_handler(&region);
    }
    const ObjID id = Make(0x080000, 2, 0x0A80, 0x0C00, 4, 24);
    Draw(128, 96);
    i32 x, y;
    ASSERT_TRUE(FindLeftmost(kArt, &x, &y));
    ViewRecord* keep = render_context.default_view;
    render_context.default_view = view;
    auto click = [](i32 cx, i32 cy)
    {
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        return pick_at_screen_point(cx, cy, 1);
    };
    EXPECT_EQ(click(32 + 2 * x, 8 + 2 * y), id);
    EXPECT_LT(click(32 + 2 * (x - 6), 8 + 2 * y), 0) << "a wall beside it";
    EXPECT_EQ(click(20, 100), 0) << "left of the view";
    render_context.default_view = keep;
}

TEST_F(ObjectView, ObjectsOnTwoTilesAreDrawnOnceAndTheViewerIsNotDrawn)
{
    const ObjID a = Make(0x080000, 2, 0x0A80, 0x0C80);
    // A second reference of the same object one tile further.
    ObjTileList list = {};
    list.id = a;
    list.loc = objs[a].loc;
    list.tiles[0] = 0x0C << 16 | 0x0A;
    list.tiles[1] = 0x0D << 16 | 0x0A;
    list.tiles[2] = -1;
    ASSERT_TRUE(relink_object_tiles(&list));
    Draw(64, 48, FR_PICK_MASK);
    // One pick colour: drawn once.
    EXPECT_EQ(pick_colour, PICK_FIRST_COLOUR + 1);
    // The object the camera follows is not drawn.
    camera.object = a;
    Draw(64, 48, FR_PICK_MASK);
    EXPECT_EQ(pick_colour, PICK_FIRST_COLOUR);
}
} // namespace

namespace
{
bool g_no_text_for_first = false;
ObjID g_first = 0;
bool HasText(ObjID id)
{
    return !(g_no_text_for_first && id == g_first);
}

// The look-at choice: the object nearest the centre wins; one without a
// text is passed over; a ninth object found in the scan is ignored.
TEST_F(ObjectView, LookAtChoosesTheMostProminentLabelledObject)
{
    view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 128, 96);
    view->detail = 3;
    g_first = Make(0x080000, 2, 0x0A80, 0x0C80);
    const ObjID side = Make(0x080001, 2, 0x0980, 0x0C80);
    fix fx = -1, fy = -1;
    g_no_text_for_first = false;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    EXPECT_EQ(collect_visible_labelled_objects(view, 0, &HasText, &fx, &fy), g_first);
    EXPECT_GT(fx, 0x6000);
    EXPECT_LT(fx, 0xA000);
    g_no_text_for_first = true;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    EXPECT_EQ(collect_visible_labelled_objects(view, 0, &HasText, &fx, &fy), side);
    g_no_text_for_first = false;
    remove_object(side);
    // Eight objects higher up are met first by the row-by-row scan.
    for (i32 k = 0; k < 8; k++)
    {
        const ObjID id = Make(MAKE_TRIPLE(8, 1, k), 2, (u16)(0x0880 + 0x0080 * k), 0x0E80);
        objs[id].loc.z = 56;
    }
    objs[g_first].loc.z = 8;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    const ObjID chosen = collect_visible_labelled_objects(view, 0, &HasText, &fx, &fy);
    EXPECT_NE(chosen, 0);
    EXPECT_NE(chosen, g_first);
}
} // namespace

#include "source/present/vdRenderer.h"

namespace
{
// Records the game renderer's object calls as letters: Q textured quad (its
// shading), S shaded box (its colour), X textured box, M model, V voxel,
// T tetrahedron, P tetrahedron pair.
class ObjectCallRecorder : public vdRendererLocal
{
public:
    std::string log;
    void DrawShadedBitmap(const vdAtlasEntry*, const i32*, const i32*, const vdObjectPose& pose, i32 w, i32 h,
                          int, const GfxBitmap*, int shading, Point3d* const*, int) override
    {
        log += "Q" + std::to_string(shading) + "." + std::to_string(w) + " ";
        last_pose = pose;
    }
    static inline vdObjectPose last_pose;
    void DrawShadedBox(const i32*, const i32*, const vdObjectPose&, int colour, i32, i32, i32, int) override
    {
        log += "S" + std::to_string(colour) + " ";
    }
    void DrawTexturedBox(const vdAtlasEntry*, const vdAtlasEntry*, const i32*, const i32*,
                         const vdObjectPose&, i32 w, i32, i32, int, i32) override
    {
        log += "X" + std::to_string(w) + " ";
    }
    void DrawModel(int model, const i32*, const vdObjectPose&, int, int) override
    {
        log += "M" + std::to_string(model) + " ";
    }
    void DrawVoxelObject(const i32*, const vdObjectPose&, int voxel, int step, int size, int depths) override
    {
        log += "V" + std::to_string(size) + " ";
        last_voxel = {voxel, step, depths};
    }
    struct VoxelDraw
    {
        int voxel, step, depths;
    };
    static inline VoxelDraw last_voxel = {-1, 0, 0};
    void DrawTetrahedron(int index, i32 size, const i32*, int) override
    {
        log += "T" + std::to_string(index) + "." + std::to_string(size) + " ";
    }
    void DrawTetrahedronPair(int colour, i32 size, const i32*, const i32*) override
    {
        log += "P" + std::to_string(colour) + "." + std::to_string(size) + " ";
    }
};

// The calls one object's drawing makes on the game renderer, drawn on a
// fresh main view (kept in view for the fixture to free) with the software
// path skipped.
std::string GpuCallsFor(ObjID id, ViewRecord*& view)
{
    ObjectCallRecorder rec;
    vdRendererLocal* saved = vd::cRenderer;
    vd::cRenderer = &rec;
    view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 16, 12);
    render_context.current_view = view;
    render_flags = kMain;
    render_call_setup();
    begin_view_frame();
    begin_object_pass();
    r_submit = r_skip_software = 1;
    draw_object(id);
    r_submit = r_skip_software = 0;
    end_view_frame();
    vd::cRenderer = saved;
    return rec.log;
}

// A coloured box of (8, 5, 9) without its own colour takes the colour byte
// of the tile under it; at the map's far edge that is the edge tile, not the
// tile at the other side.
TEST_F(ObjectView, TheTileUnderAnObjectAtTheMapEdgeIsTheEdgeTile)
{
    // The position rounds to the nearest tile corner's tile: (64, 13).
    level_tile(63, 13)->textures = 0x21;
    level_tile(0, 13)->textures = 0x12;
    const ObjID id = Make(0x080509, 11, 0x3FF0, 0x0C80);
    ((Class7Record*)obj_class_record(id))->w6 = 0;
    const std::string calls = GpuCallsFor(id, view);
    EXPECT_EQ(calls, "S33 ");
    remove_object(id);
}

TEST_F(ObjectView, TheGameRendererGetsOneCallPerObjectByKind)
{
    struct Case
    {
        i32 triple, kind;
        bool cyberspace;
        const char* log;
    };
    const Case cases[] = {
        {0x080000, 3, false, "Q255.16384 "}, // a 16-pixel quad: half width 16 << 9
        {0x0D0001, 11, false, "X32768 "},    // the container box of the type's defaults
        {0x080000, 6, false, "V3840 "},      // full hit points: the largest voxels
        {0x080000, 0, false, ""},            // no model resource: nothing
        {0x080000, 2, true, "S195 "},        // cyberspace: a shaded box
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const ObjID id = Make(c.triple, c.kind, 0x0A80, 0x0C80);
        obj_common_props[obj_type_index(objs[id])].hit_points = 10;
        objs[id].hit_points = 10;
        level_map.cyberspace = c.cyberspace ? 1 : 0;
        const std::string calls = GpuCallsFor(id, view);
        level_map.cyberspace = 0;
        EXPECT_EQ(calls, c.log);
        if (c.kind == 6)
        {
            // The voxel object is found by the colour frame; the step and
            // the depth steps are the software path's.
            EXPECT_EQ(ObjectCallRecorder::last_voxel.voxel, object_art_frame(id, 6));
            EXPECT_EQ(ObjectCallRecorder::last_voxel.step, 0x1000);
            EXPECT_EQ(ObjectCallRecorder::last_voxel.depths, 0x10);
        }
        view_free(view);
        view = nullptr;
        remove_object(id);
    }
}

// The renderer gets the object's orientation, not its record: the angle
// bytes of its location, and two-sidedness for a class 10 picture.
TEST_F(ObjectView, TheGameRendererGetsTheObjectsPose)
{
    const struct
    {
        i32 triple;
        bool twoSided;
    } cases[] = {{0x080000, false}, {0x0A0000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.triple);
        const ObjID id = Make(c.triple, 3, 0x0A80, 0x0C80);
        objs[id].loc.pitch = 0x12;
        objs[id].loc.heading = 0x34;
        objs[id].loc.bank = 0x56;
        ObjectCallRecorder::last_pose = {};
        EXPECT_EQ(GpuCallsFor(id, view).substr(0, 1), "Q");
        const vdObjectPose& p = ObjectCallRecorder::last_pose;
        EXPECT_EQ(p.pitch, 0x12);
        EXPECT_EQ(p.heading, 0x34);
        EXPECT_EQ(p.bank, 0x56);
        EXPECT_EQ(p.twoSided, c.twoSided);
        view_free(view);
        view = nullptr;
        remove_object(id);
    }
}
} // namespace

#include "source/present/vdBMCache.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/viewOverlay.h"

namespace
{
class Monitors : public ObjectView
{
protected:
    void SetUp() override
    {
        ObjectView::SetUp();
        create_monitor_views();
        std::memset(surveillance_links, 0, sizeof surveillance_links);
        std::memset(monitor_last_shown, 0, sizeof monitor_last_shown);
        monitor_frame_counter = 0;
        for (i32 k = 0; k < 3; k++)
        {
            cameras[k] = create_object(0x070000);
            Place(cameras[k], (u16)(0x0580 + 0x0200 * k), 0x0580);
            surveillance_links[k].camera = cameras[k];
        }
    }
    void TearDown() override
    {
        free_monitor_views();
        ObjectView::TearDown();
    }
    // Requests the cameras of the mask for `frames` frames; the frames on
    // which each slot's view was drawn, as a string of slot digits.
    std::string Run(u8 mask, i32 frames)
    {
        std::string drawn;
        for (i32 f = 0; f < frames; f++)
        {
            for (ViewRecord* v : monitor_views)
                std::memset(v->owner.bm.bits, 0xEE, (size_t)v->w * v->h);
            for (MapTile& t : level_tiles)
                t.bytes[TILE_VISIT] = 0;
            monitor_requests = mask;
            render_monitor_views();
            std::string frame;
            for (i32 n = 0; n < 2; n++)
                if (monitor_views[n]->owner.bm.bits[0] != 0xEE)
                    frame += (char)('1' + n);
            drawn += (frame.empty() ? "-" : frame) + " ";
        }
        return drawn;
    }
    ObjID cameras[3] = {};
};

TEST_F(Monitors, SlotsRefreshByTheFrameRule)
{
    // One new camera at once, then every fourth frame.
    EXPECT_EQ(Run(0x01, 9), "1 - - 1 - - - 1 - ");
    EXPECT_EQ(monitor_slot_of[0], 1);
    // A second camera: new in slot 2 at once; then the two take turns, each
    // every eighth frame.
    EXPECT_EQ(Run(0x03, 16), "2 - 1 - - - 2 - - - 1 - - - 2 - ");
    // A third requested camera gets no slot.
    Run(0x07, 1);
    EXPECT_EQ(monitor_slot_of[2], 0);
    EXPECT_EQ(monitor_bitmap(2), nullptr);
    EXPECT_EQ(monitor_bitmap(0), &monitor_views[0]->canvas.bm);
    // A link to a removed camera is not rendered: the next camera moves up.
    remove_object(cameras[0]);
    Run(0x07, 1);
    EXPECT_EQ(monitor_slot_of[0], 0);
    EXPECT_EQ(monitor_slot_of[1], 1);
    EXPECT_EQ(monitor_slot_of[2], 2);
    EXPECT_EQ(monitor_requests, 0);
}
} // namespace

namespace
{
TEST_F(Monitors, CameraScreensAskForTheirCameraAndShowItsView)
{
    ObjectPicture pic;
    u8 flags = 0;
    monitor_requests = 0;
    // Camera 1 (n = 121, kind 1), not yet given a slot: requested, the
    // frame's noise shown meanwhile.
    std::memset(monitor_slot_of, 0, sizeof monitor_slot_of);
    end_view_overlay_frame();
    vd::cBMCache->Reset();
    const vdAtlasEntry* noise_entry = nullptr;
    GfxBitmap* noise = get_noise_bitmap(&noise_entry);
    ASSERT_NE(noise, nullptr);
    EXPECT_TRUE(screen_art(1, 0x0600 | 1 << 7 | 121, &pic, &flags));
    EXPECT_EQ(pic.bitmap.bits, noise->bits);
    EXPECT_EQ(pic.entry, noise_entry);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(monitor_requests, 0x02);
    Run(0x02, 1);
    EXPECT_TRUE(screen_art(1, 1 << 7 | 121, &pic, &flags));
    EXPECT_EQ(pic.bitmap.bits, monitor_views[0]->canvas.bm.bits);
    // A plain picture whose resource is absent: nothing, reference 0.
    EXPECT_FALSE(screen_art(1, 5, &pic, &flags));
    EXPECT_EQ(pic.ref, 0u);
    // The noise of 112..117 comes without its atlas entry, 118 with it; an
    // absent special picture shows noise too.
    for (i32 n : {112, 117, 118, 40})
    {
        SCOPED_TRACE(n);
        ASSERT_TRUE(screen_art(1, (u16)(1 << 7 | n), &pic, &flags));
        EXPECT_EQ(pic.bitmap.bits, noise->bits);
        EXPECT_EQ(pic.entry != nullptr, n != 112 && n != 117);
    }
}
} // namespace

namespace
{
TEST_F(ObjectView, CritterFramesByAnimationViewAndFrame)
{
    std::memset(critter_props, 0, sizeof critter_props);
    critter_props[0].b69[0] = 8; // critter 0 has eight views
    critter_props[1].b69[0] = 8;
    critter_props[2].b51[0] = 6; // six frames standing
    critter_props[2].b51[1] = 5;
    // Critter 2 (0x0E0002): its views come after the 16 of critters 0 and 1;
    // frame 9 of a six-frame animation in view 3 is frame 3.
    EXPECT_EQ(critter_view_base(2), 16);
    EXPECT_EQ(critter_frame_ref(0x0E0002, 0, 9, 3), RES_REF(1585 + 16 + 3, 3));
    // View 6 counts by the critter's own count; animations 2..7 by critter.
    EXPECT_EQ(critter_frame_ref(0x0E0002, 1, 7, 6), RES_REF(1880 + 16 + 6, 2));
    EXPECT_EQ(critter_frame_ref(0x0E0002, 4, 9, 3), RES_REF(1511 + 2, 9));
    std::memset(critter_props, 0, sizeof critter_props);
}
} // namespace

#include "source/present/vdSliceSet.h"
#include "source/tarvo/render/extraViews.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// In software an extra view draws into its slice bitmap's buffer; it is
// drawn only while its MFD shows it, and freeing it leaves the bitmap.
TEST_F(ObjectView, ASideViewDrawsIntoItsSliceBitmapWhileShown)
{
    Cvar_Set("r_software", "1");
    vd::cRenderer->BeginFrame();
    ASSERT_TRUE(vd::cRenderer->IsSoftwareRenderer());
    create_extra_view(0x20, 0, 0, 32, 24, 0, 19, 18, 1, 80);
    ASSERT_NE(extra_views[0], nullptr);
    EXPECT_EQ(extra_views[0]->canvas.bm.bits, vd::cSlices->Bitmap(18).buffers[0]);
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    render_extra_views();
    EXPECT_EQ(extra_views_active, 0); // not shown: not drawn
    EXPECT_EQ(extra_views[0]->canvas.bm.bits[12 * 32 + 16], 0);
    extra_view_expose(0, true);
    render_extra_views();
    EXPECT_EQ(extra_views_active, 1);
    EXPECT_EQ(extra_views[0]->canvas.bm.bits[12 * 32 + 16], kWall); // a wall to the side
    EXPECT_TRUE(vd::cSlices->Slice(19).visible);
    extra_view_expose(0, false);
    game_canvases_free();
    EXPECT_EQ(extra_views[0], nullptr);
    EXPECT_EQ(vd::cSlices->Bitmap(18).canvas, nullptr);
    vd::cSlices->Reset();
    Cvar_Set("r_software", "0");
    vd::cRenderer->BeginFrame();
}
} // namespace

#include "source/tarvo/gamesys/gameTime.h"
#include "tools/reswriter/fontWriter.h"

namespace
{
// Text screens, signs and models draw with the fonts, text lines, model
// programs and textures of the resources, installed here in memory (fonts
// 605 and 602 of 5 x 7 blocks per letter, the screen lines of 0x877 and
// the sign lines of 0x868; tests add more).
class ArtInResources : public ObjectView
{
protected:
    void SetUp() override
    {
        ObjectView::SetUp();
        std::map<int, int> widths;
        for (int c = 'A'; c <= 'Z'; c++)
            widths[c] = 5;
        for (int c = '0'; c <= '9'; c++)
            widths[c] = 5;
        font = reswriter::MakeFont(false, 32, 126, widths, 7);
        Install(605, RES_TYPE_FONT, 0, font);
        Install(602, RES_TYPE_FONT, 0, font);
        screen_lines = Compound({"AB", "C", "D", "E"});
        Install(0x877, RES_TYPE_TEXT, RES_FLAG_COMPOUND, screen_lines);
        sign_lines = Compound({"ABCD"});
        Install(0x868, RES_TYPE_TEXT, RES_FLAG_COMPOUND, sign_lines);
        end_view_overlay_frame();
        vd::cBMCache->Reset();
        gfx_cur_canvas = nullptr; // earlier tests may leave a freed one
    }
    void TearDown() override
    {
        for (auto& kept : saved)
            res_desc_table[kept.first] = kept.second;
        res_id_limit = saved_limit;
        vd::cBMCache->Reset();
        ObjectView::TearDown();
    }
    static std::vector<u8> Compound(const std::vector<std::string>& items)
    {
        const size_t table = 4 + 4 * (items.size() + 1);
        std::vector<u8> b(table);
        const u16 count = (u16)items.size();
        std::memcpy(b.data(), &count, 2);
        for (size_t k = 0; k <= items.size(); k++)
        {
            const i32 at = (i32)b.size();
            std::memcpy(b.data() + 4 + 4 * k, &at, 4);
            if (k < items.size())
                b.insert(b.end(), items[k].c_str(), items[k].c_str() + items[k].size() + 1);
        }
        return b;
    }
    void Install(ResId id, i32 type, i32 flags, std::vector<u8>& bytes)
    {
        saved.emplace_back(id, res_desc_table[id]);
        ResDesc& d = res_desc_table[id];
        d = ResDesc();
        d.data = bytes.data();
        d.raw_size = d.size_in_memory = (i32)bytes.size();
        d.flags = flags;
        d.type = type;
        d.file_slot = -1;
        d.file_offset = 16;
        res_id_limit = std::max<u16>(res_id_limit, id);
    }
    // The rows and columns of the bitmap holding the colour.
    static void Extent(const GfxBitmap& b, u8 colour, i32* x0, i32* y0, i32* x1, i32* y1, i32* count)
    {
        *x0 = *y0 = 1000;
        *x1 = *y1 = -1;
        *count = 0;
        for (i32 y = 0; y < b.h; y++)
            for (i32 x = 0; x < b.w; x++)
                if (b.bits[y * b.row + x] == colour)
                {
                    *x0 = std::min(*x0, x);
                    *y0 = std::min(*y0, y);
                    *x1 = std::max(*x1, x);
                    *y1 = std::max(*y1, y);
                    ++*count;
                }
    }
    std::vector<u8> font, screen_lines, sign_lines;
    std::vector<std::pair<ResId, ResDesc>> saved;
    u16 saved_limit = res_id_limit;
};

TEST_F(ArtInResources, OneLineIsCentredAndLinesFollowEachOther)
{
    ObjectPicture pic;
    u8 flags = 0;
    i32 x0, y0, x1, y1, n;
    // Kind 2, line 0 "AB" (10 x 7) in colour 54, centred in 64 x 64.
    ASSERT_TRUE(screen_art(5, 2 << 7 | 0, &pic, &flags));
    EXPECT_EQ(pic.bitmap.w, 64);
    EXPECT_EQ(pic.bitmap.h, 64);
    EXPECT_NE(pic.entry, nullptr);
    Extent(pic.bitmap, 54, &x0, &y0, &x1, &y1, &n);
    EXPECT_EQ(n, 70);
    EXPECT_EQ(x0, 27);
    EXPECT_EQ(x1, 36);
    EXPECT_EQ(y0, 28);
    EXPECT_EQ(y1, 34);
    // Drawn once a frame per object: the same object gets its first text.
    ObjectPicture again;
    ASSERT_TRUE(screen_art(5, 2 << 7 | 1, &again, &flags));
    EXPECT_EQ(again.bitmap.bits, pic.bitmap.bits);
    // Kind 3 from line 1: "C", "D", "E" from (1, 1) down, 7 rows each.
    ASSERT_TRUE(screen_art(6, 0x800 | 3 << 7 | 1, &pic, &flags));
    Extent(pic.bitmap, 54, &x0, &y0, &x1, &y1, &n);
    EXPECT_EQ(n, 3 * 35);
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(y0, 1);
    EXPECT_EQ(y1, 21);
    // A bitmap the cache refuses leaves the screen without text.
    for (int k = 0; vd::cBMCache->BitmapCount() < vdBMCacheLocal::MAX_BITMAPS && k < 100; k++)
        vd::cBMCache->Add(nullptr, (u16)(1000 + k), 0, 4, 4);
    EXPECT_FALSE(screen_art(7, 2 << 7 | 0, &pic, &flags));
    EXPECT_FALSE(pic.present);
}

TEST_F(ArtInResources, TheRandomDigitChangesEvery128Ticks)
{
    // d = (((t >> 7) * 9277 + 7) mod 14983) mod 10
    struct Case
    {
        u32 ticks;
        i32 digit;
    };
    const Case cases[] = {{0, 7}, {127, 7}, {128, 4}, {255, 4}, {256, 8}, {128 * 2000, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(random_screen_digit(c.ticks), c.digit) << c.ticks;
    // Every random-digit screen shows the same digit in that time.
    game_tick_counter = 128;
    ObjectPicture a, b;
    u8 flags = 0;
    ASSERT_TRUE(screen_art(8, 2 << 7 | 127, &a, &flags));
    ASSERT_TRUE(screen_art(9, 2 << 7 | 127, &b, &flags));
    EXPECT_NE(a.bitmap.bits, b.bitmap.bits);
    EXPECT_EQ(std::memcmp(a.bitmap.bits, b.bitmap.bits, 64 * 64), 0);
    i32 x0, y0, x1, y1, n;
    Extent(a.bitmap, 54, &x0, &y0, &x1, &y1, &n);
    EXPECT_EQ(n, 35); // one 5 x 7 digit
    game_tick_counter = 0;
}

// A text sign stands in the view as its wide transparent text in the font
// word's colour; the screen of a kind-3 screen object shows its text line.
TEST_F(ArtInResources, SignsAndScreensShowTheirTextInTheView)
{
    const ObjID sign = Make(0x070203, 3, 0x0A80, 0x0C80);
    Class7Record* r = (Class7Record*)obj_class_record(sign);
    ASSERT_NE(r, nullptr);
    r->w6 = 0;
    r->d8 = 0x770000 | 3; // font 605 in colour 0x77
    Draw(64, 48);
    EXPECT_GT(Count(0x77), 0);
    EXPECT_EQ(Count(kArt), 0);
    // Bits 4-7 of 5 double the sign's size.
    const i32 plain = Count(0x77);
    vd::cBMCache->Reset();
    r->d8 = 0x770000 | 5 << 4 | 3;
    Draw(64, 48);
    EXPECT_GT(Count(0x77), plain * 3);
    remove_object(sign);

    const ObjID screen = Make(0x070206, 3, 0x0A80, 0x0C80);
    r = (Class7Record*)obj_class_record(screen);
    ASSERT_NE(r, nullptr);
    vd::cBMCache->Reset();
    r->d12 = 2 << 7 | 0; // the state slot: text line 0
    Draw(64, 48);
    EXPECT_GT(Count(54), 0);
    remove_object(screen);
}
} // namespace

namespace
{
// Voxel objects in software: the colour frame's pixels stand out by the
// depth frame; flat squares in the first shade, or cubes in three shades
// with the cvar volumetric_voxels; smaller voxels at fewer hit points.
TEST_F(ObjectView, VoxelObjectsDrawInSoftwareAsSquaresOrShadedCubes)
{
    const u8 kVoxel = 0x50;
    const ObjID id = Make(0x080000, 6, 0x0B00, 0x0C00, 8, 8);
    const i32 type = obj_type_index(objs[id]);
    frames[type].Make(8, 8, kVoxel);
    frames[type].bytes[sizeof(ResBitmapItem)] = 0; // one empty voxel
    Frame depth;
    depth.Make(8, 8, 8);
    obj_art_frames[type + 1] = {RES_REF(1350, type + 1), depth.bytes.data(), 0};
    obj_common_props[type].hit_points = 10;
    objs[id].hit_points = 10;
    // Shade row r of colour c is c + 2r here.
    std::vector<u8> shades(256 * 16);
    for (i32 r = 0; r < 16; r++)
        for (i32 c = 0; c < 256; c++)
            shades[256 * r + c] = (u8)(c + 2 * r);
    u8* const saved_shades = current_shade_table;
    GfxScreen* const saved_screen = gfx_screen;
    current_shade_table = shades.data();
    gfx_screen = nullptr;

    Cvar_Set("volumetric_voxels", "0");
    Draw(64, 48);
    const i32 flat = Count(kVoxel);
    EXPECT_GT(flat, 20);
    EXPECT_EQ(Count(kVoxel + 2) + Count(kVoxel + 4) + Count(kVoxel + 8), 0);
    i32 x = 0, y = 0;
    ASSERT_TRUE(FindLeftmost(kVoxel, &x, &y));
    EXPECT_EQ(Pick(x, y), (u16)id);

    Cvar_Set("volumetric_voxels", "1");
    Draw(64, 48);
    i32 shown = 0;
    for (i32 row : {0, 2, 4})
        shown += Count((u8)(kVoxel + 2 * row)) > 0;
    EXPECT_GE(shown, 2);
    EXPECT_EQ(Count(kVoxel + 2) + Count(kVoxel + 6), 0); // only rows 0, 2 and 4

    Cvar_Set("volumetric_voxels", "0");
    objs[id].hit_points = 0;
    Draw(64, 48);
    EXPECT_LT(Count(kVoxel), flat);
    EXPECT_GT(Count(kVoxel), 0);

    current_shade_table = saved_shades;
    gfx_screen = saved_screen;
}
} // namespace

namespace
{
// The effects and cyberspace colours: the game renderer's calls, and the
// software picture for the sparkle and the crystal.
TEST_F(ObjectView, EffectsAndCyberspaceObjectsByClass)
{
    struct Case
    {
        i32 triple, kind;
        bool cyberspace;
        u8 frame, byte6;
        u32 d8;
        const char* log;
    };
    const Case cases[] = {
        {0x0C0203, 11, false, 0, 0, 0, "T84.8192 "},     // a crystal: level 1's colour
        {0x050000, 2, true, 0, 0, 0, "S72 "},            // hardware version 0
        {0x050000, 2, true, 0, 1, 0, "S70 "},            // version 1
        {0x050000, 2, true, 0, 2, 0, "S66 "},            // below 0x45: 0x42
        {0x060100, 2, true, 0, 3, 0, "S76 "},            // software kind 1 version 3
        {0x070000, 2, true, 0, 5, 2, "S113 "},           // class 7 standing for kind 2
        {0x070000, 2, true, 0, 5, 9, "S30 "},            // a kind past the table: the last
        {0x080000, 2, true, 3, 0, 0, "S195 P118.1084 "}, // being hit: the pair follows
        {0x0B0200, 2, true, 1, 0, 0, ""},                // the sparkle has no renderer call
        {0x0E0000, 4, true, 3, 0, 0, ""},                // critters stay sprites
    };
    const u8 level = player_state.level;
    player_state.level = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.log);
        const ObjID id = Make(c.triple, c.kind, 0x0A80, 0x0C80);
        ASSERT_GT(id, 0);
        obj_common_props[obj_type_index(objs[id])].hit_points = 10;
        objs[id].hit_points = 10;
        objs[id].frame = c.frame;
        u8* record = (u8*)obj_class_record(id);
        ASSERT_NE(record, nullptr);
        record[6] = c.byte6;
        if (c.triple >> 16 == 7)
            std::memcpy(record + 8, &c.d8, 4);
        level_map.cyberspace = c.cyberspace ? 1 : 0;
        const std::string calls = GpuCallsFor(id, view);
        EXPECT_EQ(calls, c.log);
        view_free(view);
        view = nullptr;
        level_map.cyberspace = 0;
        remove_object(id);
    }
    player_state.level = level;
}

TEST_F(ObjectView, TheSparkleAndTheCrystalDrawInSoftware)
{
    auto count_range = [this](i32 first, i32 last)
    {
        i32 n = 0;
        for (i32 c = first; c <= last; c++)
            n += Count((u8)c);
        return n;
    };
    // The sparkle in cyberspace: triangles in colours 51..66.
    level_map.cyberspace = 1;
    ObjID id = Make(0x0B0200, 2, 0x0A80, 0x0C80);
    objs[id].frame = 1;
    Draw(64, 48);
    EXPECT_GT(count_range(51, 66), 0);
    remove_object(id);
    level_map.cyberspace = 0;
    // A crystal on level 0: lines in colours 0x50..0x53.
    const u8 level = player_state.level;
    player_state.level = 0;
    id = Make(0x0C0203, 11, 0x0A80, 0x0C80);
    Draw(64, 48);
    EXPECT_GT(count_range(0x50, 0x53), 0);
    remove_object(id);
    player_state.level = level;
}
} // namespace

#include "source/libraries/3d/polyobj.h"
#include "tools/reswriter/itemAsm.h"

namespace
{
// A model in software: its textured square shows the texture bound from
// the model load's list (resource 475 + 1), and its parameter-coloured
// square the object's first palette override (class 8 subclass 5: the
// class record's colour).
TEST_F(ArtInResources, ModelsShowTheirBoundTexturesAndOverrideColours)
{
    std::string program, why;
    ASSERT_TRUE(resw::AssemblePolyObj("define_points 0  -0.2 -0.3 0  0.0 -0.3 0  0.0 -0.1 0  -0.2 -0.1 0"
                                      "  0.05 -0.3 0  0.25 -0.3 0  0.25 -0.1 0  0.05 -0.1 0\n"
                                      "set_point_uvs 0 0 0  1 1.0 0  2 1.0 1.0  3 0 1.0\n"
                                      "tmap_poly 1 0 1 2 3\ntmap_poly 1 3 2 1 0\n"
                                      "color_from_param 0\npoly 4 5 6 7\npoly 7 6 5 4\nend\n",
                                      program, why))
        << why;
    // Compound() ends each item with a NUL, one byte past the program.
    std::vector<u8> model = Compound({program});
    Install(2300, 15, RES_FLAG_COMPOUND, model);
    const u8 kTexture = 0x66;
    Frame texture;
    texture.Make(8, 8, kTexture);
    std::vector<u8> texture_res = Compound({std::string(texture.bytes.begin(), texture.bytes.end())});
    Install(MODEL_TEXTURE_RESOURCE + 1, RES_TYPE_BITMAP, RES_FLAG_COMPOUND, texture_res);
    // Compound() copied the header; point its pixels at the copy.
    ResBitmapItem item;
    i32 at = 0;
    std::memcpy(&at, texture_res.data() + 4, 4);
    std::memcpy(&item, texture_res.data() + at, sizeof item);
    item.bm.bits = texture_res.data() + at + sizeof(ResBitmapItem);
    std::memcpy(texture_res.data() + at, &item, sizeof item);

    const ObjID id = Make(0x080500, 0, 0x0A80, 0x0C80);
    obj_common_props[obj_type_index(objs[id])].b12 = 0;
    Class7Record* r = (Class7Record*)obj_class_record(id);
    ASSERT_NE(r, nullptr);
    r->w6 = 0x77;

    set_model_textures(nullptr, nullptr, 0);
    Draw(64, 48);
    EXPECT_EQ(Count(kTexture), 0); // nothing bound yet
    EXPECT_GT(Count(0x77), 0);
    EXPECT_EQ(object_palette_overrides[0], 0x77);
    EXPECT_EQ(polyobj_param_bytes[0], 0x77);

    const i32 list[] = {1, -1}, starts[] = {0};
    set_model_textures(list, starts, 1);
    ASSERT_NE(model_textures(0), nullptr);
    EXPECT_EQ(*model_textures(0), std::vector<i32>{1});
    EXPECT_EQ(model_textures(1), nullptr);
    Draw(64, 48);
    EXPECT_GT(Count(kTexture), 0);
    set_model_textures(nullptr, nullptr, 0);
    polyobj_textures[1] = nullptr;
    remove_object(id);
}
} // namespace

#include "source/tarvo/render/viewSetup.h"

namespace
{
// The online help's scan view: a smaller canvas in the main view's
// proportions whose pick finds the object the main view shows.
TEST_F(ObjectView, ScanViewIsASmallPickViewOfTheMainView)
{
    zulCvar* width = Cvar_Find("scan_width");
    ASSERT_NE(width, nullptr);
    view = view_create(nullptr, nullptr, kMain, 0, 0, 0, 128, 96);
    g_first = Make(0x080000, 2, 0x0A80, 0x0C80);
    g_no_text_for_first = false;
    ViewRecord* keep = main_view;
    main_view = view;
    width->Set("64");
    scan_view_setup();
    ASSERT_NE(scan_view, nullptr);
    EXPECT_EQ(scan_view->canvas.bm.w, 64);
    EXPECT_EQ(scan_view->canvas.bm.h, 48);
    EXPECT_EQ(scan_view->w, 128) << "the first rectangle is the main view's";
    EXPECT_EQ(scan_view->h, 96);
    EXPECT_EQ(scan_view->pflags, 0x90u);
    EXPECT_EQ(scan_view->post_draw, nullptr);
    EXPECT_EQ(scan_view->custom_draw, nullptr);
    EXPECT_EQ(scan_view->camera_hook, nullptr);
    fix fx = -1, fy = -1;
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    EXPECT_EQ(collect_visible_labelled_objects(scan_view, 0, &HasText, &fx, &fy), g_first);
    EXPECT_GT(fx, 0x6000);
    EXPECT_LT(fx, 0xA000);
    // Width 0: the main view's width.
    width->Set("0");
    scan_view_setup();
    ASSERT_NE(scan_view, nullptr);
    EXPECT_EQ(scan_view->canvas.bm.w, 128);
    EXPECT_EQ(scan_view->canvas.bm.h, 96);
    // No main view: no scan view (the old one is freed).
    main_view = nullptr;
    scan_view_setup();
    EXPECT_EQ(scan_view, nullptr);
    main_view = keep;
    width->Set(width->GetDefault());
}
} // namespace

namespace
{
// A compound resource of one w x h picture in one colour (its item a frame
// record whose bits follow its header).
std::vector<u8> PictureResource(i32 w, i32 h, u8 colour)
{
    const size_t at = 4 + 4 * 2;
    std::vector<u8> b(at + sizeof(ResBitmapItem) + (size_t)(w * h), colour);
    const u16 count = 1;
    const i32 offsets[2] = {(i32)at, (i32)b.size()};
    std::memcpy(b.data(), &count, 2);
    std::memcpy(b.data() + 4, offsets, sizeof offsets);
    ResBitmapItem item = {};
    item.bm.bits = b.data() + at + sizeof(ResBitmapItem);
    item.bm.type = GFX_BMT_FLAT8;
    item.bm.w = (i16)w;
    item.bm.h = (i16)h;
    item.bm.row = (u16)w;
    std::memcpy(b.data() + at, &item, sizeof item);
    return b;
}

// Screens and state-driven quads take a screen word from their state slot
// (the low half of the animation word) plus their frame offset.
TEST_F(ArtInResources, StateDrivenArtTakesItsScreenWordFromTheStateSlot)
{
    auto state = [](ObjID id, u32 slot, u8 frame)
    {
        ((Class7Record*)obj_class_record(id))->d12 = slot;
        objs[id].frame = frame;
    };
    const ObjID a = Make(0x070206, 3, 0x0A80, 0x0C80);
    const ObjID b = Make(0x070208, 3, 0x0A80, 0x0C80);
    const ObjID c = Make(0x070209, 3, 0x0A80, 0x0C80);
    const ObjID fixture = Make(0x070300, RENDER_KIND_STATE, 0x0A80, 0x0C80);
    const ObjID empty = Make(0x070100, RENDER_KIND_STATE, 0x0A80, 0x0C80);
    const ObjID flat = Make(0x070301, 3, 0x0A80, 0x0C80);
    const ObjID item = Make(0x080000, RENDER_KIND_STATE, 0x0A80, 0x0C80);
    state(b, 40, 1);
    state(flat, 9, 1);
    objs[item].frame = 2;
    struct Case
    {
        ObjID id;
        u32 slot;
        u8 frame;
        i32 expected;
    };
    const Case cases[] = {
        {a, 27, 2, 29},                // a broken screen's third picture
        {a, 0x00F60000 | 246, 3, 246}, // resting noise: no frame added
        {a, 0x1000u | (u32)b, 7, 41},  // the state of the screen it names
        {c, 0x1000u | (u32)a, 0, 0},   // ... one step only
        {a, 0x1000u | 999, 0, 0},      // no such object
        {fixture, 5, 1, 6},            // a state-driven quad
        {empty, 0, 3, 128},            // subclass 1, empty slot
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.expected);
        if (k.id == c)
            state(a, 0x1000u | (u32)b, 0);
        state(k.id, k.slot, k.frame);
        EXPECT_EQ(object_art_frame(k.id, obj_common_props[obj_type_index(objs[k.id])].render_kind),
                  k.expected);
    }
    // A flat quad of another type and an object of another class keep the
    // art table.
    EXPECT_EQ(object_art_frame(flat, 3), 0);
    EXPECT_EQ(object_art_frame(item, RENDER_KIND_STATE), obj_art_base(obj_type_index(objs[item])) + 2);
    for (ObjID id : {a, b, c, fixture, empty, flat, item})
        remove_object(id);
}

// A state-driven quad shows the plain picture its state names, the next
// picture as its frame advances, and its art frame when the picture is
// missing.
TEST_F(ArtInResources, AStateDrivenQuadShowsThePictureOfItsState)
{
    std::vector<u8> first = PictureResource(16, 16, 0x66), second = PictureResource(16, 16, 0x67);
    Install(321 + 4, RES_TYPE_BITMAP, RES_FLAG_COMPOUND, first);
    Install(321 + 5, RES_TYPE_BITMAP, RES_FLAG_COMPOUND, second);
    const ObjID id = Make(0x070300, RENDER_KIND_STATE, 0x0A80, 0x0C80);
    ((Class7Record*)obj_class_record(id))->d12 = 4;
    objs[id].frame = 0;
    Draw(64, 48);
    EXPECT_GT(Count(0x66), 0);
    EXPECT_EQ(Count(kArt), 0);
    objs[id].frame = 1;
    Draw(64, 48);
    EXPECT_EQ(Count(0x66), 0);
    EXPECT_GT(Count(0x67), 0);
    objs[id].frame = 2; // picture 327 is missing: the art table's frame
    obj_art_frames[obj_type_index(objs[id]) + 2] = obj_art_frames[obj_type_index(objs[id])];
    Draw(64, 48);
    EXPECT_GT(Count(kArt), 0);
    remove_object(id);
}

// The dissolving critter (14, 4, 1) while it dies: its frame's top rows,
// height x frame / 10 of them, sparkle in colours 0x1C..0x1F; not on level
// 8, nor in another state.
TEST_F(ArtInResources, TheDyingCritterDissolvesFromTheTop)
{
    const ObjID id = Make(0x0E0401, 10, 0x0A80, 0x0C80);
    const i32 type = obj_type_index(objs[id]);
    obj_common_props[type].render_kind = 4;
    for (i32 k = 0; k < 24; k++)
        obj_art_frames[type + k] = obj_art_frames[type];
    Class14Record* r = (Class14Record*)obj_class_record(id);
    ASSERT_NE(r, nullptr);
    auto sparkles = [this]
    {
        i32 n = 0;
        for (u8 colour = 0x1C; colour <= 0x1F; colour++)
            n += Count(colour);
        return n;
    };
    const u8 level = player_state.level;
    struct Case
    {
        u8 state, frame, level;
        bool dissolves;
    };
    const Case cases[] = {{1, 5, 1, false}, {5, 0, 1, false}, {5, 5, 8, false}, {5, 5, 1, true}};
    i32 whole = 0;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.state * 100 + k.frame * 10 + k.level);
        r->b26[3] = (u8)(0x30 | k.state); // tile-mark bits stay apart
        objs[id].frame = k.frame;
        player_state.level = k.level;
        vd::cBMCache->Reset();
        Draw(64, 48);
        const i32 art = Count(kArt), sparkling = sparkles();
        if (k.dissolves)
        {
            // Half the rows: about as many sparkles as art pixels left.
            EXPECT_GT(sparkling, 0);
            EXPECT_GT(art, 0);
            EXPECT_NEAR(sparkling, whole / 2, whole / 5);
        }
        else
        {
            EXPECT_EQ(sparkling, 0);
            EXPECT_GT(art, 0);
            whole = art;
        }
    }
    player_state.level = level;
    remove_object(id);
}
} // namespace

#include "source/tarvo/objects/objPropsFile.h"

namespace
{
// A model's six palette overrides come from its type's row of the property
// file: class 8 subclass 5 (the first from its class record), class 2
// subclass 1, and class 14 subclass 3 (the three a values, then the three b
// values), whose three colours darken through the shade table by its hit
// points while it attacks (state 2) or reacts (state 4).
TEST_F(ArtInResources, ModelOverridesComeFromTheTypeTables)
{
    std::string program, why;
    ASSERT_TRUE(resw::AssemblePolyObj("define_points 0  -0.2 -0.3 0  0.0 -0.3 0  0.0 -0.1 0  -0.2 -0.1 0\n"
                                      "color_from_param 0\npoly 0 1 2 3\npoly 3 2 1 0\nend\n",
                                      program, why))
        << why;
    std::vector<u8> model = Compound({program});
    Install(2300, 15, RES_FLAG_COMPOUND, model);
    // Shade row r of colour c is c + r here.
    std::vector<u8> shades(256 * 16);
    for (i32 r = 0; r < 16; r++)
        for (i32 c = 0; c < 256; c++)
            shades[256 * r + c] = (u8)(c + r);
    u8* const saved_shades = current_shade_table;
    current_shade_table = shades.data();
    const SmallItemProps small = small_item_props[3];
    const SlowProjectileProps slow = slow_projectile_props[5];
    const CritterTripleProps critter = critter_triple_props[2];
    small_item_props[3] = {{1, 2, 3, 4, 5, 6}};
    slow_projectile_props[5] = {{11, 12, 13, 14, 15, 16}};
    critter_triple_props[2] = {{21, 22, 23}, {24, 25, 26}};
    struct Case
    {
        i32 triple;
        u8 state;
        i16 hit_points; // of 100
        u8 expected[6];
    };
    const Case cases[] = {
        {0x080503, 0, 100, {0x40, 2, 3, 4, 5, 6}},    {0x020105, 0, 100, {11, 12, 13, 14, 15, 16}},
        {0x0E0302, 0, 50, {21, 22, 23, 24, 25, 26}},  {0x0E0302, 2, 50, {28, 29, 30, 24, 25, 26}}, // row 7
        {0x0E0302, 4, 0, {35, 36, 37, 24, 25, 26}},                                                // row 14
        {0x0E0302, 2, 200, {21, 22, 23, 24, 25, 26}}, // clamped to row 0
        {0x080000, 0, 100, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.triple * 1000 + k.state * 100 + k.hit_points);
        const ObjID id = Make(k.triple, 0, 0x0A80, 0x0C80);
        const i32 type = obj_type_index(objs[id]);
        obj_common_props[type].b12 = 0;
        obj_common_props[type].hit_points = 100;
        objs[id].hit_points = k.hit_points;
        if (k.triple == 0x080503)
            ((Class7Record*)obj_class_record(id))->w6 = 0x40;
        if (k.triple >> 16 == 14)
            ((Class14Record*)obj_class_record(id))->b26[3] = k.state;
        std::memset(object_palette_overrides, 0xEE, sizeof object_palette_overrides);
        Draw(64, 48);
        for (i32 n = 0; n < 6; n++)
            EXPECT_EQ(object_palette_overrides[n], k.expected[n]) << n;
        remove_object(id);
    }
    small_item_props[3] = small;
    slow_projectile_props[5] = slow;
    critter_triple_props[2] = critter;
    current_shade_table = saved_shades;
}
} // namespace

#include "source/libraries/2d/gfxcolour.h"

namespace
{
// A box of (7, 7, 7) is drawn in minus its frame: colours -1..-128 fill
// through the translucency table of the colour, plainly without one.
TEST_F(ObjectView, ANegativeBoxColourFillsThroughItsTranslucencyTable)
{
    const ObjID id = Make(0x070707, 11, 0x0A80, 0x0C80);
    ((Class7Record*)obj_class_record(id))->d8 = 4 | 4 << 4 | 16 << 8;
    objs[id].frame = 5;
    Draw(64, 48);
    const i32 plain = Count(5);
    EXPECT_GT(plain, 20);
    std::vector<u8> table(256, 0x99);
    gfx_translucency_tables[5] = table.data();
    Draw(64, 48);
    gfx_translucency_tables[5] = nullptr;
    EXPECT_EQ(Count(5), 0);
    EXPECT_EQ(Count(0x99), plain);
    remove_object(id);
}
} // namespace
