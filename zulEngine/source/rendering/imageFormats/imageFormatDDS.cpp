// DirectDraw surfaces: DXT1/3/5 block data and uncompressed RGB(A), first
// mip level only; cube maps, volumes, palettes, luminance and bump maps are
// refused.
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"

#include <cstring>

#include "zulEngine/source/common/platformApp.h"

using namespace zulImageFormat;

namespace
{
// Offsets inside the header that follows the "DDS " magic.
enum : u32
{
    kHeaderSize = 0,
    kHeight = 8,
    kWidth = 12,
    kMipCount = 24,
    kPfFlags = 76,
    kFourCC = 80,
    kRgbBits = 84,
    kMaskR = 88,
    kMaskG = 92,
    kMaskB = 96,
    kMaskA = 100,
    kCaps2 = 108,
};

// Puts the first character in the lowest byte, which matches how ReadU32 loads the code from the
// file: "DXT1" becomes 0x31545844.
u32 FourCC(const char* s)
{
    return u32(u8(s[0])) | (u32(u8(s[1])) << 8) | (u32(u8(s[2])) << 16) | (u32(u8(s[3])) << 24);
}

// Byte index of a whole-byte mask within a pixel of the given bytes, or -1.
int MaskByte(u32 mask, u32 pixelBytes)
{
    for (u32 i = 0; i < pixelBytes; ++i)
    {
        // 0x00FF0000 matches at i = 2, so the channel is byte 2 of the pixel. A mask that is not
        // exactly one full byte, such as 0xF800, matches nothing. Callers pass 3 or 4 bytes, which
        // keeps the shift below 32.
        if (mask == (0xFFu << (i * 8)))
            return (int)i;
    }
    return -1;
}
} // namespace

zulImagePolicy* zulImagePolicyDDS::Instance()
{
    static zulImagePolicyDDS policy;
    return &policy;
}

// 128 bytes are the magic and a 124-byte header. Read fetches its header fields without a size
// test of its own, so it must only be given data accepted here.
bool zulImagePolicyDDS::IsType(const u8* data, u64 size)
{
    return size >= 128 && std::memcmp(data, "DDS ", 4) == 0;
}

// Picks the format and turns away what it cannot handle first, then works out how many bytes the
// first level needs, and allocates only when the file holds them. Block data is copied as it is;
// uncompressed pixels are reordered one by one into RGBA8.
bool zulImagePolicyDDS::Read(imagePolicyArgs_s& args, const u8* data, u64 size)
{
    const char* name = args.fileName;
    const u8* hdr = data + 4;
    const u32 flags = ReadU32(hdr + kPfFlags);
    i32 format = RPF_RGBA8;
    if (flags & 4)
    {
        const u32 code = ReadU32(hdr + kFourCC);
        if (code == FourCC("DXT1"))
            format = RPF_DXT1;
        else if (code == FourCC("DXT3"))
            format = RPF_DXT3;
        else if (code == FourCC("DXT5"))
            format = RPF_DXT5;
        else
        {
            zulPlatform::cApp->Warning(
                "zulImagePolicyDDS::Read: Unsupported format (pHeader->ddspf.fourCC=%i)\n", (int)code);
            return false;
        }
    }
    const u32 caps2 = ReadU32(hdr + kCaps2);
    // More than one level is no reason to refuse: the largest level comes first in the file, so
    // the rest is simply left unread.
    if (ReadU32(hdr + kMipCount) > 1)
        zulPlatform::cApp->Warning("zulImagePolicyDDS::Read: Mip maps are not yet supported. Only the first "
                                   "mip will be read (file=%s)\n",
                                   name);
    if (caps2 & 0x200)
    {
        zulPlatform::cApp->Warning("zulImagePolicyDDS::Read: Cubemaps are not yet supported (file=%s)\n",
                                   name);
        return false;
    }
    if (caps2 & 0x200000)
    {
        zulPlatform::cApp->Warning("zulImagePolicyDDS::Read: Volumes are not yet supported (file=%s)\n",
                                   name);
        return false;
    }
    // The whole flag word is compared, not single bits, so only these exact values are refused
    // here.
    switch (flags)
    {
        case 0x20:
            zulPlatform::cApp->Warning(
                "zulImagePolicyDDS::Read: Pal8 format is not yet supported (file=%s)\n", name);
            return false;
        case 0x20000:
        case 0x20001:
            zulPlatform::cApp->Warning(
                "zulImagePolicyDDS::Read: Luminance format is not yet supported (file=%s)\n", name);
            return false;
        case 0x80000:
            zulPlatform::cApp->Warning(
                "zulImagePolicyDDS::Read: BumpUDV format is not yet supported (file=%s)\n", name);
            return false;
        default:
            break;
    }

    // The header states its own length, so a value of 124 puts the pixels at 4 + 124 = 128.
    const u64 dataOffset = 4 + (u64)ReadU32(hdr + kHeaderSize);
    // The u32 is widened without a sign, so 0x80000000 counts as a huge size and not a negative
    // one.
    const i64 width = ReadU32(hdr + kWidth);
    const i64 height = ReadU32(hdr + kHeight);
    // Called for its warning: AllocateImage fails for these sizes. It also keeps them away from
    // ComputeSize, which takes i32.
    if (width > kMaxImageDimension || height > kMaxImageDimension || width <= 0 || height <= 0)
        return AllocateImage(args, width, height, format);

    const u32 bits = ReadU32(hdr + kRgbBits);
    // 0x41 is read as colour with alpha, 0x40 as colour alone.
    const bool uncompressed = !(flags & 4) && (flags == 0x41 || flags == 0x40);
    const u64 pixelBytes = uncompressed ? bits / 8 : 0;
    int byteR = 0, byteG = 1, byteB = 2, byteA = -1;
    if (uncompressed)
    {
        if (bits != 24 && bits != 32)
        {
            zulPlatform::cApp->Warning("zulImagePolicyDDS::Read: %u-bit RGB is not supported (file=%s)\n",
                                       bits, name);
            return false;
        }
        // Masks become byte positions: red 0x00FF0000, green 0x0000FF00 and blue 0x000000FF give
        // 2, 1 and 0, so src[2] ends up in out[0].
        byteR = MaskByte(ReadU32(hdr + kMaskR), (u32)pixelBytes);
        byteG = MaskByte(ReadU32(hdr + kMaskG), (u32)pixelBytes);
        byteB = MaskByte(ReadU32(hdr + kMaskB), (u32)pixelBytes);
        // The alpha mask is looked at only when the flags announce alpha. Otherwise byteA stays -1
        // and the pixels become opaque.
        byteA = flags == 0x41 ? MaskByte(ReadU32(hdr + kMaskA), (u32)pixelBytes) : -1;
        if (byteR < 0 || byteG < 0 || byteB < 0 || (flags == 0x41 && byteA < 0))
        {
            zulPlatform::cApp->Warning("zulImagePolicyDDS::Read: RGB channel masks not supported (file=%s)\n",
                                       name);
            return false;
        }
    }
    const u64 need = uncompressed ? (u64)width * (u64)height * pixelBytes
                                  : zulImage::ComputeSize((i32)width, (i32)height, format);
    // The offset is tested first so that size - dataOffset cannot wrap.
    if (dataOffset > size || need > size - dataOffset)
        return Truncated(name, "first mip level");
    if (!AllocateImage(args, width, height, format))
        return false;

    const u8* src = data + dataOffset;
    u8* out = *args.data;
    if (!uncompressed)
    {
        std::memcpy(out, src, (size_t)args.image->size);
        return true;
    }
    const u64 count = (u64)width * (u64)height;
    // Rows are taken as packed, with no padding between them, and in file order: a 2 x 2 image of
    // 24 bits uses 12 bytes in a row.
    for (u64 i = 0; i < count; ++i, src += pixelBytes, out += 4)
    {
        out[0] = src[byteR];
        out[1] = src[byteG];
        out[2] = src[byteB];
        out[3] = byteA >= 0 ? src[byteA] : 255;
    }
    return true;
}
