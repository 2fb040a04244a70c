// The panel's list drawing: which list position each visible line shows
// (the line caches the list operations read).
#include "source/tarvo/neural/inventory.h"

#include "source/tarvo/gamesys/hookCall.h"
#include "source/tarvo/gamesys/playerInterfaceHooks.h"
#include "source/tarvo/objects/playerState.h"

#include <cstring>

namespace
{
constexpr i32 CACHE_LINES = 48;
}

// Fills this column's stretch of the line cache, which starts at column times lines: with 8 lines,
// column 1 writes entries 8 to 15. Lines left over after the last entry are blanked, so no old
// position survives there.
void inventory_draw_list(InventoryDisplay* row)
{
    if (!row->line_cache)
        return;
    const u8* counts = (const u8*)&player_state + row->list_offset;
    const i32 base = row->column * row->lines;
    i32 pos = row->first;
    // Only a list shown from its start counts off the earlier columns' entries; any other first
    // position is taken as it stands.
    if (row->first == 0)
    {
        // Two columns of one list show consecutive non-empty entries.
        i32 skip = base;
        while (pos < row->count && skip > 0)
        {
            if (counts[pos] != 0)
                --skip;
            ++pos;
        }
    }
    for (i32 n = 0; n < row->lines && base + n < CACHE_LINES; ++n)
    {
        while (pos < row->count && counts[pos] == 0)
            ++pos;
        InvLineCache& c = row->line_cache[base + n];
        if (pos < row->count)
        {
            c.position = (u16)pos;
            c.count = c.count_again = counts[pos];
            ++pos;
        }
        else
        {
            // 0xFFFF marks a blank line, because position 0 is a real entry.
            c.position = 0xFFFF;
            c.count = c.count_again = 0;
        }
    }
    // A selection whose entry ran out reads as none.
    if (row->selection_slot > 0 && row->item_category != 0)
    {
        // The selection is compared with the list's length before it indexes the counts.
        const u8 sel = *inventory_selection_byte(row->selection_slot);
        if (sel != INV_NO_SELECTION && sel < row->count && counts[sel] == 0)
            inventory_empty_selection(row);
    }
}

void inventory_draw_weapons(InventoryDisplay*) {}
void inventory_draw_general(InventoryDisplay*) {}
void inventory_draw_email_arrows(InventoryDisplay*) {}

bool inventory_email_arrow_click(InventoryDisplay*, i32)
{
    return false;
}

void email_list_name(InventoryDisplay*, i32 p, char* buffer, size_t size)
{
    // The buffer becomes an empty string before the hook call, so a hook that writes nothing
    // leaves no old text.
    if (buffer && size)
        buffer[0] = 0;
    HOOK_CALL(player_interface_hooks, email_list_name, p, buffer, size);
}
