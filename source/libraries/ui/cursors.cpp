// Cursor stacks and the choice of the mouse cursor.
#include <cstring>

#include "source/host/vdGameHooks.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"
#include "source/libraries/ui/event.h"

#define UI_CURSOR_SLICE 25

// Set together with ui_cursor_region by set_cursor_for_pointer; the region is null when a global
// cursor was chosen.
UiCursor* ui_cursor_choice;
UiRegion* ui_cursor_region;

// Slot 0 is the base cursor and exists from the start, so count begins at 1 and pushed cursors
// start at slot 1.
int init_cursor_stack(UiCursorStack* stack)
{
    if (!stack)
        return UI_NULL_ARG;
    stack->items = (UiCursor**)TW_MALLOC(sizeof(UiCursor*) * 5);
    if (!stack->items)
        return UI_NO_MEMORY;
    stack->capacity = 5;
    stack->count = 1;
    stack->items[0] = nullptr;
    return UI_OK;
}

// Stores the pointer, not the cursor, which must therefore outlive its place on the stack.
int push_cursor(UiCursorStack* stack, UiCursor* cursor)
{
    if (!stack || !stack->items)
        return UI_NULL_ARG;
    if (stack->count >= stack->capacity)
    {
        // Doubles the room, 5 to 10 and so on. The old list is freed after the copy, so a failed
        // allocation leaves the stack as it was.
        UiCursor** grown = (UiCursor**)TW_MALLOC(sizeof(UiCursor*) * 2 * (size_t)stack->capacity);
        if (!grown)
            return UI_NO_MEMORY;
        std::memcpy(grown, stack->items, sizeof(UiCursor*) * (size_t)stack->count);
        TW_FREE(stack->items);
        stack->items = grown;
        stack->capacity *= 2;
    }
    stack->items[stack->count++] = cursor;
    return UI_OK;
}

// Closes the gaps in place and spares the base: taking A out of base, A, B, A leaves base, B and a
// count of 2. The shown cursor is not chosen anew here; refresh_cursor does that.
int remove_cursor(UiCursorStack* stack, UiCursor* cursor)
{
    if (!stack || !stack->items)
        return UI_NULL_ARG;
    i32 kept = 1;
    for (i32 k = 1; k < stack->count; k++)
        if (stack->items[k] != cursor)
            stack->items[kept++] = stack->items[k];
    stack->count = kept;
    return UI_OK;
}

// Makes the stack on first use. The region owns it from then on, and ui_forget_region frees it.
static UiCursorStack* region_stack(UiRegion* region)
{
    if (region->cursors)
        return region->cursors;
    UiCursorStack* s = (UiCursorStack*)TW_MALLOC(sizeof(UiCursorStack));
    if (!s)
        return nullptr;
    if (init_cursor_stack(s) != UI_OK)
    {
        TW_FREE(s);
        return nullptr;
    }
    region->cursors = s;
    return s;
}

// Packs y into the high and x into the low 16 bits. Going through i16 keeps negative positions,
// which set_cursor_for_pointer widens back with their sign.
static u32 pointer_position()
{
    u16 x = (u16)(i16)ui_pointer[0], y = (u16)(i16)ui_pointer[1];
    return ((u32)y << 16) | x;
}

int set_region_base_cursor(UiRegion* region, UiCursor* cursor, bool refresh)
{
    if (!region)
        return UI_NULL_ARG;
    UiCursorStack* s = region_stack(region);
    if (!s)
        return UI_NO_MEMORY;
    // Replaces the bottom slot, so the new cursor stays hidden while others are pushed above it.
    s->items[0] = cursor;
    if (refresh)
        set_cursor_for_pointer(pointer_position());
    return UI_OK;
}

int push_region_cursor(UiRegion* region, UiCursor* cursor)
{
    if (!region)
        return UI_NULL_ARG;
    UiCursorStack* s = region_stack(region);
    if (!s)
        return UI_NO_MEMORY;
    int r = push_cursor(s, cursor);
    if (r != UI_OK)
        return r;
    // UI_NULL_ARG here means that no cursor could be chosen for the pointer; the new one stays on
    // the stack all the same.
    return set_cursor_for_pointer(pointer_position()) ? UI_OK : UI_NULL_ARG;
}

int pop_region_cursor(UiRegion* region)
{
    // The base cursor cannot be popped, just replaced through set_region_base_cursor.
    if (!region || !region->cursors || region->cursors->count <= 1)
        return UI_NOTHING_TO_POP;
    region->cursors->count--;
    set_cursor_for_pointer(pointer_position());
    return UI_OK;
}

int pop_global_cursor()
{
    if (!ui_current_focus)
        return UI_NULL_ARG;
    if (ui_current_focus->cursors.count <= 1)
        return UI_NOTHING_TO_POP;
    // Once the count is back at 1 the regions under the pointer decide the cursor again.
    ui_current_focus->cursors.count--;
    set_cursor_for_pointer(pointer_position());
    return UI_OK;
}

// The search below a region: (cx, cy) in the region's parent's classic
// coordinates, (px, py) the pointer as held (for element regions).
static UiCursor* search(UiRegion* region, i32 cx, i32 cy, i32 px, i32 py, UiRegion** from)
{
    // An inactive region hides its whole subtree from the search.
    if (!ui_region_active(region))
        return nullptr;
    // Children are asked first, so the deepest match wins. Taking off this region's left and top
    // keeps the point relative to the parent of the region being tested.
    for (UiRegion* c = region->first_child; c; c = c->next_sibling)
        if (UiCursor* found = search(c, cx - region->rect.left, cy - region->rect.top, px, py, from))
            return found;
    const UiRect& r = region->rect;
    bool inside = region->element ? ui_element_contains(region->element, px, py)
                                  : cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom;
    if (!inside)
        return nullptr;
    UiCursor* c = nullptr;
    // The top of the region's own stack comes first; if that is missing or null, the focus
    // context's base cursor serves as the default.
    if (region->cursors && region->cursors->count > 0)
        c = region->cursors->items[region->cursors->count - 1];
    if (!c && ui_current_focus)
        c = ui_current_focus->cursors.items[0];
    if (c)
        *from = region;
    return c;
}

// Returns false when nothing was found and then leaves the previous choice standing.
bool set_cursor_for_pointer(u32 position)
{
    if (!ui_current_focus)
        return false;
    UiCursor* chosen = nullptr;
    UiRegion* from = nullptr;
    UiCursorStack& g = ui_current_focus->cursors;
    // A count above 1 means a global cursor was pushed, and it overrides the regions wherever the
    // pointer is.
    if (g.count > 1)
        chosen = g.items[g.count - 1];
    else if (ui_current_focus->root)
    {
        // The pointer is held in 640 x 480 layout units; the rectangles are
        // in classic 320 x 200 units.
        i32 px = (i16)(position & 0xFFFF), py = (i16)(position >> 16);
        // Halves x and scales y by 200/480: the pointer at (320, 240) becomes (160, 100).
        i32 cx = px / 2, cy = py * 5 / 12;
        chosen = search(ui_current_focus->root, cx, cy, px, py, &from);
    }
    if (!chosen)
        return false;
    ui_cursor_choice = chosen;
    ui_cursor_region = from;
    if (chosen->bitmap)
        vd::Presentation().UiUploadSliceBitmap(UI_CURSOR_SLICE, chosen->bitmap);
    return true;
}

int refresh_cursor()
{
    return set_cursor_for_pointer(pointer_position()) ? UI_OK : UI_NULL_ARG;
}
