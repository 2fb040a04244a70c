// Subtitles from text chunks and from text resources. Every offset and
// terminator is checked against the chunk.
#include "source/libraries/movie/movtxtcb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/host/vdText.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/res/res.h"

// Keeps a movie's subtitle area, colours and font as its text chunks dictate, and draws the lines
// in the wanted language. movie_text_chunk walks a chunk's entries: command entries change the
// MovieSubtitleState or fill its area, and language entries go to draw_text, which first wipes the
// strip below the picture unless it is already clear. movie_subtitles_load fills a global list
// that can replace the chunk's own texts; load it before playback, because each load rewinds the
// list.
void (*movie_subtitle_release)(MovieSubtitleState*);
std::vector<std::string> movie_loaded_subtitles;
size_t movie_loaded_subtitle_next;
bool movie_subtitles_from_resource;

namespace
{
// Packs four characters with the first in the lowest byte, matching how chunk tags are read: "CLR
// " gives 0x20524C43. The u8 casts stop a negative char from spreading its sign into the higher
// bytes.
u32 tag(const char* t)
{
    return (u32)(u8)t[0] | ((u32)(u8)t[1] << 8) | ((u32)(u8)t[2] << 16) | ((u32)(u8)t[3] << 24);
}

void fill(MovieStream* m, i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    GfxCanvas* saved = gfx_cur_canvas;
    if (m->canvas)
        canvas_select(m->canvas);
    GfxCanvas* c = gfx_cur_canvas;
    if (c)
    {
        i32 keep = c->colour;
        c->colour = colour;
        GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
        c->colour = keep;
    }
    if (saved)
        canvas_select(saved);
}

void draw_text(MovieStream* m, MovieSubtitleState* s, const char* text)
{
    // The font is named by the movie: one the package lacks draws no text.
    GfxFont* font = (GfxFont*)ResFindPtr(s->font);
    i32 picture = m->header[26] | (m->header[27] << 8);
    // The previous line is still on the canvas unless an entry cleared it, so wipe the full width
    // from the picture's bottom row down.
    if (!s->cleared)
    {
        GfxCanvas* c = m->canvas ? m->canvas : gfx_cur_canvas;
        if (c)
            fill(m, s->background, 0, picture, c->bm.w, c->bm.h);
    }
    GfxCanvas* saved = gfx_cur_canvas;
    if (m->canvas)
        canvas_select(m->canvas);
    GfxCanvas* c = gfx_cur_canvas;
    if (c && font)
    {
        i32 x = s->x1, y = s->y1, w = 0, h = 0;
        if (s->centre)
        {
            font_string_size(font, text, &w, &h);
            // Centres within the area: x1 = 0, x2 = 640 and a 200-pixel text give x = 220.
            if (s->centre & 1)
                x = s->x1 + (s->x2 - s->x1 - w) / 2;
            if (s->centre & 2)
                y = s->y1 + (s->y2 - s->y1 - h) / 2;
        }
        i32 keep = c->colour;
        c->colour = s->foreground;
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, text, x, y);
        c->colour = keep;
    }
    if (saved)
        canvas_select(saved);
    s->cleared = 0;
}
} // namespace

void movie_text_chunk(MovieStream* m, const u8* chunk, i32 length)
{
    // Each entry is a 4-byte tag and a 4-byte text offset from the chunk's start. A zero tag ends
    // the list, and m->subtitles is tested again each round because TERM clears it.
    for (i32 at = 0; at + 8 <= length && m->subtitles; at += 8)
    {
        MovieSubtitleState* s = m->subtitles;
        u32 t = chunk[at] | (chunk[at + 1] << 8) | (chunk[at + 2] << 16) | ((u32)chunk[at + 3] << 24);
        if (!t)
            break;
        u32 off = chunk[at + 4] | (chunk[at + 5] << 8) | (chunk[at + 6] << 16) | ((u32)chunk[at + 7] << 24);
        // The text, cut at the chunk's end when it has no terminator there.
        char text[513];
        size_t n = 0;
        if (off < (u32)length)
            while (off + n < (u32)length && n < 512 && chunk[off + n])
            {
                text[n] = (char)chunk[off + n];
                n++;
            }
        text[n] = 0;
        if (t == tag("CLR "))
        {
            fill(m, s->background, s->x1, s->y1, s->x2, s->y2);
            s->cleared = 1;
        }
        else if (t == tag("AREA"))
        {
            int v[4] = {};
            char word[8] = {};
            int got = std::sscanf(text, "%d %d %d %d %7s", &v[0], &v[1], &v[2], &v[3], word);
            bool clear =
                got == 5 && (word[0] | 0x20) == 'c' && (word[1] | 0x20) == 'l' && (word[2] | 0x20) == 'r';
            // Must come before the new corners are stored, as it is the old area that gets wiped.
            if (clear)
                fill(m, s->background, s->x1, s->y1, s->x2, s->y2);
            s->x1 = (i16)v[0];
            s->y1 = (i16)v[1];
            s->x2 = (i16)v[2];
            s->y2 = (i16)v[3];
            s->cleared = 1;
        }
        else if (t == tag("BCOL"))
            s->background = (u8)std::atoi(text);
        else if (t == tag("FCOL"))
            s->foreground = (u8)std::atoi(text);
        else if (t == tag("FONT"))
            s->font = (i16)std::atoi(text);
        else if (t == tag("TERM"))
        {
            // Detach the state before the release callback, which may free it; s must not be
            // touched after this.
            m->subtitles = nullptr;
            if (movie_subtitle_release)
                movie_subtitle_release(s);
        }
        else if (t == s->language && s->font)
        {
            // Each matching entry takes one loaded subtitle, so the movie's entry gives only the
            // moment to draw. Once the list runs out, the movie's own text is used again.
            if (movie_subtitles_from_resource && movie_loaded_subtitle_next < movie_loaded_subtitles.size())
                draw_text(m, s, movie_loaded_subtitles[movie_loaded_subtitle_next++].c_str());
            else
            {
                char utf8[513];
                vd_cp_to_utf8(utf8, text, sizeof(utf8));
                draw_text(m, s, utf8);
            }
        }
    }
}

void movie_subtitles_load(i32 id)
{
    movie_loaded_subtitles.clear();
    movie_loaded_subtitle_next = 0;
    const u8* block = (const u8*)ResFindPtr(id);
    if (!block || !(res_desc_table[id].flags & RES_FLAG_COMPOUND))
        return;
    u16 count = (u16)(block[0] | (block[1] << 8));
    int perSubtitle = 0, lines = 0;
    bool started = false; // lines before the first "^S" are never kept
    std::string current;
    for (u16 i = 0; i < count; i++)
    {
        const char* item = (const char*)ResFindRefPtr(RES_REF(id, i));
        if (!item)
            continue;
        if (item[0] == '^' && item[1] == 'S')
        {
            lines = 0;
            perSubtitle = 1;
            started = true;
        }
        else if (item[0] == '^' && item[1] == 'D')
            perSubtitle = 2;
        else if (started)
        {
            // Only "^S" resets the count, so "^S", "^D", "a", "b" stores "a\nb" once, when the
            // count reaches 2. Further lines before the next "^S" push nothing.
            if (lines == 0)
                current = item;
            else
                current += std::string("\n") + item;
            if (++lines == perSubtitle)
                movie_loaded_subtitles.push_back(current);
        }
    }
}
