// The inventory's descriptor table, offering objects, pages and the hot-key
// operations.
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/gameScreen.h"

#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/objects/levelMapState.h"

#include <cstddef>
#include <cstring>

// Builds the 32 panel rows from a constant layout table plus a row-number switch, then uses those
// rows to route picked-up objects and to step through pages and weapons. inventory_reset must run
// before anything offers an object or calls a row operation, because until then the rows hold null
// operations. Selections live in the player record and are reached through
// inventory_selection_byte, while page, button and cache state live in globals here. Most changes
// only mark state and ask for a redraw; inventory_set_page draws at once.
const u8 inv_slot_category[9] = {5, 3, 1, 4, 2, 7, 8, 9, 6};
// Inverse of inv_slot_category: slot 1 holds category 3, and index 3 here gives 1. Category 0
// means none, yet its entry is 0, the weapon slot, so a caller must reject category 0 before the
// lookup.
const u8 inv_category_slot[10] = {0, 2, 4, 1, 3, 0, 8, 5, 6, 7};
const u32 inv_ware_base[4] = {0x050000, 0x060000, 0x060100, 0x060200};

i16 inventory_page = 0;
i16 inventory_return_page = 0;
i32 page_button_state[INV_NUM_PAGE_BUTTONS] = {0, 0, 0, 1, 1, 0};
u8 inventory_already_owned = 0;
i16 inventory_drawn_selection[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace
{
// Byte offset into the player record, so a constant table can name a list without holding a
// pointer.
#define PR(field) (i32) offsetof(PlayerRecord, field)
#define T86C(n) RES_REF(0x86C, n)
#define NO_TITLE RES_REF(0x86C, 0)

// Line caches: lists shown side by side on one page share one cache (their
// line arguments start at column x lines); every other list has its own.
constexpr i32 CACHE_LINES = 48;
// The highest cache index the layout needs comes from column 5 with 6 lines: 5 x 6 + 5 = 35, below
// the 48 entries.
InvLineCache s_caches[INV_NUM_ROWS][CACHE_LINES];

// The constant half of a row. inventory_reset copies it into inventory_display, so later changes
// to the live rows, such as those of inventory_set_log_rows, never touch this table.
struct Layout
{
    // Pages 0..5 have a button; the higher numbers in the table (7 to 9, 20, 50 to 52) do not, so
    // they must not index page_button_state.
    i16 page, column, left, right, top;
    u8 title_colour, item_colour;
    // count is a bound on list positions, not a number of lines: the row with first 271 and 7
    // lines has count 278, and its neighbour starts at 278.
    u16 first, lines, count;
    u32 title;
    // A selection_slot of -1 marks a row without a selection. Rows 7, 8 and 9 split the one
    // software_version array at offsets 0, 7 and 10.
    i32 selection_slot, list_offset;
    u8 item_category;
};

// clang-format off
const Layout kLayout[INV_NUM_ROWS] = {
    {0, 0, 4, 70, 2, 53, 90, 0, 7, 7, T86C(1), 0, 0, 5},
    {0, 0, 74, 104, 2, 53, 90, 0, 7, 7, T86C(3), 1, PR(grenade_count), 3},
    {0, 0, 107, 142, 2, 53, 90, 0, 7, 7, T86C(4), 2, PR(drug_count), 1},
    {1, 0, 4, 69, 2, 53, 90, 0, 7, 15, T86C(10), 4, PR(hardware_version), 2},
    {1, 1, 76, 142, 2, 53, 90, 0, 7, 15, NO_TITLE, 4, PR(hardware_version), 2},
    {2, 0, 4, 69, 2, 53, 90, 0, 7, 14, T86C(15), 8, 0, 6},
    {2, 1, 69, 142, 2, 53, 90, 0, 7, 14, NO_TITLE, 8, 0, 6},
    {5, 0, 4, 69, 2, 53, 90, 0, 6, 6, T86C(11), 5, PR(software_version), 7},
    {5, 0, 4, 69, 38, 53, 90, 0, 1, 1, NO_TITLE, 6, PR(software_version) + 7, 8},
    {5, 0, 76, 142, 2, 53, 90, 0, 4, 4, NO_TITLE, 7, PR(software_version) + 10, 9},
    {5, 0, 76, 142, 38, 53, 90, 4, 1, 5, NO_TITLE, 7, PR(software_version) + 10, 9},
    {7, 0, 4, 69, 2, 53, 90, 0, 7, 14, T86C(18), -1, PR(message_group_count), 0},
    {7, 1, 76, 145, 2, 53, 90, 0, 7, 14, NO_TITLE, -1, PR(message_group_count), 0},
    {8, 0, 4, 45, 2, 53, 90, 271, 7, 278, T86C(17), -1, PR(message_state), 0},
    {8, 1, 52, 93, 2, 53, 90, 278, 8, 286, NO_TITLE, -1, PR(message_state), 0},
    {8, 2, 100, 145, 2, 53, 90, 286, 8, 294, NO_TITLE, -1, PR(message_state), 0},
    {9, 0, 4, 44, 2, 53, 90, 0, 15, 15, T86C(5), 3, PR(ammo_clips), 4},
    {50, 0, 4, 69, 2, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {50, 0, 4, 69, 38, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {50, 1, 76, 142, 2, 53, 240, 0, 6, 47, NO_TITLE, -1, PR(message_state), 0},
    {50, 1, 76, 142, 38, 53, 240, 0, 6, 47, NO_TITLE, -1, PR(message_state), 0},
    {51, 2, 4, 69, 2, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {51, 2, 4, 69, 38, 53, 240, 0, 6, 47, NO_TITLE, -1, PR(message_state), 0},
    {51, 3, 76, 142, 2, 53, 240, 0, 6, 47, NO_TITLE, -1, PR(message_state), 0},
    {51, 3, 76, 142, 38, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {52, 4, 4, 69, 2, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {52, 4, 4, 69, 38, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {52, 5, 76, 142, 2, 53, 240, 0, 6, 47, NO_TITLE, -1, PR(message_state), 0},
    {52, 5, 76, 142, 38, 53, 240, 0, 6, 47, T86C(16), -1, PR(message_state), 0},
    {20, 0, 4, 69, 2, 53, 240, 47, 7, 54, RES_REF(0x870, 0), -1, PR(message_state), 0},
    {20, 2, 76, 142, -4, 53, 240, 62, 1, 63, NO_TITLE, -1, PR(message_state), 0},
    {20, 1, 76, 142, 2, 53, 240, 54, 7, 62, NO_TITLE, -1, PR(message_state), 0},
};
// clang-format on

// The drug row's extra slot: hands its argument back; never called here.
void* PassThrough(void* argument)
{
    return argument;
}

// Sets only the operations a row has. The rest stay null or zero because inventory_reset clears
// the row first, and inventory_add_object relies on that to skip rows without an add operation.
void FillOperations(i32 r, InventoryDisplay& d)
{
    if (r == 0)
    {
        d.draw_fn = inventory_draw_weapons;
        d.select_fn = inventory_select_weapon;
        d.use_fn = inventory_use_weapon;
        // Bit n accepts object class n, so 0x1 is class 0 and 0x8 is class 3.
        d.class_mask = 0x1;
        d.add_fn = inventory_add_weapon;
        d.drop_fn = inventory_drop_weapon;
    }
    else if (r == 1 || r == 2)
    {
        d.name_fn = inventory_kind_name;
        d.quantity_fn = inventory_count_text;
        d.draw_fn = inventory_draw_list;
        d.use_fn = r == 1 ? inventory_use_grenade : inventory_use_drug;
        d.class_mask = r == 1 ? 0x8 : 0x10;
        d.add_fn = r == 1 ? inventory_add_grenade : inventory_add_counted;
        d.drop_fn = inventory_drop_counted;
        d.base_triple = r == 1 ? 0x030000 : 0x040000;
        if (r == 2)
            d.extra_fn = PassThrough;
    }
    else if (r == 3 || r == 4 || (r >= 7 && r <= 10))
    {
        d.name_fn = inventory_ware_name;
        // Rows 9 and 10 share the third software range but differ in text: row 9 shows a count,
        // row 10 nothing.
        d.quantity_fn = r == 9 ? inventory_count_text : r == 10 ? inventory_no_text : inventory_version_text;
        d.draw_fn = inventory_draw_list;
        d.use_fn = inventory_use_ware;
        d.class_mask = r <= 4 ? 0x20 : 0x40;
        d.add_fn = inventory_add_ware;
        d.drop_fn = inventory_no_drop;
        d.base_triple = r <= 4 ? 0x050000 : r == 7 ? 0x060000 : r == 8 ? 0x060100 : 0x060200;
    }
    else if (r == 5 || r == 6)
    {
        d.draw_fn = inventory_draw_general;
        d.select_fn = inventory_select_general;
        d.use_fn = inventory_use_general;
        // Bits 7 to 31, so every class from 7 up. Bit 6 is clear, which keeps these rows out of
        // the cyberspace test in inventory_add_object.
        d.class_mask = 0xFFFFFF80u;
        d.add_fn = inventory_add_general;
        d.drop_fn = inventory_drop_general;
    }
    else if (r == 11 || r == 12)
    {
        d.name_fn = inventory_group_name;
        d.quantity_fn = inventory_count_text;
        d.draw_fn = inventory_draw_list;
        d.select_fn = inventory_open_group;
        d.use_fn = inventory_open_group;
        d.class_mask = 0x40;
        d.add_fn = inventory_add_message;
        d.drop_fn = inventory_no_drop;
    }
    else if (r == 16)
    {
        d.name_fn = inventory_ammo_name;
        d.quantity_fn = inventory_count_text;
        d.draw_fn = inventory_draw_list;
        d.class_mask = 0x2;
        d.add_fn = inventory_add_counted;
        d.drop_fn = inventory_drop_counted;
        d.base_triple = 0x010000;
    }
    else if (r >= 18 && r <= 28 && r % 2 == 0)
    {
        // Even rows 18 to 28 lie on the same pages as the message lists of the odd rows before
        // them. Their class mask stays 0, so no object is ever offered to them.
        d.draw_fn = inventory_draw_email_arrows;
        d.select_fn = inventory_email_arrow_click;
        d.use_fn = inventory_email_arrow_click;
    }
    else
    {
        // Catches rows 13 to 15, the odd rows 17 to 27, and 29 to 31. Row 30 is even but lands
        // here because the arrow test stops at 28.
        d.name_fn = email_list_name;
        d.quantity_fn = inventory_no_text;
        d.draw_fn = inventory_draw_list;
        d.select_fn = inventory_open_message;
        d.use_fn = inventory_open_message;
        d.class_mask = 0x40;
        d.add_fn = inventory_add_message;
        d.drop_fn = inventory_no_drop;
    }
}

bool InCyberspace()
{
    return player_in_cyberspace();
}
} // namespace

InventoryDisplay inventory_display[INV_NUM_ROWS];

// Returns a pointer into the player record, so a write through it changes the selection directly.
// Slot n above 0 maps to current_selection[n - 1]. Negative slots are not checked; rows with -1
// must be filtered out by the caller.
u8* inventory_selection_byte(i32 slot)
{
    if (slot == 0)
        return &player_state.current_weapon;
    return &player_state.current_selection[slot - 1];
}

void inventory_reset()
{
    for (i32 r = 0; r < INV_NUM_ROWS; ++r)
    {
        const Layout& l = kLayout[r];
        InventoryDisplay& d = inventory_display[r];
        // Clears operations left from an earlier reset before FillOperations sets this row's own.
        d = InventoryDisplay{};
        d.page = l.page;
        d.column = l.column;
        d.left = l.left;
        d.right = l.right;
        d.top = l.top;
        d.title_colour = l.title_colour;
        d.item_colour = l.item_colour;
        d.first = l.first;
        d.lines = l.lines;
        d.count = l.count;
        d.title = l.title;
        d.selection_slot = l.selection_slot;
        d.list_offset = l.list_offset;
        d.item_category = l.item_category;
        // Must come before the cache search below, which compares draw_fn.
        FillOperations(r, d);
        d.line_cache = s_caches[r];
        // Only earlier rows are searched, as theirs are already built. Rows 14 and 15 both match
        // row 13 and so share its cache. Rows 9 and 10 have the same column and keep separate
        // ones, since their line indices would collide.
        for (i32 e = 0; e < r; ++e)
            if (kLayout[e].page == l.page && kLayout[e].list_offset == l.list_offset &&
                l.column != kLayout[e].column && inventory_display[e].draw_fn == d.draw_fn)
            {
                d.line_cache = inventory_display[e].line_cache;
                break;
            }
    }
    std::memset(s_caches, 0, sizeof s_caches);
    inventory_drawn_page = -1;
    inventory_page = 0;
    inventory_return_page = 0;
    static const i32 kButtons[INV_NUM_PAGE_BUTTONS] = {0, 0, 0, 1, 1, 0};
    std::memcpy(page_button_state, kButtons, sizeof kButtons);
    inventory_already_owned = 0;
    for (i16& s : inventory_drawn_selection)
        s = -1;
}

// Points rows 29 to 31 at one log page; other pages leave them unchanged. Each page owns 16 list
// positions from 47 on. Page 22 gives g = 2, so row 29 starts at 79, row 31 at 86 and row 30 at
// 94, with 95 as the end. The last page, 33, ends at 271, where the lists of page 8 begin.
void inventory_set_log_rows(i16 page)
{
    if (page < 20 || page > 33)
        return;
    const i32 g = page - 20;
    for (i32 r = 29; r <= 31; ++r)
        inventory_display[r].page = page;
    inventory_display[29].title = RES_REF(0x870, g);
    inventory_display[29].first = (u16)(47 + 16 * g);
    inventory_display[29].count = (u16)(54 + 16 * g);
    inventory_display[31].first = (u16)(54 + 16 * g);
    inventory_display[31].count = (u16)(62 + 16 * g);
    inventory_display[30].first = (u16)(62 + 16 * g);
    inventory_display[30].count = (u16)(63 + 16 * g);
}

void inventory_request_redraw()
{
    // In other loops the request is dropped, not kept for later.
    if (loop_current <= LOOP_FULLSCREEN)
        game_request_flags |= INV_REDRAW_REQUEST;
}

void inventory_set_page(i16 page)
{
    // Forgets the drawn page first, so that the redraw below does not take the panel as up to
    // date.
    inventory_drawn_page = -1;
    inventory_page = page;
    if (fullscreen_view)
    {
        region_reposition(&inventory_list_region[1]);
        hud_screen_flags |= HUD_SCREEN_FULLSCREEN_REDRAW;
    }
    inventory_redraw();
}

void inventory_pickup_sound()
{
    if (sound_digital_available)
        play_sound_effect(81, 1, 0, 0, 0);
}

void inventory_select_sound()
{
    if (sound_digital_available)
        play_sound_effect(80, 1, 0, 0, 0);
}

void inventory_show_item(i32 category, i32 position)
{
    mfd_show_inventory_item(category, position, true);
}

// Clears the row's selection, then resets the MFD if it was showing that category. In that case
// the selection byte ends at 0 rather than INV_NO_SELECTION, because the second write reaches the
// same byte through the category.
void inventory_empty_selection(InventoryDisplay* row)
{
    if (row->selection_slot < 0)
        return;
    *inventory_selection_byte(row->selection_slot) = INV_NO_SELECTION;
    // The range check protects the ten-entry inv_category_slot lookup and rejects category 0,
    // which would lead to the weapon slot.
    const u8 t = row->item_category;
    if (t == 0 || t > 9)
        return;
    if (mfd_item_shown(0) == t || mfd_item_shown(1) == t)
    {
        mfd_set_slot_function(0, 1, true, 0, true);
        *inventory_selection_byte(inv_category_slot[t]) = 0;
    }
}

// Offers the object to the rows in table order until one gives an answer other than
// INV_NOT_THIS_LIST. A refusal or a full list also ends the search, so row order decides which
// list has the say when several accept a class.
u8 inventory_add_object(ObjID obj, bool select)
{
    // Brings the log rows in line with the page on show before any row is offered the object.
    inventory_set_log_rows(inventory_page);
    if (obj <= 0 || obj >= NUM_OBJECTS)
        return INV_NOT_THIS_LIST;
    const u32 cls = objs[obj].obj_class;
    const bool cyber = InCyberspace();
    for (i32 r = 0; r < INV_NUM_ROWS; ++r)
    {
        // The class is compared with 32 before the shift, since shifting a 32-bit value by 32 or
        // more is undefined.
        InventoryDisplay& d = inventory_display[r];
        // In cyberspace a class-7 object stands for software: only the
        // software rows see it.
        const bool candidate =
            cyber && cls == 7 ? (d.class_mask & 0x40) != 0 : cls < 32 && (d.class_mask & (1u << cls)) != 0;
        if (!candidate || !d.add_fn)
            continue;
        // Line -1 stands for no particular line, as the object was not dropped on one.
        const u8 result = d.add_fn(&d, -1, &obj, select);
        switch (result)
        {
            case INV_REFUSED:
                return INV_REFUSED;
            case INV_FULL:
                show_resource_message(RES_REF(0x86C, 20));
                return INV_FULL;
            case INV_NOT_THIS_LIST:
                continue;
            case INV_HANDLED:
                return INV_HANDLED;
            default:
                // Taken or exchanged: the button of the list's page starts flashing at 16, unless
                // that page is already open. The bounds test is needed because message lists sit
                // on pages such as 50.
                if (d.page != inventory_page && d.page < INV_NUM_PAGE_BUTTONS && d.page >= 0)
                    page_button_state[d.page] = 16;
                inventory_request_redraw();
                return result;
        }
    }
    show_resource_message(RES_REF(0x86C, 19));
    return INV_NOT_THIS_LIST;
}

// Direction 0 steps back and any other value steps forward, skipping disabled buttons. With 3 and
// 4 disabled, going forward from page 2 lands on 5.
bool inventory_cycle_page(i32 direction)
{
    // A page without a button counts as -1, so forward leads to 0, and back gives -2, which wraps
    // to 5.
    i32 page = inventory_page >= 0 && inventory_page <= 5 ? inventory_page : -1;
    // Buttons 3 and 4 are always disabled, so the loop ends; the guard keeps
    // it finite should every button be disabled.
    for (i32 tries = 0; tries < INV_NUM_PAGE_BUTTONS; ++tries)
    {
        page += direction == 0 ? -1 : 1;
        if (page < 0)
            page = 5;
        if (page > 5)
            page = 0;
        if (page_button_state[page] != 1)
            break;
    }
    if (sound_digital_available)
        play_sound_effect(79, 1, 0, 0, 0);
    // Brings up the inventory overlay if it is off. In scale mode 5 the assignment also switches
    // off every other overlay flag, while the other modes keep them.
    if (!(fullscreen_hud_flags & HUD_OVERLAY_INVENTORY))
    {
        inventory_clear_canvas();
        if (ui_scale_mode == 5)
            fullscreen_hud_flags = HUD_OVERLAY_INVENTORY;
        else
            fullscreen_hud_flags |= HUD_OVERLAY_INVENTORY;
    }
    inventory_page = (i16)page;
    inventory_request_redraw();
    return true;
}

// Outside cyberspace this steps through weapon slots, inside it through the first seven software
// entries. It returns true in both cases.
bool inventory_cycle_weapon(i32 step)
{
    PlayerRecord& p = player_state;
    if (!InCyberspace())
    {
        // No selection counts as -1, so a step of 1 gives slot 0, and a step of -1 gives -2 and so
        // the last filled slot.
        const i32 j = (p.current_weapon == INV_NO_SELECTION ? -1 : (i32)p.current_weapon) + step;
        // Slot 0 is the fallback for stepping past the end or onto an empty slot. With slots 0 to
        // 2 filled, a step of 1 from slot 2 reaches empty slot 3 and wraps to 0.
        i32 slot = 0;
        if (j < 0)
        {
            for (i32 s = NUM_WEAPON_SLOTS - 1; s >= 0; --s)
                if (p.weapon_slots[s].subclass != 0xFF)
                {
                    slot = s;
                    break;
                }
        }
        else if (j <= 6 && p.weapon_slots[j].subclass != 0xFF)
            slot = j;
        inventory_select_weapon(&inventory_display[0], slot);
        return true;
    }
    // Index 4 is selection slot 5, category 7, whose row reads software_version from its start.
    u8& sel = p.current_selection[4];
    const i32 start = sel < 7 ? sel : 0;
    i32 k = start;
    for (i32 n = 0; n < 7; ++n)
    {
        k += step < 0 ? -1 : 1;
        if (k > 6)
            k = 0;
        if (k < 0)
            k = 6;
        // Stops at the next owned entry or back at the start, so with nothing else owned the
        // position stays as it was.
        if (k == start || p.software_version[k] != 0)
            break;
    }
    sel = (u8)k;
    inventory_request_redraw();
    return true;
}

void inventory_sanitise_selections()
{
    PlayerRecord& p = player_state;
    // The slot number is range-checked before it indexes weapon_slots; an empty slot, subclass
    // 0xFF, also reads as no selection.
    if (p.current_weapon != INV_NO_SELECTION &&
        (p.current_weapon >= NUM_WEAPON_SLOTS || p.weapon_slots[p.current_weapon].subclass == 0xFF))
        p.current_weapon = INV_NO_SELECTION;
    // Entry c limits current_selection[c], that is selection slot c + 1. A size of 7 accepts 0 to
    // 6 and turns 7 into none.
    static const u8 kSizes[9] = {7, 7, 15, 15, 7, 3, 9, 14, 255};
    for (i32 c = 0; c < 8; ++c)
        if (p.current_selection[c] != INV_NO_SELECTION && p.current_selection[c] >= kSizes[c])
            p.current_selection[c] = INV_NO_SELECTION;
    if (p.sel_byte != INV_NO_SELECTION && p.sel_byte > 9)
        p.sel_byte = INV_NO_SELECTION;
}
