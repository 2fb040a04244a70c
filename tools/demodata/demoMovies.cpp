// Movies and cutscene data, one statement a line:
//   ogv <package path> <seconds> <hertz> <font file> "<name>"
//       an Ogg movie of a drawn 160 x 96 picture at 10 frames a second with
//       a stereo tone (the logo movies): the name set in the font, white
//       over a dark gradient, a line drawn out beneath it
//   mov <package path> <id> <seconds> <tag> "<text>" ...
//       a resource file holding resource movie <id>: 320 x 150 drawn frames
//       at 10 a second, and one text chunk of the tag a second per text,
//       shown in the strip below the picture
//   svga <package path> <id> <seconds> <tag> "<text>" ...
//       the same at twice the size (640 x 300 frames, a 640 x 400 screen):
//       the high-resolution form a cutscene plays first
//   palettes <package path> <first id> <count> [<first id> <count>]...
//       a resource file of <count> palettes (768 bytes each) from each first
//       id, ramps of different tints
//   scenes <package path> <first id> <count> <frame id> <ticks>
//       a resource file of <count> scene animations (each showing its own
//       full-screen frame of resource <frame id> for <ticks> classic ticks)
//       and the frames
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"
#include "tools/movwriter/movWriter.h"
#include "tools/ogvwriter/ogvWriter.h"
#include "tools/reswriter/rasterFont.h"
#include "tools/reswriter/itemAsm.h"
#include "tools/reswriter/resWriter.h"

namespace
{
void Put16(std::string& s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}

// A 320 x 200 run-length frame: horizontal bands of two colours.
std::string SceneFrame(int seed)
{
    std::string s(28, '\0');
    s[4] = 4; // run-length 8-bit
    Put16(s, 8, 320);
    Put16(s, 10, 200);
    Put16(s, 12, 320);
    Put16(s, 20, 320);
    Put16(s, 22, 200);
    std::string rows;
    for (int y = 0; y < 200; y++)
    {
        const char colour = (char)(32 + ((y / (8 + seed % 5) + seed) % 2) * 64 + seed % 32);
        for (int k = 0; k < 2; k++)
            rows += std::string(1, '\0') + (char)160 + colour;
    }
    return s + rows + std::string("\x80\x00\x00", 3);
}

bool ReadQuoted(std::istringstream& words, std::vector<std::string>& out)
{
    std::string rest;
    std::getline(words, rest);
    size_t at = 0;
    while ((at = rest.find('"', at)) != std::string::npos)
    {
        const size_t end = rest.find('"', at + 1);
        if (end == std::string::npos)
            return false;
        out.push_back(rest.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return !out.empty();
}

bool BuildResourceMovie(std::istringstream& words, DemoPackage& package, int scale)
{
    std::string path, tag;
    unsigned id = 0;
    double seconds = 0;
    std::vector<std::string> texts;
    if (!(words >> path >> id >> seconds >> tag) || id == 0 || id > 0x1FFF || seconds <= 0 || seconds > 30 ||
        tag.size() != 4 || !ReadQuoted(words, texts))
        return false;
    const int w = 320 * scale, h = 150 * scale, frames = (int)(seconds * 10);
    std::vector<std::vector<u8>> pictures;
    for (int f = 0; f < frames; f++)
    {
        std::vector<u8> p((size_t)w * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                p[(size_t)y * w + x] =
                    (u8)(32 + ((x / scale + f * 4) / 16 + y / scale / 16) % 2 * 32 + y / scale / 10);
        pictures.push_back(p);
    }
    std::vector<u8> palette(768);
    for (int i = 0; i < 256; i++)
    {
        palette[3 * i] = (u8)(i / 4);
        palette[3 * i + 1] = (u8)(i / 5);
        palette[3 * i + 2] = (u8)(i / 3 > 63 ? 63 : i / 3);
    }
    // The subtitles' colour (255) stands out of the dim picture.
    palette[765] = palette[766] = palette[767] = 230;
    movw::Movie m(w, h);
    m.SetHeaderPalette(palette);
    // The player reads the chunks in file order, so they are written in time
    // order: each second's subtitle, then that second's frames.
    m.Text(0, {{"AREA", scale == 1 ? "0 150 320 200" : "0 300 640 400"}});
    for (int second = 0; second * 10 < frames; second++)
    {
        if ((size_t)second < texts.size())
            m.Text((u32)(65536 * second), {{"CLR ", ""}, {tag, texts[(size_t)second]}});
        const int first = second * 10, last = std::min(frames, first + 10);
        m.Frames((u32)(65536 * second),
                 std::vector<std::vector<u8>>(pictures.begin() + first, pictures.begin() + last), 65536 / 10);
    }
    m.End((u32)(65536 * seconds));
    resw::Writer file;
    file.Add((u16)id, 0, m.Bytes());
    package.Put(path, file.Bytes());
    return true;
}

bool BuildPalettes(std::istringstream& words, DemoPackage& package)
{
    std::string path;
    std::vector<unsigned> numbers;
    unsigned n = 0;
    if (!(words >> path))
        return false;
    while (words >> n)
        numbers.push_back(n);
    if (!words.eof() || numbers.empty() || numbers.size() % 2)
        return false;
    resw::Writer file;
    std::vector<bool> taken(0x2000);
    for (size_t r = 0; r < numbers.size(); r += 2)
    {
        const unsigned first = numbers[r], count = numbers[r + 1];
        if (first == 0 || count == 0 || first + count > 0x1FFF)
            return false;
        for (unsigned k = 0; k < count; k++)
        {
            if (taken[first + k])
                return false;
            taken[first + k] = true;
            std::string rgb(768, '\0');
            for (int i = 0; i < 256; i++)
                for (int c = 0; c < 3; c++)
                    rgb[3 * i + c] = (char)(i / 4 * (c == (int)(k % 3) ? 4 : 2) / 4);
            file.Add((u16)(first + k), 0, rgb);
        }
    }
    package.Put(path, file.Bytes());
    return true;
}

bool BuildScenes(std::istringstream& words, DemoPackage& package)
{
    std::string path;
    unsigned first = 0, count = 0, frame_id = 0, ticks = 0;
    if (!(words >> path >> first >> count >> frame_id >> ticks) || first == 0 || count == 0 || count > 64 ||
        first + count > 0x1FFF || frame_id == 0 || frame_id > 0x1FFF || ticks == 0 || ticks > 10000)
        return false;
    resw::Writer file;
    std::vector<std::string> frames;
    for (unsigned k = 0; k < count; k++)
    {
        frames.push_back(SceneFrame((int)k));
        char ref[16];
        std::snprintf(ref, sizeof ref, "0x%04X%04X", frame_id, k);
        std::string bytes, error;
        if (!resw::AssembleAnim("anim 1 1 " + std::to_string(frame_id) + "\nframe " + ref + "\nshow " +
                                    std::to_string(k) + "\nwait " + std::to_string(ticks) + "\nend\n",
                                bytes, error))
            return false;
        file.AddCompound((u16)(first + k), 0, {bytes});
    }
    file.AddCompound((u16)frame_id, 2, frames);
    package.Put(path, file.Bytes());
    return true;
}
} // namespace

bool BuildMovies(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string keyword, path;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (keyword == "mov" || keyword == "svga" || keyword == "palettes" || keyword == "scenes")
        {
            const bool ok = keyword == "mov"        ? BuildResourceMovie(words, package, 1)
                            : keyword == "svga"     ? BuildResourceMovie(words, package, 2)
                            : keyword == "palettes" ? BuildPalettes(words, package)
                                                    : BuildScenes(words, package);
            if (!ok)
            {
                error = where + "bad " + keyword + " statement";
                return false;
            }
            continue;
        }
        double seconds = 0, hertz = 0;
        std::string font;
        std::vector<std::string> name;
        if (keyword != "ogv" || !(words >> path >> seconds >> hertz >> font) || seconds <= 0 ||
            seconds > 30 || hertz <= 0 || !ReadQuoted(words, name))
        {
            error = input.path + ":" + std::to_string(number) +
                    ": expected ogv <path> <seconds> <hertz> <font file> \"<name>\"";
            return false;
        }
        const int w = 160, h = 96, frames = (int)(seconds * 10);
        std::ifstream in(font, std::ios::binary);
        std::ostringstream ttf;
        ttf << in.rdbuf();
        // The name's letters (ink 2) over their shadow (1), the rest 0.
        std::string letters, why;
        if (!reswriter::RasterText(ttf.str(), 24, name[0], w, 40, 2, 1, letters, why))
        {
            error = where + font + ": " + why;
            return false;
        }
        const int top = (h - 40) / 2;
        std::vector<ogvw::Picture> pictures;
        for (int f = 0; f < frames; f++)
        {
            ogvw::Picture p{w, h, std::vector<u8>(w * h), std::vector<u8>(w * h / 4),
                            std::vector<u8>(w * h / 4)};
            // The line beneath the name grows from the middle over the
            // first half of the movie.
            const int reach = std::min(w / 2 - 16, (w / 2 - 16) * f * 2 / std::max(1, frames - 1));
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                {
                    u8 luma = (u8)(24 + y / 2);
                    if (y >= top && y < top + 40)
                    {
                        const char c = letters[(size_t)((y - top) * w + x)];
                        luma = c == 2 ? 235 : c == 1 ? 16 : luma;
                    }
                    if ((y == top + 42 || y == top + 43) && std::abs(x - w / 2) <= reach)
                        luma = 200;
                    p.y[y * w + x] = luma;
                }
            for (int i = 0; i < w * h / 4; i++)
            {
                p.cb[i] = (u8)(128 + 24 * std::sin(hertz + f * 0.1));
                p.cr[i] = (u8)(128 + 24 * std::cos(hertz + f * 0.1));
            }
            pictures.push_back(p);
        }
        const int rate = 22050;
        std::vector<float> pcm((size_t)(seconds * rate) * 2);
        for (size_t i = 0; i < pcm.size() / 2; i++)
        {
            const double t = (double)i / rate;
            pcm[2 * i] = pcm[2 * i + 1] =
                (float)(0.25 * std::exp(-1.5 * t) * std::sin(2 * 3.14159265358979 * hertz * t));
        }
        package.Put(path, ogvw::Write(pictures, 10, pcm, rate, 2));
    }
    return true;
}
