// The Direct3D 11 objects behind the RHI's resources: vertex, index and
// constant buffers, read-back (staging) pixel buffers, uniform buffers with
// their CPU copy, 1D and 2D textures with their views, render targets with
// their depth-stencil buffer, occlusion and timer queries. Made only by
// zulRHIStateD3D11's Create operations.
#pragma once
#include <vector>

#include "zulEngine/source/rhi/d3d11/windows/d3d11Common.h"
#include "zulEngine/source/rhi/rhi.h"

class zulRHIStateD3D11;

class zulD3D11Buffer final : public zulRHIBuffer
{
public:
    // bindFlags: D3D11_BIND_VERTEX_BUFFER, _INDEX_BUFFER or _CONSTANT_BUFFER.
    zulD3D11Buffer(zulRHIResourceList* list, u32 count, u32 stride, zulRHIBufferUsage usage, u32 bindFlags,
                   const void* data);
    ~zulD3D11Buffer() override;
    // Write with discard at offset 0 drops the contents; a write elsewhere
    // must not touch what the GPU still reads (no-overwrite), and a discard
    // there clears the locked range.
    void* Lock(i32 access, bool discard, u32 size, u32 offset) override;
    void Unlock() override;
    bool IsAllocated() const { return (bool)m_buffer; }

    zulComPtr<ID3D11Buffer> m_buffer;
    u32 m_bindFlags = 0;
    D3D11_MAPPED_SUBRESOURCE m_mapping = {};
};

// Read-back target of ReadAttachmentToBuffer; Lock gives rows tightly packed.
class zulD3D11PixelBuffer final : public zulRHIBuffer
{
public:
    zulD3D11PixelBuffer(zulRHIResourceList* list, i32 width, i32 height, zulRHIPixelFormat format);
    ~zulD3D11PixelBuffer() override;
    void* Lock(i32 access, bool discard, u32 size, u32 offset) override;
    void Unlock() override;

    zulComPtr<ID3D11Texture2D> m_texture;
    i32 m_width = 0;
    i32 m_height = 0;
    u32 m_rowBytes = 0;

private:
    std::vector<u8> m_rows;
    D3D11_MAPPED_SUBRESOURCE m_mapping = {};
};

class zulRHIUniformBufferD3D11 final : public zulRHIUniformBuffer
{
public:
    zulRHIUniformBufferD3D11(zulRHIStateD3D11* state, const char* structName, u32 size,
                             zulRHIGetMembersFn getMembers);
    // The constant buffer itself, mapped with discard: write the whole block.
    void* Lock() override;
    void Unlock() override;
    // Uploads the whole block when the bytes changed.
    void Update(const void* source, u32 offset, u32 size) override;
    ID3D11Buffer* Buffer() const { return m_pBuffer ? m_pBuffer->m_buffer.Get() : nullptr; }

    zulRefCountPtr<zulD3D11Buffer> m_pBuffer;
};

class zulRHI1DTextureD3D11 final : public zulRHI1DTexture
{
public:
    zulRHI1DTextureD3D11(zulRHIStateD3D11* state, const void* data, i32 wrap, i32 filter,
                         zulRHIPixelFormat format, u32 attributes, i32 width);
    ~zulRHI1DTextureD3D11() override;
    void Update(const void*, i32, i32, i32, i32, i32, i32) override {}

    zulComPtr<ID3D11Texture1D> m_texture;
    zulComPtr<ID3D11ShaderResourceView> m_view;
    i32 m_serial = 0;

private:
    zulRHIStateD3D11* m_state;
};

class zulRHI2DTextureD3D11 final : public zulRHI2DTexture
{
public:
    zulRHI2DTextureD3D11(zulRHIStateD3D11* state, const void* data, i32 wrap, i32 filter,
                         zulRHIPixelFormat format, u32 attributes, i32 width, i32 height, i32 samples,
                         i32 mips, i32 layers);
    ~zulRHI2DTextureD3D11() override;
    // Level 0, top row first, tightly packed.
    const void* ReadPixels() override;
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;
    void CopyFrom(zulRHITexture* source) override;
    // Copies a target's attachment (null target: the back buffer) into this
    // texture; a multisampled source is resolved.
    void CopyFromTarget(zulRHIRenderTarget* source, i32 index);

    zulComPtr<ID3D11Texture2D> m_texture;
    zulComPtr<ID3D11ShaderResourceView> m_view;
    // View of mip m of layer l at l * mips + m.
    std::vector<zulComPtr<ID3D11RenderTargetView>> m_targetViews;
    u32 m_rowSize = 0;
    i32 m_serial = 0;

private:
    zulRHIStateD3D11* m_state;
    std::vector<u8> m_readBack;
};

class zulRHIRenderTargetD3D11 final : public zulRHIRenderTarget
{
public:
    zulRHIRenderTargetD3D11(zulRHIStateD3D11* state, i32 width, i32 height, u8 flags, i32 samples);
    ~zulRHIRenderTargetD3D11() override;
    void SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer) override;
    void DetachAttachment(i32 index) override;
    void ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer) override;
    // width x height texels of the attachment, top row first, as every back
    // end gives them.
    void ReadAttachment(i32 index, void* out) override;
    void CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex, i32 flags) override;

    zulComPtr<ID3D11DepthStencilView> m_depthView;
    zulComPtr<ID3D11Texture2D> m_depthTexture;
    zulComPtr<ID3D11RenderTargetView> m_views[RHI_MAX_COLORATTACHMENTS];

private:
    zulRHIStateD3D11* m_state;
};

class zulRHIOcclusionQueryD3D11 final : public zulRHIOcclusionQuery
{
public:
    explicit zulRHIOcclusionQueryD3D11(zulRHIResourceList* list);
    ~zulRHIOcclusionQueryD3D11() override;
    void BeginQuery() override;
    void EndQuery() override;
    // wait: poll for at most half a second; otherwise never blocks.
    bool GetResult(i32 threshold, bool wait) override;
    bool IsSupported() override { return true; }
    void Reset() override;

    zulComPtr<ID3D11Query> m_query;
    // The count last read (kept while ready).
    u64 m_samples = kNoSampleCount;
    bool m_ready = false;
    bool m_ended = false;
    bool m_active = false;
};

class zulRHITimerQueryD3D11 final : public zulRHITimerQuery
{
public:
    explicit zulRHITimerQueryD3D11(zulRHIResourceList* list);
    ~zulRHITimerQueryD3D11() override;
    void BeginQuery() override;
    void EndQuery() override;
    // The last measurement; never waits and never flushes.
    f32 GetElapsedMs() override;
    bool IsPending() override { return m_pending; }

    zulComPtr<ID3D11Query> m_query[2];
    bool m_neverEnded = true;
    bool m_pending = false;
    f64 m_elapsedMs = 0.0;
};
