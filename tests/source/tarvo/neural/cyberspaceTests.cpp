#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/cyberspace.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"

namespace
{
class Cyberspace : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> s879(70, std::string("\0", 1));
        s879[2] = std::string("Crew\0", 5);
        s879[8] = std::string("Bridge\0", 7);
        s879[64] = std::string("Zero\0", 5);
        w.AddCompound(0x879, 1, s879);
        Write("c.res", w);
        ASSERT_GE(ResOpenResFile("c.res", RES_OPEN_READ, true, false), 0);
        Fresh();
    }
    // A new player with the starting MFD slots and nothing held.
    void Fresh()
    {
        clear_object_on_cursor();
        std::memset(&player_state, 0, sizeof player_state);
        player_state.current_weapon = INV_NO_SELECTION;
        for (u8& s : player_state.current_selection)
            s = INV_NO_SELECTION;
        // As a new game's record: no MFD has a function saved.
        player_state.mfd_saved_slot[0] = player_state.mfd_saved_slot[1] = MFD_NOTHING_SAVED;
        reset_object_store();
        inventory_reset();
        mfd_reset_function_table();
        mfd_init_state();
        mfd_fill_start_slots();
        loop_requested = -1;
        fullscreen_view = 0;
        fullscreen_hud_flags = 0;
        object_on_cursor = 0;
        // The hooks start empty whatever ran before (the start-up fills
        // them; the held object's cursor would need art this file lacks).
        UninstallInterfaceSeams();
    }
    void TearDown() override
    {
        clear_object_on_cursor();
        fullscreen_view = 0;
        loop_current = LOOP_NORMAL;
        UninstallInterfaceSeams();
        GameResFiles::TearDown();
    }
    PlayerRecord& p = player_state;
};

TEST_F(Cyberspace, TimeLimitsByDifficulty)
{
    struct Case
    {
        u8 difficulty;
        u32 left, after;
    };
    for (const Case& c : {Case{0, 600000, 504000}, Case{0, 1000, 1000}, Case{1, 200000, 168000},
                          Case{2, 90000, 84000}, Case{3, 50000, 42000}, Case{7, 50000, 42000}})
    {
        p.difficulty[3] = c.difficulty;
        p.cyber_time_left = c.left;
        p.game_time = 77;
        cyberspace_enter(14);
        EXPECT_EQ(p.cyber_time_left, c.after) << int(c.difficulty);
        EXPECT_EQ(effect_timer, 77 + c.after);
    }
}

TEST_F(Cyberspace, EntrySavesSlotsLocksThemAndEmptiesTheCursor)
{
    const ObjID player = create_object(0x0E0006);
    ASSERT_NE(player, 0);
    objs[player].loc.x = 0x1234;
    p.player_obj = (u16)player;
    p.level = 3;
    const ObjID held = create_object(0x080000);
    put_object_on_cursor(held);
    const u8 before = p.mfd_slot_status[2];
    EXPECT_EQ(cyberspace_enter(10), 0);
    EXPECT_EQ(p.level_field, held) << "the held object is kept";
    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_EQ(p.cyber_integrity, 255);
    EXPECT_EQ(p.cyber_return_level, 3);
    EXPECT_EQ(p.cyber_return_loc.x, 0x1234);
    EXPECT_EQ(cyber_return.slot_status[2], before);
    EXPECT_EQ(cyber_return.counter, 5);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(p.mfd_slot_status[s], MFD_SLOT_ALERT) << s;
    EXPECT_EQ(p.mfd_current_slot[0], 4);
    EXPECT_EQ(p.mfd_current_slot[1], 4);
    EXPECT_EQ(p.sel_byte, 5);
    EXPECT_EQ(fullscreen_hud_flags & (HUD_OVERLAY_MFD1 | HUD_OVERLAY_INVENTORY),
              HUD_OVERLAY_MFD1 | HUD_OVERLAY_INVENTORY);
    EXPECT_EQ(loop_requested, 1);
    EXPECT_FALSE(p.hud_flags & 0x8000) << "level 10";
    cyberspace_enter(14);
    EXPECT_TRUE(p.hud_flags & 0x8000);
}

// Back in real space the MFDs show what they showed before the visit, the
// slots take their statuses back, the object held when entering is on the
// pointer again and the mode of before is asked for: the normal view
// (whose MFDs come back though the cyberspace view is still current), the
// full-screen one (which stays, with its overlays), and the automap only
// with its ware.
TEST_F(Cyberspace, BackToRealSpaceRestoresWhatTheVisitSaved)
{
    struct Case
    {
        i16 mode;
        u8 map_ware;
        i16 requested; // -1: no request
    };
    for (const Case& c : {Case{LOOP_NORMAL, 0, LOOP_NORMAL}, Case{LOOP_FULLSCREEN, 0, -1},
                          Case{LOOP_AUTOMAP, 0, -1}, Case{LOOP_AUTOMAP, 1, LOOP_AUTOMAP}})
    {
        SCOPED_TRACE(c.mode * 10 + c.map_ware);
        Fresh();
        p.hardware_version[6] = c.map_ware;
        loop_current = c.mode;
        fullscreen_view = c.mode == LOOP_FULLSCREEN;
        fullscreen_hud_flags = c.mode == LOOP_FULLSCREEN ? HUD_OVERLAY_MFD0 | HUD_OVERLAY_MFD1 : 0;
        const u8 overlays = fullscreen_hud_flags;
        // MFD 0 on the weapon's button, MFD 1 on the map's; a new slot.
        mfd_change_slot(0, 0);
        mfd_change_slot(1, 2);
        p.mfd_slot_status[3] = MFD_SLOT_NEW;
        const u8 funcs[2] = {mfd_get_slot_func(0, 0), mfd_get_slot_func(1, 2)};
        u8 statuses[MFD_NUM_SLOTS];
        std::memcpy(statuses, p.mfd_slot_status, sizeof statuses);
        const ObjID held = create_object(0x080000);
        ASSERT_NE(held, 0);
        put_object_on_cursor(held);

        cyberspace_enter(14);
        ASSERT_EQ(p.mfd_current_slot[0], 4);
        ASSERT_EQ(p.mfd_current_slot[1], 4);
        // The cyberspace view: full-screen, without MFD 0.
        loop_current = LOOP_FULLSCREEN;
        fullscreen_view = 1;
        fullscreen_hud_flags &= (u8)~HUD_OVERLAY_MFD0;
        loop_requested = -1;
        game_request_flags = 0;

        cyberspace_return();
        EXPECT_EQ(p.mfd_current_slot[0], 0);
        EXPECT_EQ(p.mfd_current_slot[1], 2);
        EXPECT_EQ(mfd_get_slot_func(0, p.mfd_current_slot[0]), funcs[0]);
        EXPECT_EQ(mfd_get_slot_func(1, p.mfd_current_slot[1]), funcs[1]);
        EXPECT_EQ(p.mfd_saved_slot[0], MFD_NOTHING_SAVED);
        EXPECT_EQ(p.mfd_saved_slot[1], MFD_NOTHING_SAVED);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(p.mfd_slot_status[s], statuses[s]) << s;
        EXPECT_EQ(fullscreen_hud_flags, overlays);
        EXPECT_EQ(object_on_cursor, held);
        EXPECT_EQ(p.level_field, 0);
        EXPECT_EQ(loop_requested, c.requested);
        EXPECT_EQ((game_request_flags & LOOP_CHANGE_PENDING) != 0, c.requested >= 0);
    }
}

// A new game's record has software kind 0 selected, which the player does
// not own: the visit shows the software category on the item slot and its
// page in the inventory, and the list's empty selection empties slot 1. Back
// in real space the item slot, the categories the MFDs showed and the
// inventory page are those of before, so the item slot stays as it was.
TEST_F(Cyberspace, BackToRealSpaceRestoresTheItemSlotAndInventoryPage)
{
    loop_current = LOOP_NORMAL;
    mfd_change_slot(0, 0);
    mfd_change_slot(1, 1);
    mfd_item_shown(0) = mfd_item_shown(1) = 3;
    inventory_page = 2;
    p.current_selection[4] = 0;
    const u8 before[2] = {mfd_get_slot_func(0, 0), mfd_get_slot_func(1, 1)};
    ASSERT_EQ(before[1], MFD_FUNC_ITEM);

    cyberspace_enter(14);
    EXPECT_EQ(mfd_item_shown(1), 7);
    // In cyberspace the inventory shows the software page, and the empty
    // software selection empties the item slot.
    inventory_page = 5;
    mfd_set_slot_function(MFD_FUNC_EMPTY, 1, true, MFD_SLOT_EMPTY, true);
    loop_current = LOOP_FULLSCREEN;
    fullscreen_view = 1;

    cyberspace_return();
    EXPECT_EQ(inventory_page, 2);
    EXPECT_EQ(mfd_item_shown(0), 3);
    EXPECT_EQ(mfd_item_shown(1), 3);
    EXPECT_EQ(p.mfd_current_slot[1], 1);
    EXPECT_EQ(mfd_get_slot_func(0, p.mfd_current_slot[0]), before[0]);
    EXPECT_EQ(mfd_get_slot_func(1, p.mfd_current_slot[1]), before[1]);
    EXPECT_EQ(p.mfd_slot_status[1], MFD_SLOT_IN_USE);
    inventory_page = 0;
}

TEST_F(Cyberspace, AccessCardTextsAndMask)
{
    EXPECT_EQ(access_card_mask(), 0u) << "no card";
    const ObjID card = create_object(0x080400);
    ASSERT_NE(card, 0);
    const u32 mask = (1u << 1) | (1u << 4) | 1u;
    std::memcpy((u8*)obj_class_record(card) + 8, &mask, 4);
    p.general_items[3] = (u16)card;
    EXPECT_EQ(access_card_mask(), mask);
    char text[128];
    access_card_text(mask, text, sizeof text);
    EXPECT_STREQ(text, "Crew Bridge Zero ");
    access_card_text(mask, text, 8);
    EXPECT_STREQ(text, "Crew Br") << "cut to the buffer";
}
} // namespace

#include "source/tarvo/neural/panels/gearSwitch.h"

namespace
{
TEST_F(Cyberspace, GearAndSwitchStates)
{
    const ObjID lamp = create_object(0x080304), other = create_object(0x080000);
    ASSERT_NE(lamp, 0);
    EXPECT_FALSE(gear_item_is_on(lamp));
    objs[lamp].flags |= 0x80;
    EXPECT_TRUE(gear_item_is_on(lamp));
    EXPECT_TRUE(gear_item_is_on(other)) << "every other item counts as on";

    // The selection names an empty entry: no gear item, the item slot empties.
    p.current_selection[7] = 2;
    EXPECT_EQ(gear_item(), 0);
    p.mfd_slot_func[1] = MFD_GEAR_FUNC;
    hudtest::Canvas screen(80, 60);
    mfd_current_canvas = &screen.c;
    mfd_gear_expose(&mfd_records[0], MFD_EXPOSE_DRAW);
    mfd_current_canvas = nullptr;
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_EMPTY);
    p.general_items[2] = (u16)lamp;
    EXPECT_EQ(gear_item(), lamp);

    const ObjID sw = create_object(0x090000);
    ASSERT_NE(sw, 0);
    objs[sw].frame = 1;
    EXPECT_TRUE(switch_state_shown(sw));
    objs[sw].flags |= 0x40;
    EXPECT_FALSE(switch_state_shown(sw)) << "bit 6 inverts the frame";
    objs[sw].frame = 0;
    EXPECT_TRUE(switch_state_shown(sw));
}

// The gear panel shows its item as the item pages do: the name at the top,
// the picture under it and the description in the middle, above the button.
TEST_F(Cyberspace, GearPanelShowsTheItemsNamePictureAndDescription)
{
    const ObjID lamp = create_object(0x080304);
    ASSERT_NE(lamp, 0);
    resw::Writer w;
    w.Add(603, 3, hudtest::BlockFont(3, 5));
    w.AddCompound(0x24, 1, std::vector<std::string>(NUM_OBJ_TYPES, std::string("Lamp\0", 5)));
    std::vector<std::string> texts(180, std::string("\0", 1));
    texts[167 + 4] = std::string("Lights\0", 7);
    w.AddCompound(0x882, 1, texts);
    w.AddCompound(
        0x29 + 8, 2,
        std::vector<std::string>(64, hudtest::AnchoredBitmap(10, 6, std::string(60, '\x21'), 0, 0, false)));
    w.AddCompound(
        0x26, 2,
        std::vector<std::string>(80, hudtest::AnchoredBitmap(12, 10, std::string(120, '\x0B'), 0, 0, false)));
    Write("gear.res", w);
    ASSERT_GE(ResOpenResFile("gear.res", RES_OPEN_READ, true, false), 0);
    p.general_items[0] = (u16)lamp;
    p.current_selection[7] = 0;
    hudtest::Canvas screen(74, 58);
    mfd_current_canvas = &screen.c;
    mfd_gear_expose(&mfd_records[0], MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    mfd_current_canvas = nullptr;
    EXPECT_GT(hudtest::CountColour(screen, 75, 0, 0, 74, 10), 0) << "the name";
    EXPECT_GT(hudtest::CountColour(screen, 0x21, 0, 10, 74, 20), 0) << "the picture";
    EXPECT_GT(hudtest::CountColour(screen, 75, 0, 20, 74, 40), 0) << "the description";
    EXPECT_GT(hudtest::CountColour(screen, 0x0B, 0, 44, 74, 58), 0) << "the button";
    canvas_select(&gfx_default_canvas);
}
} // namespace

#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "tests/support/tarvoTables.h"

namespace
{
TEST_F(Cyberspace, StatisticsLinesPagesAndTime)
{
    char t[32];
    struct Case
    {
        i32 s;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "-:--:--"}, Case{5, "0:00:05"}, Case{3725, "1:02:05"}, Case{36000, "10:00:00"}})
    {
        stats_format_time(c.s, t, sizeof t);
        EXPECT_STREQ(t, c.text);
    }
    p.level = 2;
    p.quest_vars[18] = 30;
    p.level_initial_security[2] = 60;
    ASSERT_TRUE(stats_line_value(2, t, sizeof t));
    EXPECT_STREQ(t, "50%");
    for (i16 initial : {(i16)0, (i16)-1})
    {
        p.level_initial_security[2] = initial;
        ASSERT_TRUE(stats_line_value(2, t, sizeof t));
        EXPECT_STREQ(t, "0%") << "no security counted";
    }
    p.quest_vars[1] = 7;
    ASSERT_TRUE(stats_line_value(6, t, sizeof t));
    EXPECT_STREQ(t, "20");
    EXPECT_FALSE(stats_line_value(3, t, sizeof t));
    // The time line shows the play time while quest variable 2 is 1.
    p.game_time = 280 * 3725 + 100;
    p.quest_vars[2] = 0;
    EXPECT_FALSE(stats_line_value(1, t, sizeof t));
    p.quest_vars[2] = 1;
    ASSERT_TRUE(stats_line_value(1, t, sizeof t));
    EXPECT_STREQ(t, "1:02:05");

    u8& page = p.mfd_func_data[MFD_FUNC_STATS][0];
    page = 0;
    stats_turn_page(0);
    EXPECT_EQ(page, 2) << "back from the first page wraps";
    stats_turn_page(1);
    EXPECT_EQ(page, 0);
    stats_turn_page(1);
    EXPECT_EQ(page, 1);
}

TEST_F(Cyberspace, OptionsToggleAndScheme)
{
    resw::Writer w;
    std::vector<std::string> s871;
    for (int i = 0; i < 100; ++i)
        s871.push_back("m" + std::to_string(i) + '\0');
    w.AddCompound(0x871, 1, s871);
    Write("o.res", w);
    ASSERT_GE(ResOpenResFile("o.res", RES_OPEN_READ, true, false), 0);
    message_line_reset();
    const u8 keep = fullscreen_show_side_icons;
    fullscreen_show_side_icons = 1;
    EXPECT_TRUE(options_toggle(1));
    EXPECT_EQ(fullscreen_show_side_icons, 0);
    EXPECT_EQ(p.quest_vars[52], 0);
    EXPECT_STREQ(last_message, "m84");
    EXPECT_TRUE(options_toggle(1));
    EXPECT_EQ(fullscreen_show_side_icons, 1);
    EXPECT_STREQ(last_message, "m87");
    EXPECT_FALSE(options_toggle(3));
    EXPECT_TRUE(options_select(2));
    EXPECT_EQ(hud_colour_scheme, 2);
    EXPECT_EQ(p.quest_vars[57], 2);
    hud_colour_scheme = 0;
    fullscreen_show_side_icons = keep;
}
} // namespace
