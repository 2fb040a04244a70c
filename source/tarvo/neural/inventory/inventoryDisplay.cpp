// The inventory panel on screen: its canvases, regions, page drawing, page
// buttons and the mouse handling of the lists and the buttons.
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/gameScreen.h"

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/inventory/inventoryMail.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/levelMapState.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

// Draws the inventory panel and its strip of page buttons into two canvases, and turns mouse
// events over them into selections, page changes, drags and drops. Input handlers mostly change
// the page or a selection and ask for a redraw; inventory_redraw then compares the wanted page
// with the drawn one and runs the draw function of each row on that page. Rows repaint only lines
// that differ from what was last drawn, unless the page is new. The line caches filled while
// drawing are also what hit testing reads, so clicks follow the lines on screen.
// inventory_create_regions has to run first, since drawing returns early while the canvases have
// no pixels.
GfxCanvas inventory_canvas;
GfxCanvas page_button_canvas;
UiRegion inventory_list_region[2];
UiRegion inventory_button_region[2];
// The page whose picture the canvas holds; -1 means none, which makes the next redraw a full one.
i16 inventory_drawn_page = -1;
// The state each button was last painted in. A painted state is 0, 2 or higher, so a 1 here
// matches none of them and forces the button to be painted again.
i32 page_button_drawn[INV_NUM_PAGE_BUTTONS] = {1, 1, 1, 1, 1, 1};

namespace
{
// Bound on the line index column * lines + n, which addresses a row's line cache both when drawing
// and when clicking.
constexpr i32 CACHE_LINES = 48;
constexpr i32 TEXT_SIZE = 200;

// Both views share one pair of canvases, so the second call of inventory_create_regions must not
// make them again.
bool s_canvases_made = false;
// The weapon list's cache: the slots' bytes, their has-ammunition flags
// and the current weapon as last drawn.
WeaponSlot s_weapon_drawn[NUM_WEAPON_SLOTS];
u8 s_weapon_ammo_drawn[NUM_WEAPON_SLOTS];
u8 s_weapon_current_drawn = 0xFE;
u16 s_general_drawn[INV_NUM_GENERAL];
// The message-list arrows: next and back shown.
bool s_next_arrow = false, s_back_arrow = false;
// Per row, the right end of its widest name drawn since its page was last
// drawn in full (its right edge when every name fits).
i32 s_row_reach[INV_NUM_ROWS];
// Input.
bool s_drag_armed = false;
// Where the drag began. It is cleared once the drag has been acted on while s_drag_armed stays set
// until the right button is up, so one press drops at most one item.
InventoryDisplay* s_drag_row = nullptr;
i32 s_drag_line = -1;
// The button whose label the strip's cursor was last set for; -1 makes the next mouse event over
// the strip set the cursor again.
i32 s_hovered_button = -1;
// The six page buttons' names, in button order.
constexpr u16 PAGE_BUTTON_TEXTS = 59;
// The UI coordinate elements of the page-button strip (normal view, then
// full-screen view).
constexpr i32 PAGE_BUTTON_ELEMENT = 11;
UiCursorRecord s_button_popup;
GfxBitmap s_button_popup_bitmap;

bool InCyberspace()
{
    return player_in_cyberspace();
}

// The number is the one the canvas was created under: 9 for the panel, 10 for the button strip.
// Pixels changed without this call are not announced to the slice set.
void Dirty(i32 bitmap)
{
    if (vd::cSlices)
        vd::cSlices->MarkDirty(bitmap);
}

// True for every row of the page while inventory_redraw holds inventory_drawn_page at -1, and also
// when the page differs from the drawn one.
bool Full(const InventoryDisplay* row)
{
    return row->page != inventory_drawn_page;
}

GfxFont* Font()
{
    return (GfxFont*)ResGetPtr(603);
}

// list_offset is a byte offset into the player record, and the list there is read as one count
// byte per entry. Moving fields of that record therefore moves the lists of the rows.
u8* Counts(const InventoryDisplay* row)
{
    return (u8*)&player_state + row->list_offset;
}

// Gives -1 for a row without a selection, which is a different answer from INV_NO_SELECTION, where
// the row has one but nothing is chosen.
i32 SelectionOf(const InventoryDisplay* row)
{
    if (row->selection_slot < 0)
        return -1;
    return *inventory_selection_byte(row->selection_slot);
}

// Reads the selection as of the last redraw. Entry 0 holds the current weapon and entry c + 1
// holds current_selection[c], as inventory_redraw stores them.
i32 DrawnSelectionOf(const InventoryDisplay* row)
{
    if (row->selection_slot < 0)
        return -1;
    return inventory_drawn_selection[row->selection_slot];
}

// Page 0 highlights the selection of each of its lists. Elsewhere only the list named by sel_byte
// does, apart from selection slot 5, which always shows its own.
bool SelectionShown(const InventoryDisplay* row)
{
    return row->page == 0 || player_state.sel_byte == row->selection_slot || row->selection_slot == 5;
}

// The panel's black. Colour 0 lets the slice below show, so the normal view
// takes the screens' black (colour 1): the light frame art under the panel
// would swallow the light list colours. Over the full-screen 3D view the
// panel stays see-through and its text carries an outline.
i32 PanelBlack()
{
    return fullscreen_view ? 0 : 1;
}

// The default colour is worked out at each call, so it follows the view. The canvas colour must be
// put back because inventory_draw_text clears behind a text after its caller has already set the
// text's colour.
void FillBlack(i32 x0, i32 y0, i32 x1, i32 y1, i32 colour = PanelBlack())
{
    GfxCanvas* c = gfx_cur_canvas;
    const i32 keep = c->colour;
    c->colour = colour;
    ui_fill_rect(x0, y0, x1, y1);
    c->colour = keep;
}

// Sizes as drawn: scaled text is in the font that draws it.
i32 TextWidth(const char* text)
{
    i32 w = 0, h = 0;
    ui_string_size(text, &w, &h);
    return w;
}

i32 TextHeight(const char* text)
{
    i32 w = 0, h = 0;
    ui_string_size(text, &w, &h);
    return h;
}

// An item_colour of 240 or more is a marker, not a colour to draw with: the mail module then gives
// the colour entry by entry.
i32 SelectionColour(const InventoryDisplay* row, i32 position)
{
    if (row->item_colour >= 240)
        return inventory_mail().ListColour(position);
    return row->item_colour;
}

// A missing variable counts as switched on.
bool PopupCursorsOn()
{
    zulCvar* c = Cvar_Find("popup_cursors");
    return !c || c->GetBool();
}
} // namespace

// Text ------------------------------------------------------------------------

void inventory_draw_text(const char* text, i32 x, i32 y, bool clear)
{
    // Empty text returns before anything is cleared, so passing "" with clear set leaves the old
    // pixels in place. Callers that must wipe a line fill it themselves.
    if (!text || !text[0])
        return;
    i32 w = 0, h = 0;
    ui_string_size(text, &w, &h);
    if (w == 0 || h == 0)
        return;
    GfxCanvas* c = gfx_cur_canvas;
    // The caller's clip is kept as the canvas's own raw values and written back the same way, so
    // no scaling is applied to it on the way.
    const fix keep[4] = {c->clip_left, c->clip_top, c->clip_right, c->clip_bottom};
    // The clip starts one unit left of and above the text to leave room for the outline drawn in
    // the full-screen view. It bounds the text by its own size, not by the column, so a long name
    // runs on past the column's edge.
    ui_set_clip_rect(x - 1, y - 1, x + w, y + h);
    if (clear)
        FillBlack(x, y, x + w, y + h - 1);
    ui_draw_string_outlined(text, x, y, fullscreen_view ? 1 : 0);
    c->clip_left = keep[0];
    c->clip_top = keep[1];
    c->clip_right = keep[2];
    c->clip_bottom = keep[3];
}

// Wipes the whole line one unit beyond both ends, then draws the name from the left and the status
// so that it ends at right: with right = 70 a status 12 wide starts at 58. The status comes second
// and so lies over a name that is too long. Selected lines use colour 76 instead of the row's
// colour.
void inventory_draw_pair(const char* name, const char* status, i32 colour, bool selected, i32 left, i32 right,
                         i32 y)
{
    // An empty name has no height, so "0" stands in to give the band its height and the old line
    // is still wiped.
    FillBlack(left - 1, y, right + 1, y + TextHeight(name[0] ? name : "0"));
    gfx_cur_canvas->colour = selected ? 76 : colour;
    inventory_draw_text(name, left, y, false);
    inventory_draw_text(status, right - TextWidth(status), y, false);
}

// Subclass 3 has no status. Subclasses 4 and 5 show a word chosen from the heat value, and the
// others show loaded rounds, or what can be loaded when none are. Empty slots are left to the
// caller, which blanks their line instead.
void weapon_status_text(i32 slot, char* buffer, size_t size)
{
    buffer[0] = 0;
    const WeaponSlot& w = player_state.weapon_slots[slot];
    if (w.subclass == 3)
        return;
    if (w.subclass == 4 || w.subclass == 5)
    {
        // The order of the tests decides: a heat of 85 gives text 25 whatever the top bit says, a
        // heat of 50 gives 24 with the bit set and 26 without it, and a heat of 10 without the bit
        // keeps 27.
        i32 item = 27;
        if (w.ammo_or_heat >= 81)
            item = 25;
        else if (w.setting_or_ammo_type & 0x80)
            item = 24;
        else if (w.ammo_or_heat >= 46)
            item = 26;
        get_string_by_ref(RES_REF(0x86C, item), buffer, size);
        return;
    }
    // A setting of 0xFF means nothing is loaded, so whatever the rounds byte still holds is
    // ignored.
    const i32 rounds = w.setting_or_ammo_type != 0xFF ? w.ammo_or_heat : 0;
    if (rounds > 0)
    {
        // The loaded kind's letter, a blank and the rounds.
        char letter[8] = {};
        // The setting byte indexes type_letters, so values from 31 up give no letter rather than a
        // read past the range used here.
        const i32 kind = w.setting_or_ammo_type < 31 ? w.setting_or_ammo_type : -1;
        // The letter is written as UTF-8 of one or two bytes: 0xE9 becomes 0xC3 0xA9, from 0xE9 >>
        // 6 = 3 and 0xE9 & 0x3F = 0x29. Zero and code points from 0x800 up leave the letter empty,
        // and the zeroed array keeps the text terminated.
        const u32 cp = kind >= 0 ? type_letters[kind] : 0;
        if (cp > 0 && cp < 0x80)
            letter[0] = (char)cp;
        else if (cp >= 0x80 && cp < 0x800)
            letter[0] = (char)(0xC0 | (cp >> 6)), letter[1] = (char)(0x80 | (cp & 0x3F));
        std::snprintf(buffer, size, "%s %d", letter, rounds);
        return;
    }
    // With no rounds loaded the line shows text 23 if the player has ammunition for this weapon,
    // otherwise a plain 0.
    if (weapon_has_ammo(MAKE_TRIPLE(0, w.subclass, w.type)))
        get_string_by_ref(RES_REF(0x86C, 23), buffer, size);
    else
        std::snprintf(buffer, size, "%d", 0);
}

// Lists -------------------------------------------------------------------------

void inventory_draw_list(InventoryDisplay* row)
{
    // The line cache records what each line shows and is the only link from a clicked line back to
    // its entry, so a row without one has nothing to list here.
    if (!row->line_cache)
        return;
    const bool full = Full(row);
    i32& reach = s_row_reach[row - inventory_display];
    if (full)
        reach = row->right;
    // Without pixels to draw on, the walk below still runs and fills the line cache; only the
    // painting is skipped.
    const bool drawing = gfx_cur_canvas && gfx_cur_canvas->bm.bits;
    if (drawing)
        gfx_cur_canvas->font = Font();
    const u8* counts = Counts(row);
    i32 s = SelectionOf(row);
    const i32 d = DrawnSelectionOf(row);
    // The selected entry may have been used up since the last draw. It is deselected before any
    // line is painted, and since s then differs from the drawn selection, the lines are repainted
    // without it.
    if (s >= 0 && s != INV_NO_SELECTION && s < row->count && counts[s] == 0)
    {
        inventory_empty_selection(row);
        s = INV_NO_SELECTION;
    }
    if (drawing && full && row->title != RES_REF(0x86C, 0))
    {
        char title[TEXT_SIZE];
        get_string_by_ref(row->title, title, sizeof title);
        gfx_cur_canvas->colour = row->title_colour;
        inventory_draw_text(title, row->left, row->top, true);
    }
    const i32 base = row->column * row->lines;
    i32 pos = row->first;
    if (row->first == 0)
    {
        // Two columns of one list show consecutive non-empty entries.
        i32 skip = base;
        // Passes over the entries the earlier columns show, counting only non-empty ones. With 2
        // lines, column 1 and counts {1, 0, 3, 0, 5}, it stops at position 3; the loop below skips
        // the empty entry there and shows position 4. Rows with a non-zero first start there and
        // skip nothing.
        while (pos < row->count && skip > 0)
        {
            if (counts[pos] != 0)
                --skip;
            ++pos;
        }
    }
    for (i32 n = 0; n < row->lines && base + n < CACHE_LINES; ++n)
    {
        const i32 y = row->top + 6 + 6 * n;
        while (pos < row->count && counts[pos] == 0)
            ++pos;
        InvLineCache& c = row->line_cache[base + n];
        if (pos < row->count)
        {
            const u8 count = counts[pos];
            const bool changed = c.position != pos || c.count != count;
            // A moved selection repaints every line of the row, as both the line that lost the
            // highlight and the one that gained it need a new colour.
            if (drawing && (full || s != d || changed))
            {
                char name[TEXT_SIZE] = "", quantity[TEXT_SIZE] = "";
                if (row->name_fn)
                    row->name_fn(row, pos, name, sizeof name);
                if (row->quantity_fn)
                    row->quantity_fn(row, pos, count, quantity, sizeof quantity);
                const bool selected = pos == s && SelectionShown(row);
                inventory_draw_pair(name, quantity, SelectionColour(row, pos), selected, row->left,
                                    row->right, y);
                // Only grows between full draws. HitTest uses it to accept clicks on the part of a
                // name that runs past the column.
                reach = std::max(reach, row->left + TextWidth(name));
            }
            c.position = (u16)pos;
            c.count = c.count_again = count;
            ++pos;
        }
        else
        {
            // Wipes the line only if it showed an entry before; a line already empty costs
            // nothing.
            if (drawing && c.position < row->count)
                FillBlack(row->left - 1, y, row->right + 1, y + 6);
            // Here pos has reached row->count, and storing a position outside the list is what
            // marks the line as empty for LineShows and for the next draw.
            c.position = (u16)(pos < 0xFFFF ? pos : 0xFFFF);
            c.count = c.count_again = 0;
        }
    }
}

namespace
{
// An empty slot (0xFF) and subclasses 3 and 4 have no status text that depends on carried
// ammunition, so they report none and a change of ammunition does not make their lines stale.
bool WeaponHasAmmo(const WeaponSlot& w)
{
    if (w.subclass == 0xFF || w.subclass == 3 || w.subclass == 4)
        return false;
    return weapon_has_ammo(MAKE_TRIPLE(0, w.subclass, w.type));
}
} // namespace

// Whether the weapons page shows and a weapon line no longer says what the
// slots hold. Loading, unloading and firing change a slot's rounds without
// asking for a redraw, so the game's draw asks this each frame; the redraw
// it leads to repaints only the lines that changed.
bool inventory_weapons_stale()
{
    // If either page is another one, a page change is pending or the weapons are not in view, and
    // the weapon cache says nothing about the screen.
    if (inventory_page != 0 || inventory_drawn_page != 0)
        return false;
    const PlayerRecord& p = player_state;
    if (p.current_weapon != s_weapon_current_drawn)
        return true;
    for (i32 slot = 0; slot < NUM_WEAPON_SLOTS; ++slot)
    {
        const WeaponSlot& w = p.weapon_slots[slot];
        // The ammunition flag is compared apart from the slot's bytes: picking up rounds for an
        // unloaded weapon changes its text while the slot itself stays the same.
        if (std::memcmp(&w, &s_weapon_drawn[slot], sizeof w) != 0 ||
            (WeaponHasAmmo(w) ? 1 : 0) != s_weapon_ammo_drawn[slot])
            return true;
    }
    return false;
}

void inventory_draw_weapons(InventoryDisplay* row)
{
    if (!gfx_cur_canvas || !gfx_cur_canvas->bm.bits)
        return;
    const bool full = Full(row);
    gfx_cur_canvas->font = Font();
    PlayerRecord& p = player_state;
    char text[TEXT_SIZE];
    if (full)
    {
        gfx_cur_canvas->colour = row->title_colour;
        get_string_by_ref(RES_REF(0x86C, 1), text, sizeof text);
        inventory_draw_text(text, 4, 2, true);
        get_string_by_ref(RES_REF(0x86C, 2), text, sizeof text);
        inventory_draw_text(text, 70 - TextWidth(text), 2, true);
    }
    // Lines start at y = 8 and are 6 apart, so the third slot of a column stands at y = 20. The
    // loop runs to the last slot and is not bounded by row->lines.
    for (i32 slot = row->column * 7, n = 0; slot < NUM_WEAPON_SLOTS; ++slot, ++n)
    {
        const i32 y = 8 + 6 * n;
        const WeaponSlot& w = p.weapon_slots[slot];
        const u8 ammo = WeaponHasAmmo(w) ? 1 : 0;
        const bool changed =
            std::memcmp(&w, &s_weapon_drawn[slot], sizeof w) != 0 || ammo != s_weapon_ammo_drawn[slot];
        // Switching weapons leaves the slots' bytes alone, so the line losing the highlight and
        // the line gaining it are picked out here.
        const bool current_moved = p.current_weapon != s_weapon_current_drawn &&
                                   (slot == p.current_weapon || slot == s_weapon_current_drawn);
        if (full || changed || current_moved)
        {
            if (w.subclass == 0xFF)
                FillBlack(3, y, 71, y + 6);
            else
            {
                char name[TEXT_SIZE] = "", status[TEXT_SIZE];
                // Subclasses and types outside these ranges get an empty name instead of a text
                // number worked out from them.
                if (w.subclass < 6 && w.type < 5)
                    get_string_by_ref(RES_REF(0x86D, triple_type_index(MAKE_TRIPLE(0, w.subclass, w.type))),
                                      name, sizeof name);
                weapon_status_text(slot, status, sizeof status);
                inventory_draw_pair(name, status, row->item_colour, slot == p.current_weapon, 4, 70, y);
            }
        }
        s_weapon_drawn[slot] = w;
        s_weapon_ammo_drawn[slot] = ammo;
    }
    // Stored after the loop, because each slot has to be compared with the weapon that was
    // highlighted before.
    s_weapon_current_drawn = p.current_weapon;
}

// The entries here are object ids instead of counts, and a line belongs to a fixed place in
// general_items, so an empty place leaves a gap rather than moving later items up. s_general_drawn
// holds the ids last drawn.
void inventory_draw_general(InventoryDisplay* row)
{
    if (!gfx_cur_canvas || !gfx_cur_canvas->bm.bits)
        return;
    const bool full = Full(row);
    gfx_cur_canvas->font = Font();
    const PlayerRecord& p = player_state;
    const bool sel_changed = SelectionOf(row) != DrawnSelectionOf(row);
    // The general page's rows carry a title like every other list: without
    // it a page with nothing general on it showed as an empty panel.
    if (full && row->title != RES_REF(0x86C, 0))
    {
        char title[TEXT_SIZE];
        get_string_by_ref(row->title, title, sizeof title);
        gfx_cur_canvas->colour = row->title_colour;
        inventory_draw_text(title, row->left, row->top, true);
    }
    for (i32 n = 0; n < row->lines; ++n)
    {
        const i32 i = row->column * row->lines + n;
        if (i >= row->count || i >= INV_NUM_GENERAL)
            break;
        const i32 y = row->top + 6 + 6 * n;
        const ObjID id = (ObjID)p.general_items[i];
        if (!full && id == (ObjID)s_general_drawn[i] && !sel_changed)
            continue;
        s_general_drawn[i] = (u16)id;
        // An id outside the object table is an empty place: its line is wiped and objs is not
        // read.
        if (id <= 0 || id >= NUM_OBJECTS)
        {
            FillBlack(row->left - 1, y, row->right + 1, y + 6);
            continue;
        }
        char name[TEXT_SIZE];
        const i32 type = obj_type_index(objs[id]);
        get_string_by_ref(RES_REF(0x86D, type), name, sizeof name);
        // Types without the INV_FLAG_KEEP flag are drawn in colour 53 instead of the row's own.
        const i32 colour = (obj_common_props[type].flags & INV_FLAG_KEEP) ? row->item_colour : 53;
        const bool selected = p.current_selection[7] == i && p.sel_byte == row->selection_slot;
        inventory_draw_pair(name, "", colour, selected, row->left, row->right, y);
    }
}

// Odd columns carry the arrow to the next page and even ones the arrow back; column 0 has nothing
// to go back to. The two flags set here decide whether inventory_email_arrow_click reacts, so an
// arrow can be clicked only if it was shown.
void inventory_draw_email_arrows(InventoryDisplay* row)
{
    if (!gfx_cur_canvas || !gfx_cur_canvas->bm.bits)
        return;
    gfx_cur_canvas->font = Font();
    char text[TEXT_SIZE];
    if (row->column % 2 == 1)
    {
        i32 received = 0;
        for (i32 i = 0; i < 47; ++i)
            received += player_state.message_state[i] != 0;
        // The messages shown up to and including this column number (column + 1) * lines: with 7
        // lines, column 1 ends at 14, and the arrow appears from the fifteenth received message.
        s_next_arrow = received > (row->column + 1) * row->lines;
        if (s_next_arrow)
        {
            get_string_by_ref(RES_REF(0x86C, 22), text, sizeof text);
            gfx_cur_canvas->colour = 76;
            inventory_draw_text(text, row->right - TextWidth(text), row->top + 6, true);
        }
    }
    else if (row->column == 0)
        s_back_arrow = false;
    else
    {
        get_string_by_ref(RES_REF(0x86C, 21), text, sizeof text);
        gfx_cur_canvas->colour = 76;
        inventory_draw_text(text, row->left, row->top + 6, true);
        s_back_arrow = true;
    }
}

// An odd column steps one page forward and an even one a page back, matching the arrow drawn
// there. The line plays no part.
bool inventory_email_arrow_click(InventoryDisplay* row, i32)
{
    if (row->column == 0)
        return false;
    if (row->column % 2 == 1 ? !s_next_arrow : !s_back_arrow)
        return false;
    inventory_page = (i16)(inventory_page + (row->column % 2 == 1 ? 1 : -1));
    inventory_request_redraw();
    return true;
}

void email_list_name(InventoryDisplay*, i32 p, char* buffer, size_t size)
{
    // Emptied first, so the buffer holds a valid string even if nothing is written to it.
    if (buffer && size)
        buffer[0] = 0;
    inventory_mail().ListName(p, buffer, size);
}

// Page and buttons ------------------------------------------------------------

i32 inventory_clear_canvas()
{
    Dirty(9);
    if (inventory_canvas.bm.bits)
    {
        canvas_push(&inventory_canvas);
        GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(PanelBlack());
        canvas_pop();
    }
    // The canvas no longer shows the page, so the drawn page is forgotten. When the two already
    // differ, the next redraw is a full one anyway.
    if (inventory_drawn_page == inventory_page)
        inventory_drawn_page = -1;
    return 0;
}

// A button state of 1 is skipped here and takes no clicks; 0 is plain, 2 is the current page, and
// 3 to 16 count down while the button flashes. A button is repainted only when its state differs
// from the one last painted, and the new state is written back at the same time.
void inventory_draw_page_buttons(bool full)
{
    if (!page_button_canvas.bm.bits)
        return;
    Dirty(10);
    canvas_push(&page_button_canvas);
    if (full)
        ui_draw_res_bitmap_raw(RES_REF(0x259, 27), 0, 0);
    // The factor is 16.16 fixed point and products are cut to whole pixels: at a factor of 1.5,
    // button 1 at x = 27 lands on 40.
    const fix sx = ui_scale_mode != 0 ? ui_factor(UI_SCALE_X) : FIX_ONE;
    auto S = [sx](i32 v) { return (i32)(((i64)v * sx) >> 16); };
    static const u8 kColours[5] = {203, 203, 119, 203, 53};
    for (i32 i = 0; i < INV_NUM_PAGE_BUTTONS; ++i)
    {
        i32 s = page_button_state[i];
        if (s == 1)
            continue;
        i32 n = 0;
        if (i == inventory_page)
            n = 2;
        else if (s >= 3 && s <= 16)
        {
            // The countdown takes a step each time bit 7 of the game time matches its lowest bit,
            // so it moves once per 128 ticks. State 6 becomes 5 while the bit is 0, then 4 while
            // it is 1, and the next step reaches 3 and ends the flashing at 0.
            if (((player_state.game_time >> 7) & 1) == (u32)(s & 1))
            {
                --s;
                if (s <= 3)
                    s = 0;
            }
            n = s;
            // Nothing else keeps the flashing going: without a new request the countdown would
            // stop at this state.
            inventory_request_redraw();
        }
        if (full || n != page_button_drawn[i])
        {
            // Plain buttons use colour 203 and the current page 119. A flashing button alternates
            // with its parity: state 6 takes 53, state 5 takes 203.
            const i32 c = n <= 2 ? n : (n & 1) ? 3 : 4;
            gfx_cur_canvas->colour = kColours[c];
            const i32 x = 3 + 24 * i;
            // The strip is filled in canvas pixels: the x positions carry the
            // horizontal factor themselves.
            const u8 keep = ui_scale_force;
            ui_scale_force = UI_FORCE_NEVER;
            ui_fill_rect(S(x) + 2, 2, S(x + 18) + 2, 10);
            ui_scale_force = keep;
            page_button_drawn[i] = n;
            page_button_state[i] = n;
        }
    }
    if (InCyberspace())
    {
        const u8 keep = ui_scale_force;
        ui_scale_force = UI_FORCE_NEVER;
        // Covers the first three buttons, the last of which ends at 69, and stops where the fourth
        // begins at 75. Colour 0 is passed so that the area is see-through in both views. It is
        // repeated on each call because the loop above may have painted the buttons again.
        FillBlack(S(3), 0, S(75), 12, 0);
        ui_scale_force = keep;
    }
    canvas_pop();
}

// Order matters here. The drawn page and the drawn selections are updated only after the rows have
// run, since the rows compare against the old values to find what to repaint. Scale force and mode
// are changed for the drawing and put back at the end.
void inventory_redraw()
{
    // Selections read from a save that lie outside their lists read as none.
    inventory_sanitise_selections();
    const bool full = inventory_page != inventory_drawn_page;
    if (inventory_page < 0 || !inventory_canvas.bm.bits)
        return;
    Dirty(9);
    canvas_push(&inventory_canvas);
    const u8 keep_force = ui_scale_force, keep_mode = ui_scale_mode;
    ui_scale_force = UI_FORCE_ALL;
    if (InCyberspace())
        inventory_page = 5;
    if (full)
        inventory_clear_canvas();
    inventory_draw_page_buttons(full || fullscreen_view);
    // From here on the rows are drawn in mode 2 when mode 5 is set; the page buttons above were
    // still drawn in the mode actually set.
    if (ui_scale_mode == 5)
        ui_scale_mode = 2;
    const i16 page = inventory_page;
    // Sets up the rows for this page before they are matched against it. HitTest makes the same
    // call, so drawing and clicking see the same rows.
    inventory_set_log_rows(page);
    // The rows compare their page with the drawn page to know a full redraw.
    if (full)
        inventory_drawn_page = -1;
    for (InventoryDisplay& row : inventory_display)
        if (row.page == page && row.draw_fn)
            row.draw_fn(&row);
    // Taken from the player's record after the rows have run, so a selection that
    // inventory_draw_list emptied is recorded as empty.
    inventory_drawn_selection[0] = player_state.current_weapon;
    for (i32 c = 0; c < 9; ++c)
        inventory_drawn_selection[c + 1] = player_state.current_selection[c];
    ui_scale_mode = keep_mode;
    ui_scale_force = keep_force;
    canvas_pop();
    inventory_drawn_page = page;
}

// The mode loop's draw, on a redraw request: everything again.
void inventory_force_full_redraw()
{
    inventory_drawn_page = -1;
    for (i32& b : page_button_drawn)
        b = 1;
}

namespace
{
// May be called again for a region that exists: a non-null r marks a live one, which is destroyed
// before the structure is zeroed. With no parent, or if creation fails, no handler is installed.
void MakeRegion(UiRegion* parent, UiRegion* region, const UiRect& r, i32 element, UiHandlerFn fn)
{
    if (region->r)
        destroy_region(region);
    std::memset(region, 0, sizeof *region);
    if (!parent || create_region(parent, region, &r, 0, 0x0F, nullptr) != 0)
        return;
    region->element = element;
    i32 id = 0;
    install_region_handler(region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, fn, nullptr, &id);
}
} // namespace

// Makes the regions of one view, index 0 for the normal and 1 for the full-screen view, and
// returns that view's list region. The canvases are made by the first call that finds the slice
// set present; an earlier call leaves them for a later one.
UiRegion* inventory_create_regions(UiRegion* parent, bool full_screen)
{
    const i32 x = ui_value(24), y = ui_value(25);
    const i32 k = full_screen ? 1 : 0;
    // Placed by their UI elements, like the panel's slices: on a window of
    // another shape than 4 : 3 the panel is not where the scale mode puts
    // the rectangles, and clicks must land on the lines and buttons drawn.
    MakeRegion(parent, &inventory_list_region[k], UiRect{(i16)x, (i16)y, (i16)(x + 145), (i16)(y + 50)},
               full_screen ? 2 : 1, &inventory_list_mouse_handler);
    inventory_mail().InstallListHandler(&inventory_list_region[k]);
    // The strip is anchored to the window with the panel, not on the 640 x
    // 480 grid: its clicks are measured where it is drawn.
    MakeRegion(parent, &inventory_button_region[k],
               UiRect{(i16)x, (i16)ui_value(35), (i16)(x + 145), (i16)(ui_value(35) + ui_value(36))},
               PAGE_BUTTON_ELEMENT + k, &inventory_page_button_handler);
    // The base cursor call makes the region's cursor stack.
    UiRegion& buttons = inventory_button_region[k];
    if (buttons.r)
        set_region_base_cursor(&buttons, &game_screen_default_cursor, true);
    if (!s_canvases_made && vd::cSlices)
    {
        vd::cSlices->CreateCanvas(&inventory_canvas, 9, 292, 292, 120);
        vd::cSlices->CreateCanvas(&page_button_canvas, 10, 292, 292, 10);
        canvas_push(&page_button_canvas);
        GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
        canvas_pop();
        s_canvases_made = true;
    }
    return &inventory_list_region[k];
}

// Resets the canvas structures without freeing any pixels itself. The drawing functions then
// return early until inventory_create_regions has made new canvases.
void inventory_free_canvas()
{
    inventory_canvas = GfxCanvas{};
    page_button_canvas = GfxCanvas{};
    s_canvases_made = false;
}

void inventory_forget_hovered_button()
{
    s_hovered_button = -1;
}

// Clearing the pointer makes a second call harmless, and forgetting the hovered button has the
// label made afresh at the next mouse event over the strip.
void inventory_free_popup()
{
    std::free(s_button_popup_bitmap.bits);
    s_button_popup_bitmap.bits = nullptr;
    s_hovered_button = -1;
}

void inventory_pop_region_cursors()
{
    // Takes one cursor off each list region's stack but leaves the last one, its base cursor, in
    // place.
    for (UiRegion* r : {&inventory_list_region[0], &inventory_list_region[1]})
        if (r->cursors && r->cursors->count > 1)
        {
            pop_region_cursor(r);
            refresh_cursor();
        }
}

// Mouse ---------------------------------------------------------------------------

namespace
{
constexpr u16 LEFT_PRESS = UI_MOUSE_PRESS(0), RIGHT_PRESS = UI_MOUSE_PRESS(1);
constexpr u16 RIGHT_RELEASE = UI_MOUSE_RELEASE(1), LEFT_DCLICK = UI_MOUSE_DCLICK(0);

bool RightHeld(const UiEvent* e)
{
    return (e->mouse.buttons & 2) != 0;
}

// In the full-screen view only drawn pixels of the panel take clicks.
bool HitsDrawnPixel(i32 x, i32 y)
{
    if (!inventory_canvas.bm.bits)
        return false;
    i32 rx = 2, ry = 2;
    const bool scaled = ui_scale_mode != 0;
    if (scaled)
    {
        // Shifting by 15 gives twice the factor: 1.0 searches 2 units to each side, as in the
        // unscaled case, and 2.0 searches 4.
        rx = ui_factor(UI_SCALE_X) >> 15;
        ry = ui_factor(UI_SCALE_Y) >> 15;
    }
    for (i32 ux = x - rx; ux <= x + rx; ++ux)
        for (i32 uy = y - ry; uy <= y + ry; ++uy)
        {
            i32 px = ux, py = uy;
            if (scaled)
            {
                px = (i32)(((i64)ux * ui_factor(UI_SCALE_X)) >> 16);
                py = (i32)(((i64)uy * ui_factor(UI_SCALE_Y)) >> 16);
            }
            if (px < 0 || py < 0 || px >= inventory_canvas.bm.w || py >= inventory_canvas.bm.h)
                continue;
            if (inventory_canvas.bm.bits[py * inventory_canvas.bm.row + px] != 0)
                return true;
        }
    return false;
}

// The line argument of a click at (x, y) on a row whose lines reach to
// right; -1 off its lines.
i32 LineAt(const InventoryDisplay& r, i32 x, i32 y, i32 right)
{
    const i32 d = y - r.top - 6;
    return x >= r.left && x <= right && d >= 0 && d / 6 < r.lines ? r.column * r.lines + d / 6 : -1;
}

// Whether a line of a row shows an entry.
bool LineShows(const InventoryDisplay& r, i32 line)
{
    return line >= 0 && line < CACHE_LINES && r.line_cache && r.line_cache[line].position < r.count;
}

// Gives the first row of the page with a line under the point. Rows without a line cache still
// match inside their own edges, but not on overhanging text.
void HitTest(i32 x, i32 y, InventoryDisplay** row, i32* line)
{
    inventory_set_log_rows(inventory_page);
    *row = nullptr;
    *line = -1;
    InventoryDisplay* last = nullptr;
    for (InventoryDisplay& r : inventory_display)
    {
        if (r.page != inventory_page)
            continue;
        last = &r;
        const i32 l = LineAt(r, x, y, r.right);
        if (l >= 0 && !*row)
        {
            *row = &r;
            *line = l;
        }
    }
    // A name wider than its column is drawn on past the column's right edge
    // (a message's title in the high-resolution font): a click on that part
    // of it, where no column or only an empty line lies, is a click on its
    // line.
    if (!*row || !LineShows(**row, *line))
        for (InventoryDisplay& r : inventory_display)
        {
            const i32 l =
                r.page == inventory_page ? LineAt(r, x, y, s_row_reach[&r - inventory_display]) : -1;
            if (l >= 0 && LineShows(r, l))
            {
                *row = &r;
                *line = l;
                return;
            }
        }
    // Off every line the page's last row is given with line -1, so an object dropped on a blank
    // part is still offered to that list first.
    if (!*row)
        *row = last;
}
} // namespace

// The row under the pointer is tried first if its class mask admits the object; otherwise, or if
// the row says the object is not for it, the object goes through inventory_add_object. When it is
// refused or the list is full, it stays on the cursor.
void inventory_drop_cursor_object(InventoryDisplay* row, i32 line)
{
    ObjID obj = object_on_cursor;
    if (obj <= 0 || obj >= NUM_OBJECTS)
        return;
    u8 r;
    if (row)
    {
        // Classes from 32 up cannot be tested in the mask, as the shift would be undefined, so
        // they count as not for this list.
        const u32 cls = objs[obj].obj_class;
        if (cls < 32 && (row->class_mask & (1u << cls)))
            r = row->add_fn ? row->add_fn(row, line, &obj, false) : u8(INV_TAKEN);
        else
            r = INV_NOT_THIS_LIST;
        if (r == INV_FULL)
        {
            show_resource_message(RES_REF(0x86C, 20));
            return;
        }
        if (r == INV_NOT_THIS_LIST)
            r = inventory_add_object(obj, false);
    }
    else
        r = inventory_add_object(obj, false);
    if (r == INV_REFUSED)
        return;
    inventory_request_redraw();
    if (r == INV_TAKEN || r == INV_EXCHANGED || r == INV_HANDLED)
        clear_object_on_cursor();
    // add_fn is given the address of obj and can replace it with the object handed back. The
    // cursor is cleared before that one is put on it.
    if (r == INV_EXCHANGED)
        put_object_on_cursor(obj);
}

// A right press on a line arms the drag. It is acted on once, when the pointer leaves the region
// or, with the button still held, moves to another line; the source row's drop_fn then gets the
// line where the drag began.
bool inventory_drag_handler(UiEvent* event, UiRegion* region, InventoryDisplay* row, i32 line)
{
    if (object_on_cursor)
        return false;
    const u16 a = event->mouse.action;
    if ((a & RIGHT_PRESS) && line >= 0 && row && !s_drag_armed)
    {
        s_drag_armed = true;
        s_drag_row = row;
        s_drag_line = line;
        // Motion focus keeps the events coming after the pointer has left the region, which is how
        // the outside case below is reached. inventory_list_mouse_handler releases it when the
        // right button is up.
        push_focus(region, UI_EVENT_MOUSE_MOTION);
        return true;
    }
    if (!s_drag_armed || !s_drag_row)
        return false;
    const UiRect* r = region->r;
    const bool outside =
        r && (event->x < r->left || event->x >= r->right || event->y < r->top || event->y >= r->bottom);
    bool used = false;
    if (outside)
    {
        row = s_drag_row;
        line = s_drag_line;
        used = true;
    }
    const bool moved_off =
        (a & UI_MOUSE_MOTION) && RightHeld(event) && (row != s_drag_row || line != s_drag_line);
    if (!outside && !moved_off)
        return used;
    InventoryDisplay* from = s_drag_row;
    const bool software = TRIPLE_CLASS(from->base_triple) == 6 && from->base_triple != 0;
    // Software can be dropped only in cyberspace and everything else only outside it, so the two
    // flags must agree. Otherwise text 0 is shown for software and text 1 for the rest.
    if (software == InCyberspace())
    {
        if (from->drop_fn)
            from->drop_fn(from, s_drag_line);
    }
    else
        show_resource_message(RES_REF(0x871, software ? 0 : 1));
    s_drag_line = -1;
    s_drag_row = nullptr;
    return used;
}

// Returns whether the event was used, and false lets it pass on. An object on the cursor takes
// precedence over selecting and dragging.
bool inventory_list_mouse_handler(UiEvent* event, UiRegion* region, void*)
{
    if (paused)
        return true;
    const i32 x = event->x - ui_value(24);
    const i32 y = event->y - ui_value(25);
    const u16 a = event->mouse.action;
    // Any event without the right button ends the drag, even if the release itself was not seen
    // here.
    if (s_drag_armed && !RightHeld(event))
    {
        release_focus(region, UI_EVENT_MOUSE_MOTION);
        s_drag_armed = false;
    }
    if (fullscreen_view)
    {
        if (!(fullscreen_hud_flags & HUD_OVERLAY_INVENTORY))
            return false;
        // A drag under way or a carried object is handled anywhere over the panel; otherwise plain
        // motion and clicks on see-through parts are left to the view beneath.
        if (!RightHeld(event) && !object_on_cursor)
        {
            if ((a & ~UI_MOUSE_MOTION) == 0)
                return false;
            if (!HitsDrawnPixel(x, y))
                return false;
        }
    }
    InventoryDisplay* row = nullptr;
    i32 line = -1;
    HitTest(x, y, &row, &line);
    if (object_on_cursor && (a & (LEFT_PRESS | RIGHT_PRESS | RIGHT_RELEASE | LEFT_DCLICK)))
    {
        inventory_drop_cursor_object(row, line);
        return true;
    }
    bool used = false;
    if (RightHeld(event) || (a & (RIGHT_PRESS | RIGHT_RELEASE)))
        used = inventory_drag_handler(event, region, row, line);
    // The cursor is tested again because the drag handler may have run in between and changed what
    // it carries.
    if ((a & LEFT_PRESS) && !object_on_cursor && row && line >= 0)
    {
        if (row->select_fn)
            used = row->select_fn(row, line) || used;
        else if (line < CACHE_LINES && row->line_cache && row->selection_slot >= 0)
        {
            // The clicked line becomes an entry through the cache, which already accounts for
            // skipped empty entries. A position outside the list marks an empty line and selects
            // nothing.
            const i32 p = row->line_cache[line].position;
            if (p < row->count)
            {
                *inventory_selection_byte(row->selection_slot) = (u8)p;
                inventory_show_item(row->item_category, p);
                inventory_request_redraw();
                used = true;
            }
        }
    }
    if ((a & LEFT_DCLICK) && row && line >= 0 && row->use_fn)
        used = row->use_fn(row, line);
    return used;
}

// Works out the button from x alone, keeps its label on the cursor, stores an object dropped on
// the strip, and changes the page on a left click. In the full-screen view the click also shows or
// hides the panel.
bool inventory_page_button_handler(UiEvent* event, UiRegion* region, void*)
{
    const u16 a = event->mouse.action;
    // A drag begun elsewhere over the full-screen view (a gauge, the view)
    // passes over the buttons without a label or a click of theirs.
    if (fullscreen_view && (event->mouse.buttons & 1) && !(a & LEFT_PRESS) && ui_button_owner[0] &&
        ui_button_owner[0] != region)
    {
        set_region_base_cursor(region, &game_screen_default_cursor, true);
        return false;
    }
    const i32 x = event->x - ui_value(24);
    // Buttons are 24 units apart from x = 3, so x = 50 gives 47 / 24 = 1. Division cuts toward
    // zero, so x = 0 to 2 also give button 0; the click test below shuts out those edges.
    const i32 b = (x - 3) / 24;
    zulAssert(b >= 0 && b < INV_NUM_PAGE_BUTTONS && "cnum >= 0 && cnum < NUM_PAGE_BUTTONS");
    if (b < 0 || b >= INV_NUM_PAGE_BUTTONS)
        return false;
    if (fullscreen_view && InCyberspace() && b != 5)
    {
        // Recorded although the label is not shown, so that moving on to button 5 counts as a
        // change and sets its cursor.
        s_hovered_button = b;
        set_region_base_cursor(region, &game_screen_default_cursor, true);
        return false;
    }
    // The label is made only when the pointer reaches another button, not on each motion event.
    if (b != s_hovered_button)
    {
        s_hovered_button = b;
        UiCursor* cursor = &game_screen_default_cursor;
        if (page_button_state[b] != 1 && PopupCursorsOn())
        {
            // The last label's pixels go before the next one is made.
            std::free(s_button_popup_bitmap.bits);
            s_button_popup_bitmap.bits = nullptr;
            char text[TEXT_SIZE];
            get_string_by_ref(RES_REF(0x86C, PAGE_BUTTON_TEXTS + b), text, sizeof text);
            if (popup_create(&s_button_popup, &s_button_popup_bitmap, text, 2, 0xFFFF0000u) >= 0)
                cursor = &s_button_popup.base;
        }
        set_region_base_cursor(region, cursor, true);
    }
    // Tested before the button's state, so an object can be stored by dropping it on any part of
    // the strip, even over a button that takes no clicks.
    if (object_on_cursor && (a & (LEFT_PRESS | RIGHT_PRESS | LEFT_DCLICK)))
    {
        const u8 r = inventory_add_object(object_on_cursor, false);
        if (r == INV_TAKEN || r == INV_HANDLED)
            clear_object_on_cursor();
        return true;
    }
    if (page_button_state[b] == 1)
        return false;
    // Each button is 18 wide with a gap of 6 after it: button 1 takes x = 27 to 44, while 45 to 50
    // only show its label.
    if ((a & (LEFT_PRESS | LEFT_DCLICK)) && x >= 3 + 24 * b && x < 21 + 24 * b)
    {
        if (fullscreen_view)
        {
            // A click on the button of the page already showing hides the panel; any other click
            // shows it and has everything painted afresh.
            if (b == inventory_page && (fullscreen_hud_flags & HUD_OVERLAY_INVENTORY))
                fullscreen_hud_flags &= (u8)~HUD_OVERLAY_INVENTORY;
            else
            {
                inventory_clear_canvas();
                fullscreen_hud_flags |= HUD_OVERLAY_INVENTORY;
                inventory_force_full_redraw();
                region_reposition(&inventory_list_region[1]);
            }
        }
        if (sound_digital_available)
            play_sound_effect(79, 1, 0, 0, 0);
        inventory_page = (i16)b;
        inventory_request_redraw();
    }
    return true;
}
