/*
 * Exercises the wire and block puzzles of panel objects: setup from packed words, scoring, clicks,
 * power spread, search, hints, scrambling, and the use of a panel with or without the solving
 * tool. The fixture starts each test with fresh resources, cleared player and object state, a
 * fixed random seed and a hand-driven clock. Some tests build a panel object and run setup on the
 * shared wire or block record, so that results can be read back from the panel's words; others
 * fill a local record by hand to check one function alone. Deadlines depend on the fake clock,
 * which stands still unless a test gives it a step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/uiMisc.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "tests/support/tarvoTables.h"

namespace
{
// The platform clock of the searches' deadlines: it moves s_clock_step
// milliseconds at every reading (0: it stands still).
u32 s_clock_ms = 0, s_clock_step = 0;
// Returns the time before the step is added, so the first reading gives exactly s_clock_ms. The
// distance s_clock_ms has moved therefore tells how many readings were taken, times the step.
u32 FakeClock()
{
    const u32 now = s_clock_ms;
    s_clock_ms += s_clock_step;
    return now;
}

// The index is part of the text, so a test can tell from "msg76" alone that string 76 was shown.
std::vector<std::string> Named(const char* prefix, int n)
{
    std::vector<std::string> s;
    for (int i = 0; i < n; ++i)
        s.push_back(std::string(prefix) + std::to_string(i));
    return s;
}

// Packs cells into the data object's words as the level editor does: cell c
// at bits 3c..3c+2 of w3 | w2 << 32 | w1 << 64 | w0 << 96.
void PackCells(const std::vector<u8>& cells, u32 w[4])
{
    std::memset(w, 0, 4 * sizeof(u32));
    for (size_t c = 0; c < cells.size(); ++c)
        for (int b = 0; b < 3; ++b)
            if (cells[c] & (1 << b))
            {
                // Cell 10 takes bits 30 to 32: its two low bits go to bits 30 and 31 of w[3], its
                // top bit to bit 0 of w[2]. Four words have room for 42 whole cells (126 bits); a
                // longer list would make the index run below w[0].
                const size_t bit = 3 * c + b;
                w[3 - bit / 32] |= 1u << (bit % 32);
            }
}

// The fields are not masked, so a value too wide for its place spills into the next one. For
// example, 2 rows by 3 columns in mode 0 from LeftAt(0) to RightAt(1) gives 0x02319100: rows 2,
// columns 3, target 0x19, source 0x10, solved bit clear.
u32 BlockTarget(u32 mode, u32 rows, u32 columns, u32 source, u32 target, u32 solved = 0)
{
    return mode << 28 | rows << 24 | columns << 20 | target << 12 | source << 4 | solved;
}
// Edge codes: the left edge (2) and the right edge (3) at a row.
constexpr u32 LeftAt(u32 row)
{
    // The edge sits above a three-bit row, so rows must stay below 8; LeftAt(5) is 0x15.
    return 2 << 3 | row;
}
constexpr u32 RightAt(u32 row)
{
    return 3 << 3 | row;
}

// Holds the common start state and the builders for panels. The defaults of player_state matter:
// tests that want an easier or harder variant change them after SetUp and before they run a
// puzzle's setup.
class Puzzles : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // A hundred strings are enough for the message numbers the tests check, such as 76.
        w.AddCompound(0x871, 1, Named("msg", 100));
        w.AddCompound(0x87E, 1, Named("puz", 40));
        Write("p.res", w);
        ASSERT_GE(ResOpenResFile("p.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(obj_class_defaults, 0, sizeof obj_class_defaults);
        std::memset(&mfd_puzzle_save, 0, sizeof mfd_puzzle_save);
        reset_object_store();
        mfd_init_state();
        time_running = 0;
        game_tick_counter = 1000;
        m_clock = sound_timer_clock_ms;
        // The real clock is swapped out so that a search cannot run out of time on a slow machine,
        // and so that deadlines can be tested exactly. TearDown puts back the function saved in
        // m_clock.
        sound_timer_clock_ms = &FakeClock;
        s_clock_ms = 100000;
        s_clock_step = 0;
        // Wire readings carry random noise; a fixed seed makes each run repeat the same numbers.
        crt_srand(1);
        object_on_cursor = 0;
        last_message[0] = 0;
        // Level 0 would solve a puzzle on its first use, as EasiestLevelSolvesOnFirstUse checks,
        // and would spoil the tests that play one.
        p.difficulty[2] = 2;
        // The middle variant: 0 makes block setup simplify the board, and 3 makes wire setup use
        // scoring mode 1 and a threshold of 255.
        p.quest_vars[30] = 2;
    }
    void TearDown() override
    {
        UninstallInterfaceSeams();
        sound_timer_clock_ms = m_clock;
        GameResFiles::TearDown();
    }
    static ObjID Make(i32 triple)
    {
        const ObjID id = create_object(triple);
        EXPECT_NE(id, 0) << std::hex << triple;
        return id;
    }
    // Points straight into the object's class record, so writing through it changes the panel, and
    // reading through it shows what the puzzle code stored there.
    Class9Record* Words(ObjID id) { return (Class9Record*)obj_class_record(id); }
    // A block puzzle panel with its data object.
    ObjID MakeBlock(const std::vector<u8>& cells, u32 target_word)
    {
        const ObjID data = Make(0x0C0000);
        const ObjID panel = Make(0x090300);
        u32 w[4];
        PackCells(cells, w);
        TriggerRecord* d = (TriggerRecord*)obj_class_record(data);
        for (int j = 0; j < 4; ++j)
            d->operands[j] = w[j];
        // The low half names the data object that holds the cells;
        // PanelUseOpensAndSolvesWithTheTool follows the same link to read the stored solution.
        Words(panel)->d8[2] = 0x10000000u | (u16)data;
        Words(panel)->d8[3] = target_word;
        return panel;
    }
    // Lists the cells row by row, with cell c at row c / columns and column c % columns.
    std::vector<u8> Cells(const BlockPuzzleRecord* r)
    {
        std::vector<u8> v;
        for (int c = 0; c < r->rows * r->columns; ++c)
            v.push_back(block_cell_get(r->cells, c));
        return v;
    }
    PlayerRecord& p = player_state;
    u32 (*m_clock)() = nullptr;
};

TEST_F(Puzzles, WireZeroWordsGiveTheDefaults)
{
    WirePuzzleRecord r = {};
    EXPECT_EQ(wire_puzzle_setup(&r, 0, 0, 0), 1);
    EXPECT_EQ(r.wire_count, 4);
    EXPECT_EQ(r.terminal_count, 6);
    EXPECT_EQ(r.threshold, 128);
    EXPECT_EQ(r.scoring_mode, 0);
    EXPECT_EQ(r.weight, 42);
    const u8 ends[4][4] = {{1, 4, 0, 2}, {2, 0, 1, 5}, {3, 2, 2, 0}, {5, 5, 5, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r.wires[i].left, ends[i][0]) << i;
        EXPECT_EQ(r.wires[i].right, ends[i][1]) << i;
        EXPECT_EQ(r.wires[i].target_left, ends[i][2]) << i;
        EXPECT_EQ(r.wires[i].target_right, ends[i][3]) << i;
    }
    // One bit for each occupied terminal: left ends 1, 2, 3 and 5 give 2 + 4 + 8 + 32 = 0x2E, and
    // right ends 4, 0, 2 and 5 give 16 + 1 + 4 + 32 = 0x35.
    EXPECT_EQ(r.left_mask, 0x2E);
    EXPECT_EQ(r.right_mask, 0x35);
    EXPECT_EQ(r.selected, PUZZLE_NO_SELECTION);
    EXPECT_EQ(r.last_reading, r.score);
}

TEST_F(Puzzles, WireCountsAreClampedAndTheHardestVariantDividesSafely)
{
    WirePuzzleRecord r = {};
    wire_puzzle_setup(&r, 0x9F, 0, 0);
    EXPECT_EQ(r.wire_count, 6) << "the record holds six wires";
    EXPECT_EQ(r.terminal_count, 6);
    p.quest_vars[30] = 3;
    // In this variant the panel's number is part of the terminal count. 11 leaves a remainder of
    // 2, so the nibble 4 becomes 6 terminals and cannot be mistaken for a plain 4.
    p.open_panel_obj = 11;
    wire_puzzle_setup(&r, 0x70, 0, 0);
    EXPECT_EQ(r.terminal_count, 6) << "seven terminals would divide by zero";
    wire_puzzle_setup(&r, 0x40, 0, 0);
    EXPECT_EQ(r.terminal_count, 4 + 11 % 3);
    EXPECT_EQ(r.scoring_mode, 1);
    EXPECT_EQ(r.threshold, 255);
}

TEST_F(Puzzles, WireScoring)
{
    WirePuzzleRecord r = {};
    // The same word for the target and the current position puts every wire on its own target from
    // the start.
    wire_puzzle_setup(&r, 0, WIRE_DEFAULT_TARGET, WIRE_DEFAULT_TARGET);
    // Four wires at 6 points make 24, and 24 * 42 / 4 = 252. The cases below use weight 4 so that
    // the score equals the points themselves.
    EXPECT_EQ(r.score, 252) << "four matching wires";
    p.drug_timer[5] = 3;
    // A quarter of 252 is 63, and 315 is cut to 255.
    wire_puzzle_score(&r);
    EXPECT_EQ(r.score, 255) << "the puzzle drug adds a quarter, capped";
    p.drug_timer[5] = 0;
    // Mode 1: own target 6, one end 2, same difference 3, else 0.
    struct Case
    {
        u8 l, r, tl, tr;
        i32 points;
    };
    // The rules exclude each other: (1, 2) on its own target also keeps the difference, yet scores
    // just 6. (3, 4) misses both ends but differs by -1 as the target (1, 2) does, hence 3; (3, 0)
    // has neither and scores 0.
    const Case cases[] = {
        {1, 2, 1, 2, 6}, {1, 3, 1, 2, 2}, {0, 2, 1, 2, 2}, {3, 4, 1, 2, 3}, {3, 0, 1, 2, 0}};
    for (const Case& c : cases)
    {
        WirePuzzleRecord m = {};
        m.wire_count = 1;
        m.weight = 4;
        m.scoring_mode = 1;
        m.wires[0] = {c.l, c.r, c.tl, c.tr};
        wire_puzzle_score(&m);
        EXPECT_EQ(m.score, c.points) << int(c.l) << int(c.r);
    }
    // Mode 0 looks at every wire's target: wire 0 sits on wire 1's target.
    WirePuzzleRecord m = {};
    m.wire_count = 2;
    m.weight = 4;
    m.wires[0] = {4, 5, 0, 0};
    // Wire 1 at (0, 3) misses its own target (4, 5); the one end it shares with a target is left 0
    // of wire 0's (0, 0).
    m.wires[1] = {0, 3, 4, 5};
    wire_puzzle_score(&m);
    EXPECT_EQ(m.score, 6 + 1) << "6 for wire 0; wire 1 has its own left end";
}

TEST_F(Puzzles, WireReadingSolvesAndStores)
{
    const ObjID target = Make(0x090300);
    const ObjID panel = Make(0x090300);
    Words(panel)->d8[1] = 0;
    WirePuzzleRecord* r = wire_record();
    // The record must name its panel before the reading, because solving writes the result into
    // that object's words.
    r->obj = panel;
    wire_puzzle_setup(r, 0, WIRE_DEFAULT_TARGET, WIRE_DEFAULT_TARGET);
    const i32 reading = wire_puzzle_reading(r);
    EXPECT_LT(reading, 0) << "solved: the reading comes back negated";
    EXPECT_GE(-reading, 128);
    EXPECT_EQ(r->solved, 1);
    EXPECT_EQ(Words(panel)->d8[2] & 0x00F00000u, 0x00F00000u);
    // Four wires fill 24 bits: three bits for each end, two ends for each wire.
    EXPECT_EQ(Words(panel)->d8[4], WIRE_DEFAULT_TARGET & 0xFFFFFF);
    // Once solved the meter sits near its top without noise.
    EXPECT_EQ(wire_puzzle_reading(r), 255) << "252 - 10 + 19, capped";
    (void)target;
    // A low score reads negative and stays unsolved.
    WirePuzzleRecord low = {};
    wire_puzzle_setup(&low, 0, 0, 0);
    low.score = 0;
    // The reading is noisy, so one call need not come out below zero. A negative value here means
    // a low meter and not a solution, which is why the solved flag has to be checked as well.
    bool negative = false;
    for (int i = 0; i < 50 && !negative; ++i)
        negative = wire_puzzle_reading(&low) < 0;
    EXPECT_TRUE(negative);
    EXPECT_EQ(low.solved, 0);
}

TEST_F(Puzzles, WireClicksSwapEnds)
{
    const ObjID panel = Make(0x090300);
    WirePuzzleRecord* r = wire_record();
    r->obj = panel;
    wire_puzzle_setup(r, 0, 0, 0);
    // Clicks count only from the MFD that shows the puzzle; mfd below has id 0 from its empty
    // initialiser, other has id 1.
    puzzle_shown_on = 0;
    MfdRecord mfd = {};
    UiEvent down = {};
    down.mouse.action = 0x02;
    // Left terminal 1 (wire 0) onto left terminal 2 (wire 1): they swap.
    wire_puzzle_click(&mfd, 0 | 1u << 16, &down, nullptr);
    EXPECT_EQ(r->selected, 1);
    // The low half of the click word is the column (0 left, 1 right), the high half the terminal.
    wire_puzzle_click(&mfd, 0 | 2u << 16, &down, nullptr);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION);
    EXPECT_EQ(r->wires[0].left, 2);
    EXPECT_EQ(r->wires[1].left, 1);
    // Both terminals are still occupied after a swap, so the mask stays as it was.
    EXPECT_EQ(r->left_mask, 0x2E);
    // Onto a free terminal: the mask bit moves.
    wire_puzzle_click(&mfd, 0 | 5u << 16, &down, nullptr);
    wire_puzzle_click(&mfd, 0 | 4u << 16, &down, nullptr);
    EXPECT_EQ(r->wires[3].left, 4);
    // Wire 3 left terminal 5 for 4: 0x2E less 0x20 plus 0x10 is 0x1E.
    EXPECT_EQ(r->left_mask, 0x1E);
    // A click in the other column only clears the selection.
    wire_puzzle_click(&mfd, 0 | 4u << 16, &down, nullptr);
    wire_puzzle_click(&mfd, 1 | 0u << 16, &down, nullptr);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION);
    EXPECT_EQ(r->wires[3].left, 4);
    // Right terminal 0 belongs to wire 1, so a swap across the columns would have shown here.
    EXPECT_EQ(r->wires[1].right, 0);
    // The position word follows every click.
    EXPECT_EQ(Words(panel)->d8[4] & 7, 2u);
    // Another MFD, a release or an empty terminal do nothing.
    MfdRecord other = {};
    other.id = 1;
    wire_puzzle_click(&other, 0 | 1u << 16, &down, nullptr);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION);
    UiEvent up = {};
    up.mouse.action = 0x04;
    wire_puzzle_click(&mfd, 0 | 1u << 16, &up, nullptr);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION);
    wire_puzzle_click(&mfd, 0 | 0u << 16, &down, nullptr);
    EXPECT_EQ(r->selected, PUZZLE_NO_SELECTION) << "no wire ends at left terminal 0";
}

TEST_F(Puzzles, WireAutoSolve)
{
    for (u32 state : {0u, 0x10000u, 0x00000F06u})
    {
        const ObjID panel = Make(0x090300);
        Words(panel)->d8[2] = state;
        WirePuzzleRecord* r = wire_record();
        // wire_record() hands out the same record in each round; a solved flag left from the round
        // before would make the solver report 1 at once.
        std::memset(r, 0, sizeof *r);
        r->obj = panel;
        wire_puzzle_setup(r, state, 0, 0);
        EXPECT_EQ(puzzle_auto_solve(panel), 0) << state;
        EXPECT_EQ(r->solved, 1) << state;
        EXPECT_NE(Words(panel)->d8[2] & 0x00F00000u, 0u);
        EXPECT_EQ(puzzle_auto_solve(panel), 1) << "already solved";
        // Rebuilds the mask from the wires. A solver that moved ends without keeping left_mask in
        // step would fail here, and later clicks would look for wires at empty terminals.
        u8 left = 0;
        for (int i = 0; i < r->wire_count; ++i)
            left |= (u8)(1 << r->wires[i].left);
        EXPECT_EQ(left, r->left_mask);
    }
}

TEST_F(Puzzles, BlockCellsStraddleWords)
{
    u8 cells[16] = {};
    // All cells are written before any is read, so a write that disturbs its neighbour is caught.
    // The factor 5 is odd, so eight cells in a row take all eight values.
    for (int c = 0; c < 42; ++c)
        block_cell_set(cells, c, (u8)((c * 5 + 3) & 7));
    for (int c = 0; c < 42; ++c)
        EXPECT_EQ(block_cell_get(cells, c), (c * 5 + 3) & 7) << c;
    // Cell 10 lies across the first two words.
    u8 one[16] = {};
    block_cell_set(one, 10, 7);
    // Bits 30 and 31 are the top two of byte 3, and bit 32 is the lowest of byte 4.
    EXPECT_EQ(one[3], 0xC0);
    EXPECT_EQ(one[4], 0x01);
}

TEST_F(Puzzles, BlockSetupReadsTheCellStream)
{
    // 2 rows of 3: the stream holds every kind; unpowered forms are kept.
    const std::vector<u8> stream = {1, 2, 3, 4, 5, 6};
    // Cell values: 0 empty, 1 switch off, 2 switch on, 3 the same powered, 4 conductor, 5 powered,
    // 6 gate closed, 7 gate open. Setup drops stored power, so 3 comes back as 2 and 5 as 4.
    const ObjID panel = MakeBlock(stream, BlockTarget(0, 2, 3, LeftAt(0), RightAt(1)));
    BlockPuzzleRecord* r = block_record();
    ASSERT_TRUE(block_puzzle_setup(r, panel, Words(panel)->d8[2], Words(panel)->d8[3]));
    EXPECT_EQ(Cells(r), (std::vector<u8>{1, 2, 2, 4, 4, 6}));
    EXPECT_EQ(r->rows, 2);
    EXPECT_EQ(r->columns, 3);
    EXPECT_EQ(r->hint_valid, 0);
    // The easy levels: gates become conductors, every fourth empty a switch.
    p.quest_vars[30] = 0;
    p.open_panel_obj = 3;
    const ObjID easy = MakeBlock({6, 0, 0, 0, 0, 0}, BlockTarget(0, 2, 3, LeftAt(0), RightAt(1)));
    ASSERT_TRUE(block_puzzle_setup(r, easy, Words(easy)->d8[2], Words(easy)->d8[3]));
    // Only cell 2 becomes a switch: the next one, four cells on, would be cell 6, past the end of
    // this grid.
    EXPECT_EQ(Cells(r), (std::vector<u8>{4, 0, 1, 0, 0, 0}));
}

TEST_F(Puzzles, BlockSetupRefusesGridsThatDoNotFit)
{
    struct Case
    {
        u32 rows, columns, source, target;
    };
    // Seven rows of 3 or three rows of 8 would fit 42 cells, so these two are refused for the side
    // limits. The next two place a terminal beyond a 3 by 3 board, and the last has no cells at
    // all.
    const Case cases[] = {{7, 3, LeftAt(0), RightAt(0)},
                          {3, 8, LeftAt(0), RightAt(0)},
                          {3, 3, LeftAt(5), RightAt(0)},
                          {3, 3, LeftAt(0), 0 << 3 | 4},
                          {0, 0, LeftAt(0), RightAt(0)}};
    BlockPuzzleRecord* r = block_record();
    for (const Case& c : cases)
    {
        const ObjID panel = MakeBlock({}, BlockTarget(0, c.rows, c.columns, c.source, c.target));
        // A pattern that setup would not leave behind makes any early write to the record visible.
        std::memset(r, 0xAB, sizeof *r);
        app.warnings.clear();
        EXPECT_FALSE(block_puzzle_setup(r, panel, Words(panel)->d8[2], Words(panel)->d8[3]))
            << c.rows << c.columns;
        EXPECT_EQ(r->obj, 0xABAB) << "nothing written";
        EXPECT_NE(app.warnings.find("Block puzzle " + std::to_string(panel)), std::string::npos);
    }
}

TEST_F(Puzzles, BlockClickPatterns)
{
    // A 5 by 5 board of switches off, clicked in the middle.
    const std::vector<u8> off(25, 1);
    const char* expected[5] = {// mode 0: row and column
                               "..X.."
                               "..X.."
                               "XXXXX"
                               "..X.."
                               "..X..",
                               // mode 1: the 3 by 3 block
                               "....."
                               ".XXX."
                               ".XXX."
                               ".XXX."
                               ".....",
                               // mode 2: both diagonals, the centre once
                               "X...X"
                               ".X.X."
                               "..X.."
                               ".X.X."
                               "X...X",
                               // mode 3: all of them
                               "X.X.X"
                               ".XXX."
                               "XXXXX"
                               ".XXX."
                               "X.X.X",
                               // mode 4: the cell alone
                               "....."
                               "....."
                               "..X.."
                               "....."
                               "....."};
    for (u32 mode = 0; mode < 5; ++mode)
    {
        BlockPuzzleRecord r = {};
        r.rows = r.columns = 5;
        r.mode = (u8)mode;
        r.source = LeftAt(0);
        r.target = RightAt(4);
        for (int c = 0; c < 25; ++c)
            block_cell_set(r.cells, c, 1);
        EXPECT_EQ(block_click(&r, 2u << 16 | 2), 2) << mode;
        std::string got;
        // Only the value 2 counts as flipped. Modes 2 and 3 turn on cell (0, 0), right beside the
        // source, and it still reads 2 and not 3: a click flips switches but does not spread
        // power.
        for (int c = 0; c < 25; ++c)
            got += block_cell_get(r.cells, c) == 2 ? 'X' : '.';
        EXPECT_EQ(got, expected[mode]) << "mode " << mode;
    }
    // Conductors, gates and empty cells do not react.
    BlockPuzzleRecord r = {};
    r.rows = 1;
    r.columns = 3;
    r.source = LeftAt(0);
    r.target = RightAt(0);
    block_cell_set(r.cells, 0, 4);
    block_cell_set(r.cells, 1, 6);
    block_cell_set(r.cells, 2, 0);
    // With a single row the click word is just the column; the row would go in the high half.
    for (u32 k = 0; k < 3; ++k)
        block_click(&r, k);
    EXPECT_EQ(Cells(&r), (std::vector<u8>{4, 6, 0}));
}

TEST_F(Puzzles, BlockPowerAndGates)
{
    // Row 0: conductor, gate, conductor; row 1: conductor, conductor, empty.
    BlockPuzzleRecord r = {};
    r.rows = 2;
    r.columns = 3;
    r.source = LeftAt(0);
    r.target = RightAt(0);
    const u8 one_side[6] = {4, 6, 4, 0, 0, 0};
    for (int c = 0; c < 6; ++c)
        block_cell_set(r.cells, c, one_side[c]);
    // Power enters at cell 0 and turns it to 5. The gate in cell 1 has just that one powered
    // neighbour, so cell 2 behind it stays dark.
    EXPECT_FALSE(block_propagate(&r)) << "a gate next to one powered cell stays off";
    EXPECT_EQ(Cells(&r), (std::vector<u8>{5, 6, 4, 0, 0, 0}));
    // Row 1 gives a second way round: power runs down to cell 3, on to cell 4, and reaches the
    // gate from below. With cells 0 and 4 both powered it opens and feeds cell 2.
    block_cell_set(r.cells, 3, 4);
    block_cell_set(r.cells, 4, 4);
    EXPECT_TRUE(block_propagate(&r)) << "two powered neighbours open the gate";
    EXPECT_EQ(Cells(&r), (std::vector<u8>{5, 7, 5, 5, 5, 0}));
    EXPECT_EQ(block_cell_at(&r, 0, -1), 3) << "the source terminal";
    EXPECT_EQ(block_cell_at(&r, 0, 3), 3) << "the target terminal follows its edge cell";
    EXPECT_EQ(block_cell_at(&r, 1, 3), 0);
    EXPECT_EQ(block_progress(&r), 255);
    BlockPuzzleRecord none = {};
    none.rows = 1;
    none.columns = 1;
    none.source = LeftAt(0);
    none.target = RightAt(0);
    EXPECT_EQ(block_progress(&none), 0) << "no distance";
}

TEST_F(Puzzles, BlockSearchFindsKnownSolutions)
{
    // One row: conductors around switches off; every mode has a solution.
    struct Case
    {
        u32 mode;
        std::vector<u8> cells;
        u32 move;
    };
    const Case cases[] = {
        {0, {4, 4, 1, 4, 4}, 2}, {1, {4, 4, 1, 4, 4}, 2}, {2, {4, 4, 1, 4, 4}, 2},    {3, {4, 1, 4, 1, 4}, 1},
        {4, {4, 1, 4, 1, 4}, 1}, {1, {4, 1, 1, 1, 4}, 2}, {4, {1, 1, 4, 4, 1, 4}, 0},
    };
    for (const Case& c : cases)
    {
        BlockPuzzleRecord r = {};
        r.rows = 1;
        r.columns = (u8)c.cells.size();
        r.mode = (u8)c.mode;
        r.source = LeftAt(0);
        r.target = RightAt(0);
        for (size_t k = 0; k < c.cells.size(); ++k)
            block_cell_set(r.cells, (i32)k, c.cells[k]);
        BlockPuzzleRecord solved = {};
        // 99 is no column of these boards, so a move left unset cannot pass for an answer.
        u32 move = 99;
        ASSERT_TRUE(block_search(&r, &solved, &move, 0, 0, block_move_limit(&r), ui_realtime_clock() + 420))
            << "mode " << c.mode;
        // Where several clicks would do, the lowest column is reported: in mode 3 either switch
        // works and 1 is given. In mode 1 with three switches only the middle one reaches all,
        // hence 2. Mode 4 needs a click for each switch and reports the first.
        EXPECT_EQ(move, c.move) << "mode " << c.mode;
        EXPECT_EQ(solved.solved, 1);
        // Spreads power afresh over the returned board, so the solved flag is not taken on its
        // word.
        EXPECT_TRUE(block_propagate(&solved));
        EXPECT_EQ(Cells(&r), c.cells) << "the search leaves the record alone";
    }
    // A passed deadline ends the search unsuccessfully.
    BlockPuzzleRecord r = {};
    r.rows = 1;
    r.columns = 3;
    r.source = LeftAt(0);
    r.target = RightAt(0);
    block_cell_set(r.cells, 0, 4);
    block_cell_set(r.cells, 1, 1);
    block_cell_set(r.cells, 2, 4);
    u32 move = 0;
    // The clock stands still, so this deadline equals the present time; a deadline that is reached
    // counts as passed. One tick more is enough below, as no time goes by during the search.
    EXPECT_FALSE(block_search(&r, nullptr, &move, 0, 0, 4, ui_realtime_clock()));
    EXPECT_FALSE(block_search(&r, nullptr, &move, 0, 0, 4, ui_realtime_clock() - 1));
    EXPECT_TRUE(block_search_deepening(&r, nullptr, 4, &move, true, ui_realtime_clock() + 1));
}

TEST_F(Puzzles, BlockSearchNeedsTwoMoves)
{
    // Mode 2 on one row flips only the clicked cell: two switches, two moves.
    BlockPuzzleRecord r = {};
    r.rows = 1;
    r.columns = 5;
    r.mode = 2;
    r.source = LeftAt(0);
    r.target = RightAt(0);
    const u8 cells[5] = {4, 1, 4, 1, 4};
    for (int c = 0; c < 5; ++c)
        block_cell_set(r.cells, c, cells[c]);
    u32 move = 99;
    // A limit of one move must fail, which proves that the deepening search below really needed
    // its second move.
    EXPECT_FALSE(block_search(&r, nullptr, &move, 0, 0, 1, ui_realtime_clock() + 420));
    BlockPuzzleRecord solved = {};
    EXPECT_TRUE(block_search_deepening(&r, &solved, 3, &move, true, ui_realtime_clock() + 420));
    EXPECT_EQ(move, 1u) << "the first of the two moves";
    EXPECT_EQ(Cells(&solved), (std::vector<u8>{5, 3, 5, 3, 5}));
}

TEST_F(Puzzles, BlockHintOnlyWithTheDrug)
{
    const ObjID panel = MakeBlock({4, 4, 1, 4, 4}, BlockTarget(0, 1, 5, LeftAt(0), RightAt(0)));
    BlockPuzzleRecord* r = block_record();
    ASSERT_TRUE(block_puzzle_setup(r, panel, Words(panel)->d8[2], Words(panel)->d8[3]));
    EXPECT_EQ(r->hint_valid, 0);
    p.drug_timer[5] = 1;
    block_puzzle_hint(false);
    EXPECT_EQ(r->hint_valid, 1);
    EXPECT_EQ(r->hint_row, 0);
    EXPECT_EQ(r->hint_column, 2);
    // Cleared by hand so that the refused call below cannot pass on the hint left by the first.
    r->hint_valid = 0;
    block_puzzle_hint(true);
    EXPECT_EQ(r->hint_valid, 0) << "checked: only while slot 4 shows the block puzzle";

    // Taking the drug with the puzzle in slot 4 shows the hint; it goes when
    // the drug wears off.
    p.mfd_slot_func[4] = MFD_FUNC_BLOCK_PUZZLE;
    // drug_timer[5] is still 1 from above; the table's function is called directly, and the hint
    // depends on that timer.
    drug_table[5].take();
    EXPECT_EQ(r->hint_valid, 1);
    p.drug_timer[5] = 0;
    drug_table[5].wear_off();
    EXPECT_EQ(r->hint_valid, 0);
}

TEST_F(Puzzles, BlockScrambleOnAFixedSeed)
{
    // A 3 by 3 board of conductors with a switch off in the middle row.
    const std::vector<u8> start = {4, 4, 4, 1, 4, 1, 4, 4, 4};
    auto Setup = [&](BlockPuzzleRecord* r)
    {
        std::memset(r, 0, sizeof *r);
        r->rows = r->columns = 3;
        // Mode 4 flips the clicked cell alone. The terminals sit at row 1 beside cells 3 and 5,
        // both switches off, so no power passes until both are on.
        r->mode = 4;
        r->source = LeftAt(1);
        r->target = RightAt(1);
        for (int c = 0; c < 9; ++c)
            block_cell_set(r->cells, c, start[c]);
    };
    BlockPuzzleRecord a, b;
    Setup(&a);
    Setup(&b);
    const ObjID seed = Make(0x090300);
    block_scramble(&a, seed);
    block_scramble(&b, seed);
    EXPECT_EQ(Cells(&a), Cells(&b)) << "the same seed scrambles alike";
    int gates = 0;
    // The start board has no gate, so the one found was placed by the scramble; the search after
    // it proves the board can still be solved.
    for (u8 v : Cells(&a))
        gates += v == 6;
    EXPECT_EQ(gates, 1);
    u32 move = 0;
    EXPECT_TRUE(block_search(&a, nullptr, &move, 0, 0, block_move_limit(&a), ui_realtime_clock() + 420));
    // The marked seed object leaves the board alone.
    objs[seed].flags |= 0x20;
    Setup(&b);
    block_scramble(&b, seed);
    EXPECT_EQ(Cells(&b), start);
}

// A big board of switches that no few moves connect (an empty column cuts
// the source off): the searches give up at their deadlines, read on a
// clock that moves while they run, instead of walking their whole trees.
TEST_F(Puzzles, FailingSearchesStopAtTheirDeadlines)
{
    BlockPuzzleRecord* r = block_record();
    std::memset(r, 0, sizeof *r);
    r->rows = BLOCK_MAX_ROWS;
    r->columns = BLOCK_MAX_COLUMNS;
    r->mode = 0;
    r->source = LeftAt(0);
    r->target = RightAt(5);
    // Empty cells neither carry power nor react to clicks, so column 3 stays a wall whatever is
    // pressed.
    for (int c = 0; c < r->rows * r->columns; ++c)
        block_cell_set(r->cells, c, c % r->columns == 3 ? 0 : 1);
    const std::vector<u8> start = Cells(r);
    // From here each reading costs a millisecond, so a search that looks at the clock must reach
    // its deadline.
    s_clock_step = 1;
    p.drug_timer[5] = 1;
    // Read directly and not through FakeClock, so that taking the time does not move it.
    u32 from = s_clock_ms;
    block_puzzle_hint(false);
    EXPECT_EQ(r->hint_valid, 0);
    // 420 ticks are 1.5 seconds.
    EXPECT_GE(s_clock_ms - from, 1500u);
    // The ten milliseconds of slack allow for a few readings around the search; one that kept
    // going after its deadline would exceed them.
    EXPECT_LT(s_clock_ms - from, 1510u) << "the hint's search stops at its deadline";

    from = s_clock_ms;
    block_scramble(r, 0);
    EXPECT_EQ(Cells(r), start) << "the gate whose search ran out is taken back";
    EXPECT_GE(s_clock_ms - from, 1000u);
    // Trying a second gate would start another search and add a further second.
    EXPECT_LT(s_clock_ms - from, 1010u) << "one search of one second, then the scramble ends";
}

TEST_F(Puzzles, PanelUseOpensAndSolvesWithTheTool)
{
    const ObjID panel = MakeBlock({4, 4, 1, 4, 4}, BlockTarget(0, 1, 5, LeftAt(0), RightAt(0)));
    EXPECT_TRUE(use_puzzle_panel(panel, 0));
    EXPECT_EQ(p.open_panel_obj, panel);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_BLOCK_PUZZLE);
    EXPECT_EQ(mfd_puzzle_save.grid_tag, PUZZLE_GRID_TAG);
    EXPECT_EQ(mfd_puzzle_save.grid_obj, panel);
    EXPECT_EQ(objs[panel].frame, 1);
    // The player plays on, away from the start; the solver starts over.
    BlockPuzzleRecord* r = block_record();
    // An empty cell in the middle leaves this record without a solution, so the solver can only
    // succeed by starting again from the panel's stored cells.
    block_cell_set(r->cells, 2, 0);
    EXPECT_EQ(puzzle_auto_solve(panel), 0);
    EXPECT_EQ(r->solved, 1);
    EXPECT_EQ(Words(panel)->d8[3] & 1, 1u) << "solved bit in the target word";
    const TriggerRecord* data = (const TriggerRecord*)obj_class_record((ObjID)(Words(panel)->d8[2] & 0xFFFF));
    u32 w[4];
    PackCells({5, 5, 2, 5, 5}, w); // switches unpowered
    // Comparing all four words also shows that nothing was written beyond the five cells.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(data->operands[j], w[j]) << j;
    EXPECT_EQ(puzzle_auto_solve(panel), 1) << "already solved";

    // The solving tool on a puzzle without a solution: refused, message 76.
    const ObjID stuck = MakeBlock({4, 0, 4}, BlockTarget(0, 1, 3, LeftAt(0), RightAt(0)));
    const ObjID tool = Make(PUZZLE_SOLVING_TOOL);
    // The use counts as handled even though the tool is refused, so the result is true here too;
    // the message and the kept tool tell the two outcomes apart.
    EXPECT_TRUE(use_puzzle_panel(stuck, tool));
    EXPECT_STREQ(last_message, "msg76");
    EXPECT_TRUE(objs[tool].active) << "a refused tool is kept";
    // On a wire puzzle it works and is used up.
    const ObjID wire = Make(0x090300);
    // The same tool again, which proves that the refusal left it fit for use.
    EXPECT_TRUE(use_puzzle_panel(wire, tool));
    EXPECT_EQ(wire_record()->solved, 1);
    EXPECT_FALSE(objs[tool].active);
}

TEST_F(Puzzles, EasiestLevelSolvesOnFirstUse)
{
    p.difficulty[2] = 0;
    const ObjID wire = Make(0x090300);
    // No tool is given: the difficulty alone makes the first use solve the puzzle, and the panel
    // still opens in slot 4.
    EXPECT_TRUE(use_puzzle_panel(wire, 0));
    EXPECT_EQ(wire_record()->solved, 1);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_WIRE_PUZZLE);
}
} // namespace
