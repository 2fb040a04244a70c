/*
 * Checks Unicode upper-casing, level labels, target selection and the map panel's mouse band,
 * mostly by driving the real functions and reading back global state. The targeting tests share a
 * fixture that opens a room, installs the panels and places one critter as the player. Each test
 * then adds critters at chosen tile distances, usually calls Step(), and follows the choice
 * through player_state.target_obj, the mark flag on the objects and the bracket pixels drawn by
 * the HUD.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <vector>

#include "source/tarvo/neural/bind.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/utils/wideUpper.h"
#include "tests/source/tarvo/objects/mapFixture.h"
#include "tests/source/tarvo/objects/terrainWorldTest.h"

namespace
{
TEST(WideUpper, OneMapForEveryTarget)
{
    // The pairs cover the edges of the mapping: 0xF7 is the division sign among the Latin-1 small
    // letters, 0xFF has its capital outside Latin-1 at 0x178, 0xDF has no single-character
    // capital, and 0xFF5B comes just after the last fullwidth letter.
    struct Case
    {
        u32 in, out;
    } cases[] = {{'a', 'A'},       {'z', 'Z'},       {'A', 'A'},      {'1', '1'},
                 {0xE9, 0xC9},     {0xF7, 0xF7},     {0xFF, 0x178},   {0xDF, 0xDF},
                 {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0xFF5B, 0xFF5B}};
    for (const Case& c : cases)
        EXPECT_EQ(wide_upper(c.in), c.out) << std::hex << c.in;
    char text[] = "d\xC3\xA9j\xC3\xA0 \xEF\xBD\x81\xFF";
    wide_upper_utf8(text);
    EXPECT_STREQ(text, "D\xC3\x89J\xC3\x80 \xEF\xBC\xA1\xFF") << "a stray byte stays";
    char first[4];
    EXPECT_EQ(wide_upper_first("\xC3\xA9t", first, sizeof first), 2);
    EXPECT_STREQ(first, "\xC3\x89");
    // The capital takes two bytes and the terminator a third, so a two-byte buffer is refused with
    // 0 rather than given half a character.
    EXPECT_EQ(wide_upper_first("\xC3\xA9t", first, 2), 0) << "no room for the character";
}

TEST(LevelLabel, NumbersAndLetters)
{
    char l[8];
    level_label(7, l, sizeof l);
    EXPECT_STREQ(l, "7");
    level_label(12, l, 2);
    EXPECT_EQ(std::strlen(l), 1u) << "cut to the buffer";
}

class TargetPanel : public TerrainWorldTest
{
protected:
    void SetUp() override
    {
        TerrainWorldTest::SetUp();
        OpenRoom(2, 2, 40, 40);
        mfd_reset_function_table();
        map_panels_install();
        install_object_interface();
        mfd_init_state();
        player_state.hardware_version[1] = 3;
        // The player is an ordinary class 14 critter, the same class as the targets, so candidate
        // scans have to leave it out themselves.
        player = Critter(0x300, 0x300, 0);
        player_state.player_obj = (u16)player;
    }
    // Coordinates are 256 units to a tile, so 0x300 is tile 3. The properties belong to the type,
    // so a later call with the same type writes the entry that earlier critters use too. The move
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    ObjID Critter(u16 x, u16 y, i32 type = 1)
    {
        const i32 triple = MAKE_TRIPLE(14, 0, type);
        ObjCommonProps& p = obj_common_props[triple_type_index(triple)];
        p.physics_kind = 1;
        p.size = 48;
        p.mass = 0x10000;
        p.hit_points = 40;
        p.flags = PROP_FLAG_PLACE_BODY;
        const ObjID id = create_object(triple);
        objs[id].hit_points = 40;
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        EXPECT_EQ(move_object_to(id, &l, true), 0);
        return id;
    }
    ObjID player = 0;
};

TEST_F(TargetPanel, RangeOfOneTile)
{
    const ObjID c = Critter(0x400, 0x300);
    EXPECT_EQ(target_range(player, c), 246 * 655);
    objs[c].loc.z = 16 + 8;
    EXPECT_GT(target_range(player, c), 246 * 655) << "height counts";
}

TEST_F(TargetPanel, CandidatesWithinTwentyTilesAndInSight)
{
    // Twenty tiles exactly is still in range, and 21 is not. Both critters stand inside the open
    // room, so distance alone separates them.
    const ObjID at20 = Critter(0x300 + 20 * 256, 0x300);
    const ObjID at21 = Critter(0x300, 0x300 + 21 * 256);
    Step();
    std::vector<ObjID> seen;
    // The call itself advances the cursor, hence the empty loop step. The cursor is an index into
    // the class 14 records, which class_record_owner turns into an object id.
    for (i32 cursor = 0; mfd_target_candidate_next(&cursor);)
        seen.push_back(class_record_owner(class_record_header(14, cursor)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], at20);
    (void)at21;

    // A wall between them hides the critter.
    for (i32 y = 2; y <= 40; y++)
        level_tile(10, y)->kind = 0;
    i32 cursor = 0;
    EXPECT_FALSE(mfd_target_candidate_next(&cursor));
}

TEST_F(TargetPanel, NearestNextAndPrevious)
{
    // The farther critter is created first. It lies about 7.8 tiles away against 3 for the other.
    const ObjID far = Critter(0x300 + 6 * 256, 0x300 + 5 * 256);
    const ObjID near = Critter(0x300 + 3 * 256, 0x300);
    Step();
    mfd_target_nearest();
    EXPECT_EQ(player_state.target_obj, (u16)near);
    EXPECT_TRUE(objs[near].flags & OBJ_FLAG_MARKED);
    EXPECT_EQ(look_target_step, 5) << "the HUD's brackets start wide";
    mfd_target_next();
    EXPECT_EQ(player_state.target_obj, (u16)far);
    EXPECT_FALSE(objs[near].flags & OBJ_FLAG_MARKED) << "the old target loses its mark";
    mfd_target_next();
    EXPECT_EQ(player_state.target_obj, (u16)near) << "wraps once to the head";
    mfd_target_previous();
    EXPECT_EQ(player_state.target_obj, (u16)far);

    objs[far].hit_points = 0;
    mfd_target_select(far, false);
    EXPECT_EQ(player_state.target_obj, (u16)far) << "unchanged: a dead critter is refused";
    mfd_target_select(player, false);
    EXPECT_EQ(player_state.target_obj, (u16)far) << "the player is never the target";
    // With this entry at 0 even a living critter in the room is refused, and the current target
    // stays.
    player_state.hardware_version[1] = 0;
    mfd_target_select(near, false);
    EXPECT_EQ(player_state.target_obj, (u16)far) << "no target ware";
}

// A targeted object removed through the destroyed-object queue hands the
// target on to the next candidate; with none left there is no target.
TEST_F(TargetPanel, RemovingTheTargetPicksTheNext)
{
    const ObjID far = Critter(0x300 + 6 * 256, 0x300 + 5 * 256);
    const ObjID near = Critter(0x300 + 3 * 256, 0x300);
    Step();
    mfd_target_nearest();
    ASSERT_EQ(player_state.target_obj, (u16)near);
    append_destroyed_object(near);
    flush_destroyed_objects();
    EXPECT_FALSE(objs[near].active);
    EXPECT_EQ(player_state.target_obj, (u16)far);
    // The player is now the only critter left, and it must not be taken as a substitute.
    append_destroyed_object(far);
    flush_destroyed_objects();
    EXPECT_EQ(player_state.target_obj, 0);
}

// Stepping from one target straight to another (no frame without a target
// between them) shrinks the new target's brackets again from five steps out.
TEST_F(TargetPanel, SwitchingTargetsRestartsTheBracketShrink)
{
    const ObjID first = Critter(0x300 + 3 * 256, 0x300);
    const ObjID second = Critter(0x300 + 6 * 256, 0x300);
    Step();
    std::vector<u8> pixels(200 * 100);
    GfxCanvas c;
    gfx_init(nullptr);
    canvas_init(&c, pixels.data(), GFX_BMT_FLAT8, 200, 200, 100);
    canvas_select(&c);
    hud_view_width = 200, hud_view_height = 100;
    // A marked object's box, as the 3D view's object drawing records it.
    auto mark = [](ObjID id) { labelled_boxes[labelled_box_count++] = {id, 80, 40, 100, 60}; };
    mfd_target_select(first, false);
    // Drawing empties the list of boxes, so the box is recorded again for each frame. Six frames
    // take the first target's brackets from five steps out down to the rectangle.
    for (i32 frame = 0; frame < 6; frame++)
    {
        mark(first);
        hud_draw_object_marks(true);
    }
    mfd_target_select(second, false);
    // Clears what the first target's frames drew, so that the pixels tested below can only come
    // from the second target.
    std::fill(pixels.begin(), pixels.end(), 0);
    mark(second);
    hud_draw_object_marks(true);
    // Arms of a fifth of the 20-pixel rectangle, five of them out.
    EXPECT_NE(pixels[20 * 200 + 60], 0) << "brackets five steps out";
    // The box starts at (80, 40) and is 20 pixels wide, so an arm is 4 pixels and five steps move
    // the corner out by 20, to (60, 20). The box's own corner must therefore still be empty.
    EXPECT_EQ(pixels[40 * 200 + 80], 0) << "not yet on the rectangle";
    // The canvas and its pixels are locals of this test, so the default canvas is selected before
    // they go away.
    canvas_select(&gfx_default_canvas);
}

TEST_F(TargetPanel, PreviousWithOneCandidate)
{
    const ObjID only = Critter(0x300 + 2 * 256, 0x300);
    Step();
    // Called without choosing a target first, stepping back must still find the sole candidate;
    // the second call wraps round to the same one.
    mfd_target_previous();
    EXPECT_EQ(player_state.target_obj, (u16)only);
    mfd_target_previous();
    EXPECT_EQ(player_state.target_obj, (u16)only);
}

TEST_F(TargetPanel, MapBandZoomAndModes)
{
    player_state.hardware_version[6] = 2;
    map_panel_init(nullptr);
    // The low two bits of the mode hold the page, as the mask with 3 below shows. The first MFD
    // starts on page 0 with bit 2 set, the second on page 1, the level page.
    EXPECT_EQ(map_panel_mode(0), 0 | 1 << 2);
    EXPECT_EQ(map_panel_mode(1), 1);
    MfdRecord& m = mfd_records[0];
    m.screen[0] = 100, m.screen[1] = 100, m.screen[2] = 174, m.screen[3] = 158;
    amap_view_init(2, 0);
    amap_view* v = amap_view_record(0);
    UiEvent e = {};
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.mouse.action = UI_MOUSE_PRESS(0);
    // Three units above the panel's bottom edge at 158, inside the band that takes the clicks. The
    // panel spans x 100 to 174, so its middle is 137: 130 zooms in and 145 zooms out.
    e.y = 155;
    // Zoom runs from 1 to 5, so six clicks are more than the whole range needs and also show that
    // it stops at the limit.
    for (i32 i = 0; i < 6; i++)
    {
        e.x = 100 + 30; // left half of the middle
        map_panel_handler(&m, &e);
    }
    EXPECT_EQ(v->zoom, 5);
    for (i32 i = 0; i < 6; i++)
    {
        e.x = 100 + 45;
        map_panel_handler(&m, &e);
    }
    EXPECT_EQ(v->zoom, 1);
    e.x = 105;
    EXPECT_TRUE(map_panel_handler(&m, &e));
    EXPECT_EQ(map_panel_mode(0) & 3, 1) << "the level page";
    // The same spot zoomed in before, so a zoom still at 1 shows that the click was ignored.
    e.x = 130;
    map_panel_handler(&m, &e);
    EXPECT_EQ(v->zoom, 1) << "no zoom on the level page";
}
} // namespace
