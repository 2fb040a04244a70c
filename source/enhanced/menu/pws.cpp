// The widget toolkit's tree, factory, focus, hit testing and input paths.
#include "source/enhanced/menu/pws.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/host/vdGameHooks.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "source/present/vdRenderer.h"

// Fixed pool of containers, addressed by index: record 0 is the root and an opened container's id
// is its index. Records are reused and not freed, so a pointer into the pool stays valid after
// pws_destroy_container.
PwsContainer pws_containers[PWS_MAX_CONTAINERS];
PwsContainer* pws_root;
// New widgets and containers are added to this one. Opening a container does not change it: a page
// builder pushes it on the stack below, sets it to the new page and restores it at the end.
PwsContainer* pws_current;
zulStack<PwsContainer*> pws_container_stack;
// The widget added last, which is the tail of the tab ring. The next widget is linked in after it,
// and its tab.next is the first widget still alive.
PwsWidget* pws_last_widget;
PwsWidget* pws_focus;
PwsWidget* pws_hover;
// The container the wheel scrolls. hit_test fills it in only while it is null, so it must be
// cleared before each test.
PwsContainer* pws_hover_container;
PwsWidget* pws_drag_slider_widget;
PwsTextEditWidget* pws_select_edit;
// The text field being edited, null when none is. A field can hold the focus without being edited,
// and then drops typed characters.
PwsTextField* pws_edit_field;
zulStr pws_edit_buffer;
// While set, key events are ignored and pws_capture_binding waits for the key or button to bind.
std::atomic<bool> pws_capture{false};
// The code bound by the last capture, or -1 when that capture bound nothing or removed a binding.
std::atomic<i32> pws_capture_added{-1};
std::atomic<bool> pws_dirty{false};
bool pws_caret_request;
i32 pws_blink_phase;
bool pws_palette_changed;
bool pws_background_shown;
bool pws_text_input_active;
// Copied into each widget as it is added, so a change affects later widgets and not those already
// made.
i32 pws_style_normal, pws_style_focus, pws_style_selected, pws_style_font;
GfxFont* pws_fonts[3];
PwsActivateFn pws_on_activate;
PwsKeyFn pws_on_key;
PwsRect pws_screen_rect = {0, 0, 640, 480};
i16 pws_pointer_x, pws_pointer_y;
UiRegion* pws_menu_region;
UiFocusContext pws_focus_context;
UiCursor* pws_cursors[3];
GfxCanvas pws_canvas;

namespace
{
int g_intro_slot = -1;
bool g_region_made;
u8* g_canvas_bits;
// Negative means that no first click is waiting for its second.
i64 g_last_click_time = -1;
i16 g_last_click_x, g_last_click_y;
i16 g_last_pointer_x = -1, g_last_pointer_y = -1;

// An empty list is a head linked to itself. The null owner marks it as a sentinel, so a walk has
// to stop at the head before using owner.
void list_init(PwsNode* head)
{
    head->next = head->prev = head;
    head->owner = nullptr;
}

// Given the head's prev as the place, this appends, since prev of a circular list's head is its
// last node.
void list_insert_after(PwsNode* at, PwsNode* node)
{
    node->prev = at;
    node->next = at->next;
    at->next->prev = node;
    at->next = node;
}

// The node ends up linked to itself, so removing it a second time changes nothing.
void list_remove(PwsNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
}

void reset_container(PwsContainer* c)
{
    c->children.Clear();
    c->pages.Clear();
    c->panes.Clear();
    list_init(&c->widgets);
    c->parent = pws_root;
    c->id = 0;
    c->current_page = -1;
    c->scroll = 0;
    c->content_height = 0;
    c->rect = PwsRect{0, 0, 0, 0};
    c->background = 0;
    c->scrollable = c->clips = c->is_page = c->wide_background = c->has_background = 0;
}

// The size pws_add_widget allocates. A kind with its own larger struct needs a case here, or
// writing its fields runs past the allocation; kinds without one get the plain PwsWidget.
size_t kind_size(i32 kind)
{
    switch (kind)
    {
        case PWS_IMAGE:
            return sizeof(PwsImage);
        case PWS_LABEL:
        case PWS_BUTTON:
            return sizeof(PwsLabel);
        case PWS_SLIDER:
            return sizeof(PwsSlider);
        case PWS_CHOICE:
            return sizeof(PwsChoice);
        case PWS_TEXTFIELD:
            return sizeof(PwsTextField);
        case PWS_CHECKBOX:
            return sizeof(PwsCheckBox);
        case PWS_SCROLLBUTTON:
            return sizeof(PwsScrollButton);
        case PWS_TEXTEDIT:
            return sizeof(PwsTextEditWidget);
        default:
            return sizeof(PwsWidget);
    }
}

bool is_text_kind(const PwsWidget* w)
{
    return w && (w->kind == PWS_TEXTFIELD || w->kind == PWS_TEXTEDIT);
}

// Platform text input runs on the main thread: queued when the renderer
// runs its commands there, else called here.
void start_text_input_main()
{
    if (zulPlatform::cInput)
        zulPlatform::cInput->StartTextInput();
}
void stop_text_input_main()
{
    // The stop runs a frame or more after the menu let go: a console opened
    // in between holds the text input now, and keeps it.
    if (zul::cConsole && zul::cConsole->IsOpen())
        return;
    if (zulPlatform::cInput)
        zulPlatform::cInput->StopTextInput();
}
void run_on_main(void (*fn)())
{
    vd::RunOnMainThread(fn);
}

// A text field holds the keyboard: the first holder closes an open console
// (the field starts text input itself right after), and while any holds it
// the console's toggle key does not open it.
void console_text_input_acquire()
{
    if (!zul::cConsole)
        return;
    // Tested before the count goes up, so only the first holder closes the console.
    if (zul::cConsole->m_textEntryLock == 0 && zul::cConsole->IsOpen())
        zul::cConsole->m_state = zulConsole::STATE_CLOSED;
    ++zul::cConsole->m_textEntryLock;
}
void console_text_input_release()
{
    // Acquire counts nothing while there is no console, so a release may come without a matching
    // count; the test keeps the lock from going below zero.
    if (zul::cConsole && zul::cConsole->m_textEntryLock > 0)
        --zul::cConsole->m_textEntryLock;
}

// Must alternate with stop_text_input, as each start adds one to the console lock. pws_set_focus
// sees to that by testing pws_text_input_active first.
void start_text_input()
{
    pws_text_input_active = true;
    console_text_input_acquire();
    run_on_main(&start_text_input_main);
}

void stop_text_input()
{
    pws_text_input_active = false;
    console_text_input_release();
    run_on_main(&stop_text_input_main);
}

// The container's child base point and clip, from its parent's.
bool container_clip(const PwsContainer* c, i32 bx, i32 by, const PwsRect& clip, i32* cbx, i32* cby,
                    PwsRect* out)
{
    *cbx = bx + c->rect.x0;
    *cby = by + c->rect.y0 - c->scroll;
    *out = clip;
    if (c->clips)
    {
        // The window is taken without the scroll, because a pane stays in place while its content
        // moves. A pane at y 100 under the root, scrolled by 38, gives its children the base 62
        // but still clips at 100.
        i32 x0 = bx + c->rect.x0, y0 = by + c->rect.y0;
        i32 x1 = bx + c->rect.x1, y1 = by + c->rect.y1;
        out->x0 = (i16)(x0 > clip.x0 ? x0 : clip.x0);
        out->y0 = (i16)(y0 > clip.y0 ? y0 : clip.y0);
        out->x1 = (i16)(x1 < clip.x1 ? x1 : clip.x1);
        out->y1 = (i16)(y1 < clip.y1 ? y1 : clip.y1);
    }
    // False when nothing of the container is left to see. Edges are half-open, so a clip from 100
    // to 100 is empty.
    return out->x0 < out->x1 && out->y0 < out->y1;
}

// Left and top edges belong to the rectangle, right and bottom do not, so two widgets that touch
// never both claim a point.
bool rect_has(const PwsRect& r, i32 x, i32 y)
{
    return r.y0 <= y && y < r.y1 && r.x0 <= x && x < r.x1;
}

// Null before a page has been chosen, when current_page is -1, or when the index lies past the
// list.
PwsContainer* shown_page(PwsContainer* c)
{
    if (c->current_page < 0 || (u32)c->current_page >= c->pages.Length())
        return nullptr;
    return c->pages[(u32)c->current_page];
}

// Searches depth first: scroll panes, then the shown page, then the container's own widgets. A
// nested widget thus wins over one of its parent's at the same point.
PwsWidget* hit_test(PwsContainer* c, i32 bx, i32 by, const PwsRect& clip, i32 px, i32 py)
{
    i32 cbx, cby;
    PwsRect cclip;
    bool nonempty = container_clip(c, bx, by, clip, &cbx, &cby, &cclip);
    // Only a clipping container turns the point away. Others let it through, since their widgets
    // may lie outside their rectangle.
    if (c->clips && (!nonempty || !rect_has(cclip, px, py)))
        return nullptr;
    for (u32 i = 0; i < c->panes.Length(); ++i)
    {
        // A pane that is also a page is left to shown_page, or it would take hits while another
        // page is showing.
        if (c->panes[i]->is_page)
            continue;
        if (PwsWidget* w = hit_test(c->panes[i], cbx, cby, cclip, px, py))
            return w;
    }
    if (PwsContainer* page = shown_page(c))
        if (PwsWidget* w = hit_test(page, cbx, cby, cclip, px, py))
            return w;
    // Children have been searched by now and set this first if the point reached them, so the
    // innermost container wins.
    if (!pws_hover_container)
        pws_hover_container = c;
    // Widgets are tested in the order they were added; where two overlap, the earlier one is hit.
    for (PwsNode* n = c->widgets.next; n != &c->widgets; n = n->next)
    {
        PwsWidget* w = n->owner;
        if (!w->pointable)
            continue;
        // The widget's rectangle is cut to the visible part, so a button scrolled half out of its
        // pane cannot be hit through the pane's edge.
        PwsRect r = {(i16)(w->rect.x0 + cbx), (i16)(w->rect.y0 + cby), (i16)(w->rect.x1 + cbx),
                     (i16)(w->rect.y1 + cby)};
        if (r.x0 < cclip.x0)
            r.x0 = cclip.x0;
        if (r.y0 < cclip.y0)
            r.y0 = cclip.y0;
        if (r.x1 > cclip.x1)
            r.x1 = cclip.x1;
        if (r.y1 > cclip.y1)
            r.y1 = cclip.y1;
        if (rect_has(r, px, py))
            return w;
    }
    return nullptr;
}

// Takes the value from the named cvar and places the knob to match. Without a name or a cvar of
// that name the slider keeps what it has.
void slider_from_cvar(PwsSlider* s)
{
    if (!s->name)
        return;
    zulCvar* cv = Cvar_Find(s->name);
    if (!cv)
        return;
    s->value = cv->GetInt();
    i32 range = s->max - s->min;
    // The knob's last position is one less than the width. With a width of 101 and a range of 0 to
    // 10, the value 5 gives 100 * 5 / 10 = 50. The product is formed in 64 bits so that a wide
    // range does not overflow.
    i32 span = s->rect.x1 - s->rect.x0 - 1;
    // A slider with no range or no width keeps its knob at the left.
    s->knob = (range != 0 && span > 0) ? (i32)((i64)span * (s->value - s->min) / range) : 0;
}

// The cvar is read again first, so a step starts from its present value even if something else
// changed it. The result stops at the ends: 95 plus a step of 10 with a maximum of 100 gives 100.
void step_slider(PwsSlider* s, i32 d)
{
    slider_from_cvar(s);
    i32 v = s->value + d * s->step;
    if (v < s->min)
        v = s->min;
    if (v > s->max)
        v = s->max;
    s->value = v;
    i32 range = s->max - s->min, span = s->rect.x1 - s->rect.x0 - 1;
    s->knob = (range != 0 && span > 0) ? (i32)((i64)span * (v - s->min) / range) : 0;
    if (s->name)
        pws_set_cvar_int(s->name, v);
    pws_mark_dirty();
}

void unbind_command(const char* command)
{
    zulStrArray keys;
    zulActions::GetKeysForCommand(keys, command, false);
    for (u32 i = 0; i < keys.Length(); ++i)
    {
        i32 code = zulActions::GetKeyCode(keys[i].CStr());
        // A key name that gives no code is skipped.
        if (code >= 0)
            zulActions::Unbind(code, command, 0);
    }
}
} // namespace

// Only raises the flag. Code that changes what a page shows has to call this for the change to be
// drawn.
void pws_mark_dirty()
{
    pws_dirty = true;
}

void pws_init()
{
    pws_text_input_active = false;
    pws_screen_rect = PwsRect{0, 0, 640, 480};

    // This flag is global, so it is switched on just for this opening and off again before other
    // files are opened.
    res_unpack_rle_bitmaps = 1;
    g_intro_slot = ResOpenResFile("new_intro.res", RES_OPEN_READ, true, false);
    res_unpack_rle_bitmaps = 0;

    static const i32 kCursorItems[3] = {8, 9, 15};
    for (int i = 0; i < 3; ++i)
    {
        // A cursor whose item is missing stays null, which start_slider_drag tests for.
        pws_cursors[i] = nullptr;
        if (!ResExists(0x26C))
            continue;
        const void* p = ResGetRefPtr(RES_REF(0x26C, kCursorItems[i]));
        if (!p)
            continue;
        ResBitmapItem item;
        memcpy(&item, p, sizeof item);
        UiCursor* cur = new UiCursor{};
        GfxBitmap* bm = new GfxBitmap(item.bm);
        size_t bytes = (size_t)item.bm.row * (size_t)(item.bm.h > 0 ? item.bm.h : 0);
        // The cursor gets its own copy of the pixels and so does not depend on the resource
        // staying loaded. pws_shutdown deletes pixels, bitmap and cursor. A height of zero or less
        // counts as no pixels, but one byte is still allocated.
        bm->bits = new u8[bytes ? bytes : 1];
        if (bytes)
            memcpy(bm->bits, item.bm.bits, bytes);
        cur->bitmap = bm;
        // The item's anchor is the hot spot.
        cur->hotspot = (u32)item.extra[0] | ((u32)item.extra[1] << 16);
        pws_cursors[i] = cur;
    }

    UiRect r = {0, 0, 640, 480};
    // Status 0x100F: a library-owned root region.
    pws_menu_region = create_region_alloc(nullptr, &r, 0, 0xF, nullptr);
    install_region_handler(pws_menu_region, UI_EVENT_KEY, &pws_key_handler, nullptr, nullptr);
    install_region_handler(pws_menu_region, 12, &pws_pointer_handler, nullptr, nullptr);
    install_region_handler(pws_menu_region, 16, &pws_pad_handler, nullptr, nullptr);
    install_region_handler(pws_menu_region, 32, &pws_char_handler, nullptr, nullptr);
    init_focus_context(&pws_focus_context, pws_menu_region, pws_cursors[0]);
    ui_current_focus = &pws_focus_context;
    push_focus(pws_menu_region, -1);
    g_region_made = true;

    // The canvas is slice bitmap 1: the slice set owns its two buffers and
    // uploads the one drawn when the frame marks it dirty. Without a slice
    // set (tools, tests) it is plain memory.
    if (vd::cSlices)
        vd::cSlices->CreateCanvas(&pws_canvas, 1, 640, 640, 480);
    else
    {
        // Kept if it exists already, so a repeated start does not allocate a second canvas.
        if (!g_canvas_bits)
            g_canvas_bits = new u8[640 * 480]();
        canvas_init(&pws_canvas, g_canvas_bits, GFX_BMT_FLAT8, 640, 640, 480);
    }

    // Set before the loop, because reset_container makes the root the parent of each record.
    pws_root = &pws_containers[0];
    for (int i = 0; i < PWS_MAX_CONTAINERS; ++i)
        reset_container(&pws_containers[i]);
    // The loop has just made the root its own parent. Walks up the tree, as in pws_widget_visible,
    // end at a null parent and would otherwise not stop.
    pws_root->parent = nullptr;
    pws_root->clips = 1;
    pws_root->rect = PwsRect{0, 0, 640, 480};
    pws_current = pws_root;
    pws_style_normal = pws_style_focus = pws_style_selected = pws_style_font = 0;
    pws_last_widget = nullptr;
    pws_focus = pws_hover = nullptr;
    pws_hover_container = nullptr;
    pws_drag_slider_widget = nullptr;
    pws_select_edit = nullptr;
    pws_edit_field = nullptr;
    pws_capture = false;
    pws_dirty = true;
    g_last_click_time = -1;
    g_last_pointer_x = g_last_pointer_y = -1;
    pws_pointer_x = pws_pointer_y = 0;
}

// Opens a pool record under pws_current and enters it in the parent's lists. A page also goes into
// pages and a scrollable container into panes, which is where drawing input is looked up by
// hit_test. Each call adds to those lists, so an index is opened once until its parent is
// destroyed.
void pws_open_container(i32 index, bool page, bool clips, bool scrollable, i32 x, i32 y, i32 w, i32 h)
{
    zulAssert(index < PWS_MAX_CONTAINERS);
    // Past the pool there is no record to open: refused after the assertion.
    if (index < 0 || index >= PWS_MAX_CONTAINERS)
        return;
    PwsContainer* c = &pws_containers[index];
    PwsContainer* parent = pws_current;
    c->id = index;
    c->parent = parent;
    c->current_page = -1;
    c->is_page = page;
    c->clips = clips;
    c->scrollable = scrollable;
    c->has_background = 0;
    // A negative x takes the parent's rectangle. Positions are relative to the parent, so this
    // covers the parent exactly when its own origin is 0,0, as the root's is.
    if (x < 0)
        c->rect = parent->rect;
    else
        c->rect = PwsRect{(i16)x, (i16)y, (i16)(x + w), (i16)(y + h)};
    parent->children.Push(c);
    if (page)
        parent->pages.Push(c);
    if (scrollable)
        parent->panes.Push(c);
}

// A page does not clip and stays hidden until pws_show_page makes it its parent's current page.
void pws_open_page(i32 n)
{
    pws_open_container(n, true, false, false, -1, 0, 0, 0);
}

// Creates a widget of the given kind in pws_current, with the current style. Fields not set here
// are zero, so texts and name start out null. The widget belongs to its container and is released
// by pws_destroy_container.
PwsWidget* pws_add_widget(i32 kind, i32 id, i32 x, i32 y, i32 w, i32 h, u8 pointable, u8 focusable)
{
    PwsWidget* wd = (PwsWidget*)calloc(1, kind_size(kind));
    // calloc runs no constructor, so the row stack is built in place here; pws_text_edit_free is
    // called before the memory goes.
    if (kind == PWS_TEXTEDIT)
        new (&((PwsTextEditWidget*)wd)->edit.rows) zulStack<PwsTextRow>(128);
    wd->kind = kind;
    wd->id = id;
    wd->list.owner = wd;
    wd->tab.owner = wd;
    list_insert_after(pws_current->widgets.prev, &wd->list);
    // The tab ring runs through the widgets of all containers in the order they were added: after
    // A, B and C, the next of C is A. A first widget is linked to itself.
    if (pws_last_widget)
        list_insert_after(&pws_last_widget->tab, &wd->tab);
    else
        wd->tab.next = wd->tab.prev = &wd->tab;
    pws_last_widget = wd;
    wd->parent = pws_current;
    wd->rect = PwsRect{(i16)x, (i16)y, (i16)(x + w), (i16)(y + h)};
    wd->normal_colour = pws_style_normal;
    wd->focus_colour = pws_style_focus;
    wd->selected_colour = pws_style_selected;
    wd->font = pws_style_font;
    wd->pointable = pointable;
    wd->focusable = focusable;
    // Keeps the lowest bottom edge of the pane's widgets, which limits how far it scrolls. A
    // widget at y 200 with height 14 raises it to 214; a negative height counts as 10.
    if (pws_current->scrollable)
    {
        i32 bottom = y + (h < 0 ? 10 : h);
        if (bottom > pws_current->content_height)
            pws_current->content_height = bottom;
    }
    return wd;
}

// The widget keeps its own copy, made with strdup because it is released with free. The old name
// is freed first, so the argument must not be the widget's present name.
void pws_set_name(PwsWidget* w, const char* name)
{
    free(w->name);
    w->name = name ? strdup(name) : nullptr;
}

PwsSlider* pws_add_slider(i32 y, i32 w, const char* name, i32 min, i32 max, i32 step)
{
    PwsSlider* s = (PwsSlider*)pws_add_widget(PWS_SLIDER, 0, 320, y, w, 14, 1, 1);
    s->min = min;
    s->max = max;
    s->step = step;
    pws_set_name(s, name);
    // Comes last because the knob's place needs the name and the range set above.
    slider_from_cvar(s);
    return s;
}

PwsChoice* pws_add_choice(i32 id, i32 x, i32 y, i32 w, const char* name, const u32* refs)
{
    return pws_add_choice_tables(id, x, y, w, name, refs, nullptr, nullptr);
}

PwsChoice* pws_add_choice_tables(i32 id, i32 x, i32 y, i32 w, const char* name, const u32* refs,
                                 const char* const* texts, const char* const* values)
{
    zulAssert(w > 0);
    PwsChoice* c = (PwsChoice*)pws_add_widget(PWS_CHOICE, id, x, y, w, 14, 1, 1);
    pws_set_name(c, name);
    pws_set_choice_tables(c, refs, texts, values);
    return c;
}

// Stores the number as text, held to the cvar's own limits: 15 for a cvar limited to 0 to 10 is
// stored as "10". A minimum not below the maximum means no limits. An unknown name is ignored.
void pws_set_cvar_int(const char* name, i32 value)
{
    zulCvar* cv = Cvar_Find(name);
    if (!cv)
        return;
    if (cv->GetMin() < cv->GetMax())
    {
        if (value < (i32)cv->GetMin())
            value = (i32)cv->GetMin();
        if (value > (i32)cv->GetMax())
            value = (i32)cv->GetMax();
    }
    char buf[16];
    snprintf(buf, sizeof buf, "%i", value);
    cv->Set(buf);
}

// Finds the entry that stands for the cvar's present value. Without a values table the cvar's
// number is the index itself; with one it is the place of the equal string, or -1 when none
// matches.
static void resolve_choice(PwsChoice* c)
{
    if (!c->name)
        return;
    zulCvar* cv = Cvar_Find(c->name);
    if (!cv)
        return;
    if (!c->values)
    {
        c->index = cv->GetInt();
        return;
    }
    c->index = -1;
    const char* v = cv->GetString();
    for (i32 i = 0; c->values[i]; ++i)
        if (strcmp(c->values[i], v) == 0)
        {
            c->index = i;
            return;
        }
}

// Only the pointers are kept, so the tables must outlive the widget. Labels come from refs, or
// from texts when refs is null, and end at a zero reference or null pointer. The values table runs
// parallel to them and needs its own null at the end.
void pws_set_choice_tables(PwsWidget* w, const u32* refs, const char* const* texts, const char* const* values)
{
    if (w->kind != PWS_CHOICE)
        return;
    PwsChoice* c = (PwsChoice*)w;
    c->refs = refs;
    c->texts = texts;
    c->values = values;
    c->count = 0;
    if (refs)
        while (refs[c->count])
            ++c->count;
    else if (texts)
        while (texts[c->count])
            ++c->count;
    resolve_choice(c);
}

// The buttons sit directly above and below the pane: with y 100 and h 200 they cover 81 to 100 and
// 300 to 319. They are added to pws_current and not to the pane, so they do not scroll with its
// content.
void pws_add_scroll_pane(i32 n, i32 y, i32 h)
{
    pws_open_container(n, false, true, true, 120, y, 506, h);
    pws_add_scroll_button(y - 19, n, -1);
    pws_add_scroll_button(y + h, n, +1);
}

PwsScrollButton* pws_add_scroll_button(i32 y, i32 n, i32 direction)
{
    PwsScrollButton* b = (PwsScrollButton*)pws_add_widget(PWS_SCROLLBUTTON, 0, 120, y, 506, 19, 1, 0);
    b->direction = direction;
    // An index outside the pool gives a null target, which pws_scroll ignores.
    b->target = (n >= 0 && n < PWS_MAX_CONTAINERS) ? &pws_containers[n] : nullptr;
    return b;
}

// Searches the children before the container's own widgets, hidden pages included, and returns the
// first match. Ids repeat between pages (the load and save pages both use 1 upwards), so pass the
// page's own container.
PwsWidget* pws_find_widget(PwsContainer* container, i32 id)
{
    for (u32 i = 0; i < container->children.Length(); ++i)
        if (PwsWidget* w = pws_find_widget(container->children[i], id))
            return w;
    for (PwsNode* n = container->widgets.next; n != &container->widgets; n = n->next)
        if (n->owner->id == id)
            return n->owner;
    return nullptr;
}

// A label, button or checkbox stores the reference and the pointer as given, so the text must stay
// valid as long as it is shown. A text edit is handed the resolved text at once. Other kinds
// ignore the call.
void pws_set_text(PwsWidget* w, u32 ref, const char* text)
{
    switch (w->kind)
    {
        case PWS_LABEL:
        case PWS_BUTTON:
            ((PwsLabel*)w)->text_ref = ref;
            ((PwsLabel*)w)->text = text;
            break;
        case PWS_CHECKBOX:
            ((PwsCheckBox*)w)->text_ref = ref;
            ((PwsCheckBox*)w)->text = text;
            break;
        case PWS_TEXTEDIT:
            pws_text_edit_set((PwsTextEditWidget*)w, pws_ref_text(ref, text));
            break;
        default:
            break;
    }
}

// Makes the page with this id current in container n. An unknown id leaves the page as it was, but
// the focus and pointer state are reset all the same.
void pws_show_page(i32 n, i32 id)
{
    if (n < 0 || n >= PWS_MAX_CONTAINERS)
        return;
    PwsContainer* c = &pws_containers[n];
    for (u32 i = 0; i < c->pages.Length(); ++i)
        if (c->pages[i]->id == id)
        {
            c->current_page = (i32)i;
            break;
        }
    // These may point to widgets of the page just hidden, so they are dropped before the new page
    // takes input.
    pws_set_focus(nullptr);
    pws_hover = nullptr;
    pws_hover_container = nullptr;
    pws_drag_slider_widget = nullptr;
    pws_select_edit = nullptr;
    pws_mark_dirty();
    // Runs after the page has changed, so the widget of the new page under the resting pointer
    // gets the hover and, if it can, the focus.
    pws_update_hover();
}

i32 pws_current_page(i32 n)
{
    if (n < 0 || n >= PWS_MAX_CONTAINERS)
        return -1;
    PwsContainer* page = shown_page(&pws_containers[n]);
    return page ? page->id : -1;
}

// Each page above the widget must be the one its parent shows, so a hidden outer page hides what
// is inside it. A widget scrolled out of its pane still counts as visible, which lets
// pws_focus_step move to it and scroll it in.
bool pws_widget_visible(const PwsWidget* w)
{
    for (const PwsContainer* c = w->parent; c; c = c->parent)
    {
        if (!c->is_page)
            continue;
        const PwsContainer* p = c->parent;
        if (!p || shown_page(const_cast<PwsContainer*>(p)) != c)
            return false;
    }
    return true;
}

// Adds up the origins and subtracts the scrolls on the way to the root, as container_clip does on
// the way down. A widget at y 200 in a pane at y 100 scrolled by 38 is at 262.
void pws_widget_screen_pos(const PwsWidget* w, i32* x, i32* y)
{
    i32 px = w->rect.x0, py = w->rect.y0;
    for (const PwsContainer* c = w->parent; c; c = c->parent)
    {
        px += c->rect.x0;
        py += c->rect.y0 - c->scroll;
    }
    *x = px;
    *y = py;
}

PwsWidget* pws_update_hover()
{
    pws_hover_container = nullptr;
    pws_hover = hit_test(pws_root, 0, 0, pws_screen_rect, pws_pointer_x, pws_pointer_y);
    // The focus follows the pointer, except while a field is being edited, when it has to stay on
    // that field. With nothing under the pointer the old focus remains.
    if (!pws_edit_field && pws_hover && pws_hover->focusable && pws_hover != pws_focus)
    {
        pws_set_focus(pws_hover);
        pws_mark_dirty();
    }
    return pws_hover;
}

// Text input follows the focus, and is started or stopped only when the need for it changes. Going
// from one text widget to another leaves it running. Set the focus through here, or the console
// lock goes out of step.
void pws_set_focus(PwsWidget* w)
{
    pws_focus = w;
    if (pws_text_input_active && !is_text_kind(w))
        stop_text_input();
    else if (!pws_text_input_active && is_text_kind(w))
        start_text_input();
}

// Moves to the next widget in the tab ring that takes the focus and is visible, going round past
// either end.
void pws_focus_step(i32 direction)
{
    PwsWidget* start = pws_focus;
    if (!start)
    {
        // Without a focus the search begins at the last widget and runs forward whatever the
        // direction asked, so the first widget added is tried first.
        start = pws_last_widget;
        direction = 1;
    }
    if (!start)
        return;
    PwsWidget* w = start;
    for (;;)
    {
        w = direction >= 1 ? w->tab.next->owner : w->tab.prev->owner;
        // A full circle with a focus set found no other widget, so the focus stays. Without one
        // the starting widget itself is still tested below before the search gives up.
        if (w == start && pws_focus)
            return;
        if (w->focusable && pws_widget_visible(w))
            break;
        if (w == start)
            return;
    }
    pws_set_focus(w);
    pws_mark_dirty();
    PwsContainer* c = w->parent;
    // Scrolls just far enough to show the widget. In a pane 200 high, a widget ending at 250 sets
    // the scroll to 50; one starting at 30 then brings it back to 30.
    if (c->scrollable)
    {
        if (c->rect.y0 + w->rect.y1 - c->scroll > c->rect.y1)
            c->scroll = w->rect.y1 + c->rect.y0 - c->rect.y1;
        else if (c->rect.y0 + w->rect.y0 - c->scroll < c->rect.y0)
            c->scroll = w->rect.y0;
    }
}

void pws_cycle_choice(PwsChoice* w, i32 d)
{
    // Stepping a choice with no entries would store the terminator.
    if (w->count <= 0)
        return;
    w->index += d;
    // Wraps at both ends. With three entries, 2 goes on to 0 and 0 goes back to 2. An index of -1,
    // left by a value matching no entry, steps forward to 0 or back to the last entry.
    if (w->index < 0)
        w->index = w->count - 1;
    else if (w->index >= w->count)
        w->index = 0;
    if (w->name)
    {
        if (w->values)
        {
            if (zulCvar* cv = Cvar_Find(w->name))
                cv->Set(w->values[w->index]);
        }
        else
            pws_set_cvar_int(w->name, w->index);
    }
    pws_mark_dirty();
    // Called after the cvar is written, so the callback can read the new value.
    if (pws_on_activate)
        pws_on_activate(0, w->parent->id, w->id);
}

void pws_activate(i32 double_click, PwsWidget* w)
{
    if (!w)
        return;
    if (w->kind == PWS_KEYBIND)
    {
        // Cleared before the capture is raised, so the code of an earlier capture is not taken for
        // this one's.
        pws_capture_added = -1;
        pws_capture = true;
        pws_mark_dirty();
    }
    else if (w->kind == PWS_CHOICE)
        pws_cycle_choice((PwsChoice*)w, 1);
    else if (w->kind == PWS_TEXTFIELD)
    {
        if (!pws_edit_field)
            pws_start_field_edit((PwsTextField*)w);
        // A text field does not reach pws_on_activate from here, whether an edit was started or
        // one was already open.
        return;
    }
    if (pws_on_activate)
        pws_on_activate(double_click, w->parent->id, w->id);
}

// Only the sign of d counts; a step is 19 units. The scroll stays between 0 and the content's
// height less the pane's: with content 300 in a pane of 250, a scroll of 38 goes to 50 and not 57.
// Content that fits does not scroll.
void pws_scroll(PwsContainer* pane, i32 d)
{
    if (!pane)
        return;
    i32 height = pane->rect.y1 - pane->rect.y0;
    if (pane->content_height <= height)
        return;
    i32 s = pane->scroll;
    if (d < 0)
        s = s - 19 > 0 ? s - 19 : 0;
    else if (d > 0)
    {
        s = s + 19 > 0 ? s + 19 : 0;
        if (s > pane->content_height - height)
            s = pane->content_height - height;
    }
    if (s != pane->scroll)
    {
        pane->scroll = s;
        pws_mark_dirty();
    }
}

void pws_drag_slider(i32 x)
{
    PwsSlider* s = (PwsSlider*)pws_drag_slider_widget;
    if (!s)
        return;
    i32 span = s->rect.x1 - s->rect.x0 - 1;
    i32 knob = x - s->rect.x0;
    if (knob < 0)
        knob = 0;
    if (span > 0 && knob > span)
        knob = span;
    // The knob stays where the pointer put it, while the value is rounded down to a whole number.
    // With a span of 100 and a range of 0 to 10, knob 55 gives the value 5.
    s->knob = knob;
    // No width: the value stays at min instead of dividing by zero.
    s->value = span > 0 ? (i32)((i64)(s->max - s->min) * knob / span) + s->min : s->min;
    if (s->name)
        pws_set_cvar_int(s->name, s->value);
    pws_mark_dirty();
}

static void start_slider_drag(PwsSlider* s)
{
    pws_drag_slider_widget = s;
    // Pushed only if the cursor was loaded; end_slider_drag takes it off again.
    if (pws_cursors[1])
        push_cursor(&pws_focus_context.cursors, pws_cursors[1]);
    // Confine the pointer to the slider's screen extent and its row.
    i32 sx, sy;
    pws_widget_screen_pos(s, &sx, &sy);
    const vdUIPoint left = vdUICoords::MenuPageToLayout({(i16)sx, (i16)sy});
    const vdUIPoint right =
        vdUICoords::MenuPageToLayout({(i16)(sx + (s->rect.x1 - s->rect.x0) - 1), (i16)sy});
    // The limits are in layout units, hence the conversion of both ends above. Top and bottom both
    // get the pointer's present row, so it can move sideways only.
    ui_pointer_limits[0] = left.x;
    ui_pointer_limits[1] = right.x;
    ui_pointer_limits[2] = ui_pointer_limits[3] = ui_pointer[1];
}

static void end_slider_drag()
{
    // The last position is applied while the slider is still set, as pws_drag_slider does nothing
    // without one.
    pws_drag_slider(pws_pointer_x);
    i32 sx, sy;
    pws_widget_screen_pos(pws_drag_slider_widget, &sx, &sy);
    pws_drag_slider_widget = nullptr;
    // Gives the pointer the whole window back. The limits are inclusive, so a width of 640 gives
    // 639, and an unknown size of 0 gives 0.
    ui_pointer_limits[0] = 0;
    ui_pointer_limits[1] = ui_window_size[0] > 0 ? ui_window_size[0] - 1 : 0;
    ui_pointer_limits[2] = 0;
    ui_pointer_limits[3] = ui_window_size[1] > 0 ? ui_window_size[1] - 1 : 0;
    // Leaves the bottom cursor on the stack, which covers a drag that pushed none.
    if (pws_focus_context.cursors.count > 1)
        pop_global_cursor();
    pws_mark_dirty();
}

// Offers a key to one receiver at a time: a running capture drops it, then an edited field or a
// focused text edit takes it. Otherwise it works the focused widget or moves the focus.
void pws_key_event(i32 code, i32 character, i32 modifiers)
{
    if (pws_capture)
        return;
    if (pws_edit_field)
    {
        // Passes no character. Typed characters reach the field through pws_char_handler, so one
        // press is not entered twice.
        pws_edit_field_key(code, 0);
        return;
    }
    if (pws_focus && pws_focus->kind == PWS_TEXTEDIT)
    {
        pws_text_edit_key((PwsTextEditWidget*)pws_focus, code, modifiers);
        return;
    }
    PwsWidget* f = pws_focus;
    switch (code)
    {
        case ZUL_KEY_BACKSPACE:
        case ZUL_KEY_DELETE:
            if (f && f->kind == PWS_KEYBIND && f->name)
            {
                // The name of a key-binding widget is its command, and each key found for that
                // command is unbound.
                unbind_command(f->name);
                pws_mark_dirty();
            }
            break;
        case ZUL_KEY_ENTER:
        case 287:
            pws_activate(0, f);
            break;
        case ZUL_KEY_ESCAPE:
            // Escape is reported with -1 for both container and widget, which no real widget's
            // container has.
            if (pws_on_activate)
                pws_on_activate(0, -1, -1);
            break;
        case ZUL_KEY_RIGHT:
        case ZUL_KEY_LEFT:
        {
            i32 d = code == ZUL_KEY_RIGHT ? 1 : -1;
            if (f && f->kind == PWS_SLIDER)
                step_slider((PwsSlider*)f, d);
            else if (f && f->kind == PWS_CHOICE)
                pws_cycle_choice((PwsChoice*)f, d);
            break;
        }
        case ZUL_KEY_DOWN:
            pws_focus_step(1);
            // Up and Down return here and so do not reach pws_on_key. The keys that break out of
            // the switch do, even after acting on the focused widget, so a page can use Left and
            // Right on a button.
            return;
        case ZUL_KEY_UP:
            pws_focus_step(-1);
            return;
        default:
            break;
    }
    if (pws_on_key)
        pws_on_key(-1, code, character);
}

bool pws_key_handler(UiEvent* event, UiRegion*, void*)
{
    if (event->key.down)
        pws_key_event(event->key.code, event->key.ch, event->key.mods);
    return true;
}

bool pws_pad_handler(UiEvent* event, UiRegion*, void*)
{
    if (!event->key.down)
        return false;
    // Indexed by pad button: 0 and 10 act as Enter, 1 as Escape and 11 to 14 as Up, Down, Left and
    // Right. Zero entries do nothing. The result goes through pws_key_event and obeys the same
    // routing as the keyboard.
    static const i32 kMap[15] = {
        ZUL_KEY_ENTER, ZUL_KEY_ESCAPE, 0, 0, 0, 0, 0, 0, 0, 0, ZUL_KEY_ENTER, ZUL_KEY_UP, ZUL_KEY_DOWN,
        ZUL_KEY_LEFT,  ZUL_KEY_RIGHT};
    i32 b = event->key.code;
    if (b >= 0 && b < 15 && kMap[b])
        pws_key_event(kMap[b], 0, 0);
    return false;
}

bool pws_char_handler(UiEvent* event, UiRegion*, void*)
{
    if (pws_capture || !pws_focus)
        return true;
    // Keeps the low 16 bits as a positive number, so a character of 0x8000 or more does not turn
    // negative.
    i32 cp = (u16)event->key.ch;
    if (pws_focus->kind == PWS_TEXTFIELD)
    {
        if (pws_edit_field)
            pws_edit_field_key(0, cp);
    }
    else if (pws_focus->kind == PWS_TEXTEDIT)
        pws_text_edit_char((PwsTextEditWidget*)pws_focus, cp, event->key.mods);
    return true;
}

void pws_pointer_move(i32 x, i32 y)
{
    pws_pointer_x = (i16)x;
    pws_pointer_y = (i16)y;
    // A repeated event at the same place stops here. Otherwise a resting pointer would take back
    // the focus that the arrow keys had moved away.
    if (x == g_last_pointer_x && y == g_last_pointer_y)
        return;
    g_last_pointer_x = (i16)x;
    g_last_pointer_y = (i16)y;
    if (pws_select_edit)
        pws_text_edit_drag(pws_select_edit);
    // Updating the hover could move the focus, and pws_capture_binding binds to the focused
    // widget's command.
    if (pws_capture)
        return;
    pws_update_hover();
    if (pws_drag_slider_widget)
        pws_drag_slider(x);
}

bool pws_pointer_handler(UiEvent* event, UiRegion*, void*)
{
    // The pointer is in layout units stretched over the window; the page is
    // drawn at one scale and centred, so the point is taken on the page.
    // The event holds whole layout units; a layout unit spans more than a
    // page unit on a window narrower than 4 : 3, so the point is taken from
    // where the pointer is drawn when the event is the pointer's own.
    const bool live = (i16)ui_pointer[0] == event->ux && (i16)ui_pointer[1] == event->uy;
    const vdUIPoint page = live ? vdUICoords::LayoutToMenuPage(ui_pointer[0], ui_pointer[1])
                                : vdUICoords::LayoutToMenuPage({event->ux, event->uy});
    pws_pointer_move(page.x, page.y);
    return true;
}

// Works on pws_hover, so the pointer's move has to be handled before its click.
void pws_mouse_button(const zulInputEvent& event)
{
    if (event.type == ZUL_INPUT_MOUSE_DOWN)
    {
        switch (event.data0)
        {
            case ZUL_MOUSE_LEFT:
            {
                // Judged by when the click happened: the menu reads its
                // events once per frame, and a slow frame holds both clicks.
                i64 now = event.time ? (i64)event.time : ui_clock_ms ? ui_clock_ms() : 0;
                i32 dx = pws_pointer_x - g_last_click_x, dy = pws_pointer_y - g_last_click_y;
                bool dclick = g_last_click_time >= 0 && now - g_last_click_time < ui_double_click_ms() &&
                              dx <= 2 && dx >= -2 && dy <= 2 && dy >= -2;
                // A double click uses up both clicks, so a quick third one begins a new pair.
                if (dclick)
                    g_last_click_time = -1;
                else
                {
                    g_last_click_time = now;
                    g_last_click_x = pws_pointer_x;
                    g_last_click_y = pws_pointer_y;
                }
                // pws_activate starts a field edit only when none is open, so the open one is
                // ended before the click is acted on.
                if (pws_edit_field)
                    pws_end_field_edit(false);
                PwsWidget* h = pws_hover;
                if (!h)
                    return;
                if (h->kind == PWS_SLIDER)
                    start_slider_drag((PwsSlider*)h);
                else if (h->kind == PWS_SCROLLBUTTON)
                    pws_scroll(((PwsScrollButton*)h)->target, ((PwsScrollButton*)h)->direction);
                else if (h->kind == PWS_TEXTEDIT)
                    pws_text_edit_click((PwsTextEditWidget*)h);
                else
                    pws_activate(dclick ? 1 : 0, h);
                return;
            }
            case ZUL_MOUSE_RIGHT:
                if (pws_edit_field)
                    pws_end_field_edit(true);
                return;
            case ZUL_MOUSE_WHEEL_UP:
            case ZUL_MOUSE_WHEEL_DOWN:
            {
                PwsContainer* c = pws_hover_container;
                if (c && c->scrollable && c->content_height > c->rect.y1 - c->rect.y0)
                    pws_scroll(c, event.data0 == ZUL_MOUSE_WHEEL_UP ? -1 : 1);
                // The content has moved under a pointer that has not, so the hit is worked out
                // again.
                pws_update_hover();
                return;
            }
            default:
                return;
        }
    }
    if (event.type == ZUL_INPUT_MOUSE_UP && event.data0 == ZUL_MOUSE_LEFT)
    {
        // A release ends a selection or a slider drag wherever the pointer is by then.
        pws_select_edit = nullptr;
        if (pws_drag_slider_widget)
            end_slider_drag();
    }
}

// Returns true when the event ended the capture, even if it bound nothing. On false the capture
// goes on waiting.
bool pws_capture_binding(const zulInputEvent& event, i32 modifiers)
{
    if (!pws_capture)
        return false;
    i32 code = -1;
    switch (event.type)
    {
        case ZUL_INPUT_KEY_DOWN:
            code = event.data1;
            // Pressing a modifier does not bind yet, since another key may follow. Shift held with
            // a second key binds the combination; Shift pressed and let go alone is bound by the
            // key-up case below.
            if (code >= ZUL_KEY_LCTRL && code <= ZUL_KEY_RALT)
                return false;
            // Only one modifier is kept: Alt goes before Shift, and Shift before Ctrl.
            if (modifiers & ZUL_MOD_ALT)
                code += ZUL_KEYCODE_ALT;
            else if (modifiers & ZUL_MOD_SHIFT)
                code += ZUL_KEYCODE_SHIFT;
            else if (modifiers & ZUL_MOD_CTRL)
                code += ZUL_KEYCODE_CTRL;
            break;
        case ZUL_INPUT_KEY_UP:
            code = event.data1;
            // Releases of other keys are passed over, such as that of the Enter press that started
            // the capture.
            if (code < ZUL_KEY_LCTRL || code > ZUL_KEY_RALT)
                return false;
            break;
        case ZUL_INPUT_MOUSE_DOWN:
            code = ZUL_KEYCODE_MOUSE + event.data0;
            // A button outside the range of mouse codes becomes -1: the capture ends and no
            // binding changes. The gamepad case below does the same with its range.
            if (code < 1785 || code > 1792)
                code = -1;
            break;
        case ZUL_INPUT_GAMEPAD_DOWN:
            code = ZUL_KEYCODE_JOY + event.data0;
            if (code < 1793 || code > 1824)
                code = -1;
            break;
        default:
            return false;
    }
    PwsWidget* f = pws_focus;
    if (code >= 0 && f && f->name)
    {
        // Capturing a code the command already has removes it, so the same press switches a
        // binding on and off.
        if (zulActions::IsBound(code, f->name, 0))
            zulActions::Unbind(code, f->name, 0);
        else
        {
            zulActions::Bind(code, f->name, 0);
            pws_capture_added = code;
        }
    }
    pws_capture = false;
    pws_mark_dirty();
    return true;
}

// Empties the container and everything below it and frees the widgets. The record itself stays in
// the pool and in its parent's lists, which the recursion clears only for containers inside the
// one passed in.
void pws_destroy_container(PwsContainer* container)
{
    for (u32 i = 0; i < container->children.Length(); ++i)
        pws_destroy_container(container->children[i]);
    container->children.Clear();
    container->pages.Clear();
    container->panes.Clear();
    container->current_page = -1;
    while (container->widgets.next != &container->widgets)
    {
        PwsWidget* w = container->widgets.next->owner;
        list_remove(&w->list);
        // Read before the tab link is removed, because list_remove links the node to itself and
        // the previous widget would be lost. A widget alone in the ring leaves null.
        if (pws_last_widget == w)
            pws_last_widget = w->tab.prev != &w->tab ? w->tab.prev->owner : nullptr;
        list_remove(&w->tab);
        if (pws_hover == w)
            pws_hover = nullptr;
        // Goes through pws_set_focus so that text input stops and the console lock is released if
        // the widget was a text one.
        if (pws_focus == w)
            pws_set_focus(nullptr);
        if (pws_select_edit == w)
            pws_select_edit = nullptr;
        if (pws_drag_slider_widget == w)
            pws_drag_slider_widget = nullptr;
        if (pws_edit_field == w)
            pws_edit_field = nullptr;
        if (w->kind == PWS_TEXTEDIT)
            pws_text_edit_free((PwsTextEditWidget*)w);
        free(w->name);
        free(w);
    }
}

void pws_shutdown()
{
    // Comes first, while the pool and the console are still in reach of the widgets' clean-up.
    if (pws_root)
        pws_destroy_container(pws_root);
    if (g_region_made)
    {
        free_focus_context(&pws_focus_context);
        destroy_region(pws_menu_region);
        pws_menu_region = nullptr;
        g_region_made = false;
    }
    for (UiCursor*& c : pws_cursors)
    {
        if (c)
        {
            delete[] c->bitmap->bits;
            delete c->bitmap;
            delete c;
        }
        c = nullptr;
    }
    // Negative when the file did not open, and then there is nothing to close.
    if (g_intro_slot >= 0)
        ResCloseResFile(g_intro_slot, true);
    g_intro_slot = -1;
    // Null when the slice set made the canvas, as those buffers are its own; deleting null does
    // nothing.
    delete[] g_canvas_bits;
    g_canvas_bits = nullptr;
    pws_root = pws_current = nullptr;
}
