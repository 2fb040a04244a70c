// Decoded images in CPU memory and the format readers ("policies") that fill
// them. zulImage::LoadFromFile reads a file of the package file system and
// picks the policy by the lower-cased extension: bmp, jpg, png, tga and dds.
// A file that cannot be decoded leaves the cyan and white placeholder in the
// image. The texture manager decodes its image files through this code; the
// screenshot code writes through the PNG and JPEG policies.
//
// Usage:
//   zulImage img;
//   if (img.LoadFromFile("gfx/wall.png")) { ... img.data, img.width ... }
//   img.Free();
//   zulImagePolicy* png = zulImagePolicy::Find("png");
#pragma once
#include <cstdio>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhiResources.h"

struct zulTextureImage;

// Images larger than this on either side are refused by every reader: a
// header can claim any size, the pixel buffer must stay reasonable.
constexpr i32 kMaxImageDimension = 16384;

class zulImage
{
public:
    zulImage() = default;
    zulImage(const zulImage& other);
    zulImage& operator=(const zulImage&) = delete;
    ~zulImage() { Free(); }

    bool LoadFromFile(const char* name);
    // A zero-filled buffer of the size width, height and format give.
    void Allocate();
    // As Allocate, without zeroing: for readers that write every byte.
    void AllocateForReader();
    void Free();
    void SetOpaque();
    // The 64 x 64 RGBA8 placeholder, allocated.
    void MakePlaceholder();
    // Writes the placeholder pattern into a 64 x 64 RGBA8 buffer.
    static void FillPlaceholder(u8* pixels);
    // Bytes of pixel data for a size and format (a dimension below 2 counts
    // as one block); 0 for sizes that cannot be an image.
    static u64 ComputeSize(i32 width, i32 height, i32 format);

    u8* data = nullptr;
    u64 size = 0;
    i32 width = 0;
    i32 height = 0;
    i32 format = RPF_RGBA8;
    char name[512] = {};
    u32* extraWords = nullptr;
    u64 extraWordCount = 0;
};

// What a reader fills and a writer reads.
struct imagePolicyArgs_s
{
    u8** data;
    i32* width;
    i32* height;
    i32* format;
    const char* fileName;
    zulImage* image;
};

class zulImagePolicy
{
public:
    typedef zulTMap<zulImagePolicy*, zulStr> Registry;

    virtual ~zulImagePolicy() {}
    virtual bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) = 0;
    virtual void Write(imagePolicyArgs_s& args, FILE* file) = 0;
    virtual bool IsType(const u8* data, u64 size) = 0;

    // Extension (lower case, no dot) to policy; the built-in policies are
    // in it from the first call on.
    static Registry& GetRegistry();
    // A key already present keeps its first policy.
    static void Register(const char* extension, zulImagePolicy* policy);
    static zulImagePolicy* Find(const char* extension);
};

namespace zulImages
{
// The texture manager's image loader: decodes into the texture record; false
// (and no pixels) when the file is missing or cannot be decoded.
bool LoadTextureImage(const char* fileName, zulTextureImage& out);
} // namespace zulImages
