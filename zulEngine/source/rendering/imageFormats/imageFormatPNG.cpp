// PNG through libpng. Every colour type but palette decodes to RGBA8: grey
// is widened to RGB, 16-bit samples are cut to 8, missing alpha is 255.
// Reading stops with a library error at the end of the file's bytes.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/imageFormats/pngEncode.h"

using namespace zulImageFormat;

namespace
{
// Decodes PNG bytes from memory into RGBA8, and passes RGB8 or RGBA8 images to zulEncodePNG for
// writing. While reading, libpng fetches its input through ReadBytes, which moves a cursor over
// the caller's buffer. An error goes to ReadError, which prints it and jumps back into Read, where
// the row pointers and the libpng structures are freed. The conversions must be requested between
// png_read_info and png_read_update_info, because the second call fixes the row layout that the
// image memory has to match.
struct MemoryReader
{
    const u8* data;
    u64 size;
    u64 offset;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap, while offset + count could.
    // png_error does not return, so the copy runs only when the bytes are there.
    if (count > reader->size - reader->offset)
        png_error(png, "read past the end of the file");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// libpng expects its error handler not to return, hence the jump.
void ReadError(png_structp png, png_const_charp message)
{
    zulPlatform::cApp->Warning("libpng error: %s\n", message);
    png_longjmp(png, 1);
}

void ReadWarning(png_structp, png_const_charp message)
{
    zulPlatform::cApp->Warning("libpng warning: %s\n", message);
}

// A short write counts as failure, which the encoder turns into a libpng error.
bool WriteToFile(void* file, const u8* data, u64 size)
{
    return std::fwrite(data, 1, (size_t)size, static_cast<FILE*>(file)) == size;
}

void ReportWarning(const char* text)
{
    zulPlatform::cApp->Warning("%s", text);
}
} // namespace

zulImagePolicy* zulImagePolicyPNG::Instance()
{
    static zulImagePolicyPNG policy;
    return &policy;
}

// png_sig_cmp gives 0 for a match. The eight bytes are only looked at: Read starts again from
// offset 0 and libpng checks them once more.
bool zulImagePolicyPNG::IsType(const u8* data, u64 size)
{
    return size > 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

bool zulImagePolicyPNG::Read(imagePolicyArgs_s& args, const u8* data, u64 size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReadError, ReadWarning);
    if (!png)
    {
        zulPlatform::cApp->Warning("Failed to create png read struct");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        zulPlatform::cApp->Warning("Failed to create png info struct");
        return false;
    }
    MemoryReader reader{data, size, 0};
    // Volatile: the pointer array lives across the error jump.
    std::vector<png_bytep>* volatile rows = nullptr;
    // Any later libpng error lands here, also the one raised by Read itself for an unexpected row
    // size.
    if (setjmp(png_jmpbuf(png)))
    {
        delete rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    // Makes libpng refuse larger sizes while it reads the header, before any pixel memory is
    // requested.
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        zulPlatform::cApp->Warning("Paletted PNGs is not yet supported");
        return false;
    }
    // The steps from here on add up to four bytes per pixel. For 16-bit grey with alpha, 4 bytes
    // shrink to 2 here, and widening grey to RGB then makes 4.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // The fourth byte must have exactly one source: the file's alpha channel, its tRNS chunk, or
    // this filler of 255. Adding the filler as well as tRNS alpha would upset the row size checked
    // below.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all passes of an interlaced file over the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The row pointers are spaced width * 4 apart, so a longer row would run into the next one
    // and, at the end, past the image.
    if (png_get_rowbytes(png, info) != (png_size_t)width * 4)
        png_error(png, "unexpected row size after conversion");
    if (!AllocateImage(args, width, height, RPF_RGBA8))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows = new std::vector<png_bytep>(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = *args.data + (size_t)y * width * 4;
    png_read_image(png, rows->data());
    // Reads the chunks after the pixels, so a file cut off there fails even though all its rows
    // were decoded.
    png_read_end(png, nullptr);
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void zulImagePolicyPNG::Write(imagePolicyArgs_s& args, FILE* file)
{
    const i32 format = *args.format;
    if (format != RPF_RGB8 && format != RPF_RGBA8)
    {
        zulPlatform::cApp->Warning(
            "zulImagePolicyPNG::Write: Only RGB and RGBA pixel formats are supported\n");
        return;
    }
    if (!file || !*args.data || *args.width <= 0 || *args.height <= 0)
        return;
    // Errors are printed like the reader's and end the write.
    const i32 bpp = format == RPF_RGBA8 ? 4 : 3;
    zulPNGImage image;
    image.width = *args.width;
    image.height = *args.height;
    image.colourType = format == RPF_RGBA8 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    image.pixels = *args.data;
    // Rows lie next to each other without padding: 5 pixels of RGB8 give 15 bytes.
    image.rowBytes = (u64)*args.width * bpp;
    // file travels through the encoder as the user pointer and comes back as the first argument of
    // WriteToFile.
    zulEncodePNG(image, &WriteToFile, file, &ReportWarning);
}
