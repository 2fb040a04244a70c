// The hot-key table's chains and the keyboard handler.
#include "source/tarvo/gamesys/hotkeyTable.h"

#include <cstring>

#include "source/libraries/dstruct/dsalloc.h"
#include "source/tarvo/gamesys/startup.h"

// Entries are laid over the table's raw elements, so an entry larger than one element would run
// into the next slot.
static_assert(sizeof(HotkeyEntry) <= HOTKEY_ENTRY_SIZE, "a hot-key entry fits the table's element");

namespace
{
// Null both when the table was never set up (no status array) and when the key is absent;
// hotkey_add tests the first case itself before it reads a null as a new key.
HotkeyEntry* Find(u16 code)
{
    i32 slot;
    if (!hotkey_table.status || !tw_hash_find_slot(&hotkey_table, &code, &slot))
        return nullptr;
    return (HotkeyEntry*)tw_hash_element(&hotkey_table, slot);
}
} // namespace

int hotkey_add(u16 code, u32 context_mask, HotkeyFunc function, void* data)
{
    if (!hotkey_table.status)
        return 7;
    HotkeyEntry* e = Find(code);
    if (!e)
    {
        i32 slot;
        // The search ends on the free slot where the key belongs.
        tw_hash_find_slot(&hotkey_table, &code, &slot);
        // A slot out of range or already used means the search found no free place, so the table
        // counts as full.
        if (slot < 0 || slot >= hotkey_table.size || hotkey_table.status[slot] == TW_HASH_USED)
            return 7;
        e = (HotkeyEntry*)tw_hash_element(&hotkey_table, slot);
        std::memset(e, 0, sizeof *e);
        e->code = code;
        e->head = SSARRAY_END;
        if (ssarray_init(&e->links, sizeof(HotkeyLink), 4) != 0)
            return 7;
        // The slot is marked used only after its link array exists, so a failed ssarray_init
        // leaves it free and the table's count right.
        hotkey_table.status[slot] = TW_HASH_USED;
        hotkey_table.count++;
    }
    i32 index;
    if (ssarray_alloc_slot(&e->links, &index) != 0)
        return 7;
    HotkeyLink* link = (HotkeyLink*)ssarray_element(&e->links, index);
    *link = HotkeyLink{context_mask, function, data, SSARRAY_END};
    if (e->head == SSARRAY_END)
        e->head = index;
    else
    {
        // Appending at the tail makes functions run in the order they were added: the earlier one
        // gets the first chance to take the key.
        i32 last = e->head;
        while (((HotkeyLink*)ssarray_element(&e->links, last))->next != SSARRAY_END)
            last = ((HotkeyLink*)ssarray_element(&e->links, last))->next;
        ((HotkeyLink*)ssarray_element(&e->links, last))->next = index;
    }
    return 0;
}

bool hotkey_dispatch(UiEvent* event)
{
    if (!event || event->type != UI_EVENT_KEY)
        return false;
    HotkeyEntry* e = Find(event->key.code);
    if (!e)
        return false;
    // The guard ends the walk after high_water steps, so a chain linked back into itself cannot
    // loop for good.
    for (i32 i = e->head, guard = 0; i >= 0 && i < e->links.high_water && guard < e->links.high_water;
         guard++)
    {
        // The link is copied and its successor read before the call, so the walk does not depend
        // on the link's storage afterwards.
        const HotkeyLink link = *(const HotkeyLink*)ssarray_element(&e->links, i);
        i = link.next;
        if ((link.context_mask & hotkey_context) && link.function &&
            link.function(event->key.code, link.data, hotkey_context))
            return true;
    }
    return false;
}

bool hotkey_dispatch_handler(UiEvent* event, UiRegion*, void*)
{
    return hotkey_dispatch(event);
}

void hotkey_table_free()
{
    if (hotkey_table.status)
        for (i32 slot = 0; slot < hotkey_table.size; slot++)
            if (hotkey_table.status[slot] == TW_HASH_USED)
            {
                // Each used entry owns its two arrays; they must go before tw_hash_destroy, while
                // the entries can still be reached.
                SlotArray& a = ((HotkeyEntry*)tw_hash_element(&hotkey_table, slot))->links;
                DS_FREE(a.links);
                DS_FREE(a.elements);
            }
    tw_hash_destroy(&hotkey_table);
}
