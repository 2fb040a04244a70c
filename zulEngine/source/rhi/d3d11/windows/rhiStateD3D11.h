// zulRHIStateD3D11: the RHI state on Direct3D 11. A draw state is only
// stored; the next draw builds the rasterizer, depth-stencil and blend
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

    ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_OVERRIDE, ZUL_RHI_SKIP)
    void Resize() override;
    void BeginFrame() override;
    void EndFrame() override;
    UniformBufferPtr CreateUniformBuffer(const char* structName, u32 size,
                                         zulRHIGetMembersFn getMembers) override;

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
    // The draw state's viewport (with its depth range) and scissor box to
    // the device, counted from the target's bottom.
    void ApplyViewport(i32 targetHeight);
    void ApplyScissorRect(const i32 (&box)[4]);
    void WindowSize(i32& width, i32& height) const;
    void StateChanged();

    D3D11_VIEWPORT m_d3dViewport = {};
    // The target height the viewport and the box were last counted from
    // (-1: none yet).
    i32 m_viewportBasis = -1;
    i32 m_scissorBasis = -1;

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
