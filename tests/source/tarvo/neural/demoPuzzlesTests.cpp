// The demo level's puzzle panels, game software and automap ware, used as a
// player uses them: the wire puzzle solved by clicks on its terminals, the
// block puzzle by a click on its switch, the software picked up and a game
// played, the automap ware picked up near the start.
#include "tests/support/tarvoTables.h"
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/tarvo/neural/bind.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tools/levelwriter/levelWriter.h"
#include "tests/support/sourceText.h"

namespace
{
UiEvent Press(i32 x, i32 y)
{
    UiEvent e = {};
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.x = (i16)x;
    e.y = (i16)y;
    e.mouse.action = 0x02;
    e.mouse.buttons = 1;
    return e;
}

class DemoPuzzles : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        std::vector<std::string> s;
        for (int i = 0; i < 120; ++i)
            s.push_back("t" + std::to_string(i));
        w.AddCompound(0x87E, 1, s);
        w.AddCompound(0x871, 1, s);
        w.AddCompound(0x883, 1, s);
        w.AddCompound(0x867, 1, s);
        std::vector<std::string> art(70, hudtest::AnchoredBitmap(8, 6, std::string(48, '\x21'), 0, 0, false));
        w.AddCompound(0x26, 2, art);
        w.AddCompound(0x27, 2, art);
        Write("d.res", w);
        ASSERT_GE(ResOpenResFile("d.res", RES_OPEN_READ, true, false), 0);
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(&mfd_puzzle_save, 0, sizeof mfd_puzzle_save);
        std::string why;
        const std::string level = zultest::SourceTreeText(ZUL_DEMO_LEVEL1);
        ASSERT_FALSE(level.empty()) << ZUL_DEMO_LEVEL1;
        ASSERT_TRUE(build_level(level, &why)) << why;
        // A used door schedules its closing on the level's schedule.
        ASSERT_EQ(schedule_init(&level_map.schedule, LEVEL_SCHEDULE_CAPACITY), 0);
        schedule_level_map = &level_map;
        puzzles_install();
        install_object_interface();
        games_install();
        mfd_init_state();
        ui_scale_reset();
        fullscreen_view = 1;
        mfd_current_canvas = &canvas.c;
        time_running = 0;
        game_tick_counter = 1000;
        crt_srand(3);
        p.difficulty[2] = 2;
        p.quest_vars[30] = 2;
        p.game_time = 50000;
        mfd = {};
    }
    void TearDown() override
    {
        // The MFD screen regions are in no region tree here: the board
        // cursor's push gives one a cursor stack, which the next test would
        // find (and a later region tree made over the record would free).
        for (MfdRecord& m : mfd_records)
            for (UiRegion* r : {&m.screen_region, &m.fullscreen_screen_region})
                if (!r->parent)
                    ui_forget_region(r);
        mfd_current_canvas = nullptr;
        fullscreen_view = 0;
        schedule_free(&level_map.schedule);
        schedule_level_map = nullptr;
        reset_object_animations(); // the doors the tests moved

        tarvo::Install(static_cast<PlayerInterface*>(nullptr));
        tarvo::Install(static_cast<PlayerMfds*>(nullptr));
        set_game_canvases_create(nullptr);
        UninstallObjectSeams();
        GameResFiles::TearDown();
    }
    ObjID Built(int n) { return (ObjID)built_level_objects()[(size_t)n]; }
    Class9Record* Words(ObjID id) { return (Class9Record*)obj_class_record(id); }
    void Click(u32 column, u32 row)
    {
        UiEvent e = Press(0, 0);
        wire_puzzle_click(&mfd, column | row << 16, &e, nullptr);
    }
    hudtest::Canvas canvas{74, 58};
    MfdRecord mfd;
    PlayerRecord& p = player_state;
};

TEST_F(DemoPuzzles, WirePuzzleSolvedByClicks)
{
    const ObjID panel = Built(23);
    ASSERT_EQ(obj_triple(objs[panel]), 0x090300);
    EXPECT_EQ((ObjID)(Words(panel)->d8[1] & 0xFFFF), Built(5)) << "it opens door 5";
    ASSERT_TRUE(use_object(panel, 0, 0));
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_WIRE_PUZZLE);
    EXPECT_EQ(p.open_panel_obj, panel);
    wire_puzzle_expose(&mfd, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    EXPECT_EQ(puzzle_shown_on, 0);
    // The meter: its outline, and the threshold mark at 128 / 4 + 3.
    EXPECT_EQ(canvas.At(3, 2), 88);
    EXPECT_EQ(canvas.At(35, 5), 53);
    // Six terminal rows on each side.
    EXPECT_EQ(canvas.At(10, 7 * 5 + 15), 67);
    EXPECT_EQ(canvas.At(57, 7 * 5 + 15), 67);
    WirePuzzleRecord* r = wire_record();
    // Every wire end onto its target terminal, as a player clicks them.
    for (int i = 0; i < r->wire_count; ++i)
    {
        if (r->wires[i].left != r->wires[i].target_left)
        {
            Click(0, r->wires[i].left);
            Click(0, r->wires[i].target_left);
        }
        if (r->wires[i].right != r->wires[i].target_right)
        {
            Click(1, r->wires[i].right);
            Click(1, r->wires[i].target_right);
        }
    }
    EXPECT_EQ(r->score, 252);
    EXPECT_EQ(r->solved, 0) << "the meter decides at the next draw";
    wire_puzzle_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(r->solved, 1);
    EXPECT_EQ(Words(panel)->d8[2] & 0x00F00000u, 0x00F00000u);
    EXPECT_EQ(Words(panel)->d8[4], WIRE_DEFAULT_TARGET & 0xFFFFFF);
    // Solved puzzles ignore clicks.
    Click(0, 0);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION);
    // The other MFD shows the solved text.
    MfdRecord other = {};
    other.id = 1;
    p.mfd_current_slot[0] = 4;
    wire_puzzle_expose(&other, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    EXPECT_EQ(puzzle_instruction_ref, RES_REF(PUZZLE_STRINGS, 24));
}

// As a game starts (the left MFD on the weapon, the right one on the item),
// the wire panel takes the MFD a keypad takes, the right one, although the
// update pass draws the left one first; the board and the instructions lie
// on the screens' black, not on the HUD frame (colour 0 shows it through).
TEST_F(DemoPuzzles, WirePanelOpensOnTheKeypadsMfdOnTheScreensBlack)
{
    const u8 start[4] = {MFD_FUNC_WEAPON, MFD_FUNC_ITEM, MFD_FUNC_MAP, MFD_FUNC_TARGET};
    for (u8 s = 0; s < 4; ++s)
    {
        p.mfd_slot_func[s] = start[s];
        p.mfd_slot_status[s] = MFD_SLOT_IN_USE;
    }
    p.mfd_current_slot[0] = 0;
    p.mfd_current_slot[1] = 1;
    fullscreen_view = 0;
    ASSERT_EQ(mfd_pick_for_function(MFD_FUNC_KEYPAD, 4), 1);
    ASSERT_TRUE(use_object(Built(43), 0, 0));
    EXPECT_EQ(p.mfd_current_slot[0], 4) << "the instructions";
    EXPECT_EQ(p.mfd_current_slot[1], 4) << "the board";
    MfdRecord left = {}, right = {};
    right.id = 1;
    struct Case
    {
        MfdRecord* mfd;
        u8 ink; // a pixel of what the MFD shows
        i32 x, y;
    };
    for (const Case& c : {Case{&left, 0, 0, 0}, Case{&right, 88, 3, 2}})
    {
        SCOPED_TRACE(c.mfd->id);
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), (u8)0x55);
        wire_puzzle_expose(c.mfd, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
        EXPECT_EQ(puzzle_shown_on, 1);
        if (c.ink)
            EXPECT_EQ(canvas.At(c.x, c.y), c.ink) << "the meter's outline";
        else
            EXPECT_EQ(puzzle_instruction_ref, RES_REF(PUZZLE_STRINGS, 15));
        EXPECT_EQ(canvas.At(73, 57), 1) << "the screens' black in the corner";
    }
}

TEST_F(DemoPuzzles, BlockPuzzleSolvedByItsSwitch)
{
    const ObjID panel = Built(25);
    ASSERT_EQ(objs[panel].obj_class, 9);
    ASSERT_TRUE(use_object(panel, 0, 0));
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_BLOCK_PUZZLE);
    BlockPuzzleRecord* r = block_record();
    ASSERT_EQ(r->rows, 3);
    ASSERT_EQ(r->columns, 4);
    std::vector<u8> cells;
    for (int c = 0; c < 12; ++c)
        cells.push_back(block_cell_get(r->cells, c));
    EXPECT_EQ(cells, (std::vector<u8>{0, 1, 0, 0, 4, 1, 4, 4, 0, 0, 0, 0}));
    block_puzzle_expose(&mfd, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    EXPECT_EQ(r->solved, 0);
    // The board sits centred: x0 = (74 - 28) / 2, y0 = (58 - 21) / 2 + 3.
    const i32 x0 = 23, y0 = 21;
    EXPECT_EQ(canvas.At(x0 - 1, y0 - 1), 185) << "the inner frame";
    UiEvent e = Press(0, 0);
    block_puzzle_click(&mfd, 1u << 16 | 1, &e, nullptr);
    block_puzzle_expose(&mfd, MFD_EXPOSE_DRAW);
    EXPECT_EQ(r->solved, 1);
    EXPECT_EQ(Words(panel)->d8[3] & 1, 1u);
    EXPECT_EQ(canvas.At(x0 + 7 * 4 + 3, y0 + 7 + 3), 78) << "the target lit";
}

TEST_F(DemoPuzzles, BlockBoardCursorOverTheBoardOnly)
{
    ASSERT_TRUE(use_object(Built(25), 0, 0));
    // A record of the MFD table: the cursor stack lives on its region.
    MfdRecord& m = mfd_records[0];
    MfdFunc& row = mfd_func[MFD_FUNC_BLOCK_PUZZLE];
    ASSERT_EQ(block_puzzle_init(&row), 0);
    block_puzzle_expose(&m, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    auto Move = [&](i32 x, i32 y)
    {
        UiEvent e = {};
        e.type = UI_EVENT_MOUSE_MOTION;
        e.x = (i16)(m.screen[0] + x);
        e.y = (i16)(m.screen[1] + y);
        EXPECT_FALSE(block_puzzle_handler(&m, &e)) << "the grid gadget takes the clicks";
    };
    // The board: 4 columns by 3 rows from (23, 21).
    Move(23 + 2, 21 + 2);
    UiCursor* c = block_board_cursor();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->bitmap, nullptr);
    EXPECT_EQ(c->bitmap->w, 8) << "item 59, the mode-0 cursor";
    Move(23 + 27, 21 + 20);
    EXPECT_EQ(block_board_cursor(), c) << "still on the board, pushed once";
    Move(23 + 28, 21 + 2);
    EXPECT_EQ(block_board_cursor(), nullptr) << "off the board the cursor is popped";
    Move(23 + 5, 21 + 5);
    ASSERT_NE(block_board_cursor(), nullptr);
    block_puzzle_expose(&m, 0);
    EXPECT_EQ(block_board_cursor(), nullptr) << "closing the panel removes it";
    mfd_gadget_free(&row);
}

namespace
{
std::vector<std::string> s_lines;
// Whether an object has an entry in the animation list (a used door moves).
bool Moves(ObjID id)
{
    for (i32 i = 0; i < object_anim_count; i++)
        if (object_anims[i].obj == id)
            return true;
    return false;
}
} // namespace

// The keypad beside the start and the wire puzzle panel both open the east
// door, each through its own traps: the panel's message tells of the wires,
// not of the keypad's code.
TEST_F(DemoPuzzles, KeypadAndWirePanelOpenTheDoorWithTheirOwnMessages)
{
    s_lines.clear();
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char* t) override { s_lines.push_back(t); }
    } s_interface;
    tarvo::Install(&s_interface);
    const ObjID keypad = Built(39), panel = Built(43), door = Built(5);
    ASSERT_EQ(obj_triple(objs[keypad]), 0x090307);
    ASSERT_EQ(obj_triple(objs[panel]), 0x090300);
    reset_object_animations();
    trigger_object((ObjID)(Words(keypad)->d8[1] >> 16));
    EXPECT_TRUE(Moves(door));
    reset_object_animations();
    trigger_object((ObjID)(Words(panel)->d8[1] & 0xFFFF));
    EXPECT_TRUE(Moves(door));
    const std::vector<std::string> expected = {"t3", "t4"};
    EXPECT_EQ(s_lines, expected);
}

// The east door keeps shut to a player's hand, with the locked door's
// message, from the start of the level (and again after a load, which runs
// the entry triggers anew) until its keypad takes the code the e-mail gives:
// a wrong code leaves it shut, 2 5 8 opens it for good.
TEST_F(DemoPuzzles, EastDoorLockedUntilItsKeypadTakesTheCode)
{
    s_lines.clear();
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char* t) override { s_lines.push_back(t); }
        void MfdOpenKeypad(ObjID panel, i32 kind) override { keypad_open_for_object(panel, kind); }
    } s_interface2;
    tarvo::Install(&s_interface2);
    object_panels_install();
    p.quest_vars[13] = 2; // the mission difficulty a new game starts with
    run_level_entry_triggers();
    const ObjID door = Built(5), keypad = Built(39);
    ASSERT_EQ(objs[door].obj_class, 10);
    reset_object_animations();
    EXPECT_TRUE(door_locked(door));
    use_object(door, 0, 0);
    EXPECT_FALSE(Moves(door)) << "opened by hand";
    EXPECT_EQ(s_lines, std::vector<std::string>{"t7"});
    s_lines.clear();
    const auto key = [](std::initializer_list<int> digits)
    {
        for (int d : digits)
            keypad_enter(d);
    };
    ASSERT_TRUE(use_object(keypad, 0, 0));
    ASSERT_EQ(p.open_panel_obj, (u16)keypad);
    message_line_reset();
    key({1, 2, 3});
    EXPECT_FALSE(Moves(door)) << "opened by a wrong code";
    EXPECT_STREQ(last_message, "t23");
    key({2, 5, 8});
    EXPECT_TRUE(Moves(door));
    EXPECT_EQ(s_lines, std::vector<std::string>{"t3"});
    // Unlocked for good: the entry triggers of a load leave it so.
    run_level_entry_triggers();
    reset_object_animations();
    objs[door].frame = 0;
    EXPECT_FALSE(door_locked(door));
    s_lines.clear();
    use_object(door, 0, 0);
    EXPECT_TRUE(Moves(door));
    EXPECT_TRUE(s_lines.empty());
}

// The automap opens only with its ware (hardware 6): the demo lays one a
// few steps from the start, to be taken like any other object.
TEST_F(DemoPuzzles, AutomapWareLiesNearTheStartAndIsTaken)
{
    ObjID ware = 0;
    for (size_t n = 0; n < built_level_objects().size(); ++n)
        if (obj_triple(objs[Built((int)n)]) == 0x050101)
            ware = Built((int)n);
    ASSERT_NE(ware, 0) << "no automap ware in the demo level";
    const i32 dx = (objs[ware].loc.x >> 8) - 30, dy = (objs[ware].loc.y >> 8) - 22;
    EXPECT_LE(dx * dx + dy * dy, 5 * 5) << "the ware lies within five tiles of the start (30, 22)";
    inventory_reset();
    ASSERT_EQ(p.hardware_version[6], 0);
    EXPECT_EQ(inventory_add_object(ware, true), INV_TAKEN);
    EXPECT_GE(p.hardware_version[6], 1);
}

TEST_F(DemoPuzzles, GameSoftwarePickedUpAndPlayed)
{
    const ObjID software = Built(26);
    ASSERT_EQ(obj_triple(objs[software]), 0x060300);
    inventory_reset();
    const u8 result = inventory_add_object(software, true);
    EXPECT_NE(result, 0);
    EXPECT_EQ(games_available(), 0xBF);
    games_ware_activate(1, 1);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_GAMES);
    p.mfd_current_slot[0] = 4;
    games_mfd_expose(&mfd, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    // Lane dodger (game 2) is the left-hand entry of the second row.
    UiEvent lanes = Press(10, 15 + 7 + 1);
    ASSERT_TRUE(games_mfd_handler(&mfd, &lanes));
    EXPECT_EQ(games_state()[0], GAME_LANES);
    for (int i = 0; i < 50 && games_state()[22] == 0; ++i)
    {
        p.tick_delta = 46;
        p.game_time += 46;
        games_mfd_expose(&mfd, MFD_EXPOSE_DRAW);
    }
    EXPECT_GT(hudtest::CountColour(canvas, 51, 0, 0, 74, 58), 0) << "the lanes drawn";
}
} // namespace
