// zulRHIStateD3D11: the RHI state on Direct3D 11. Setters only store their
// values; the next draw builds the rasterizer, depth-stencil and blend
// descriptors from them and binds immutable state objects taken from caches
// keyed by the whole descriptor, so a run of draws with the same state issues
// only the draws. Viewport, depth range and scissor rectangle go to the
// device at once (converted from the RHI's bottom-left origin). Also the
// texture units, the vertex-input records, the render-target bindings, the
// back-buffer target and the frame's timestamp-disjoint query.
//
// Usage: reached as zulRHI::cState while the "d3d11" back end runs.
#pragma once
#include <cstring>
#include <unordered_map>

#include "zulEngine/source/rhi/d3d11/windows/d3d11Common.h"
#include "zulEngine/source/rhi/rhi.h"

class zulRHIRenderTargetD3D11;
class zulRHI2DTextureD3D11;

constexpr int ZUL_D3D11_MAX_STREAMS = 32;
constexpr int ZUL_D3D11_MAX_LAYOUT_ATTRIBS = 128;

// FNV-1a over a run of bytes: the hash of the cache keys below.
size_t zulD3D11HashBytes(const void* data, size_t size);

// A state descriptor as a cache key, compared and hashed as bytes (every
// descriptor is zeroed before it is filled, so its padding is too). Held by
// value: looking a state object up allocates nothing.
template <class T> struct zulD3D11DescKey
{
    T desc;
    bool operator==(const zulD3D11DescKey& o) const { return std::memcmp(&desc, &o.desc, sizeof desc) == 0; }
};
template <class T> struct zulD3D11DescKeyHash
{
    size_t operator()(const zulD3D11DescKey<T>& key) const
    {
        return zulD3D11HashBytes(&key.desc, sizeof key.desc);
    }
};
template <class T, class Desc>
using zulD3D11StateCache = std::unordered_map<zulD3D11DescKey<Desc>, zulComPtr<T>, zulD3D11DescKeyHash<Desc>>;

// The key of one draw's input layout: the attributes the vertex program reads,
// in stream order. A fixed-size value, so looking a layout up allocates
// nothing; only its first count entries take part in the hash and the
// comparison.
struct zulD3D11LayoutAttrib
{
    u32 location;
    i32 format;
    u32 offset;
    u32 divisor;
    u32 set;
};
struct zulD3D11LayoutKey
{
    u32 count = 0;
    zulD3D11LayoutAttrib used[ZUL_D3D11_MAX_LAYOUT_ATTRIBS];
    bool operator==(const zulD3D11LayoutKey& o) const;
};
struct zulD3D11LayoutKeyHash
{
    size_t operator()(const zulD3D11LayoutKey& key) const;
};

class zulRHIStateD3D11 : public zulRHIState
{
public:
    ~zulRHIStateD3D11() override;

    void Init() override;
    void Resize() override;
    void SwapBuffers() override;
    void Clear(i32 flags) override;
    void SetClearColor(f32 r, f32 g, f32 b, f32 a) override;
    void UnbindAllTextures() override;
    void SetBlendEnabled(bool enabled) override { m_shadow.blend = enabled; }
    void SetDepthTestEnabled(bool enabled) override { m_shadow.depthTest = enabled; }
    void SetDepthFunc(zulRHICompareFunc func) override { m_shadow.depthFunc = func; }
    void SetBlendFunc(zulRHIBlendFactor srcColor, zulRHIBlendFactor dstColor, zulRHIBlendFactor srcAlpha,
                      zulRHIBlendFactor dstAlpha) override;
    void SetCullEnabled(bool enabled) override { m_shadow.cull = enabled; }
    void SetCullMode(i32 mode) override { m_shadow.cullMode = mode; }
    void SetPolygonMode(i32 mode) override { m_shadow.polygonMode = mode; }
    void SetDepthWrite(bool enabled) override { m_shadow.depthWrite = enabled; }
    void SetColorWrite(bool enabled) override { m_shadow.colorWrite = enabled; }
    void SetStencilWriteMask(u32 mask) override { m_shadow.stencilWriteMask = mask; }
    void SetLineWidth(f32) override {}
    void SetDepthRange(f32 nearZ, f32 farZ) override;
    void SetClearDepth(f32 depth) override { m_shadow.clearDepth = depth; }
    void SetTextureUnit(i32 unit) override;
    void SetViewport(i32 x, i32 y, i32 width, i32 height) override;
    void SetScissorEnabled(bool enabled) override;
    void SetScissorRect(i32 x, i32 y, i32 width, i32 height) override;
    void ResetScissorRect() override;
    void SetStencilTestEnabled(bool enabled) override { m_shadow.stencilTest = enabled; }
    void SetClearStencil(i32 value) override { m_shadow.clearStencil = value & 0xFF; }
    void SetMultisampleEnabled(bool enabled) override { m_shadow.multisample = enabled; }
    void BeginFrame() override;
    void EndFrame() override;
    void SetStencilState(zulRHICompareFunc backFunc, zulRHICompareFunc frontFunc, i32 ref, u32 mask,
                         zulRHIStencilOp backFail, zulRHIStencilOp backDepthFail, zulRHIStencilOp backPass,
                         zulRHIStencilOp frontFail, zulRHIStencilOp frontDepthFail,
                         zulRHIStencilOp frontPass) override;
    void ResetViewport() override;

    zulRHI1DTexture* Create1DTexture(const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                                     u32 attributes, i32 width) override;
    zulRHI2DTexture* Create2DTexture(const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                                     u32 attributes, i32 width, i32 height, i32 samples, i32 mips,
                                     i32 layers) override;
    void BindTexture(zulRHITexture* texture) override;
    void UnbindTexture(zulRHITexture* texture) override;
    zulRHIBuffer* CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                     zulRHIBufferUsage usage) override;
    zulRHIBuffer* CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                    zulRHIBufferUsage usage) override;
    zulRHIBuffer* CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format) override;
    UniformBufferPtr CreateUniformBuffer(const char* structName, u32 size,
                                         zulRHIGetMembersFn getMembers) override;
    void DrawGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount, u32 vertexCount,
                      u32 firstVertex) override;
    void DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                             zulRHIBuffer* indexBuffer, u32 indexCount, u32 firstIndex) override;
    void DrawInstancedIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                      zulRHIBuffer* indexBuffer, u32 instanceCount, u32 indexCount,
                                      u32 firstIndex, u32 firstInstance) override;
    zulRHIRenderTarget* CreateRenderTarget(i32 width, i32 height, u8 bufferFlags, i32 samples) override;
    void BindRenderTarget(zulRHIRenderTarget* target, u32 mask) override;
    void UnbindRenderTarget() override;
    void Flush() override;
    void ReadBackBuffer(zulArray<u8>& out) override;
    zulRHIOcclusionQuery* CreateOcclusionQuery() override;
    zulRHITimerQuery* CreateTimerQuery() override;
    const i32* GetViewport() override { return m_shadow.viewport; }

    // Drops every device object the state holds (a start that failed, so the
    // device and the window's swap chain go with it).
    void ReleaseDeviceObjects();

    // The registered uniform buffer of a struct name; empty when none.
    UniformBufferPtr FindUniformBuffer(const char* structName);
    zulRHIRenderTargetD3D11* BackBufferTarget() const;
    zulRHIRenderTargetD3D11* CurrentTarget() const;
    i32 NextTextureSerial() { return m_textureSerial++; }

    // The state objects of the current settings (found or created).
    ID3D11RasterizerState* ApplyRasterizerState();
    ID3D11DepthStencilState* ApplyDepthStencilState();
    ID3D11BlendState* ApplyBlendState();
    ID3D11SamplerState* GetSamplerState(const zulRHITexture* texture);
    u32 InputLayoutCount() const { return (u32)m_inputLayouts.size(); }

protected:
    zulRHIUniformBuffer* NewUniformBuffer(const char* structName, u32 size,
                                          zulRHIGetMembersFn getMembers) override;

private:
    void ClearCaches();
    void CreateBackBufferTarget();
    bool PrepareDraw(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                     zulRHIBuffer* indexBuffer);
    bool ApplyInputLayout(const vertexLayoutSet_s* sets, u32 setCount);
    void CommitTextures();
    void TargetSize(i32& width, i32& height) const;
    void WindowSize(i32& width, i32& height) const;
    void StateChanged();

    D3D11_VIEWPORT m_d3dViewport = {};

    // Caches of immutable state objects, keyed by the descriptor's bytes.
    zulD3D11StateCache<ID3D11RasterizerState, D3D11_RASTERIZER_DESC> m_rasterStates;
    zulD3D11StateCache<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC> m_depthStates;
    zulD3D11StateCache<ID3D11BlendState, D3D11_BLEND_DESC> m_blendStates;
    zulD3D11StateCache<ID3D11SamplerState, D3D11_SAMPLER_DESC> m_samplers;
    std::unordered_map<zulD3D11LayoutKey, zulComPtr<ID3D11InputLayout>, zulD3D11LayoutKeyHash> m_inputLayouts;
    // The key the current draw builds, kept here rather than on the stack.
    zulD3D11LayoutKey m_layoutKey;

    zulComPtr<ID3D11RasterizerState> m_curRaster;
    zulComPtr<ID3D11DepthStencilState> m_curDepth;
    u32 m_curStencilRef = 0;
    zulComPtr<ID3D11BlendState> m_curBlend;
    zulComPtr<ID3D11InputLayout> m_curLayout;

    // Texture units.
    i32 m_currentUnit = 0;
    zulRefCountPtr<zulRHITexture> m_unitTexture[MAX_TEXTURE_UNITS];
    i32 m_unitSerial[MAX_TEXTURE_UNITS] = {};
    zulComPtr<ID3D11ShaderResourceView> m_unitView[MAX_TEXTURE_UNITS];
    zulComPtr<ID3D11SamplerState> m_unitSampler[MAX_TEXTURE_UNITS];
    i32 m_textureSerial = 0;

    // What the input assembler holds (raw pointers: compared, never used).
    ID3D11Buffer* m_streamBuffer[ZUL_D3D11_MAX_STREAMS] = {};
    u32 m_streamStride[ZUL_D3D11_MAX_STREAMS] = {};
    ID3D11Buffer* m_indexBuffer = nullptr;
    u32 m_indexSize = 0;
    i32 m_topology = -1;

    zulRefCountPtr<zulRHIRenderTarget> m_backBufferTarget;
    zulRefCountPtr<zulRHIRenderTarget> m_currentTarget;
    u32 m_boundMask = 0;

    // The frames' timestamp-disjoint queries: two in flight, each read a
    // frame late.
    zulComPtr<ID3D11Query> m_disjoint[2];
    bool m_disjointPending[2] = {};
    i32 m_disjointIndex = 0;
    bool m_disjointBegun = false;
};

namespace zulRHID3D11
{
// The tick frequency of the last finished frame (0 before the first).
const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT& FrameTiming();
} // namespace zulRHID3D11
