// Handler chains, focus chains, event dispatch, double clicks and input.
#include "source/libraries/ui/event.h"

#include <chrono>
#include <cstring>
#include <string>

#include "source/libraries/ui/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/dstruct/dsalloc.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"

UiFocusContext* ui_current_focus;
void (*ui_coord_convert)(i16* x, i16* y, i32 mode);
UiRegion* ui_current_region;
// The region whose handler took the button's press or double click, null again after a handled
// release.
UiRegion* ui_button_owner[3];
bool ui_dclick_enabled[3];
bool ui_dclickmod_enabled;
i32 ui_default_blocked_mask;
u8 ui_shift_table[128];
u8 ui_modifiers;
bool ui_mouse_look, ui_pointer_frozen, ui_motion_events_off;
float ui_pointer[2];
// Ordered as lowest x, highest x, lowest y, highest y; move_mouse_pointer indexes it in pairs.
float ui_pointer_limits[4] = {0.f, 639.f, 0.f, 479.f};
float ui_look_delta[2];
float ui_window_size[2] = {640.f, 480.f};
u8 ui_button_state;

// Falls back to the steady clock, which does not jump when the system time is changed. The two
// sources need not share a zero point, so times are comparable just within one of them.
static i64 input_clock_ms()
{
    if (zulPlatform::cInput)
        return zulPlatform::cInput->GetTimeMS();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// A pointer so that another clock can be put in its place; post_mouse_button stamps its events
// through it.
i64 (*ui_clock_ms)() = &input_clock_ms;

static zulCvar double_click(zulCvar::kListed, "double_click", "500", "Double Click Time",
                            CVF_INT | CVF_ARCHIVE, 0.f, 1000.f, true);

i32 ui_double_click_ms()
{
    return double_click.GetInt();
}

// The last press and release of each button.
struct UiClickRecord
{
    UiEvent event;
    i64 time;
    bool valid;
};
// Static storage starts with valid false, so the first press after start-up cannot complete a
// double click.
static UiClickRecord g_last_press[3], g_last_release[3];
i16 ui_last_click[2] = {0, 0};

// HANDLED and BLOCKED both end the descent through the regions, but just HANDLED counts as taken,
// so after BLOCKED dispatch_event goes on to the next focus entry.
enum
{
    NOT_HANDLED = 0,
    HANDLED = 1,
    BLOCKED = 2
};

// Handlers.

int install_region_handler(UiRegion* region, i32 mask, UiHandlerFn fn, void* data, i32* id)
{
    if (!region || mask == 0)
        return UI_NULL_ARG;
    UiHandlerChain* chain = region->handlers;
    if (!chain)
    {
        // The chain is made with the first handler and belongs to the region, which holds it until
        // ui_forget_region frees it.
        chain = (UiHandlerChain*)TW_MALLOC(sizeof(UiHandlerChain));
        if (!chain)
            return UI_NO_MEMORY;
        if (ssarray_init(&chain->slots, sizeof(UiHandler), 4) != 0)
        {
            TW_FREE(chain);
            return UI_NO_MEMORY;
        }
        // Links are slot numbers, where 0 is a valid one, so -1 marks the end.
        chain->first = -1;
        chain->blocked = ui_default_blocked_mask;
        region->handlers = chain;
    }
    i32 slot;
    if (ssarray_alloc_slot(&chain->slots, &slot) != 0)
        return UI_NO_MEMORY;
    UiHandler* h = (UiHandler*)ssarray_element(&chain->slots, slot);
    h->mask = mask;
    h->fn = fn;
    h->data = data;
    // New handlers go to the front, so the latest one installed is asked first.
    h->next = chain->first;
    chain->first = slot;
    // Installing a handler lifts the block on the event types in its mask; otherwise run_handlers
    // would return before reaching it.
    chain->blocked &= ~mask;
    if (id)
        *id = slot;
    return UI_OK;
}

int remove_region_handler(UiRegion* region, i32 id)
{
    UiHandlerChain* chain = region ? region->handlers : nullptr;
    if (!chain)
        return UI_NULL_ARG;
    // Link points at whichever number leads to the current handler, the chain's head or the
    // previous next, so both cases are unlinked by the same write. The blocked mask is left as it
    // is.
    for (i32* link = &chain->first; *link >= 0;)
    {
        UiHandler* h = (UiHandler*)ssarray_element(&chain->slots, *link);
        if (*link == id)
        {
            *link = h->next;
            ssarray_free_slot(&chain->slots, id);
            return UI_OK;
        }
        link = &h->next;
    }
    return UI_NULL_ARG;
}

// The slot arrays go back through DS_FREE and the chain through TW_FREE, each to the library that
// allocated it.
static void free_chain(UiHandlerChain* chain)
{
    if (!chain)
        return;
    DS_FREE(chain->slots.links);
    DS_FREE(chain->slots.elements);
    TW_FREE(chain);
}

static void update_owners(UiRegion* region, const UiEvent* e)
{
    u16 a = e->mouse.action;
    for (int b = 0; b < 3; b++)
    {
        // A press or double click is tested before a release, so an action that carries both for
        // one button sets the owner.
        if (a & (UI_MOUSE_PRESS(b) | UI_MOUSE_DCLICK(b)))
            ui_button_owner[b] = region;
        else if (a & UI_MOUSE_RELEASE(b))
            ui_button_owner[b] = nullptr;
    }
}

static int run_handlers(UiRegion* region, UiEvent* e)
{
    UiHandlerChain* chain = region->handlers;
    if (!chain)
        return NOT_HANDLED;
    // A blocked type stops here even when a handler in the chain would want it.
    if (chain->blocked & e->type)
        return BLOCKED;
    int result = NOT_HANDLED;
    for (i32 k = chain->first; k >= 0;)
    {
        UiHandler* h = (UiHandler*)ssarray_element(&chain->slots, k);
        // Read before the call, because the handler may remove itself and with it the link to the
        // rest.
        i32 next = h->next;
        if ((h->mask & e->type) && h->fn)
        {
            ui_current_region = region;
            if (h->fn(e, region, h->data))
            {
                result = HANDLED;
                break;
            }
        }
        k = next;
    }
    // Ownership changes just when a handler took the event; a release that is declined leaves the
    // old owner in place.
    if (result == HANDLED && e->type == UI_EVENT_MOUSE_BUTTON)
        update_owners(region, e);
    return result;
}

// Hit tests and coordinates.

bool ui_element_contains(i32 element, i32 x, i32 y)
{
    return vd::Presentation().UiPointInElement(element, x, y);
}

bool ui_region_contains_point(const UiRegion* r, i32 x, i32 y)
{
    if (r->element)
        return ui_element_contains(r->element, x, y);
    // Left and top are inside, right and bottom outside, so regions that touch do not both claim
    // the shared edge.
    return x >= r->layout.left && x < r->layout.right && y >= r->layout.top && y < r->layout.bottom;
}

// Prefers the place where the renderer has drawn the element and falls back to the layout
// rectangle when it has none to give.
UiRect ui_region_layout_rect(const UiRegion* r)
{
    int x, y, w, h;
    if (r->element && vd::Presentation().UiElementScreenRect(r->element, &x, &y, &w, &h))
        return {(i16)x, (i16)y, (i16)(x + w), (i16)(y + h)};
    return r->layout;
}

bool ui_region_point_to_units(const UiRegion* r, i32 x, i32 y, i16* ux, i16* uy)
{
    // Scales the distance from the drawn corner into the region's own size. With a region 100
    // units wide drawn 200 wide from 40, x = 90 gives 100 * 50 / 200 = 25, to which abs_x is
    // added.
    const UiRect at = ui_region_layout_rect(r);
    const i32 lw = at.right - at.left, lh = at.bottom - at.top;
    // Prevents a division by zero; ux and uy are then left untouched.
    if (lw <= 0 || lh <= 0)
        return false;
    *ux = (i16)((i64)(r->rect.right - r->rect.left) * (x - at.left) / lw + r->abs_x);
    *uy = (i16)((i64)(r->rect.bottom - r->rect.top) * (y - at.top) / lh + r->abs_y);
    return true;
}

static bool region_contains(const UiRegion* r, const UiEvent* e)
{
    return ui_region_contains_point(r, e->ux, e->uy);
}

// The event's position in the units of a region placed by a UI element.
static void element_to_region(const UiRegion* r, UiEvent* e)
{
    int sx, sy, sw, sh;
    // Without a usable drawn size the event keeps the x and y it came with.
    if (!vd::Presentation().UiElementScreenRect(r->element, &sx, &sy, &sw, &sh) || sw == 0 || sh == 0)
        return;
    i32 w = r->rect.right - r->rect.left, h = r->rect.bottom - r->rect.top;
    e->x = (i16)((i64)w * (e->ux - sx) / sw + r->abs_x);
    e->y = (i16)((i64)h * (e->uy - sy) / sh + r->abs_y);
}

// Works from x and y rather than ux and uy, since ui_coord_convert may have changed them. An axis
// with no layout size stays unconverted.
static void layout_to_classic(const UiRegion* r, UiEvent* e)
{
    i32 lw = r->layout.right - r->layout.left, lh = r->layout.bottom - r->layout.top;
    i32 w = r->rect.right - r->rect.left, h = r->rect.bottom - r->rect.top;
    if (lw != 0)
        e->x = (i16)((i64)w * (e->x - r->layout.left) / lw + r->abs_x);
    if (lh != 0)
        e->y = (i16)((i64)h * (e->y - r->layout.top) / lh + r->abs_y);
}

// Whether the child takes the event. Inside a region placed by a UI element
// a child of its own rectangle only is met in the units the element gave the
// event: its layout rectangle is where the scale mode would put it, which
// need not be where the element is drawn.
static bool child_contains(const UiRegion* c, const UiEvent* e, bool placed)
{
    // Elements and regions outside any element are tested against ux and uy, the position as held;
    // the test below uses the converted x and y instead.
    if (c->element || !placed)
        return region_contains(c, e);
    const i32 w = c->rect.right - c->rect.left, h = c->rect.bottom - c->rect.top;
    return e->x >= c->abs_x && e->x < c->abs_x + w && e->y >= c->abs_y && e->y < c->abs_y + h;
}

// placed: the event's position came from a UI element's place, here or in
// an ancestor.
static int descend(UiRegion* region, UiEvent* e, int depth, bool placed)
{
    // Bounds the recursion; regions nested deeper than this do not get the event.
    if (depth > 64)
        return NOT_HANDLED;
    // With handlers_first the region may take or block the event before its children see it;
    // otherwise its turn comes after they have declined.
    if (region->handlers_first)
    {
        int r = run_handlers(region, e);
        if (r != NOT_HANDLED)
            return r;
    }
    for (UiRegion* c = region->first_child; c; c = c->next_sibling)
        if (child_contains(c, e, placed))
        {
            if (ui_region_active(c))
            {
                // A region placed by a UI element lies where the renderer
                // put the element, which need not be where the scale mode
                // puts its rectangle: its handlers get positions in its
                // units from the element's place; the parent keeps its own.
                UiEvent inner = *e;
                if (c->element)
                    element_to_region(c, &inner);
                int r = descend(c, &inner, depth + 1, placed || c->element != 0);
                if (r != NOT_HANDLED)
                    return r;
            }
            // Just the first child under the point gets a chance. Even if it is inactive or
            // declines, the siblings behind it are not asked and the event returns to the parent.
            break;
        }
    if (!region->handlers_first)
        return run_handlers(region, e);
    return NOT_HANDLED;
}

static bool dispatch_to(UiEvent* event, UiRegion* region)
{
    // Works on a copy, so the conversions for this region do not spoil the position for the next
    // focus entry. The position as held stays in ux and uy for the hit tests.
    UiEvent e = *event;
    e.ux = e.x;
    e.uy = e.y;
    if (ui_coord_convert)
        ui_coord_convert(&e.x, &e.y, 1);
    bool hit;
    if (region->element)
    {
        hit = ui_element_contains(region->element, e.ux, e.uy);
        element_to_region(region, &e);
    }
    else
    {
        layout_to_classic(region, &e);
        hit = ui_region_contains_point(region, e.ux, e.uy);
    }
    if (hit)
        return ui_region_active(region) && descend(region, &e, 0, region->element != 0) == HANDLED;
    // Away from the point the children are left out and the region's own handlers still run, which
    // is how a focused region gets keys while the pointer is elsewhere.
    return run_handlers(region, &e) == HANDLED;
}

// Asks the focus entries from the newest to the oldest and stops at the first whose region handles
// the event.
bool dispatch_event(UiEvent* event)
{
    UiFocusContext* ctx = ui_current_focus;
    if (!ctx || !event)
        return false;
    for (i32 k = ctx->head; k >= 0;)
    {
        UiFocusEntry* f = (UiFocusEntry*)ssarray_element(&ctx->chain, k);
        // Saved first, because a handler may release its focus and free this entry.
        i32 next = f->next;
        if ((f->mask & event->type) && f->region && dispatch_to(event, f->region))
            return true;
        k = next;
    }
    return false;
}

bool dispatch_event_to_region(UiEvent* event, UiRegion* region)
{
    if (!event || !region)
        return false;
    return dispatch_to(event, region);
}

// Focus.

int init_focus_context(UiFocusContext* ctx, UiRegion* root, UiCursor* default_cursor)
{
    if (!ctx)
        return UI_NULL_ARG;
    // Overwrites whatever was there without freeing it, so a context in use must go through
    // free_focus_context first.
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->root = root;
    ctx->head = -1;
    if (ssarray_init(&ctx->chain, sizeof(UiFocusEntry), 5) != 0)
        return UI_NO_MEMORY;
    if (init_cursor_stack(&ctx->cursors) != UI_OK)
        return UI_NO_MEMORY;
    // This base cursor is also what the cursor search falls back to for regions without their own.
    ctx->cursors.items[0] = default_cursor;
    return UI_OK;
}

void free_focus_context(UiFocusContext* ctx)
{
    if (!ctx)
        return;
    DS_FREE(ctx->chain.links);
    DS_FREE(ctx->chain.elements);
    TW_FREE(ctx->cursors.items);
    if (ui_current_focus == ctx)
        ui_current_focus = nullptr;
    std::memset(ctx, 0, sizeof(*ctx));
    // After the clearing, head would be 0, a valid slot number; -1 makes the chain empty.
    ctx->head = -1;
}

// Puts the entry at the front, ahead of earlier ones. One region may hold several entries, each
// with its own mask.
int push_focus(UiRegion* region, i32 mask)
{
    UiFocusContext* ctx = ui_current_focus;
    if (!ctx || !region)
        return UI_NULL_ARG;
    i32 slot;
    if (ssarray_alloc_slot(&ctx->chain, &slot) != 0)
        return UI_NO_MEMORY;
    UiFocusEntry* f = (UiFocusEntry*)ssarray_element(&ctx->chain, slot);
    f->region = region;
    f->mask = mask;
    f->next = ctx->head;
    ctx->head = slot;
    return UI_OK;
}

int release_focus(UiRegion* region, i32 mask)
{
    UiFocusContext* ctx = ui_current_focus;
    if (!region)
        return UI_NULL_ARG;
    if (!ctx)
        return UI_NULL_ARG;
    bool found = false;
    i32 request = mask;
    i32* link = &ctx->head;
    while (*link >= 0 && request)
    {
        i32 k = *link;
        UiFocusEntry* f = (UiFocusEntry*)ssarray_element(&ctx->chain, k);
        if (f->region == region)
        {
            found = true;
            i32 had = f->mask;
            f->mask &= ~request;
            // Bits given up by a newer entry are struck from the request, so an older one keeps
            // them. With masks 3 (newer) and 1 for one region, releasing 1 leaves 2 and 1.
            request &= ~had;
            // An entry with no bits left is unlinked. The continue keeps link where it is, since
            // it already leads to the next entry.
            if (f->mask == 0)
            {
                *link = f->next;
                ssarray_free_slot(&ctx->chain, k);
                continue;
            }
        }
        link = &f->next;
    }
    return found ? UI_OK : UI_NOT_FOUND;
}

// Clears the button owners, current region and cursor choice that point at the region and frees
// its handlers and cursor stack. The region itself stays the caller's to free.
void ui_forget_region(UiRegion* region)
{
    if (ui_current_focus)
        release_focus(region, -1);
    for (UiRegion*& owner : ui_button_owner)
        if (owner == region)
            owner = nullptr;
    if (ui_current_region == region)
        ui_current_region = nullptr;
    if (ui_cursor_region == region)
    {
        // The chosen cursor came from this region's search, so both are dropped together until
        // set_cursor_for_pointer picks again.
        ui_cursor_region = nullptr;
        ui_cursor_choice = nullptr;
    }
    free_chain(region->handlers);
    region->handlers = nullptr;
    if (region->cursors)
    {
        TW_FREE(region->cursors->items);
        TW_FREE(region->cursors);
        region->cursors = nullptr;
    }
}

// Double clicks.

bool dispatch_mouse_button_event(UiEvent* event, i64 time_ms)
{
    if (!event)
        return false;
    u16 a = event->mouse.action;
    // Any press or double click, before a region converts its position.
    if (a & (UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2) | UI_MOUSE_DCLICK(0) |
             UI_MOUSE_DCLICK(1) | UI_MOUSE_DCLICK(2)))
    {
        ui_last_click[0] = event->x;
        ui_last_click[1] = event->y;
    }
    if (a > 64)
        return dispatch_event(event);
    int b = 0;
    bool press = false, any = false;
    for (int k = 0; k < 3; k++)
        if (a & (UI_MOUSE_PRESS(k) | UI_MOUSE_RELEASE(k)))
        {
            b = k;
            press = (a & UI_MOUSE_PRESS(k)) != 0;
            any = true;
            break;
        }
    if (!any)
        b = 0;
    // With double clicks off for this button the event passes unchanged and nothing is recorded.
    if (!ui_dclick_enabled[b])
        return dispatch_event(event);
    if (press)
    {
        bool dclick = false;
        if (ui_dclickmod_enabled)
        {
            // While the "dclickmod" action is held, a press counts as a double click whatever its
            // time and place.
            i32 id = zulActions::FindAction("dclickmod");
            if (id >= 0 && zulActions::PollAction(id) > 0)
                dclick = true;
        }
        // A double click needs an earlier press and a release on record and a gap within the
        // setting: at the default of 500, a gap of 500 ms still counts and 501 does not.
        const UiClickRecord& p = g_last_press[b];
        // A press stamped before the recorded one (a clock that wrapped) is
        // no double click.
        if (!dclick && p.valid && g_last_release[b].valid && time_ms >= p.time &&
            time_ms - p.time <= ui_double_click_ms())
        {
            i32 dx = event->x - p.event.x, dy = event->y - p.event.y;
            // Allows 5 units each way on both axes: after a press at x = 100, one at 105 qualifies
            // and one at 106 does not.
            dclick = dx <= 5 && dx >= -5 && dy <= 5 && dy >= -5;
        }
        if (dclick)
        {
            // Forgets both records so that a third quick press starts a new pair instead of making
            // a second double click with the one just used.
            g_last_press[b] = UiClickRecord{};
            g_last_release[b] = UiClickRecord{};
            // Swaps the press bit for the double-click bit, so handlers see one or the other for
            // this button.
            event->mouse.action = (u16)((a & ~UI_MOUSE_PRESS(b)) | UI_MOUSE_DCLICK(b));
        }
        else
            g_last_press[b] = {*event, time_ms, true};
    }
    else
        g_last_release[b] = {*event, time_ms, true};
    return dispatch_event(event);
}

// Input.

void ui_init_shift_table()
{
    std::memset(ui_shift_table, 0, sizeof(ui_shift_table));
    static const char pairs[] = "`~1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?";
    // Reads the string two characters at a time, plain then shifted: "1!" stores "!" at the index
    // of "1". Entries left at 0 have no shifted form.
    for (const char* p = pairs; p[0] && p[1]; p += 2)
        ui_shift_table[(u8)p[0]] = (u8)p[1];
}

// The UI's modifier bits for an engine modifier mask, caps lock as it is now.
static u8 modifiers_of_mask(i32 mask)
{
    u8 m = 0;
    if (mask & ZUL_MOD_SHIFT)
        m |= UI_MOD_SHIFT;
    if (mask & ZUL_MOD_CTRL)
        m |= UI_MOD_CTRL;
    if (mask & ZUL_MOD_ALT)
        m |= UI_MOD_ALT;
    if (zulPlatform::cInput && zulPlatform::cInput->IsCapsLockOn())
        m |= UI_MOD_CAPS;
    return m;
}

// Reads the keys as they are at the moment of the call, with no modifiers held when there is no
// input system; dispatch_key_event takes them from the event instead.
u8 read_modifier_keys()
{
    ui_modifiers = modifiers_of_mask(zulPlatform::cInput ? zulPlatform::cInput->GetModifierMask() : 0);
    return ui_modifiers;
}

i16 ui_translate_key(i32 code, u8 mods)
{
    // Maps 288 to 296 onto "1" to "9", so 290 gives "3"; the "0" sits after them at 297 and needs
    // its own test.
    if (code >= 288 && code <= 296)
        return (i16)('1' + code - 288);
    if (code == 297)
        return '0';
    // A key outside this range has no character; its event still carries the code.
    if (code > 127 || code < 0)
        return 0;
    bool shift = (mods & UI_MOD_SHIFT) != 0, caps = (mods & UI_MOD_CAPS) != 0;
    // Shift and caps lock cancel each other: with both on, "a" stays "a".
    if (code >= 'a' && code <= 'z')
        return (i16)(shift != caps ? code - 'a' + 'A' : code);
    // Caps lock has no effect here, so digits and signs change with shift alone.
    if (shift && ui_shift_table[code])
        return ui_shift_table[code];
    if (code == 10)
        return 13;
    return (i16)code;
}

// Clears the whole event first, so fields that a caller does not fill in are zero. The casts drop
// the fraction of the pointer: 10.9 becomes 10.
UiEvent pointer_event(i32 type)
{
    UiEvent e;
    std::memset(&e, 0, sizeof(e));
    e.x = (i16)ui_pointer[0];
    e.y = (i16)ui_pointer[1];
    e.type = type;
    return e;
}

bool dispatch_key_event(const zulInputEvent& in)
{
    // The modifiers held when the key event happened, not when a tick takes it.
    ui_modifiers = modifiers_of_mask(zulPlatform::EventModifiers(in));
    UiEvent e = pointer_event(UI_EVENT_KEY);
    e.key.ch = ui_translate_key(in.data0, ui_modifiers);
    e.key.code = (u16)in.data0;
    // Any type other than key-up counts as a key going down.
    e.key.down = in.type == ZUL_INPUT_KEY_UP ? 0 : 1;
    e.key.mods = ui_modifiers;
    return dispatch_event(&e);
}

void move_mouse_pointer(float dx, float dy)
{
    if (ui_mouse_look)
    {
        // Adds up between reads; the pointer itself stands still during mouse look and no motion
        // event is sent.
        ui_look_delta[0] += 4.f * dx;
        ui_look_delta[1] += 4.f * dy;
    }
    else if (!ui_pointer_frozen)
    {
        ui_pointer[0] += dx;
        ui_pointer[1] += dy;
        for (int k = 0; k < 2; k++)
        {
            if (ui_pointer[k] < ui_pointer_limits[2 * k])
                ui_pointer[k] = ui_pointer_limits[2 * k];
            if (ui_pointer[k] > ui_pointer_limits[2 * k + 1])
                ui_pointer[k] = ui_pointer_limits[2 * k + 1];
        }
    }
    // A frozen pointer does not move but still sends its motion event.
    if (ui_motion_events_off || ui_mouse_look)
        return;
    UiEvent e = pointer_event(UI_EVENT_MOUSE_MOTION);
    e.mouse.action = UI_MOUSE_MOTION;
    e.mouse.buttons = ui_button_state;
    dispatch_event(&e);
}

void set_mouse_look(bool on)
{
    if (!on)
    {
        ui_mouse_look = false;
        return;
    }
    float cx = ui_window_size[0] / 2, cy = ui_window_size[1] / 2;
    // Must come before the flag is set: with mouse look on, the same call would feed the jump to
    // the centre into the look delta and leave the pointer where it was.
    if (!ui_mouse_look)
        move_mouse_pointer(cx - ui_pointer[0], cy - ui_pointer[1]);
    ui_mouse_look = true;
    if (!ui_pointer_frozen)
    {
        // Sets the centre exactly, since the move above adds in floating point and clamps to the
        // limits.
        ui_pointer[0] = cx;
        ui_pointer[1] = cy;
    }
}

bool post_mouse_button(i32 code, bool down)
{
    return post_mouse_button_at(code, down, ui_clock_ms());
}

// Codes 0 to 2 are presses or releases, 3 to 5 double clicks of the same three buttons, and
// negative ones the wheel; from 6 on nothing is sent and the result is false.
bool post_mouse_button_at(i32 code, bool down, i64 time_ms)
{
    UiEvent e = pointer_event(UI_EVENT_MOUSE_BUTTON);
    if (code >= 0 && code <= 2)
    {
        e.mouse.action = (u16)(down ? UI_MOUSE_PRESS(code) : UI_MOUSE_RELEASE(code));
        // The state changes before it is copied into the event, so a press already shows its own
        // button: code 1 sets bit value 2.
        if (down)
            ui_button_state = (u8)(ui_button_state | (1 << code));
        else
            ui_button_state = (u8)(ui_button_state & ~(1 << code));
    }
    else if (code >= 3 && code <= 5)
        e.mouse.action = (u16)UI_MOUSE_DCLICK(code - 3);
    else if (code < 0)
    {
        e.mouse.action = UI_MOUSE_WHEEL;
        // The size of the negative code is the wheel value: -1 gives 1 and -2 gives 2.
        e.mouse.wheel = (u8)(-code);
    }
    else
        return false;
    e.mouse.buttons = ui_button_state;
    return dispatch_mouse_button_event(&e, time_ms);
}

// Uses the two-byte key itself as the hash; memcpy lets the key lie at an odd address.
int ui_hotkey_hash(const void* key)
{
    u16 v;
    std::memcpy(&v, key, 2);
    return v;
}

int ui_hotkey_compare(const void* key, const void* element)
{
    u16 a, b;
    std::memcpy(&a, key, 2);
    std::memcpy(&b, element, 2);
    // Two 16-bit values subtracted as int cannot overflow, so the sign gives the order and 0 means
    // equal. The element must begin with its key.
    return (int)a - (int)b;
}

void event_register_settings()
{
    Cvar_Register({&double_click});
}
