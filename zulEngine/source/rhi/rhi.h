// The rendering hardware interface: the only road to the GPU. One back end
// (chosen by rhiAdapter.h) creates three objects and stores them in the
// zulRHI globals: the context (device, capabilities, vendor), the state
// (shadowed fixed-function state, resource creation, draws, render targets,
// presenting) and the shader manager. Every call into them is made on the
// main thread; the game thread reaches them through render commands.
//
// Usage:
//   zulRHIState* state = zulRHI::cState;
//   state->SetDrawState(state->GetDrawState().SetBlendEnabled(true).SetDepthWrite(false));
//   state->DrawElements(RHIPRIM_TRIANGLES, vb, ib, attribs, 3, 0, 0);
//
// Draw state: every back end keeps the last zulRHIDrawState it applied in
// the base (m_shadow) and compares a new one with it once; one that issues
// calls at once passes on only the fields that differ, one that builds state
// objects at draw time reads them from there. The functions every back end
// implements are listed once, in rhiStateFunctions.h.
#pragma once
#include <cstring>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/rhiStateFunctions.h"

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

// The fixed-function draw state as one value: callers take the state in
// effect (zulRHIState::GetDrawState), change what they need and hand the
// whole value back (SetDrawState); each back end compares it with the last
// value it applied, field by field, and passes on only what differs.
// Fields start unset, so after Reset the first value that sets a field
// always reaches the API; SetDefaults gives the state every back end starts
// a device in.
struct zulRHIDrawState
{
    zulRHIDrawState() { Reset(); }
    void Reset();
    // Blending off (source alpha over), depth test off (less or equal) with
    // writes on, back faces culled, filled polygons, colour writes on,
    // stencil off (always, keep, reference 0, masks 0xFF), scissor and
    // multisampling off, unit 0, clear to opaque black, depth 1 and stencil
    // 0, depth range 0..1, lines 1 wide; viewport and scissor box empty.
    void SetDefaults();

    // Bit for bit, so an unset (NaN) field equals itself.
    bool operator==(const zulRHIDrawState& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    bool operator!=(const zulRHIDrawState& o) const { return !(*this == o); }
    template <class T> static bool Differs(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof a) != 0;
    }

    // Stores value and returns true when it differs from the stored one.
    template <class T> static bool Change(T& slot, const T& value)
    {
        if (!Differs(slot, value))
            return false;
        std::memcpy(&slot, &value, sizeof slot);
        return true;
    }

    // Each stores one setting as its fields hold it and returns the value,
    // so a caller fills several in one expression.
    zulRHIDrawState& SetBlendEnabled(bool enabled) { return Put(blend, (i32)enabled); }
    zulRHIDrawState& SetDepthTestEnabled(bool enabled) { return Put(depthTest, (i32)enabled); }
    zulRHIDrawState& SetDepthFunc(zulRHICompareFunc func) { return Put(depthFunc, (i32)func); }
    zulRHIDrawState& SetBlendFunc(zulRHIBlendFactor srcColor, zulRHIBlendFactor dstColor,
                                  zulRHIBlendFactor srcAlpha, zulRHIBlendFactor dstAlpha);
    zulRHIDrawState& SetCullEnabled(bool enabled) { return Put(cull, (i32)enabled); }
    zulRHIDrawState& SetCullMode(i32 mode) { return Put(cullMode, mode); }
    zulRHIDrawState& SetPolygonMode(i32 mode) { return Put(polygonMode, mode); }
    zulRHIDrawState& SetDepthWrite(bool enabled) { return Put(depthWrite, (i32)enabled); }
    zulRHIDrawState& SetColorWrite(bool enabled) { return Put(colorWrite, (i32)enabled); }
    zulRHIDrawState& SetStencilWriteMask(u32 mask) { return Put(stencilWriteMask, (i32)mask); }
    zulRHIDrawState& SetLineWidth(f32 width) { return Put(lineWidth, width); }
    zulRHIDrawState& SetDepthRange(f32 nearZ, f32 farZ);
    zulRHIDrawState& SetClearDepth(f32 depth) { return Put(clearDepth, depth); }
    zulRHIDrawState& SetViewport(i32 x, i32 y, i32 width, i32 height);
    zulRHIDrawState& SetScissorEnabled(bool enabled) { return Put(scissor, (i32)enabled); }
    // Applies only while the scissor test is on (after the value's own
    // scissor switch); the box is kept as it was while the test is off.
    zulRHIDrawState& SetScissorRect(i32 x, i32 y, i32 width, i32 height);
    zulRHIDrawState& SetStencilTestEnabled(bool enabled) { return Put(stencilTest, (i32)enabled); }
    zulRHIDrawState& SetClearStencil(i32 value) { return Put(clearStencil, value); }
    zulRHIDrawState& SetMultisampleEnabled(bool enabled) { return Put(multisample, (i32)enabled); }
    zulRHIDrawState& SetStencilState(zulRHICompareFunc backFunc, zulRHICompareFunc frontFunc, i32 ref,
                                     u32 mask, zulRHIStencilOp backFail, zulRHIStencilOp backDepthFail,
                                     zulRHIStencilOp backPass, zulRHIStencilOp frontFail,
                                     zulRHIStencilOp frontDepthFail, zulRHIStencilOp frontPass);
    zulRHIDrawState& SetClearColor(f32 r, f32 g, f32 b, f32 a);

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
    // The unit BindTexture and UnbindTexture act on: set through
    // zulRHIState::SetTextureUnit (a binding choice, not draw state), kept
    // here by the back ends that read it at draw time.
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

private:
    template <class T> zulRHIDrawState& Put(T& field, T value)
    {
        field = value;
        return *this;
    }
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

    ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_PURE, ZUL_RHI_DEFAULT)

    // The draw state in effect: take it, change it, hand it to SetDrawState.
    zulRHIDrawState GetDrawState() const { return m_shadow; }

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
    // The draw state last applied.
    zulRHIDrawState m_shadow;
};

namespace zulRHI
{
extern zulRHIContext* cCtx;
extern zulRHIState* cState;
extern zulRHIShaderManager* cShaders;

// The context exists and finished its Init.
bool IsContextUp();
} // namespace zulRHI
