#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/libraries/ui/event.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/libraries/ui/region.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "source/tarvo/objects/levelMapState.h"
#include "tests/support/tarvoTables.h"

namespace
{
// The cyberspace flag the code reads is the level map's.
u8& g_cyber = level_map.cyberspace;

// Strings the inventory shows, each naming itself.
std::vector<std::string> Named(const char* prefix, int n)
{
    std::vector<std::string> s;
    for (int i = 0; i < n; ++i)
        s.push_back(std::string(prefix) + std::to_string(i));
    return s;
}

class Inventory : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        w.AddCompound(0x86C, 1, Named("inv", 70));
        w.AddCompound(0x879, 1, Named("bit", 40));
        std::vector<std::string> s871 = Named("msg", 100);
        s871[95] = "A";
        w.AddCompound(0x871, 1, s871);
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        Write("inv.res", w);
        ASSERT_GE(ResOpenResFile("inv.res", RES_OPEN_READ, true, false), 0);

        std::memset(&player_state, 0, sizeof player_state);
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.current_weapon = INV_NO_SELECTION;
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(obj_class_defaults, 0, sizeof obj_class_defaults);
        reset_object_store();
        inventory_reset();
        mfd_init_state();
        message_line_reset();
        loop_current = LOOP_NORMAL;
        game_request_flags = 0;
        fullscreen_hud_flags = 0;
        object_on_cursor = 0;
        g_cyber = false;
        // The hooks start empty whatever ran before; the start-up's own
        // set would make real cursors over no screen canvas.
        UninstallInterfaceSeams();
    }
    void TearDown() override
    {
        clear_object_on_cursor();
        std::memset(obj_type_icons, 0, sizeof obj_type_icons);
        ui_scale_reset();
        UninstallInterfaceSeams();
        GameResFiles::TearDown();
    }
    static ObjID Make(i32 triple)
    {
        const ObjID id = create_object(triple);
        EXPECT_NE(id, 0) << std::hex << triple;
        return id;
    }
    static void GiveWeapons(int n)
    {
        for (int i = 0; i < n; ++i)
            player_state.weapon_slots[i] = WeaponSlot{(u8)(i % 6), 0, (u8)(10 + i), 0, 0};
    }
    PlayerRecord& p = player_state;
};

TEST_F(Inventory, TableRowsAsLaidOut)
{
    struct Row
    {
        int row;
        i16 page, left, top;
        u16 first, lines, count;
        i32 slot;
        u8 category;
        u32 mask;
    };
    const Row rows[] = {
        {0, 0, 4, 2, 0, 7, 7, 0, 5, 0x1},          {1, 0, 74, 2, 0, 7, 7, 1, 3, 0x8},
        {2, 0, 107, 2, 0, 7, 7, 2, 1, 0x10},       {4, 1, 76, 2, 0, 7, 15, 4, 2, 0x20},
        {6, 2, 69, 2, 0, 7, 14, 8, 6, 0xFFFFFF80}, {10, 5, 76, 38, 4, 1, 5, 7, 9, 0x40},
        {13, 8, 4, 2, 271, 7, 278, -1, 0, 0x40},   {16, 9, 4, 2, 0, 15, 15, 3, 4, 0x2},
        {18, 50, 4, 38, 0, 6, 47, -1, 0, 0},       {30, 20, 76, -4, 62, 1, 63, -1, 0, 0x40},
    };
    for (const Row& r : rows)
    {
        const InventoryDisplay& d = inventory_display[r.row];
        SCOPED_TRACE(r.row);
        EXPECT_EQ(d.page, r.page);
        EXPECT_EQ(d.left, r.left);
        EXPECT_EQ(d.top, r.top);
        EXPECT_EQ(d.first, r.first);
        EXPECT_EQ(d.lines, r.lines);
        EXPECT_EQ(d.count, r.count);
        EXPECT_EQ(d.selection_slot, r.slot);
        EXPECT_EQ(d.item_category, r.category);
        EXPECT_EQ(d.class_mask, r.mask);
    }
    EXPECT_NE(inventory_display[2].extra_fn, nullptr);
    EXPECT_EQ(inventory_display[1].extra_fn, nullptr);
    EXPECT_EQ(inventory_display[3].line_cache, inventory_display[4].line_cache) << "two columns of one list";
    EXPECT_NE(inventory_display[1].line_cache, inventory_display[2].line_cache);
    EXPECT_EQ(inventory_display[13].title, RES_REF(0x86C, 17));
    inventory_set_log_rows(22);
    EXPECT_EQ(inventory_display[29].title, RES_REF(0x870, 2));
    EXPECT_EQ(inventory_display[29].first, 79);
    EXPECT_EQ(inventory_display[31].count, 94);
    EXPECT_EQ(inventory_display[30].first, 94);
    EXPECT_EQ(inventory_display[30].page, 22);
}

TEST_F(Inventory, OfferedWeaponFillsFirstSlotAndFlashesItsPage)
{
    inventory_page = 1;
    const ObjID id = Make(0x000201);
    ((Class0Record*)obj_class_record(id))->b7 = 33;
    EXPECT_EQ(inventory_add_object(id, false), INV_TAKEN);
    EXPECT_EQ(p.weapon_slots[0].subclass, 2);
    EXPECT_EQ(p.weapon_slots[0].type, 1);
    EXPECT_EQ(p.weapon_slots[0].ammo_or_heat, 33);
    EXPECT_FALSE(objs[id].active) << "the weapon object is removed";
    EXPECT_EQ(page_button_state[0], 16);
    EXPECT_TRUE(game_request_flags & INV_REDRAW_REQUEST);

    game_request_flags = 0;
    loop_current = LOOP_AUTOMAP;
    EXPECT_EQ(inventory_add_object(Make(0x000100), false), INV_TAKEN);
    EXPECT_FALSE(game_request_flags & INV_REDRAW_REQUEST) << "redraws only in the game views";
}

TEST_F(Inventory, SevenWeaponsExchangeOnTheDroppedLine)
{
    GiveWeapons(7);
    p.current_weapon = 0;
    const ObjID id = Make(0x000201);
    ((Class0Record*)obj_class_record(id))->b7 = 77;
    ObjID held = id;
    EXPECT_EQ(inventory_add_weapon(&inventory_display[0], 2, &held, false), INV_EXCHANGED);
    EXPECT_EQ(held, id);
    EXPECT_EQ(p.weapon_slots[2].subclass, 2);
    EXPECT_EQ(p.weapon_slots[2].ammo_or_heat, 77);
    EXPECT_TRUE(objs[id].active) << "the object is now the old weapon";
    EXPECT_EQ(objs[id].subclass, 2);
    EXPECT_EQ(objs[id].type, 0);
    EXPECT_EQ(((Class0Record*)obj_class_record(id))->b7, 12);

    // An offer names no line: with all seven full, nothing is taken.
    ObjID other = Make(0x000100);
    EXPECT_EQ(inventory_add_object(other, false), INV_REFUSED);
    EXPECT_STREQ(last_message, "inv20");

    // With a free slot the same drop fills it.
    p.weapon_slots[6].subclass = 0xFF;
    EXPECT_EQ(inventory_add_weapon(&inventory_display[0], 2, &other, false), INV_TAKEN);
    EXPECT_EQ(p.weapon_slots[6].subclass, 1);
}

TEST_F(Inventory, DroppingAWeaponKeepsTheCurrentOne)
{
    GiveWeapons(5);
    p.current_weapon = 3;
    inventory_drop_weapon(&inventory_display[0], 0);
    EXPECT_EQ(p.current_weapon, 2);
    EXPECT_EQ(p.weapon_slots[4].subclass, 0xFF);
    EXPECT_EQ(p.weapon_slots[0].ammo_or_heat, 11) << "slots shift down";
    ASSERT_NE(object_on_cursor, 0);
    EXPECT_EQ(objs[object_on_cursor].obj_class, 0);
    EXPECT_EQ(((Class0Record*)obj_class_record(object_on_cursor))->b7, 10);

    // The last slot current: after the shift the current one steps back.
    p.current_weapon = 3;
    inventory_drop_weapon(&inventory_display[0], 3);
    EXPECT_EQ(p.current_weapon, 2);
}

TEST_F(Inventory, CyclePageSkipsDisabledButtons)
{
    struct Case
    {
        i16 from;
        i32 direction;
        i16 to;
    };
    const Case cases[] = {{2, 1, 5}, {0, 0, 5}, {5, 1, 0}, {1, 0, 0}, {5, 0, 2}, {-10, 1, 0}, {9, 0, 5}};
    for (const Case& c : cases)
    {
        inventory_page = c.from;
        EXPECT_TRUE(inventory_cycle_page(c.direction));
        EXPECT_EQ(inventory_page, c.to) << c.from << " direction " << c.direction;
    }
    EXPECT_TRUE(fullscreen_hud_flags & HUD_OVERLAY_INVENTORY);
}

TEST_F(Inventory, CycleWeaponWrapsToTheHighestSlot)
{
    GiveWeapons(4);
    p.current_weapon = 0;
    // Each step changes the weapon: the hand starts its change animation.
    weapon_fire.hand_frame = 0;
    inventory_cycle_weapon(-1);
    EXPECT_EQ(p.current_weapon, 3);
    EXPECT_EQ(weapon_fire.hand_frame, 1);
    weapon_fire.hand_frame = 0;
    inventory_cycle_weapon(1);
    EXPECT_EQ(p.current_weapon, 0) << "past the last weapon: slot 0";
    EXPECT_EQ(weapon_fire.hand_frame, 1);
    EXPECT_EQ(p.sel_byte, 3);

    // In cyberspace it steps through the owned combat programs.
    g_cyber = true;
    p.software_version[1] = 1;
    p.software_version[5] = 2;
    p.current_selection[4] = 1;
    inventory_cycle_weapon(1);
    EXPECT_EQ(p.current_selection[4], 5);
    inventory_cycle_weapon(1);
    EXPECT_EQ(p.current_selection[4], 1) << "wraps to the start";
    p.software_version[5] = 0;
    inventory_cycle_weapon(-1);
    EXPECT_EQ(p.current_selection[4], 1) << "the only one stays";
}

TEST_F(Inventory, CountedListsStopAtAFullByte)
{
    p.drug_count[2] = 254;
    EXPECT_EQ(inventory_add_object(Make(0x040002), false), INV_TAKEN);
    EXPECT_EQ(p.drug_count[2], 255);
    const ObjID id = Make(0x040002);
    EXPECT_EQ(inventory_add_object(id, false), INV_FULL);
    EXPECT_EQ(p.drug_count[2], 255);
    EXPECT_TRUE(objs[id].active) << "the object stays where it was";
    EXPECT_STREQ(last_message, "inv20");
}

TEST_F(Inventory, SelectedCountedEntryTakenOutEmptiesTheItemPanel)
{
    p.grenade_count[1] = 1;
    p.current_selection[0] = 1;
    mfd_item_shown(1) = 3;
    inventory_draw_list(&inventory_display[1]);
    EXPECT_EQ(inventory_display[1].line_cache[0].position, 1);
    inventory_drop_counted(&inventory_display[1], 0);
    EXPECT_EQ(p.grenade_count[1], 0);
    ASSERT_NE(object_on_cursor, 0);
    EXPECT_EQ(obj_triple(objs[object_on_cursor]), 0x030001);
    EXPECT_EQ(p.current_selection[0], 0) << "the item panel showed grenades: back to 0";

    // Without the panel showing them, the selection reads as none.
    p.drug_count[0] = 1;
    p.current_selection[1] = 0;
    inventory_draw_list(&inventory_display[2]);
    inventory_drop_counted(&inventory_display[2], 0);
    EXPECT_EQ(p.current_selection[1], INV_NO_SELECTION);
}

TEST_F(Inventory, ArmedGrenadeIsRefused)
{
    const ObjID id = Make(0x030002);
    ((Class3Record*)obj_class_record(id))->w8 = 1;
    EXPECT_EQ(inventory_add_object(id, false), INV_REFUSED);
    EXPECT_STREQ(last_message, "msg2");
    EXPECT_EQ(p.grenade_count[2], 0);
}

TEST_F(Inventory, WareVersionsCountsAndBits)
{
    // Software of subclass 2 counts up; 0x060300 ORs its version in.
    for (int i = 0; i < 2; ++i)
    {
        const ObjID id = Make(0x060201);
        ((u8*)obj_class_record(id))[6] = 1;
        EXPECT_EQ(inventory_add_object(id, false), INV_TAKEN);
    }
    EXPECT_EQ(p.software_version[11], 2);
    const ObjID bits = Make(0x060300);
    ((u8*)obj_class_record(bits))[6] = 4;
    p.software_version[14] = 1;
    EXPECT_EQ(inventory_add_object(bits, false), INV_TAKEN);
    EXPECT_EQ(p.software_version[14], 5);

    // Hardware: a newer version replaces, an older one is left in the world.
    p.hardware_version[3] = 2;
    const ObjID newer = Make(0x050003);
    ((u8*)obj_class_record(newer))[6] = 3;
    EXPECT_EQ(inventory_add_object(newer, true), INV_TAKEN);
    EXPECT_EQ(p.hardware_version[3], 3);
    EXPECT_EQ(p.current_selection[3], 3);
    const ObjID older = Make(0x050003);
    ((u8*)obj_class_record(older))[6] = 3;
    EXPECT_EQ(inventory_add_object(older, false), INV_HANDLED);
    EXPECT_TRUE(objs[older].active);
    EXPECT_EQ(inventory_already_owned, 1);
    EXPECT_STREQ(last_message, "msg29");
}

TEST_F(Inventory, ClassSevenGoesToSoftwareOnlyInCyberspace)
{
    const ObjID real = Make(0x070000);
    EXPECT_EQ(inventory_add_object(real, false), INV_TAKEN);
    EXPECT_EQ(p.general_items[0], (u16)real);

    g_cyber = true;
    const ObjID stand_in = Make(0x070000);
    Class7Record* r = (Class7Record*)obj_class_record(stand_in);
    r->d8 = 1; // subclass 1 of the software, type 0
    r->d12 = 0;
    r->w6 = 2;
    EXPECT_EQ(inventory_add_object(stand_in, false), INV_TAKEN);
    EXPECT_EQ(p.software_version[7], 2);
    EXPECT_EQ(p.general_items[1], 0);
}

TEST_F(Inventory, GeneralItemsPurgeJunkWhenFull)
{
    const i32 kept = 0x080000, junk = 0x080100;
    obj_common_props[triple_type_index(kept)].flags = INV_FLAG_KEEP;
    for (int i = 0; i < INV_NUM_GENERAL; ++i)
        p.general_items[i] = (u16)Make(kept);
    EXPECT_EQ(inventory_add_object(Make(junk), false), INV_FULL);

    // Junk at 3 and 7: destroyed, the kept items move up, the new item
    // takes the first free entry.
    const ObjID j3 = Make(junk), j7 = Make(junk);
    const u16 after3 = p.general_items[4];
    p.general_items[3] = (u16)j3;
    p.general_items[7] = (u16)j7;
    const ObjID fresh = Make(kept);
    EXPECT_EQ(inventory_add_object(fresh, false), INV_TAKEN);
    EXPECT_FALSE(objs[j3].active);
    EXPECT_FALSE(objs[j7].active);
    EXPECT_EQ(p.general_items[3], after3);
    EXPECT_EQ(p.general_items[12], (u16)fresh);
    EXPECT_EQ(p.general_items[13], 0);
}

TEST_F(Inventory, MergedItemCollectsBits)
{
    const ObjID first = Make(0x080401);
    ((u32*)((u8*)obj_class_record(first) + 8))[0] = 0x5;
    EXPECT_EQ(inventory_add_object(first, false), INV_TAKEN);
    const ObjID merged = (ObjID)p.general_items[0];
    ASSERT_NE(merged, 0);
    EXPECT_EQ(obj_triple(objs[merged]), INV_MERGED_TRIPLE);
    EXPECT_STREQ(last_message, "msg73bit0 bit4 ");

    const ObjID again = Make(0x080401);
    ((u32*)((u8*)obj_class_record(again) + 8))[0] = 0x4;
    EXPECT_EQ(inventory_add_object(again, false), INV_HANDLED);
    EXPECT_FALSE(objs[again].active) << "consumed";
    EXPECT_STREQ(last_message, "msg72");
    EXPECT_EQ(((u32*)((u8*)obj_class_record(merged) + 8))[0], 0x5u);

    // The merged item is never dropped.
    inventory_drop_general(&inventory_display[5], 0);
    EXPECT_EQ(p.general_items[0], (u16)merged);
}

TEST_F(Inventory, MessagesAreDelivered)
{
    const ObjID id = Make(0x060400);
    const u16 word = 0xF123;
    std::memcpy((u8*)obj_class_record(id) + 8, &word, 2);
    // Log 0x23 (the low 12 bits: kind 1), not yet received.
    u8& state = player_state.message_state[EMAIL_FIRST_LOG + 0x23];
    state = 0;
    EXPECT_EQ(inventory_add_object(id, true), INV_TAKEN);
    EXPECT_EQ(state & 0x80, 0x80) << "received";
}

TEST_F(Inventory, NobodyTakesAnObjectOfNoList)
{
    EXPECT_EQ(inventory_add_object(Make(0x060402), false), INV_NOT_THIS_LIST);
    EXPECT_STREQ(last_message, "inv19");
}

TEST_F(Inventory, SavedSelectionsOutsideTheirListsReadAsNone)
{
    GiveWeapons(2);
    p.current_weapon = 5;
    p.current_selection[0] = 9;
    p.current_selection[7] = 13;
    p.sel_byte = 40;
    inventory_sanitise_selections();
    EXPECT_EQ(p.current_weapon, INV_NO_SELECTION);
    EXPECT_EQ(p.current_selection[0], INV_NO_SELECTION);
    EXPECT_EQ(p.current_selection[7], 13);
    EXPECT_EQ(p.sel_byte, INV_NO_SELECTION);
}
// The cursor picture: art centred on top, the label under it; a picture far
// larger than the old fixed buffer is built in a scaled mode.
TEST_F(Inventory, ObjectCursorPictureFitsArtAndLabel)
{
    struct Icon
    {
        ResBitmapItem h;
    };
    auto make_icon = [](std::vector<u8>& px, int w, int h)
    {
        px.assign((size_t)(w * h), 9);
        Icon icon = {};
        bitmap_init(&icon.h.bm, px.data(), GFX_BMT_FLAT8, 0, w, h);
        return icon;
    };
    hudtest::Canvas screen(8, 8); // the drawing library's tables
    std::vector<u8> px;
    Icon small = make_icon(px, 6, 3);
    const ObjID id = Make(0x080000);
    obj_type_icons[obj_type_index(objs[id])] = (u8*)&small;
    UiCursorRecord* c = (UiCursorRecord*)inventory_make_object_cursor(id);
    ASSERT_NE(c, nullptr);
    // Label "A": 3 x 5 grown to 4 x 6; the picture is 6 wide, 3 + 6 high.
    EXPECT_EQ(c->width, 6);
    EXPECT_EQ(c->height, 9);
    EXPECT_EQ(c->base.hotspot, (u32)(3 | 4 << 16));
    const u8* bits = c->base.bitmap->bits;
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(bits[x], 9) << "art row 0 (the outline reaches row 2)";
    int label = 0, outline = 0;
    for (int i = 3 * 6; i < 9 * 6; ++i)
    {
        label += bits[i] == 76;
        outline += bits[i] == 1;
    }
    EXPECT_GT(label, 0);
    EXPECT_GT(outline, 0);
    EXPECT_EQ(ui_scale_force, 0) << "restored";

    hudtest::RegisterGameModes();
    ui_scale_mode = 3;
    std::vector<u8> big_px;
    Icon big = make_icon(big_px, 64, 64);
    obj_type_icons[obj_type_index(objs[id])] = (u8*)&big;
    c = (UiCursorRecord*)inventory_make_object_cursor(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->width, 128);
    EXPECT_GT(c->width * c->height, 8700);
    EXPECT_EQ(c->base.bitmap->bits[0], 9);
    EXPECT_EQ(ui_scale_mode, 3);
}

// The panel drawn into 8-bit canvases, and driven through its real regions.
class InventoryPanel : public Inventory
{
protected:
    void SetUp() override
    {
        Inventory::SetUp();
        resw::Writer w;
        w.AddCompound(0x86D, 1, Named("n", NUM_OBJ_TYPES));
        // The button strip art: colour 5 under the buttons.
        std::vector<std::string> art(28, hudtest::AnchoredBitmap(1, 1, std::string(1, '\x05'), 0, 0, false));
        art[27] = hudtest::AnchoredBitmap(292, 10, std::string(2920, '\x05'), 0, 0, false);
        w.AddCompound(0x259, 2, art);
        Write("names.res", w);
        ASSERT_GE(ResOpenResFile("names.res", RES_OPEN_READ, true, false), 0);
        inventory_canvas = list.c;
        page_button_canvas = buttons.c;
        inventory_drawn_page = -1;
        for (i32& b : page_button_drawn)
            b = 1;
        Cvar_Find("popup_cursors")->Set("0", 0);
    }
    // The panel's regions under a game screen's root, on a window of W x H.
    void CreatePanelRegions(int w, int h, UiRegion* root)
    {
        vdUICoords::SetWindowSize(w, h);
        vdUICoords::Refresh();
        UiRect r = {0, 0, 320, 200};
        ASSERT_EQ(create_region(nullptr, root, &r, 0, 0, nullptr), 0);
        root->element = 20;
        inventory_create_regions(root, false);
    }
    void TearDown() override
    {
        Cvar_Find("popup_cursors")->Set("1", 0);
        inventory_canvas = GfxCanvas{};
        page_button_canvas = GfxCanvas{};
        fullscreen_view = 0;
        Inventory::TearDown();
    }
    static UiEvent Mouse(i32 x, i32 y, u16 action, u8 buttons)
    {
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.x = (i16)(ui_value(24) + x);
        e.y = (i16)(ui_value(25) + y);
        e.type = action == UI_MOUSE_MOTION ? UI_EVENT_MOUSE_MOTION : UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = action;
        e.mouse.buttons = buttons;
        return e;
    }
    // Pixels of a colour in a line box of the list canvas.
    int Count(int colour, int x0, int y0, int x1, int y1) const
    {
        return hudtest::CountColour(list, colour, x0, y0, x1, y1);
    }
    hudtest::Canvas list{292, 120};
    hudtest::Canvas buttons{292, 10};
};

TEST_F(InventoryPanel, PageZeroDrawsTitlesListsAndSelection)
{
    GiveWeapons(2);
    p.current_weapon = 1;
    p.grenade_count[0] = 3;
    p.grenade_count[4] = 1;
    p.current_selection[0] = 4;
    inventory_redraw();
    EXPECT_EQ(inventory_drawn_page, 0);
    EXPECT_GT(Count(53, 74, 2, 104, 8), 0) << "grenade title";
    EXPECT_GT(Count(90, 74, 8, 104, 14), 0) << "kind 0 unselected";
    EXPECT_EQ(Count(76, 74, 8, 104, 14), 0);
    EXPECT_GT(Count(76, 74, 14, 104, 20), 0) << "kind 4 selected";
    EXPECT_EQ(Count(90, 74, 14, 110, 20), 0);
    EXPECT_GT(Count(76, 4, 14, 71, 20), 0) << "weapon slot 1 is current";
    EXPECT_GT(Count(90, 4, 8, 71, 14), 0);
    EXPECT_EQ(Count(90, 4, 20, 71, 26) + Count(76, 4, 20, 71, 26), 0) << "empty slots";
    // Page buttons: 0 current, 3 and 4 never drawn.
    EXPECT_EQ(buttons.At(5 + 2, 5), 119);
    EXPECT_EQ(buttons.At(3 + 24 + 3, 5), 203);
    EXPECT_EQ(buttons.At(3 + 72 + 3, 5), 5) << "the strip art shows";

    // The selected kind runs out: its highlight and selection go.
    p.grenade_count[4] = 0;
    inventory_redraw();
    EXPECT_EQ(p.current_selection[0], INV_NO_SELECTION);
    EXPECT_EQ(Count(76, 74, 8, 104, 20), 0);
    EXPECT_EQ(Count(90, 74, 14, 104, 20), 0) << "the line is cleared";
}

// The general page shows its title over an empty list, as the other pages do.
TEST_F(InventoryPanel, GeneralPageDrawsItsTitleWithNothingOnIt)
{
    inventory_page = 2;
    inventory_redraw();
    EXPECT_EQ(inventory_drawn_page, 2);
    EXPECT_GT(Count(53, 4, 2, 69, 8), 0) << "the general list's title";
}

// The page-button strip compared pixel for pixel with the picture its rules
// give: the strip art (colour 5) under buttons at x = 3 + 24i, each an
// 18 x 8 fill from (x + 2, 2) in its state's colour (203 off, 119 the current
// page, 203 / 53 for odd / even flash steps); disabled buttons are skipped,
// and in cyberspace the first three are hidden under colour 0.
TEST_F(InventoryPanel, PageButtonStripAsItsRulesDrawIt)
{
    struct Case
    {
        bool cyber;
        u32 game_time;
        i32 states[INV_NUM_PAGE_BUTTONS];
        u8 colours[INV_NUM_PAGE_BUTTONS]; // 0: not drawn
    } cases[] = {
        // Bit 7 of the time clear: a state with its low bit clear steps down
        // (8 to 7, odd; 4 reaches 3, which ends the flash), one with it set
        // holds.
        {false, 0x00, {0, 8, 0, 1, 7, 4}, {119, 203, 203, 0, 203, 203}},
        // Bit 7 set: odd states step down, even ones hold.
        {false, 0x80, {0, 8, 0, 1, 7, 4}, {119, 53, 203, 0, 53, 53}},
        {true, 0x80, {0, 8, 0, 1, 7, 4}, {0, 0, 0, 0, 53, 53}},
    };
    for (const Case& c : cases)
    {
        g_cyber = c.cyber;
        p.game_time = c.game_time;
        inventory_page = 0;
        std::memcpy(page_button_state, c.states, sizeof page_button_state);
        std::fill(buttons.pixels.begin(), buttons.pixels.end(), (u8)0);
        inventory_draw_page_buttons(true);
        std::vector<u8> want((size_t)(292 * 10), 5);
        auto fill = [&](int x0, int y0, int x1, int y1, u8 colour)
        {
            for (int y = y0; y < y1 && y < 10; ++y)
                for (int x = x0; x < x1; ++x)
                    want[(size_t)(y * 292 + x)] = colour;
        };
        for (int i = 0; i < INV_NUM_PAGE_BUTTONS; ++i)
            if (c.states[i] != 1)
                fill(3 + 24 * i + 2, 2, 3 + 24 * i + 20, 10, c.colours[i]);
        if (c.cyber)
            fill(3, 0, 75, 12, 0);
        int wrong = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 292; ++x)
                if (buttons.At(x, y) != want[(size_t)(y * 292 + x)] && wrong++ < 4)
                    ADD_FAILURE() << "time " << c.game_time << (c.cyber ? " in cyberspace" : "") << ": (" << x
                                  << ", " << y << ") is " << (int)buttons.At(x, y) << ", not "
                                  << (int)want[(size_t)(y * 292 + x)];
        EXPECT_EQ(wrong, 0);
    }
}

// Scaled, a list line is drawn in the high-resolution font, wider here
// than twice the classic font: the clip around the name is made from the
// font that draws, so the whole name shows. In the normal view the panel is
// the screens' black (colour 1) under the text, not see-through.
TEST_F(InventoryPanel, ScaledNamesShowWholeOnThePanelsBlack)
{
    resw::Writer w;
    w.Add(1840, 3, hudtest::BlockFont(8, 12));
    Write("hires.res", w);
    ASSERT_GE(ResOpenResFile("hires.res", RES_OPEN_READ, true, false), 0);
    hudtest::RegisterGameModes();
    ui_scale_mode = 3;
    p.hardware_version[0] = 1;
    inventory_page = 1;
    inventory_redraw();
    char name[32];
    get_string_by_ref(RES_REF(0x86D, triple_type_index(0x050000)), name, sizeof name);
    ASSERT_GT(std::strlen(name), 1u);
    // The line's name at classic (4, 8): 8 x 12 pixels a letter from (8, 19).
    const int width = 8 * (int)std::strlen(name);
    EXPECT_EQ(Count(90, 0, 19, 8 + width + 8, 31), width * 12) << name << " cut";
    EXPECT_EQ(Count(0, 0, 0, 292, 120), 0) << "see-through in the normal view";
    EXPECT_GT(Count(1, 0, 0, 292, 120), 292 * 100);
}

TEST_F(InventoryPanel, WeaponStatusTexts)
{
    struct Case
    {
        u8 subclass, ammo, setting;
        const char* text;
    };
    type_letters[2] = 'C';
    const Case cases[] = {
        {3, 50, 0, ""},      {4, 81, 0, "inv25"}, {5, 20, 0x80, "inv24"}, {5, 46, 0, "inv26"},
        {4, 45, 0, "inv27"}, {0, 12, 2, "C 12"},  {0, 12, 0xFF, "0"},
    };
    for (const Case& c : cases)
    {
        p.weapon_slots[0] = WeaponSlot{c.subclass, 0, c.ammo, c.setting, 0};
        char text[64];
        weapon_status_text(0, text, sizeof text);
        EXPECT_STREQ(text, c.text) << int(c.subclass);
    }
    type_letters[2] = 0;
}

// Loading and firing change a slot's rounds without a redraw request: the
// drawn weapons page is stale until the next draw repaints the line.
TEST_F(InventoryPanel, AWeaponLineFollowsItsRoundsWithoutARedrawRequest)
{
    type_letters[2] = 'C';
    p.weapon_slots[0] = WeaponSlot{0, 0, 12, 2, 0};
    p.current_weapon = 0;
    inventory_redraw();
    EXPECT_FALSE(inventory_weapons_stale()) << "just drawn";
    const std::vector<u8> before(list.pixels);

    p.weapon_slots[0].ammo_or_heat = 1; // shots fired
    EXPECT_TRUE(inventory_weapons_stale());
    inventory_redraw();
    EXPECT_FALSE(inventory_weapons_stale());
    EXPECT_NE(list.pixels, before) << "the rounds drawn changed";

    p.current_weapon = 0xFF;
    EXPECT_TRUE(inventory_weapons_stale()) << "the current weapon's highlight";
    inventory_set_page(1);
    EXPECT_FALSE(inventory_weapons_stale()) << "another page shows";
    type_letters[2] = 0;
}

TEST_F(InventoryPanel, ClicksSelectUseAndDragThroughTheRegions)
{
    UiRegion root;
    UiRect r = {0, 0, 320, 200};
    ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
    ASSERT_EQ(inventory_create_regions(&root, false), &inventory_list_region[0]);
    UiRegion* region = &inventory_list_region[0];
    ASSERT_NE(region->r, nullptr);
    GiveWeapons(3);
    p.current_weapon = 0;
    p.drug_count[1] = 2;
    p.drug_count[5] = 1;
    inventory_redraw();

    // A left press on weapon line 2 selects it.
    UiEvent press = Mouse(10, 8 + 12 + 1, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_list_mouse_handler(&press, region, nullptr));
    EXPECT_EQ(p.current_weapon, 2);
    // The drug list's second line shows kind 5: the default selection.
    UiEvent drug = Mouse(110, 8 + 6 + 1, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_list_mouse_handler(&drug, region, nullptr));
    EXPECT_EQ(p.current_selection[1], 5);

    // Right press on weapon line 0, move to line 1 with the button held:
    // the weapon goes onto the cursor, the others move up.
    UiEvent rpress = Mouse(10, 8 + 1, UI_MOUSE_PRESS(1), 2);
    EXPECT_TRUE(inventory_list_mouse_handler(&rpress, region, nullptr));
    UiEvent move = Mouse(10, 8 + 6 + 1, UI_MOUSE_MOTION, 2);
    inventory_list_mouse_handler(&move, region, nullptr);
    ASSERT_NE(object_on_cursor, 0);
    EXPECT_EQ(objs[object_on_cursor].subclass, 0);
    EXPECT_EQ(p.weapon_slots[0].subclass, 1);
    EXPECT_EQ(p.weapon_slots[2].subclass, 0xFF);

    // Dropping it back on the list takes it again.
    UiEvent release = Mouse(10, 8 + 1, UI_MOUSE_RELEASE(1), 0);
    inventory_list_mouse_handler(&release, region, nullptr);
    UiEvent drop = Mouse(10, 8 + 1, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_list_mouse_handler(&drop, region, nullptr));
    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_EQ(p.weapon_slots[2].subclass, 0);
    destroy_region(&root);
    // Only the normal view's records: the full-screen view's are made once
    // and kept.
    inventory_list_region[0] = UiRegion{};
    inventory_button_region[0] = UiRegion{};
}

// Hovering a page button shows its name on a popup label: the names are the
// six strings the start-up loads from item 59 on.
TEST_F(InventoryPanel, HoveredPageButtonsShowTheirNames)
{
    resw::Writer w;
    std::string frame = hudtest::AnchoredBitmap(40, 10, std::string(400, '\x0B'), 1, 1, true);
    frame[20] = 39; // the text box (1, 1)-(39, 9)
    frame[22] = 9;
    w.AddCompound(0x268, 2, std::vector<std::string>(5, frame));
    Write("popups.res", w);
    ASSERT_GE(ResOpenResFile("popups.res", RES_OPEN_READ, true, false), 0);
    popups_load_bitmaps();
    Cvar_Find("popup_cursors")->Set("1", 0);
    UiRegion root;
    UiRect r = {0, 0, 320, 200};
    ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
    inventory_create_regions(&root, false);
    UiRegion* region = &inventory_button_region[0];
    inventory_forget_hovered_button();
    for (int b : {0, 1, 2, 5})
    {
        UiEvent hover = Mouse(3 + 24 * b + 5, 0, UI_MOUSE_MOTION, 0);
        inventory_page_button_handler(&hover, region, nullptr);
        ASSERT_NE(region->cursors, nullptr);
        const UiCursor* shown = region->cursors->items[0];
        ASSERT_NE(shown->bitmap, nullptr) << b;
        UiCursorRecord want;
        GfxBitmap bm;
        ASSERT_GE(popup_create(&want, &bm, ("inv" + std::to_string(59 + b)).c_str(), 2, 0xFFFF0000u), 0);
        EXPECT_EQ(std::string((const char*)shown->bitmap->bits, 400), std::string((const char*)bm.bits, 400))
            << "button " << b;
        std::free(bm.bits);
    }
    destroy_region(&root);
    inventory_list_region[0] = UiRegion{};
    inventory_button_region[0] = UiRegion{};
    inventory_forget_hovered_button();
    popups_free_bitmaps();
}

// On a window wider than 4 : 3 the panel's slices stand at the bottom middle,
// not where the scale mode would put the classic rectangles: a click on a
// list line or a page button where it is drawn reaches that line or button.
TEST_F(InventoryPanel, ClicksOnAWideWindowLandOnTheLinesAndButtonsDrawn)
{
    const int W = 1280, H = 800;
    UiRegion root;
    ASSERT_NO_FATAL_FAILURE(CreatePanelRegions(W, H, &root));
    GiveWeapons(3);
    p.current_weapon = 0;
    inventory_redraw();
    // The panel's canvas as its slice shows it: 6 right of and 13 above its
    // anchor's bottom middle, at the anchor's scale; the canvas holds
    // classic units at 2 x 2.4, the page bar lies on the window's bottom.
    const vdUIAnchor& a = vdUICoords::Anchor(1);
    const float s = a.scaleX;
    const float left = a.x + 6 * s, top = H - 13 * s - 120 * s;
    auto click = [&](float wx, float wy)
    {
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.x = (i16)(wx * 640 / W);
        e.y = (i16)(wy * 480 / H);
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = UI_MOUSE_PRESS(0);
        e.mouse.buttons = 1;
        return dispatch_event_to_region(&e, &root);
    };
    // The last canvas row of weapon line 1 (classic 14 to 20) is line 1's.
    EXPECT_TRUE(click(left + 2 * 10 * s, top + 47 * s));
    EXPECT_EQ(p.current_weapon, 1);
    // Weapon line 2, classic (10, 21) of the panel.
    EXPECT_TRUE(click(left + 2 * 10 * s, top + 2.4f * 21 * s));
    EXPECT_EQ(p.current_weapon, 2);
    // Page button 2, near its right edge (classic 68 of 51..68).
    EXPECT_TRUE(click(a.x + 4 * s + 2 * 68 * s, H - 3 * s));
    EXPECT_EQ(inventory_page, 2);
    destroy_region(&root);
    inventory_list_region[0] = UiRegion{};
    inventory_button_region[0] = UiRegion{};
    vdUICoords::ResetTables();
}

TEST_F(InventoryPanel, FullScreenTakesOnlyDrawnPixelsAndButtonsHideThePanel)
{
    // The full-screen view's own regions, made once and kept like the
    // game's.
    fullscreen_create_regions();
    ASSERT_EQ(inventory_list_region[1].parent, &fullscreen_root);
    fullscreen_view = 1;
    fullscreen_hud_flags = HUD_OVERLAY_INVENTORY;
    GiveWeapons(2);
    p.current_weapon = 0;
    inventory_redraw();
    UiEvent empty = Mouse(60, 60, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(inventory_list_mouse_handler(&empty, &inventory_list_region[1], nullptr))
        << "falls to the view";
    UiEvent on_text = Mouse(6, 8 + 6 + 2, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_list_mouse_handler(&on_text, &inventory_list_region[1], nullptr));
    EXPECT_EQ(p.current_weapon, 1);

    // The current page's button hides the panel; again shows it.
    UiEvent button = Mouse(3 + 5, 0, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_page_button_handler(&button, &inventory_button_region[1], nullptr));
    EXPECT_FALSE(fullscreen_hud_flags & HUD_OVERLAY_INVENTORY);
    EXPECT_TRUE(inventory_page_button_handler(&button, &inventory_button_region[1], nullptr));
    EXPECT_TRUE(fullscreen_hud_flags & HUD_OVERLAY_INVENTORY);
    // A disabled button does nothing; button 2 turns the page.
    UiEvent disabled = Mouse(3 + 72 + 5, 0, UI_MOUSE_PRESS(0), 1);
    EXPECT_FALSE(inventory_page_button_handler(&disabled, &inventory_button_region[1], nullptr));
    UiEvent two = Mouse(3 + 48 + 5, 0, UI_MOUSE_PRESS(0), 1);
    EXPECT_TRUE(inventory_page_button_handler(&two, &inventory_button_region[1], nullptr));
    EXPECT_EQ(inventory_page, 2);
    // A drag held by another region passes over the buttons: not theirs,
    // with the plain cursor; held by the buttons' own region it is.
    UiRegion other = {};
    ui_button_owner[0] = &other;
    UiEvent held = Mouse(3 + 5, 0, UI_MOUSE_MOTION, 1);
    UiCursor label = {};
    set_region_base_cursor(&inventory_button_region[1], &label, false);
    EXPECT_FALSE(inventory_page_button_handler(&held, &inventory_button_region[1], nullptr));
    ASSERT_NE(inventory_button_region[1].cursors, nullptr);
    EXPECT_EQ(inventory_button_region[1].cursors->items[0], &game_screen_default_cursor);
    ui_button_owner[0] = &inventory_button_region[1];
    EXPECT_TRUE(inventory_page_button_handler(&held, &inventory_button_region[1], nullptr));
    ui_button_owner[0] = nullptr;
    EXPECT_TRUE(inventory_page_button_handler(&held, &inventory_button_region[1], nullptr));
    fullscreen_hud_flags = 0;
}

TEST_F(Inventory, ItemFunctionShowsSelections)
{
    // A drug: both MFDs show drugs, slot 1 holds the item function.
    mfd_show_inventory_item(1, 3, true);
    EXPECT_EQ(mfd_item_shown(0), 1);
    EXPECT_EQ(mfd_item_shown(1), 1);
    EXPECT_EQ(p.current_selection[1], 3);
    EXPECT_EQ(p.sel_byte, 2);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_ITEM);
    // A type with its own panel shows that panel.
    obj_common_props[triple_type_index(0x050005)].mfd_func = MFD_FUNC_HEALTH;
    mfd_show_inventory_item(2, 5, true);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_HEALTH);
    EXPECT_EQ(mfd_item_function_of_selection(), MFD_FUNC_HEALTH);
    // Removing a category neither MFD shows leaves slot 1 alone.
    mfd_show_inventory_item(3, INV_NO_SELECTION, true);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_HEALTH);
    // An empty general-item entry empties slot 1.
    mfd_show_inventory_item(6, 4, true);
    EXPECT_EQ(p.mfd_slot_func[1], MFD_FUNC_EMPTY);
}

TEST(HealthMonitor, Percent)
{
    const int cases[][2] = {{0, 0}, {1, 1}, {255, 100}, {128, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(health_monitor_percent(c[0]), c[1]) << c[0];
}
} // namespace

// A click lands on the list line whose letters are drawn under the pointer,
// on their top row and on their bottom row alike, at window sizes whose
// layout units are not whole pixels: the weapons, the wares and the
// ammunition lines, in the high-resolution font the panel draws with.
TEST_F(InventoryPanel, ClicksOnALinesLettersTopAndBottomRowsSelectIt)
{
    // Letters as the demo's 14-pixel font draws them: the cell's top two
    // rows and its bottom one are empty.
    std::string font = hudtest::BlockFont(8, 14);
    const int strip = (u8)font[76] | (u8)font[77] << 8, row_bytes = (u8)font[80] | (u8)font[81] << 8;
    std::fill(font.begin() + strip, font.begin() + strip + 2 * row_bytes, '\0');
    std::fill(font.begin() + strip + 13 * row_bytes, font.begin() + strip + 14 * row_bytes, '\0');
    resw::Writer w;
    w.Add(1840, 3, font);
    Write("hires.res", w);
    ASSERT_GE(ResOpenResFile("hires.res", RES_OPEN_READ, true, false), 0);
    hudtest::RegisterGameModes();
    ui_scale_mode = 3;
    struct Case
    {
        int width, height;
        i16 page;
        u8* selection;
    };
    const Case cases[] = {
        {1024, 768, 0, &p.current_weapon},       {1280, 800, 0, &p.current_weapon},
        {1024, 768, 1, &p.current_selection[3]}, {1280, 800, 1, &p.current_selection[3]},
        {1024, 768, 9, &p.current_selection[2]}, {1280, 800, 9, &p.current_selection[2]},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " page " << c.page);
        UiRegion root;
        ASSERT_NO_FATAL_FAILURE(CreatePanelRegions(c.width, c.height, &root));
        inventory_canvas = list.c;
        GiveWeapons(3);
        p.hardware_version[0] = p.hardware_version[1] = p.hardware_version[2] = 1;
        p.ammo_clips[0] = p.ammo_clips[1] = p.ammo_clips[2] = 1;
        inventory_set_page(c.page);
        // The panel's canvas as its slice shows it: a canvas row a window
        // row at these sizes.
        vdUIRect panel;
        vdUICoords::GetElementRect(1, panel);
        ASSERT_EQ(vdUICoords::Anchor(1).scaleY, 1.f);
        const int cx = 20; // classic 10: within each line's name
        for (int line = 0; line < 3; ++line)
        {
            // The line's letters: the rows of its cell with ink at cx.
            int top = -1, bottom = -1;
            for (int y = (int)(2.4 * (8 + 6 * line)); y <= (int)(2.4 * (14 + 6 * line)); ++y)
                if (list.At(cx, y) > 1)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            ASSERT_GE(top, 0) << "line " << line << " drawn";
            for (int row : {top, bottom})
            {
                // The pointer on the middle of that window row, in layout
                // units, as a press gives it to the regions.
                const float wy = panel.y0 + row + 0.5f, wx = panel.x0 + cx + 0.5f;
                UiEvent e;
                std::memset(&e, 0, sizeof e);
                e.x = (i16)(wx * 640 / c.width);
                e.y = (i16)(wy * 480 / c.height);
                e.type = UI_EVENT_MOUSE_BUTTON;
                e.mouse.action = UI_MOUSE_PRESS(0);
                e.mouse.buttons = 1;
                *c.selection = 0xFF;
                dispatch_event_to_region(&e, &root);
                EXPECT_EQ(*c.selection, line) << "canvas row " << row << " of line " << line;
            }
        }
        destroy_region(&root);
        inventory_list_region[0] = UiRegion{};
        inventory_button_region[0] = UiRegion{};
        vdUICoords::ResetTables();
    }
}

namespace
{
int g_scans = 0;
} // namespace

// An item used in place from the general items gets the object on the
// cursor applied to it: here a scanner carried as an item reads the eye
// held on the cursor.
TEST_F(Inventory, AnItemUsedInPlaceGetsTheObjectOnTheCursor)
{
    ObjectShell* const kept = tarvo::Installed<ObjectShell>();
    g_scans = 0;
    struct Scans : ObjectShellNone
    {
        void RetinaScanAccepted() override { ++g_scans; }
    } scans;
    tarvo::Install(&scans);
    obj_common_props[triple_type_index(0x090106)].flags = INV_FLAG_IN_PLACE;
    const ObjID scanner = Make(0x090106);
    ((Class9Record*)obj_class_record(scanner))->d8[0] = 14;
    const ObjID eye = Make(0x08020D);
    objs[eye].frame = 14;
    p.general_items[0] = (u16)scanner;
    object_on_cursor = eye;
    object_cursor_mode = 1;
    EXPECT_TRUE(inventory_use_general(nullptr, 0));
    EXPECT_EQ(g_scans, 1);
    EXPECT_EQ(objs[scanner].frame, 1) << "the eye's key matched";
    tarvo::Install(kept);
}
