// The wire puzzle: wires between two columns of terminals, a meter driven
// by how well the wires match a hidden target, and the panel that draws it.
#include <algorithm>
#include <cstdlib>

#include "source/libraries/2d/gfx.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"

// Runs a puzzle in which wire ends are moved between terminals until a noisy meter reaches a
// threshold. wire_puzzle_setup unpacks three words into the record kept in the player's state and
// has to run before the panel is drawn or clicked. A click moves a wire end, rescores the record
// and stores it in the object; the test for a solved puzzle is made in wire_puzzle_expose, which
// takes a reading as it draws. The MFD named by puzzle_shown_on carries the board and accepts
// clicks, while another one shows instructions.
MfdPuzzleSaveArea mfd_puzzle_save;
u8 puzzle_shown_on = PUZZLE_NO_OWNER;
u32 puzzle_instruction_ref = 0;

namespace
{
const u8 kWireColours[4] = {53, 34, 120, 75};

Class9Record* PuzzleWords(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || objs[id].obj_class != 9)
        return nullptr;
    return (Class9Record*)obj_class_record(id);
}

i32 Points(const WirePuzzleRecord* r, i32 i)
{
    const WireEntry& w = r->wires[i];
    // With a scoring mode set, a wire counts against its own target alone: 6 for both ends, 2 for
    // one end, 3 for the right slant in the wrong place. A wire from 2 to 3 with the target 4 to 5
    // earns 3, since both differences are -1.
    if (r->scoring_mode)
    {
        if (w.left == w.target_left && w.right == w.target_right)
            return 6;
        if (w.left == w.target_left || w.right == w.target_right)
            return 2;
        return w.left - w.right == w.target_left - w.target_right ? 3 : 0;
    }
    // In mode 0 the wire takes its best result over the targets of all wires, so lying exactly on
    // another wire's target also earns 6.
    i32 best = 0;
    for (i32 j = 0; j < r->wire_count; ++j)
    {
        const WireEntry& t = r->wires[j];
        i32 p = 0;
        if (w.left == t.target_left && w.right == t.target_right)
            p = 6;
        else if (w.left == w.target_left || t.right == w.target_right)
            p = 1;
        else if (w.left - w.right == t.target_left - t.target_right)
            p = 3;
        best = std::max(best, p);
    }
    return best;
}

i32 HalfWeight(const WirePuzzleRecord* r)
{
    return (r->weight >> 1) & ~1;
}

// An unsolved puzzle gets a new random amount from 0 to half - 1 on each call, so two calls in one
// draw can differ. A solved one gets the top value, 19 for four wires, and its meter stands still.
i32 Noise(const WirePuzzleRecord* r)
{
    const i32 half = HalfWeight(r);
    if (r->solved)
        return half - 1;
    return half > 0 ? crt_rand() % half : 0;
}

void ThresholdMark(const WirePuzzleRecord* r)
{
    gfx_cur_canvas->colour = 53;
    ui_draw_vline(r->threshold / 4 + 3, 3, 12);
}

i32 BoardRows(const WirePuzzleRecord* r);

// A full draw paints the bar from its left end; otherwise only the strip between the last reading
// and the new one is painted, black for a fall. Going from 200 to 180 blacks out x 49 to 54.
// last_reading must therefore match what is on the screen.
void DrawMeter(WirePuzzleRecord* r, i32 e, bool full)
{
    const i32 n = BoardRows(r);
    if (full)
    {
        MfdGadget& g = mfd_func[MFD_FUNC_WIRE_PUZZLE].gadgets[0];
        const i16 rect[4] = {9, 15, 65, (i16)(7 * n + 15)};
        if (g.state)
            mfd_grid_gadget_resize(&g, rect, 2 | (u32)n << 16, 8 | 7u << 16);
        mfd_clear_panel_mark();
        ui_draw_box_colour(88, 3, 2, 68, 14);
        ui_fill_rect_colour(91, 4, 3, e / 4 + 4, 13);
        ThresholdMark(r);
    }
    else
    {
        const i32 old = r->last_reading;
        const i32 lo = std::min(old, e) / 4 + 4, hi = std::max(old, e) / 4 + 4;
        if (e > old)
            ui_fill_rect_colour(91, lo, 3, hi, 13);
        else if (e < old)
            ui_fill_rect_colour(mfd_black(), lo, 3, hi, 13);
        const i32 mark = r->threshold / 4 + 3;
        if (lo != hi && mark >= lo && mark <= hi)
            ThresholdMark(r);
    }
    r->last_reading = (u8)e;
}

void SelectionBox(const WirePuzzleRecord* r, i32 colour)
{
    const i32 row = r->selected & 15;
    if (r->selected & 16)
        ui_fill_rect_colour(colour, 58, 7 * row + 16, 63, 7 * row + 20);
    else
        ui_fill_rect_colour(colour, 11, 7 * row + 16, 16, 7 * row + 20);
}

// The terminal rows of the board and its click grid: one per terminal, so
// that every wire end can be reached.
i32 BoardRows(const WirePuzzleRecord* r)
{
    return r->terminal_count ? r->terminal_count : WIRE_MAX_TERMINALS;
}

void DrawBoard(WirePuzzleRecord* r, bool full)
{
    const i32 n = BoardRows(r);
    if (full || r->redraw)
    {
        r->redraw = 0;
        if (!full)
            ui_fill_rect_colour(mfd_black(), 9, 15, 65, 7 * n + 15);
        for (i32 j = 0; j < n; ++j)
        {
            ui_draw_box_colour(67, 10, 7 * j + 15, 17, 7 * j + 21);
            ui_draw_box_colour(73, 9, 7 * j + 14, 18, 7 * j + 22);
            ui_draw_box_colour(67, 57, 7 * j + 15, 64, 7 * j + 21);
            ui_draw_box_colour(73, 56, 7 * j + 14, 65, 7 * j + 22);
        }
        ui_draw_box_colour(64, 17, 15, 57, 7 * n + 14);
        ui_draw_box_colour(71, 18, 16, 56, 7 * n + 13);
        for (i32 i = 0; i < r->wire_count; ++i)
        {
            const i32 c = kWireColours[(r->scoring_mode == 1 ? i : player->open_panel_obj) & 3];
            const i32 a = r->wires[i].left, b = r->wires[i].right;
            gfx_cur_canvas->colour = c;
            ui_draw_thick_line(7 * a + 17, 7 * b + 17);
            gfx_cur_canvas->colour = c + 3;
            ui_draw_thick_line(7 * a + 18, 7 * b + 18);
        }
        // Repainting the board covers the selection box. 0xFF equals neither blink phase, so the
        // box is painted again at once.
        r->blink_mark = 0xFF;
    }
    if (r->selected != PUZZLE_NO_SELECTION)
    {
        const u8 bit = (u8)((game_tick_counter >> 6) & 1);
        if (bit != r->blink_mark)
        {
            r->blink_mark = bit;
            r->blink_state = bit;
            SelectionBox(r, bit ? 0 : 65);
        }
    }
}
} // namespace

WirePuzzleRecord* wire_record()
{
    return (WirePuzzleRecord*)player->puzzle_state;
}

i32 puzzle_difficulty()
{
    return player->quest_vars[30];
}

bool drug5_active()
{
    return player->drug_timer[5] > 0;
}

// From the lowest bits up, state holds four bits each for wires and terminals, eight for the
// threshold, then four each for the scoring mode and the solved mark: 0x18064 means 4 wires, 6
// terminals, threshold 128, mode 1. Zero wires, terminals, threshold, target or position take
// defaults. obj is not set here, though reading and storing the puzzle use it.
i32 wire_puzzle_setup(WirePuzzleRecord* r, u32 state, u32 target, u32 position)
{
    // The record holds six wires, and six terminals keep the hardest
    // variant's 7 - t above zero.
    i32 wires = state & 0xF, terminals = (state >> 4) & 0xF;
    wires = wires == 0 ? 4 : std::min(wires, WIRE_MAX_WIRES);
    terminals = terminals == 0 ? 6 : std::min(terminals, WIRE_MAX_TERMINALS);
    const u32 threshold = (state >> 8) & 0xFF;
    target = target ? target : WIRE_DEFAULT_TARGET;
    position = position ? position : WIRE_DEFAULT_POSITION;
    r->wire_count = (u8)wires;
    r->threshold = (u8)(threshold ? threshold : 128);
    r->scoring_mode = (u8)((state >> 16) & 0xF);
    r->solved = ((state >> 20) & 0xF) != 0;
    r->left_mask = r->right_mask = 0;
    for (i32 i = 0; i < WIRE_MAX_WIRES; ++i)
    {
        WireEntry& w = r->wires[i];
        if (i >= wires)
        {
            w = {};
            continue;
        }
        // A wire's left end is in the lower three of its six bits, so 26 is left 2, right 3. The
        // masks note the taken terminals of each column, which tells a later click whether to move
        // or to swap.
        const u32 t = target >> (6 * i), p = position >> (6 * i);
        w.target_left = t & 7;
        w.target_right = (t >> 3) & 7;
        w.left = p & 7;
        w.right = (p >> 3) & 7;
        r->left_mask |= (u8)(1u << w.left);
        r->right_mask |= (u8)(1u << w.right);
    }
    // The weight brings a perfect board close to 255 whatever the number of wires: four wires give
    // 42, and 24 points times 42, divided by 4, is 252. One wire gives 170, which still fits the
    // byte.
    r->weight = (u8)(1024 / (6 * wires));
    if (puzzle_difficulty() == 3)
    {
        r->scoring_mode = 1;
        r->threshold = 255;
        // The remainder cannot push the count past six: four terminals become 4 to 6. It comes
        // from the object's number, so the same panel gets the same board each time.
        terminals += player->open_panel_obj % (7 - terminals);
    }
    r->terminal_count = (u8)terminals;
    wire_puzzle_score(r);
    r->last_reading = r->score;
    r->redraw = 1;
    r->selected = PUZZLE_NO_SELECTION;
    puzzle_shown_on = PUZZLE_NO_OWNER;
    return 1;
}

void wire_puzzle_score(WirePuzzleRecord* r)
{
    i32 a = 0;
    for (i32 i = 0; i < r->wire_count; ++i)
        a += Points(r, i);
    i32 score = (a * r->weight) >> 2;
    if (drug5_active())
        score += score >> 2;
    r->score = (u8)std::min(score, 255);
}

// Solves the puzzle when a reading reaches the threshold. A perfect board of four wires scores 252
// and reads 242 to 255 after the cap, so a threshold of 255 can take several draws to be met. The
// trigger is scheduled once, because solved is set with it, and that reading is returned negated.
i32 wire_puzzle_reading(WirePuzzleRecord* r)
{
    const i32 reading = std::min(r->score - (r->weight >> 2) + Noise(r), 255);
    if (!r->solved && reading >= r->threshold)
    {
        schedule_puzzle_trigger(r->obj);
        r->solved = 1;
        wire_puzzle_store(r);
        return -reading;
    }
    return reading;
}

// Writes the solved bits and the wire ends in the layout that setup unpacks, and leaves the
// targets alone. Nothing happens when the object is inactive or not of class 9.
void wire_puzzle_store(WirePuzzleRecord* r)
{
    Class9Record* c = PuzzleWords(r->obj);
    if (!c)
        return;
    if (r->solved)
        c->d8[2] |= 0x00F00000u;
    else
        c->d8[2] &= ~0x00F00000u;
    u32 position = 0;
    for (i32 i = 0; i < r->wire_count; ++i)
        position |= (u32)(r->wires[i].left | r->wires[i].right << 3) << (6 * i);
    c->d8[4] = position;
}

i32 wire_puzzle_find_end(const WirePuzzleRecord* r, u8 terminal)
{
    const u8 row = terminal & 15;
    for (i32 i = 0; i < r->wire_count; ++i)
        if (((terminal & 16) ? r->wires[i].right : r->wires[i].left) == row)
            return i;
    return -1;
}

// The first click picks a terminal that holds a wire end. The second moves that end to another
// terminal of the same column; on the other column or the same terminal it only drops the
// selection.
bool wire_puzzle_click(MfdRecord* mfd, u32 cell, UiEvent* event, void*)
{
    WirePuzzleRecord* r = wire_record();
    if (mfd->id != puzzle_shown_on || !(event->mouse.action & 0x82) || r->solved)
        return true;
    // The cell has its column in the low half and its row in the high half, so column 1, row 2
    // becomes 18.
    const u8 t = (u8)((cell >> 16) + ((cell & 0xFFFF) == 1 ? 16 : 0));
    r->redraw = 1;
    if (r->selected == PUZZLE_NO_SELECTION)
    {
        if (wire_puzzle_find_end(r, t) >= 0)
            r->selected = t;
    }
    else
    {
        const u8 s = r->selected;
        const i32 w = wire_puzzle_find_end(r, s);
        if (t != s && (t & 16) == (s & 16) && w >= 0)
        {
            const bool right = (t & 16) != 0;
            const u8 row = t & 15, from = s & 15;
            u8& mask = right ? r->right_mask : r->left_mask;
            // On a taken terminal the two ends swap, and the mask stays as it is because both
            // terminals remain taken. The other wire is looked up before this wire's end is
            // written; afterwards the search could find this wire instead.
            if (mask & (1u << row))
            {
                const i32 other = wire_puzzle_find_end(r, t);
                if (other >= 0)
                    (right ? r->wires[other].right : r->wires[other].left) = from;
            }
            else
                mask = (u8)((mask & ~(1u << from)) | (1u << row));
            (right ? r->wires[w].right : r->wires[w].left) = row;
        }
        r->selected = PUZZLE_NO_SELECTION;
        wire_puzzle_score(r);
    }
    mfd_set_slot_function(MFD_FUNC_WIRE_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
    wire_puzzle_store(r);
    return true;
}

i32 wire_puzzle_init(MfdFunc* row)
{
    const i16 rect[4] = {9, 15, 65, 57};
    const i32 result =
        mfd_grid_gadget_create(&row->gadgets[0], rect, 2 | 6u << 16, 8 | 7u << 16, &wire_puzzle_click);
    if (result == 0)
        row->gadget_count = 1;
    row->flags |= MFD_FLAG_ANIMATED;
    return result;
}

void wire_puzzle_expose(MfdRecord* mfd, u8 flags)
{
    // Without the draw flag the panel lets go of its object, whose frame returns to 0.
    if (!(flags & MFD_EXPOSE_DRAW))
    {
        const ObjID obj = mfd_release_panel_object(mfd->id, MFD_FUNC_WIRE_PUZZLE);
        if (obj > 0 && obj < NUM_OBJECTS)
            objs[obj].frame = 0;
        return;
    }
    if (!mfd_current_canvas)
        return;
    WirePuzzleRecord* r = wire_record();
    const bool full = puzzle_expose_begin(mfd, (flags & MFD_EXPOSE_FULL) != 0);
    if (mfd->id == puzzle_shown_on)
    {
        if (wire_puzzle_reading(r) < 0)
            mfd_set_slot_function(MFD_FUNC_WIRE_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
        // The meter takes new noise instead of the reading tested above. The absolute value keeps
        // the bar from going below zero: score 0 with four wires gives -10 to 9.
        const i32 e = std::min(std::abs(r->score - (r->weight >> 2) + Noise(r)), 255);
        DrawMeter(r, e, full);
        DrawBoard(r, full);
    }
    else
    {
        const u32 ref = RES_REF(PUZZLE_STRINGS, r->solved                            ? 24
                                                : r->selected != PUZZLE_NO_SELECTION ? 16
                                                                                     : 15);
        if (ref != puzzle_instruction_ref || full)
        {
            mfd_clear_panel_mark();
            char text[512];
            puzzle_draw_text(get_string_by_ref(ref, text, sizeof text), true, nullptr);
            puzzle_instruction_ref = ref;
        }
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}
