/*
 * Plays a string resource as a paged text on a canvas of its own, and answers a separate query
 * about the player's weapon slots. start_text_scroller resets the shared text_scroller state and
 * allocates the canvas, and must run before draw_text_scroller has anything to show. Each draw
 * call reads items from next_item on: lines starting with '^' go to Control, which changes the
 * layout state, and other lines go to TextLine, which places them by that state. Reading goes on
 * within one call until a pause, a wait or the end, then the canvas is copied to the one that was
 * current before.
 */
#include "source/tarvo/gamesys/cutscene/textScroller.h"

#include <algorithm>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/player.h"

// Zero-initialised, so the canvas has null bits and draw_text_scroller returns false until a
// start.
TextScroller text_scroller = {};

namespace
{
i32 LineHeight()
{
    const TextScroller& s = text_scroller;
    if (!s.font)
        return 10;
    i16 h;
    std::memcpy(&h, (const u8*)s.font + GFX_FONT_HEIGHT, 2);
    return h + 2;
}

u32 ItemCount()
{
    // A text the package lists but could not load has no lines.
    const void* block = ResFindPtr(text_scroller.text_id);
    if (!block || !(res_desc_table[text_scroller.text_id].flags & RES_FLAG_COMPOUND))
        return 0;
    // A compound resource begins with its 16-bit item count.
    u16 count;
    std::memcpy(&count, block, 2);
    return count;
}

// A character that is not a hex digit counts as 0, so a bad colour code still gives a value from 0
// to 255.
int Hex(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : 0;
}

void Clear()
{
    GfxCanvas& c = text_scroller.canvas;
    // Fills by row length rather than width, so any padding at the row ends is covered too. Colour
    // index 1 is the background.
    if (c.bm.bits)
        std::memset(c.bm.bits, 1, (size_t)c.bm.row * c.bm.h);
}

// Both ends are inclusive. Parts outside the canvas are cut off, because the pixels are written
// straight into the bitmap.
void HLine(i32 x0, i32 x1, i32 y)
{
    GfxCanvas& c = text_scroller.canvas;
    if (y < 0 || y >= c.bm.h)
        return;
    for (i32 x = x0 < 0 ? 0 : x0; x <= x1 && x < c.bm.w; x++)
        c.bm.bits[(size_t)y * c.bm.row + x] = (u8)text_scroller.colour;
}

void Picture(char which)
{
    if (which != '0')
        return;
    const void* p = ResFindRefPtr(RES_REF(1361, 0));
    if (!p || res_desc_table[1361].type != RES_TYPE_BITMAP ||
        anim_item_size(RES_REF(1361, 0)) < (i32)sizeof(ResBitmapItem))
        return;
    // The item header is copied to a local, so the resource data need not be aligned for it.
    ResBitmapItem f;
    std::memcpy(&f, p, sizeof f);
    // The type picks the drawing function by offset in the canvas table, so a larger value would
    // select an unrelated entry.
    if (f.bm.type > GFX_BMT_FLAT32B)
        return;
    // Centred on 320 x 200: a picture 100 wide and 50 high lands at x 110, y 75.
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * f.bm.type, GfxBitmapFn)
    (&f.bm, (320 - f.bm.w) / 2, (200 - f.bm.h) / 2);
}

// Runs a control line; true when it stops the scroller for now.
bool Control(const char* codes)
{
    TextScroller& s = text_scroller;
    bool stop = false;
    // A code that stops the scroller does not end this loop; the codes after it on the same line
    // still take effect before the return.
    for (const char* c = codes; *c; c++)
    {
        switch (*c)
        {
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                s.columns = (u8)(*c - '0');
                s.column = 0;
                break;
            case 'B':
                if (c[1])
                    Picture(*++c);
                break;
            case 'C':
                // Two hex digits: "C5C" gives 5 * 16 + 12 = 92. With fewer than two characters
                // left the colour becomes 0.
                s.colour = c[1] && c[2] ? Hex(c[1]) * 16 + Hex(c[2]) : 0;
                // Steps over the digits, which would otherwise be read as codes of their own, such
                // as '5' for five columns.
                c += c[1] ? (c[2] ? 2 : 1) : 0;
                s.canvas.colour = s.colour;
                break;
            case 'E':
                // The draw loop tests for this value before it reads another item, so the text
                // ends on its next pass.
                s.next_item = 0xFFFFFFFFu;
                break;
            case 'G':
                break; // handled by the caller
            case 'H':
                s.underline = 2;
                break;
            case 'L':
                // The digit is consumed here so that it is not taken as a column count.
                if (c[1] >= '0' && c[1] <= '9')
                    s.y += LineHeight() * (*++c - '0');
                break;
            case 'N':
                Clear();
                s.y = 10;
                s.column = 0;
                break;
            case 'P':
                s.pause_until = (i32)game_tick_counter + 2500;
                stop = true;
                break;
            case 'S':
                s.y += LineHeight();
                break;
            case 'T':
                s.underline = 3;
                break;
            case 'W':
                s.waiting = 1;
                stop = true;
                break;
            case 'c':
                s.underline = 255;
                break;
            case 'h':
                s.underline = 1;
                break;
            case 'p':
                s.pause_until = (i32)game_tick_counter + 241;
                stop = true;
                break;
            default:
                break;
        }
    }
    return stop;
}

// Places one cell of the current row and moves to the next; an empty text draws nothing but still
// uses up its column.
void TextLine(const char* text)
{
    TextScroller& s = text_scroller;
    const i32 w = s.font ? font_string_width(s.font, text) : 0;
    const i32 cx = s.centre_x;
    switch (s.columns)
    {
        case 1:
            s.x = cx - w / 2;
            break;
        case 2:
            // The two columns face each other across a gap of 20 pixels: with the centre at 160, a
            // left text 50 wide runs from 100 to 150 and the right one starts at 170.
            s.x = s.column == 0 ? cx - w - 10 : cx + 10;
            break;
        case 3:
            s.x = s.column == 0 ? 10 : s.column == 1 ? cx - w / 2 : 310 - w;
            break;
        case 4:
            s.x = s.column == 0 ? 10 : s.column == 1 ? cx - w - 10 : s.column == 2 ? cx + 10 : 310 - w;
            break;
        default:
            break;
    }
    const i32 lh = LineHeight();
    if (text[0] && s.font)
    {
        s.canvas.colour = s.colour;
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(s.font, text, s.x, s.y);
        if (s.underline > 0)
        {
            HLine(s.x, s.x + w, s.y + lh);
            // Only style 2 gets a second line, one pixel shorter at each end; the other nonzero
            // styles draw the same single line.
            if (s.underline == 2)
                HLine(s.x + 1, s.x + w - 1, s.y + lh + 1);
        }
    }
    // The underline lasts until the row is full, so it applies to each column of the row, and it
    // adds 4 pixels below.
    if (++s.column >= s.columns)
    {
        s.column = 0;
        s.y += lh;
        if (s.underline > 0)
        {
            s.y += 4;
            s.underline = 0;
        }
    }
    if (s.y > 200)
        s.y = 0;
}
} // namespace

// Clearing the pointer makes a repeated call harmless and makes draw_text_scroller return false.
void free_text_scroller()
{
    delete[] text_scroller.canvas.bm.bits;
    text_scroller.canvas.bm.bits = nullptr;
}

void start_text_scroller(u16 text_id)
{
    TextScroller& s = text_scroller;
    s.waiting = 0;
    s.font_id = 613;
    s.font = (GfxFont*)ResFindPtr(613);
    s.text_id = text_id;
    s.next_item = 0;
    s.y = 0;
    s.column = 0;
    s.colour = 92;
    s.centre_x = 160;
    s.columns = 1;
    s.underline = 0;
    s.pause_until = 0;
    if (gfx_cur_canvas)
    {
        gfx_cur_canvas->font = s.font;
        gfx_cur_canvas->colour = s.colour;
    }
    // A second start (the page entered again) replaces the old canvas.
    free_text_scroller();
    const i32 w = gfx_cur_canvas ? gfx_cur_canvas->bm.w : 320,
              h = gfx_cur_canvas ? gfx_cur_canvas->bm.h : 200;
    // The scroller owns these pixels until free_text_scroller deletes them.
    canvas_init(&s.canvas, new u8[(size_t)w * h], GFX_BMT_FLAT8, w, w, h);
    s.canvas.font = s.font;
    s.canvas.colour = s.colour;
    Clear();
}

bool draw_text_scroller(i32 key)
{
    TextScroller& s = text_scroller;
    if (!s.canvas.bm.bits)
        return false;
    GfxCanvas* previous = gfx_cur_canvas;
    // From here on, leave the loop by break and not by return, so that the canvas is popped and
    // the picture copied.
    canvas_push(&s.canvas);
    bool result = false;
    const u32 count = ItemCount();
    // Escape ends the text at once, also during a pause or a wait.
    if (key == 27)
        s.next_item = 0xFFFFFFFFu;
    for (;;)
    {
        if (s.next_item == 0xFFFFFFFFu || s.next_item >= count)
        {
            result = false;
            break;
        }
        if (s.waiting)
        {
            if (key == 0x115)
                s.waiting = 0;
            // Reading resumes only on the next call, even when the wait has just been cleared.
            result = true;
            break;
        }
        if (s.pause_until)
        {
            // A pause set at tick 1000 with 'p' lasts through tick 1241. A nonzero key ends it
            // early.
            if ((i32)game_tick_counter <= s.pause_until && key == 0)
            {
                result = true;
                break;
            }
            s.pause_until = 0;
            // The key is used up by ending the pause; left set, it would make the loop skip the
            // text lines that follow.
            key = 0;
        }
        // Items need not end in a NUL: copy no more than the item holds.
        const char* item = (const char*)ResGetRefPtr(RES_REF(s.text_id, s.next_item));
        const i32 size = item ? anim_item_size(RES_REF(s.text_id, s.next_item)) : 0;
        char raw[512];
        // Long items are cut to 511 bytes, which leaves room for the terminator.
        const size_t n = size > 0 ? std::min((size_t)size, sizeof raw - 1) : 0;
        std::memcpy(raw, item, n);
        raw[n] = 0;
        // The credits and the end text name the player's values ($N, $K, $D,
        // $T, $C, $S); the interface writes them in.
        char line[512];
        std::memcpy(line, raw, n + 1);
        tarvo::Interface().ExpandTextVariables(raw, line, sizeof line);
        // Advance before Control runs: 'E' sets next_item to 0xFFFFFFFF, and an increment after it
        // would wrap to 0 and restart the text.
        s.next_item++;
        if (line[0] == '^')
        {
            // A key pressed outside a pause skips text lines, while control lines still run; a
            // line containing 'G' ends the skipping.
            if (std::strchr(line + 1, 'G'))
                key = 0;
            if (Control(line + 1))
            {
                result = true;
                break;
            }
            continue;
        }
        if (key == 27)
        {
            result = false;
            break;
        }
        if (key == 0)
            TextLine(line);
    }
    canvas_pop();
    // Without a previous canvas there is no target, and when the scroller's own canvas was already
    // current it must not be copied onto itself.
    if (previous && previous != &s.canvas)
    {
        canvas_select(previous);
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * s.canvas.bm.type, GfxBitmapFn)(&s.canvas.bm, 0, 0);
    }
    return result;
}

u8 weapon_slot_state(u16 kind)
{
    const PlayerRecord* p = classic_player();
    u8 result = 0;
    for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
    {
        const WeaponSlot& w = p->weapon_slots[i];
        // The first empty slot ends the search, so weapons must fill the slots from the front
        // without gaps.
        if (w.subclass == 0xFF)
            break;
        if ((u16)(w.subclass << 8 | w.type) == kind)
        {
            if (i == p->current_selection[0])
                return 2;
            // Keep looking after a match, since a later slot with the same kind may be the current
            // one, and 2 takes precedence over 1.
            result = 1;
        }
    }
    return result;
}
