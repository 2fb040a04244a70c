// Images drawn by code and stored as PNG. Each line of images.txt names one
// picture of the table below and the package file it becomes.
#include <cstdint>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"
#include "zulEngine/source/rendering/imageFormats/pngEncode.h"

namespace
{
typedef std::vector<std::uint8_t> Rgba; // width x height x 4, rows top-down

bool AppendBytes(void* out, const u8* data, u64 size)
{
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), (size_t)size);
    return true;
}

// 8-bit RGBA through the engine's PNG writer.
bool EncodePng(int width, int height, const Rgba& pixels, std::string& png)
{
    zulPNGImage image;
    image.width = width;
    image.height = height;
    image.pixels = pixels.data();
    image.rowBytes = (u64)width * 4;
    png.clear();
    return zulEncodePNG(image, &AppendBytes, &png, nullptr);
}

// The mouse pointer: a white arrow with a black outline, tip at (0, 0).
Rgba DrawCursor(int size)
{
    Rgba pixels((size_t)size * size * 4, 0);
    const int length = size * 3 / 4;
    for (int y = 0; y < length; ++y)
    {
        const int width = y / 2 + 1;
        for (int x = 0; x < width && x < size; ++x)
        {
            const bool edge = x == 0 || x == width - 1 || y == length - 1;
            std::uint8_t* p = &pixels[((size_t)y * size + x) * 4];
            p[0] = p[1] = p[2] = edge ? 0 : 255;
            p[3] = 255;
        }
    }
    return pixels;
}
} // namespace

bool BuildImages(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind, name;
        int size = 0;
        if (!(words >> kind))
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (!(words >> name >> size) || size < 4 || size > 256)
        {
            error = where + "expected: <picture> <file> <size 4..256>";
            return false;
        }
        if (kind != "cursor")
        {
            error = where + "unknown picture " + kind;
            return false;
        }
        std::string png;
        if (!EncodePng(size, size, DrawCursor(size), png))
        {
            error = where + "cannot be compressed";
            return false;
        }
        package.Put(name, png);
    }
    return true;
}
