// zulImage: allocation, the placeholder, loading by extension, the policy
// registry and the texture manager's loader.
#include "zulEngine/source/rendering/image.h"

#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/filePath.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/imageFormats/imageFormats.h"
#include "zulEngine/source/rendering/textureManager.h"

namespace
{
// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
u64 RoundUp16(u64 n)
{
    return (n + 15) & ~u64(15);
}

// A request for 0 bytes still takes a 16-byte block. The memory comes from calloc, so it must be
// released with free.
void* AllocZeroed(u64 bytes)
{
    const u64 rounded = RoundUp16(bytes ? bytes : 1);
    return std::calloc((size_t)rounded, 1);
}
} // namespace

// Makes a deep copy, so both images can free their own buffers. The name is not copied. If the
// pixel allocation fails, the copy keeps its dimensions but has null data and size 0, so test data
// before using it.
zulImage::zulImage(const zulImage& other) : width(other.width), height(other.height), format(other.format)
{
    if (other.data)
    {
        size = other.size;
        data = static_cast<u8*>(AllocZeroed(size));
        if (data)
            std::memcpy(data, other.data, (size_t)size);
        else
            size = 0;
    }
    if (other.extraWords && other.extraWordCount)
    {
        extraWords = static_cast<u32*>(AllocZeroed(other.extraWordCount * 4));
        if (extraWords)
        {
            std::memcpy(extraWords, other.extraWords, (size_t)other.extraWordCount * 4);
            extraWordCount = other.extraWordCount;
        }
    }
}

u64 zulImage::ComputeSize(i32 w, i32 h, i32 fmt)
{
    if (w <= 0 || h <= 0 || fmt < 0 || fmt >= RPF_COUNT)
        return 0;
    const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[fmt];
    const u64 bw = info.blockWidth > 0 ? (u64)info.blockWidth : 1;
    const u64 bh = info.blockHeight > 0 ? (u64)info.blockHeight : 1;
    // Partial blocks count as whole ones. A 10 x 6 image with 4 x 4 blocks of 8 bytes has 3
    // columns and 2 rows, which is 48 bytes; with 1 x 1 blocks of 4 bytes it takes 240. The
    // arithmetic is 64-bit, so 16384 x 16384 x 4 does not overflow.
    const u64 cols = w < 2 ? 1 : ((u64)w + bw - 1) / bw;
    const u64 rows = h < 2 ? 1 : ((u64)h + bh - 1) / bh;
    return cols * rows * (u64)info.bytesPerBlock;
}

namespace
{
void* AllocUninitialised(u64 bytes)
{
    return std::malloc((size_t)RoundUp16(bytes));
}

// The image's buffer, freed and taken again by alloc for the size its width,
// height and format give; size 0 when there is none.
void Reallocate(zulImage& image, void* (*alloc)(u64))
{
    // The old pixels go first, even when the new size turns out to be 0 or the allocation fails.
    // The buffer must therefore come from the malloc family.
    std::free(image.data);
    image.data = nullptr;
    image.size = zulImage::ComputeSize(image.width, image.height, image.format);
    if (image.size == 0)
        return;
    image.data = static_cast<u8*>(alloc(image.size));
    if (!image.data)
        image.size = 0;
}
} // namespace

void zulImage::Allocate()
{
    Reallocate(*this, &AllocZeroed);
}

void zulImage::AllocateForReader()
{
    Reallocate(*this, &AllocUninitialised);
}

// Width, height, format and name keep their values; only the buffers and their sizes are reset, so
// a second call is harmless.
void zulImage::Free()
{
    std::free(data);
    data = nullptr;
    size = 0;
    std::free(extraWords);
    extraWords = nullptr;
    extraWordCount = 0;
}

void zulImage::SetOpaque()
{
    if (format < 0 || format >= RPF_COUNT || !data)
        return;
    const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[format];
    // Only uncompressed formats with four components in 4 bytes pass, because the loop writes
    // every fourth byte, starting at byte 3, as alpha.
    if (info.compressed || info.components != 4 || info.bytesPerBlock != 4)
        return;
    for (u64 i = 3; i < size; i += 4)
        data[i] = 255;
}

void zulImage::FillPlaceholder(u8* pixels)
{
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            u8* p = pixels + (y * 64 + x) * 4;
            // Cyan where x and y lie in the same half, giving a 2 x 2 chequerboard of 32-pixel
            // squares: (0, 0) is cyan, (40, 0) is white and (40, 40) is cyan again.
            const bool cyan = (x < 32) == (y < 32);
            p[0] = cyan ? 0 : 255;
            p[1] = p[2] = p[3] = 255;
        }
    }
}

void zulImage::MakePlaceholder()
{
    width = 64;
    height = 64;
    format = RPF_RGBA8;
    Allocate();
    if (data)
        FillPlaceholder(data);
}

bool zulImage::LoadFromFile(const char* fileName)
{
    if (!fileName)
        fileName = "";
    // Longer names are cut: the field is for messages and the record only.
    std::strncpy(name, fileName, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';

    void* tagged = nullptr;
    const i64 read = zul::cPakFile ? zul::cPakFile->ReadFile(fileName, &tagged, zulTag_Static) : -1;
    // A missing or empty file leaves here with the image's earlier pixels and size untouched; the
    // placeholder is made only after a file was read but not decoded.
    if (read <= 0 || !tagged)
    {
        if (tagged)
            zulTaggedMemory::Free(tagged, __FILE__, __LINE__);
        return false;
    }
    // The bytes move to a malloc buffer so that the tagged block can be returned before decoding
    // starts. From here on, each path has to free bytes.
    u8* bytes = static_cast<u8*>(std::malloc((size_t)read));
    if (!bytes)
    {
        zulTaggedMemory::Free(tagged, __FILE__, __LINE__);
        return false;
    }
    std::memcpy(bytes, tagged, (size_t)read);
    zulTaggedMemory::Free(tagged, __FILE__, __LINE__);

    // Only this copy is lower-cased, for the policy lookup, so "Wall.PNG" finds "png" while the
    // file itself was read under the name as given.
    zulStr lower(fileName);
    for (i32 i = 0; i < (i32)lower.Length(); ++i)
    {
        const char c = lower[i];
        if (c >= 'A' && c <= 'Z')
            lower[i] = char(c - 'A' + 'a');
    }
    const zulFilePath path(lower);
    zulImagePolicy* policy = path.HasExtension() ? zulImagePolicy::Find(path.GetExtension().CStr()) : nullptr;

    bool ok = false;
    if (!policy)
    {
        Free();
        zulPlatform::cApp->Warning("zulImage::LoadFromFile(%s) - Unknown file format\n", fileName);
    }
    else if (!policy->IsType(bytes, (u64)read))
    {
        zulPlatform::cApp->Warning("zulImage::LoadFromFile(%s) - File corrupted or invalid\n", fileName);
    }
    else
    {
        // The policy gets the addresses of the image's own fields and fills them directly, so a
        // failed Read may leave them partly set; MakePlaceholder then overwrites them.
        imagePolicyArgs_s args{&data, &width, &height, &format, name, this};
        ok = policy->Read(args, bytes, (u64)read);
    }
    std::free(bytes);
    if (!ok)
        MakePlaceholder();
    return ok;
}

// ---------------------------------------------------------------------------

zulImagePolicy::Registry& zulImagePolicy::GetRegistry()
{
    // The built-in policies go in when the registry is made, in this order,
    // so that a program that never names a policy still has them all.
    static Registry* registry = []
    {
        Registry* r = new Registry;
        r->Add(zulStr("bmp"), zulImagePolicyBMP::Instance());
        r->Add(zulStr("jpg"), zulImagePolicyJPG::Instance());
        r->Add(zulStr("png"), zulImagePolicyPNG::Instance());
        r->Add(zulStr("tga"), zulImagePolicyTGA::Instance());
        r->Add(zulStr("dds"), zulImagePolicyDDS::Instance());
        return r;
    }();
    return *registry;
}

void zulImagePolicy::Register(const char* extension, zulImagePolicy* policy)
{
    if (!extension || !policy)
        return;
    Registry& r = GetRegistry();
    // Since GetRegistry has already added the built-in policies, registering another one for "png"
    // has no effect.
    if (!r.Find(extension))
        r.Add(zulStr(extension), policy);
}

zulImagePolicy* zulImagePolicy::Find(const char* extension)
{
    // Stays null when the extension is null or has no entry, which LoadFromFile reports as an
    // unknown format.
    zulImagePolicy* policy = nullptr;
    if (extension)
        GetRegistry().Find(extension, policy);
    return policy;
}

bool zulImages::LoadTextureImage(const char* fileName, zulTextureImage& out)
{
    zulImage image;
    // After a failed decode the image may hold the placeholder; its destructor frees that, and out
    // is left unchanged.
    if (!image.LoadFromFile(fileName) || !image.data)
        return false;
    out.width = image.width;
    out.height = image.height;
    out.format = (zulRHIPixelFormat)image.format;
    // The texture record frees with free(): hand the buffer over.
    out.pixels = zulSharedPtr<u8>(image.data, zulFreeDeleter());
    // Without this the destructor of the local image would free the pixels that out now owns.
    image.data = nullptr;
    image.size = 0;
    return true;
}
