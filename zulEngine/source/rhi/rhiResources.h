// The RHI's resource classes: reference-counted objects that a back end's
// state creates and links into one of its per-kind lists (textures, GPU
// buffers, uniform buffers shared by struct name, render targets, queries)
// and the shaders its shader manager owns. Back ends derive from these; the
// front end holds them through zulRefCountPtr (zulSharedPtr for uniform
// buffers) and never sees the API objects behind them.
//
// Usage:
//   zulRefCountPtr<zulRHITexture> tex(zulRHI::cState->Create2DTexture(...));
//   if (zulRHI2DTexture* t2 = tex->As2D()) t2->Update(pixels, 0, 0, w, h, 0, 0);
//
// Also here: the vertex-input and uniform-member records that draws and
// uniform buffers hand to a back end, and the pixel-format table.
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

enum zulRHIPixelFormat : i32
{
    RPF_RGB8 = 0,
    RPF_RGBA8,
    RPF_R8,
    RPF_RG8,
    RPF_RGBA16F,
    RPF_R16F,
    RPF_RG16F,
    RPF_RGBA32F,
    RPF_R32F,
    RPF_RG32F,
    RPF_D16,
    RPF_D32F,
    RPF_D248,
    RPF_D32F8,
    RPF_DXT1,
    RPF_DXT3,
    RPF_DXT5,
    RPF_R8UINT,
    RPF_R16UINT,
    RPF_R32UINT,
    RPF_COUNT
};

struct zulRHIPixelFormatInfo
{
    const char* name;
    i32 blockWidth;
    i32 blockHeight;
    i32 bytesPerBlock;
    i32 components;
    bool depth;
    bool stencil;
    bool compressed;
};

enum zulRHIVertexFormat : i32
{
    RVF_FLOAT1 = 1,
    RVF_FLOAT2 = 2,
    RVF_FLOAT3 = 3,
    RVF_FLOAT4 = 4,
    RVF_UBYTE4 = 5,
    RVF_UBYTE4N = 6,
    RVF_SHORT2 = 7,
    RVF_SHORT4 = 8,
    RVF_USHORT2 = 9,
    RVF_USHORT2_B = 10,
    RVF_SHORT2N = 11,
    RVF_USHORT2N = 12,
    RVF_UINT1 = 13,
    RVF_INT1 = 14,
};

enum zulRHIBufferUsage : i32
{
    RBOU_STATIC = 0, // never locked
    RBOU_DYNAMIC = 1,
};

enum : u32
{
    RTA_RENDERTARGET = 1,
    RTA_BACKBUFFERTARGET = 2, // wraps the back buffer; requires RTA_RENDERTARGET
};

constexpr int MAX_TEXTURE_UNITS = 4;
constexpr int RHI_MAX_COLORATTACHMENTS = 4;

// What a copy between render targets takes.
enum zulRHIAttachmentFlags : i32
{
    RHIATTACH_COLOR = 1,
    RHIATTACH_DEPTH = 2,
    RHIATTACH_STENCIL = 4,
    RHIATTACH_ALL = 7,
};

// One attribute of a vertex stream.
struct vertexAttribInfo_s
{
    u32 location; // 0..15
    i32 format;   // zulRHIVertexFormat
    u64 offset;   // bytes into the vertex
    u32 divisor;  // 0 = per vertex
};

class zulRHIBuffer;

// One vertex stream of a draw; the buffer's stride applies.
struct vertexLayoutSet_s
{
    const vertexAttribInfo_s* attribs;
    zulRHIBuffer* buffer;
    u32 count;
};

// One member of a uniform struct, as the std140 layout places it.
struct uniformMemberInfo_s
{
    uniformMemberInfo_s() = default;
    uniformMemberInfo_s(const char* memberName, i32 typeCode, i32 vectorBytes, i32 componentCount,
                        i32 vectorCount, i32 arrayLength)
        : name(memberName), type(typeCode), bytesPerVector(vectorBytes), components(componentCount),
          vectors(vectorCount), arrayCount(arrayLength)
    {
    }
    zulStr name;
    i32 type = 0; // 3 = float
    i32 bytesPerVector = 0;
    i32 components = 0;
    i32 vectors = 0; // 4 for a 4 x 4 matrix
    i32 arrayCount = 0;
};

enum : i32
{
    RUT_FLOAT = 3,
};

typedef void (*zulRHIGetMembersFn)(zulArray<uniformMemberInfo_s>& members);

// ---------------------------------------------------------------------------
// Resource bases

class zulRefResource;
struct zulResourceLinks;

// Intrusive list of resources; one per kind in the state.
struct zulRHIResourceList
{
    zulRefResource* head = nullptr;
    u32 count = 0;
};

class zulRefResource : public zulRefCountObject
{
public:
    explicit zulRefResource(zulRHIResourceList* owner);
    ~zulRefResource() override;
    zulRefResource(const zulRefResource&) = delete;
    zulRefResource& operator=(const zulRefResource&) = delete;

    zulRefResource* NextInList() const { return m_pNext; }

private:
    friend struct zulResourceLinks;
    zulRefResource* m_pNext = nullptr;
    zulRefResource* m_pPrev = nullptr;
    zulRHIResourceList* m_pOwner = nullptr;
};

// Named resource of the shader manager.
struct zulResourceList
{
    class zulResource* head = nullptr;
};

class zulResource
{
public:
    zulResource(zulResourceList* owner, const char* name);
    virtual ~zulResource();
    zulResource(const zulResource&) = delete;
    zulResource& operator=(const zulResource&) = delete;

    const zulStr& GetName() const { return m_name; }
    zulResource* NextInList() const { return m_pNext; }

private:
    friend struct zulResourceLinks;
    zulResource* m_pNext = nullptr;
    zulResource* m_pPrev = nullptr;
    zulResourceList* m_pOwner = nullptr;
    zulStr m_name;
};

// ---------------------------------------------------------------------------
// Textures

class zulRHI1DTexture;
class zulRHI2DTexture;
class zulRHI3DTexture;
class zulRHICubeMapTexture;

class zulRHITexture : public zulRefResource
{
public:
    using zulRefResource::zulRefResource;

    virtual zulRHI1DTexture* As1D() { return nullptr; }
    virtual const zulRHI1DTexture* As1D() const { return nullptr; }
    virtual zulRHI2DTexture* As2D() { return nullptr; }
    virtual const zulRHI2DTexture* As2D() const { return nullptr; }
    virtual zulRHI3DTexture* As3D() { return nullptr; }
    virtual const zulRHI3DTexture* As3D() const { return nullptr; }
    virtual zulRHICubeMapTexture* AsCubeMap() { return nullptr; }
    virtual const zulRHICubeMapTexture* AsCubeMap() const { return nullptr; }
    virtual void SetSamplerState(i32 wrap, i32 filter)
    {
        m_wrap = wrap;
        m_filter = filter;
    }
    // Texel data where the back end can read it back; null otherwise.
    virtual const void* ReadPixels() { return nullptr; }

protected:
    // What a back end's constructor records before it makes the texture.
    void Describe(i32 wrap, i32 filter, zulRHIPixelFormat format, u32 attributes)
    {
        m_wrap = wrap;
        m_filter = filter;
        m_format = format;
        m_attributes = attributes;
    }

public:
    i32 m_wrap = 0;
    i32 m_filter = 0;
    zulRHIPixelFormat m_format = RPF_RGBA8;
    u32 m_attributes = 0;
    i32 m_width = 0;
    i32 m_height = 0;
    i32 m_samples = 1;
    i32 m_mips = 1;
    i32 m_layers = 1;
    i32 m_depth = 1;
};

class zulRHI1DTexture : public zulRHITexture
{
public:
    using zulRHITexture::zulRHITexture;
    zulRHI1DTexture* As1D() override { return this; }
    const zulRHI1DTexture* As1D() const override { return this; }
    virtual void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) = 0;
};

class zulRHI2DTexture : public zulRHITexture
{
public:
    using zulRHITexture::zulRHITexture;
    zulRHI2DTexture* As2D() override { return this; }
    const zulRHI2DTexture* As2D() const override { return this; }
    virtual void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) = 0;
    virtual void CopyFrom(zulRHITexture* source) = 0;
};

class zulRHI3DTexture : public zulRHITexture
{
public:
    using zulRHITexture::zulRHITexture;
    zulRHI3DTexture* As3D() override { return this; }
    const zulRHI3DTexture* As3D() const override { return this; }
    virtual void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) = 0;
};

class zulRHICubeMapTexture : public zulRHITexture
{
public:
    using zulRHITexture::zulRHITexture;
    zulRHICubeMapTexture* AsCubeMap() override { return this; }
    const zulRHICubeMapTexture* AsCubeMap() const override { return this; }
};

// ---------------------------------------------------------------------------
// Buffers

// Vertex, index and pixel buffers.
class zulRHIBuffer : public zulRefResource
{
public:
    using zulRefResource::zulRefResource;

    // access: 0 read, 1 write, other read-write. A write lock with discard at
    // offset 0 may drop the old contents. Static buffers are never locked.
    virtual void* Lock(i32 access, bool discard, u32 size, u32 offset) = 0;
    virtual void Unlock() = 0;

    u32 GetElementCount() const { return m_stride ? m_size / m_stride : 0; }

    u32 m_size = 0;   // bytes
    u32 m_stride = 0; // bytes per element
    zulRHIBufferUsage m_usageType = RBOU_STATIC;
    bool m_bMapped = false;
};

// A uniform block shared by struct name. The base keeps the CPU copy of the
// block that Update writes and GetData reads; back ends upload from it.
class zulRHIUniformBuffer
{
public:
    zulRHIUniformBuffer(const char* structName, u32 size, zulRHIGetMembersFn getMembers);
    virtual ~zulRHIUniformBuffer();
    zulRHIUniformBuffer(const zulRHIUniformBuffer&) = delete;
    zulRHIUniformBuffer& operator=(const zulRHIUniformBuffer&) = delete;

    virtual void* Lock() { return nullptr; }
    virtual void Unlock() {}
    // Copies size bytes (0 = the whole block) at the byte offset into the
    // block; a range past the end is refused.
    virtual void Update(const void* source, u32 offset, u32 size);
    virtual const void* GetData() const { return m_data.Get(); }
    // Rises with every Update of any block that changes its bytes: where
    // uniforms are set one by one by name (no uniform buffers), a program
    // sets only the blocks changed since it last set them.
    u64 GetUpdateStamp() const { return m_updateStamp; }

    const zulStr& GetStructName() const { return m_structName; }
    u32 GetSize() const { return m_size; }
    const zulArray<uniformMemberInfo_s>& GetMembers() const { return m_members; }

protected:
    u64 m_updateStamp = 0;
    zulSharedPtr<u8> m_data;
    zulStr m_structName;
    u32 m_size = 0;
    zulArray<uniformMemberInfo_s> m_members{64};
};

// ---------------------------------------------------------------------------
// Render targets and queries

class zulRHIRenderTarget : public zulRefResource
{
public:
    using zulRefResource::zulRefResource;
    ~zulRHIRenderTarget() override;

    virtual void SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer) = 0;
    virtual void DetachAttachment(i32 index) = 0;
    virtual void Reserved3() {}
    virtual void Reserved4() {}
    virtual void ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer) = 0;
    virtual void ReadAttachment(i32 index, void* out) = 0;
    // Copies into target (null: the window) what flags name: the colour
    // attachment sourceIndex into targetIndex, and the depth and stencil
    // buffers where the back end copies them.
    virtual void CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex, i32 flags) = 0;

    zulRHITexture* GetAttachment(i32 index) const;

    u8 m_bufferFlags = 0; // clear-flag bits: 2 depth, 4 stencil
    i32 m_width = 0;
    i32 m_height = 0;
    i32 m_samples = 1;
    zulRefCountPtr<zulRHITexture> m_attachments[RHI_MAX_COLORATTACHMENTS];

protected:
    // Asserts the index; false when it is out of range.
    static bool CheckAttachmentIndex(i32 index);
};

class zulRHIOcclusionQuery : public zulRefResource
{
public:
    using zulRefResource::zulRefResource;
    // The sample count before any read (Direct3D 11 and OpenGL also after a
    // read that found no result; Vulkan gives all ones then): not occluded
    // for any threshold below it.
    static constexpr u64 kNoSampleCount = 0x7FFFFFFF;

    virtual void BeginQuery() {}
    virtual void EndQuery() {}
    // Reads the sample count (wait: for a bounded time at most), sets the
    // three result fields and returns the occluded flag: the count is at
    // most threshold (sign-extended, compared unsigned).
    virtual bool GetResult(i32 threshold, bool wait) { return false; }
    virtual bool IsSupported() { return false; }
    virtual void Reset() {}

    u64 m_sampleCount = kNoSampleCount;
    // The count over the window's pixel count; 0 for no samples.
    f32 m_coveredFraction = 0.0f;
    bool m_bOccluded = false;

protected:
    // Sets the result fields from a count read; returns the occluded flag.
    bool SetResult(u64 sampleCount, i32 threshold);
};

class zulRHITimerQuery : public zulRefResource
{
public:
    using zulRefResource::zulRefResource;
    virtual void BeginQuery() {}
    virtual void EndQuery() {}
    virtual f32 GetElapsedMs() { return 0.0f; }
    virtual bool IsPending() { return false; }
};

// ---------------------------------------------------------------------------
// Shaders

// Element types of the typed uniform setters, with their sizes in bytes.
enum zulRHIUniformType : i32
{
    RHIUNIFORM_MAT4,  // 64
    RHIUNIFORM_VEC4,  // 16
    RHIUNIFORM_VEC3,  // 12
    RHIUNIFORM_VEC2,  // 8
    RHIUNIFORM_FLOAT, // 4
    RHIUNIFORM_INT,   // 4
};

class zulRHIShader : public zulResource
{
public:
    using zulResource::zulResource;

    // True when it already was the current program.
    virtual bool Bind() { return false; }
    virtual void Release() {}
    // The typed setters all end in SetUniformValues.
    void SetUniformMat4Array(const char* name, const f32* data, bool transpose, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_MAT4, count, false, transpose);
    }
    void SetUniformMat4(const char* name, const f32* data, bool transpose)
    {
        SetUniformValues(name, data, RHIUNIFORM_MAT4, 1, true, transpose);
    }
    void SetUniformVec4(const char* name, const f32* data)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC4, 1, true, false);
    }
    void SetUniformVec4Array(const char* name, const f32* data, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC4, count, false, false);
    }
    void SetUniformVec3Array(const char* name, const f32* data, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC3, count, false, false);
    }
    void SetUniformVec2Array(const char* name, const f32* data, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC2, count, false, false);
    }
    void SetUniformVec3(const char* name, const f32* data)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC3, 1, true, false);
    }
    void SetUniformVec2(const char* name, const f32* data)
    {
        SetUniformValues(name, data, RHIUNIFORM_VEC2, 1, true, false);
    }
    void SetUniformFloat(const char* name, f32 value)
    {
        SetUniformValues(name, &value, RHIUNIFORM_FLOAT, 1, true, false);
    }
    void SetUniformFloatArray(const char* name, const f32* data, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_FLOAT, count, false, false);
    }
    void SetUniformIntArray(const char* name, const i32* data, i32 count)
    {
        SetUniformValues(name, data, RHIUNIFORM_INT, count, false, false);
    }
    void SetUniformInt(const char* name, i32 value)
    {
        SetUniformValues(name, &value, RHIUNIFORM_INT, 1, true, false);
    }

    zulStr m_vertexSource;
    zulStr m_fragmentSource;
    // Set by the back end when compiling or linking failed; users test it
    // before drawing.
    i32 m_bError = 0;

protected:
    static u32 UniformTypeBytes(zulRHIUniformType type)
    {
        static constexpr u32 bytes[] = {64, 16, 12, 8, 4, 4};
        return bytes[type];
    }
    // count elements of type from data into the named uniform; single: the
    // one-value form (count is 1), else an array form with the caller's
    // count. transpose only applies to matrices.
    virtual void SetUniformValues(const char* name, const void* data, zulRHIUniformType type, i32 count,
                                  bool single, bool transpose)
    {
    }
};

class zulRHIShaderManager
{
public:
    static constexpr u32 BUCKETS = 2048;

    virtual ~zulRHIShaderManager();
    // Builds every shader and the default one ("progs/default"); throws
    // zulException on failure.
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Found or built.
    virtual zulRHIShader* LoadShader(const char* programName) = 0;
    virtual void BindDefaultShader() = 0;
    virtual void ReloadAll() {}

    // Program names match in any letter case (A-Z only) in every back end:
    // the packages that hold the sources and the archives list names in
    // lower case, while the game asks for "progs/tarvoYCbCr", so a name
    // compared byte for byte would miss its archived program.
    // 16-bit name hash over the lower-cased name, h = h * 63 + c; bucket =
    // h & 0x7FF.
    static u32 BucketOf(const char* name);
    static bool SameName(const char* a, const char* b);

protected:
    zulResourceList m_buckets[BUCKETS];
};

namespace zulRHI
{
extern const zulRHIPixelFormatInfo g_pixelFormatInfo[RPF_COUNT];
// Bytes of one mip level; a level never counts less than one block.
u64 GetMipSize(i32 width, i32 height, i32 depth, zulRHIPixelFormat format, i32 mip);
} // namespace zulRHI
