// Images drawn by code and stored as PNG. Each line of images.txt names one
// picture of the table below and the package file it becomes.
#include <cstdint>
#include <sstream>
#include <vector>

#include <zlib.h>

#include "tools/demodata/demoPackage.h"

namespace
{
typedef std::vector<std::uint8_t> Rgba; // width x height x 4, rows top-down

void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((v >> shift) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data)
{
    Put32(png, (std::uint32_t)data.size());
    std::string body(type, 4);
    body += data;
    png += body;
    Put32(png, (std::uint32_t)crc32(0, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size()));
}

bool EncodePng(int width, int height, const Rgba& pixels, std::string& png)
{
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        raw += '\0'; // no filter
        raw.append(reinterpret_cast<const char*>(&pixels[(size_t)y * width * 4]), (size_t)width * 4);
    }
    uLongf packedSize = compressBound((uLong)raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), (uLong)raw.size(), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    png.assign("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, (std::uint32_t)width);
    Put32(header, (std::uint32_t)height);
    header += "\x08\x06\x00\x00\x00"; // 8-bit RGBA, no interlace
    header.resize(13);
    header[8] = 8;
    header[9] = 6;
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", std::string());
    return true;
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
