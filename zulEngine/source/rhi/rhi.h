// The rendering hardware interface: the only road to the GPU. One back end
// (chosen by rhiAdapter.h) creates three objects and stores them in the
// zulRHI globals: the context (device, capabilities, vendor), the state
// (shadowed fixed-function state, resource creation, draws, render targets,
// presenting) and the shader manager. Every call into them is made on the
// main thread; the game thread reaches them through render commands.
//
// Usage:
//   zulRHI::cState->SetBlendEnabled(true);
//   zulRHI::cState->DrawElements(RHIPRIM_TRIANGLES, vb, ib, attribs, 3, 0, 0);
//
// Shadowing: every back end keeps the last value of each fixed-function
// setter in the base's zulRHIShadowState (m_shadow); one that issues calls at
// once returns when a setter is called with the value it already holds
// (zulRHIShadowState::Change), so only changes reach the API, and one that
// builds state objects at draw time reads them from there.
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rhi/rhiResources.h"

enum zulRHIPrimitive : i32
{
    RHIPRIM_TRIANGLES = 0, // any value other than 1 and 2 draws triangles
    RHIPRIM_LINES = 1,
    RHIPRIM_TRIANGLESTRIP = 2,
};

enum zulRHICompareFunc : i32
{
    RHICMP_LEQUAL = 0,
    RHICMP_GEQUAL,
    RHICMP_EQUAL,
    RHICMP_NOTEQUAL,
    RHICMP_GREATER,
    RHICMP_LESS,
    RHICMP_ALWAYS,
    RHICMP_NEVER,
};

enum zulRHIBlendFactor : i32
{
    RHIBLEND_ZERO = 0,
    RHIBLEND_ONE,
    RHIBLEND_OTHER_COLOR, // destination colour as a source factor, source colour as a destination factor
    RHIBLEND_ONE_MINUS_OTHER_COLOR,
    RHIBLEND_SRC_ALPHA,
    RHIBLEND_ONE_MINUS_SRC_ALPHA,
    RHIBLEND_DST_ALPHA,
    RHIBLEND_ONE_MINUS_DST_ALPHA,
};

enum zulRHIStencilOp : i32
{
    RHISTENCIL_REPLACE = 0,
    RHISTENCIL_KEEP,
    RHISTENCIL_INCR,
    RHISTENCIL_DECR,
    RHISTENCIL_ZERO,
};

enum : i32
{
    RHICULL_FRONT = 1,
    RHICULL_BACK = 2,
    RHICULL_BOTH = 3,

    RHIPOLY_LINES = 1,
    RHIPOLY_POINTS = 2, // anything else fills

    RHICLEAR_COLOR = 1,
    RHICLEAR_DEPTH = 2,
    RHICLEAR_STENCIL = 4,
    RHICLEAR_ALL = 7,

    RHIWRAP_CLAMP = 1,
    RHIWRAP_MIRROR = 3, // anything else repeats

    RHIFILTER_NEAREST = 2, // 2 and 3 are nearest, anything else linear
    RHIFILTER_NEAREST_MIP = 3,
};

class zulRHIContext
{
public:
    // The globals never point at a destroyed back end.
    virtual ~zulRHIContext();
    // Creates the device; throws zulException with a message on failure and
    // sets m_bInitialised as its last step.
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool HasOcclusionQueries() { return false; }
    virtual bool HasBlitFramebuffer() { return false; }
    virtual bool HasAnisotropicFiltering() { return false; }
    virtual bool HasUniformBuffers() { return false; }
    virtual bool HasBaseInstance() { return false; }
    // Render-target textures are addressed bottom-up (callers flip v) and
    // partly used textures get a half-texel inset.
    virtual bool IsOpenGL() { return false; }
    virtual bool IsATI() { return false; }
    virtual bool IsNVIDIA() { return false; }
    virtual bool IsIntel() { return false; }
    // windowed: the window is in the background (or windowed), so exclusive
    // fullscreen is left until it returns.
    virtual void SetFullscreenState(bool windowed) {}
    virtual bool IsMesa() { return false; }
    virtual bool IsLimitedDriver() { return false; }
    virtual void Reserved15() {}
    virtual void Reserved16() {}
    // Byte counts; zero where the back end cannot ask.
    virtual void GetVideoMemoryInfo(u64& total, u64& dedicated, u64& available)
    {
        total = dedicated = available = 0;
    }
    // Device limits; 0 where the back end does not say (callers keep their
    // own ranges then).
    virtual i32 GetMaxTextureSize() { return 0; }
    virtual i32 GetMaxSamples() { return 0; }

    bool IsInitialised() const { return m_bInitialised; }

    bool m_bInitialised = false;
    zulStr m_vendor;
    zulStr m_renderer;
    zulStr m_version;
};

// The last value of every shadowed setter. Fields start unset, so the first
// call of each setter after Reset always reaches the API; SetDefaults gives
// the state every back end starts a device in.
struct zulRHIShadowState
{
    zulRHIShadowState() { Reset(); }
    void Reset();
    // Blending off (source alpha over), depth test off (less or equal) with
    // writes on, back faces culled, filled polygons, colour writes on,
    // stencil off (always, keep, reference 0, masks 0xFF), scissor and
    // multisampling off, unit 0, clear to opaque black, depth 1 and stencil
    // 0, depth range 0..1, lines 1 wide; viewport and scissor box empty.
    void SetDefaults();

    // Stores value and returns true when it differs from the stored one.
    template <class T> static bool Change(T& slot, const T& value)
    {
        if (slot == value)
            return false;
        slot = value;
        return true;
    }
    template <class T, int N> static bool Change(T (&slots)[N], const T (&values)[N])
    {
        bool same = true;
        for (int i = 0; i < N; ++i)
            same = same && slots[i] == values[i];
        if (same)
            return false;
        for (int i = 0; i < N; ++i)
            slots[i] = values[i];
        return true;
    }

    // The setters that take several values, packed as the fields hold them;
    // each returns true when anything changed.
    bool ChangeBlendFunc(zulRHIBlendFactor srcColor, zulRHIBlendFactor dstColor, zulRHIBlendFactor srcAlpha,
                         zulRHIBlendFactor dstAlpha);
    bool ChangeStencilState(zulRHICompareFunc backFunc, zulRHICompareFunc frontFunc, i32 ref, u32 mask,
                            zulRHIStencilOp backFail, zulRHIStencilOp backDepthFail, zulRHIStencilOp backPass,
                            zulRHIStencilOp frontFail, zulRHIStencilOp frontDepthFail,
                            zulRHIStencilOp frontPass);
    bool ChangeViewport(i32 x, i32 y, i32 width, i32 height);
    bool ChangeScissorRect(i32 x, i32 y, i32 width, i32 height);

    i32 blend;
    i32 depthTest;
    i32 depthFunc;
    i32 blendFunc[4];
    i32 cull;
    i32 cullMode;
    i32 polygonMode;
    i32 depthWrite;
    i32 colorWrite;
    i32 stencilWriteMask;
    f32 lineWidth;
    f32 depthRange[2];
    f32 clearDepth;
    i32 textureUnit;
    i32 viewport[4];
    i32 scissor;
    i32 scissorRect[4];
    i32 stencilTest;
    i32 clearStencil;
    i32 multisample;
    // Back and front compare functions, reference, compare mask, then the
    // back and the front fail, depth-fail and pass operations.
    i32 stencilState[10];
    f32 clearColor[4];
};

class zulRHIState
{
public:
    typedef zulSharedPtr<zulRHIUniformBuffer> UniformBufferPtr;

    enum ResourceKind
    {
        RK_TEXTURE,
        RK_BUFFER,
        RK_RENDERTARGET,
        RK_OCCLUSIONQUERY,
        RK_TIMERQUERY,
        RK_PIXELBUFFER,
        RK_OTHER,
        RK_COUNT
    };

    zulRHIState() = default;
    virtual ~zulRHIState();
    zulRHIState(const zulRHIState&) = delete;
    zulRHIState& operator=(const zulRHIState&) = delete;

    virtual void Init() = 0;
    virtual void Resize() {}
    // Presents; main thread only; advances the frame counter.
    virtual void SwapBuffers() = 0;
    virtual void Clear(i32 flags) = 0;
    virtual void Finish() {}
    virtual void SetClearColor(f32 r, f32 g, f32 b, f32 a) = 0;
    virtual void UnbindAllTextures() = 0;
    virtual void SetBlendEnabled(bool enabled) = 0;
    virtual void SetDepthTestEnabled(bool enabled) = 0;
    virtual void SetDepthFunc(zulRHICompareFunc func) = 0;
    virtual void SetBlendFunc(zulRHIBlendFactor srcColor, zulRHIBlendFactor dstColor,
                              zulRHIBlendFactor srcAlpha, zulRHIBlendFactor dstAlpha) = 0;
    virtual void SetCullEnabled(bool enabled) = 0;
    virtual void SetCullMode(i32 mode) = 0;
    virtual void SetPolygonMode(i32 mode) = 0;
    virtual void SetDepthWrite(bool enabled) = 0;
    virtual void SetColorWrite(bool enabled) = 0;
    virtual void SetStencilWriteMask(u32 mask) = 0;
    virtual void SetLineWidth(f32 width) = 0;
    virtual void SetDepthRange(f32 nearZ, f32 farZ) = 0;
    virtual void SetClearDepth(f32 depth) = 0;
    // The unit (0..MAX_TEXTURE_UNITS-1) BindTexture and UnbindTexture act on.
    virtual void SetTextureUnit(i32 unit) = 0;
    virtual void SetViewport(i32 x, i32 y, i32 width, i32 height) = 0;
    virtual void SetScissorEnabled(bool enabled) = 0;
    virtual void SetScissorRect(i32 x, i32 y, i32 width, i32 height) = 0;
    virtual void ResetScissorRect() = 0;
    virtual void SetStencilTestEnabled(bool enabled) = 0;
    virtual void SetClearStencil(i32 value) = 0;
    virtual void SetMultisampleEnabled(bool enabled) = 0;
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void WaitWhileMinimized() {}
    virtual void SetWindowRestored() {}
    virtual void SetStencilState(zulRHICompareFunc backFunc, zulRHICompareFunc frontFunc, i32 ref, u32 mask,
                                 zulRHIStencilOp backFail, zulRHIStencilOp backDepthFail,
                                 zulRHIStencilOp backPass, zulRHIStencilOp frontFail,
                                 zulRHIStencilOp frontDepthFail, zulRHIStencilOp frontPass) = 0;
    virtual void ResetViewport() = 0;

    virtual zulRHI1DTexture* Create1DTexture(const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                                             u32 attributes, i32 width) = 0;
    virtual zulRHI2DTexture* Create2DTexture(const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                                             u32 attributes, i32 width, i32 height, i32 samples, i32 mips,
                                             i32 layers) = 0;
    // Null where the back end has none; callers handle it.
    virtual zulRHI3DTexture* Create3DTexture() { return nullptr; }
    virtual zulRHICubeMapTexture* CreateCubeMapTexture() { return nullptr; }
    virtual void BindTexture(zulRHITexture* texture) = 0;
    // Unbinds the current unit. OpenGL leaves a unit that holds another
    // texture (or none) alone; the other back ends ignore the texture.
    virtual void UnbindTexture(zulRHITexture* texture) = 0;
    virtual zulRHIBuffer* CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                             zulRHIBufferUsage usage) = 0;
    // elementSize 2 or 4.
    virtual zulRHIBuffer* CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                            zulRHIBufferUsage usage) = 0;
    // Read-back buffer of width x height x bytes per block.
    virtual zulRHIBuffer* CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format) = 0;
    // Shared by struct name: a name that exists gives the existing buffer.
    virtual UniformBufferPtr CreateUniformBuffer(const char* structName, u32 size,
                                                 zulRHIGetMembersFn getMembers);

    virtual void DrawGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                              u32 vertexCount, u32 firstVertex)
    {
    }
    // indexCount 0 draws the whole buffer; 2-byte indices when the buffer's
    // element size is 2, else 4-byte.
    virtual void DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                     zulRHIBuffer* indexBuffer, u32 indexCount, u32 firstIndex)
    {
    }
    virtual void DrawElements(zulRHIPrimitive primitive, zulRHIBuffer* vertexBuffer,
                              zulRHIBuffer* indexBuffer, const vertexAttribInfo_s* attribs, u32 attribCount,
                              u32 indexCount, u32 firstIndex);
    virtual void DrawInstancedIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                              u32 setCount, zulRHIBuffer* indexBuffer, u32 instanceCount,
                                              u32 indexCount, u32 firstIndex, u32 firstInstance)
    {
    }
    // bufferFlags: clear-flag bits of the extra buffers (depth 2, stencil 4).
    virtual zulRHIRenderTarget* CreateRenderTarget(i32 width, i32 height, u8 bufferFlags, i32 samples) = 0;
    // mask: one bit per colour attachment, 15 = all four.
    virtual void BindRenderTarget(zulRHIRenderTarget* target, u32 mask) = 0;
    virtual void BindRenderTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a, u32 mask);
    virtual void UnbindRenderTarget() = 0;
    virtual void Flush() {}
    // Corner values below 1 take the full size; only where HasBlitFramebuffer.
    virtual void BlitRenderTarget(zulRHIRenderTarget* target, i32 attachment, i32 bufferFlags, i32 sx0,
                                  i32 sy0, i32 sx1, i32 sy1, i32 dx0, i32 dy0, i32 dx1, i32 dy1)
    {
    }
    // RGBA8 pixels of the window size, rows top-down.
    virtual void ReadBackBuffer(zulArray<u8>& out) = 0;
    virtual zulRHIOcclusionQuery* CreateOcclusionQuery() = 0;
    virtual zulRHITimerQuery* CreateTimerQuery() { return nullptr; }
    // x, y, width, height; null before the first viewport is set.
    virtual const i32* GetViewport() = 0;

    u64 GetFrameCounter() const { return m_frameCounter; }
    zulRHIResourceList* GetResourceList(ResourceKind kind) { return &m_lists[kind]; }

protected:
    // Makes the back end's buffer object for CreateUniformBuffer.
    virtual zulRHIUniformBuffer* NewUniformBuffer(const char* structName, u32 size,
                                                  zulRHIGetMembersFn getMembers) = 0;

    zulRHIResourceList m_resources;
    zulRHIResourceList m_lists[RK_COUNT];
    zulTMap<UniformBufferPtr, zulStr> m_uniformBuffers;
    u64 m_frameCounter = 0;
    zulRHIShadowState m_shadow;
};

namespace zulRHI
{
extern zulRHIContext* cCtx;
extern zulRHIState* cState;
extern zulRHIShaderManager* cShaders;

// The context exists and finished its Init.
bool IsContextUp();
} // namespace zulRHI
