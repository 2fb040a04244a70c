#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/uiText.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "source/tarvo/render/objectDraw.h"
#include "tests/source/tarvo/objects/terrainWorldTest.h"
#include "tests/source/tarvo/render/renderTestSupport.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
TEST(UiFormatText, OneTextPlaceholder)
{
    char out[32];
    ui_format_text(out, sizeof out, "You see %s.", "a crate");
    EXPECT_STREQ(out, "You see a crate.");
    ui_format_text(out, sizeof out, "%s and %s, 100%%, %d", "one");
    EXPECT_STREQ(out, "one and %s, 100%, %d") << "only the first text conversion is filled";
    ui_format_text(out, sizeof out, "[%-5s]", "ab");
    EXPECT_STREQ(out, "[ab   ]");
    ui_format_text(out, 6, "%s", "a long name");
    EXPECT_STREQ(out, "a lon");
}

class LookAt : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        player = PutPlayerInRoom();
        std::memset(look_damage_labels, 0, sizeof look_damage_labels);
        labelled_box_count = 0;
        object_on_cursor = 0;

        resw::Writer w;
        std::vector<std::string> verbs(18, std::string(1, '\0'));
        verbs[0] = std::string("Pick up %s") + '\0';
        verbs[1] = std::string("Use %s") + '\0';
        verbs[3] = std::string("Open %s") + '\0';
        verbs[4] = std::string("Panel in use") + '\0';
        verbs[9] = std::string("Holding %s") + '\0';
        verbs[14] = std::string("Shoot %s") + '\0';
        w.AddCompound(0x87F, RES_TYPE_TEXT, verbs);
        std::vector<std::string> names(NUM_OBJ_TYPES, std::string("thing") + '\0');
        names[triple_type_index(MAKE_TRIPLE(10, 0, 0))] = std::string("hatch") + '\0';
        names[triple_type_index(MAKE_TRIPLE(14, 0, 1))] = std::string("drone") + '\0';
        w.AddCompound(36, RES_TYPE_TEXT, names);
        Write("strings.res", w);
        vd::ResTable().SetBase("strings", "strings.res");
        slot = vd::ResTable().Open("strings", true);
        ASSERT_GE(slot, 0);
    }
    ObjID At(i32 triple, u16 x, u16 y, u16 flags = 0)
    {
        obj_common_props[triple_type_index(triple)].flags = flags;
        const ObjID id = create_object(triple);
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        move_object_to(id, &l, false);
        return id;
    }
    ObjID player = 0;
    int slot = -1;
};

TEST_F(LookAt, WhoGetsAText)
{
    const ObjID item = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500, 1 << 2); // u = 1
    EXPECT_TRUE(describe_object(item));
    objs[item].flags |= 0x20;
    EXPECT_FALSE(describe_object(item)) << "never described";
    const ObjID far = At(MAKE_TRIPLE(8, 0, 1), 0x500 + 5 * 256, 0x500, 1 << 2);
    EXPECT_FALSE(describe_object(far)) << "out of reach";
    const ObjID plain = At(MAKE_TRIPLE(8, 0, 2), 0x580, 0x580, 2 << 2);
    EXPECT_FALSE(describe_object(plain)) << "u = 2 on class 8";
    const ObjID fixed = At(0x70008, 0x500 + 9 * 256, 0x500, 3 << 2);
    EXPECT_TRUE(describe_object(fixed)) << "the two fixed triples, even far away";

    struct DoorCase
    {
        i32 triple;
        u8 frame;
        bool described;
    } doors[] = {{MAKE_TRIPLE(10, 0, 0), 0, true},
                 {MAKE_TRIPLE(10, 0, 0), 3, false},
                 {0xA0200, 0, false},
                 {0xA0202, 0, false}};
    for (const DoorCase& c : doors)
    {
        const ObjID d = At(c.triple, 0x600, 0x500);
        objs[d].frame = c.frame;
        EXPECT_EQ(describe_object(d), c.described) << std::hex << c.triple << " frame " << (int)c.frame;
        remove_object(d);
    }
}

// A screen is named only while it shows a linked camera drawn this frame.
TEST_F(LookAt, CameraScreensWhileTheirCameraIsDrawn)
{
    const ObjID camera = At(MAKE_TRIPLE(7, 0, 0), 0x900, 0x900);
    const SurveillanceLink keptLink = surveillance_links[3];
    const u8 keptSlot = monitor_slot_of[3];
    struct Case
    {
        u32 word;    // the screen word: n in bits 0..6
        bool linked; // camera 3 has its camera object
        u8 slot;     // camera 3's render slot this frame
        u16 x;       // where the screen stands
        bool described;
    } cases[] = {
        {123, true, 1, 0x580, true},           // camera 3 in slot 1
        {123, true, 2, 0x580, true},           // or in slot 2
        {123, true, 0, 0x580, false},          // not drawn this frame
        {123, false, 1, 0x580, false},         // no camera linked
        {0x80 | 123, true, 1, 0x580, true},    // only bits 0..6 count
        {40, true, 1, 0x580, false},           // a picture screen
        {123, true, 1, 0x500 + 9 * 256, false} // out of reach
    };
    for (const Case& c : cases)
    {
        const ObjID screen = At(MAKE_TRIPLE(7, 2, 6), c.x, 0x500);
        ((Class7Record*)obj_class_record(screen))->d8 = c.word;
        surveillance_links[3].camera = c.linked ? camera : 0;
        monitor_slot_of[3] = c.slot;
        EXPECT_EQ(describe_object(screen), c.described)
            << "word " << c.word << " linked " << c.linked << " slot " << (int)c.slot << " x " << c.x;
        remove_object(screen);
    }
    surveillance_links[3] = keptLink;
    monitor_slot_of[3] = keptSlot;
}

TEST_F(LookAt, VerbTexts)
{
    char out[LOOK_TEXT_SIZE];
    const ObjID door = At(MAKE_TRIPLE(10, 0, 0), 0x600, 0x500);
    EXPECT_STREQ(look_at_text_build(door, out), "Open hatch");
    const ObjID crate = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500, 0);
    EXPECT_STREQ(look_at_text_build(crate, out), "Pick up thing");
    const ObjID panel = At(MAKE_TRIPLE(8, 0, 1), 0x580, 0x500, 2 << 2);
    EXPECT_STREQ(look_at_text_build(panel, out), "") << "u = 2 has no verb";
    const ObjID drone = At(MAKE_TRIPLE(14, 0, 1), 0x700, 0x500);
    player_state.current_weapon = 0;
    player_state.weapon_slots[0].subclass = 0xFF;
    EXPECT_STREQ(look_at_text_build(drone, out), "drone") << "no weapon: the name alone";
    player_state.weapon_slots[0].subclass = 2;
    EXPECT_STREQ(look_at_text_build(drone, out), "Shoot drone");
    // A data text with more conversions than arguments stays harmless.
    EXPECT_STREQ(look_at_text_build(0, out), "");
}

// Scaled, the label is drawn in the high-resolution font (8 x 12 here, wider
// than twice the classic 3 x 5): it is wrapped and measured in that font, so
// it is drawn whole inside the free area's bottom-right corner, no wider than
// the wrap width, and the point the line starts from is at its left, level
// with it.
TEST_F(LookAt, ScaledLabelWholeInsideItsCornerWithTheLineAtItsLeft)
{
    resw::Writer w;
    w.Add(603, 3, hudtest::BlockFont(3, 5));
    w.Add(1840, 3, hudtest::BlockFont(8, 12));
    Write("fonts.res", w);
    ASSERT_GE(ResOpenResFile("fonts.res", RES_OPEN_READ, true, false), 0);
    hudtest::RegisterGameModes();
    ui_scale_mode = 3; // 640 x 480: x 2, y 2.4
    struct Case
    {
        const char* text;
        int lines, longest; // characters of the longest line
    };
    const Case cases[] = {{"Use thing", 1, 9}, {"Pick up the rather long thing", 2, 23}};
    const int right = 500, bottom = 250; // overlay pixels
    for (const Case& k : cases)
    {
        hudtest::Canvas overlay(536, 260);
        overlay.Select();
        const u32 p = look_at_box_draw(k.text, right, bottom);
        const int colour = hud_colour_table[hud_colour_scheme % 3][2];
        int x0 = 536, y0 = 260, x1 = -1, y1 = -1;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 536; ++x)
                if (overlay.At(x, y) == colour)
                {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        SCOPED_TRACE(k.text);
        EXPECT_EQ(x1 - x0 + 1, 8 * k.longest) << "cut or wrapped too wide";
        EXPECT_LE(x1 - x0 + 1, 200) << "wider than 100 classic units";
        EXPECT_EQ(y1 - y0 + 1, 12 * k.lines);
        EXPECT_LT(x1, right);
        EXPECT_LT(y1, bottom);
        // The line's end in overlay pixels, as look_at_draw_pointed makes it.
        const int bx = (int)(i16)(p & 0xFFFF) - 1, by = (int)(i16)(p >> 16) - 1;
        const int lx = (int)(((i64)bx * ui_factor(UI_SCALE_X)) >> 16);
        const int ly = (int)(((i64)by * ui_factor(UI_SCALE_Y)) >> 16);
        EXPECT_LE(lx, x0);
        EXPECT_GE(lx, x0 - 8) << "the line stops short of the label";
        EXPECT_GE(ly, y0);
        EXPECT_LE(ly, y1);
    }
    ui_scale_mode = 0;
    ui_scale_reset();
}

// The object in use is named while an MFD shows slot 4, where its panel
// opens; with both MFDs elsewhere nothing is named, not even the object
// under the pointer.
TEST_F(LookAt, InUseTextOnlyWhileAnMfdShowsSlot4)
{
    resw::Writer w;
    w.Add(603, 3, hudtest::BlockFont(3, 5));
    Write("fonts.res", w);
    ASSERT_GE(ResOpenResFile("fonts.res", RES_OPEN_READ, true, false), 0);
    zulCvar* help = Cvar_Find("online_help");
    ASSERT_NE(help, nullptr);
    const bool was_on = help->GetInt() != 0;
    help->Set("1");
    look_at_install_hooks();
    const ObjID panel = At(MAKE_TRIPLE(9, 0, 0), 0x580, 0x500);
    char text[LOOK_TEXT_SIZE];
    look_at_in_use_text(panel, text);
    ASSERT_STREQ(text, "Panel in use");
    player_state.open_panel_obj = (u16)panel;
    look_at_pointed = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x580, 1 << 2);
    const int colour = hud_colour_table[hud_colour_scheme % 3][2];
    struct Case
    {
        u8 slots[2];
        bool named;
    } cases[] = {{{0, 1}, false}, {{4, 1}, true}, {{2, 4}, true}};
    for (const Case& c : cases)
    {
        hudtest::Canvas overlay(320, 100);
        overlay.Select();
        player_state.mfd_current_slot[0] = c.slots[0];
        player_state.mfd_current_slot[1] = c.slots[1];
        HudLineState st = {7, 10, 320, 100};
        hud_overlay_extras(&st);
        EXPECT_EQ(hudtest::CountColour(overlay, colour, 0, 0, 320, 100) > 0, c.named)
            << (int)c.slots[0] << ", " << (int)c.slots[1];
    }
    hud_overlay_extras = nullptr;
    player_state.open_panel_obj = 0;
    look_at_pointed = 0;
    help->Set(was_on ? "1" : "0");
    canvas_select(&gfx_default_canvas);
}

// A labelled object's box as the 3D view's object drawing records it.
void Mark(ObjID id, i16 x0, i16 y0, i16 x1, i16 y1)
{
    ASSERT_LT(labelled_box_count, MAX_LABELLED_BOXES);
    labelled_boxes[labelled_box_count++] = {id, x0, y0, x1, y1};
}

// The marks are the boxes the object drawing recorded this frame.
TEST_F(LookAt, MarksAgeAndTargetBracketsShrink)
{
    std::vector<u8> pixels(200 * 100);
    GfxCanvas c;
    gfx_init(nullptr);
    canvas_init(&c, pixels.data(), GFX_BMT_FLAT8, 200, 200, 100);
    canvas_select(&c);
    hud_view_width = 200, hud_view_height = 100;
    const ObjID hit = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500);
    const ObjID target = At(MAKE_TRIPLE(14, 0, 1), 0x700, 0x500);
    objs[hit].flags |= OBJ_FLAG_MARKED;
    player_state.target_obj = (u16)target;
    player_state.game_time = 1000;
    look_at_damage_label(hit, 2);
    look_target_step = 5;
    for (i32 frame = 0; frame < 7; frame++)
    {
        Mark(hit, 10, 10, 60, 60);
        Mark(target, 100, 40, 150, 90);
        hud_draw_object_marks(true);
        EXPECT_EQ(labelled_box_count, 0);
    }
    EXPECT_EQ(look_target_step, 0) << "five steps down to the rectangle";
    EXPECT_TRUE(objs[hit].flags & OBJ_FLAG_MARKED) << "the hit is recent";
    player_state.game_time = 1000 + 141;
    std::fill(pixels.begin(), pixels.end(), 0);
    Mark(hit, 10, 10, 60, 60);
    hud_draw_object_marks(true);
    EXPECT_FALSE(objs[hit].flags & OBJ_FLAG_MARKED) << "the label ran out";
    EXPECT_EQ(look_damage_labels[0].id, 0);
    EXPECT_NE(pixels[10 * 200 + 10], 0) << "drawn a last time";
    std::fill(pixels.begin(), pixels.end(), 0);
    Mark(hit, 10, 10, 60, 60);
    hud_draw_object_marks(true);
    EXPECT_EQ(pixels[10 * 200 + 10], 0) << "and not again";
    EXPECT_TRUE(objs[target].flags & OBJ_FLAG_MARKED) << "the target keeps its mark";
    canvas_select(&gfx_default_canvas);
}
} // namespace

#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// The scan of the pick view: records its calls, answers a fixed object.
// The online help's scan runs on the game renderer's scan view: a small
// pick view of a room with one labelled object (a type that is always
// described) two tiles ahead of the camera.
class LookAtScan : public RenderTest
{
protected:
    static constexpr i32 kLabelled = 0x070008;
    void SetUp() override
    {
        RenderTest::SetUp();
        help = Cvar_Find("online_help");
        ASSERT_NE(help, nullptr);
        help->Set("1");
        std::memset(&player_state, 0, sizeof player_state);
        level_map.cyberspace = 0;
        object_cursor_mode = 0;
        look_at_pointed = 0;
        look_label_period = 0;
        look_label_detail = 2;
        game_tick_counter = 64 * 10;
        game_time_counter_mark = game_tick_counter - 20; // a frame of 20 ticks: no change
        render_context.view_radius = 18;
        std::memset(obj_art_frames, 0, sizeof obj_art_frames);
        kept_scan = scan_view;
        scan_view = view_create(nullptr, nullptr, 0x0F000080, 0, 0, 0, 64, 48);
        scan_view->detail = 3;
        labelled = Make(kLabelled, 0x0A80, 0x0C80);
    }
    void TearDown() override
    {
        view_free(scan_view);
        scan_view = kept_scan;
        std::memset(obj_art_frames, 0, sizeof obj_art_frames);
        help->Set(help->GetDefault());
        object_cursor_mode = 0;
        RenderTest::TearDown();
    }
    // An object drawn as one 16 x 16 sprite at (x, y), half a tile up.
    ObjID Make(i32 triple, u16 x, u16 y)
    {
        const ObjID id = create_object(triple);
        EXPECT_GT(id, 0);
        const i32 type = triple_type_index(triple);
        obj_common_props[type].render_kind = 2;
        obj_common_props[type].art = (u16)type;
        std::vector<u8>& art = frames[type];
        art.assign(sizeof(ResBitmapItem) + 16 * 16, 77);
        ResBitmapItem item = {};
        item.bm.bits = art.data() + sizeof(ResBitmapItem);
        item.bm.type = GFX_BMT_FLAT8;
        item.bm.w = item.bm.h = 16;
        item.bm.row = 16;
        std::memcpy(art.data(), &item, sizeof item);
        obj_art_frames[type] = {RES_REF(1350, type), art.data(), 0};
        objs[id].loc.z = 32;
        objs[id].frame = 0;
        Place(id, x, y);
        return id;
    }
    // The next scan period, with the frame time unchanged.
    static void NextPeriod()
    {
        game_tick_counter += 64;
        game_time_counter_mark += 64;
    }
    zulCvar* help = nullptr;
    ViewRecord* kept_scan = nullptr;
    ObjID labelled = 0;
    std::map<i32, std::vector<u8>> frames;
};

TEST_F(LookAtScan, OncePerPeriodAndOnlyWithNothingHeldOrInUse)
{
    look_at_collect_labels();
    EXPECT_EQ(look_at_pointed, labelled);
    // Its centre, as fractions of the view: straight ahead at eye height.
    for (const fix f : {look_at_fx, look_at_fy})
    {
        EXPECT_GT(f, 0x6000);
        EXPECT_LT(f, 0xA000);
    }
    look_at_pointed = 7;
    game_tick_counter += 63;
    game_time_counter_mark += 63;
    look_at_collect_labels();
    EXPECT_EQ(look_at_pointed, 7) << "not again within the same 64 ticks";

    // A scan names the labelled object; without one the label stays (7) or
    // goes (0).
    struct Case
    {
        const char* what;
        i32 cursor_mode;
        u16 in_use;
        u8 cyberspace;
        const char* help;
        ObjID label;
    } cases[] = {
        {"free", 0, 0, 0, "1", labelled},    {"object on the cursor", 1, 0, 0, "1", 7},
        {"object in use", 0, 12, 0, "1", 7}, {"cyberspace", 0, 0, 1, "1", 0},
        {"help off", 0, 0, 0, "0", 0},
    };
    for (const Case& c : cases)
    {
        object_cursor_mode = c.cursor_mode;
        player_state.open_panel_obj = c.in_use;
        level_map.cyberspace = c.cyberspace;
        help->Set(c.help);
        look_at_pointed = 7;
        NextPeriod();
        look_at_collect_labels();
        EXPECT_EQ(look_at_pointed, c.label) << c.what;
    }
    // Nothing labelled in sight: the label goes, its old place stays.
    object_cursor_mode = 0;
    player_state.open_panel_obj = 0;
    level_map.cyberspace = 0;
    help->Set("1");
    objs[labelled].flags |= 0x20; // no longer described
    look_at_fx = 0x1234;
    NextPeriod();
    look_at_collect_labels();
    EXPECT_EQ(look_at_pointed, 0);
    EXPECT_EQ(look_at_fx, 0x1234);
}

// The scan reaches as many tiles as the label detail level says.
TEST_F(LookAtScan, TheScanReachesTheDetailLevelInTiles)
{
    Place(labelled, 0x0A80, 0x0E80); // four tiles ahead
    for (const u8 detail : {2, 5})
    {
        look_label_detail = detail;
        look_at_pointed = 7;
        NextPeriod();
        game_time_counter_mark = game_tick_counter - 20;
        look_at_collect_labels();
        EXPECT_EQ(look_at_pointed, detail == 5 ? labelled : 0) << (int)detail;
    }
}

// The game view's region as the normal view lays it out (in 320 x 200
// units), in place of the game's while the object lives.
struct NormalViewRegion
{
    UiRegion saved = game_view_region;
    UiRegion root{};
    NormalViewRegion()
    {
        game_view_region = UiRegion{};
        UiRect r = {0, 0, 320, 200}, v = {28, 24, 296, 132};
        create_region(nullptr, &root, &r, 0, 0, nullptr);
        create_region(&root, &game_view_region, &v, 1, 0, nullptr);
    }
    ~NormalViewRegion()
    {
        destroy_region(&game_view_region);
        destroy_region(&root);
        game_view_region = saved;
    }
};

// The label names an object for a click in the view: with the pointer on
// the HUD around the view there is none, and back on the view it returns
// at once, without waiting out the scan's period.
TEST_F(LookAtScan, NoLabelWhileThePointerIsOffTheView)
{
    const i16 mode = loop_current;
    const float px = ui_pointer[0], py = ui_pointer[1];
    loop_current = 0;
    const NormalViewRegion view_region;
    // (pointer in 640 x 480 layout units, label expected)
    const struct
    {
        float x, y;
        ObjID label;
    } cases[] = {
        {320, 150, labelled}, // on the view
        {320, 420, 0},        // on the inventory panel below it
        {20, 150, 0},         // on the side icons
        {100, 80, labelled},  // back on the view
    };
    for (const auto& c : cases)
    {
        ui_pointer[0] = c.x;
        ui_pointer[1] = c.y;
        look_at_collect_labels();
        EXPECT_EQ(look_at_pointed, c.label) << c.x << ", " << c.y;
    }
    loop_current = mode;
    ui_pointer[0] = px;
    ui_pointer[1] = py;
}

// The label names what a use at the pointer (a double click, the pick-up
// key) acts on: the object under the pointer, or nothing when that one has
// no text; only with the pointer on no object does the object most in view
// get it.
TEST_F(LookAtScan, TheObjectUnderThePointerIsTheOneNamed)
{
    const ObjID side = Make(kLabelled, 0x0980, 0x0C80); // a tile to the left
    const i16 mode = loop_current;
    loop_current = 0;
    PlayerInterfaceTablesSaver kept_interface;
    static struct : PlayerInterfaceNone
    {
        bool CurrentViewRegion(UiRegion** region) override
        {
            *region = game_screen_view_region();
            return true;
        }
    } s_interface;
    tarvo::Install(&s_interface);
    const NormalViewRegion view_region;
    const i16 kx = view_pointer_x, ky = view_pointer_y;
    const float px = ui_pointer[0], py = ui_pointer[1];
    ui_pointer[0] = 320; // on the view, in 640 x 480 layout units
    ui_pointer[1] = 150;
    // Where each object is drawn: the one left when the other has no text.
    auto Centre = [&](ObjID shown, ObjID hidden)
    {
        objs[hidden].flags |= 0x20;
        view_pointer_x = view_pointer_y = -1;
        NextPeriod();
        look_at_collect_labels();
        objs[hidden].flags &= ~0x20;
        EXPECT_EQ(look_at_pointed, shown);
        return std::make_pair((i16)(28 + ((look_at_fx * 268) >> 16)), (i16)(24 + ((look_at_fy * 108) >> 16)));
    };
    const auto at_side = Centre(side, labelled), at_ahead = Centre(labelled, side);
    ASSERT_NE(at_side.first, at_ahead.first);
    const struct
    {
        const char* what;
        std::pair<i16, i16> pointer;
        ObjID no_text, label;
    } cases[] = {
        {"on the object to the left", at_side, 0, side},
        {"on the object ahead", at_ahead, 0, labelled},
        {"on the left one, which has no text", at_side, side, 0},
        {"on the bare wall and floor", {29, 25}, 0, labelled},
    };
    for (const auto& c : cases)
    {
        if (c.no_text)
            objs[c.no_text].flags |= 0x20;
        view_pointer_x = c.pointer.first;
        view_pointer_y = c.pointer.second;
        NextPeriod();
        look_at_collect_labels();
        EXPECT_EQ(look_at_pointed, c.label) << c.what;
        if (c.no_text)
            objs[c.no_text].flags &= ~0x20;
    }
    view_pointer_x = kx;
    view_pointer_y = ky;
    ui_pointer[0] = px;
    ui_pointer[1] = py;
    loop_current = mode;
}

TEST_F(LookAtScan, DetailFollowsTheFrameTime)
{
    // (level before, ticks since game time last advanced, level after)
    struct Case
    {
        u8 before;
        u32 d;
        u8 after;
    } cases[] = {
        {2, 0, 3},  {4, 17, 5}, {5, 10, 5}, // quick frames widen the scan, at most 5
        {3, 18, 3}, {3, 28, 3},             // between: unchanged
        {5, 29, 4}, {4, 40, 3},             // slow frames narrow it
        {3, 40, 2}, {2, 40, 2},             // 3 or less becomes 2
    };
    for (const Case& c : cases)
    {
        look_label_detail = c.before;
        game_time_counter_mark = game_tick_counter - c.d;
        look_at_collect_labels();
        EXPECT_EQ(look_label_detail, c.after) << (int)c.before << " d " << c.d;
    }
}
} // namespace
