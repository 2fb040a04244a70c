// Windows bitmaps with an information header of 40 bytes or more (the later
// 108- and 124-byte headers begin alike): 8 (palette), 16 (5-5-5), 24 and 32
// bits per pixel, uncompressed. The palette follows the header; the pixels
// start where the file header says.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include "zulEngine/source/common/platformApp.h"

#include <algorithm>

using namespace zulImageFormat;

// Turns uncompressed bitmap bytes held in memory into a top-down RGBA8 image. Read checks the
// header, the palette and the extent of the pixel rows in that order and allocates only when all
// have passed, so a file refused by these checks leaves the image untouched. The loop over the
// rows then has no bounds checks of its own except for palette indices; it relies on the size test
// made before the allocation.
zulImagePolicy* zulImagePolicyBMP::Instance()
{
    static zulImagePolicyBMP policy;
    return &policy;
}

bool zulImagePolicyBMP::IsType(const u8* data, u64 size)
{
    return size > 2 && data[0] == 'B' && data[1] == 'M';
}

bool zulImagePolicyBMP::Read(imagePolicyArgs_s& args, const u8* data, u64 size)
{
    const char* name = args.fileName;
    // 14 bytes of file header plus 40 of information header. The last field read below ends at
    // byte 50, so this one test covers every header access.
    if (size < 54)
        return Truncated(name, "header");
    // Older headers of 12 bytes have another layout; larger ones add fields
    // after the first 40 bytes, which are all that is read here.
    const u64 headerSize = ReadU32(data + 14);
    if (headerSize < 40)
    {
        zulPlatform::cApp->Warning("bitmap (%s) has a %u-byte header, at least 40 are needed\n", name,
                                   (unsigned)headerSize);
        return false;
    }
    const u64 paletteOffset = 14 + headerSize;
    const u64 pixelOffset = ReadU32(data + 10);
    // With pixelOffset at or after paletteOffset, the subtraction that sizes the palette further
    // down cannot wrap.
    if (paletteOffset > size || pixelOffset < paletteOffset || pixelOffset > size)
    {
        zulPlatform::cApp->Warning("bitmap (%s) has its header or pixels outside the file\n", name);
        return false;
    }
    // Both sizes are stored signed. The cast to i32 brings the sign back (0xFFFFFFFE becomes -2),
    // and the i64 leaves room to negate even the lowest i32.
    const i64 width = (i32)ReadU32(data + 18);
    const i64 height = (i32)ReadU32(data + 22);
    const u32 bits = ReadU16(data + 28);
    const u32 compression = ReadU32(data + 30);
    const u32 coloursUsed = ReadU32(data + 46);
    if (compression != 0)
    {
        zulPlatform::cApp->Warning("compression not supported for bitmap (%s)\n", name);
        return false;
    }
    if (bits < 8)
    {
        zulPlatform::cApp->Warning("monochrome and 4-bit pixels not supported for bitmap (%s)\n", name);
        return false;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        zulPlatform::cApp->Warning("bitmap (%s) has unknown pixel format (%i)\n", name, (int)bits);
        return false;
    }

    u64 paletteEntries = 0;
    if (bits == 8)
    {
        // A count of zero stands for the full 256 entries.
        paletteEntries = coloursUsed ? coloursUsed : 256;
        if (paletteEntries > 256)
        {
            zulPlatform::cApp->Warning("bitmap (%s) has %u palette entries, at most 256 are possible\n", name,
                                       coloursUsed);
            return false;
        }
        // Entries the file has no room for before the pixels stay black.
        paletteEntries = std::min<u64>(paletteEntries, (pixelOffset - paletteOffset) / 4);
    }
    const u64 w = (u64)(width < 0 ? -width : width);
    const u64 h = (u64)(height < 0 ? -height : height);
    // AllocateImage refuses these same sizes, so it is called here for its warning and its false
    // result. Returning now keeps w and h bounded before the products below.
    if (w == 0 || h == 0 || w > (u64)kMaxImageDimension || h > (u64)kMaxImageDimension)
        return AllocateImage(args, (i64)w, (i64)h, RPF_RGBA8);
    const u64 bytesPerPixel = bits / 8;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
    // & ~3 gives a stride of 16.
    const u64 stride = (w * bytesPerPixel + 3) & ~u64(3);
    // The padding of the last row counts too, so a file that leaves it out is refused.
    if (pixelOffset + stride * h > size)
        return Truncated(name, "pixel rows");
    if (!AllocateImage(args, (i64)w, (i64)h, RPF_RGBA8))
        return false;

    const u8* palette = data + paletteOffset;
    // A negative height stores the top row first.
    const bool topDown = height < 0;
    u8* out = *args.data;
    for (u64 row = 0; row < h; ++row)
    {
        const u8* src = data + pixelOffset + row * stride;
        // Bottom-up files fill the output from its last row: with h = 3, stored row 0 goes to
        // output row 2.
        u8* dst = out + (topDown ? row : h - 1 - row) * w * 4;
        for (u64 x = 0; x < w; ++x, dst += 4)
        {
            switch (bits)
            {
                case 8:
                {
                    const u64 index = src[x];
                    // Indices past the entries really present give opaque black instead of reading
                    // pixel bytes as colours.
                    if (index >= paletteEntries)
                    {
                        dst[0] = dst[1] = dst[2] = 0;
                    }
                    else
                    {
                        // Entries are four bytes in the order blue, green, red and one unused
                        // byte.
                        const u8* e = palette + index * 4;
                        dst[0] = e[2];
                        dst[1] = e[1];
                        dst[2] = e[0];
                    }
                    dst[3] = 255;
                    break;
                }
                case 16:
                {
                    const u32 v = ReadU16(src + x * 2);
                    // Each 5-bit channel moves to the top of its byte, so a full 31 becomes 248
                    // and not 255.
                    dst[0] = u8(((v >> 10) & 31) << 3);
                    dst[1] = u8(((v >> 5) & 31) << 3);
                    dst[2] = u8((v & 31) << 3);
                    dst[3] = 255;
                    break;
                }
                case 24:
                    dst[0] = src[x * 3 + 2];
                    dst[1] = src[x * 3 + 1];
                    dst[2] = src[x * 3];
                    dst[3] = 255;
                    break;
                // Only 32 bits get here, because other depths were refused above. The fourth byte
                // is kept as alpha just as stored.
                default:
                    dst[0] = src[x * 4 + 2];
                    dst[1] = src[x * 4 + 1];
                    dst[2] = src[x * 4];
                    dst[3] = src[x * 4 + 3];
                    break;
            }
        }
    }
    return true;
}
