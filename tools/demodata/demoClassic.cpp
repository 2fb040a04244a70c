// The classic game's palette and art from classic.txt, one statement a line:
//   palette <res file> <ipal file>       starts the game palette (resource 700)
//   ramp <first> <count> r g b r g b     colours first.. blended from one RGB to another
//   bitmaps <res file> <w> <h> <a-b>...  a small 8-bit bitmap (type 2) per resource id
// The inverse palette file is made from the palette: for every 15-bit colour
// the index of the nearest colour. '#' starts a comment line.
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"
#include "tools/reswriter/resWriter.h"

namespace
{
std::string InversePalette(const std::string& rgb)
{
    std::string table(32768, '\0');
    for (int c = 0; c < 32768; ++c)
    {
        const int r = ((c & 31) << 3) | 4, g = (((c >> 5) & 31) << 3) | 4, b = (((c >> 10) & 31) << 3) | 4;
        int best = 0, best_d = 0x7FFFFFFF;
        for (int i = 0; i < 256; ++i)
        {
            const int dr = (unsigned char)rgb[3 * i] - r, dg = (unsigned char)rgb[3 * i + 1] - g,
                      db = (unsigned char)rgb[3 * i + 2] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best_d)
            {
                best_d = d;
                best = i;
            }
        }
        table[c] = (char)best;
    }
    return table;
}

void Put16(std::string& s, int at, int v)
{
    s[at] = (char)(v & 255);
    s[at + 1] = (char)((v >> 8) & 255);
}

// A flat 8-bit bitmap item: the 28-byte header, then the pixels (a frame of
// colour id & 255 around a darker inside, so each one can be told apart).
std::string Bitmap(int id, int w, int h)
{
    std::string s(28, '\0');
    s[4] = 2;
    Put16(s, 8, w);
    Put16(s, 10, h);
    Put16(s, 12, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            s += (char)(edge ? (id & 255) | 1 : 16 + (id % 16));
        }
    return s;
}
} // namespace

bool BuildClassic(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    std::string res_file, ipal_file;
    std::string rgb(768, '\0');
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (keyword == "palette")
        {
            if (!(words >> res_file >> ipal_file))
            {
                error = where + "palette needs a resource file and an inverse palette file";
                return false;
            }
        }
        else if (keyword == "ramp")
        {
            int first = 0, count = 0, c[6];
            if (!(words >> first >> count >> c[0] >> c[1] >> c[2] >> c[3] >> c[4] >> c[5]) || first < 0 ||
                count < 1 || first + count > 256)
            {
                error = where + "ramp needs first, count (inside 0..255) and two RGB colours";
                return false;
            }
            for (int i = 0; i < count; ++i)
                for (int k = 0; k < 3; ++k)
                {
                    const int v = count == 1 ? c[k] : c[k] + (c[k + 3] - c[k]) * i / (count - 1);
                    rgb[3 * (first + i) + k] = (char)(v < 0 ? 0 : v > 255 ? 255 : v);
                }
        }
        else if (keyword == "bitmaps")
        {
            std::string file, range;
            int w = 0, h = 0;
            if (!(words >> file >> w >> h) || w < 1 || h < 1 || w > 256 || h > 256)
            {
                error = where + "bitmaps needs a file, a width and a height (1..256)";
                return false;
            }
            resw::Writer writer;
            while (words >> range)
            {
                char* end = nullptr;
                const long a = std::strtol(range.c_str(), &end, 10);
                long b = a;
                if (*end == '-')
                    b = std::strtol(end + 1, &end, 10);
                if (*end || a < 1 || b < a || b > 0x1FFF)
                {
                    error = where + "bad id range " + range;
                    return false;
                }
                for (long id = a; id <= b; ++id)
                    writer.Add((u16)id, 2, Bitmap((int)id, w, h));
            }
            package.Put(file, writer.Bytes());
        }
        else
        {
            error = where + "unknown statement " + keyword;
            return false;
        }
    }
    if (!res_file.empty())
    {
        resw::Writer writer;
        writer.Add(700, 0, rgb);
        package.Put(res_file, writer.Bytes());
        package.Put(ipal_file, InversePalette(rgb));
    }
    return true;
}
