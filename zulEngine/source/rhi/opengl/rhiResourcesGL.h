// The OpenGL objects behind the RHI's resources: 1D and 2D textures (plain,
// array, multisample), buffer objects (vertex, index, pixel, uniform),
// uniform blocks with their CPU copy (real uniform buffers or emulation),
// framebuffer render targets and the two query kinds. Made only by
// zulRHIStateGL's Create operations.
#pragma once
#include <vector>

#include "zulEngine/source/rhi/rhi.h"

class zulRHIStateGL;

struct zulGLPixelFormat
{
    u32 internalFormat;
    u32 format; // 0 for the compressed formats
    u32 type;
};
// The OpenGL formats of an RHI pixel format; unknown codes give RGBA8's.
const zulGLPixelFormat& zulGLFormatOf(i32 format);
// Bytes of a width x height (x depth) region; block counts round up.
u64 zulGLRegionBytes(i32 format, i32 width, i32 height, i32 depth);

class zulRHI1DTextureGL final : public zulRHI1DTexture
{
public:
    zulRHI1DTextureGL(zulRHIStateGL* state, const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                      i32 width);
    ~zulRHI1DTextureGL() override;
    void SetSamplerState(i32 wrap, i32 filter) override;
    const void* ReadPixels() override;
    // Only x and width are used.
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;

    u32 m_texid = 0;

private:
    zulRHIStateGL* m_state;
    std::vector<u8> m_readBack;
};

class zulRHI2DTextureGL final : public zulRHI2DTexture
{
public:
    zulRHI2DTextureGL(zulRHIStateGL* state, const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                      u32 attributes, i32 width, i32 height, i32 samples, i32 mips, i32 layers);
    ~zulRHI2DTextureGL() override;
    void SetSamplerState(i32 wrap, i32 filter) override;
    const void* ReadPixels() override;
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;
    // Copies the source texture's level 0 into this one's (same size).
    void CopyFrom(zulRHITexture* source) override;
    void ApplyAnisotropy();

    u32 m_texid = 0;
    i32 m_appliedAnisotropy = 0;

private:
    void ApplySampler();

    zulRHIStateGL* m_state;
    std::vector<u8> m_readBack;
};

// Buffer object of one of the four targets.
class zulOpenGLBufferBase : public zulRHIBuffer
{
public:
    zulOpenGLBufferBase(zulRHIResourceList* list, zulRHIStateGL* state, u32 target, const void* data,
                        u32 size, u32 stride, zulRHIBufferUsage usage);
    ~zulOpenGLBufferBase() override;
    void* Lock(i32 access, bool discard, u32 size, u32 offset) override;
    void Unlock() override;
    bool IsAllocated() const { return m_name != 0; }

    u32 m_name = 0;
    u32 m_target = 0;
    u32 m_glUsage = 0;

private:
    zulRHIStateGL* m_state;
    // The end of what was written since the buffer was last discarded (a
    // write lock with discard at offset 0); kNoDiscard before the first. A
    // write lock wholly past it appends: no draw issued since reads those
    // bytes, and the ones before the discard keep the orphaned storage, so
    // it maps unsynchronised instead of waiting for the draws in flight.
    static constexpr u32 kNoDiscard = 0xFFFFFFFFu;
    u32 m_writtenEnd = kNoDiscard;
};

// A uniform block with uniform buffers: a ring of copies of the block in one
// buffer object. Every update writes the whole block into the next unused
// slot (unsynchronised: draws already issued keep reading their own slot)
// and moves the block's binding range there; a full ring is orphaned and
// starts again. So a block rewritten before every draw never makes the
// driver wait for the draws that read the previous contents.
class zulRHIUniformBufferGL final : public zulRHIUniformBuffer
{
public:
    zulRHIUniformBufferGL(zulRHIStateGL* state, const char* structName, u32 size,
                          zulRHIGetMembersFn getMembers);
    ~zulRHIUniformBufferGL() override;
    // The CPU copy; Unlock uploads it.
    void* Lock() override;
    void Unlock() override;
    void Update(const void* source, u32 offset, u32 size) override;
    // The byte offset of the slot holding the current contents.
    u32 Offset() const { return m_offset; }

    zulRefCountPtr<zulOpenGLBufferBase> m_pBuffer;
    i32 m_bindId = -1;

private:
    void Upload();

    zulRHIStateGL* m_state;
    u32 m_stride = 0;
    u32 m_slots = 1;
    u32 m_next = 0;
    u32 m_offset = 0;
    // The stamp of the bytes the GPU copy holds (0: none sent yet).
    u64 m_uploadedStamp = 0;
};

class zulRHIRenderTargetGL final : public zulRHIRenderTarget
{
public:
    zulRHIRenderTargetGL(zulRHIStateGL* state, i32 width, i32 height, u8 flags, i32 samples);
    ~zulRHIRenderTargetGL() override;
    void SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer) override;
    void DetachAttachment(i32 index) override;
    void ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer) override;
    // out: width x height texels of the attachment, top row first.
    void ReadAttachment(i32 index, void* out) override;
    // Blits this target's colour attachment sourceIndex into target's
    // attachment targetIndex (null target: the window).
    void CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex, i32 flags) override;

    bool m_bComplete = false;
    u32 m_frameBufferID = 0;
    u32 m_depthBuffer = 0;
    u32 m_colorBuffers[RHI_MAX_COLORATTACHMENTS] = {};

private:
    void CheckStatus();

    zulRHIStateGL* m_state;
};

class zulRHIOcclusionQueryGL final : public zulRHIOcclusionQuery
{
public:
    zulRHIOcclusionQueryGL(zulRHIResourceList* list, bool supported);
    ~zulRHIOcclusionQueryGL() override;
    void BeginQuery() override;
    void EndQuery() override;
    // wait: poll for at most half a second; otherwise never blocks.
    bool GetResult(i32 threshold, bool wait) override;
    bool IsSupported() override { return m_supported; }
    void Reset() override;

    // The count last read (kept while ready).
    u64 m_samples = kNoSampleCount;
    bool m_ready = false;
    bool m_pending = false;
    u32 m_name = 0;

private:
    bool m_supported;
};

class zulRHITimerQueryGL final : public zulRHITimerQuery
{
public:
    zulRHITimerQueryGL(zulRHIResourceList* list, bool supported);
    ~zulRHITimerQueryGL() override;
    void BeginQuery() override;
    void EndQuery() override;
    // 0 until ended and while the result is not there yet (never blocks).
    f32 GetElapsedMs() override;
    bool IsPending() override;

private:
    bool m_supported;
    bool m_ended = false;
    u32 m_name = 0;
    f32 m_lastMs = 0.0f;
};
