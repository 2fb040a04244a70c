// Resource files from resources.txt, one line per statement:
//   file <package path>            starts a resource file
//   text <id> "<text>"             a text resource (type 1), \n and \" escapes
//   raw <id> <hex bytes>           a raw resource (type 0)
//   strings <id> "<a>" "<b>" ...   a compound text resource, one item per string
//   item <id> <index> "<text>"     one item of a compound text resource (gaps empty)
//   art <id> <index> <w> <h> <fill> <outline> [pointing <dx> <dy> | arrow]
//       [anchor <x> <y> [<x1> <y1>]] [box <x0> <y0> <x1> <y1>]
//       [taper <top width>] [hole <x0> <y0> <x1> <y1>]
//       [palette <first> <r> <g> <b> ...]
//                                  one item of a compound bitmap resource: a
//                                  filled box with a one-pixel outline, or a
//                                  cursor: a motion arrow from the middle
//                                  (pointing; 0 0 a ring) or a pointer arrow
//                                  with its tip at the top left; anchor sets
//                                  the hot spot (a pointing cursor's is its
//                                  middle, else 0 0), or with four numbers
//                                  a box (a popup frame's text box); with
//                                  box, the outline is drawn around the
//                                  rectangle x0 <= x < x1, y0 <= y < y1 and
//                                  the art outside it is transparent; with
//                                  taper, the art is a rimmed shape from
//                                  top width at its first row to the whole
//                                  width at its last, transparent around; with
//                                  hole, the rectangle x0 <= x < x1,
//                                  y0 <= y < y1 is transparent (colour 0);
//                                  with palette, the bitmap carries its own
//                                  colours from index first on
//   textart <id> <index> <w> <h> <ink> <shadow> <pixels> <font file> "<text>"
//                                  one item of a compound bitmap resource: the
//                                  text set from a font package's file in
//                                  the middle of a transparent picture, with
//                                  a shadow down and right
//   texture <t> <base colour> <line colour> <bricks|panels|checker|grid|stripes>
//                                  level texture t in its four sizes: 128
//                                  and 64 pixels square as resources 1000 + t
//                                  and 707 + t, 32 and 16 as items t of
//                                  resources 77 and 76
//   font <id> <first> <last> <height> <advance>
//                                  a font of solid glyph blocks
// Ids are decimal or 0x hexadecimal; '#' starts a comment line.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <functional>
#include <map>

#include "tools/demodata/demoPackage.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/itemAsm.h"
#include "tools/reswriter/rasterFont.h"
#include "tools/reswriter/resWriter.h"
#include "tools/sndwriter/vocWriter.h"

namespace
{
// One size of a level texture: a pattern of lines over the base colour,
// scaled with the side so every size shows the same picture.
std::string TexturePixels(int side, int base, int line, const std::string& pattern)
{
    std::string pixels((size_t)(side * side), (char)base);
    const int cell = side / 4 > 0 ? side / 4 : 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            bool on = false;
            if (pattern == "bricks")
                on = y % (cell / 2 > 0 ? cell / 2 : 1) == 0 ||
                     (x + ((y / (cell / 2 > 0 ? cell / 2 : 1)) % 2) * cell / 2) % cell == 0;
            else if (pattern == "panels")
                on = x % (side / 2) == 0 || y % (side / 2) == 0 || (x % (side / 2) == side / 4 && y % 4 < 2);
            else if (pattern == "checker")
                on = ((x / cell) + (y / cell)) % 2 == 0;
            else if (pattern == "stripes")
                on = ((x + y) / (side / 8 > 0 ? side / 8 : 1)) % 2 == 0; // diagonal, a warning mark
            else
                on = x % cell == 0 || y % cell == 0;
            if (on)
                pixels[(size_t)(y * side + x)] = (char)line;
        }
    return pixels;
}

bool ParseQuoted(const std::string& line, size_t& at, std::string& out)
{
    while (at < line.size() && std::isspace((unsigned char)line[at]))
        ++at;
    if (at >= line.size() || line[at] != '"')
        return false;
    out.clear();
    for (++at; at < line.size(); ++at)
    {
        char c = line[at];
        if (c == '"')
        {
            ++at;
            return true;
        }
        if (c == '\\' && at + 1 < line.size())
        {
            c = line[++at];
            c = c == 'n' ? '\n' : c == '0' ? '\0' : c;
        }
        out += c;
    }
    return false;
}

bool ParseId(const std::string& word, unsigned& id)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end || value == 0 || value > 0x1FFF)
        return false;
    id = (unsigned)value;
    return true;
}

// One statement of a resource description, read after its keyword and id:
// its line, the words that follow the id and where in the line the id ends.
// Each kind of statement adds its resource to the file's writer, or an item
// to a compound (put_item); a false return leaves the reason in error.
struct Statement
{
    const std::string& line;
    std::istringstream& words;
    size_t at;
    unsigned id;
    const std::string& where;
    std::string& error;
    resw::Writer& writer;
    std::function<void(unsigned id, u8 type, unsigned index, const std::string& bytes)> put_item;
    std::map<std::pair<unsigned, unsigned>, size_t>& palettes;
    // The TrueType fonts made so far, for a later font's cell widths.
    std::map<unsigned, std::vector<uint8_t>>& ttfFonts;

    bool Text();
    bool Strings();
    bool Item();
    bool PolyObj();
    bool Art();
    bool TextArt();
    bool Texture();
    bool Font();
    bool TtfFont();
    bool Raw();
    bool Tone();
};

bool Statement::Text()
{
    std::string text;
    if (!ParseQuoted(line, at, text))
    {
        error = where + "text needs a quoted string";
        return false;
    }
    writer.Add((u16)id, 1, text + '\0');

    return true;
}

bool Statement::Strings()
{
    std::vector<std::string> items;
    std::string item;
    while (ParseQuoted(line, at, item))
        items.push_back(item + '\0');
    if (items.empty())
    {
        error = where + "strings needs quoted strings";
        return false;
    }
    writer.AddCompound((u16)id, 1, items);

    return true;
}

bool Statement::Item()
{
    unsigned index = 0;
    std::string text;
    words >> index;
    at = line.find('"');
    if (at == std::string::npos || index > 4095 || !ParseQuoted(line, at, text))
    {
        error = where + "item needs an index and a quoted string";
        return false;
    }
    put_item(id, 1, index, text + '\0');

    return true;
}

bool Statement::PolyObj()
{
    // A polygon-object program: its records in one quoted text,
    // separated by ';'.
    unsigned index = 0;
    std::string text, bytes, why;
    words >> index;
    at = line.find('"');
    if (at == std::string::npos || index > 4095 || !ParseQuoted(line, at, text))
    {
        error = where + "polyobj needs an index and a quoted program";
        return false;
    }
    for (char& c : text)
        if (c == ';')
            c = '\n';
    if (!resw::AssemblePolyObj(text + "\n", bytes, why))
    {
        error = where + "polyobj: " + why;
        return false;
    }
    put_item(id, 15, index, bytes);

    return true;
}

bool Statement::Art()
{
    int index = -1, w = 0, h = 0, fill = -1, outline = -1;
    words >> index >> w >> h >> fill >> outline;
    if (index < 0 || index > 4095 || w <= 0 || h <= 0 || w > 2048 || h > 1024 || fill < 0 || fill > 255 ||
        outline < 0 || outline > 255)
    {
        error = where + "art needs an index, a size up to 2048 x 1024 and two colours";
        return false;
    }
    std::string pixels((size_t)(w * h), (char)fill);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                pixels[(size_t)(y * w + x)] = (char)outline;
    std::string palette, word;
    // The anchor's first pair: a cursor's hot spot (else the top
    // left corner).
    int anchor_x = 0, anchor_y = 0;
    bool more = (bool)(words >> word);
    if (more && word == "pointing")
    {
        // A motion cursor: an arrow from the middle towards dx dy
        // (each -1, 0 or 1; 0 0 is a ring), rimmed, see-through
        // around it; its hot spot is the middle.
        int dx = 2, dy = 2;
        words >> dx >> dy;
        if (!words || dx < -1 || dx > 1 || dy < -1 || dy > 1)
        {
            error = where + "art pointing needs a direction (dx dy, each -1, 0 or 1)";
            return false;
        }
        const float cx = (w - 1) / 2.f, cy = (h - 1) / 2.f, r = std::min(w, h) / 2.f - 0.5f;
        const float len = std::sqrt((float)(dx * dx + dy * dy));
        auto inside = [&](int x, int y)
        {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return false;
            const float px = x - cx, py = y - cy;
            if (len == 0.f)
            {
                const float d = std::sqrt(px * px + py * py);
                return d <= r && d >= r * 0.45f;
            }
            const float u = (px * dx + py * dy) / len, v = std::fabs(-px * dy + py * dx) / len;
            const bool head = u <= r && u >= -r * 0.1f && v <= (r - u) * 0.75f;
            const bool stem = u < -r * 0.1f && u >= -r && v <= r * 0.22f;
            return head || stem;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool in = inside(x, y);
                const bool rim =
                    in && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1));
                pixels[(size_t)(y * w + x)] = (char)(in ? (rim ? outline : fill) : 0);
            }
        anchor_x = w / 2;
        anchor_y = h / 2;
        more = (bool)(words >> word);
    }
    if (more && word == "arrow")
    {
        // The pointer: an arrow with its tip at the top left (the
        // hot spot, 0 0), filled and rimmed, see-through around it.
        static const char* const kArrow[] = {
            "X...........", "XX..........", "XoX.........", "XooX........", "XoooX.......", "XooooX......",
            "XoooooX.....", "XooooooX....", "XoooooooX...", "XooooooooX..", "XoooooXXXXX.", "XooXooX.....",
            "XoX.XooX....", "XX..XooX....", "X....XooX...", ".....XooX...", "......XX...."};
        if (w != 12 || h != 17)
        {
            error = where + "art arrow is 12 by 17";
            return false;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const char c = kArrow[y][x];
                pixels[(size_t)(y * w + x)] = (char)(c == 'X' ? outline : c == 'o' ? fill : 0);
            }
        more = (bool)(words >> word);
    }
    int anchor_x2 = 0, anchor_y2 = 0;
    if (more && word == "anchor")
    {
        words >> anchor_x >> anchor_y;
        if (!words || anchor_x < 0 || anchor_y < 0 || anchor_x >= w || anchor_y >= h)
        {
            error = where + "art anchor needs a point inside the art";
            return false;
        }
        more = (bool)(words >> word);
        // A second pair: the far corner of a box.
        if (more && std::isdigit((unsigned char)word[0]))
        {
            anchor_x2 = std::atoi(word.c_str());
            words >> anchor_y2;
            if (!words || anchor_x2 <= anchor_x || anchor_y2 <= anchor_y || anchor_x2 > w || anchor_y2 > h)
            {
                error = where + "art anchor box needs its far corner inside the art";
                return false;
            }
            more = (bool)(words >> word);
        }
    }
    if (more && word == "box")
    {
        // A frame whose outline is drawn around an inner rectangle,
        // the rest see-through: the rectangle where the control it
        // frames takes the pointer.
        int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        words >> x0 >> y0 >> x1 >> y1;
        if (!words || x0 < 0 || y0 < 0 || x1 > w || y1 > h || x0 + 2 > x1 || y0 + 2 > y1)
        {
            error = where + "art box needs a rectangle inside the art";
            return false;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const bool rim = in && (x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1);
                pixels[(size_t)(y * w + x)] = (char)(!in ? 0 : rim ? outline : fill);
            }
        more = (bool)(words >> word);
    }
    if (more && word == "taper")
    {
        // A shape narrowing upwards (a creature's body seen from
        // the side): top pixels wide at the first row, the whole
        // width at the last, rimmed, see-through around it.
        int top = -1;
        words >> top;
        if (!words || top < 1 || top > w || h < 2)
        {
            error = where + "art taper needs a top width from 1 to the art's width";
            return false;
        }
        auto inside = [&](int x, int y)
        {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return false;
            const float half = top / 2.f + (w - top) / 2.f * y / (h - 1);
            return std::fabs(x - (w - 1) / 2.f) <= half;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool in = inside(x, y);
                const bool rim =
                    in && (y == h - 1 || !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1));
                pixels[(size_t)(y * w + x)] = (char)(!in ? 0 : rim ? outline : fill);
            }
        more = (bool)(words >> word);
    }
    if (more && word == "hole")
    {
        int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        words >> x0 >> y0 >> x1 >> y1;
        if (!words || x0 < 0 || y0 < 0 || x1 > w || y1 > h || x0 >= x1 || y0 >= y1)
        {
            error = where + "art hole needs a rectangle inside the art";
            return false;
        }
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[(size_t)(y * w + x)] = 0;
        more = (bool)(words >> word);
    }
    if (more)
    {
        int first = -1, value = 0;
        std::string rgb;
        words >> first;
        while (words >> value && value >= 0 && value <= 255)
            rgb += (char)value;
        const int count = (int)rgb.size() / 3;
        if (word != "palette" || first < 0 || count == 0 || rgb.size() % 3 != 0 || first + count > 256 ||
            !words.eof())
        {
            error = where + "art palette needs a first index and whole RGB triples (0-255)";
            return false;
        }
        palette = {(char)(first & 0xFF), (char)(first >> 8), (char)(count & 0xFF), (char)(count >> 8)};
        palette += rgb;
        palettes[{id, (unsigned)index}] = palette.size();
    }
    put_item(id, 2, (unsigned)index,
             reswriter::BitmapItem(2, w, h, w, pixels, palette, 0, anchor_x, anchor_y, anchor_x2, anchor_y2));

    return true;
}

bool Statement::TextArt()
{
    int index = -1, w = 0, h = 0, ink = -1, shadow = -1, size = 0;
    std::string path, text, pixels, why;
    words >> index >> w >> h >> ink >> shadow >> size >> path;
    at = line.find('"');
    if (index < 0 || index > 4095 || w <= 0 || h <= 0 || w > 2048 || h > 1024 || ink < 1 || ink > 255 ||
        shadow < 1 || shadow > 255 || path.empty() || at == std::string::npos || !ParseQuoted(line, at, text))
    {
        error = where + "textart needs an index, a size, two colours, a pixel size, a font and a text";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty())
    {
        error = where + path + " cannot be read (install the font package named in scripts/install-deps.sh)";
        return false;
    }
    if (!reswriter::RasterText(bytes.str(), size, text, w, h, (uint8_t)ink, (uint8_t)shadow, pixels, why))
    {
        error = where + why;
        return false;
    }
    put_item(id, 2, (unsigned)index, reswriter::BitmapItem(2, w, h, w, pixels, "", 0));

    return true;
}

bool Statement::Texture()
{
    int base = -1, stroke = -1;
    std::string pattern;
    words >> base >> stroke >> pattern;
    if (id > 300 || base < 0 || base > 255 || stroke < 0 || stroke > 255 ||
        (pattern != "bricks" && pattern != "panels" && pattern != "checker" && pattern != "grid" &&
         pattern != "stripes"))
    {
        error =
            where + "texture needs an id up to 300, two colours and bricks, panels, checker, grid or stripes";
        return false;
    }
    for (int size = 0; size < 4; ++size)
    {
        const int side = 128 >> size;
        const std::string item =
            reswriter::BitmapItem(2, side, side, side, TexturePixels(side, base, stroke, pattern), "", 0);
        if (size < 2)
            put_item((size == 0 ? 1000 : 707) + id, 2, 0, item);
        else
            put_item(size == 2 ? 77 : 76, 2, id, item);
    }

    return true;
}

bool Statement::Font()
{
    int first = 0, last = 0, height = 0, advance = 0;
    words >> first >> last >> height >> advance;
    if (first < 1 || last < first || last > 0xFFFF || height <= 0 || height > 64 || advance <= 0 ||
        advance > 64)
    {
        error = where + "font needs first, last, height and advance";
        return false;
    }
    std::map<int, int> widths;
    for (int c = first; c <= last; ++c)
        widths[c] = c == ' ' ? advance : advance - 1;
    std::vector<uint8_t> f = reswriter::MakeFont(false, first, last, widths, height);
    writer.Add((u16)id, 3, std::string(f.begin(), f.end()));

    return true;
}

bool Statement::TtfFont()
{
    // ttffont ID FIRST LAST PIXELS FILE [FONT TIMES]: rasterised from a
    // font package's file; with FONT (an earlier ttffont) and TIMES,
    // every character's cell is FONT's advance times TIMES.
    int first = 0, last = 0, pixels = 0, cellsOf = 0, times = 0;
    std::string path;
    words >> first >> last >> pixels >> path;
    std::vector<int> cells;
    if (words >> cellsOf >> times)
    {
        const auto made = ttfFonts.find((unsigned)cellsOf);
        if (made == ttfFonts.end() || times <= 0)
        {
            error = where + "cells of a font not made above, or no scale";
            return false;
        }
        const std::vector<int> advances = reswriter::FontAdvances(made->second);
        const int from = made->second[36] | made->second[37] << 8;
        for (int c = first; c <= last; ++c)
            cells.push_back(
                c >= from && c - from < (int)advances.size() ? advances[(size_t)(c - from)] * times : 0);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::vector<uint8_t> f;
    std::string why;
    if (!in || bytes.str().empty())
    {
        error = where + path + " cannot be read (install the font package named in scripts/install-deps.sh)";
        return false;
    }
    if (!reswriter::RasterFont(bytes.str(), pixels, first, last, cells, f, why))
    {
        error = where + why;
        return false;
    }
    ttfFonts[id] = f;
    writer.Add((u16)id, 3, std::string(f.begin(), f.end()));

    return true;
}

bool Statement::Raw()
{
    std::string bytes, hex;
    while (words >> hex)
    {
        char* end = nullptr;
        const unsigned long v = std::strtoul(hex.c_str(), &end, 16);
        if (*end || v > 255)
        {
            error = where + "bad byte " + hex;
            return false;
        }
        bytes += (char)v;
    }
    writer.Add((u16)id, 0, bytes);

    return true;
}

bool Statement::Tone()
{
    // tone ID HERTZ MILLISECONDS: a decaying tone as an 8-bit
    // Creative Voice sample at 11111 Hz (rate byte 0xA6).
    double hertz = 0, ms = 0;
    if (!(words >> hertz >> ms) || hertz <= 0 || ms <= 0 || ms > 10000)
    {
        error = where + "tone needs a frequency and a length in milliseconds";
        return false;
    }
    const std::vector<u8> voc = VocWrite(SynthTone8(11111, (u32)(11111 * ms / 1000), (float)hertz), 0xA6);
    writer.Add((u16)id, 0, std::string(voc.begin(), voc.end()));

    return true;
}
} // namespace

bool BuildResources(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    std::string current;
    resw::Writer writer;
    int number = 0;
    // Compound resources built item by item: id -> (type, items).
    std::map<unsigned, std::pair<u8, std::vector<std::string>>> compounds;
    // Bitmap items that end in a palette chunk: (id, index) -> chunk size.
    // The chunk's offset counts from the resource's start, known only when
    // the compound is laid out.
    std::map<std::pair<unsigned, unsigned>, size_t> palettes;
    std::map<unsigned, std::vector<uint8_t>> ttfFonts;
    auto flush = [&]
    {
        for (auto& c : compounds)
        {
            std::vector<std::string>& items = c.second.second;
            size_t offset = 2 + 4 * (items.size() + 1);
            for (size_t i = 0; i < items.size(); ++i)
            {
                auto p = palettes.find({c.first, (unsigned)i});
                if (p != palettes.end() && items[i].size() >= 28)
                {
                    const size_t at = offset + items[i].size() - p->second;
                    for (int k = 0; k < 4; ++k)
                        items[i][24 + k] = (char)(at >> (8 * k));
                }
                offset += items[i].size();
            }
            writer.AddCompound((u16)c.first, c.second.first, items, c.second.first == 2 ? 1 : 0);
        }
        compounds.clear();
        palettes.clear();
        if (!current.empty())
            package.Put(current, writer.Bytes());
        writer = resw::Writer();
    };
    auto put_item = [&](unsigned id, u8 type, unsigned index, const std::string& bytes)
    {
        auto& c = compounds[id];
        c.first = type;
        if (c.second.size() <= index)
            c.second.resize(index + 1, type == 1 ? std::string(1, '\0') : std::string());
        c.second[index] = bytes;
    };
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword, idText;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (keyword == "file")
        {
            flush();
            words >> current;
            if (current.empty())
            {
                error = where + "file needs a package path";
                return false;
            }
            continue;
        }
        unsigned id = 0;
        words >> idText;
        // A texture statement names a texture id, which may be 0.
        const bool texture0 = keyword == "texture" && idText == "0";
        if (current.empty() || (!texture0 && !ParseId(idText, id)))
        {
            error = where + (current.empty() ? "a resource before any file" : "bad resource id " + idText);
            return false;
        }
        size_t at = line.find(idText) + idText.size();
        Statement statement{line, words, at, id, where, error, writer, put_item, palettes, ttfFonts};
        bool ok = true;
        if (keyword == "text")
            ok = statement.Text();
        else if (keyword == "strings")
            ok = statement.Strings();
        else if (keyword == "item")
            ok = statement.Item();
        else if (keyword == "polyobj")
            ok = statement.PolyObj();
        else if (keyword == "art")
            ok = statement.Art();
        else if (keyword == "textart")
            ok = statement.TextArt();
        else if (keyword == "texture")
            ok = statement.Texture();
        else if (keyword == "font")
            ok = statement.Font();
        else if (keyword == "ttffont")
            ok = statement.TtfFont();
        else if (keyword == "raw")
            ok = statement.Raw();
        else if (keyword == "tone")
            ok = statement.Tone();
        else
        {
            error = where + "unknown statement " + keyword;
            return false;
        }
        if (!ok)
            return false;
    }
    flush();
    return true;
}
