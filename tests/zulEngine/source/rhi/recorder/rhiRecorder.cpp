// The recording RHI back end.
#include "rhiRecorder.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "zulEngine/source/framework/engine.h"

namespace zultest
{
namespace
{
// Builds one log entry, the name followed by each value after a space. Default stream formatting
// drops trailing zeros, so 1.0 prints as "1" and 0.5 as "0.5", and tests compare against that
// text.
std::string Join(const char* name, std::initializer_list<double> values)
{
    std::ostringstream out;
    // Ten digits are enough for any u32, such as 4294967295. The stream's default of six would
    // print it as 4.29497e+09.
    out.precision(10);
    out << name;
    for (double v : values)
        out << ' ' << v;
    return out.str();
}
} // namespace

void RecordingTexture::Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer)
{
    // Logged before any check, so a rejected update still leaves its entry. The entry holds the
    // rectangle only, not the mip or layer.
    m_log->Add(Join("Texture::Update", {(double)x, (double)y, (double)width, (double)height}));
    // The top level of a plain format keeps the texels, so that a test can
    // read back what the texture shows.
    const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[m_format];
    if (!data || mip != 0 || info.compressed || info.blockWidth != 1 || info.blockHeight != 1 || x < 0 ||
        y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height)
        return;
    // Layers lie one after another in pixels. A 4x2 texture with 4-byte texels has a level of 32
    // bytes, so layer 1 starts at byte 32.
    const size_t texel = (size_t)info.bytesPerBlock;
    const size_t level = (size_t)m_width * m_height * texel;
    const size_t first = (size_t)layer * level;
    // A negative layer turns into a huge unsigned offset above. Testing layer here returns before
    // that offset reaches the copy.
    if (layer < 0 || first + level > pixels.size())
        return;
    const u8* from = static_cast<const u8*>(data);
    // Source rows are packed at width texels, while destination rows are m_width apart, so each
    // row is copied on its own. With m_width 4, 4-byte texels and x = y = 1, row 0 lands at byte
    // (1 * 4 + 1) * 4 = 20 of its layer.
    for (i32 r = 0; r < height; r++)
        std::memcpy(pixels.data() + first + ((size_t)(y + r) * m_width + x) * texel,
                    from + (size_t)r * width * texel, (size_t)width * texel);
}

// Leaves a log entry only; pixels keeps its old contents.
void RecordingTexture::CopyFrom(zulRHITexture* source)
{
    m_log->Add("Texture::CopyFrom");
}

// Returns a pointer straight into bytes, so what the caller writes is at once what a test reads.
// access and discard have no effect here: a discarding lock still shows the old contents.
void* RecordingBuffer::Lock(i32 access, bool discard, u32 size, u32 offset)
{
    zulAssert(m_usageType != RBOU_STATIC);
    // The sum is taken in 64 bits, as offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
    // bits and pass. A refused lock is neither counted nor marked as mapped.
    if ((u64)offset + size > bytes.size())
        return nullptr;
    ++locks;
    m_bMapped = true;
    return bytes.data() + offset;
}

// Counts calls for tests and leaves the real work to the base class.
void RecordingUniformBuffer::Update(const void* source, u32 offset, u32 size)
{
    ++updates;
    zulRHIUniformBuffer::Update(source, offset, size);
}

// Stores the texture in the slot; mip and layer are not kept, and nothing is logged.
void RecordingRenderTarget::SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer)
{
    if (!CheckAttachmentIndex(index))
        return;
    m_attachments[index] = zulRefCountPtr<zulRHITexture>(texture);
}

void RecordingRenderTarget::DetachAttachment(i32 index)
{
    if (!CheckAttachmentIndex(index))
        return;
    m_attachments[index].Release();
}

void RecordingContext::Init()
{
    m_log->Add("ctx:Init");
    // The entry above is already logged when this throws, but m_bInitialised is not set by this
    // call. RecordingRHI's constructor runs Init while failWith is still empty, so a test of the
    // failure constructs with init false, sets failWith and then calls Init itself.
    if (!failWith.empty())
        throw zulException(failWith.c_str());
    // The vendor queries compare the separate public number vendor, not this string.
    m_vendor = "recorder";
    m_bInitialised = true;
}

bool RecordingShader::Bind()
{
    m_log->Add("Shader::Bind " + std::string(GetName().CStr()));
    return false;
}

void RecordingShaderManager::Init()
{
    m_log->Add("shaders:Init");
    LoadShader("progs/default");
}

void RecordingShaderManager::Shutdown()
{
    // The destructor calls Shutdown again, and this check keeps that second call from logging. The
    // log itself must outlive the manager, which is why RecordingRHI declares it first.
    if (!shaders.empty())
        m_log->Add("shaders:Shutdown");
    // Destroys the shaders, so pointers handed out by LoadShader end here.
    shaders.clear();
}

// Looks for the name in its hash bucket first. A repeated load returns the same pointer and logs
// nothing, so "LoadShader" entries count creations, not requests.
zulRHIShader* RecordingShaderManager::LoadShader(const char* programName)
{
    const u32 bucket = BucketOf(programName);
    for (zulResource* r = m_buckets[bucket].head; r; r = r->NextInList())
    {
        if (r->GetName() == programName)
            return static_cast<zulRHIShader*>(r);
    }
    m_log->Add(std::string("LoadShader ") + programName);
    // The vector owns the shader through a unique_ptr, so the returned address stays valid when
    // the vector grows.
    shaders.emplace_back(new RecordingShader(&m_buckets[bucket], programName, m_log));
    return shaders.back().get();
}

void RecordingShaderManager::BindDefaultShader()
{
    m_log->Add("BindDefaultShader");
}

void RecordingShaderManager::ReloadAll()
{
    m_log->Add("shaders:ReloadAll");
}

// ---------------------------------------------------------------------------

void RecordingState::Init()
{
    m_log->Add("state:Init");
    // Later draw states are compared with these reset values, so a first state logs only what
    // departs from them.
    m_shadow.Reset();
}

void RecordingState::SwapBuffers()
{
    m_log->Add("SwapBuffers");
    // Frames are counted here alone; BeginFrame and EndFrame just log.
    ++m_frameCounter;
}

void RecordingState::Clear(i32 flags)
{
    m_log->Add(Join("Clear", {(double)flags}));
}

// Logs each field that differs from the value in effect under the name of
// the setting, in the draw state's field order.
void RecordingState::SetDrawState(const zulRHIDrawState& next)
{
    // Change both reports a difference and stores the new value in the shadow; nothing else here
    // updates it.
    zulRHIDrawState& cur = m_shadow;
// The values come from next and are formatted only when the field changed. do/while (0) makes each
// use a single statement.
#define ZUL_LOGGED(call, field, ...)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if (zulRHIDrawState::Change(cur.field, next.field))                                                  \
            m_log->Add(Join(call, {__VA_ARGS__}));                                                           \
    } while (0)
    // An array is logged whole even if one component changed: going from 0 0 0 1 to 0 0 0.5 1
    // gives "SetClearColor 0 0 0.5 1".
    const f32* c = next.clearColor;
    ZUL_LOGGED("SetClearColor", clearColor, c[0], c[1], c[2], c[3]);
    // Integer fields need the cast because a braced list rejects narrowing from integer to double;
    // f32 values widen without one.
    ZUL_LOGGED("SetBlendEnabled", blend, (double)next.blend);
    ZUL_LOGGED("SetDepthTestEnabled", depthTest, (double)next.depthTest);
    ZUL_LOGGED("SetDepthFunc", depthFunc, (double)next.depthFunc);
    const i32* bf = next.blendFunc;
    ZUL_LOGGED("SetBlendFunc", blendFunc, (double)bf[0], (double)bf[1], (double)bf[2], (double)bf[3]);
    ZUL_LOGGED("SetCullEnabled", cull, (double)next.cull);
    ZUL_LOGGED("SetCullMode", cullMode, (double)next.cullMode);
    ZUL_LOGGED("SetPolygonMode", polygonMode, (double)next.polygonMode);
    ZUL_LOGGED("SetDepthWrite", depthWrite, (double)next.depthWrite);
    ZUL_LOGGED("SetColorWrite", colorWrite, (double)next.colorWrite);
    // Going through u32 prints a mask with all 32 bits set as 4294967295 instead of -1.
    ZUL_LOGGED("SetStencilWriteMask", stencilWriteMask, (double)(u32)next.stencilWriteMask);
    ZUL_LOGGED("SetLineWidth", lineWidth, next.lineWidth);
    ZUL_LOGGED("SetDepthRange", depthRange, next.depthRange[0], next.depthRange[1]);
    ZUL_LOGGED("SetClearDepth", clearDepth, next.clearDepth);
    const i32* v = next.viewport;
    // Written out instead of using the macro because a change must also set m_hasViewport;
    // GetViewport returns null until that flag is set.
    if (zulRHIDrawState::Change(cur.viewport, next.viewport))
    {
        m_hasViewport = true;
        m_log->Add(Join("SetViewport", {(double)v[0], (double)v[1], (double)v[2], (double)v[3]}));
    }
    ZUL_LOGGED("SetScissorEnabled", scissor, (double)next.scissor);
    const i32* r = next.scissorRect;
    ZUL_LOGGED("SetScissorRect", scissorRect, (double)r[0], (double)r[1], (double)r[2], (double)r[3]);
    ZUL_LOGGED("SetStencilTestEnabled", stencilTest, (double)next.stencilTest);
    ZUL_LOGGED("SetClearStencil", clearStencil, (double)next.clearStencil);
    ZUL_LOGGED("SetMultisampleEnabled", multisample, (double)next.multisample);
    const i32* st = next.stencilState;
    ZUL_LOGGED("SetStencilState", stencilState, (double)st[0], (double)st[1], (double)st[2],
               (double)(u32)st[3]);
#undef ZUL_LOGGED
}

// The unit is kept in the shadow but changes only through this call: SetDrawState does not compare
// textureUnit.
void RecordingState::SetTextureUnit(i32 unit)
{
    if (zulRHIDrawState::Change(m_shadow.textureUnit, unit))
        m_log->Add(Join("SetTextureUnit", {(double)unit}));
}

void RecordingState::ResetViewport()
{
    m_hasViewport = true;
    // The shadow is updated although the result is ignored, so a later draw state with this same
    // viewport adds no entry.
    const i32 area[4] = {0, 0, windowWidth, windowHeight};
    // Logged every time: the renderer's resize path is pinned by it.
    zulRHIDrawState::Change(m_shadow.viewport, area);
    m_log->Add(Join("SetViewport", {0.0, 0.0, (double)windowWidth, (double)windowHeight}));
}

void RecordingState::ResetScissorRect()
{
    // Works on a copy of the shadow. Editing the shadow itself would leave SetDrawState no
    // difference to find. Unlike ResetViewport, a repeat with the same window size logs nothing.
    SetDrawState(zulRHIDrawState(m_shadow).SetScissorRect(0, 0, windowWidth, windowHeight));
}

void RecordingState::UnbindAllTextures()
{
    m_log->Add("UnbindAllTextures");
}

void RecordingState::UnbindTexture(zulRHITexture*)
{
    m_log->Add("UnbindTexture");
}

void RecordingState::UnbindRenderTarget()
{
    m_log->Add("UnbindRenderTarget");
}

void RecordingState::Flush()
{
    m_log->Add("Flush");
}

// Hands out backBuffer (screenshot tests fill it).
void RecordingState::ReadBackBuffer(zulArray<u8>& out)
{
    // Drops what the caller had in out, so an empty backBuffer gives an empty result.
    out.Clear();
    for (u8 b : backBuffer)
        out.Add(b);
}

// The renderer draws indexed only; the rest is not recorded.
zulRHI1DTexture* RecordingState::Create1DTexture(const void*, i32, i32, zulRHIPixelFormat, u32, i32)
{
    return nullptr;
}

void RecordingState::DrawGeometry(zulRHIPrimitive, const vertexLayoutSet_s*, u32, u32, u32) {}

void RecordingState::DrawInstancedIndexedGeometry(zulRHIPrimitive, const vertexLayoutSet_s*, u32,
                                                  zulRHIBuffer*, u32, u32, u32, u32)
{
}

zulRHITimerQuery* RecordingState::CreateTimerQuery()
{
    return nullptr;
}

zulRHI2DTexture* RecordingState::Create2DTexture(const void* data, i32 wrap, i32 filter,
                                                 zulRHIPixelFormat format, u32 attributes, i32 width,
                                                 i32 height, i32 samples, i32 mips, i32 layers)
{
    RecordingTexture* t = new RecordingTexture(GetResourceList(RK_TEXTURE), m_log);
    t->m_wrap = wrap;
    t->m_filter = filter;
    t->m_format = format;
    t->m_attributes = attributes;
    t->m_width = width;
    t->m_height = height;
    // Samples, mips and layers below 1 count as 1, which also keeps the size computed below from
    // becoming zero or negative through layers.
    t->m_samples = samples < 1 ? 1 : samples;
    t->m_mips = mips < 1 ? 1 : mips;
    t->m_layers = layers < 1 ? 1 : layers;
    // Room for the top level of each layer only; lower mips have no storage, which is why Update
    // ignores them.
    const u64 bytes = zulRHI::GetMipSize(width, height, 1, format, 0) * (u64)t->m_layers;
    t->pixels.assign((size_t)bytes, 0);
    if (data)
    {
        // data must hold the top level of all layers back to back, since the full size is read
        // from it.
        std::memcpy(t->pixels.data(), data, (size_t)bytes);
        t->createdWithData = true;
    }
    ++textureCount;
    m_log->Add(Join("Create2DTexture", {(double)width, (double)height, (double)format, (double)wrap,
                                        (double)filter, (double)t->m_layers}));
    return t;
}

void RecordingState::BindTexture(zulRHITexture* texture)
{
    // Large enough for the text with two i32 values of up to 11 characters each. A null texture
    // logs as "BindTexture 0x0".
    char text[64];
    std::snprintf(text, sizeof(text), "BindTexture %dx%d", texture ? texture->m_width : 0,
                  texture ? texture->m_height : 0);
    m_log->Add(text);
}

zulRHIBuffer* RecordingState::CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                                 zulRHIBufferUsage usage)
{
    RecordingBuffer* b = new RecordingBuffer(GetResourceList(RK_BUFFER));
    b->m_size = count * stride;
    b->m_stride = stride;
    b->m_usageType = usage;
    // Zero-filled first, so a buffer created without data reads as zeros. Three vertices of stride
    // 20 give 60 bytes.
    b->bytes.assign(b->m_size, 0);
    if (data)
        std::memcpy(b->bytes.data(), data, b->m_size);
    m_log->Add(Join("CreateVertexBuffer", {(double)count, (double)stride, (double)usage}));
    return b;
}

zulRHIBuffer* RecordingState::CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                                zulRHIBufferUsage usage)
{
    RecordingBuffer* b = new RecordingBuffer(GetResourceList(RK_BUFFER));
    b->m_size = count * elementSize;
    b->m_stride = elementSize;
    // Set for index buffers only, so that a test knows how wide the indices in bytes are.
    b->elementSize = elementSize;
    b->m_usageType = usage;
    b->bytes.assign(b->m_size, 0);
    if (data)
        std::memcpy(b->bytes.data(), data, b->m_size);
    m_log->Add(Join("CreateIndexBuffer", {(double)count, (double)elementSize, (double)usage}));
    return b;
}

zulRHIBuffer* RecordingState::CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format)
{
    RecordingBuffer* b = new RecordingBuffer(GetResourceList(RK_PIXELBUFFER));
    b->m_size = (u32)zulRHI::GetMipSize(width, height, 1, format, 0);
    b->m_stride = 1;
    // Must not be RBOU_STATIC, or the assertion in Lock would fire. Creating a pixel buffer leaves
    // no log entry.
    b->m_usageType = RBOU_DYNAMIC;
    b->bytes.assign(b->m_size, 0);
    return b;
}

void RecordingState::DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                         u32 setCount, zulRHIBuffer* indexBuffer, u32 indexCount,
                                         u32 firstIndex)
{
    // The casts rely on both buffers coming from this back end's Create methods. The pointers are
    // not owning and must not be followed once the buffer is gone.
    lastIndexBuffer = static_cast<RecordingBuffer*>(indexBuffer);
    // Only the first vertex set is remembered; with no sets the pointer is cleared and sets is not
    // read.
    lastVertexBuffer = setCount ? static_cast<RecordingBuffer*>(sets[0].buffer) : nullptr;
    m_log->Add(Join("DrawElements", {(double)primitive, (double)indexCount, (double)firstIndex}));
}

zulRHIRenderTarget* RecordingState::CreateRenderTarget(i32 width, i32 height, u8 bufferFlags, i32 samples)
{
    RecordingRenderTarget* rt = new RecordingRenderTarget(GetResourceList(RK_RENDERTARGET));
    rt->m_width = width;
    rt->m_height = height;
    rt->m_bufferFlags = bufferFlags;
    rt->m_samples = samples < 1 ? 1 : samples;
    m_log->Add(Join("CreateRenderTarget", {(double)width, (double)height, (double)bufferFlags}));
    return rt;
}

void RecordingState::BindRenderTarget(zulRHIRenderTarget* target, u32 mask)
{
    // A null target logs width 0, which sets it apart from a target with a real width.
    m_log->Add(Join("BindRenderTarget", {(double)(target ? target->m_width : 0), (double)mask}));
}

zulRHIOcclusionQuery* RecordingState::CreateOcclusionQuery()
{
    return new zulRHIOcclusionQuery(GetResourceList(RK_OCCLUSIONQUERY));
}

zulRHIUniformBuffer* RecordingState::NewUniformBuffer(const char* structName, u32 size,
                                                      zulRHIGetMembersFn getMembers)
{
    m_log->Add(std::string("NewUniformBuffer ") + structName);
    return new RecordingUniformBuffer(structName, size, getMembers);
}

// ---------------------------------------------------------------------------

RecordingRHI::RecordingRHI(bool init)
{
    // Done before the Inits, and even when init is false, so the globals already point here while
    // they run.
    Install();
    if (init)
    {
        context.Init();
        state.Init();
        shaders.Init();
    }
}

RecordingRHI::~RecordingRHI()
{
    // If another RecordingRHI was installed later, the globals are its own and must stay. Checking
    // cCtx is enough for that, as Install sets all three together.
    if (zulRHI::cCtx == &context)
    {
        zulRHI::cCtx = nullptr;
        zulRHI::cState = nullptr;
        zulRHI::cShaders = nullptr;
    }
}

// Replaces whatever was installed without remembering it; the destructor resets to null, not to
// the earlier objects.
void RecordingRHI::Install()
{
    zulRHI::cCtx = &context;
    zulRHI::cState = &state;
    zulRHI::cShaders = &shaders;
}

std::vector<std::string> RecordingRHI::Calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& e : log.entries)
    {
        // An entry shorter than the prefix does not match, and an empty prefix matches every
        // entry. "SetDepth" picks up SetDepthFunc, SetDepthWrite and SetDepthRange as well as
        // SetDepthTestEnabled.
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e);
    }
    return out;
}
} // namespace zultest
