// Text entry: the one-line text field edited on a working copy, and the
// multi-line text edit on the stb_textedit core.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "source/enhanced/menu/pws.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/platform/input.h"

namespace
{
// The sign bit marks a key press as opposed to a character, so a marked value is negative as an
// i32.
const i32 kKeyDown = (i32)0x80000000u;
// Both modifier bits lie above the largest Unicode code point, 0x10FFFF, so one i32 can carry a
// character or key code together with its modifiers.
const i32 kShift = 0x40000000;
const i32 kCtrl = 0x20000000;
const i32 kRowHeight = 12;

GfxFont* edit_font(const PwsTextEditWidget* w)
{
    // The cast turns a negative font index into a large number, so one comparison sends both ends
    // of the bad range to font 0.
    return pws_fonts[(u32)w->font < 3 ? w->font : 0];
}

i32 char_width(const PwsTextEditWidget* w, u32 c)
{
    GfxFont* f = edit_font(w);
    // With no font loaded each character is 0 wide; rows then break at newlines alone and nothing
    // wraps.
    return f ? font_char_width(f, (i32)c) : 0;
}

i32 row_of(const PwsTextEdit* edt, i32 p)
{
    zulAssert(edt->len >= 1);
    for (u32 i = 0; i < edt->rows.Length(); ++i)
        if (edt->rows[i].pos <= p && p < edt->rows[i].pos + edt->rows[i].len)
            return (i32)i;
    // A position in no row also gives 0: one at the very end of the text, or any position while
    // there are no rows. Callers cannot tell this from a real hit in the first row.
    return 0;
}

// Re-lays the rows from p's row to the end, wrapping by character.
void layout_rows(PwsTextEditWidget* w, i32 p)
{
    PwsTextEdit* edt = &w->edit;
    i32 width = w->rect.x1 - w->rect.x0 - 3;
    // Rows before this one are kept as they are. After an edit the rows still describe the old
    // text, but the start of p's row has not moved, so it is a sound place to resume. An insertion
    // at the very end finds no row and lays out from row 0.
    u32 r = (u32)row_of(edt, p);
    if (edt->rows.Length() == 0)
        edt->rows.Push(PwsTextRow{0, edt->len});
    i32 start = edt->rows[r].pos;
    i32 sum = 0;
    for (i32 k = start; k < edt->len; ++k)
    {
        u32 c = edt->text[k];
        i32 g = char_width(w, c);
        // The second test keeps the first character on its row even when it is wider than the box,
        // so no row is left empty. With width 20 and characters 8 wide, the sums run 8, 16, 24:
        // the third character opens the next row and the first row has length 2.
        if (sum + g > width && k > edt->rows[r].pos)
        {
            edt->rows[r].len = k - edt->rows[r].pos;
            ++r;
            if (r >= edt->rows.Length())
                edt->rows.Push(PwsTextRow{k, 0});
            edt->rows[r].pos = k;
            sum = 0;
        }
        // A newline belongs to the row it ends, and a new row opens only when text follows. For a,
        // b, 10, c, 10 the rows are {0,3} and {3,2}; the last newline adds no empty third row.
        if (c == 10)
        {
            edt->rows[r].len = k + 1 - edt->rows[r].pos;
            if (k + 1 < edt->len)
            {
                ++r;
                if (r >= edt->rows.Length())
                    edt->rows.Push(PwsTextRow{k + 1, 0});
                edt->rows[r].pos = k + 1;
            }
            sum = 0;
        }
        else
        {
            sum += g;
            edt->rows[r].len = k + 1 - edt->rows[r].pos;
        }
    }
    u32 num_rows = r + 1;
    // A shorter text leaves rows of the previous layout behind the last one written; they would
    // point past the end.
    while (edt->rows.Length() > num_rows)
        edt->rows.Pop();
    zulAssert(num_rows == edt->rows.Length());
    // The rows must cover the text without gaps or overlaps, each with at least one character.
    // row_of and the drawing code depend on this.
    for (u32 i = 0; i < edt->rows.Length(); ++i)
    {
        zulAssert(edt->rows[i].len >= 1);
        if (i > 0)
            zulAssert(edt->rows[i].pos == edt->rows[i - 1].pos + edt->rows[i - 1].len);
    }
}

u32 edit_char(const PwsTextEditWidget* w, i32 i)
{
    return (i >= 0 && i < w->edit.len) ? w->edit.text[i] : 10u;
}

bool delete_chars(PwsTextEditWidget* w, i32 p, i32 n)
{
    PwsTextEdit* edt = &w->edit;
    // An undo record kept across a new text may name positions past it.
    if (p < 0 || n < 0 || p + n > edt->len)
        return false;
    memmove(edt->text + p, edt->text + p + n, (size_t)(edt->len - p - n) * sizeof(u32));
    edt->len -= n;
    // Puts back the final newline when the deletion took it. Removing the newline of a, b, 10
    // leaves length 2 ending in b, so 10 is written at index 2 and the length is 3 again. Removing
    // at least one character has freed the slot this write needs.
    if (edt->len == 0 || edt->text[edt->len - 1] != 10)
    {
        edt->text[edt->len] = 10;
        edt->len += 1;
    }
    // Cutting the tail right behind an earlier newline leaves p equal to the length, a position no
    // row holds, so the last character's row is laid out instead.
    layout_rows(w, p < edt->len ? p : edt->len - 1);
    return true;
}

bool insert_chars(PwsTextEditWidget* w, i32 p, const u32* chars, i32 n)
{
    PwsTextEdit* edt = &w->edit;
    if (p < 0 || n < 0 || p > edt->len)
        return false;
    // One slot more than the new text needs is reserved. The result goes to a separate pointer
    // because a failed realloc leaves the old block valid: the text then stays unchanged and false
    // is returned.
    u32* grown = (u32*)realloc(edt->text, (size_t)(edt->len + n + 1) * sizeof(u32));
    if (!grown)
        return false;
    edt->text = grown;
    memmove(edt->text + p + n, edt->text + p, (size_t)(edt->len - p) * sizeof(u32));
    memcpy(edt->text + p, chars, (size_t)n * sizeof(u32));
    edt->len += n;
    layout_rows(w, p);
    return true;
}
} // namespace

#define STB_TEXTEDIT_STRING PwsTextEditWidget
// The length includes the final newline, so the core may place the cursor behind it; clamp()
// brings it back after each key.
#define STB_TEXTEDIT_STRINGLEN(obj) ((obj)->edit.len)
// The core reads a stale undo record's characters before deleting them;
// positions outside the text read as a newline.
#define STB_TEXTEDIT_GETCHAR(obj, i) edit_char((obj), (i))
#define STB_TEXTEDIT_NEWLINE 10
#define STB_TEXTEDIT_GETWIDTH(obj, n, i) ((float)char_width((obj), (obj)->edit.text[(n) + (i)]))
#define STB_TEXTEDIT_LAYOUTROW(r, obj, n) pws_layout_row((r), (obj), (n))
// A marked key yields -1, which is no text. Otherwise the modifier bits are stripped: 0x40000041,
// a shifted A, becomes 0x41.
#define STB_TEXTEDIT_KEYTOTEXT(k) (((k)&kKeyDown) ? -1 : ((k) & ~(kShift | kCtrl)))
#define STB_TEXTEDIT_DELETECHARS(obj, i, n) delete_chars((obj), (i), (n))
#define STB_TEXTEDIT_INSERTCHARS(obj, i, c, n) insert_chars((obj), (i), (c), (n))
#define STB_TEXTEDIT_IS_SPACE(ch) isspace((int)(ch))
#define STB_TEXTEDIT_K_SHIFT kShift
#define STB_TEXTEDIT_K_LEFT (kKeyDown | 279)
#define STB_TEXTEDIT_K_RIGHT (kKeyDown | 278)
#define STB_TEXTEDIT_K_UP (kKeyDown | 281)
#define STB_TEXTEDIT_K_DOWN (kKeyDown | 280)
// The core's page moves are not mapped: Page Up and Page Down do nothing.
#define STB_TEXTEDIT_K_PGUP (kKeyDown | 0x0FFFFFF0)
#define STB_TEXTEDIT_K_PGDOWN (kKeyDown | 0x0FFFFFF1)
#define STB_TEXTEDIT_K_LINESTART (kKeyDown | 273)
#define STB_TEXTEDIT_K_LINEEND (kKeyDown | 276)
#define STB_TEXTEDIT_K_TEXTSTART (kKeyDown | kCtrl | 273)
#define STB_TEXTEDIT_K_TEXTEND (kKeyDown | kCtrl | 276)
#define STB_TEXTEDIT_K_DELETE (kKeyDown | 275)
#define STB_TEXTEDIT_K_BACKSPACE (kKeyDown | 8)
// pws_text_edit_key passes on no letters, and pws_text_edit_char does not set kKeyDown, so undo
// and redo arrive by a direct call of pws_text_edit_core_key with exactly these bits.
#define STB_TEXTEDIT_K_UNDO (kKeyDown | kCtrl | 'z')
#define STB_TEXTEDIT_K_REDO (kKeyDown | kCtrl | 'y')
#define STB_TEXTEDIT_K_INSERT (kKeyDown | 272)
#define STB_TEXTEDIT_K_WORDLEFT (kKeyDown | kCtrl | 279)
#define STB_TEXTEDIT_K_WORDRIGHT (kKeyDown | kCtrl | 278)

static void pws_layout_row(StbTexteditRow* r, PwsTextEditWidget* w, int n)
{
    const PwsTextEdit* edt = &w->edit;
    i32 i = row_of(edt, n);
    i32 end = edt->rows.Length() ? edt->rows[(u32)i].pos + edt->rows[(u32)i].len : edt->len;
    // With n at the end of the text row_of answers row 0, whose end lies before n. Raising it
    // gives a row of zero characters rather than a negative count: for rows {0,3} and {3,2} and n
    // = 5, end goes from 3 to 5. The core stops its search on such an empty row.
    if (end < n)
        end = n;
    float width = 0;
    for (i32 k = n; k < end; ++k)
        width += (float)char_width(w, edt->text[k]);
    r->num_chars = end - n;
    r->x0 = 0;
    r->x1 = width;
    r->baseline_y_delta = (float)kRowHeight;
    r->ymin = 0;
    r->ymax = (float)kRowHeight;
}

#define STB_TEXTEDIT_IMPLEMENTATION
#include <stb/stb_textedit.h>

namespace
{
// Keeps the cursor and both selection ends on a character, at the latest on the final newline, so
// that typed text goes in front of it and row_of finds the cursor's row.
void clamp(PwsTextEdit* edt)
{
    if (edt->state.cursor >= edt->len)
        edt->state.cursor = edt->len - 1;
    if (edt->state.select_start >= edt->len)
        edt->state.select_start = edt->len - 1;
    if (edt->state.select_end >= edt->len)
        edt->state.select_end = edt->len - 1;
}

void size_update(PwsTextEditWidget* w)
{
    PwsTextEdit* edt = &w->edit;
    i32 r = (i32)edt->rows.Length();
    if (r < 1)
        r = 1;
    // Three rows give 3 * 12 + 2 = 38. The container takes this height as its whole content
    // height, so w->parent must be set before any call that gets here.
    i32 height = r * kRowHeight + 2;
    w->rect.y1 = (i16)(w->rect.y0 + height);
    PwsContainer* c = w->parent;
    c->content_height = height;
    if (!c->scrollable)
        return;
    i32 i = row_of(edt, edt->state.cursor);
    // Top of the cursor's row in the container's own coordinates, after scrolling. With the
    // container from 0 to 50, scroll 0 and the cursor in row 5, d is 60; the row would end at 72,
    // so scroll grows by 22 and the row ends exactly at 50.
    i32 d = c->rect.y0 + i * kRowHeight - c->scroll;
    i32 old = c->scroll;
    if (d + kRowHeight > c->rect.y1)
        c->scroll += d + kRowHeight - c->rect.y1;
    else if (d < c->rect.y0)
        c->scroll = i * kRowHeight;
    if (c->scroll != old)
        pws_mark_dirty();
}

void pointer_coords(PwsTextEditWidget* w, float* x, float* y)
{
    i32 sx, sy;
    pws_widget_screen_pos(w, &sx, &sy);
    *x = (float)(pws_pointer_x - sx - 1);
    *y = (float)(pws_pointer_y - sy - 1);
    // In a single-line edit the height of the pointer is ignored, so a click or drag above or
    // below the row still finds a character in it.
    if (w->edit.state.single_line)
        *y = 0;
}

i32 modifier_bits(i32 modifiers)
{
    return ((modifiers & ZUL_MOD_SHIFT) ? kShift : 0) | ((modifiers & ZUL_MOD_CTRL) ? kCtrl : 0);
}

// Appends the UTF-8 form of c (at most 4 bytes); returns the byte count.
i32 utf8_put(char* out, u32 c)
{
    if (c < 0x80)
    {
        out[0] = (char)c;
        return 1;
    }
    // Example: 0xE9 gives the bytes C3 A9, and 0x20AC in the next branch gives E2 82 AC. No
    // terminator is written; the caller provides it.
    if (c < 0x800)
    {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

void fill(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    // The canvas colour stays changed after the call, so whoever draws text next has to set its
    // own colour first.
    pws_canvas.colour = colour;
    GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}
} // namespace

// Text fields.

namespace
{
// The text a field held when its editing began stands whole until the first
// key: a character typed then replaces it (a slot saved over takes the new
// name, not the old one with the new appended), while Backspace edits it.
bool g_field_text_whole;
} // namespace

void pws_start_field_edit(PwsTextField* field)
{
    pws_edit_field = field;
    // Typing changes this copy alone; field->text keeps its old content until the edit is
    // committed. An edit already open on another field is dropped here without a commit.
    pws_edit_buffer = field->text ? field->text : "";
    g_field_text_whole = true;
    pws_mark_dirty();
}

void pws_end_field_edit(bool commit)
{
    PwsTextField* f = pws_edit_field;
    if (!f)
        return;
    // Cleared before the callback below runs, so the callback finds no edit open and a new one it
    // starts is not wiped out.
    pws_edit_field = nullptr;
    pws_mark_dirty();
    if (!commit)
        return;
    if (f->text)
    {
        // Lengths are in bytes, and f->text must have room for max_len + 1 of them. Typing
        // respects the limit, but the text the edit began with may be longer.
        size_t n = pws_edit_buffer.Length();
        if (n > f->max_len)
            n = f->max_len;
        memcpy(f->text, pws_edit_buffer.CStr(), n);
        f->text[n] = 0;
    }
    if (pws_on_activate)
        pws_on_activate(0, f->parent->id, f->id);
}

void pws_edit_field_key(i32 key, i32 code_point)
{
    if (!pws_edit_field)
        return;
    pws_mark_dirty();
    if (key == ZUL_KEY_ENTER || key == 287)
    {
        pws_end_field_edit(true);
        return;
    }
    if (key == ZUL_KEY_ESCAPE)
    {
        pws_end_field_edit(false);
        return;
    }
    if (key == ZUL_KEY_BACKSPACE)
    {
        g_field_text_whole = false;
        i64 n = (i64)pws_edit_buffer.Length();
        if (n == 0)
            return;
        // Steps back over UTF-8 continuation bytes so that a whole character goes: for C3 A9 the
        // index moves from A9 to C3 and two bytes are removed.
        i64 i = n - 1;
        while (i > 0 && ((u8)pws_edit_buffer[(u64)i] & 0xC0) == 0x80)
            --i;
        pws_edit_buffer.Remove((u64)i, n - i);
        return;
    }
    if (code_point > 0)
    {
        if (g_field_text_whole)
            pws_edit_buffer = "";
        g_field_text_whole = false;
        char buf[5] = {};
        i32 n = utf8_put(buf, (u32)code_point);
        // A character that does not fit whole is ignored. With max_len 8 and 7 bytes held, a
        // two-byte character would make 9 and is dropped.
        if (pws_edit_buffer.Length() + (u64)n <= pws_edit_field->max_len)
            pws_edit_buffer.Append(buf, (u64)n);
    }
}

void pws_draw_text_field(PwsTextField* w, i32 x, i32 y, i32 colour)
{
    pws_caret_request = true;
    pws_canvas.colour = colour;
    if (w == pws_edit_field)
    {
        // The blinking underscore is added to a copy, so it cannot end up in the committed text.
        zulStr shown = pws_edit_buffer;
        if (pws_blink_phase)
            shown += "_";
        pws_draw_text(shown.CStr(), x, y);
    }
    else
        pws_draw_text(w->text, x, y);
}

// Text edits.

void pws_text_edit_set(PwsTextEditWidget* w, const char* utf8)
{
    PwsTextEdit* edt = &w->edit;
    // Decode to code points; a text that does not decode counts as empty.
    size_t bytes = utf8 ? strlen(utf8) : 0;
    // Each code point takes at least one byte of UTF-8, so this many slots hold the decoded text
    // and its final newline.
    u32* text = (u32*)malloc((bytes + 1) * sizeof(u32));
    i32 n = 0;
    const char* p = utf8;
    bool ok = true;
    while (p && *p)
    {
        u8 lead = (u8)*p;
        if ((lead & 0xC0) == 0x80 || lead >= 0xF8)
        {
            ok = false;
            break;
        }
        const char* before = p;
        i32 c = gfx_utf8_get(&p);
        // A decoder that did not advance would keep this loop running forever, so that counts as a
        // failure too.
        if (p == before || c < 0)
        {
            ok = false;
            break;
        }
        text[n++] = (u32)c;
    }
    if (!ok)
        n = 0;
    text[n++] = 10; // the terminator becomes the final newline
    free(edt->text);
    edt->text = text;
    edt->len = n;
    // The cursor and selection return to the start because they index the old text. The undo
    // records stay, which is why delete_chars and edit_char check their positions.
    edt->state.cursor = edt->state.select_start = edt->state.select_end = 0;
    edt->state.cursor_at_end_of_line = 0;
    edt->state.has_preferred_x = 0;
    edt->rows.Clear();
    // One row over the whole text gives layout_rows a valid place to start; the old rows describe
    // the text just freed.
    edt->rows.Push(PwsTextRow{0, edt->len});
    layout_rows(w, 0);
    size_update(w);
}

void pws_text_edit_free(PwsTextEditWidget* w)
{
    free(w->edit.text);
    w->edit.text = nullptr;
    // The rows are destroyed in place, so the edit must not be used again, nor this destructor run
    // a second time, until rows has been constructed anew.
    w->edit.rows.~zulStack<PwsTextRow>();
}

void pws_text_edit_key(PwsTextEditWidget* w, i32 code, i32 modifiers)
{
    // An edit without text first gets an empty one, which is a single newline; the row code
    // asserts a length of at least 1.
    if (!w->edit.text)
        pws_text_edit_set(w, "");
    i32 key;
    if (code == ZUL_KEY_BACKSPACE)
        key = kKeyDown | 8;
    else if (code == ZUL_KEY_ENTER)
        key = 10;
    else if (code >= 272 && code <= 281)
        key = kKeyDown | code;
    else
        return;
    pws_text_edit_core_key(w, key | modifier_bits(modifiers));
}

void pws_text_edit_core_key(PwsTextEditWidget* w, i32 key)
{
    if (!w->edit.text)
        pws_text_edit_set(w, "");
    stb_textedit_key(w, &w->edit.state, key);
    // Must come before size_update, which scrolls to the cursor's row: a cursor still behind the
    // last character would be looked up as row 0 and the view would jump to the top.
    clamp(&w->edit);
    size_update(w);
    pws_mark_dirty();
}

void pws_text_edit_char(PwsTextEditWidget* w, i32 code_point, i32 modifiers)
{
    if (code_point <= 0)
        return;
    if (!w->edit.text)
        pws_text_edit_set(w, "");
    pws_text_edit_core_key(w, code_point | modifier_bits(modifiers));
}

void pws_text_edit_click(PwsTextEditWidget* w)
{
    if (!w->edit.text)
        pws_text_edit_set(w, "");
    pws_select_edit = w;
    float x, y;
    pointer_coords(w, &x, &y);
    i32 p = stb_text_locate_coord(w, x, y);
    // Putting all three on one position drops any selection; a drag that follows then takes the
    // cursor as its fixed end.
    w->edit.state.cursor = w->edit.state.select_start = w->edit.state.select_end = p;
    w->edit.state.has_preferred_x = 0;
    clamp(&w->edit);
    pws_mark_dirty();
}

void pws_text_edit_drag(PwsTextEditWidget* w)
{
    STB_TexteditState* s = &w->edit.state;
    // With nothing selected the selection is anchored at the cursor. Later drag calls move just
    // the other end, so it can grow in either direction.
    if (s->select_start == s->select_end)
        s->select_start = s->cursor;
    float x, y;
    pointer_coords(w, &x, &y);
    i32 p = stb_text_locate_coord(w, x, y);
    s->cursor = s->select_end = p;
    if (s->cursor == w->edit.len)
        --s->cursor;
    if (s->select_start == w->edit.len)
        --s->select_start;
    if (s->select_end == w->edit.len)
        --s->select_end;
    pws_mark_dirty();
}

void pws_draw_text_edit(PwsTextEditWidget* w, i32 x, i32 y, i32 colour)
{
    PwsTextEdit* edt = &w->edit;
    if (w == pws_focus)
        pws_caret_request = true;
    i32 width = w->rect.x1 - w->rect.x0, height = w->rect.y1 - w->rect.y0;
    fill(1, x, y, x + width, y + height);
    pws_canvas.colour = colour;
    GFX_ENTRY(CANVAS_OP_BOX_CLIPPED, GfxRectFn)(x, y, x + width, y + height);
    if (!edt->text)
        return;
    pws_canvas.font = edit_font(w);
    // Ordered copies for drawing; the state itself keeps its direction, since a backward drag has
    // its start after its end.
    i32 s0 = edt->state.select_start, s1 = edt->state.select_end;
    if (s0 > s1)
    {
        i32 t = s0;
        s0 = s1;
        s1 = t;
    }
    i32 cursor_row = row_of(edt, edt->state.cursor);
    for (u32 r = 0; r < edt->rows.Length(); ++r)
    {
        const PwsTextRow& row = edt->rows[r];
        i32 count = row.len < 511 ? row.len : 511;
        i32 rx = x + 1, ry = y + 1 + (i32)r * kRowHeight;
        i32 run_colour = w->selected_colour;
        i32 k = 0;
        // Each pass draws the longest run of characters that are all selected or all unselected,
        // so that a run needs one colour and one text call.
        while (k < count)
        {
            i32 pos = row.pos + k;
            bool sel = s0 != s1 && pos >= s0 && pos < s1;
            i32 end = k;
            while (end < count)
            {
                i32 q = row.pos + end;
                bool qs = s0 != s1 && q >= s0 && q < s1;
                if (qs != sel)
                    break;
                ++end;
            }
            char utf8[2048 + 4];
            i32 bytes = 0, run_w = 0;
            for (i32 j = k; j < end; ++j)
            {
                u32 c = edt->text[row.pos + j];
                run_w += char_width(w, c);
                // A newline adds its width but is not drawn. The limit of 511 characters at 4
                // bytes each makes 2044 bytes, so a full row still fits with its terminator.
                if (c != 10 && bytes + 4 < 2048)
                    bytes += utf8_put(utf8 + bytes, c);
            }
            utf8[bytes] = 0;
            run_colour = sel ? 1 : w->selected_colour;
            if (run_w > 0)
            {
                if (sel)
                    fill(67, rx, ry, rx + run_w, ry + kRowHeight);
                // Set after the fill, which leaves its own colour on the canvas.
                pws_canvas.colour = run_colour;
                pws_draw_text(utf8, rx, ry);
            }
            rx += run_w;
            k = end;
        }
        if ((i32)r == cursor_row && w == pws_focus && pws_blink_phase)
        {
            i32 cx = x + 1;
            // The caret's place is the summed width of the characters between the row's start and
            // the cursor.
            for (i32 p = row.pos; p < edt->state.cursor; ++p)
                cx += char_width(w, edt->text[p]);
            fill(run_colour, cx, ry, cx + 1, ry + kRowHeight);
        }
    }
}
