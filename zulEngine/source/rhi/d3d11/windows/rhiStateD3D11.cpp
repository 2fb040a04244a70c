// The Direct3D 11 state: Init, shadowed settings, viewport and scissor, the
// state-object caches, texture units, render-target binding, clearing,
// presenting and the frame's timing query.
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"

#include <SDL.h>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/rhiStateCodes.h"

namespace
{
// Holds the last disjoint-query result EndFrame managed to read. It starts zeroed, so the
// frequency is 0 until then, and code that divides by it has to test for that.
D3D11_QUERY_DATA_TIMESTAMP_DISJOINT s_frameTiming = {};

// Asks the context for the device on each call instead of keeping a pointer, so no stale device is
// used here after the context makes a new one.
ID3D11Device* Device()
{
    return zulRHID3D11::Context()->Device();
}
ID3D11DeviceContext* Immediate()
{
    return zulRHID3D11::Context()->Immediate();
}

template <class T> zulD3D11DescKey<T> KeyOf(const T& desc)
{
    return zulD3D11DescKey<T>{desc};
}

// The entries are matched by position to the fields of zulRHICompareValues. Swapping two would
// still compile and quietly pick the wrong comparison, so keep both orders in step. The blend and
// stencil tables below work the same way.
const zulRHICompareValues<D3D11_COMPARISON_FUNC> kCompare = {
    D3D11_COMPARISON_LESS_EQUAL, D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_EQUAL,
    D3D11_COMPARISON_NOT_EQUAL,  D3D11_COMPARISON_GREATER,       D3D11_COMPARISON_LESS,
    D3D11_COMPARISON_ALWAYS,     D3D11_COMPARISON_NEVER};
const zulRHIBlendValues<D3D11_BLEND> kBlend = {D3D11_BLEND_ZERO,       D3D11_BLEND_ONE,
                                               D3D11_BLEND_SRC_COLOR,  D3D11_BLEND_INV_SRC_COLOR,
                                               D3D11_BLEND_DEST_COLOR, D3D11_BLEND_INV_DEST_COLOR,
                                               D3D11_BLEND_SRC_ALPHA,  D3D11_BLEND_INV_SRC_ALPHA,
                                               D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_INV_DEST_ALPHA};
const zulRHIStencilValues<D3D11_STENCIL_OP> kStencil = {D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_KEEP,
                                                        D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_DECR,
                                                        D3D11_STENCIL_OP_ZERO};

D3D11_COMPARISON_FUNC CompareFunc(i32 func)
{
    return zulRHICompareValue(kCompare, func);
}

D3D11_STENCIL_OP StencilOp(i32 op)
{
    return zulRHIStencilValue(kStencil, op);
}

// The same RHI factor code is looked up for either side of the blend equation; source tells the
// lookup which side is being filled.
D3D11_BLEND BlendFactor(i32 factor, bool source)
{
    return zulRHIBlendValue(kBlend, factor, source);
}

// The cached object of the description; a new one is made by create (its
// result through the failure convention), then cached and counted.
template <class T, class Desc, class Create>
T* FindOrCreate(zulD3D11StateCache<T, Desc>& cache, const Desc& desc, const char* callName, zulD3D11Stat stat,
                Create create)
{
    // The key is the whole descriptor compared as bytes, so callers must zero it before filling it
    // in. Stray padding bytes would make equal states miss the cache and create duplicates.
    const auto key = KeyOf(desc);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.Get();
    zulComPtr<T> created;
    ZUL_D3D11_CHECK(callName, create(&desc, zulComOut(created)));
    ++zulRHID3D11::Stat(stat).m_value;
    // The cache keeps the owning reference and the caller gets a raw pointer, good until
    // ClearCaches empties the map.
    return (cache[key] = created).Get();
}
} // namespace

// Returns a reference to the live record, which EndFrame may overwrite. Copy it if several fields
// must stay consistent across frames.
const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT& zulRHID3D11::FrameTiming()
{
    return s_frameTiming;
}

void zulRHIStateD3D11::ReleaseDeviceObjects()
{
    for (auto& query : m_disjoint)
        query.Release();
    // With the queries gone, BeginFrame and EndFrame return at their first test until Init creates
    // new ones.
    m_disjointBegun = false;
    m_currentTarget.Release();
    m_backBufferTarget.Release();
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
        m_unitTexture[i].Release();
    m_uniformBuffers.Clear();
    // Also drops the view and sampler recorded for each unit, which is why the loop above releases
    // just the textures.
    ClearCaches();
    std::memset(m_streamBuffer, 0, sizeof(m_streamBuffer));
    m_indexBuffer = nullptr;
    // Minus one stands for no topology recorded, the same start value Init uses.
    m_topology = -1;
}

// Releases in an explicit order, queries and targets first and cached state objects last, instead
// of leaving it to reverse declaration order. The uniform buffer registry belongs to the base
// class, so clearing it here drops its references while this derived object still exists.
zulRHIStateD3D11::~zulRHIStateD3D11()
{
    for (auto& query : m_disjoint)
        query.Release();
    m_currentTarget.Release();
    m_backBufferTarget.Release();
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_unitTexture[i].Release();
        m_unitView[i].Release();
        m_unitSampler[i].Release();
    }
    m_uniformBuffers.Clear();
    ClearCaches();
}

// Empties the caches together with the records of what is bound. The two must go together: if a
// unit's view or sampler record survived, CommitTextures could find it equal to the wanted object
// and skip a bind the device needs.
void zulRHIStateD3D11::ClearCaches()
{
    m_curRaster.Release();
    m_curDepth.Release();
    m_curBlend.Release();
    m_curLayout.Release();
    m_curStencilRef = 0;
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_unitView[i].Release();
        m_unitSampler[i].Release();
    }
    m_inputLayouts.clear();
    m_samplers.clear();
    m_rasterStates.clear();
    m_depthStates.clear();
    m_blendStates.clear();
}

// Puts the state at its starting point for a new device. The order matters: the shadow defaults
// come first because ResetViewport reads the depth range from them, and old bindings are dropped
// before the back-buffer target is built and bound.
void zulRHIStateD3D11::Init()
{
    m_frameCounter = 0;
    // The start every back end shares (source-alpha blending, back faces
    // culled, opaque black clear); no stencil reference is set until
    // SetStencilState, so it starts at all ones.
    m_shadow.SetDefaults();
    m_shadow.stencilState[2] = -1;
    m_textureSerial = 0;

    // Bindings recorded against an earlier device mean nothing to this one;
    // the objects they name go before the counters restart.
    std::memset(m_streamBuffer, 0, sizeof(m_streamBuffer));
    std::memset(m_streamStride, 0, sizeof(m_streamStride));
    m_indexBuffer = nullptr;
    m_indexSize = 0;
    m_topology = -1;
    m_currentTarget.Release();
    m_backBufferTarget.Release();
    m_boundMask = 0;
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
        m_unitTexture[i].Release();
    m_uniformBuffers.Clear();
    // Runs before CreateBackBufferTarget, which counts the texture and target it makes; zeroing
    // later would lose those two. The draw-call counter is left alone here and is zeroed by
    // SwapBuffers.
    for (int i = 0; i < D3D11STAT_COUNT; ++i)
        if (i != D3D11STAT_DRAW_CALLS)
            zulRHID3D11::Stat((zulD3D11Stat)i).m_value = 0;

    // No target is bound yet, so TargetSize falls back to the window size. The same pair of calls
    // is repeated after the back-buffer target is bound, because the swap chain's size may differ
    // from the window's.
    ResetViewport();
    ResetScissorRect();
    m_currentUnit = 0;
    for (int i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        m_unitSerial[i] = 0;
        m_unitTexture[i].Release();
    }
    ClearCaches();
    CreateBackBufferTarget();
    ResetViewport();
    ResetScissorRect();

    D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    // Timestamps can be turned into time only with the frequency a disjoint query reports. Two are
    // made so that one can record while the other's result is fetched.
    for (auto& query : m_disjoint)
        ZUL_D3D11_CHECK("CreateQuery", Device()->CreateQuery(&desc, zulComOut(query)));
    m_disjointBegun = false;
    // Neither query has a result to fetch yet. m_disjointIndex keeps its value, since either slot
    // is a valid start when both are fresh.
    m_disjointPending[0] = m_disjointPending[1] = false;
}

// Replaces the swap chain and its target while keeping the draw settings. The steps must stay in
// this order: release our references, unbind from the context, create the chain, then build the
// new target from it.
void zulRHIStateD3D11::Resize()
{
    zulPlatform::cApp->Printf("zulRHIStateD3D11::Resize: Re-creating swap chain...\n");
    // The old chain goes once nothing holds its buffers; every other binding
    // stays as recorded.
    m_currentTarget.Release();
    m_backBufferTarget.Release();
    // The context holds its own references to bound views, so releasing ours is not enough to free
    // the old buffers.
    Immediate()->OMSetRenderTargets(0, nullptr, nullptr);
    zulRHID3D11::Context()->CreateSwapChain(false);
    CreateBackBufferTarget();
    // Sends the last rectangle again, still counted from the old height. m_viewportBasis also
    // keeps that height, so the next SetDrawState sees a mismatch and recounts if the target's
    // height changed.
    Immediate()->RSSetViewports(1, &m_d3dViewport);
}

void zulRHIStateD3D11::WindowSize(i32& width, i32& height) const
{
    // Both sizes stay 0 when there is no application object or no window, so callers get defined
    // values.
    width = height = 0;
    if (SDL_Window* window = zulPlatform::cApp ? zulPlatform::cApp->GetWindow() : nullptr)
        SDL_GetWindowSize(window, &width, &height);
}

void zulRHIStateD3D11::TargetSize(i32& width, i32& height) const
{
    if (m_currentTarget)
    {
        width = m_currentTarget->m_width;
        height = m_currentTarget->m_height;
        return;
    }
    // With no target bound, as early in Init, the window stands in for it.
    WindowSize(width, height);
}

void zulRHIStateD3D11::StateChanged()
{
    ++zulRHID3D11::Stat(D3D11STAT_STATE_CHANGES).m_value;
}

// Copies the wanted settings into the shadow and sends the device just the parts that cannot wait
// for a draw. Later steps depend on earlier ones: the target height is read before the viewport
// test, and the old scissor flag before it is overwritten.
void zulRHIStateD3D11::SetDrawState(const zulRHIDrawState& next)
{
    zulRHIDrawState& cur = m_shadow;
// Change stores the new value in the shadow and reports whether it differed, so using it inside a
// condition also performs the update.
#define ZUL_CHANGED(field) zulRHIDrawState::Change(cur.field, next.field)
    // Read when the next draw builds its state objects, or by Clear.
    ZUL_CHANGED(clearColor);
    ZUL_CHANGED(blend);
    ZUL_CHANGED(depthTest);
    ZUL_CHANGED(depthFunc);
    ZUL_CHANGED(blendFunc);
    ZUL_CHANGED(cull);
    ZUL_CHANGED(cullMode);
    ZUL_CHANGED(polygonMode);
    ZUL_CHANGED(depthWrite);
    ZUL_CHANGED(colorWrite);
    ZUL_CHANGED(stencilWriteMask);
    ZUL_CHANGED(lineWidth);
    ZUL_CHANGED(clearDepth);
    ZUL_CHANGED(stencilTest);
    // A stencil value is 8 bits wide, so higher bits are cut off: 0x1FF is stored as 0xFF, and -1
    // as 255.
    cur.clearStencil = next.clearStencil & 0xFF;
    ZUL_CHANGED(multisample);
    ZUL_CHANGED(stencilState);
    // Depth range, viewport and scissor box go to the device at once. The
    // viewport and the box count from the target's bottom, so a new target
    // makes the same values new rectangles.
    i32 w, h;
    TargetSize(w, h);
    // Evaluated on its own line because it must store the depth range every time. Inside the
    // condition below, a changed viewport would short-circuit the test and leave the old range in
    // the shadow.
    const bool range = ZUL_CHANGED(depthRange);
    if (ZUL_CHANGED(viewport) || range || h != m_viewportBasis)
        ApplyViewport(h);
    // Must be read before the next line, where ZUL_CHANGED overwrites cur.scissor.
    const bool wasOn = cur.scissor != 0;
    if (ZUL_CHANGED(scissor) && !cur.scissor && wasOn)
        ResetScissorRect();
    // The box is passed from next because ApplyScissorRect does the comparing and storing itself.
    // While scissoring is off the box is ignored, and the shadow keeps the full-target area set by
    // ResetScissorRect.
    if (cur.scissor)
        ApplyScissorRect(next.scissorRect);
#undef ZUL_CHANGED
}

void zulRHIStateD3D11::ApplyViewport(i32 targetHeight)
{
    const i32* v = m_shadow.viewport;
    // Direct3D measures the top edge downwards, so y is flipped. For a target 1080 high and a
    // viewport of {0, 0, 1280, 720}, the top is 1080 - 0 - 720 = 360, which places it against the
    // bottom edge.
    m_d3dViewport = {(f32)v[0],
                     (f32)(targetHeight - v[1] - v[3]),
                     (f32)v[2],
                     (f32)v[3],
                     m_shadow.depthRange[0],
                     m_shadow.depthRange[1]};
    Immediate()->RSSetViewports(1, &m_d3dViewport);
    m_viewportBasis = targetHeight;
}

void zulRHIStateD3D11::ResetViewport()
{
    i32 w, h, ww, wh;
    TargetSize(w, h);
    WindowSize(ww, wh);
    // Covers the window's area, set against the bottom of the target. A window 720 high in a
    // target 1080 high starts at 360; with equal heights it starts at 0.
    m_d3dViewport = {0.0f, (f32)(h - wh), (f32)ww, (f32)wh, m_shadow.depthRange[0], m_shadow.depthRange[1]};
    if (ID3D11DeviceContext* ctx = Immediate())
        ctx->RSSetViewports(1, &m_d3dViewport);
    m_viewportBasis = h;
    const i32 area[4] = {0, 0, ww, wh};
    // The shadow gets the same area in bottom-left coordinates, so a draw state asking for exactly
    // this viewport is seen as unchanged and not sent again.
    zulRHIDrawState::Change(m_shadow.viewport, area);
}

void zulRHIStateD3D11::ApplyScissorRect(const i32 (&box)[4])
{
    const i32 hs = m_currentTarget ? m_currentTarget->m_height : m_shadow.viewport[3];
    // Change comes first so that a new box is stored whatever the height does. The early return
    // needs both an unchanged box and an unchanged height, since the same box in a target of
    // another height is a different device rectangle.
    if (!zulRHIDrawState::Change(m_shadow.scissorRect, box) && hs == m_scissorBasis)
        return;
    m_scissorBasis = hs;
    const i32 x = box[0], y = box[1], width = box[2], height = box[3];
    // With hs = 600 and a box of {10, 20, 100, 50}, the rectangle is left 10, top 600 - 20 - 50 =
    // 530, right 110 and bottom 600 - 20 = 580.
    D3D11_RECT rect = {x, hs - y - height, x + width, hs - y};
    // An empty rectangle lets nothing through, as on the other back ends.
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        rect = {0, 0, 0, 0};
    Immediate()->RSSetScissorRects(1, &rect);
}

void zulRHIStateD3D11::ResetScissorRect()
{
    i32 w, h;
    TargetSize(w, h);
    const D3D11_RECT rect = {0, 0, w, h};
    if (ID3D11DeviceContext* ctx = Immediate())
        ctx->RSSetScissorRects(1, &rect);
    // The full target reads the same from either origin, so no flip is needed here.
    const i32 area[4] = {0, 0, w, h};
    zulRHIDrawState::Change(m_shadow.scissorRect, area);
    // The next box set while scissoring goes to the device anew.
    m_scissorBasis = -1;
}

ID3D11RasterizerState* zulRHIStateD3D11::ApplyRasterizerState()
{
    D3D11_RASTERIZER_DESC desc;
    // Zeroing clears the padding as well as the fields, which the byte-wise cache key relies on.
    // The other descriptor builders below start the same way.
    std::memset(&desc, 0, sizeof(desc));
    // Direct3D 11 fills polygons either solid or as wireframe, so modes 1 and 2 share wireframe
    // and all other values give solid.
    desc.FillMode =
        (m_shadow.polygonMode == 1 || m_shadow.polygonMode == 2) ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    // Culling that is switched on with a mode other than front or back ends up as no culling.
    desc.CullMode = !m_shadow.cull                       ? D3D11_CULL_NONE
                    : m_shadow.cullMode == RHICULL_FRONT ? D3D11_CULL_FRONT
                    : m_shadow.cullMode == RHICULL_BACK  ? D3D11_CULL_BACK
                                                         : D3D11_CULL_NONE;
    // Direct3D takes clockwise triangles as front-facing unless told otherwise; this makes
    // counter-clockwise the front, and the cull modes above depend on it.
    desc.FrontCounterClockwise = TRUE;
    // Has to be set by hand: the API's default is on, but the zeroed descriptor would turn depth
    // clipping off.
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = m_shadow.scissor ? TRUE : FALSE;
    desc.MultisampleEnable = m_shadow.multisample ? TRUE : FALSE;
    return FindOrCreate(m_rasterStates, desc, "CreateRasterizerState", D3D11STAT_RASTER_STATES,
                        [](const auto* d, ID3D11RasterizerState** out)
                        { return Device()->CreateRasterizerState(d, out); });
}

ID3D11DepthStencilState* zulRHIStateD3D11::ApplyDepthStencilState()
{
    D3D11_DEPTH_STENCIL_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.DepthEnable = m_shadow.depthTest ? TRUE : FALSE;
    desc.DepthWriteMask = m_shadow.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = CompareFunc(m_shadow.depthFunc);
    desc.StencilEnable = m_shadow.stencilTest ? TRUE : FALSE;
    // Masks are 8 bits in Direct3D 11, so a setting of -1 becomes 0xFF, which reads every stencil
    // bit.
    desc.StencilReadMask = (UINT8)(m_shadow.stencilState[3] & 0xFF);
    desc.StencilWriteMask = (UINT8)(m_shadow.stencilWriteMask & 0xFF);
    // In stencilState, entries 0 and 1 are the back and front comparisons, 4 to 6 the back
    // operations and 7 to 9 the front ones, each in the order stencil fail, depth fail, pass.
    // Entry 2, the reference value, is not used here because Direct3D 11 takes it when the state
    // is bound, so changing it needs no new object.
    desc.FrontFace = {StencilOp(m_shadow.stencilState[7]), StencilOp(m_shadow.stencilState[8]),
                      StencilOp(m_shadow.stencilState[9]), CompareFunc(m_shadow.stencilState[1])};
    desc.BackFace = {StencilOp(m_shadow.stencilState[4]), StencilOp(m_shadow.stencilState[5]),
                     StencilOp(m_shadow.stencilState[6]), CompareFunc(m_shadow.stencilState[0])};
    return FindOrCreate(m_depthStates, desc, "CreateDepthStencilState", D3D11STAT_DEPTHSTENCIL_STATES,
                        [](const auto* d, ID3D11DepthStencilState** out)
                        { return Device()->CreateDepthStencilState(d, out); });
}

ID3D11BlendState* zulRHIStateD3D11::ApplyBlendState()
{
    D3D11_BLEND_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // IndependentBlendEnable stays zero, so Direct3D applies the first entry to all targets. The
    // entries are filled alike, so equal settings give equal keys.
    for (D3D11_RENDER_TARGET_BLEND_DESC& rt : desc.RenderTarget)
    {
        rt.BlendEnable = m_shadow.blend ? TRUE : FALSE;
        rt.SrcBlend = BlendFactor(m_shadow.blendFunc[0], true);
        rt.DestBlend = BlendFactor(m_shadow.blendFunc[1], false);
        rt.BlendOp = D3D11_BLEND_OP_ADD;
        rt.SrcBlendAlpha = BlendFactor(m_shadow.blendFunc[2], true);
        rt.DestBlendAlpha = BlendFactor(m_shadow.blendFunc[3], false);
        rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        // Colour writing is all channels or none; the shadow has no per-channel mask here.
        rt.RenderTargetWriteMask = m_shadow.colorWrite ? D3D11_COLOR_WRITE_ENABLE_ALL : 0;
    }
    return FindOrCreate(m_blendStates, desc, "CreateBlendState", D3D11STAT_BLEND_STATES,
                        [](const auto* d, ID3D11BlendState** out)
                        { return Device()->CreateBlendState(d, out); });
}

ID3D11SamplerState* zulRHIStateD3D11::GetSamplerState(const zulRHITexture* texture)
{
    D3D11_SAMPLER_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    const D3D11_TEXTURE_ADDRESS_MODE address = texture->m_wrap == RHIWRAP_CLAMP ? D3D11_TEXTURE_ADDRESS_CLAMP
                                               : texture->m_wrap == RHIWRAP_MIRROR
                                                   ? D3D11_TEXTURE_ADDRESS_MIRROR
                                                   : D3D11_TEXTURE_ADDRESS_WRAP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    // The cvar is read on each call, so a change takes effect at the next CommitTextures, which
    // then finds or creates a matching sampler.
    const i32 anisotropy = r_rhimaxanisotropic.GetInt();
    const f32 maximum = zulRHID3D11::Context()->m_maxAnisotropy;
    // Stays at 1 for point and linear filtering, so changing the anisotropy cvar does not create
    // duplicates of those samplers.
    desc.MaxAnisotropy = 1;
    if (texture->m_filter == RHIFILTER_NEAREST)
        desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    else if (texture->m_filter == 4 && anisotropy > 0)
    {
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
        // Takes the smaller of the setting and the device limit: a setting of 16 with a limit of 8
        // gives 8. A setting of 0 or less never gets here and falls through to linear filtering.
        desc.MaxAnisotropy = (UINT)((f32)anisotropy < maximum ? (f32)anisotropy : maximum);
    }
    else
        desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    // Not used by these filters, but zero is not a valid comparison value, so the zeroed field
    // needs a real one.
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // The zeroed value would hold sampling at the largest mip level; the maximum leaves the whole
    // chain usable.
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    return FindOrCreate(m_samplers, desc, "CreateSamplerState", D3D11STAT_SAMPLERS,
                        [](const auto* d, ID3D11SamplerState** out)
                        { return Device()->CreateSamplerState(d, out); });
}

// --- texture units -----------------------------------------------------------

void zulRHIStateD3D11::SetTextureUnit(i32 unit)
{
    // An out-of-range unit is ignored and the previous one stays selected, which keeps
    // m_currentUnit a valid index for the array accesses below.
    if (unit >= 0 && unit < MAX_TEXTURE_UNITS)
        m_currentUnit = unit;
}

// Records the texture for the current unit without touching the device; CommitTextures does the
// binding. A null texture changes nothing, so clearing a unit takes UnbindTexture.
void zulRHIStateD3D11::BindTexture(zulRHITexture* texture)
{
    zulAssert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    zulAssert(texture);
    if (!texture)
        return;
    if (auto* t2 = dynamic_cast<zulRHI2DTextureD3D11*>(texture))
        m_unitSerial[m_currentUnit] = t2->m_serial;
    else if (auto* t1 = dynamic_cast<zulRHI1DTextureD3D11*>(texture))
        m_unitSerial[m_currentUnit] = t1->m_serial;
    m_unitTexture[m_currentUnit] = texture;
}

// Clears the currently selected unit whatever texture is passed, so select the unit first. The
// device is called only if a view is recorded there, and the sampler stays bound for the next
// texture to reuse or replace.
void zulRHIStateD3D11::UnbindTexture(zulRHITexture*)
{
    zulAssert(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS);
    const i32 unit = m_currentUnit;
    if (m_unitView[unit])
    {
        ID3D11ShaderResourceView* none = nullptr;
        Immediate()->PSSetShaderResources((UINT)unit, 1, &none);
        m_unitView[unit].Release();
    }
    m_unitSerial[unit] = 0;
    m_unitTexture[unit].Release();
}

void zulRHIStateD3D11::UnbindAllTextures()
{
    for (i32 unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        m_currentUnit = unit;
        UnbindTexture(nullptr);
    }
    // Unit 0 is left selected, not the unit that was current before the call.
    m_currentUnit = 0;
}

// Brings the device in line with the recorded textures, calling it just where the wanted view or
// sampler differs from the last one bound. Units without a texture are skipped.
void zulRHIStateD3D11::CommitTextures()
{
    for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        zulRHITexture* texture = m_unitTexture[unit].Get();
        if (!texture)
            continue;
        ID3D11SamplerState* sampler = GetSamplerState(texture);
        ID3D11ShaderResourceView* view = nullptr;
        if (auto* t2 = dynamic_cast<zulRHI2DTextureD3D11*>(texture))
            view = t2->m_view.Get();
        else if (auto* t1 = dynamic_cast<zulRHI1DTextureD3D11*>(texture))
            view = t1->m_view.Get();
        else
            zulAssert(0);
        // BindRenderTarget empties these records when it unbinds views, so the comparison fails
        // here and the texture is bound again without another BindTexture.
        if (view != m_unitView[unit].Get())
        {
            Immediate()->PSSetShaderResources((UINT)unit, 1, &view);
            m_unitView[unit] = view;
            StateChanged();
        }
        if (sampler != m_unitSampler[unit].Get())
        {
            Immediate()->PSSetSamplers((UINT)unit, 1, &sampler);
            m_unitSampler[unit] = sampler;
            StateChanged();
        }
    }
}

// --- render targets, clearing and presenting ---------------------------------

zulRHIRenderTargetD3D11* zulRHIStateD3D11::BackBufferTarget() const
{
    // The cast is unchecked and relies on targets coming from this class, which creates them as
    // zulRHIRenderTargetD3D11. It gives null when there is no target.
    return static_cast<zulRHIRenderTargetD3D11*>(m_backBufferTarget.Get());
}

zulRHIRenderTargetD3D11* zulRHIStateD3D11::CurrentTarget() const
{
    return static_cast<zulRHIRenderTargetD3D11*>(m_currentTarget.Get());
}

void zulRHIStateD3D11::CreateBackBufferTarget()
{
    i32 w, h;
    WindowSize(w, h);
    ++zulRHID3D11::Stat(D3D11STAT_TEXTURE_RESOURCES).m_value;
    zulRefCountPtr<zulRHITexture> texture(new zulRHI2DTextureD3D11(
        this, nullptr, RHIWRAP_CLAMP, 1, RPF_RGBA8, RTA_RENDERTARGET | RTA_BACKBUFFERTARGET, w, h, 1, 1, 1));
    // The target takes its size from the swap chain's real buffers, while the texture above takes
    // the window's.
    DXGI_SWAP_CHAIN_DESC desc = {};
    zulRHID3D11::Context()->SwapChain()->GetDesc(&desc);
    ++zulRHID3D11::Stat(D3D11STAT_RENDER_TARGETS).m_value;
    m_backBufferTarget =
        new zulRHIRenderTargetD3D11(this, (i32)desc.BufferDesc.Width, (i32)desc.BufferDesc.Height, 7, 1);
    zulAssert(m_backBufferTarget);
    m_backBufferTarget->SetAttachment(0, texture.Get(), 0, 0);
    // Mask 15 is binary 1111 and selects colour attachments 0 to 3. Only attachment 0 was set, so
    // one view is bound.
    BindRenderTarget(m_backBufferTarget.Get(), 15);
}

zulRHIRenderTarget* zulRHIStateD3D11::CreateRenderTarget(i32 width, i32 height, u8 bufferFlags, i32 samples)
{
    ++zulRHID3D11::Stat(D3D11STAT_RENDER_TARGETS).m_value;
    // No reference is kept here, so the caller must take ownership of the returned object.
    return new zulRHIRenderTargetD3D11(this, width, height, bufferFlags, samples);
}

void zulRHIStateD3D11::BindRenderTarget(zulRHIRenderTarget* target, u32 mask)
{
    // Null means the back buffer, so callers can return to it without holding its pointer.
    if (!target)
        target = m_backBufferTarget.Get();
    if (!target)
        return;
    // Repeated binds are skipped except for the back buffer, which is sent every time: SwapBuffers
    // counts on its call reaching the device, as a flip-model Present unbinds the back buffer.
    if (target != m_backBufferTarget.Get() && target == m_currentTarget.Get() && mask == m_boundMask)
        return;
    auto* rt = static_cast<zulRHIRenderTargetD3D11*>(target);
    ID3D11RenderTargetView* views[RHI_MAX_COLORATTACHMENTS] = {};
    UINT count = 0;
    // Views are packed without gaps. With mask 5 and attachments 0 and 2 present, they go to
    // output slots 0 and 1.
    for (int i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
        if ((mask & (1u << i)) && rt->m_views[i])
            views[count++] = rt->m_views[i].Get();
    // With no colour view to bind, the previous target stays bound and recorded.
    if (count == 0)
    {
        zulAssert(count != 0);
        return;
    }
    // A texture about to be drawn into must not stay bound for reading.
    for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        if (!m_unitView[unit])
            continue;
        ID3D11ShaderResourceView* none = nullptr;
        Immediate()->PSSetShaderResources((UINT)unit, 1, &none);
        // Only the bound view is forgotten; m_unitTexture keeps the texture, so the next
        // CommitTextures can restore it.
        m_unitView[unit].Release();
    }
    Immediate()->OMSetRenderTargets(count, views, rt->m_depthView.Get());
    m_currentTarget = target;
    m_boundMask = mask;
}

void zulRHIStateD3D11::UnbindRenderTarget()
{
    BindRenderTarget(m_backBufferTarget.Get(), 15);
}

void zulRHIStateD3D11::Clear(i32 flags)
{
    zulRHIRenderTargetD3D11* rt = CurrentTarget();
    if (!rt)
    {
        zulAssert(0);
        return;
    }
    // Clears every colour view the target has, including those left out of the bound mask.
    // Direct3D clears whole views, so the viewport and scissor box do not limit it.
    if (flags & RHICLEAR_COLOR)
        for (auto& view : rt->m_views)
            if (view)
                Immediate()->ClearRenderTargetView(view.Get(), m_shadow.clearColor);
    if ((flags & (RHICLEAR_DEPTH | RHICLEAR_STENCIL)) && rt->m_depthView)
    {
        UINT what = 0;
        if (flags & RHICLEAR_DEPTH)
            what |= D3D11_CLEAR_DEPTH;
        if (flags & RHICLEAR_STENCIL)
            what |= D3D11_CLEAR_STENCIL;
        Immediate()->ClearDepthStencilView(rt->m_depthView.Get(), what, m_shadow.clearDepth,
                                           m_shadow.clearStencil);
    }
}

void zulRHIStateD3D11::SwapBuffers()
{
    IDXGISwapChain* chain = zulRHID3D11::Context()->SwapChain();
    zulAssert(chain);
    zulAssert(!zulPlatform::cThread || zulPlatform::cThread->IsInMainThread());
    if (!chain)
        return;
    // The adaptive setting (-1) has no Direct3D 11 form: it presents as 0
    // here while the user's setting stays as it is.
    const zulCvar* vsync = Cvar_Find("v_vsync");
    i32 interval = vsync ? const_cast<zulCvar*>(vsync)->GetInt() : 0;
    // Clamps the interval to 0 or 1, so a setting of 2 also waits for one refresh. A missing cvar
    // presents without waiting.
    interval = interval < 0 ? 0 : interval > 1 ? 1 : interval;
    ZUL_D3D11_CHECK("Error", chain->Present((UINT)interval, 0));
    ++m_frameCounter;
    // Both counters cover a single frame, so they restart after Present. They go before the bind
    // below, which belongs to the next frame.
    zulRHID3D11::Stat(D3D11STAT_DRAW_CALLS).m_value = 0;
    zulRHID3D11::Stat(D3D11STAT_STATE_CHANGES).m_value = 0;
    BindRenderTarget(m_backBufferTarget.Get(), 15);
}

void zulRHIStateD3D11::Flush()
{
    Immediate()->Flush();
}

void zulRHIStateD3D11::ReadBackBuffer(zulArray<u8>& out)
{
    zulRHIRenderTargetD3D11* back = BackBufferTarget();
    zulAssert(back && back->GetAttachment(0));
    // Emptied before any early return, so a failed read leaves an empty array and not old pixels.
    out.Clear();
    if (!back || !back->GetAttachment(0))
        return;
    auto* texture = static_cast<zulRHI2DTextureD3D11*>(back->GetAttachment(0));
    const u8* pixels = static_cast<const u8*>(texture->ReadPixels());
    if (!pixels)
        return;
    // Four bytes per pixel with rows packed tightly: 1280 by 720 gives 3,686,400 bytes.
    const u32 bytes = (u32)texture->m_width * (u32)texture->m_height * 4;
    out.Insert(bytes - 1);
    std::memcpy(out.Data(), pixels, bytes);
}

// --- frame timing --------------------------------------------------------------

void zulRHIStateD3D11::BeginFrame()
{
    // Does nothing without a query or when one is already running, so a repeated call cannot begin
    // the same query twice.
    if (!m_disjoint[m_disjointIndex] || m_disjointBegun)
        return;
    Immediate()->Begin(m_disjoint[m_disjointIndex].Get());
    m_disjointBegun = true;
}

void zulRHIStateD3D11::EndFrame()
{
    if (!m_disjoint[m_disjointIndex] || !m_disjointBegun)
        return;
    Immediate()->End(m_disjoint[m_disjointIndex].Get());
    m_disjointBegun = false;
    m_disjointPending[m_disjointIndex] = true;
    // The previous frame's query is read, without waiting: the CPU never
    // stalls on the GPU, and a frame not done yet keeps the last frequency.
    m_disjointIndex ^= 1;
    if (m_disjointPending[m_disjointIndex])
    {
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT data;
        // GetData returns S_FALSE while the GPU is still working, so only S_OK may replace the
        // stored timing.
        if (Immediate()->GetData(m_disjoint[m_disjointIndex].Get(), &data, sizeof(data),
                                 D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK)
            s_frameTiming = data;
        // Begun again next frame either way; a result not there yet is lost.
        m_disjointPending[m_disjointIndex] = false;
    }
}

zulRHIOcclusionQuery* zulRHIStateD3D11::CreateOcclusionQuery()
{
    ++zulRHID3D11::Stat(D3D11STAT_OCCLUSION_QUERIES).m_value;
    return new zulRHIOcclusionQueryD3D11(GetResourceList(RK_OCCLUSIONQUERY));
}

zulRHITimerQuery* zulRHIStateD3D11::CreateTimerQuery()
{
    ++zulRHID3D11::Stat(D3D11STAT_TIMER_QUERIES).m_value;
    return new zulRHITimerQueryD3D11(GetResourceList(RK_TIMERQUERY));
}

// --- buffers and textures --------------------------------------------------------

zulRHIBuffer* zulRHIStateD3D11::CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                                   zulRHIBufferUsage usage)
{
    ++zulRHID3D11::Stat(D3D11STAT_VERTEX_BUFFERS).m_value;
    return new zulD3D11Buffer(GetResourceList(RK_BUFFER), count, stride, usage, D3D11_BIND_VERTEX_BUFFER,
                              data);
}

zulRHIBuffer* zulRHIStateD3D11::CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                                  zulRHIBufferUsage usage)
{
    ++zulRHID3D11::Stat(D3D11STAT_INDEX_BUFFERS).m_value;
    return new zulD3D11Buffer(GetResourceList(RK_BUFFER), count, elementSize, usage, D3D11_BIND_INDEX_BUFFER,
                              data);
}

zulRHIBuffer* zulRHIStateD3D11::CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format)
{
    // Unlike the vertex and index buffer creators, this one raises no counter.
    return new zulD3D11PixelBuffer(GetResourceList(RK_PIXELBUFFER), width, height, format);
}

zulRHIState::UniformBufferPtr zulRHIStateD3D11::CreateUniformBuffer(const char* structName, u32 size,
                                                                    zulRHIGetMembersFn getMembers)
{
    ++zulRHID3D11::Stat(D3D11STAT_UNIFORM_BUFFERS).m_value;
    // Adds just the counting and leaves the rest to the base class; NewUniformBuffer below
    // supplies the Direct3D 11 type.
    return zulRHIState::CreateUniformBuffer(structName, size, getMembers);
}

zulRHIUniformBuffer* zulRHIStateD3D11::NewUniformBuffer(const char* structName, u32 size,
                                                        zulRHIGetMembersFn getMembers)
{
    return new zulRHIUniformBufferD3D11(this, structName, size, getMembers);
}

zulRHIState::UniformBufferPtr zulRHIStateD3D11::FindUniformBuffer(const char* structName)
{
    UniformBufferPtr found;
    // A null name is looked up as an empty string, and found stays empty when nothing matches.
    m_uniformBuffers.Find(structName ? structName : "", found);
    return found;
}

zulRHI1DTexture* zulRHIStateD3D11::Create1DTexture(const void* data, i32 wrap, i32 filter,
                                                   zulRHIPixelFormat format, u32 attributes, i32 width)
{
    ++zulRHID3D11::Stat(D3D11STAT_TEXTURE_RESOURCES).m_value;
    return new zulRHI1DTextureD3D11(this, data, wrap, filter, format, attributes, width);
}

zulRHI2DTexture* zulRHIStateD3D11::Create2DTexture(const void* data, i32 wrap, i32 filter,
                                                   zulRHIPixelFormat format, u32 attributes, i32 width,
                                                   i32 height, i32 samples, i32 mips, i32 layers)
{
    ++zulRHID3D11::Stat(D3D11STAT_TEXTURE_RESOURCES).m_value;
    return new zulRHI2DTextureD3D11(this, data, wrap, filter, format, attributes, width, height, samples,
                                    mips, layers);
}
