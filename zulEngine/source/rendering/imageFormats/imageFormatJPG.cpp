// JPEG through libjpeg: RGB files decode to RGBA8; screenshots are written
// at quality 90. Library errors jump back to the reader or writer and are
// printed as warnings.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

#include "zulEngine/source/common/platformApp.h"

using namespace zulImageFormat;

namespace
{
// Decodes JPEG bytes from memory and writes images to an open file, both through libjpeg. Read and
// Write each attach an ErrorManager to their libjpeg object, and its callbacks print messages as
// engine warnings. A fatal error jumps to the setjmp in the function that is running, which
// destroys the libjpeg object and returns. The jump point therefore has to be set before the first
// library call that can fail.
struct ErrorManager
{
    // Must stay the first member: ErrorExit gets only a pointer to this base and casts it back to
    // the whole ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
};

void OutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    zulPlatform::cApp->Warning("%s\n", text);
}

// libjpeg requires that this handler does not return. The message is printed before the jump,
// while the state it is built from is still there.
[[noreturn]] void ErrorExit(j_common_ptr info)
{
    info->err->output_message(info);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// A file that ends early would decode to grey rows: it is refused instead.
void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        ErrorExit(info);
    // Negative levels are warnings about damaged data, and each one is printed. Others are trace
    // messages, shown up to trace_level, which jpeg_std_error sets to 0, so a message of level 1
    // is dropped.
    if (level < 0 || level <= info->err->trace_level)
        info->err->output_message(info);
    if (level < 0)
        ++info->err->num_warnings;
}

void InitErrors(ErrorManager& errors)
{
    // Comes first because it fills in every handler, among them the format_message that
    // OutputMessage calls. The three below then replace its defaults.
    jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = OutputMessage;
    errors.base.emit_message = EmitMessage;
}
} // namespace

zulImagePolicy* zulImagePolicyJPG::Instance()
{
    static zulImagePolicyJPG policy;
    return &policy;
}

// Start-of-image marker followed by a segment of code 0xE0 or higher, such as an application block
// or a comment. A stream that opens with a quantisation table (0xDB) is not recognised.
bool zulImagePolicyJPG::IsType(const u8* data, u64 size)
{
    return size > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] >= 0xE0;
}

bool zulImagePolicyJPG::Read(imagePolicyArgs_s& args, const u8* data, u64 size)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    InitErrors(errors);
    info.err = &errors.base;
    // Volatile: the pointer array lives across the error jump.
    std::vector<JSAMPROW>* volatile rows = nullptr;
    // Reached again after any fatal error. rows is still null if the error came early, and
    // deleting null does nothing. An error during decoding leaves the image allocated and partly
    // filled although Read returns false.
    if (setjmp(errors.jump))
    {
        delete rows;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    // Tested before out_color_space is overwritten: after the header is read it holds the
    // library's default, which is RGB for ordinary YCbCr files too. Grey and CMYK files stop here.
    if (info.out_color_space != JCS_RGB || info.num_components != 3)
    {
        zulPlatform::cApp->Warning("zulImagePolicyJPG::Read: Only RGB JPEG format is supported\n");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The library expands to four bytes itself, alpha 255.
    info.out_color_space = JCS_EXT_RGBA;
    // Refuses large images before jpeg_start_decompress sets up its working buffers. AllocateImage
    // is called only to print its warning.
    if (info.image_width > (JDIMENSION)kMaxImageDimension ||
        info.image_height > (JDIMENSION)kMaxImageDimension)
    {
        AllocateImage(args, info.image_width, info.image_height, RPF_RGBA8);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (!AllocateImage(args, info.output_width, info.output_height, RPF_RGBA8))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    rows = new std::vector<JSAMPROW>(info.output_height);
    const size_t stride = (size_t)info.output_width * 4;
    for (JDIMENSION y = 0; y < info.output_height; ++y)
        (*rows)[y] = *args.data + y * stride;
    // One call may deliver fewer rows than asked for. output_scanline counts those done, so each
    // round goes on with the next row pointer.
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows->data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete rows;
    // The RGBA output already has alpha 255: no opaque pass needed.
    return true;
}

void zulImagePolicyJPG::Write(imagePolicyArgs_s& args, FILE* file)
{
    // Zero for block formats, so they are refused below together with formats of one or two bytes
    // per pixel.
    const i32 bpp = PixelBytes(*args.format);
    if (!file || !*args.data || bpp < 3 || *args.width <= 0 || *args.height <= 0)
        return;
    jpeg_compress_struct info;
    ErrorManager errors;
    InitErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        return;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = (JDIMENSION)*args.width;
    info.image_height = (JDIMENSION)*args.height;
    info.input_components = 3;
    // Has to be set before jpeg_set_defaults, which chooses the file's colour space from it. The
    // quality comes after, since the defaults would replace its tables.
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<u8> row((size_t)*args.width * 3);
    while (info.next_scanline < info.image_height)
    {
        // Rows are repacked to three bytes because JPEG has no alpha: with bpp 4, the pixel at
        // byte 8 of the source goes to byte 6 of the row.
        const u8* src = *args.data + (size_t)info.next_scanline * *args.width * bpp;
        for (i32 x = 0; x < *args.width; ++x)
        {
            row[x * 3 + 0] = src[x * bpp + 0];
            row[x * 3 + 1] = src[x * bpp + 1];
            row[x * 3 + 2] = src[x * bpp + 2];
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}
