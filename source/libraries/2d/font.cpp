// Fonts: measuring, wrapping and the string and character entries.
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxint.h"
#include "source/host/vdText.h"

namespace
{
inline const u8* raw(const GfxFont* f)
{
    return (const u8*)f;
}
// Joins little-endian bytes one at a time, so the offset needs no alignment. The result is
// unsigned: two 0xFF bytes give 65535, not -1.
inline i32 rd16(const GfxFont* f, int off)
{
    const u8* p = raw(f) + off;
    return (i32)(u16)(p[0] | (p[1] << 8));
}
inline i32 rd32(const GfxFont* f, int off)
{
    const u8* p = raw(f) + off;
    return (i32)((u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24));
}
inline bool is_colour(const GfxFont* f)
{
    // The cast back to i16 is needed: rd16 gives 52428 for 0xCCCC, while the constant is -13108.
    return (i16)rd16(f, GFX_FONT_KIND) == GFX_FONT_COLOUR_KIND;
}
inline i32 font_height(const GfxFont* f)
{
    return rd16(f, GFX_FONT_HEIGHT);
}

// Index of c in the offset table, or -1. The table cannot reach past the
// glyph strip, which bounds lookups in re-indexed fonts.
i32 char_index(const GfxFont* f, i32 c)
{
    i32 first = rd16(f, GFX_FONT_FIRST), last = rd16(f, GFX_FONT_LAST);
    if (c < first || c > last)
        return -1;
    // The table fills the bytes between its start at 84 and the strip. A strip at 284 leaves 100
    // entries, enough for 99 characters, because each width also reads the following entry.
    i32 entries = (rd32(f, GFX_FONT_STRIP) - GFX_FONT_OFFSETS) / 2;
    if (c - first + 1 >= entries)
        return -1;
    return c - first;
}

bool is_break(i32 c)
{
    return c == 1 || c == 10;
}
} // namespace

i32 gfx_utf8_get(const char** text)
{
    return (i32)vd_utf8_get(text);
}

// The width is the distance to the next glyph's offset: offsets 40 and 46 give 6. Offsets that run
// backwards count as 0.
i32 font_char_width(const GfxFont* f, i32 c)
{
    i32 k = char_index(f, c);
    if (k < 0)
        return 0;
    i32 w = rd16(f, GFX_FONT_OFFSETS + 2 * (k + 1)) - rd16(f, GFX_FONT_OFFSETS + 2 * k);
    return w > 0 ? w : 0;
}

// Copies no pixels: the result points into the font's own strip, so the font must outlive it and
// writing to it would alter the font. A character of zero width counts as missing.
bool font_glyph(const GfxFont* f, i32 c, GfxBitmap* g)
{
    i32 k = char_index(f, c);
    if (k < 0)
        return false;
    i32 off = rd16(f, GFX_FONT_OFFSETS + 2 * k);
    i32 w = font_char_width(f, c);
    if (w <= 0)
        return false;
    u8* strip = (u8*)raw(f) + rd32(f, GFX_FONT_STRIP);
    std::memset(g, 0, sizeof(*g));
    if (is_colour(f))
    {
        g->bits = strip + off;
        g->type = GFX_BMT_FLAT8;
    }
    else
    {
        // Offsets in one-bit fonts count bits: 21 becomes byte 2, bit 5.
        g->bits = strip + off / 8;
        g->bit_offset = (u8)(off % 8);
        g->type = GFX_BMT_MONO;
    }
    g->flags = GFX_BMF_TRANSPARENT;
    g->w = (i16)w;
    g->h = (i16)font_height(f);
    // Glyphs lie side by side in one strip, so the row step is the strip's, not the glyph's.
    g->row = (u16)rd16(f, GFX_FONT_ROW);
    return true;
}

void font_string_size(const GfxFont* f, const char* text, i32* width, i32* height)
{
    // Counting starts at one line, so an empty string measures 0 wide and one line high.
    i32 widest = 0, line = 0, lines = 1;
    for (i32 c; (c = gfx_utf8_get(&text)) != 0;)
    {
        if (is_break(c))
        {
            lines++;
            line = 0;
            continue;
        }
        if (c == 2)
            continue;
        line += font_char_width(f, c);
        if (line > widest)
            widest = line;
    }
    *width = widest;
    *height = lines * font_height(f);
}

i32 font_string_width(const GfxFont* f, const char* text)
{
    i32 w, h;
    font_string_size(f, text, &w, &h);
    return w;
}

// Wraps greedily by overwriting spaces, so the text keeps its length. A line may run over while
// its last space is remembered; the next space, newline or end then breaks it there. With 8-pixel
// characters and width 60, "one two three" reaches 104 at the end, breaks after "two" and returns
// 2. A word wider than the limit is not split.
i32 font_wrap_string(const GfxFont* f, char* text, i32 width)
{
    if (!*text)
        return 0;
    i32 lines = 0;
    char* p = text;
    i32 space_w = font_char_width(f, 32);
    auto break_at = [&](char* at)
    {
        *at = 1;
        char* next = at + 1;
        // A second space would indent the new line, so it becomes the skipped code 2; further
        // spaces stay.
        if (*next == ' ')
        {
            *next = 2;
            next++;
        }
        lines++;
        return next;
    };
    for (;;)
    {
        i32 sum = 0;
        char* cand = nullptr;
        for (;;)
        {
            char c = *p;
            if (c == 0)
            {
                if (sum > width && cand)
                {
                    p = break_at(cand);
                    break;
                }
                // The last line has no break of its own, hence the extra one.
                return lines + 1;
            }
            if (c == ' ')
            {
                if (sum > width)
                {
                    // Without an earlier space the line is a single long word, which ends here.
                    p = break_at(cand ? cand : p);
                    break;
                }
                sum += space_w;
                cand = p;
                p++;
                if (*p == 0)
                {
                    // A trailing space becomes a break, which already counted this line, so no
                    // extra one is added.
                    p = break_at(cand);
                    if (*p == 0)
                        return lines;
                    break;
                }
                continue;
            }
            if (c == '\n')
            {
                // Breaks at the earlier space first; the newline is met again when the rest of the
                // line is scanned.
                if (sum > width && cand)
                {
                    p = break_at(cand);
                    break;
                }
                lines++;
                p++;
                break;
            }
            const char* q = p;
            i32 cp = gfx_utf8_get(&q);
            if (cp != 2 && cp != 1)
                sum += font_char_width(f, cp);
            p = (char*)q;
        }
    }
}

namespace
{
// Bitmap entries come in pairs per type, plain then clipped, so a clipped mono glyph (type 1) uses
// offset 3. A missing glyph reports GFX_CLIP_ALL.
int draw_char(GfxFont* f, i32 c, i32 x, i32 y, bool clipped)
{
    GfxBitmap g;
    if (!font_glyph(f, c, &g))
        return GFX_CLIP_ALL;
    return GFX_ENTRY(CANVAS_OP_BITMAP + 2 * g.type + (clipped ? 1 : 0), GfxBitmapFn)(&g, x, y);
}

int string_draw(GfxFont* f, const char* text, i32 x, i32 y)
{
    i32 px = x, h = font_height(f);
    for (i32 c; (c = gfx_utf8_get(&text)) != 0;)
    {
        if (is_break(c))
        {
            px = x;
            y += h;
            continue;
        }
        if (c == 2)
            continue;
        draw_char(f, c, px, y, false);
        px += font_char_width(f, c);
    }
    return 0;
}

const char* skip_line(const char* text)
{
    const char* q = text;
    for (i32 c; (c = gfx_utf8_get(&q)) != 0;)
        if (is_break(c))
            return q;
    return q;
}

int string_clipped(GfxFont* f, const char* text, i32 x, i32 y)
{
    i32 l = gfx_clip_l(), t = gfx_clip_t(), r = gfx_clip_r(), b = gfx_clip_b();
    if (r < x || b < y)
        return 0;
    i32 h = font_height(f);
    while (*text)
    {
        if (y >= b)
            break;
        // Lines wholly above the clip are passed over without measuring their characters.
        if (y + h < t)
        {
            text = skip_line(text);
            y += h;
            continue;
        }
        // A line that crosses the top or bottom edge needs the clipped entry for its middle
        // characters too.
        bool cross_v = y < t || y + h > b;
        i32 px = x;
        bool reached = false;
        for (;;)
        {
            const char* before = text;
            i32 c = gfx_utf8_get(&text);
            if (c == 0)
            {
                // Steps back onto the NUL so that the outer loop ends.
                text = before;
                break;
            }
            if (is_break(c))
                break;
            if (c == 2)
                continue;
            i32 w = font_char_width(f, c);
            // Clipping horizontally takes three stages. With clip 0 to 100, x = -10 and 8-pixel
            // characters, the one at -10 is skipped, the one at -2 is drawn clipped, and those
            // from 6 on are drawn plain. The one at 94 would end at 102, so it is drawn clipped
            // and the rest of the line is skipped.
            if (!reached)
            {
                if (px + w < l)
                {
                    px += w;
                    continue;
                }
                reached = true;
                draw_char(f, c, px, y, true);
            }
            else if (px + w > r)
            {
                draw_char(f, c, px, y, true);
                text = skip_line(text);
                break;
            }
            else
                draw_char(f, c, px, y, cross_v);
            px += w;
        }
        y += h;
    }
    return 0;
}

int scale_string(GfxFont* f, const char* text, i32 x, i32 y, i32 w, i32 h, bool clipped)
{
    i32 mw, mh;
    font_string_size(f, text, &mw, &mh);
    // Both sizes are divisors below.
    if (mw == 0 || mh == 0)
        return 0;
    // Horizontal factor in 16.16: text measuring 100 drawn at 150 gives 98304, or 1.5.
    i64 xs = (i64)w * 65536 / mw;
    i32 fh = font_height(f);
    i64 step = fh < 1 ? 0 : ((i64)h * 65536 / mh) * fh;
    i64 px = (i64)x * 65536, ly = (i64)y * 65536, ny = ly + step;
    for (i32 c; (c = gfx_utf8_get(&text)) != 0;)
    {
        if (is_break(c))
        {
            px = (i64)x * 65536;
            ly = ny;
            ny += step;
            continue;
        }
        if (c == 2)
            continue;
        i32 cw = font_char_width(f, c);
        GfxBitmap g;
        if (cw <= 0 || !font_glyph(f, c, &g))
            continue;
        // Positions keep their fraction, and each size is the difference of two truncated edges,
        // so neighbours meet without gaps. At 1.5, two 5-pixel glyphs from 0 get widths 7 and 8.
        i64 nx = px + cw * xs;
        i32 bx = (i32)(px >> 16), by = (i32)(ly >> 16);
        GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * g.type + (clipped ? 1 : 0), GfxScaleFn)
        (&g, bx, by, (i32)(nx >> 16) - bx, (i32)(ny >> 16) - by);
        px = nx;
    }
    return 0;
}

int string_scaled(GfxFont* f, const char* text, i32 x, i32 y, i32 w, i32 h)
{
    return scale_string(f, text, x, y, w, h, false);
}
int string_scaled_clipped(GfxFont* f, const char* text, i32 x, i32 y, i32 w, i32 h)
{
    return scale_string(f, text, x, y, w, h, true);
}
int char_draw(GfxFont* f, i32 c, i32 x, i32 y)
{
    draw_char(f, c, x, y, false);
    return 0;
}
int char_clipped(GfxFont* f, i32 c, i32 x, i32 y)
{
    // Passes on the result of the draw, while char_draw returns 0 in every case.
    return draw_char(f, c, x, y, true);
}

// Table slots share one pointer type, so a caller must cast a slot back to the function's real
// signature before calling it. Changing a signature here means changing the type used at the
// calls.
template <typename T> GfxFunc fn(T f)
{
    return reinterpret_cast<GfxFunc>(f);
}
} // namespace

void gfx_install_font_entries(GfxFunc* t)
{
    t[CANVAS_OP_STRING] = fn(&string_draw);
    t[CANVAS_OP_STRING_CLIPPED] = fn(&string_clipped);
    t[CANVAS_OP_SCALE_STRING] = fn(&string_scaled);
    t[CANVAS_OP_SCALE_STRING_CLIPPED] = fn(&string_scaled_clipped);
    t[CANVAS_OP_CHAR] = fn(&char_draw);
    t[CANVAS_OP_CHAR_CLIPPED] = fn(&char_clipped);
}
