// The block puzzle: switches, conductors and gates on a grid carry power
// from a source on one edge to a target on another; its solver, the hint
// of the puzzle drug, the hardest variant's scramble and the panel.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"

namespace
{
// Both colour tables are indexed by the puzzle's mode, 0 to 4; a mode beyond that uses entry 0.
const u8 kFrameColour[5] = {122, 95, 36, 84, 213};
const u8 kGateColour[5] = {126, 99, 39, 86, 221};

u8 FrameColour(const BlockPuzzleRecord* r)
{
    return block_frame_colour(r);
}

bool Inside(const BlockPuzzleRecord* r, i32 i, i32 k)
{
    return i >= 0 && k >= 0 && i < r->rows && k < r->columns;
}

// The edge cell of an edge code and the terminal one step outside it.
void EdgeCell(const BlockPuzzleRecord* r, u8 code, i32* i, i32* k, i32* ti, i32* tk)
{
    // The low three bits are the position along the edge, the next two the side: top, bottom,
    // left, right. Code 0x1A is side 3, position 2: cell (2, columns - 1) with its terminal at (2,
    // columns). The position is not checked here, so callers test the cell with Inside.
    const i32 pos = code & 7;
    switch ((code >> 3) & 3)
    {
        case 0:
            *i = 0, *k = pos, *ti = -1, *tk = pos;
            break;
        case 1:
            *i = r->rows - 1, *k = pos, *ti = r->rows, *tk = pos;
            break;
        case 2:
            *i = pos, *k = 0, *ti = pos, *tk = -1;
            break;
        default:
            *i = pos, *k = r->columns - 1, *ti = pos, *tk = r->columns;
            break;
    }
}

u8 Get(const BlockPuzzleRecord* r, i32 i, i32 k)
{
    return block_cell_get(r->cells, k + i * r->columns);
}

void Set(BlockPuzzleRecord* r, i32 i, i32 k, u8 v)
{
    block_cell_set(r->cells, k + i * r->columns, v);
}

// Cell values are 0 empty, 1 open switch, 2 closed switch, 4 conductor and 6 gate; 3, 5 and 7 are
// the last three with power. Only 1 to 3 react to a click.
bool IsSwitch(u8 v)
{
    return v >= 1 && v <= 3;
}

void Unpower(BlockPuzzleRecord* r)
{
    for (i32 i = 0; i < r->rows; ++i)
        for (i32 k = 0; k < r->columns; ++k)
        {
            const u8 v = Get(r, i, k);
            // Every powered value is its unpowered value plus one, so taking one away removes the
            // power and keeps the kind.
            if (block_is_powered(v))
                Set(r, i, k, v - 1);
        }
}

// Deadlines are kept by the platform's clock: the timer's counter stands
// still while the solver runs on the game thread.
bool Passed(u32 deadline)
{
    // The signed difference survives the clock's wrap: at time 5 a deadline of 0xFFFFFFF0 gives
    // 21, so it has passed. It holds while the two are less than half the clock's range apart.
    return (i32)(ui_realtime_clock() - deadline) >= 0;
}

// The 128-bit cell stream of the data object: w3 lowest, w0 highest.
u32 StreamBit(const u32 w[4], i32 bit)
{
    // Bit 40 is bit 8 of w[2].
    return (w[3 - bit / 32] >> (bit % 32)) & 1;
}

// Returns nullptr for an id out of range, an inactive object or another class, so callers can pass
// an id straight from stored data.
TriggerRecord* DataObject(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || objs[id].obj_class != 12)
        return nullptr;
    return (TriggerRecord*)obj_class_record(id);
}

Class9Record* PuzzleWords(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || objs[id].obj_class != 9)
        return nullptr;
    return (Class9Record*)obj_class_record(id);
}

// Steps along rows and columns to the target's edge cell, not to the terminal outside it; ti and
// tk hold that edge cell here.
i32 Distance(const BlockPuzzleRecord* r, i32 i, i32 k)
{
    i32 ti, tk, a, b;
    EdgeCell(r, r->target, &ti, &tk, &a, &b);
    return std::abs(i - ti) + std::abs(k - tk);
}

void Hint(BlockPuzzleRecord* r)
{
    if (!drug5_active())
    {
        // The drug wore off: the hint it gave goes with it.
        if (r->hint_valid)
        {
            r->hint_valid = 0;
            mfd_set_slot_function(MFD_FUNC_BLOCK_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
        }
        return;
    }
    if (r->solved)
        return;
    // Mode 4 gets more tries than a board has cells, so the clock is its only real limit. The
    // others search at most 3 clicks deep, or 2 at difficulty 3, because the work grows quickly
    // with each click.
    const i32 budget = r->mode == 4 ? 99 : puzzle_difficulty() == 3 ? 2 : 3;
    u32 move = 0;
    // Works on copies, so the player's board stays as it is. No solution and running out of time
    // both give false, and the hint is then withdrawn.
    r->hint_valid = block_search_deepening(r, nullptr, budget, &move, true, ui_realtime_clock() + 420);
    if (r->hint_valid)
    {
        r->hint_row = (u8)(move >> 16);
        r->hint_column = (u8)move;
    }
    mfd_set_slot_function(MFD_FUNC_BLOCK_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
}
} // namespace

u8 block_frame_colour(const BlockPuzzleRecord* r)
{
    return kFrameColour[r->mode < 5 ? r->mode : 0];
}

BlockPuzzleRecord* block_record()
{
    // The record lies directly in the player's puzzle state, so a change through this pointer
    // takes effect at once; the solver therefore works on copies.
    return (BlockPuzzleRecord*)player->puzzle_state;
}

u8 block_cell_get(const u8* cells, i32 index)
{
    if (index < 0)
        return 0;
    // A cell may straddle two bytes: cell 2 starts at bit 6, taking two bits from byte 0 and one
    // from byte 1. The next byte is read only when there is one.
    const i32 bit = 3 * index, byte = bit / 8;
    if (byte >= 16)
        return 0;
    u32 v = cells[byte];
    if (byte + 1 < 16)
        v |= (u32)cells[byte + 1] << 8;
    return (u8)((v >> (bit % 8)) & 7);
}

void block_cell_set(u8* cells, i32 index, u8 kind)
{
    // The 128 bits hold 42 whole cells, indexes 0 to 41; cell 42 would need bit 128 and is
    // ignored.
    if (index < 0 || 3 * index + 2 >= 128)
        return;
    for (i32 b = 0; b < 3; ++b)
    {
        const i32 bit = 3 * index + b;
        if (kind & (1u << b))
            cells[bit / 8] |= (u8)(1u << (bit % 8));
        else
            cells[bit / 8] &= (u8) ~(1u << (bit % 8));
    }
}

bool block_is_powered(u8 value)
{
    // Power is the low bit, except that 1 is an open switch.
    return (value & 1) && value != 1;
}

u8 block_cell_at(const BlockPuzzleRecord* r, i32 i, i32 k)
{
    if (Inside(r, i, k))
        return Get(r, i, k);
    // Outside the grid only the two terminals count. The source always reads as powered, and the
    // target reads as its edge cell does, so propagation and drawing can look at neighbours
    // without treating the border specially.
    i32 ei, ek, ti, tk;
    EdgeCell(r, r->source, &ei, &ek, &ti, &tk);
    if (i == ti && k == tk)
        return 3;
    EdgeCell(r, r->target, &ei, &ek, &ti, &tk);
    if (i == ti && k == tk && Inside(r, ei, ek))
        return block_is_powered(Get(r, ei, ek)) ? 3 : 0;
    return 0;
}

void block_flip(BlockPuzzleRecord* r, i32 i, i32 k)
{
    if (!Inside(r, i, k))
        return;
    // A switch closes without power even beside a live cell; block_propagate must run before its
    // power can be read. Cells that are not switches stay as they are.
    const u8 v = Get(r, i, k);
    if (v == 1)
        Set(r, i, k, 2);
    else if (v == 2 || v == 3)
        Set(r, i, k, 1);
}

u8 block_click(BlockPuzzleRecord* r, u32 cell)
{
    const i32 i = (i32)(cell >> 16), k = (i32)(cell & 0xFFFF);
    if (!Inside(r, i, k) || !IsSwitch(Get(r, i, k)))
        return block_cell_at(r, i, k);
    const i32 n = std::max(r->rows, r->columns);
    // Besides the clicked switch, mode 0 flips its row and column, mode 1 the eight cells around
    // it, mode 2 its diagonals, mode 3 both lines and diagonals, and mode 4 nothing more.
    const bool line = r->mode == 0 || r->mode == 3, diagonal = r->mode == 2 || r->mode == 3;
    block_flip(r, i, k);
    if (line)
    {
        for (i32 kk = 0; kk < r->columns; ++kk)
            if (kk != k)
                block_flip(r, i, kk);
        for (i32 ii = 0; ii < r->rows; ++ii)
            if (ii != i)
                block_flip(r, ii, k);
    }
    // n is the longer side, so the diagonals reach every corner, and block_flip ignores the steps
    // that leave the board. Distance 0 is skipped because a second flip would undo the first.
    if (diagonal)
        for (i32 d = -n; d <= n; ++d)
            if (d != 0)
            {
                block_flip(r, i + d, k + d);
                block_flip(r, i + d, k - d);
            }
    if (r->mode == 1)
        for (i32 di = -1; di <= 1; ++di)
            for (i32 dk = -1; dk <= 1; ++dk)
                if (di || dk)
                    block_flip(r, i + di, k + dk);
    return Get(r, i, k);
}

// Computes the power anew from the source and tells whether the target's edge cell has it. Old
// power is removed first; otherwise cells behind a switch just opened would keep feeding each
// other.
bool block_propagate(BlockPuzzleRecord* r)
{
    Unpower(r);
    i32 si, sk, ti, tk;
    EdgeCell(r, r->source, &si, &sk, &ti, &tk);
    if (Inside(r, si, sk))
    {
        const u8 v = Get(r, si, sk);
        // A gate at the source is not lit here: the terminal counts as only one of the two powered
        // neighbours it needs.
        if (v == 2 || v == 4)
            Set(r, si, sk, v + 1);
    }
    static const i32 kDi[4] = {-1, 1, 0, 0}, kDk[4] = {0, 0, -1, 1};
    // Sweeps until nothing changes, since power may run against the scan order. A sweep can only
    // add power, so the loop ends, and the result does not depend on the order.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (i32 i = 0; i < r->rows; ++i)
            for (i32 k = 0; k < r->columns; ++k)
            {
                const u8 v = Get(r, i, k);
                if (v != 2 && v != 4 && v != 6)
                    continue;
                i32 powered = 0;
                for (i32 d = 0; d < 4; ++d)
                    powered += block_is_powered(block_cell_at(r, i + kDi[d], k + kDk[d]));
                // A gate needs two powered neighbours, a closed switch or conductor one.
                if (powered >= (v == 6 ? 2 : 1))
                {
                    Set(r, i, k, v + 1);
                    changed = true;
                }
            }
    }
    i32 ei, ek;
    EdgeCell(r, r->target, &ei, &ek, &ti, &tk);
    return Inside(r, ei, ek) && block_is_powered(Get(r, ei, ek));
}

namespace
{
// Tries the switches from index first onward, the closed ones when on is set and the open ones
// otherwise, and clicks them on a copy. Returns true at the first click or sequence that powers
// the target. False also covers a passed deadline.
bool Pass(const BlockPuzzleRecord* r, BlockPuzzleRecord* out, u32* move, i32 first, i32 budget, u32 deadline,
          bool on)
{
    BlockPuzzleRecord work = *r;
    const i32 cells = r->rows * r->columns;
    u32 first_move = 0;
    bool clicked = false;
    for (i32 c = first; c < cells && budget > 0; ++c)
    {
        if (Passed(deadline))
            return false;
        const i32 i = c / r->columns, k = c % r->columns;
        const u8 v = Get(&work, i, k);
        if (on ? (v != 2 && v != 3) : v != 1)
            continue;
        const u32 m = (u32)i << 16 | (u32)k;
        block_click(&work, m);
        if (!clicked)
            first_move = m;
        clicked = true;
        if (block_propagate(&work))
        {
            *move = r->mode == 4 ? first_move : m;
            if (out)
            {
                *out = work;
                out->solved = 1;
            }
            return true;
        }
        if (r->mode == 4)
        {
            // Switching on only adds power: keep every switch tried.
            --budget;
            continue;
        }
        // Deeper levels start after this cell. Clicking the same switch twice cancels out and the
        // order of clicks does not matter, so going back would only repeat combinations.
        if (budget > 1 &&
            block_search(&work, out, move, (c + 1) / r->columns, (c + 1) % r->columns, budget - 1, deadline))
        {
            *move = m;
            return true;
        }
        // The failed click and all the cells it flipped are taken back before the next switch is
        // tried.
        std::memcpy(work.cells, r->cells, sizeof work.cells);
    }
    return false;
}
} // namespace

bool block_search(const BlockPuzzleRecord* r, BlockPuzzleRecord* out, u32* move, i32 first_row,
                  i32 first_column, i32 budget, u32 deadline)
{
    u32 scratch = 0;
    move = move ? move : &scratch;
    const i32 first = first_row * r->columns + first_column;
    // Closing switches is tried first. Opening one costs an extra unit of budget, so a solution
    // that opens a single switch needs a budget of 2; mode 4 skips that pass, as opening can only
    // take power away there.
    if (Pass(r, out, move, first, budget, deadline, false))
        return true;
    if (r->mode != 4 && budget > 1)
        return Pass(r, out, move, first, budget - 1, deadline, true);
    return false;
}

bool block_search_deepening(const BlockPuzzleRecord* r, BlockPuzzleRecord* out, i32 budget, u32* move,
                            bool deepening, u32 deadline)
{
    if (!deepening)
        return block_search(r, out, move, 0, 0, budget, deadline);
    // Raising the budget one by one finds cheap solutions before longer ones, which the hint
    // wants. A caller that only asks whether a solution exists can pass deepening as false.
    for (i32 b = 1; b <= budget; ++b)
    {
        if (block_search(r, out, move, 0, 0, b, deadline))
            return true;
        if (Passed(deadline))
            return false;
    }
    return false;
}

i32 block_move_limit(const BlockPuzzleRecord* r)
{
    return r->mode == 4 ? r->rows * r->columns : 4;
}

bool block_puzzle_setup(BlockPuzzleRecord* r, ObjID obj, u32 state, u32 target)
{
    // Built in a local record, so the caller's puzzle is untouched when the grid is rejected.
    BlockPuzzleRecord next = {};
    next.obj = (u16)obj;
    // The target word from low to high: 4 bits solved, 8 source edge, 8 target edge, 4 columns, 4
    // rows, 4 mode. 0x1671A030 is an unsolved mode 1 board of 6 rows by 7 columns, fed from the
    // top at column 3, with its target on the right at row 2.
    next.solved = (target & 0xF) != 0;
    next.source = (u8)(target >> 4);
    next.target = (u8)(target >> 12);
    next.columns = (u8)((target >> 20) & 0xF);
    next.rows = (u8)((target >> 24) & 0xF);
    next.mode = (u8)(target >> 28);
    i32 si, sk, ti, tk, a, b;
    EdgeCell(&next, next.source, &si, &sk, &a, &b);
    EdgeCell(&next, next.target, &ti, &tk, &a, &b);
    // An empty grid fails here too, because no edge cell lies inside it.
    if (next.rows > BLOCK_MAX_ROWS || next.columns > BLOCK_MAX_COLUMNS || !Inside(&next, si, sk) ||
        !Inside(&next, ti, tk))
    {
        tw_warning("Block puzzle %d: grid %d by %d with edges 0x%02X, 0x%02X does not fit\n", (int)obj,
                   (int)next.rows, (int)next.columns, (unsigned)next.source, (unsigned)next.target);
        return false;
    }
    // Without a data object the words stay zero and the cells start out empty.
    u32 w[4] = {};
    if (const TriggerRecord* data = DataObject((ObjID)(state & 0xFFFF)))
        for (i32 j = 0; j < 4; ++j)
            w[j] = data->operands[j];
    const bool easy = puzzle_difficulty() <= 1;
    const i32 seed = player->open_panel_obj;
    i32 empties = 0;
    for (i32 c = 0; c < next.rows * next.columns; ++c)
    {
        u8 v = (u8)(StreamBit(w, 3 * c) | StreamBit(w, 3 * c + 1) << 1 | StreamBit(w, 3 * c + 2) << 2);
        // Clearing the low bit drops stored power, so 3, 5 and 7 become 2, 4 and 6; an open switch
        // is kept apart because its low bit is its kind.
        v = v == 1 ? 1 : (u8)(v & 6);
        // At difficulty 0 or 1 gates become plain conductors, and every fourth empty cell becomes
        // an open switch. The seed shifts the start: with seed 6 the empties numbered 2, 6 and 10
        // are changed.
        if (easy && v == 6)
            v = 4;
        else if (easy && v == 0 && (seed + empties++) % 4 == 0)
            v = 1;
        block_cell_set(next.cells, c, v);
    }
    *r = next;
    if (puzzle_difficulty() == 3)
        block_scramble(r, (ObjID)seed);
    // Comes after the scramble, so the hint fits the board the player sees.
    Hint(r);
    puzzle_shown_on = PUZZLE_NO_OWNER;
    return true;
}

void block_puzzle_hint(bool check)
{
    // With check set, does nothing unless slot 4 holds this puzzle.
    if (check && player->mfd_slot_func[4] != MFD_FUNC_BLOCK_PUZZLE)
        return;
    Hint(block_record());
}

// Turns at most one cell into a gate, and keeps it only if the solver still finds a way through. A
// seed object with flag 0x20 leaves the board alone.
void block_scramble(BlockPuzzleRecord* r, ObjID seed)
{
    if (seed > 0 && seed < NUM_OBJECTS && (objs[seed].flags & 0x20))
        return;
    Unpower(r);
    const i32 cells = r->rows * r->columns;
    // The walk below divides by the cell count.
    if (cells == 0)
        return;
    const u32 deadline = ui_realtime_clock() + 280;
    static const i32 kDi[4] = {-1, 1, 0, 0}, kDk[4] = {0, 0, -1, 1};
    for (i32 i = 0; i < r->rows; ++i)
        for (i32 k = 0; k < r->columns; ++k)
        {
            // Visits each cell once, column by column, from a start set by the seed. With 6 rows,
            // 7 columns and seed 100 it starts at 100 % 42 = 16, which is row 4, column 2.
            const i32 d = (seed + k * r->rows + i) % cells;
            const i32 ci = d % r->rows, ck = d / r->rows;
            const u8 v = Get(r, ci, ck);
            if (v == 0)
                continue;
            i32 around = 0;
            for (i32 n = 0; n < 4; ++n)
                around += Inside(r, ci + kDi[n], ck + kDk[n]) && Get(r, ci + kDi[n], ck + kDk[n]) != 0;
            // A gate needs two feeding neighbours and a third to pass power on to.
            if (around < 3)
                continue;
            Set(r, ci, ck, 6);
            u32 move = 0;
            if (block_search(r, nullptr, &move, 0, 0, block_move_limit(r), deadline))
                return;
            // A search cut off by the clock counts as no solution, so the old cell comes back in
            // that case too.
            Set(r, ci, ck, v);
            if (Passed(deadline))
                return;
        }
}

// Writes the board back to the data object in the bit order block_puzzle_setup reads. Powered
// conductors and gates go out as they are, since setup clears their power on loading.
void block_store(BlockPuzzleRecord* r)
{
    if (Class9Record* p = PuzzleWords((ObjID)r->obj))
    {
        if (TriggerRecord* data = DataObject((ObjID)(p->d8[2] & 0xFFFF)))
        {
            // The words are read first so that bits beyond the last cell keep their values.
            u32 w[4];
            for (i32 j = 0; j < 4; ++j)
                w[j] = data->operands[j];
            for (i32 c = 0; c < r->rows * r->columns; ++c)
            {
                u8 v = block_cell_get(r->cells, c);
                if (v == 3)
                    v = 2;
                for (i32 b = 0; b < 3; ++b)
                {
                    const i32 bit = 3 * c + b;
                    u32& word = w[3 - bit / 32];
                    word = (word & ~(1u << (bit % 32))) | ((u32)((v >> b) & 1) << (bit % 32));
                }
            }
            for (i32 j = 0; j < 4; ++j)
                data->operands[j] = w[j];
        }
        if (r->solved)
            p->d8[3] |= 1;
    }
}

// How close power has come to the target, 0 to 255, from the last propagation. If the farthest
// cell is 9 steps away and the nearest powered one 3, it is (9 - 3) * 255 / 9 = 170. No power, or
// a single cell, gives 0.
i32 block_progress(const BlockPuzzleRecord* r)
{
    i32 e = 0, f = -1;
    for (i32 i = 0; i < r->rows; ++i)
        for (i32 k = 0; k < r->columns; ++k)
        {
            const i32 d = Distance(r, i, k);
            e = std::max(e, d);
            if (block_is_powered(Get(r, i, k)) && (f < 0 || d < f))
                f = d;
        }
    if (e == 0 || f < 0)
        return 0;
    return (e - f) * 255 / e;
}

bool block_puzzle_click(MfdRecord* mfd, u32 cell, UiEvent* event, void*)
{
    BlockPuzzleRecord* r = block_record();
    if (mfd->id != puzzle_shown_on || !(event->mouse.action & 0x82) || r->solved)
        return true;
    // The hint was worked out for the board before this click.
    r->hint_valid = 0;
    const i32 i = (i32)(cell >> 16), k = (i32)(cell & 0xFFFF);
    const bool was_switch = Inside(r, i, k) && IsSwitch(Get(r, i, k));
    block_click(r, cell);
    if (was_switch)
    {
        block_store(r);
        mfd_set_slot_function(MFD_FUNC_BLOCK_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
    }
    // A winning click is not noticed here: the redraw runs block_propagate, then marks the puzzle
    // solved and fires its trigger.
    block_puzzle_hint(false);
    return true;
}

namespace
{
// The board cursor: one record whose pixels are reloaded for the mode; it
// sits on the cursor stack of the MFD screen region it was pushed on.
UiCursorRecord s_board_cursor;
GfxBitmap s_board_pixels;
bool s_board_loaded;
UiRegion* s_board_cursor_on;

void LoadBoardCursor(const BlockPuzzleRecord* r)
{
    // This copies the record, not the pixels; it keeps the old pointer so the pixels can be freed
    // after the new ones are loaded.
    const GfxBitmap old = s_board_pixels;
    const bool had = s_board_loaded;
    s_board_loaded =
        load_res_bitmap_scaled(&s_board_cursor, &s_board_pixels,
                               RES_REF(0x26, 59 + (r->mode < 5 ? r->mode : 0)), true, 0) == KORRES_OK;
    if (had)
    {
        GfxBitmap freed = old;
        free_res_bitmap_pixels(&freed);
    }
    if (s_board_cursor_on)
        refresh_cursor();
}

void DropBoardCursor()
{
    if (!s_board_cursor_on)
        return;
    // Removed from the region it was pushed on, which may no longer be the one in use after a
    // change to or from full screen.
    remove_cursor(s_board_cursor_on->cursors, &s_board_cursor.base);
    s_board_cursor_on = nullptr;
    refresh_cursor();
}
} // namespace

bool block_puzzle_handler(MfdRecord* mfd, UiEvent* event)
{
    const MfdGadget& g = mfd_func[MFD_FUNC_BLOCK_PUZZLE].gadgets[0];
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    const bool over = mfd->id == puzzle_shown_on && x >= g.x0 && x < g.x1 && y >= g.y0 && y < g.y1;
    UiRegion* region = fullscreen_view ? &mfd->fullscreen_screen_region : &mfd->screen_region;
    // Also dropped when the display's region changed under the pointer; the next step then pushes
    // it on the new one.
    if (!over || region != s_board_cursor_on)
        DropBoardCursor();
    if (over && !s_board_cursor_on)
    {
        if (!s_board_loaded)
            LoadBoardCursor(block_record());
        // The push reports failure when no pointer position is known yet,
        // though the cursor went onto the stack.
        if (s_board_loaded)
            push_region_cursor(region, &s_board_cursor.base);
        UiCursorStack* stack = region->cursors;
        // The stack itself shows whether the push worked, and the region is remembered only then.
        if (stack && stack->count > 1 && stack->items[stack->count - 1] == &s_board_cursor.base)
            s_board_cursor_on = region;
        refresh_cursor();
    }
    return false;
}

UiCursor* block_board_cursor()
{
    // Gives whatever is on top of that region's stack, or nullptr while the board cursor is not
    // up.
    return s_board_cursor_on && s_board_cursor_on->cursors && s_board_cursor_on->cursors->count > 1
               ? s_board_cursor_on->cursors->items[s_board_cursor_on->cursors->count - 1]
               : nullptr;
}

i32 block_puzzle_init(MfdFunc* row)
{
    const i16 rect[4] = {8, 8, 8 + 64, 8 + 50};
    // A provisional grid of 7 columns by 6 rows with 7-pixel cells; a full redraw fits it to the
    // puzzle's real size.
    const i32 result =
        mfd_grid_gadget_create(&row->gadgets[0], rect, 7 | 6u << 16, 7 | 7u << 16, &block_puzzle_click);
    if (result == 0)
        row->gadget_count = 1;
    return result;
}

namespace
{
// A line whose pixels cycle through colours 3..7.
void Dotted(i32 x0, i32 y0, i32 x1, i32 y1)
{
    // One pixel per step along the longer axis leaves no gaps; equal end points draw a single
    // pixel instead of dividing by zero.
    const i32 steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (i32 s = 0; s <= steps; ++s)
    {
        const i32 x = steps ? x0 + (x1 - x0) * s / steps : x0, y = steps ? y0 + (y1 - y0) * s / steps : y0;
        ui_draw_pixel(3 + s % 5, x, y);
    }
}

void DrawCell(const BlockPuzzleRecord* r, i32 i, i32 k, i32 x, i32 y, bool hint_on)
{
    const u8 v = Get(r, i, k);
    i32 si, sk, a, b;
    EdgeCell(r, r->source, &si, &sk, &a, &b);
    // The source cell's colour wins over the powered one, and a blinking hint replaces either.
    i32 colour = (i == si && k == sk) ? 76 : block_is_powered(v) ? 78 : FrameColour(r);
    if (hint_on && r->hint_valid && i == r->hint_row && k == r->hint_column)
        colour = 55;
    gfx_cur_canvas->colour = colour;
    const i32 cx = x + 3, cy = y + 3;
    switch (v)
    {
        case 1:
            ui_draw_line(x + 1, y + 1, x + 5, y + 5);
            ui_draw_line(x + 5, y + 1, x + 1, y + 5);
            break;
        case 2:
        case 3:
        {
            static const i32 kDi[4] = {-1, 1, 0, 0}, kDk[4] = {0, 0, -1, 1};
            for (i32 d = 0; d < 4; ++d)
            {
                const u8 n = block_cell_at(r, i + kDi[d], k + kDk[d]);
                // Links are drawn to powered neighbours, and from a powered switch to a gate even
                // while the gate lacks its second input; n & 6 is 6 for both gate values.
                if (block_is_powered(n) || (block_is_powered(v) && (n & 6) == 6))
                    Dotted(cx, cy, cx + 7 * kDk[d], cy + 7 * kDi[d]);
            }
            gfx_cur_canvas->colour = colour;
            ui_draw_hline(cx - 3, cy, cx + 3);
            ui_draw_vline(cx, cy - 3, cy + 3);
            break;
        }
        case 4:
        case 5:
            ui_fill_rect_colour(colour, x + 1, y + 1, x + 6, y + 6);
            break;
        case 6:
        case 7:
            ui_fill_rect_colour(v == 7 ? 86 : kGateColour[r->mode < 5 ? r->mode : 0], x + 1, y + 1, x + 6,
                                y + 6);
            ui_draw_box_colour(colour, x + 1, y + 1, x + 6, y + 6);
            break;
        default:
            break;
    }
}

void DrawBoard(BlockPuzzleRecord* r)
{
    const i32 w = ui_value(9), h = ui_value(10);
    const i32 x0 = (w - 7 * r->columns) / 2, y0 = (h - 7 * r->rows) / 2 + 3;
    const i32 x1 = x0 + 7 * r->columns, y1 = y0 + 7 * r->rows;
    mfd_clear_panel_mark();
    ui_set_clip_rect(x0, y0, x1, y1);
    ui_draw_res_bitmap(RES_REF(0x26, 58), x0, y0);
    ui_set_clip_rect(0, 0, w, h);
    ui_draw_box_colour(185, x0 - 1, y0 - 1, x1, y1);
    ui_draw_box_colour(FrameColour(r), x0 - 2, y0 - 2, x1 + 1, y1 + 1);
    const i32 progress = block_progress(r);
    // The bar grows with the board's width: 7 columns at progress 170 give 49 * 170 / 255 = 32
    // pixels, plus the small margins.
    ui_fill_rect_colour(91, x0 - 1, y1 + 4, x0 + 7 * r->columns * progress / 255 + 1, y1 + 6);
    i32 ei, ek, ti, tk;
    EdgeCell(r, r->source, &ei, &ek, &ti, &tk);
    // Terminals lie one cell outside the frame, so a source on the left has tk = -1 and is drawn 7
    // pixels before x0.
    ui_draw_box_colour(77, x0 + 7 * tk, y0 + 7 * ti, x0 + 7 * tk + 6, y0 + 7 * ti + 6);
    ui_draw_box_colour(5, x0 + 7 * tk + 1, y0 + 7 * ti + 1, x0 + 7 * tk + 5, y0 + 7 * ti + 5);
    ui_draw_pixel(7, x0 + 7 * tk + 3, y0 + 7 * ti + 3);
    EdgeCell(r, r->target, &ei, &ek, &ti, &tk);
    ui_fill_rect_colour(r->solved ? 78 : 191, x0 + 7 * tk + 1, y0 + 7 * ti + 1, x0 + 7 * tk + 6,
                        y0 + 7 * ti + 6);
    ui_draw_box_colour(FrameColour(r), x0 + 7 * tk, y0 + 7 * ti, x0 + 7 * tk + 6, y0 + 7 * ti + 6);
    // Bit 7 of the tick counter makes the hint blink, 128 ticks on and 128 off.
    const bool hint_on = (game_tick_counter >> 7) & 1;
    for (i32 i = 0; i < r->rows; ++i)
        for (i32 k = 0; k < r->columns; ++k)
            DrawCell(r, i, k, x0 + 7 * k, y0 + 7 * i, hint_on);
}
} // namespace

void block_puzzle_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW))
    {
        // Without the draw flag the panel is going away: its cursor comes off the stack and its
        // object returns to frame 0.
        DropBoardCursor();
        const ObjID obj = mfd_release_panel_object(mfd->id, MFD_FUNC_BLOCK_PUZZLE);
        if (obj > 0 && obj < NUM_OBJECTS)
            objs[obj].frame = 0;
        return;
    }
    BlockPuzzleRecord* r = block_record();
    // Asking for another redraw each time keeps the hint blinking without any input.
    if (r->hint_valid)
        mfd_set_slot_function(MFD_FUNC_BLOCK_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
    if (!mfd_current_canvas)
        return;
    bool full = puzzle_expose_begin(mfd, (flags & MFD_EXPOSE_FULL) != 0 || ui_scale_mode != 0);
    if (mfd->id == puzzle_shown_on)
    {
        if (full)
        {
            MfdGadget& g = mfd_func[MFD_FUNC_BLOCK_PUZZLE].gadgets[0];
            const i16 x0 = (i16)((ui_value(9) - 7 * r->columns) / 2),
                      y0 = (i16)((ui_value(10) - 7 * r->rows) / 2 + 3);
            const i16 rect[4] = {x0, y0, (i16)(x0 + 7 * r->columns), (i16)(y0 + 7 * r->rows)};
            // Clicks are mapped through this grid, so it must match the place and size DrawBoard
            // uses.
            if (g.state && r->rows && r->columns)
                mfd_grid_gadget_resize(&g, rect, r->columns | (u32)r->rows << 16, 7 | 7u << 16);
        }
        // Propagation runs even on a solved board, as the drawing needs its power; the solved test
        // keeps the trigger from being scheduled twice.
        if (block_propagate(r) && !r->solved)
        {
            schedule_puzzle_trigger((ObjID)r->obj);
            // Set before block_store, which writes the solved mark only when it finds this set.
            r->solved = 1;
            block_store(r);
            full = true;
        }
        if (full)
            LoadBoardCursor(r);
        DrawBoard(r);
    }
    else
    {
        // The second sentence is string 18 without the drug, or 19 plus the mode with it, so mode
        // 2 reads string 21.
        const u32 second = r->solved ? 0 : drug5_active() ? 19u + r->mode : 18u;
        // While unsolved this is only a key for the pair of strings, not a reference to load; the
        // text is redrawn when the key changes or a full redraw is asked for.
        const u32 ref = r->solved ? RES_REF(PUZZLE_STRINGS, 24) : RES_REF(PUZZLE_STRINGS, 17) ^ second << 8;
        if (ref != puzzle_instruction_ref || full)
        {
            char text[512];
            get_string_by_ref(RES_REF(PUZZLE_STRINGS, r->solved ? 24 : 17), text, sizeof text);
            if (!r->solved)
            {
                char more[256];
                get_string_by_ref(RES_REF(PUZZLE_STRINGS, second), more, sizeof more);
                // The limit leaves room for the terminating zero that strncat adds.
                std::strncat(text, more, sizeof text - std::strlen(text) - 1);
            }
            mfd_clear_panel_mark();
            puzzle_draw_text(text, false, r);
            puzzle_instruction_ref = ref;
        }
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}
