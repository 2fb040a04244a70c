/*
 * Tests the MFD panels of world objects: keypad, elevator, container, switch and wire puzzle. Some
 * tests call the panel functions directly; others go through use_object, which reaches the panels
 * through an installed player interface, so tarvo::Install has to come before the use. The checks
 * mostly meet in player_state: mfd_current_slot says what each MFD shows, and open_panel_obj holds
 * the object whose panel is open. The panels here share slot 4, so opening one displaces another,
 * and the displaced panel must let go of its own object without disturbing the new one's.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/neural/bind.h"
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/mfd/targetMfd.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/panels/gearSwitch.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"

namespace
{
// Starts each test from a zeroed player state and an empty object store, with the left MFD on slot
// 4 and a small string file holding just the refusal texts the tests compare. Elevator builds on
// the same setup.
class Keypad : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        reset_object_store();
        mfd_reset_function_table();
        object_panels_install();
        mfd_init_state();
        mfd_fill_start_slots();
        // Slot 4 is where object panels open, so a panel opened directly is on show in the left
        // MFD without a slot change.
        player_state.mfd_current_slot[0] = 4;
        // Quest variable 13 is the mission difficulty. At 1 a keypad fires its targets without
        // asking for a code, so the entry tests need another value.
        player_state.quest_vars[13] = 2;
        message_line_reset();

        resw::Writer w;
        // Entries hold their own terminating zero, because std::string writes counted bytes and
        // the game reads C strings. The unnamed entries are a lone terminator, so an unexpected
        // message would come out empty and not as one of the four texts.
        std::vector<std::string> texts(64, std::string(1, '\0'));
        texts[23] = std::string("Wrong code.") + '\0';
        texts[3] = std::string("Floor closed.") + '\0';
        texts[5] = std::string("Already there.") + '\0';
        texts[25] = std::string("Not in the car.") + '\0';
        w.AddCompound(0x871, RES_TYPE_TEXT, texts);
        Write("strings.res", w);
        vd::ResTable().SetBase("strings", "strings.res");
        // A fatal failure in SetUp makes gtest skip the test body, so no test compares messages
        // without the strings.
        ASSERT_GE(vd::ResTable().Open("strings", true), 0);
    }
    // A code keypad with codes 417 and 052 in quest variables 40 and 41.
    ObjID MakeKeypad()
    {
        const ObjID k = create_object(0x090307);
        Class9Record* r = static_cast<Class9Record*>(obj_class_record(k));
        // Codes carry one digit in each hex nibble: 0x417 is the keys 4, 1, 7 and 0x052 is 0, 5,
        // 2. The record does not hold them itself but names the variables through QUEST_VAR.
        player_state.quest_vars[40] = 0x417;
        player_state.quest_vars[41] = 0x052;
        r->d8[1] = QUEST_VAR | 40;
        r->d8[2] = QUEST_VAR | 41;
        r->d8[3] = 0;
        r->d8[4] = 0;
        // The tests that call mfd_open_keypad directly do not pass the object, so its id is bound
        // here.
        player_state.open_panel_obj = (u16)k;
        return k;
    }
};

// No object is bound, so this covers the entry buffer alone. Keys 0 to 9 are digits, 10 deletes
// the last digit, 11 clears, and larger values are ignored.
TEST_F(Keypad, EntryEditing)
{
    mfd_open_keypad(0);
    EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_KEYPAD);
    keypad_enter(10);
    EXPECT_EQ(keypad_count(), 0) << "nothing to delete";
    for (i32 k : {1, 2, 3})
        keypad_enter(k);
    EXPECT_EQ(keypad_count(), 3);
    keypad_enter(9);
    ASSERT_EQ(keypad_count(), 1) << "a fourth digit starts a new entry";
    EXPECT_EQ(keypad_digits()[0], 9);
    // 9 then 5 gives two digits; key 10 takes the 5 away and leaves the 9.
    keypad_enter(5);
    keypad_enter(10);
    EXPECT_EQ(keypad_count(), 1);
    keypad_enter(11);
    EXPECT_EQ(keypad_count(), 0) << "C empties the entry";
    keypad_enter(12);
    EXPECT_EQ(keypad_count(), 0) << "no such key";
}

TEST_F(Keypad, WrongCodesFailOncePerEntry)
{
    MakeKeypad();
    mfd_open_keypad(0);
    // The message is checked before each key, that is with 0, 1 and 2 digits entered. Only the
    // third key, making 416, completes an entry and has it judged.
    for (i32 k : {4, 1, 6})
    {
        EXPECT_STREQ(last_message, "") << "not before the third digit";
        keypad_enter(k);
    }
    EXPECT_STREQ(last_message, "Wrong code.");
    message_line_reset();
    // The finished wrong entry does not need clearing: the 4 starts a new one, as the fourth digit
    // does in EntryEditing.
    keypad_enter(4);
    keypad_enter(1);
    EXPECT_STREQ(last_message, "");
    keypad_enter(7);
    EXPECT_STREQ(last_message, "") << "417 matches the first code";
}

// The command returns false and enters nothing unless an MFD shows the keypad; once slot 4 is up
// with the keypad in it, the digit counts.
TEST_F(Keypad, ConsoleCommandNeedsAShownKeypad)
{
    player_state.mfd_current_slot[0] = 0;
    EXPECT_FALSE(keypad_command(3));
    mfd_open_keypad(0);
    player_state.mfd_current_slot[0] = 4;
    EXPECT_TRUE(keypad_command(3));
    EXPECT_EQ(keypad_count(), 1);
}

TEST_F(Keypad, ReleasedByTheLastMfd)
{
    const ObjID k = MakeKeypad();
    mfd_open_keypad(0);
    player_state.mfd_current_slot[1] = 4;
    // Releasing returns the object let go, or 0 while another MFD is still on slot 4. In the
    // second case both the binding and the slot's function have to stay.
    EXPECT_EQ(mfd_release_panel_object(0, MFD_FUNC_KEYPAD), 0) << "the other MFD still shows it";
    EXPECT_EQ(player_state.open_panel_obj, (u16)k);
    player_state.mfd_current_slot[1] = 0;
    EXPECT_EQ(mfd_release_panel_object(0, MFD_FUNC_KEYPAD), k);
    EXPECT_EQ(player_state.open_panel_obj, 0);
    EXPECT_NE(mfd_get_slot_func(0, 4), MFD_FUNC_KEYPAD);
}

// A keypad used in the world opens in an MFD that shows it, whatever the
// MFDs showed, and its code then opens the door it names.
TEST_F(Keypad, UsedInTheWorldOpensShownAndTakesItsCode)
{
    // Static, because Install is given its address and the interface has to outlive the test body.
    static struct : PlayerInterfaceNone
    {
        void MfdOpenKeypad(ObjID panel, i32 kind) override { keypad_open_for_object(panel, kind); }
        void ShowMessageLine(const char* text) override { show_message_line(text); }
    } s_interface;
    tarvo::Install(&s_interface);
    const ObjID door = create_object(0x0A0000);
    static_cast<Class10Record*>(obj_class_record(door))->b8[2] = 37; // locked
    const ObjID k = MakeKeypad();
    // A code word has the code in its low half and the object to trigger in its high half. Here
    // the code is written in directly in place of the quest variable, and the door is its target.
    static_cast<Class9Record*>(obj_class_record(k))->d8[1] = 0x417u | (u32)door << 16;
    // MakeKeypad bound the keypad already; clearing that leaves use_object to do the binding.
    player_state.open_panel_obj = 0;
    // The left MFD on its weapon slot, the right one on an elevator panel
    // bound to another object: the keypad replaces the panel in slot 4.
    const ObjID lift = create_object(0x090304);
    player_state.mfd_current_slot[0] = 0;
    mfd_open_elevator(0);
    player_state.open_panel_obj = (u16)lift;
    player_state.mfd_current_slot[1] = 4;
    ASSERT_TRUE(use_object(k, 0, 0));
    // NUM_MFDS stands for "none found", as it is one past the last valid index.
    u8 shown = NUM_MFDS;
    for (u8 m = 0; m < NUM_MFDS; m++)
        if (player_state.mfd_current_slot[m] == 4 && mfd_get_slot_func(m, 4) == MFD_FUNC_KEYPAD)
            shown = m;
    ASSERT_LT(shown, NUM_MFDS) << "no MFD shows the keypad";
    EXPECT_EQ(player_state.open_panel_obj, (u16)k) << "not released by the panel it replaced";
    EXPECT_EQ(objs[k].frame, 1);
    EXPECT_EQ(keypad_count(), 0);
    // Clicks on the pad: 4 (column 0, row 1), 1 (0, 0), 7 (0, 2).
    UiEvent e = {};
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.mouse.action = 0x02;
    // A cell packs the column in its low 16 bits and the row in its high 16 bits, so 2u << 16 is
    // column 0, row 2, the key 7.
    for (u32 cell : {1u << 16, 0u, 2u << 16})
        EXPECT_TRUE(keypad_button_click(&mfd_records[shown], cell, &e, nullptr));
    EXPECT_STREQ(last_message, "") << "417 is right";
    EXPECT_EQ(static_cast<Class10Record*>(obj_class_record(door))->b8[2], 0) << "the door was not triggered";
    // At mission difficulty 1 the keypad asks nothing: its targets fire.
    player_state.quest_vars[13] = 1;
    mfd_close_object_panel(3);
    ASSERT_TRUE(use_object(k, 0, 0));
    EXPECT_NE(player_state.open_panel_obj, (u16)k);
}

// The world objects reach the panel of the object in use through the player
// interface: the object leaving the world closes it.
TEST_F(Keypad, FreeingTheObjectInUseClosesItsPanel)
{
    const ObjID k = MakeKeypad();
    mfd_open_keypad(0);
    install_object_interface();
    ASSERT_NE(tarvo::Installed<ObjectInterface>(), nullptr);
    // This is the call the object code makes through the interface. The assertion above stops the
    // test first if nothing was installed.
    tarvo::ObjectsInterface().UpdateTargetMfd(k, true);
    EXPECT_EQ(player_state.open_panel_obj, 0);
    EXPECT_NE(mfd_get_slot_func(0, player_state.mfd_current_slot[0]), MFD_FUNC_KEYPAD);
}

// A panel opened by a click zooms out from a 10 x 10 box around that click
// (window units, as the pointer) to its MFD.
TEST_F(Keypad, ObjectPanelZoomsFromTheLastClick)
{
    // The zoom under test is only expected with this setting on.
    ASSERT_TRUE(Cvar_Find("parallel_zoom_boxes")->GetBool());
    const float saved[2] = {ui_pointer[0], ui_pointer[1]};
    ui_pointer[0] = 200;
    ui_pointer[1] = 150;
    post_mouse_button(0, true);
    post_mouse_button(0, false);
    // With the later position the box would be 15, 25 to 25, 35. Expecting 195, 145 to 205, 155,
    // which is 5 to each side of 200, 150, shows that the click's position was kept.
    ui_pointer[0] = 20; // the pointer moved on since
    ui_pointer[1] = 30;
    zoom_box_animation = {};
    const u8 m = open_object_panel_mfd(MFD_FUNC_KEYPAD);
    ASSERT_LT(m, NUM_MFDS);
    const ZoomBoxAnimation& z = zoom_box_animation;
    EXPECT_TRUE(z.active);
    const i16 from[4] = {195, 145, 205, 155};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(z.from[k], from[k]) << k;
    zoom_box_animation = {};
    ui_pointer[0] = saved[0];
    ui_pointer[1] = saved[1];
}

TEST_F(Keypad, InformationTextBySetting)
{
    zulCvar* c = Cvar_Find("audiolog_setting");
    ASSERT_NE(c, nullptr);
    const i32 before = c->GetInt();
    for (const char* setting : {"0", "1", "2"})
    {
        c->Set(setting);
        // Empties slot 4 on each pass, so the panel found afterwards was opened under this setting
        // and is not left from the previous one.
        mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, MFD_SLOT_EMPTY, false);
        mfd_show_info_text(0, 0, RES_REF(0x867, 2), 53);
        // No log can start here, so the text always shows.
        EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_INFO) << setting;
        EXPECT_EQ(player_state.open_panel_obj, 0) << "no object: not bound";
    }
    // The setting is global to the test program, so its old value goes back, as text because Set
    // takes a string.
    char value[8];
    std::snprintf(value, sizeof value, "%d", before);
    c->Set(value);
}

// Passes the object code's messages and elevator openings on to the real functions; tests that
// need more calls derive from it.
struct ElevatorInterface : PlayerInterfaceNone
{
    void ShowMessageLine(const char* text) override { show_message_line(text); }
    void MfdOpenElevator(u8 out_of_order) override { mfd_open_elevator(out_of_order); }
};

// The player on tile (10, 10), in an elevator car or not, at level 5.
class Elevator : public Keypad
{
protected:
    void SetUp() override
    {
        Keypad::SetUp();
        // Object use reports through the interface's table.
        static ElevatorInterface s_interface2;
        tarvo::Install(&s_interface2);
        std::memset(level_tiles, 0, sizeof level_tiles);
        const ObjID me = create_object(0x060000);
        // The high byte of a position is the tile and the low byte the place within it: 0x0A80 is
        // the middle of tile 10, the tile SetCar changes.
        objs[me].loc.x = 0x0A80;
        objs[me].loc.y = 0x0A80;
        player_state.player_obj = (u16)me;
        player_state.level = 5;
        SetCar(true);
        mfd_open_elevator(0);
        // Floors 0, 2 and 5 reachable and enabled; at floor 5.
        elevator_reachable() = elevator_enabled() = 1 << 0 | 1 << 2 | 1 << 5;
        // The low nibble is the current floor, the high nibble the button pressed last, with 0xF
        // for none: 0xF5 is floor 5, no button pressed.
        elevator_selection() = 0xF5;
    }
    // The two values differ only in bit 0x80, which is what tells a car from an ordinary tile
    // here.
    static void SetCar(bool on) { level_tile(10, 10)->bytes[1] = on ? 0xE0 : 0x60; }
    // Sends one press to the left MFD and returns whether the panel handled it. Buttons count down
    // a column, so column 0, row 2 is button 2.
    static bool Click(i32 column, i32 row)
    {
        UiEvent e = {};
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = 0x02;
        return elevator_button_click(&mfd_records[0], (u32)(column | row << 16), &e, nullptr);
    }
};

TEST_F(Elevator, ButtonsTakeTheReachableFloorsInOrder)
{
    EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_ELEVATOR);
    // Buttons are numbered over the reachable floors only, from the lowest up. With floors 0, 2
    // and 5, button 2 gives floor 5 with two reachable floors below it. A button past the last one
    // gives -1, and its count is not checked.
    struct Case
    {
        i32 button, floor, below;
    } cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 5, 2}, {3, -1, 0}, {11, -1, 0}};
    for (const Case& c : cases)
    {
        i32 below = 0;
        EXPECT_EQ(elevator_button_floor(c.button, &below), c.floor) << c.button;
        if (c.floor >= 0)
            EXPECT_EQ(below, c.below) << c.button;
    }
}

TEST_F(Elevator, PressesAndTheirRefusals)
{
    // Beyond the last reachable floor: nothing at all.
    EXPECT_TRUE(Click(0, 3));
    EXPECT_EQ(elevator_selection(), 0xF5);
    EXPECT_STREQ(last_message, "");
    // Button 2 (first column, third row) asks for floor 5, the current one:
    // refused, the current floor stays.
    EXPECT_TRUE(Click(0, 2));
    EXPECT_STREQ(last_message, "Already there.");
    EXPECT_EQ(elevator_selection(), 0x25) << "pressed last: 2; floor back to 5";
    // A floor that is not enabled.
    elevator_enabled() = 1 << 5;
    message_line_reset();
    // Button 1 stands for floor 2, which is reachable but no longer enabled. The press is still
    // recorded in the high nibble, while the floor stays 5.
    Click(0, 1);
    EXPECT_STREQ(last_message, "Floor closed.");
    EXPECT_EQ(elevator_selection(), 0x15);
    // Not standing in the car.
    elevator_enabled() = 0xFFFF;
    // All floors were enabled just before, so leaving the car is the only ground left for refusing
    // floor 0.
    SetCar(false);
    message_line_reset();
    Click(0, 0);
    EXPECT_STREQ(last_message, "Not in the car.");
    EXPECT_EQ(elevator_selection() & 0x0F, 5);
}

TEST_F(Elevator, OutOfOrderShowsItsPageInsteadOfRiding)
{
    // A nonzero argument opens the panel out of order. A press then reports unhandled and leaves
    // the floor alone, and the drawn state has 15 where the floor would be.
    mfd_open_elevator(0x40);
    EXPECT_FALSE(Click(0, 0)) << "not handled";
    EXPECT_EQ(elevator_drawn(0) & 0x0F, 15);
    EXPECT_EQ(elevator_selection() & 0x0F, 5);
    EXPECT_STREQ(last_message, "");
}

TEST_F(Elevator, UsingThePanelOpensItWithItsFloors)
{
    const ObjID panel = create_object(0x090304);
    // The low half lists the reachable floors and the high half the enabled ones, one bit a floor:
    // 0x0025 is floors 0, 2 and 5, 0x0005 is floors 0 and 2.
    static_cast<Class9Record*>(obj_class_record(panel))->d8[4] = 0x0005 << 16 | 0x0025;
    player_state.quest_vars[13] = 0; // no condition to hold
    SetCar(false);
    message_line_reset();
    EXPECT_TRUE(use_object(panel, 0, 0));
    EXPECT_STREQ(last_message, "Not in the car.");
    EXPECT_NE(player_state.open_panel_obj, (u16)panel);
    SetCar(true);
    // Moves the left MFD off slot 4.
    player_state.mfd_current_slot[0] = 0;
    EXPECT_TRUE(use_object(panel, 0, 0));
    EXPECT_EQ(player_state.open_panel_obj, (u16)panel);
    EXPECT_EQ(elevator_reachable(), 0x25);
    EXPECT_EQ(elevator_enabled(), 0x05);
    EXPECT_EQ(elevator_selection(), 0xF5) << "level 5, no button pressed";
    EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_ELEVATOR);
}

// An elevator panel used while a keypad shows takes slot 4 over: the keypad
// closes and lets its object go, and the panel object is the elevator's.
TEST_F(Elevator, UsedWhileAKeypadShowsTakesThePanelOver)
{
    static struct : ElevatorInterface
    {
        void MfdOpenKeypad(ObjID panel, i32 kind) override { keypad_open_for_object(panel, kind); }
    } s_interface3;
    tarvo::Install(&s_interface3);
    const ObjID k = MakeKeypad();
    player_state.mfd_current_slot[0] = 0;
    ASSERT_TRUE(use_object(k, 0, 0));
    ASSERT_EQ(player_state.open_panel_obj, (u16)k);
    // MakeKeypad has already bound k, so it is the frame going to 1 that shows the use really
    // opened the keypad.
    ASSERT_EQ(objs[k].frame, 1);
    const ObjID panel = create_object(0x090304);
    static_cast<Class9Record*>(obj_class_record(panel))->d8[4] = 0x0005 << 16 | 0x0025;
    player_state.quest_vars[13] = 0;
    EXPECT_TRUE(use_object(panel, 0, 0));
    // The closing keypad clears its own binding, which must not wipe out the id of the elevator
    // panel replacing it.
    EXPECT_EQ(player_state.open_panel_obj, (u16)panel);
    EXPECT_EQ(objs[k].frame, 0) << "the keypad closed";
    bool shown = false;
    for (u8 m = 0; m < NUM_MFDS; m++)
        shown =
            shown || (player_state.mfd_current_slot[m] == 4 && mfd_get_slot_func(m, 4) == MFD_FUNC_ELEVATOR);
    EXPECT_TRUE(shown);
}

TEST_F(Elevator, ButtonsAreDrawnByTheirFloorsState)
{
    ui_scale_reset();
    // The graphics setup is shared by the whole test program, so it is done only if no earlier
    // test did it.
    if (!gfx_device_table)
        gfx_init(nullptr);
    std::vector<u8> pixels(80 * 64, 0);
    GfxCanvas canvas = {};
    canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 80, 80, 64);
    mfd_current_canvas = &canvas;
    GfxCanvas* const before = gfx_cur_canvas;
    elevator_enabled() = 1 << 0 | 1 << 5; // floor 2 reachable but closed
    elevator_selection() = 0x25;          // button 2 pressed last
    elevator_expose(&mfd_records[0], MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    // The canvas lives on this frame: nothing may keep pointing at it.
    gfx_cur_canvas = before;
    mfd_current_canvas = nullptr;
    // The sampled points depend on the layout values. The canvas pointers are put back before
    // this, since GTEST_SKIP returns from the test at once.
    if (ui_value(9) <= 0)
        GTEST_SKIP() << "no UI layout values";
    auto at = [&](i32 x, i32 y) { return pixels[y * 80 + x]; };
    // Column 0, rows 0..3 at y = 21, 30, 39 (48 has no floor).
    struct Case
    {
        i32 y;
        // Floor 0 is open (90), floor 2 closed (96), and floor 5 belongs to the button pressed
        // last (76). Rows are 9 pixels apart; x 11 lies inside a button and x 10, one row up, on
        // its frame.
        u8 colour;
    } cases[] = {{21, 90}, {30, 96}, {39, 76}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(at(11, c.y), c.colour) << c.y;
        EXPECT_EQ(at(10, c.y - 1), 92) << "the frame around the button at " << c.y;
    }
    EXPECT_EQ(at(11, 48), 1) << "no fourth floor: the screens' black";
    EXPECT_EQ(elevator_drawn(0), 0x25);
}
} // namespace

namespace
{
// Every panel of a world object, used in the world, opens in an MFD that
// shows it: from MFDs off slot 4 (the picked one keeps the slot it left to
// come back to) and over a keypad of another object in slot 4 (which closes
// and lets its object go, while the new panel keeps its own).
struct PanelKind
{
    const char* name;
    u8 func;
    // Makes a new object in the store without opening its panel; it is called once for every pass.
    ObjID (*make)();
};

ObjID MakeSwitchPanel()
{
    const ObjID s = create_object(0x090000);
    objs[s].flags |= 0x80;
    return s;
}
ObjID MakeContainer()
{
    return create_object(0x0D0000);
}
ObjID MakeWirePuzzle()
{
    return create_object(0x090300);
}
// Unlike MakeKeypad it leaves open_panel_obj alone, so the binding the test finds was made by the
// use.
ObjID MakeCodeKeypad()
{
    return create_object(0x090307);
}
ObjID MakeElevatorPanel()
{
    const ObjID e = create_object(0x090304);
    static_cast<Class9Record*>(obj_class_record(e))->d8[4] = 0x0005 << 16 | 0x0025;
    return e;
}

const PanelKind kPanelKinds[] = {
    {"switch", MFD_FUNC_SWITCHES, &MakeSwitchPanel},        {"container", MFD_FUNC_CONTAINER, &MakeContainer},
    {"wire puzzle", MFD_FUNC_WIRE_PUZZLE, &MakeWirePuzzle}, {"keypad", MFD_FUNC_KEYPAD, &MakeCodeKeypad},
    {"elevator", MFD_FUNC_ELEVATOR, &MakeElevatorPanel},
};

TEST_F(Elevator, EveryObjectPanelOpensShownAndHeld)
{
    // The fixture installs only the object panels; the other kinds in the table need these
    // functions in the MFD table too.
    info_panels_install();
    gear_switch_install();
    puzzles_install();
    install_object_interface();
    static struct : ElevatorInterface
    {
        void MfdOpenKeypad(ObjID panel, i32 kind) override { keypad_open_for_object(panel, kind); }
        void MfdOpenObjectPanel(u8 func, ObjID obj) override { mfd_open_object_panel(func, obj); }
    } s_interface4;
    tarvo::Install(&s_interface4);
    player_state.difficulty[2] = 2; // puzzles are not solved on opening
    for (const PanelKind& kind : kPanelKinds)
        for (const bool over_keypad : {false, true})
        {
            SCOPED_TRACE(std::string(kind.name) + (over_keypad ? " over a keypad" : " off slot 4"));
            mfd_close_object_panel(3);
            // 0xFF is no slot used here, so a saved 0 or 1 can only have been written by the
            // opening. The two MFDs start on different slots, so the check also tells whose slot
            // was saved.
            player_state.mfd_saved_slot[0] = player_state.mfd_saved_slot[1] = 0xFF;
            player_state.mfd_current_slot[0] = 0;
            player_state.mfd_current_slot[1] = 1;
            ObjID prior = 0;
            if (over_keypad)
            {
                prior = create_object(0x090307);
                keypad_open_for_object(prior, 0);
                ASSERT_EQ(player_state.open_panel_obj, (u16)prior);
            }
            u8 before[NUM_MFDS];
            std::memcpy(before, player_state.mfd_current_slot, sizeof before);
            const ObjID obj = kind.make();
            ASSERT_TRUE(use_object(obj, 0, 0));
            u8 shown = NUM_MFDS;
            for (u8 m = 0; m < NUM_MFDS; m++)
                if (player_state.mfd_current_slot[m] == 4 && mfd_get_slot_func(m, 4) == kind.func)
                    shown = m;
            ASSERT_LT(shown, NUM_MFDS) << "no MFD shows the panel";
            EXPECT_EQ(player_state.open_panel_obj, (u16)obj);
            if (!over_keypad)
                EXPECT_EQ(player_state.mfd_saved_slot[shown], before[shown]) << "the slot it left is kept";
            else if (kind.func != MFD_FUNC_KEYPAD)
                EXPECT_EQ(objs[prior].frame, 0) << "the keypad it replaced closed";
            // The player leaves the panel on every MFD: slot 4 empties and
            // the object is let go.
            for (u8 m = 0; m < NUM_MFDS; m++)
                if (player_state.mfd_current_slot[m] == 4)
                    mfd_change_slot(m, m);
            // The loop put each MFD on the slot of its own number. Leaving on the last one showing
            // slot 4 is what releases the object.
            EXPECT_EQ(player_state.open_panel_obj, 0);
            EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_EMPTY);
        }
}
} // namespace

namespace
{
// The open container used again with nothing held hands out its first item
// that is not disposable, then the disposable one, then nothing.
TEST_F(Keypad, OpenContainerUsedAgainHandsOutItsItems)
{
    info_panels_install();
    PlayerInterfaceTablesSaver saved_hooks;
    static struct : PlayerInterfaceNone
    {
        void MfdOpenObjectPanel(u8 func, ObjID obj) override { mfd_open_object_panel(func, obj); }
        bool ContainerTakeFirst() override { return container_take_first(); }
        // No cursor picture is made; the test follows the item in hand through object_on_cursor.
        struct UiCursor* MakeObjectCursor(i16) override { return nullptr; }
    } s_interface5;
    tarvo::Install(&s_interface5);
    const ObjID box = create_object(0x0D0000);
    const ObjID junk = create_object(0x080303), keep = create_object(0x080305);
    // Flags belong to the object type and not to the one object, so the change would reach other
    // tests unless it is undone at the end.
    const auto saved_flags = obj_common_props[obj_type_index(objs[junk])].flags;
    obj_common_props[obj_type_index(objs[junk])].flags |= PROP_FLAG_DISPOSABLE;
    u32 *first = nullptr, *second = nullptr;
    // Each slot word packs two object ids. The disposable item goes in the low half and the other
    // in the high half, so getting the second one first shows that the choice goes by the flag and
    // not by position.
    ASSERT_TRUE(get_container_slots(box, &first, &second));
    *first = (u32)junk | (u32)keep << 16;
    *second = 0;
    player_state.open_panel_obj = 0;
    object_on_cursor = 0;
    ASSERT_TRUE(use_object(box, 0, 0));
    ASSERT_EQ(player_state.open_panel_obj, (u16)box);
    EXPECT_EQ(object_on_cursor, 0) << "opening takes nothing";
    EXPECT_TRUE(use_object(box, 0, 0));
    EXPECT_EQ(object_on_cursor, keep);
    // Taking an item clears only its half of the word.
    EXPECT_EQ(*first, (u32)junk);
    // An item is handed out only to an empty cursor, so it is emptied before each further use.
    object_on_cursor = 0;
    EXPECT_TRUE(use_object(box, 0, 0));
    EXPECT_EQ(object_on_cursor, junk);
    EXPECT_EQ(*first, 0u);
    object_on_cursor = 0;
    EXPECT_TRUE(use_object(box, 0, 0));
    EXPECT_EQ(object_on_cursor, 0) << "empty";
    obj_common_props[obj_type_index(objs[junk])].flags = saved_flags;
}
} // namespace
