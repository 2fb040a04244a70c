/*
 * Renders TrueType characters with FreeType into one-bit font records or 8-bit text pictures. Both
 * paths copy every glyph out first, since FreeType reuses its glyph slot on each load, then close
 * FreeType and paint from the copies. The advances read back from an existing record can be passed
 * as cell widths for a new font, which then spaces text like the old one.
 */
#include "tools/reswriter/rasterFont.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace reswriter
{
namespace
{
// Copy of one rendered glyph. left and top place the bitmap against the pen and the baseline, with
// top counted upwards; each row takes pitch bytes, leftmost pixel in the top bit. A character that
// fails to load keeps the zeros, so it draws nothing and has no advance.
struct Glyph
{
    int advance = 0, left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bits;
};

// FreeType started and the font set at pixelHeight; on failure nothing is
// left open and error says why.
bool OpenFace(const std::string& ttf, int pixelHeight, FT_Library& lib, FT_Face& face, std::string& error)
{
    if (FT_Init_FreeType(&lib))
    {
        error = "FreeType cannot start";
        return false;
    }
    face = nullptr;
    // FreeType reads the font from ttf's own memory, so the string must outlive the face. The size
    // is set only if the face opened; when just that step fails, face is non-null and must be
    // closed before the library.
    if (FT_New_Memory_Face(lib, (const FT_Byte*)ttf.data(), (FT_Long)ttf.size(), 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelHeight))
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(lib);
        error = "not a usable TrueType font";
        return false;
    }
    return true;
}
} // namespace

// Empty cells leave each character as wide as its own advance.
bool RasterFont(const std::string& ttf, int pixelHeight, int first, int last, std::vector<uint8_t>& out,
                std::string& error)
{
    return RasterFont(ttf, pixelHeight, first, last, {}, out, error);
}

// Each width is the difference of two neighbouring offsets: 0, 6, 10 gives 6 and 4. A record
// shorter than its fixed header gives an empty list, and offsets beyond the end read as 0.
std::vector<int> FontAdvances(const std::vector<uint8_t>& font)
{
    std::vector<int> advances;
    if (font.size() < 84)
        return advances;
    auto get16 = [&](size_t at) { return at + 1 < font.size() ? font[at] | font[at + 1] << 8 : 0; };
    const int first = get16(36), last = get16(38);
    for (int k = 0; k <= last - first; ++k)
        advances.push_back(get16(84 + 2 * (size_t)k + 2) - get16(84 + 2 * (size_t)k));
    return advances;
}

bool RasterFont(const std::string& ttf, int pixelHeight, int first, int last, const std::vector<int>& cells,
                std::vector<uint8_t>& out, std::string& error)
{
    if (first < 1 || last < first || last > 0xFFFF || pixelHeight <= 0 || pixelHeight > 64)
    {
        error = "a font needs 0 < first <= last and a pixel size of 1 to 64";
        return false;
    }
    if (!cells.empty() && cells.size() != (size_t)(last - first + 1))
    {
        error = "the cell widths do not cover first to last";
        return false;
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (!OpenFace(ttf, pixelHeight, lib, face, error))
        return false;
    // FreeType metrics are in 1/64 pixel and the descender is normally negative: an ascender of 12
    // and a descender of -3 give a height of 15.
    const int ascender = (int)(face->size->metrics.ascender >> 6);
    const int height = ascender - (int)(face->size->metrics.descender >> 6);
    std::vector<Glyph> glyphs((size_t)(last - first + 1));
    for (int c = first; c <= last; ++c)
    {
        Glyph& g = glyphs[(size_t)(c - first)];
        if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
            continue;
        const FT_GlyphSlot s = face->glyph;
        g.advance = (int)(s->advance.x >> 6);
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.width = (int)s->bitmap.width;
        g.rows = (int)s->bitmap.rows;
        g.pitch = s->bitmap.pitch < 0 ? -s->bitmap.pitch : s->bitmap.pitch;
        if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && s->bitmap.buffer)
            g.bits.assign(s->bitmap.buffer, s->bitmap.buffer + (size_t)g.pitch * (size_t)g.rows);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // Given cell widths, each glyph is centred in its cell: text then lays
    // out exactly as in the font whose advances the cells repeat.
    std::vector<int> offs, shift(glyphs.size(), 0);
    int x = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const int own = glyphs[i].advance > 0 ? glyphs[i].advance : 0;
        const int cell = cells.empty() ? own : std::max(cells[i], 0);
        // A glyph with advance 7 in a cell of 10 moves right by 1. One with advance 12 in a cell
        // of 8 moves left by 2, and whatever still sticks out is cut when painting.
        shift[i] = (cell - own) / 2;
        offs.push_back(x);
        x += cell;
    }
    // The closing offset lets the last glyph's right edge be read like any other.
    offs.push_back(x);
    const int row = (x + 7) / 8;
    const int strip = 84 + 2 * (int)offs.size();
    out.assign((size_t)strip + (size_t)row * (size_t)height, 0);
    auto put16 = [&](int at, int v)
    {
        out[(size_t)at] = (uint8_t)v;
        out[(size_t)at + 1] = (uint8_t)(v >> 8);
    };
    // The first word is left at 0, as MakeFont writes it for a one-bit font.
    put16(36, first);
    put16(38, last);
    for (int k = 0; k < 4; k++)
        out[(size_t)(76 + k)] = (uint8_t)(strip >> (8 * k));
    put16(80, row);
    put16(82, height);
    for (size_t k = 0; k < offs.size(); k++)
        put16(84 + 2 * (int)k, offs[k]);
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const Glyph& g = glyphs[i];
        for (int gy = 0; gy < g.rows; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
            {
                if (!(g.bits[(size_t)(gy * g.pitch + gx / 8)] & (0x80 >> (gx % 8))))
                    continue;
                // Rows count down from the ascender line, so with an ascender of 12 a glyph with
                // top 9 starts in row 3.
                const int px = offs[i] + shift[i] + g.left + gx, py = ascender - g.top + gy;
                // Pixels outside the character's own cell are dropped.
                if (px < offs[i] || px >= offs[i + 1] || py < 0 || py >= height)
                    continue;
                out[(size_t)strip + (size_t)py * row + (size_t)(px / 8)] |= (uint8_t)(0x80 >> (px % 8));
            }
    }
    return true;
}

// Draws one line of text with a shadow, centred on a background of 0. Each byte of text is used as
// one character code, so multi-byte encodings are not decoded. pixels is replaced only on success.
bool RasterText(const std::string& ttf, int pixelHeight, const std::string& text, int width, int height,
                uint8_t ink, uint8_t shadow, std::string& pixels, std::string& error)
{
    if (pixelHeight <= 0 || pixelHeight > 256 || width <= 0 || height <= 0)
    {
        error = "a text picture needs a pixel size of 1 to 256 and a size";
        return false;
    }
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (!OpenFace(ttf, pixelHeight, lib, face, error))
        return false;
    // Two passes: the first measures the ink's box, the second sets it centred.
    std::vector<Glyph> glyphs;
    std::vector<int> pens;
    // The box starts inside out, so the first glyph with ink sets all four sides. If none has any,
    // x1 stays below x0 and the fit check fails.
    int pen = 0, x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
    for (unsigned char c : text)
    {
        Glyph g;
        if (!FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        {
            const FT_GlyphSlot s = face->glyph;
            g.advance = (int)(s->advance.x >> 6);
            g.left = s->bitmap_left;
            g.top = s->bitmap_top;
            g.width = (int)s->bitmap.width;
            g.rows = (int)s->bitmap.rows;
            g.pitch = s->bitmap.pitch < 0 ? -s->bitmap.pitch : s->bitmap.pitch;
            if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && s->bitmap.buffer)
                g.bits.assign(s->bitmap.buffer, s->bitmap.buffer + (size_t)g.pitch * (size_t)g.rows);
            if (g.width > 0 && g.rows > 0)
            {
                x0 = std::min(x0, pen + g.left);
                x1 = std::max(x1, pen + g.left + g.width);
                y0 = std::min(y0, -g.top);
                y1 = std::max(y1, -g.top + g.rows);
            }
        }
        // Recorded for characters that failed to load too, so pens and glyphs share the same
        // index.
        pens.push_back(pen);
        pen += g.advance;
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // The shadow falls this many pixels right and down, so the box to fit and centre grows by the
    // same amount.
    const int shift = 2;
    if (x1 < x0 || x1 - x0 + shift > width || y1 - y0 + shift > height)
    {
        error = "the text \"" + text + "\" does not fit the picture";
        return false;
    }
    // With width 100 and ink from 1 to 61, the box is 62 wide and ox is 19 - 1 = 18: ink begins at
    // column 19 and 19 columns stay free on either side.
    const int ox = (width - (x1 - x0 + shift)) / 2 - x0, oy = (height - (y1 - y0 + shift)) / 2 - y0;
    pixels.assign((size_t)width * (size_t)height, '\0');
    // The shadow is painted first so that the ink covers it where they overlap.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int d = pass == 0 ? shift : 0;
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const Glyph& g = glyphs[i];
            for (int gy = 0; gy < g.rows; ++gy)
                for (int gx = 0; gx < g.width; ++gx)
                    if (g.bits[(size_t)(gy * g.pitch + gx / 8)] & (0x80 >> (gx % 8)))
                    {
                        const int px = ox + pens[i] + g.left + gx + d, py = oy - g.top + gy + d;
                        // No bounds test is needed: the fit check and the centring keep ink and
                        // shadow inside the picture.
                        pixels[(size_t)py * (size_t)width + (size_t)px] = (char)(pass == 0 ? shadow : ink);
                    }
        }
    }
    return true;
}
} // namespace reswriter
