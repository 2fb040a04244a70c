// The PNG encoder: libpng writing rows to a caller's sink.
#include "zulEngine/source/rendering/imageFormats/pngEncode.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

namespace
{
// Encodes one image as a PNG without interlacing and hands the bytes to the caller's sink as
// libpng produces them. One Output object carries the sink, its user pointer and the report
// function, and serves libpng as both its I/O pointer and its error pointer. A sink that returns
// false raises a libpng error, which jumps back into zulEncodePNG to free the structures and
// return false. By then the sink may already have received part of the file.
struct Output
{
    zulPNGSink sink;
    void* user;
    zulPNGReport report;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t size)
{
    const Output* out = static_cast<const Output*>(png_get_io_ptr(png));
    if (!out->sink(out->user, data, (u64)size))
        png_error(png, "Write Error");
}

// The sink has nothing to flush (libpng's own flush assumes a FILE).
void Flush(png_structp) {}

void Report(png_structp png, const char* kind, png_const_charp message)
{
    // Messages that do not fit are cut off, and snprintf still ends the text with a zero.
    char text[512];
    std::snprintf(text, sizeof text, "libpng %s: %s\n", kind, message);
    static_cast<const Output*>(png_get_error_ptr(png))->report(text);
}

void OnError(png_structp png, png_const_charp message)
{
    Report(png, "error", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message)
{
    Report(png, "warning", message);
}
} // namespace

bool zulEncodePNG(const zulPNGImage& image, zulPNGSink sink, void* user, zulPNGReport report)
{
    Output out = {sink, user, report};
    // Made before the jump point: a jump back must not skip its destructor.
    std::vector<png_color> palette;
    if (image.colourType == PNG_COLOR_TYPE_PALETTE)
        for (i32 i = 0; i < image.paletteCount; ++i)
            palette.push_back(
                png_color{image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]});
    // Without a report function the handlers stay null and libpng uses its own, which also jump
    // back on an error. Report is therefore never reached with a null function.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, report ? &out : nullptr,
                                              report ? OnError : nullptr, report ? OnWarning : nullptr);
    if (!png)
    {
        if (report)
            report("Failed creating png_ptr");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        if (report)
            report("Failed creating PNG info_ptr");
        return false;
    }
    // Set only once both structures exist, so the clean-up can destroy the two together.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, image.bitDepth,
                 image.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be in place before png_write_info, which writes the chunks that precede
    // the pixels.
    if (image.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    png_write_info(png, info);
    // Rows are found through rowBytes and not the width, so the source may have padding between
    // them.
    for (i32 y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels + (size_t)y * image.rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
