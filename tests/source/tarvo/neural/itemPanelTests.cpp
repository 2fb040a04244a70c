/*
 * Draws item, container, statistics, health monitor and special item panels into an in-memory
 * canvas and checks them by counting pixels of known colours in chosen rectangles. The fixture
 * writes a small resource file, zeroes the global player, object and property tables, and points
 * the MFD code at the canvas. Tests then set up the player's state, usually select a ware, draw
 * through Expose, send mouse presses to the input handler and read the changed state back. One
 * later test repeats this with objects from the demo level, and the last compares words in the
 * demo package's text file without using the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/ui/event.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/panels/itemPanel.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tests/support/tarvoTables.h"

namespace
{

// Numbering makes every entry different, so Named("s", 82) yields "s0" to "s81".
std::vector<std::string> Named(const char* prefix, int n)
{
    std::vector<std::string> s;
    for (int i = 0; i < n; ++i)
        s.push_back(std::string(prefix) + std::to_string(i));
    return s;
}
// The pixel string holds exactly w * h bytes of one colour, so an unclipped, uncovered 30 by 20
// box adds 600 to a count of that colour.
std::string Box(int w, int h, char colour)
{
    return hudtest::AnchoredBitmap(w, h, std::string((size_t)(w * h), colour), 0, 0, false);
}

// The item pages drawn into an 8-bit MFD canvas from art of known colours:
// pictures 9, buttons 7, the monitor's background 4, full pictures 12.
class ItemPanel : public GameResFiles
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before Write, and the resource file has to be written before
        // it is opened below.
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> s86c = Named("s", 82);
        s86c[41] = "H";
        s86c[42] = "F";
        w.AddCompound(0x86C, 1, s86c);
        w.AddCompound(0x86D, 1, Named("n", NUM_OBJ_TYPES));
        w.AddCompound(0x24, 1, Named("l", NUM_OBJ_TYPES));
        w.AddCompound(0x882, 1, Named("d", 200));
        // Both fonts are made with the same size. The text rows checked in the tests are 5 pixels
        // high, such as y 2 to 7 and then 7 to 12.
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        w.Add(91, 3, hudtest::BlockFont(3, 5));
        w.AddCompound(0x26, 2, std::vector<std::string>(46, Box(16, 14, 7)));
        w.AddCompound(0x25, 2, std::vector<std::string>(2, Box(74, 58, 4)));
        // Each object class gets its own picture resource at 0x29 plus the class number, so class
        // 4 lands at 0x2D and class 13 at 0x36. A test that shows an object of another class needs
        // its number added here.
        for (int cls : {3, 4, 5, 6, 7, 8, 13})
            w.AddCompound((u16)(0x29 + cls), 2, std::vector<std::string>(80, Box(20, 10, 9)));
        w.AddCompound(0x28, 2, std::vector<std::string>(2, Box(30, 20, 12)));
        Write("items.res", w);
        ASSERT_GE(ResOpenResFile("items.res", RES_OPEN_READ, true, false), 0);

        std::memset(&player_state, 0, sizeof player_state);
        // The memset leaves subclass 0, which is a real gun in the ammunition test, so empty slots
        // have to be marked with 0xFF afterwards.
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.current_weapon = INV_NO_SELECTION;
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(gun_props, 0, sizeof gun_props);
        std::memset(type_letters, 0, sizeof type_letters);
        reset_object_store();
        inventory_reset();
        mfd_init_state();
        message_line_reset();
        loop_current = LOOP_NORMAL;
        fullscreen_view = 0;
        ui_scale_reset();
        // The pointer refers to a member of the fixture, so TearDown has to clear it before the
        // canvas is destroyed.
        mfd_current_canvas = &cv.c;
    }
    void TearDown() override
    {
        mfd_current_canvas = nullptr;
        UninstallInterfaceSeams();
        GameResFiles::TearDown();
    }
    void Expose(void (*fn)(MfdRecord*, u8), u8 mfd = 0)
    {
        // Wiping to 0 first means a count sees only what this draw produced. Without it, a panel
        // that draws nothing would still show the pixels of the previous one.
        std::fill(cv.pixels.begin(), cv.pixels.end(), 0);
        fn(&mfd_records[mfd], MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    }
    int Count(int colour, int x0, int y0, int x1, int y1) const
    {
        return hudtest::CountColour(cv, colour, x0, y0, x1, y1);
    }
    static const u16 kLeft = UI_MOUSE_PRESS(0);
    hudtest::Canvas cv{74, 58};
    PlayerRecord& p = player_state;
};

TEST_F(ItemPanel, DrugPageShowsNamePictureAndUseButton)
{
    mfd_show_inventory_item(1, 2, true);
    Expose(&item_panel_expose);
    EXPECT_GT(Count(75, 1, 2, 40, 7), 0) << "name";
    EXPECT_GT(Count(9, 27, 8, 47, 20), 0) << "picture below the name";
    // The button is 32 wide on a canvas of 74, so its left edge is (74 - 32) / 2 = 21. Its height
    // of 14 puts the top at 58 - 14 = 44. Nothing may be drawn left of 21.
    EXPECT_EQ(Count(7, 0, 44, 21, 58), 0);
    EXPECT_GT(Count(7, 21, 44, 37, 58), 0) << "use button centred, 32 wide";
    p.drug_count[2] = 1;
    // A press on the picture and a press of another mouse button over the use button must both be
    // refused without spending the drug. Only then does the left press take the count from 1 to 0.
    EXPECT_FALSE(item_panel_input(0, 37, 20, kLeft));
    EXPECT_FALSE(item_panel_input(0, 37, 50, UI_MOUSE_PRESS(1)));
    EXPECT_EQ(p.drug_count[2], 1);
    EXPECT_TRUE(item_panel_input(0, 37, 50, kLeft));
    EXPECT_EQ(p.drug_count[2], 0) << "taken";
}

// The container panel heads its contents with the container's name and
// picture, the statistics panel its lines with those of its ware.
TEST_F(ItemPanel, ContainerAndStatisticsPanelsShowTheirHeader)
{
    // The triple 0x0D0000 is class 13, one of the classes given pictures in SetUp. An id of 0
    // means that no object was created.
    p.open_panel_obj = (u16)create_object(0x0D0000);
    ASSERT_NE(p.open_panel_obj, 0);
    for (auto expose : {&container_expose, &stats_expose})
    {
        Expose(expose);
        EXPECT_GT(Count(75, 1, 2, 40, 7), 0) << "name";
        EXPECT_GT(Count(9, 27, 8, 47, 20), 0) << "picture below the name";
    }
}

TEST_F(ItemPanel, HardwarePageSwitchesItsWareUnlessItHasNoSwitch)
{
    p.energy = 200;
    p.hardware_version[3] = 1;
    mfd_show_inventory_item(2, 3, true);
    // A 44-wide button starts at (74 - 44) / 2 = 15, so x 16 falls just inside it and x 14 just
    // outside.
    EXPECT_TRUE(item_panel_input(0, 16, 50, kLeft));
    EXPECT_EQ(p.hardware_status[3] & WARE_STATUS_ON, WARE_STATUS_ON);
    EXPECT_FALSE(item_panel_input(0, 14, 50, kLeft)) << "left of the 44-unit button";
    // Flag 0x1000 on the ware's type takes the switch away. The press is then refused even at the
    // button's centre, and the ware keeps the on state it got from the first press.
    obj_common_props[triple_type_index(0x050003)].flags = 0x1000;
    EXPECT_FALSE(item_panel_input(0, 37, 50, kLeft));
    EXPECT_EQ(p.hardware_status[3] & WARE_STATUS_ON, WARE_STATUS_ON);
}

TEST_F(ItemPanel, AmmoOverviewListsGunsByState)
{
    type_letters[0] = 'n';
    type_letters[1] = ' ';
    // The low bits of the flags pick ammunition types within a subclass, and the high nibble picks
    // the subclass. Guns 0 and 2 share ammunition kind 0, so both show its 11 clips.
    gun_props[0].flags = 0x03; // ammunition subclass 0, types 0 and 1
    gun_props[1].flags = 0x11; // subclass 1, type 0: kind 2
    gun_props[2].flags = 0x01;
    gun_props[3].flags = 0x71; // read as subclass 6
    p.ammo_clips[0] = 11;
    p.ammo_clips[2] = 3;
    p.weapon_slots[0] = {0, 0, 0, 0, 0}; // gun 0, current
    p.weapon_slots[1] = {0, 2, 0, 0, 0}; // gun 2, carried
    p.current_weapon = 0;
    struct Case
    {
        // State 2 is the current weapon, 1 a carried one, 0 a gun with ammunition only, and -1 a
        // gun left off the list. Each digit 1 is written as the letter I, so 11 clips with type
        // letter n give "IIn", and gun 0 adds "/0" for its second type. Gun 4 has no flags and
        // gives an empty text.
        i32 gun, state;
        const char* text;
    } cases[] = {{0, 2, "IIn/0"}, {1, 0, "3"}, {2, 1, "IIn"}, {3, -1, "0"}, {4, -1, ""}};
    p.ammo_clips[13] = 0;
    char text[64];
    for (const Case& c : cases)
    {
        EXPECT_EQ(item_panel_ammo_line(c.gun, text, sizeof text), c.state) << c.gun;
        EXPECT_STREQ(text, c.text) << c.gun;
    }
    EXPECT_EQ(item_panel_ammo_gun_on_line(0), 0);
    EXPECT_EQ(item_panel_ammo_gun_on_line(2), 2);
    EXPECT_EQ(item_panel_ammo_gun_on_line(3), -1);

    mfd_show_inventory_item(4, 0, true);
    Expose(&item_panel_expose);
    EXPECT_GT(Count(76, 3, 10, 73, 15), 0) << "the current weapon's line";
    EXPECT_GT(Count(94, 3, 15, 73, 20), 0) << "ammunition only";
    EXPECT_GT(Count(90, 3, 20, 73, 25), 0) << "carried";
    // A press on the current weapon's line opens the weapon slot, unhandled.
    mfd_change_slot(0, 1);
    EXPECT_FALSE(item_panel_input(0, 10, 16, kLeft));
    EXPECT_EQ(p.mfd_current_slot[0], 1);
    EXPECT_FALSE(item_panel_input(0, 10, 11, kLeft));
    EXPECT_EQ(p.mfd_current_slot[0], 0);
}

TEST_F(ItemPanel, GeneralItemUsedIsRemovedAndTheListCloses)
{
    const ObjID a = create_object(0x080001), b = create_object(0x080002), c = create_object(0x080003);
    ASSERT_TRUE(a && b && c);
    p.general_items[0] = (u16)a;
    p.general_items[1] = (u16)b;
    p.general_items[2] = (u16)c;
    p.energy = 10;
    mfd_show_inventory_item(6, 1, true);
    Expose(&item_panel_expose);
    // The 16 by 14 button is centred both ways: (74 - 16) / 2 = 29 and (58 - 14) / 2 = 22. The
    // presses at 37, 29 hit its middle.
    EXPECT_GT(Count(7, 29, 22, 45, 36), 0) << "the use button in the middle";
    obj_common_props[obj_type_index(objs[b])].flags = 0x0001;
    EXPECT_FALSE(item_panel_input(0, 37, 29, kLeft)) << "a type with no use";
    obj_common_props[obj_type_index(objs[b])].flags = 0;
    EXPECT_FALSE(item_panel_input(0, 5, 5, kLeft));
    // Using the item frees its object and costs one unit of energy. The item behind it moves up,
    // so c goes from index 2 to index 1 and index 2 becomes 0, leaving no gap in the list.
    EXPECT_TRUE(item_panel_input(0, 37, 29, kLeft));
    EXPECT_FALSE(objs[b].active);
    EXPECT_EQ(p.general_items[1], (u16)c);
    EXPECT_EQ(p.general_items[2], 0);
    EXPECT_EQ(p.energy, 9);
}

TEST_F(ItemPanel, HealthMonitorTextsAndItsWare)
{
    p.energy = 200;
    p.hardware_version[5] = 2;
    p.hit_points = 1;
    // A positive timer is a drug at work and a negative one its after-effect. The panel lists them
    // on separate lines in different colours, 91 and 53.
    p.drug_timer[3] = 5;
    p.drug_timer[4] = -5;
    Expose(&health_monitor_expose);
    EXPECT_EQ(p.hardware_status[5] & WARE_STATUS_ON, WARE_STATUS_ON) << "shown: on";
    EXPECT_GT(Count(4, 0, 0, 29, 58), 0) << "background";
    EXPECT_GT(Count(75, 29, 2, 74, 7), 0) << "health line";
    EXPECT_GT(Count(75, 29, 7, 74, 12), 0) << "fatigue line";
    EXPECT_GT(Count(91, 29, 12, 74, 17), 0) << "an active drug";
    EXPECT_GT(Count(53, 29, 17, 74, 22), 0) << "an after-effect";
    // Closed on MFD 0 while MFD 1 still shows it: the ware stays on.
    p.mfd_slot_func[4] = MFD_FUNC_HEALTH;
    p.mfd_slot_status[4] = 2;
    p.mfd_current_slot[1] = 4;
    health_monitor_expose(&mfd_records[0], MFD_EXPOSE_CLOSE);
    EXPECT_EQ(p.hardware_status[5] & WARE_STATUS_ON, WARE_STATUS_ON);
    // Once MFD 1 also turns to another slot, nothing shows the monitor, and the same close call
    // now switches the ware off.
    p.mfd_current_slot[1] = 0;
    health_monitor_expose(&mfd_records[0], MFD_EXPOSE_CLOSE);
    EXPECT_EQ(p.hardware_status[5] & WARE_STATUS_ON, 0);
}

TEST_F(ItemPanel, SpecialItemShowsItsFullPicture)
{
    const ObjID id = create_object(MAKE_TRIPLE(8, 2, 13));
    ASSERT_NE(id, 0);
    const u32 item = 1;
    // The panel takes its picture number from the object's class record, 8 bytes in. It is copied
    // as bytes, so the address needs no particular alignment. Number 1 is the second of the two
    // full pictures.
    std::memcpy((u8*)obj_class_record(id) + 8, &item, sizeof item);
    p.general_items[0] = (u16)id;
    p.current_selection[7] = 0;
    Expose(&special_item_expose);
    // An exact count proves that the picture is neither clipped nor covered: 30 by 20 centred
    // starts at (74 - 30) / 2 = 22 and (58 - 20) / 2 = 19.
    EXPECT_EQ(Count(12, 22, 19, 52, 39), 30 * 20) << "picture centred";
    EXPECT_GT(Count(75, 1, 2, 40, 7), 0) << "name";
    // Other types draw nothing.
    const ObjID other = create_object(MAKE_TRIPLE(8, 2, 12));
    p.general_items[0] = (u16)other;
    Expose(&special_item_expose);
    EXPECT_EQ(Count(12, 0, 0, 74, 58) + Count(75, 0, 0, 74, 58), 0);
}
} // namespace

#include <fstream>
#include <sstream>

#include "tools/levelwriter/levelWriter.h"
#include "tests/support/sourceText.h"

namespace
{
// The demo level's floor objects picked up, selected and shown.
TEST_F(ItemPanel, DemoLevelObjectsPickedUpShowInTheItemPanel)
{
    std::string why;
    const std::string level = zultest::SourceTreeText(ZUL_DEMO_LEVEL1);
    ASSERT_FALSE(level.empty()) << ZUL_DEMO_LEVEL1;
    ASSERT_TRUE(build_level(level, &why)) << why;
    // Cleared again after the build, so no type flag, such as the 0x0001 that refuses use, can
    // affect the presses below.
    std::memset(obj_common_props, 0, sizeof obj_common_props);
    const std::vector<i16>& built = built_level_objects();
    ASSERT_GE(built.size(), 27u);
    const ObjID drug = built[28], monitor = built[30], item = built[31];
    // Class 4 with subclass and type 0 is the drug counted in drug_count[0], while class 8 goes to
    // the general items. The checks below rely on both.
    ASSERT_EQ(obj_triple(objs[drug]), 0x040000);
    ASSERT_EQ(obj_triple(objs[item]), 0x080001);

    EXPECT_EQ(inventory_add_object(drug, true), INV_TAKEN);
    EXPECT_EQ(p.drug_count[0], 1);
    mfd_show_inventory_item(1, 0, true);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_ITEM);
    Expose(&item_panel_expose);
    EXPECT_GT(Count(75, 1, 2, 40, 7), 0) << "the drug's name";
    EXPECT_GT(Count(9, 27, 8, 47, 20), 0) << "its picture";
    EXPECT_TRUE(item_panel_input(0, 37, 50, kLeft));
    EXPECT_EQ(p.drug_count[0], 0) << "taken";

    // The health monitor ware: its type names the monitor's panel.
    obj_common_props[obj_type_index(objs[monitor])].mfd_func = MFD_FUNC_HEALTH;
    inventory_add_object(monitor, true);
    EXPECT_EQ(p.hardware_version[5], 2);
    mfd_show_inventory_item(2, 5, true);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_HEALTH);
    p.energy = 100;
    p.hit_points = 255;
    // Set by hand, so the listing below doesn't depend on what taking the drug did to the timer.
    p.drug_timer[0] = 3; // the drug taken runs
    Expose(&health_monitor_expose);
    EXPECT_EQ(p.hardware_status[5] & WARE_STATUS_ON, WARE_STATUS_ON);
    EXPECT_GT(Count(91, 29, 12, 74, 17), 0) << "the running drug listed";

    EXPECT_EQ(inventory_add_object(item, true), INV_TAKEN);
    EXPECT_EQ(p.general_items[0], (u16)item);
    mfd_show_inventory_item(6, 0, true);
    Expose(&item_panel_expose);
    EXPECT_GT(Count(7, 29, 22, 45, 36), 0) << "the general item's use button";
    p.energy = 5;
    EXPECT_TRUE(item_panel_input(0, 37, 29, kLeft));
    EXPECT_EQ(p.general_items[0], 0);
    EXPECT_FALSE(objs[item].active);
}
} // namespace

namespace
{
// The demo package's text item (resource 0x86C) of that index as
// resources.txt gives it; empty when it has none.
std::string DemoText(int index)
{
    std::ifstream in(ZUL_DEMO_RESOURCES);
    // The second attempt uses the Z: drive, where Wine maps the host's file system. If that fails
    // too, the loop reads nothing and the result is empty.
    if (!in)
        in.open(std::string("Z:") + ZUL_DEMO_RESOURCES);
    // The space and quote after the index stop 5 from matching the line of 58. The line must begin
    // with this text, and the value runs from there to the line's last quote: for item 0x086C 58
    // "AB" the head is 16 characters, the last quote is at 18, and 2 characters are returned.
    const std::string head = "item 0x086C " + std::to_string(index) + " \"";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0)
            return line.substr(head.size(), line.rfind('"') - head.size());
    return {};
}

// Text 59 heads the ammunition overview's second column beside text 58 and
// names the first page button, whose neighbours take 60 to 64: the
// overview's two heads must be two words, not one word twice, and every
// shown page button a name of its own.
TEST(DemoTexts, TheOverviewHeadsAndThePageButtonsEachHaveTheirOwnWords)
{
    const std::string guns = DemoText(58), second = DemoText(59);
    ASSERT_FALSE(guns.empty()) << ZUL_DEMO_RESOURCES;
    ASSERT_FALSE(second.empty());
    // rfind at position 0 returns 0 only if the text begins with the other one. Testing both ways
    // also rejects pairs such as GUN and GUNS, which a plain comparison would accept.
    EXPECT_NE(second.rfind(guns, 0), 0u) << guns << " / " << second;
    EXPECT_NE(guns.rfind(second, 0), 0u) << guns << " / " << second;
    const std::vector<std::string> buttons = {second, DemoText(60), DemoText(61), DemoText(64)};
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        EXPECT_FALSE(buttons[i].empty()) << "page button " << i;
        // Comparing each entry with the earlier ones covers all six pairs once. The number in the
        // message above is the place in this list, so page button 3 is text 64.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(buttons[i], buttons[j]);
    }
}
} // namespace
