// Draws the program icon and writes it as a Windows .ico file: 16, 32 and 48
// pixel images, 32-bit with alpha. The picture is a dark disc with a bright
// ring and a vertical bar, simple shapes that read at every size.
//
// Usage: icongen <out.ico>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
void Put16(std::string& s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}
void Put32(std::string& s, unsigned v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// One image as a DIB: header, BGRA rows bottom-up, then the 1-bit AND mask.
std::string DrawImage(int n)
{
    std::string s;
    Put32(s, 40);
    Put32(s, (unsigned)n);
    Put32(s, (unsigned)(2 * n)); // colour rows and mask rows
    Put16(s, 1);
    Put16(s, 32);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    const double c = (n - 1) / 2.0, r = n / 2.0 - 0.5;
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x)
        {
            const double d = std::hypot(x - c, y - c) / r;
            unsigned b = 0, g = 0, red = 0, a = 0;
            if (d <= 1.0)
            {
                a = 255;
                const bool ring = d > 0.72 && d < 0.9;
                const bool bar = std::fabs(x - c) < n / 10.0 && d < 0.6;
                if (ring || bar)
                {
                    red = 120;
                    g = 220;
                    b = 255;
                }
                else
                {
                    red = 20;
                    g = 28 + (unsigned)(40 * (1.0 - d));
                    b = 48 + (unsigned)(60 * (1.0 - d));
                }
            }
            s += (char)b;
            s += (char)g;
            s += (char)red;
            s += (char)a;
        }
    // The mask is unused with alpha; rows are padded to 32 bits.
    const int maskRow = ((n + 31) / 32) * 4;
    s.append((size_t)(maskRow * n), '\0');
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: icongen <out.ico>\n");
        return 2;
    }
    const int sizes[] = {16, 32, 48};
    const int count = (int)(sizeof(sizes) / sizeof(sizes[0]));
    std::vector<std::string> images;
    for (int n : sizes)
        images.push_back(DrawImage(n));
    std::string out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, (unsigned)count);
    unsigned offset = 6 + 16 * (unsigned)count;
    for (int i = 0; i < count; ++i)
    {
        out += (char)sizes[i];
        out += (char)sizes[i];
        out += (char)0; // no palette
        out += (char)0;
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, (unsigned)images[(size_t)i].size());
        Put32(out, offset);
        offset += (unsigned)images[(size_t)i].size();
    }
    for (const std::string& image : images)
        out += image;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f)
    {
        std::fprintf(stderr, "icongen: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok)
    {
        std::fprintf(stderr, "icongen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
