// The classic UI library's input side: UiEvent records (keys, mouse buttons,
// pointer motion) dispatched along the current focus context's chain into
// the region tree, where the deepest region under the pointer gets the event
// first through its handler chain; double clicks, button owners, pointer
// limits and mouse look; and the cursor stacks from which the mouse cursor
// is chosen and handed to the game renderer's cursor slice.
//
// Positions: events carry the pointer position in 640 x 480 layout units;
// dispatch maps them into classic 320 x 200 units (absolute) or, for a
// region placed by a UI element, into that region's own units.
//
// Usage: UiFocusContext ctx; init_focus_context(&ctx, &root, &arrow);
//        ui_current_focus = &ctx;
//        install_region_handler(&panel, UI_EVENT_MOUSE_BUTTON, &on_click, nullptr, &id);
//        push_focus(&root, -1);
//        post_mouse_button(0, true);            // from the game's input code
#pragma once
#include "source/libraries/dstruct/ssarray.h"
#include "source/libraries/ui/region.h"

struct GfxBitmap;
struct zulInputEvent;

#define UI_EVENT_KEY 2
#define UI_EVENT_MOUSE_BUTTON 4
#define UI_EVENT_MOUSE_MOTION 8

// Mouse action bits.
#define UI_MOUSE_MOTION 1
#define UI_MOUSE_PRESS(b) (1 << (2 * (b) + 1))
#define UI_MOUSE_RELEASE(b) (1 << (2 * (b) + 2))
#define UI_MOUSE_DCLICK(b) (128 << (b))
#define UI_MOUSE_WHEEL 1024

// Modifier mask.
#define UI_MOD_SHIFT 0x11
#define UI_MOD_CTRL 0x22
#define UI_MOD_ALT 0x44
#define UI_MOD_CAPS 0x80

// Results.
#define UI_OK 0
#define UI_NOTHING_TO_POP 2
#define UI_NULL_ARG 5
#define UI_NOT_FOUND 6
#define UI_NO_MEMORY 7

struct UiKeyData
{
    i16 ch;
    u16 code;
    u8 down;
    u8 mods;
};

struct UiMouseData
{
    u16 action;
    u8 buttons;
    u8 wheel;
    void* user;
};

struct UiEvent
{
    i16 x, y;   // mapped by dispatch
    i16 ux, uy; // unmapped, filled by dispatch
    i32 type;
    union
    {
        UiKeyData key;
        UiMouseData mouse;
    };
};

typedef bool (*UiHandlerFn)(UiEvent* event, UiRegion* region, void* data);

struct UiHandler
{
    i32 mask;
    UiHandlerFn fn;
    void* data;
    i32 next;
};

struct UiHandlerChain
{
    SlotArray slots;
    i32 first;
    i32 blocked;
};

struct UiFocusEntry
{
    UiRegion* region;
    i32 mask;
    i32 next;
};

struct UiCursor
{
    void* data;
    GfxBitmap* bitmap;
    // The point of the bitmap at the pointer: x low 16 bits, y high 16.
    u32 hotspot;
};

struct UiCursorStack
{
    i32 capacity;
    i32 count;
    UiCursor** items;
};

struct UiFocusContext
{
    UiRegion* root;
    SlotArray chain;
    i32 head;
    UiCursorStack cursors;
};

extern UiFocusContext* ui_current_focus;
extern void (*ui_coord_convert)(i16* x, i16* y, i32 mode);
extern UiRegion* ui_current_region;
extern UiRegion* ui_button_owner[3];
extern bool ui_dclick_enabled[3];
// While set, a press with the action "dclickmod" held counts as a double
// click. The game leaves it off: its double clicks come from two presses
// or from the "+dclick1" action, and a held modifier key turning every
// press into a double click would change what the bound keys do.
extern bool ui_dclickmod_enabled;
extern i32 ui_default_blocked_mask;
extern u8 ui_shift_table[128];
extern u8 ui_modifiers;
extern bool ui_mouse_look, ui_pointer_frozen, ui_motion_events_off;
extern float ui_pointer[2];
// Where the last mouse press or double click happened (window units, as the
// pointer): panels opened by a click zoom out from there.
extern i16 ui_last_click[2];
extern float ui_pointer_limits[4]; // min x, max x, min y, max y
extern float ui_look_delta[2];
extern float ui_window_size[2];
extern u8 ui_button_state;
extern UiCursor* ui_cursor_choice;
extern UiRegion* ui_cursor_region;
// Milliseconds of the input clock (zulPlatformInput::GetTimeMS), the base
// of input event times; tests put a fake clock here.
extern i64 (*ui_clock_ms)();
// Double-click time in milliseconds (the "double_click" setting).
i32 ui_double_click_ms();
// Whether a point in layout units lies on a UI element where the renderer
// placed it.
bool ui_element_contains(i32 element, i32 x, i32 y);
// Whether a point in layout units lies in a region: on its UI element, or
// in its layout rectangle (right and bottom exclusive).
bool ui_region_contains_point(const UiRegion* r, i32 x, i32 y);
// Where a region lies in layout units: its UI element's place, or its
// layout rectangle.
UiRect ui_region_layout_rect(const UiRegion* r);
// A point in layout units in the region's own units, through where the
// region lies (as the region's events are converted); false when the region
// lies nowhere.
bool ui_region_point_to_units(const UiRegion* r, i32 x, i32 y, i16* ux, i16* uy);

// Cursors.
int init_cursor_stack(UiCursorStack* stack);
int push_cursor(UiCursorStack* stack, UiCursor* cursor);
int remove_cursor(UiCursorStack* stack, UiCursor* cursor);
int set_region_base_cursor(UiRegion* region, UiCursor* cursor, bool refresh);
int push_region_cursor(UiRegion* region, UiCursor* cursor);
int pop_region_cursor(UiRegion* region);
int pop_global_cursor();
bool set_cursor_for_pointer(u32 position);
int refresh_cursor();

// Handlers and focus.
int install_region_handler(UiRegion* region, i32 mask, UiHandlerFn fn, void* data, i32* id);
// Takes the handler of that id off the region's chain (UI_NULL_ARG when the
// region has no such handler).
int remove_region_handler(UiRegion* region, i32 id);
int init_focus_context(UiFocusContext* ctx, UiRegion* root, UiCursor* default_cursor);
void free_focus_context(UiFocusContext* ctx);
int push_focus(UiRegion* region, i32 mask);
int release_focus(UiRegion* region, i32 mask);

// Dispatch. pointer_event: a cleared event of that type at the pointer.
UiEvent pointer_event(i32 type);
bool dispatch_event(UiEvent* event);
bool dispatch_event_to_region(UiEvent* event, UiRegion* region);
bool dispatch_mouse_button_event(UiEvent* event, i64 time_ms);

// Input.
void ui_init_shift_table();
u8 read_modifier_keys();
// The character a key code gives under the modifier mask.
i16 ui_translate_key(i32 code, u8 mods);
bool dispatch_key_event(const zulInputEvent& event);
void move_mouse_pointer(float dx, float dy);
void set_mouse_look(bool on);
// A button change at the pointer, happening now (ui_clock_ms).
bool post_mouse_button(i32 code, bool down);
// The same for a change that happened at time_ms of the input clock: a
// double click is judged by these times, not by when the event is posted.
bool post_mouse_button_at(i32 code, bool down, i64 time_ms);

// Hot-key hash table callbacks: the key is an entry's first u16.
int ui_hotkey_hash(const void* key);
int ui_hotkey_compare(const void* key, const void* element);
