// Uncompressed Truevision images: colour-mapped 8-bit with 24- or 32-bit
// map entries, and 24- or 32-bit true colour. Rows are stored bottom first.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include <vector>

#include "zulEngine/source/common/platformApp.h"

using namespace zulImageFormat;

// Reads uncompressed true-colour and colour-mapped images into top-down RGBA8, and writes images
// as 32-bit true colour. IsType also accepts the grey and run-length types, so that Read can name
// the reason when it refuses them. Read fetches header bytes without a size test, which makes a
// positive answer from IsType its precondition. Both directions turn the row order round and swap
// red and blue.
zulImagePolicy* zulImagePolicyTGA::Instance()
{
    static zulImagePolicyTGA policy;
    return &policy;
}

bool zulImagePolicyTGA::IsType(const u8* data, u64 size)
{
    if (size < 20)
        return false;
    const u8 mapType = data[1];
    const u8 type = data[2];
    const u8 depth = data[16];
    const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    // The format has no magic number at its start, so a plausible map flag, image type and depth
    // are all there is to test. Other data may happen to pass.
    return mapType <= 1 && typeOk && (depth == 8 || depth == 24 || depth == 32);
}

bool zulImagePolicyTGA::Read(imagePolicyArgs_s& args, const u8* data, u64 size)
{
    const char* name = args.fileName;
    const u8 type = data[2];
    const u8 depth = data[16];
    // The image types the header may name that this reader does not decode.
    static const struct
    {
        u8 type;
        const char* what;
    } kUnsupported[] = {
        {3, "grayscale images"}, {9, "RLE indexed images"}, {10, "RLE images"}, {11, "RLE grayscale images"}};
    for (const auto& u : kUnsupported)
        if (type == u.type)
        {
            zulPlatform::cApp->Warning("%s is not supported for %s", u.what, name);
            return false;
        }

    // Byte 0 is the length of an identification field between the 18-byte header and the rest: a
    // length of 10 moves the offset to 28.
    u64 offset = 18 + (u64)data[0];
    const u64 w = ReadU16(data + 12);
    const u64 h = ReadU16(data + 14);
    const u8* map = nullptr;
    u64 mapLength = 0;
    u64 mapEntryBytes = 0;
    if (type == 1)
    {
        if (depth != 8)
        {
            if (depth == 24)
                zulPlatform::cApp->Warning("24 bits (indexed) is not supported for %s", name);
            else if (depth == 32)
                zulPlatform::cApp->Warning("32 bits (indexed) is not supported for %s", name);
            else
                zulPlatform::cApp->Warning("unknown pixel bit for %s", name);
            return false;
        }
        const u8 entryBits = data[7];
        if (entryBits != 24 && entryBits != 32)
        {
            zulPlatform::cApp->Warning("%i-bit color map not supported for %s", (int)entryBits, name);
            return false;
        }
        mapLength = ReadU16(data + 5);
        mapEntryBytes = entryBits / 8;
        map = data + offset;
        // The map lies before the pixels: 256 entries of 24 bits take 768 bytes, so without an
        // identification field the pixels start at 786. Because offset now includes the map, the
        // size test below covers the map as well.
        offset += mapLength * mapEntryBytes;
    }
    else if (depth != 24 && depth != 32)
    {
        zulPlatform::cApp->Warning("unknown pixel bit for %s", name);
        return false;
    }
    const u64 pixelBytes = depth / 8;
    // Sizes of zero go to AllocateImage for its warning and its false result.
    if (w == 0 || h == 0)
        return AllocateImage(args, (i64)w, (i64)h, RPF_RGBA8);
    // Testing offset first keeps the subtraction from wrapping. The product of two 16-bit sizes
    // and at most 4 bytes fits easily into u64.
    if (offset > size || w * h * pixelBytes > size - offset)
        return Truncated(name, "pixel data");
    if (!AllocateImage(args, (i64)w, (i64)h, RPF_RGBA8))
        return false;

    const u8* src = data + offset;
    u8* out = *args.data;
    for (u64 row = 0; row < h; ++row)
    {
        // The first stored row is the bottom one: with h = 4 it goes to output row 3.
        u8* dst = out + (h - 1 - row) * w * 4;
        for (u64 x = 0; x < w; ++x, src += pixelBytes, dst += 4)
        {
            const u8* p = src;
            u64 bytes = pixelBytes;
            if (map)
            {
                // The size test proves only that the map itself is present, so each index is
                // checked against its length. This check comes after the allocation, so a refusal
                // here leaves the image partly filled.
                if (*src >= mapLength)
                {
                    zulPlatform::cApp->Warning("colour index %i outside the %i-entry map for %s", (int)*src,
                                               (int)mapLength, name);
                    return false;
                }
                p = map + *src * mapEntryBytes;
                // For mapped images the alpha decision below depends on the size of the map entry,
                // not on the one-byte index.
                bytes = mapEntryBytes;
            }
            dst[0] = p[2];
            dst[1] = p[1];
            dst[2] = p[0];
            dst[3] = bytes == 4 ? p[3] : 255;
        }
    }
    return true;
}

void zulImagePolicyTGA::Write(imagePolicyArgs_s& args, FILE* file)
{
    const i32 bpp = PixelBytes(*args.format);
    const i32 w = *args.width;
    const i32 h = *args.height;
    // The header has 16 bits for each size, so larger images are refused before anything reaches
    // the file.
    if (!file || !*args.data || bpp == 0 || w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return;
    u8 header[18] = {};
    header[2] = 2;
    // Sizes are stored low byte first: 640 becomes 128 and 2, since 2 * 256 + 128 = 640.
    header[12] = u8(w);
    header[13] = u8(w >> 8);
    header[14] = u8(h);
    header[15] = u8(h >> 8);
    header[16] = 32;
    // Declares 8 alpha bits per pixel. The origin bits stay zero, which means bottom-left and fits
    // the row order below.
    header[17] = 8;
    std::fwrite(header, 1, sizeof(header), file);
    std::vector<u8> row((size_t)w * 4);
    for (i32 y = h - 1; y >= 0; --y)
    {
        const u8* src = *args.data + (size_t)y * w * bpp;
        for (i32 x = 0; x < w; ++x, src += bpp)
        {
            u8 rgba[4] = {0, 0, 0, 0};
            // The limit of 4 keeps the copy inside rgba when a format has more bytes per pixel.
            for (i32 c = 0; c < bpp && c < 4; ++c)
                rgba[c] = src[c];
            row[x * 4 + 0] = rgba[2];
            row[x * 4 + 1] = rgba[1];
            row[x * 4 + 2] = rgba[0];
            row[x * 4 + 3] = rgba[3];
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
}
