// Encoding PNG files through libpng: the one PNG writer, used by the image
// writer (screenshots), the tools that make game data and the tests that
// make image fixtures. It depends on libpng alone, so a tool links it
// without the rest of the engine.
//
// Usage: zulPNGImage image = {width, height, 6, 8, pixels, width * 4u};
//        zulEncodePNG(image, &AppendToString, &out, nullptr);
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulPNGImage
{
    i32 width = 0;
    i32 height = 0;
    // As the format numbers them: 0 grey, 2 RGB, 3 palette, 4 grey and
    // alpha, 6 RGBA; bit depths as the format allows for the type.
    i32 colourType = 6;
    i32 bitDepth = 8;
    // Rows top-down, rowBytes apart, samples packed as the file stores them.
    const u8* pixels = nullptr;
    u64 rowBytes = 0;
    // Colour type 3: paletteCount RGB triples.
    const u8* palette = nullptr;
    i32 paletteCount = 0;
};

// Receives the file's bytes in order; false ends the write with a library
// error ("Write Error").
typedef bool (*zulPNGSink)(void* user, const u8* data, u64 size);
// Receives each message of the library ("libpng error: ...\n"); without one
// the library prints its own.
typedef void (*zulPNGReport)(const char* text);

// False when the library refused the image (the sink may have had part of
// it).
bool zulEncodePNG(const zulPNGImage& image, zulPNGSink sink, void* user, zulPNGReport report);
