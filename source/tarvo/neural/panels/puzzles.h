// The two puzzles that puzzle panels in the level open in MFD slot 4: the
// wire puzzle (MFD function 18: move wire ends until a meter reaches its
// threshold) and the block puzzle (function 26: flip switches until power
// flows from a source to a target). Both keep their state in the puzzle
// object's words, so they survive saves and level changes; the 64-byte
// puzzle record in the player record is rebuilt from the words whenever
// the panel is used. Also the automatic solver for both kinds, and the MFD
// puzzle save area shared with the game console.
//
// Usage: puzzles_install();                   // fills the MFD rows and the slots
//        use_puzzle_panel(obj, held);          // object use of a puzzle panel
//        if (puzzle_auto_solve(obj) == 0) ...  // the solving tool worked
#pragma once
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define PUZZLE_RECORD_SIZE 64
#define PUZZLE_GRID_TAG 0x47726964u
#define PUZZLE_GAME_TAG 0x47616D00u
#define PUZZLE_SEARCH_STACK_SIZE 192
#define WIRE_MAX_WIRES 6
#define WIRE_MAX_TERMINALS 6
#define BLOCK_MAX_ROWS 6
#define BLOCK_MAX_COLUMNS 7
#define WIRE_DEFAULT_TARGET 0x1C342A50u
#define WIRE_DEFAULT_POSITION 0x0CB530A1u
// The puzzle string resource and the message resource of object use.
#define PUZZLE_STRINGS 0x87E
#define PUZZLE_NO_SELECTION 255
#define PUZZLE_NO_OWNER 255
// The solving tool that solves a puzzle at once when used on its panel.
#define PUZZLE_SOLVING_TOOL 0x080300

#pragma pack(push, 1)
struct WireEntry
{
    u8 left, right;               // current ends (rows 0..7)
    u8 target_left, target_right; // the target's ends
};
struct WirePuzzleRecord
{
    u8 wire_count;
    u8 terminal_count;
    u8 weight;
    u8 score;
    WireEntry wires[WIRE_MAX_WIRES];
    u8 left_mask;
    u8 right_mask;
    u8 last_reading;
    u8 threshold;
    u8 redraw;
    u8 selected; // 255 none; bit 4 the right column, bits 0..3 the row
    u8 blink_state;
    u8 blink_mark;
    u8 scoring_mode;
    i16 obj;
    u8 solved;
};
struct BlockPuzzleRecord
{
    u16 obj;
    u8 rows, columns;
    u8 mode;
    u8 source, target; // edge codes: bits 3..4 the edge, bits 0..2 the position
    u8 solved;
    u8 hint_row, hint_column, hint_valid;
    u8 pad;
    u8 cells[16]; // 3 bits a cell from bit 0 of little-endian words
};
// The area behind the puzzle record that survives it: the block puzzle's
// starting record, the game console's tag and close box, and the stack of
// the console's move search. Never part of a save.
struct MfdPuzzleSaveArea
{
    u32 grid_tag;
    u16 grid_obj;
    u16 grid_level;
    u8 grid_record[PUZZLE_RECORD_SIZE];
    u32 game_tag;
    i16 close_box[4];
    u8 search_stack[PUZZLE_SEARCH_STACK_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(WirePuzzleRecord) <= PUZZLE_RECORD_SIZE, "wire record fits the puzzle record");
static_assert(sizeof(BlockPuzzleRecord) <= PUZZLE_RECORD_SIZE, "block record fits the puzzle record");

extern MfdPuzzleSaveArea mfd_puzzle_save;
// The MFD that owns the puzzle display (255 none yet), and the instruction
// text last drawn on the other MFD.
extern u8 puzzle_shown_on;
extern u32 puzzle_instruction_ref;

WirePuzzleRecord* wire_record();
BlockPuzzleRecord* block_record();

// Wire puzzle.
i32 wire_puzzle_setup(WirePuzzleRecord* r, u32 state, u32 target, u32 position);
void wire_puzzle_score(WirePuzzleRecord* r);
i32 wire_puzzle_reading(WirePuzzleRecord* r);
void wire_puzzle_store(WirePuzzleRecord* r);
i32 wire_puzzle_find_end(const WirePuzzleRecord* r, u8 terminal);
bool wire_puzzle_click(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
void wire_puzzle_expose(MfdRecord* mfd, u8 flags);
i32 wire_puzzle_init(MfdFunc* row);

// Block puzzle.
u8 block_cell_get(const u8* cells, i32 index);
void block_cell_set(u8* cells, i32 index, u8 kind);
u8 block_cell_at(const BlockPuzzleRecord* r, i32 i, i32 k);
bool block_is_powered(u8 value);
void block_flip(BlockPuzzleRecord* r, i32 i, i32 k);
u8 block_click(BlockPuzzleRecord* r, u32 cell);
bool block_propagate(BlockPuzzleRecord* r);
// Deadlines are real-time tick counter values.
bool block_search(const BlockPuzzleRecord* r, BlockPuzzleRecord* out, u32* move, i32 first_row,
                  i32 first_column, i32 budget, u32 deadline);
bool block_search_deepening(const BlockPuzzleRecord* r, BlockPuzzleRecord* out, i32 budget, u32* move,
                            bool deepening, u32 deadline);
i32 block_move_limit(const BlockPuzzleRecord* r);
// False (nothing written, a warning naming the object) for a grid that does
// not fit the record or an edge cell outside the grid.
bool block_puzzle_setup(BlockPuzzleRecord* r, ObjID obj, u32 state, u32 target);
void block_puzzle_hint(bool check);
void block_scramble(BlockPuzzleRecord* r, ObjID seed);
void block_store(BlockPuzzleRecord* r);
// 0..255; 0 when nothing is powered or the grid has no distance.
i32 block_progress(const BlockPuzzleRecord* r);
bool block_puzzle_click(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
// Switches the mouse cursor: over the board the board cursor of the
// puzzle's mode, elsewhere the cursor before it; never handles the event.
bool block_puzzle_handler(MfdRecord* mfd, UiEvent* event);
// The board cursor while it is pushed, else null.
struct UiCursor* block_board_cursor();
void block_puzzle_expose(MfdRecord* mfd, u8 flags);
i32 block_puzzle_init(MfdFunc* row);

// Both kinds.
i32 puzzle_auto_solve(ObjID obj);
// Opens an expose's drawing on the MFD's canvas, clipped to the panel: the
// board moves to this MFD when the one that had it shows something else,
// which draws it in full. Whether to draw in full; canvas_pop ends it.
bool puzzle_expose_begin(const MfdRecord* mfd, bool full);
// Word-wrapped, centred instruction text; for an unsolved block puzzle the
// legend below it in the puzzle's frame colour.
void puzzle_draw_text(const char* text, bool wire, const BlockPuzzleRecord* r);
u8 block_frame_colour(const BlockPuzzleRecord* r);
// Object use of a puzzle panel whose condition held (held: the item at the
// cursor, 0 none).
bool use_puzzle_panel(ObjID obj, ObjID held);
bool drug5_active();
i32 puzzle_difficulty();
// Fills MFD rows 18 and 26 and the world's puzzle-panel slot.
void puzzles_install();
