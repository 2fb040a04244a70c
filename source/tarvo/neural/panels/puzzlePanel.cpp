// Puzzle panels in use: opening the wire or block puzzle of a panel object,
// the automatic solver, the instruction text on the other MFD, and the
// installation of both puzzle rows.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/drugs.h"

namespace
{
// Returns the object's own record, not a copy, or null for an object that is out of range,
// inactive or not of class 9. Both public entry points take null to mean that this is no puzzle.
Class9Record* PuzzleWords(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || objs[id].obj_class != 9)
        return nullptr;
    return (Class9Record*)obj_class_record(id);
}

void ShowItem(i32 item)
{
    char msg[160];
    show_message_line(get_string_by_ref(RES_REF(0x0871, item), msg, sizeof msg));
}

// Returns 0 when the search has just solved the board, and 1 when it was solved already or no
// solution was found within the move limit and the deadline.
i32 AutoSolveBlock(const Class9Record* words)
{
    BlockPuzzleRecord* r = block_record();
    if (r->solved)
        return 1;
    BlockPuzzleRecord copy;
    bool taken = false;
    // The search prefers the starting board saved by use_puzzle_panel, if tag, object and level
    // all match and bit 16 of word 2 is clear. The board in play is kept in copy, so that a failed
    // search can put it back.
    if (mfd_puzzle_save.grid_tag == PUZZLE_GRID_TAG && mfd_puzzle_save.grid_obj == r->obj &&
        mfd_puzzle_save.grid_level == player->level && !(words->d8[2] & 0x10000))
    {
        copy = *r;
        std::memcpy(r, mfd_puzzle_save.grid_record, sizeof *r);
        taken = true;
    }
    BlockPuzzleRecord solved;
    u32 move = 0;
    // The result goes to a separate record, so a failed search leaves nothing half written in the
    // live one. The deadline is 420 ticks from now.
    if (block_search(r, &solved, &move, 0, 0, block_move_limit(r), ui_realtime_clock() + 420))
    {
        *r = solved;
        block_store(r);
        mfd_set_slot_function(MFD_FUNC_BLOCK_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
    }
    else if (taken)
        *r = copy;
    if (!r->solved)
        return 1;
    // Reached by a newly solved board alone: one solved earlier has returned at the top, so its
    // trigger is not scheduled twice.
    schedule_puzzle_trigger((ObjID)r->obj);
    return 0;
}

i32 AutoSolveWire()
{
    WirePuzzleRecord* r = wire_record();
    if (r->solved)
        return 1;
    // Each wire takes its target ends in turn, and a later wire found on that terminal receives
    // the old end, so the ends are swapped. Left ends 0 1 2 with targets 2 0 1 become 2 1 0, then
    // 2 0 1. Earlier wires need no look, as they already sit on their own targets.
    for (i32 i = 0; i < r->wire_count; ++i)
    {
        WireEntry& w = r->wires[i];
        const u8 old_left = w.left;
        w.left = w.target_left;
        for (i32 j = i + 1; j < r->wire_count; ++j)
            if (r->wires[j].left == w.left)
                r->wires[j].left = old_left;
        const u8 old_right = w.right;
        w.right = w.target_right;
        for (i32 j = i + 1; j < r->wire_count; ++j)
            if (r->wires[j].right == w.right)
                r->wires[j].right = old_right;
        wire_puzzle_score(r);
        const i32 reading = wire_puzzle_reading(r);
        // The score may reach its threshold before the last wire is placed. The loop then stops,
        // leaving the remaining wires where they are.
        if (r->solved)
        {
            r->score = (u8)std::abs(reading);
            wire_puzzle_store(r);
            break;
        }
    }
    // The moves keep one wire end per terminal; the masks follow them.
    r->left_mask = r->right_mask = 0;
    // One bit per occupied row: ends 2, 0 and 1 give the mask 7.
    for (i32 i = 0; i < r->wire_count; ++i)
    {
        r->left_mask |= (u8)(1u << r->wires[i].left);
        r->right_mask |= (u8)(1u << r->wires[i].right);
    }
    r->redraw = 1;
    mfd_set_slot_function(MFD_FUNC_WIRE_PUZZLE, 4, false, MFD_SLOT_IN_USE, false);
    return 0;
}
} // namespace

// Works on the puzzle record already loaded for the player, so the panel must have been set up
// first, as use_puzzle_panel does. The top four bits of word 2 pick the kind: non-zero is a block
// puzzle, zero a wire puzzle.
i32 puzzle_auto_solve(ObjID obj)
{
    const Class9Record* words = PuzzleWords(obj);
    if (!words)
        return 1;
    return (words->d8[2] >> 28) ? AutoSolveBlock(words) : AutoSolveWire();
}

bool use_puzzle_panel(ObjID obj, ObjID held)
{
    Class9Record* words = PuzzleWords(obj);
    if (!words)
        return false;
    const bool block = (words->d8[2] >> 28) != 0;
    const u8 func = block ? MFD_FUNC_BLOCK_PUZZLE : MFD_FUNC_WIRE_PUZZLE;
    // The panel is already open, so it is just brought into view. Running the setup again would
    // rebuild the record under the player.
    if (player->open_panel_obj == (u16)obj)
    {
        u8 m = 0;
        if (mfd_find_next_showing(func, &m))
            mfd_select_slot(m, 4, true);
        return true;
    }
    const u8 m = object_panel_pick(func);
    objs[obj].frame = 1;
    if (block)
    {
        BlockPuzzleRecord* r = block_record();
        std::memset(player->puzzle_state, 0, sizeof player->puzzle_state);
        // On failure the frame and the saved function are put back. Slot 4 and the panel object
        // have not been touched yet, because object_panel_take_slot comes after the setup. The use
        // still counts as handled.
        if (!block_puzzle_setup(r, obj, words->d8[2], words->d8[3]))
        {
            objs[obj].frame = 0;
            mfd_restore_saved_function(m);
            return true;
        }
        object_panel_take_slot(func, obj);
        // Keeps the starting board for AutoSolveBlock, labelled with object and level so that it
        // is not applied to another puzzle.
        mfd_puzzle_save.grid_tag = PUZZLE_GRID_TAG;
        mfd_puzzle_save.grid_obj = (u16)obj;
        mfd_puzzle_save.grid_level = player->level;
        std::memcpy(mfd_puzzle_save.grid_record, player->puzzle_state, PUZZLE_RECORD_SIZE);
    }
    else
    {
        WirePuzzleRecord* r = wire_record();
        std::memset(player->puzzle_state, 0, sizeof player->puzzle_state);
        r->obj = obj;
        wire_puzzle_setup(r, words->d8[2], words->d8[3], words->d8[4]);
        object_panel_take_slot(func, obj);
    }
    // The tool solves at once and is used up on success; on failure it is kept and message 76 is
    // shown. Without it, difficulty 0 solves the puzzle for free, and any other setting opens the
    // second MFD for the instructions.
    if (held > 0 && held < NUM_OBJECTS && objs[held].active && obj_triple(objs[held]) == PUZZLE_SOLVING_TOOL)
    {
        const i32 result = puzzle_auto_solve(obj);
        if (result == 0)
        {
            // The cursor lets go of the tool before the object is removed, so it does not refer to
            // a removed object.
            if (object_on_cursor == held)
                clear_object_on_cursor();
            remove_object(held);
        }
        else
            ShowItem(75 + result);
    }
    else if (player->difficulty[2] == 0)
        puzzle_auto_solve(obj);
    else
    {
        const u8 other = (u8)(1 - m);
        mfd_save_current_function(other);
        mfd_show_object_panel(other);
    }
    mfd_show_object_panel(m);
    // The board belongs on the MFD picked for it, the instructions on the
    // other: left to the first expose, the left MFD (drawn first) would
    // always take the board.
    if (m < NUM_MFDS)
        puzzle_shown_on = m;
    return true;
}

bool puzzle_expose_begin(const MfdRecord* mfd, bool full)
{
    // The range test must come first: 255 means no owner yet and would index past the slot array.
    if (puzzle_shown_on >= NUM_MFDS || player->mfd_current_slot[puzzle_shown_on] != 4)
    {
        puzzle_shown_on = mfd->id;
        full = true;
    }
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    return full;
}

void puzzle_draw_text(const char* source, bool wire, const BlockPuzzleRecord* r)
{
    GfxFont* font = (GfxFont*)ResGetPtr(UI_FONT_SMALL);
    if (!font || !source)
        return;
    char text[512];
    std::strncpy(text, source, sizeof text - 1);
    // strncpy writes no terminator when the source fills the buffer, so text beyond 511 characters
    // is cut here.
    text[sizeof text - 1] = 0;
    const i32 w = ui_value(9);
    // Wrapped, measured and centred in the font that draws it.
    gfx_cur_canvas->font = font;
    ui_wrap_string(text, w - 7);
    gfx_cur_canvas->colour = 78;
    i32 line_h = 0, unused = 0;
    // The height of one letter is the step for every line, so an empty line still takes its space.
    ui_string_size("X", &unused, &line_h);
    i32 y = 2;
    char* line = text;
    while (*line)
    {
        char* end = line;
        while (*end && *end != '\n' && *end != 1)
            ++end;
        // The break character is replaced by a zero to draw a single line. If it was already the
        // terminator this was the last line, and stepping past it would leave the text.
        const char keep = *end;
        *end = 0;
        i32 line_w = 0;
        ui_string_size(line, &line_w, &unused);
        ui_draw_string(line, (w - line_w) / 2, y);
        y += line_h;
        if (!keep)
            break;
        line = end + 1;
    }
    if (wire || !r || r->solved)
        return;
    // The legend, with its colour 2 in the puzzle's frame colour.
    const u32 ref = RES_REF(0x26, 68);
    GfxBitmap bm = res_bitmap_item(ref);
    const i32 x = (w - bm.w) / 2;
    if ((bm.type == GFX_BMT_FLAT8 || bm.type == GFX_BMT_TRANS8) && bm.bits && bm.w > 0 && bm.h > 0)
    {
        // Recoloured in a copy, so that the loaded resource keeps its colour 2 for the next draw.
        // The copy must live until ui_draw_bitmap returns, as bm.bits points into it.
        std::vector<u8> pixels((size_t)bm.row * bm.h);
        std::memcpy(pixels.data(), bm.bits, pixels.size());
        for (u8& p : pixels)
            if (p == 2)
                p = block_frame_colour(r);
        bm.bits = pixels.data();
        ui_draw_bitmap(&bm, x, y + 1);
    }
    else
        ui_draw_res_bitmap(ref, x, y + 1);
}

// Both kinds build click gadgets and share mfd_gadget_free; just the block puzzle has an event
// handler, which switches the mouse cursor over its board.
void puzzles_install()
{
    drugs_set_puzzle_hint(&block_puzzle_hint);
    mfd_install_function(MFD_FUNC_WIRE_PUZZLE, &wire_puzzle_expose, nullptr, &wire_puzzle_init,
                         &mfd_gadget_free);
    mfd_install_function(MFD_FUNC_BLOCK_PUZZLE, &block_puzzle_expose, &block_puzzle_handler,
                         &block_puzzle_init, &mfd_gadget_free);
}
