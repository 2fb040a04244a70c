// Writers of the image files the image tests read: bitmaps, Truevision and
// DirectDraw files byte by byte, PNG and JPEG through libpng and libjpeg
// (grey, paletted and 16-bit variants included), and a package file system
// that serves them from memory.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zulEngine/source/core/zpf.h"

namespace imagetest
{
typedef std::vector<std::uint8_t> Bytes;

// RGBA pixels, top row first.
struct Pixels
{
    int width = 0;
    int height = 0;
    Bytes rgba;
    const std::uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

// A deterministic pattern with every channel varying.
Pixels Pattern(int width, int height, bool withAlpha);

// bits 8 (palette of the distinct colours, colours-used 0 when fullPalette),
// 16, 24 or 32; bottom-up unless topDown. The information header has
// headerSize bytes (40, or 108 and 124 as newer writers make them, the
// bytes after the first 40 zero); gap bytes lie between palette and pixels.
std::string WriteBMP(const Pixels& image, int bits, bool fullPalette = false, bool topDown = false,
                     int headerSize = 40, int gap = 0);
// type 1 (8-bit indices into a mapBits colour map) or 2 (depth 24 or 32).
std::string WriteTGA(const Pixels& image, int type, int depth, int mapBits = 24);
// fourCC "DXT1"/"DXT3"/"DXT5" with block bytes of the right size, or ""
// for 32-bit RGBA with masks (flags 0x41); mips and caps2 as given.
std::string WriteDDS(int width, int height, const char* fourCC, const Bytes& payload, unsigned mipCount = 1,
                     unsigned caps2 = 0, unsigned flags = 0);
// colour type 0, 2, 3, 4 or 6 at bit depth 8 or 16 (grey also 1, 2, 4).
std::string WritePNG(const Pixels& image, int colourType, int bitDepth);
// RGB or greyscale at the given quality.
std::string WriteJPEG(const Pixels& image, bool grey, int quality = 95);

// A package file system over a name -> bytes map (names as given).
class MemoryPak : public zulPakFileLocal
{
public:
    std::map<std::string, std::string> files;

    i64 ReadFile(const char* name, void** data, zulMemoryTag& tag) override;
    bool FileExists(const char* name) override { return files.count(name) != 0; }
};
} // namespace imagetest
