// The built-in image format policies (see rendering/image.h) and the small
// helpers their readers share. Each policy is one object made on first use.
#pragma once
#include "zulEngine/source/rendering/image.h"

class zulImagePolicyBMP : public zulImagePolicy
{
public:
    bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) override;
    void Write(imagePolicyArgs_s&, FILE*) override {}
    bool IsType(const u8* data, u64 size) override;
    static zulImagePolicy* Instance();
};

class zulImagePolicyJPG : public zulImagePolicy
{
public:
    bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) override;
    void Write(imagePolicyArgs_s& args, FILE* file) override;
    bool IsType(const u8* data, u64 size) override;
    static zulImagePolicy* Instance();
};

class zulImagePolicyPNG : public zulImagePolicy
{
public:
    bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) override;
    void Write(imagePolicyArgs_s& args, FILE* file) override;
    bool IsType(const u8* data, u64 size) override;
    static zulImagePolicy* Instance();
};

class zulImagePolicyTGA : public zulImagePolicy
{
public:
    bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) override;
    // Uncompressed 32-bit true colour, bottom row first, so that Read gives
    // the same image back.
    void Write(imagePolicyArgs_s& args, FILE* file) override;
    bool IsType(const u8* data, u64 size) override;
    static zulImagePolicy* Instance();
};

class zulImagePolicyDDS : public zulImagePolicy
{
public:
    bool Read(imagePolicyArgs_s& args, const u8* data, u64 size) override;
    void Write(imagePolicyArgs_s&, FILE*) override {}
    bool IsType(const u8* data, u64 size) override;
    static zulImagePolicy* Instance();
};

namespace zulImageFormat
{
inline u16 ReadU16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}
inline u32 ReadU32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
// Sets the image's size and format and allocates it (not zeroed: the
// reader writes every byte); false (with a warning
// naming the file) when the size is outside what the readers accept.
bool AllocateImage(imagePolicyArgs_s& args, i64 width, i64 height, i32 format);
// The warning for a file shorter than its header says.
bool Truncated(const char* fileName, const char* what);
// The bytes per pixel of an uncompressed format, 0 for block formats.
i32 PixelBytes(i32 format);
} // namespace zulImageFormat
