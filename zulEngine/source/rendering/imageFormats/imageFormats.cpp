// Helpers shared by the image format readers.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include "zulEngine/source/common/platformApp.h"

// Holds the size limits, the allocation step and the warnings that the readers have in common, and
// tells the writers how wide a pixel is. AllocateImage checks the size before it changes anything,
// then stores size and format ahead of AllocateForReader, which is given no arguments.
bool zulImageFormat::AllocateImage(imagePolicyArgs_s& args, i64 width, i64 height, i32 format)
{
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
    {
        zulPlatform::cApp->Warning("image %s has an unsupported size (%lld x %lld)\n", args.fileName,
                                   (long long)width, (long long)height);
        return false;
    }
    *args.width = (i32)width;
    *args.height = (i32)height;
    *args.format = format;
    args.image->AllocateForReader();
    // On this path the new size and format are already stored, although there is no pixel memory.
    if (!args.image->data)
    {
        zulPlatform::cApp->Warning("image %s: out of memory for %lld x %lld pixels\n", args.fileName,
                                   (long long)width, (long long)height);
        return false;
    }
    return true;
}

// The result is false in every case, so that a reader can warn and fail in one return statement.
bool zulImageFormat::Truncated(const char* fileName, const char* what)
{
    zulPlatform::cApp->Warning("image %s is truncated (%s)\n", fileName, what);
    return false;
}

i32 zulImageFormat::PixelBytes(i32 format)
{
    // Guards the table lookup; an unknown format reports 0, just like a block format.
    if (format < 0 || format >= RPF_COUNT)
        return 0;
    const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[format];
    return info.compressed ? 0 : info.bytesPerBlock;
}
