// The front-end menus' widget toolkit: a fixed pool of 56 containers that
// form a tree under container 0 (pages, scrollable panes), each holding a
// list of widgets of ten kinds, laid out in 640 x 480 menu units and drawn
// with the classic 2D library into one 8-bit canvas that the screen slices
// show over the page background. Widgets only edit their console variable;
// every activation and every unhandled key is reported to the two callbacks
// the menu pages install.
//
// Usage (game thread):
//   pws_init();
//   pws_open_page(3); pws_container_stack.Push(pws_current); pws_current = &pws_containers[3];
//   PwsWidget* b = pws_add_widget(PWS_BUTTON, 1, 40, 100, 200, 14, 1, 1);
//   pws_current = pws_container_stack.Top(); pws_container_stack.Pop();
//   pws_show_page(0, 3);
//   ... each tick: drain the menu queue into pws_mouse_button; pws_draw_frame();
#pragma once
#include <atomic>

#include "source/enhanced/menu/pwsTextEdit.h"
#include "zulEngine/source/common/stack.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

struct GfxBitmap;
struct GfxCanvas;
struct GfxFont;
struct UiCursor;
struct UiEvent;
struct UiFocusContext;
struct UiRegion;
struct zulInputEvent;

#define PWS_MAX_CONTAINERS 56

enum PwsKind
{
    PWS_IMAGE = 0,
    PWS_LABEL = 1,
    PWS_BUTTON = 2,
    PWS_KEYBIND = 3,
    PWS_SLIDER = 4,
    PWS_CHOICE = 5,
    PWS_TEXTFIELD = 6,
    PWS_CHECKBOX = 7,
    PWS_SCROLLBUTTON = 8,
    PWS_TEXTEDIT = 9,
};

struct PwsRect
{
    i16 x0, y0, x1, y1; // x1 and y1 exclusive
};

struct PwsContainer;
struct PwsWidget;

struct PwsNode
{
    PwsNode* next;
    PwsNode* prev;
    PwsWidget* owner; // null for a list head
};

struct PwsContainer
{
    zulStack<PwsContainer*> children{128};
    zulStack<PwsContainer*> pages{128};
    zulStack<PwsContainer*> panes{128};
    PwsNode widgets; // circular list head
    PwsContainer* parent;
    i32 id;
    i32 current_page;
    i32 scroll;
    i32 content_height;
    PwsRect rect;
    u32 background;
    u8 scrollable;
    u8 clips;
    u8 is_page;
    u8 wide_background;
    u8 has_background;
};

struct PwsWidget
{
    PwsNode list;
    PwsNode tab;
    i32 kind;
    i32 id;
    PwsRect rect;
    i16 text_dx, text_dy;
    PwsContainer* parent;
    i32 normal_colour;
    i32 font;
    u8 focusable;
    u8 pointable;
    i32 focus_colour;
    i32 selected_colour;
    char* name;
    u8 selected;
    // Outlined in the state colour: slots that must show where they are
    // (and which one has the focus) even while their text is empty.
    u8 framed;
};

// Kinds 1 (label) and 2 (button).
struct PwsLabel : PwsWidget
{
    u32 art;
    u32 text_ref;
    const char* text;
};
struct PwsImage : PwsWidget
{
    u32 art;
};
struct PwsSlider : PwsWidget
{
    i32 min, max, knob, value, step;
};
struct PwsChoice : PwsWidget
{
    i32 index;
    i32 count;
    const u32* refs;
    const char* const* texts;
    const char* const* values;
};
struct PwsTextField : PwsWidget
{
    char* text;
    u32 max_len;
};
struct PwsCheckBox : PwsWidget
{
    u32 text_ref;
    const char* text;
    u8 checked;
};
struct PwsScrollButton : PwsWidget
{
    i32 direction;
    PwsContainer* target;
};
struct PwsTextEditWidget : PwsWidget
{
    PwsTextEdit edit;
};

typedef void (*PwsActivateFn)(i32 double_click, i32 page_id, i32 widget_id);
typedef void (*PwsKeyFn)(i32 unused, i32 key, i32 character);

// Toolkit state.
extern PwsContainer pws_containers[PWS_MAX_CONTAINERS];
extern PwsContainer* pws_root;
extern PwsContainer* pws_current;
extern zulStack<PwsContainer*> pws_container_stack;
extern PwsWidget* pws_last_widget;
extern PwsWidget* pws_focus;
extern PwsWidget* pws_hover;
extern PwsContainer* pws_hover_container;
extern PwsWidget* pws_drag_slider_widget;
extern PwsTextEditWidget* pws_select_edit;
extern PwsTextField* pws_edit_field;
extern zulStr pws_edit_buffer;
// Read and cleared by the key capture on the main thread.
extern std::atomic<bool> pws_capture;
// The key code the last capture added to the focused command, -1 when it
// added none: written on the main thread before the capture ends, taken by
// the page on the game thread to name other commands on that key.
extern std::atomic<i32> pws_capture_added;
extern std::atomic<bool> pws_dirty;
extern bool pws_caret_request;
extern i32 pws_blink_phase;
extern bool pws_palette_changed;
extern bool pws_background_shown;
extern bool pws_text_input_active;
extern i32 pws_style_normal, pws_style_focus, pws_style_selected, pws_style_font;
extern GfxFont* pws_fonts[3];
extern PwsActivateFn pws_on_activate;
extern PwsKeyFn pws_on_key;
extern PwsRect pws_screen_rect;
extern i16 pws_pointer_x, pws_pointer_y;
extern UiRegion* pws_menu_region;
extern UiFocusContext pws_focus_context;
// Menu pointer, slider knob, busy cursor.
extern UiCursor* pws_cursors[3];
// The 640 x 480 menu canvas (slice bitmap 1).
extern GfxCanvas pws_canvas;

// Building.
// Set-up; `menu_canvas` is the slice's bitmap (null: the toolkit's own).
void pws_init();
void pws_open_container(i32 n, bool page, bool clips, bool scrollable, i32 x, i32 y, i32 w, i32 h);
void pws_open_page(i32 n);
PwsWidget* pws_add_widget(i32 kind, i32 id, i32 x, i32 y, i32 w, i32 h, u8 pointable, u8 focusable);
PwsSlider* pws_add_slider(i32 y, i32 w, const char* name, i32 min, i32 max, i32 step);
PwsChoice* pws_add_choice(i32 id, i32 x, i32 y, i32 w, const char* name, const u32* refs);
PwsChoice* pws_add_choice_tables(i32 id, i32 x, i32 y, i32 w, const char* name, const u32* refs,
                                 const char* const* texts, const char* const* values);
void pws_set_choice_tables(PwsWidget* w, const u32* refs, const char* const* texts,
                           const char* const* values);
void pws_add_scroll_pane(i32 n, i32 y, i32 h);
PwsScrollButton* pws_add_scroll_button(i32 y, i32 n, i32 direction);
PwsWidget* pws_find_widget(PwsContainer* container, i32 id);
void pws_set_text(PwsWidget* w, u32 ref, const char* text);
// The widget's name (console variable or command), copied.
void pws_set_name(PwsWidget* w, const char* name);
// Writes an integer to a console variable, held to the variable's range
// when it has one; no such variable, nothing.
void pws_set_cvar_int(const char* name, i32 value);

// Running.
void pws_show_page(i32 n, i32 id);
i32 pws_current_page(i32 n);
bool pws_draw_frame();
PwsWidget* pws_update_hover();
void pws_set_focus(PwsWidget* w);
void pws_focus_step(i32 direction);
void pws_activate(i32 double_click, PwsWidget* w);
void pws_cycle_choice(PwsChoice* w, i32 d);
void pws_scroll(PwsContainer* pane, i32 d);
void pws_drag_slider(i32 x);
bool pws_widget_visible(const PwsWidget* w);
void pws_widget_screen_pos(const PwsWidget* w, i32* x, i32* y);
void pws_mark_dirty();

// Event entry points.
bool pws_key_handler(UiEvent* event, UiRegion* region, void* data);
bool pws_pointer_handler(UiEvent* event, UiRegion* region, void* data);
bool pws_pad_handler(UiEvent* event, UiRegion* region, void* data);
bool pws_char_handler(UiEvent* event, UiRegion* region, void* data);
// The keyboard path by key code, with the platform modifier mask.
void pws_key_event(i32 code, i32 character, i32 modifiers);
void pws_pointer_move(i32 x, i32 y);
void pws_mouse_button(const zulInputEvent& event);
bool pws_capture_binding(const zulInputEvent& event, i32 modifiers);

void pws_destroy_container(PwsContainer* container);
// Drops the whole tree and the toolkit's resources (shutdown, tests).
void pws_shutdown();

// Text entry (pwsText.cpp).
void pws_edit_field_key(i32 key, i32 code_point);
void pws_start_field_edit(PwsTextField* field);
void pws_end_field_edit(bool commit);
void pws_text_edit_key(PwsTextEditWidget* w, i32 code, i32 modifiers);
void pws_text_edit_char(PwsTextEditWidget* w, i32 code_point, i32 modifiers);
// A key in the core's own form (key-down bit, Shift and Ctrl bits), then
// clamp and size update.
void pws_text_edit_core_key(PwsTextEditWidget* w, i32 key);
void pws_text_edit_click(PwsTextEditWidget* w);
void pws_text_edit_drag(PwsTextEditWidget* w);
void pws_text_edit_set(PwsTextEditWidget* w, const char* utf8);
void pws_text_edit_free(PwsTextEditWidget* w);
void pws_draw_text_field(PwsTextField* w, i32 x, i32 y, i32 colour);
void pws_draw_text_edit(PwsTextEditWidget* w, i32 x, i32 y, i32 colour);

// Drawing helpers shared by the widget kinds.
void pws_draw_text(const char* text, i32 x, i32 y);
// The text of a reference, else the pointer; fatal past the resource's count.
const char* pws_ref_text(u32 ref, const char* text);
