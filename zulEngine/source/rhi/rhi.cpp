// The RHI globals, the resource bases and the state's shared behaviour: the
// uniform-buffer map, the one-stream draw and bind-and-clear.
#include "zulEngine/source/rhi/rhi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/zassert.h"

// Holds the pointers through which callers reach the active back end, together with the work that
// needs no graphics API: mip sizes, resource lists, shader name matching, CPU copies of uniform
// blocks and the draw-state value. Resources link themselves into their owner's list when built
// and unlink when destroyed, so an owner has to outlive what it tracks. A draw state begins as
// unset markers, is filled by chained setters and reaches the back end through SetDrawState. The
// state's helpers at the end only combine virtual functions that the back end supplies.
zulRHIContext* zulRHI::cCtx = nullptr;
zulRHIState* zulRHI::cState = nullptr;
zulRHIShaderManager* zulRHI::cShaders = nullptr;

zulRHIContext::~zulRHIContext()
{
    // Only the registered object clears the global, so destroying an old context after a new one
    // has been stored leaves the new pointer alone.
    if (zulRHI::cCtx == this)
        zulRHI::cCtx = nullptr;
}

zulRHIState::~zulRHIState()
{
    if (zulRHI::cState == this)
        zulRHI::cState = nullptr;
}

zulRHIShaderManager::~zulRHIShaderManager()
{
    if (zulRHI::cShaders == this)
        zulRHI::cShaders = nullptr;
}

bool zulRHI::IsContextUp()
{
    // False while no context is stored, and also while one is stored but has not completed Init.
    return cCtx && cCtx->m_bInitialised;
}

// clang-format off
const zulRHIPixelFormatInfo zulRHI::g_pixelFormatInfo[RPF_COUNT] = {
    {"RGB8", 1, 1, 3, 3, false, false, false},
    {"RGBA8", 1, 1, 4, 4, false, false, false},
    {"R8", 1, 1, 1, 1, false, false, false},
    {"RG8", 1, 1, 2, 2, false, false, false},
    {"RGBA16F", 1, 1, 8, 4, false, false, false},
    {"R16F", 1, 1, 2, 1, false, false, false},
    {"RG16F", 1, 1, 4, 2, false, false, false},
    {"RGBA32F", 1, 1, 16, 4, false, false, false},
    {"R32F", 1, 1, 4, 1, false, false, false},
    {"RG32F", 1, 1, 8, 2, false, false, false},
    // D16 counts 4 bytes: the back ends store it that way.
    {"D16", 1, 1, 4, 1, true, false, false},
    {"D32F", 1, 1, 4, 1, true, false, false},
    {"D248", 1, 1, 4, 2, true, true, false},
    {"D32F8", 1, 1, 5, 2, true, true, false},
    {"DXT1", 4, 4, 8, 3, false, false, true},
    {"DXT3", 4, 4, 16, 4, false, false, true},
    {"DXT5", 4, 4, 16, 4, false, false, true},
    {"R8UINT", 1, 1, 1, 1, false, false, false},
    {"R16UINT", 1, 1, 2, 1, false, false, false},
    {"R32UINT", 1, 1, 4, 1, false, false, false},
};
// clang-format on

u64 zulRHI::GetMipSize(i32 width, i32 height, i32 depth, zulRHIPixelFormat format, i32 mip)
{
    zulAssert(format >= 0 && format < RPF_COUNT);
    // If the assert lets execution continue, an out-of-range format is sized as entry 0, RGB8,
    // instead of reading outside the table.
    const zulRHIPixelFormatInfo& info = g_pixelFormatInfo[(format >= 0 && format < RPF_COUNT) ? format : 0];
    // Shifts the size down to the mip, raises it to at least one block, then rounds up to whole
    // blocks. A 10 texel wide DXT1 image has (10 + 3) / 4 = 3 blocks across; at mip 3 the width 1
    // is raised to 4 and gives 1 block. mip must lie in 0..31, as a wider shift of an i32 is
    // undefined.
    auto blocks = [mip](i32 size, i32 block) -> u64
    {
        i32 s = size >> mip;
        if (s < block)
            s = block;
        return (u64)((s + block - 1) / block);
    };
    i32 d = depth >> mip;
    if (d < 1)
        d = 1;
    // The factors are 64-bit because large images overflow 32 bits: 16384 x 16384 in RGBA32F is
    // 2^28 texels of 16 bytes, exactly 2^32.
    return blocks(width, info.blockWidth) * blocks(height, info.blockHeight) * (u64)d *
           (u64)info.bytesPerBlock;
}

// ---------------------------------------------------------------------------

// Both resource bases sit in a doubly linked list whose head their owner keeps.
struct zulResourceLinks
{
    // Leaves the node's own m_pPrev untouched, so the node must arrive with it null: Unlink reads
    // a null m_pPrev as being the head.
    template <class Node, class List> static void PushFront(Node* node, List* owner)
    {
        node->m_pNext = owner->head;
        if (node->m_pNext)
            node->m_pNext->m_pPrev = node;
        owner->head = node;
    }

    template <class Node, class List> static void Unlink(Node* node, List* owner)
    {
        // Without a predecessor the node is the head, so the owner's head moves on instead. The
        // node keeps its old links, which is fine only because it is being destroyed.
        if (node->m_pPrev)
            node->m_pPrev->m_pNext = node->m_pNext;
        else
            owner->head = node->m_pNext;
        if (node->m_pNext)
            node->m_pNext->m_pPrev = node->m_pPrev;
    }
};

zulRefResource::zulRefResource(zulRHIResourceList* owner) : m_pOwner(owner)
{
    // A null owner makes an untracked resource; the destructor repeats this test so that list and
    // count stay in step.
    if (!owner)
        return;
    zulResourceLinks::PushFront(this, owner);
    ++owner->count;
}

zulRefResource::~zulRefResource()
{
    if (!m_pOwner)
        return;
    zulResourceLinks::Unlink(this, m_pOwner);
    --m_pOwner->count;
}

// Unlike zulRefResource, this base maintains only the links and no count.
zulResource::zulResource(zulResourceList* owner, const char* name) : m_pOwner(owner), m_name(name ? name : "")
{
    if (owner)
        zulResourceLinks::PushFront(this, owner);
}

zulResource::~zulResource()
{
    if (m_pOwner)
        zulResourceLinks::Unlink(this, m_pOwner);
}

namespace
{
// Folds ASCII letters only, whatever the locale. The u8 result keeps bytes above 127 positive, so
// the hash does not depend on whether char is signed.
u8 LowerByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? (u8)(c - 'A' + 'a') : (u8)c;
}
} // namespace

// Hashes with case folded, so names that SameName calls equal land in the same bucket: "Ab" and
// "ab" both give 97 * 63 + 98 = 6209 before masking. The hash wraps at 16 bits, and the mask
// reaches every bucket only if BUCKETS is a power of two. Null hashes like the empty name, to
// bucket 0.
u32 zulRHIShaderManager::BucketOf(const char* name)
{
    u16 h = 0;
    for (const char* p = name ? name : ""; *p; ++p)
        h = (u16)(h * 63 + LowerByte(*p));
    return h & (BUCKETS - 1);
}

bool zulRHIShaderManager::SameName(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    // Stops at the end of a or at the first difference. If b is shorter, its terminator is that
    // difference, so b is never read past its end; the final comparison holds only when both
    // strings ended together.
    for (; *a && LowerByte(*a) == LowerByte(*b); ++a, ++b)
    {
    }
    return LowerByte(*a) == LowerByte(*b);
}

// ---------------------------------------------------------------------------

bool zulRHIOcclusionQuery::SetResult(u64 sampleCount, i32 threshold)
{
    m_sampleCount = sampleCount;
    // A count equal to the threshold is still occluded, so threshold 0 means occluded only when no
    // sample passed.
    m_bOccluded = (u64)(i64)threshold >= sampleCount;
    const i64 pixels = zulPlatform::cApp
                           ? (i64)zulPlatform::cApp->GetWindowWidth() * zulPlatform::cApp->GetWindowHeight()
                           : 0;
    // Share of the window covered: 518400 samples in a 1920 x 1080 window give 0.25. It is not
    // clamped, and it is 0 when there is no application object or the window has no area.
    m_coveredFraction = (sampleCount && pixels > 0) ? (f32)sampleCount * (1.0f / (f32)pixels) : 0.0f;
    return m_bOccluded;
}

zulRHIUniformBuffer::zulRHIUniformBuffer(const char* structName, u32 size, zulRHIGetMembersFn getMembers)
    : m_structName(structName ? structName : ""), m_size(size)
{
    zulAssert(getMembers);
    if (getMembers)
        getMembers(m_members);
    if (size)
    {
        // Zeroed, so bytes not yet updated read as 0. The block comes from calloc and therefore
        // needs the free-based deleter; if the allocation fails, m_data stays empty and Update
        // does nothing.
        u8* block = static_cast<u8*>(std::calloc(size, 1));
        if (block)
            m_data = zulSharedPtr<u8>(block, zulFreeDeleter());
    }
}

zulRHIUniformBuffer::~zulRHIUniformBuffer() {}

namespace
{
// One counter serves all uniform buffers, so two buffers never share a nonzero stamp. It is
// incremented before use, which keeps 0 for a buffer that has never been updated.
u64 s_uniformUpdates = 0;
} // namespace

void zulRHIUniformBuffer::Update(const void* source, u32 offset, u32 size)
{
    // Size 0 means the whole block, and the offset passed with it is ignored.
    if (size == 0)
    {
        offset = 0;
        size = m_size;
    }
    // A range past the block would write beyond the CPU copy.
    zulAssert((u64)offset + size <= m_size);
    // The sum is taken in 64 bits because a 32-bit one could wrap and pass: offset 0xFFFFFFF0 plus
    // size 0x20 would become 0x10.
    if (!m_data || !source || (u64)offset + size > m_size)
        return;
    // The same bytes again change nothing a program has set: objects drawn
    // one after another often share a block's values.
    if (m_updateStamp != 0 && std::memcmp(m_data.Get() + offset, source, size) == 0)
        return;
    std::memcpy(m_data.Get() + offset, source, size);
    // The stamp moves only when bytes were copied, so an unchanged stamp means unchanged contents.
    // The first update always takes one, even if its bytes equal the initial zeros.
    m_updateStamp = ++s_uniformUpdates;
}

// ---------------------------------------------------------------------------

zulRHIRenderTarget::~zulRHIRenderTarget()
{
    for (auto& attachment : m_attachments)
        attachment.Release();
}

bool zulRHIRenderTarget::CheckAttachmentIndex(i32 index)
{
    zulAssert(index >= 0 && index < RHI_MAX_COLORATTACHMENTS);
    return index >= 0 && index < RHI_MAX_COLORATTACHMENTS;
}

zulRHITexture* zulRHIRenderTarget::GetAttachment(i32 index) const
{
    // Unlike CheckAttachmentIndex this does not assert: an index out of range simply reads as an
    // empty slot.
    return (index >= 0 && index < RHI_MAX_COLORATTACHMENTS) ? m_attachments[index].Get() : nullptr;
}

// ---------------------------------------------------------------------------

void zulRHIDrawState::Reset()
{
    // NaN and -1 differ from every value a caller sets (bools arrive as 0 or
    // 1), so the first value that sets a field always goes through.
    const f32 nan = std::nanf("");
    blend = depthTest = depthFunc = cull = cullMode = polygonMode = depthWrite = colorWrite = -1;
    for (i32& v : blendFunc)
        v = -1;
    stencilWriteMask = -1;
    lineWidth = nan;
    depthRange[0] = depthRange[1] = nan;
    clearDepth = nan;
    textureUnit = -1;
    for (i32& v : viewport)
        v = 0;
    scissor = -1;
    for (i32& v : scissorRect)
        v = -1;
    stencilTest = clearStencil = multisample = -1;
    for (i32& v : stencilState)
        v = -1;
    // A stencil write mask of all ones is a real value; the unset marker must
    // differ from it.
    stencilWriteMask = 0x7fffffff;
    clearStencil = 0x7fffffff;
    for (f32& v : clearColor)
        v = nan;
}

zulRHIDrawState& zulRHIDrawState::SetBlendFunc(zulRHIBlendFactor srcColor, zulRHIBlendFactor dstColor,
                                               zulRHIBlendFactor srcAlpha, zulRHIBlendFactor dstAlpha)
{
    const i32 values[4] = {srcColor, dstColor, srcAlpha, dstAlpha};
    std::memcpy(blendFunc, values, sizeof values);
    return *this;
}

zulRHIDrawState& zulRHIDrawState::SetStencilState(zulRHICompareFunc backFunc, zulRHICompareFunc frontFunc,
                                                  i32 ref, u32 mask, zulRHIStencilOp backFail,
                                                  zulRHIStencilOp backDepthFail, zulRHIStencilOp backPass,
                                                  zulRHIStencilOp frontFail, zulRHIStencilOp frontDepthFail,
                                                  zulRHIStencilOp frontPass)
{
    // The mask keeps its bit pattern, so 0xFFFFFFFF is stored as -1, the same as the unset marker.
    // The array as a whole still differs from an unset one, because the compare functions start at
    // 0.
    const i32 values[10] = {backFunc,      frontFunc, ref,       (i32)mask,      backFail,
                            backDepthFail, backPass,  frontFail, frontDepthFail, frontPass};
    std::memcpy(stencilState, values, sizeof values);
    return *this;
}

zulRHIDrawState& zulRHIDrawState::SetDepthRange(f32 nearZ, f32 farZ)
{
    depthRange[0] = nearZ;
    depthRange[1] = farZ;
    return *this;
}

zulRHIDrawState& zulRHIDrawState::SetViewport(i32 x, i32 y, i32 width, i32 height)
{
    const i32 values[4] = {x, y, width, height};
    std::memcpy(viewport, values, sizeof values);
    return *this;
}

zulRHIDrawState& zulRHIDrawState::SetScissorRect(i32 x, i32 y, i32 width, i32 height)
{
    const i32 values[4] = {x, y, width, height};
    std::memcpy(scissorRect, values, sizeof values);
    return *this;
}

zulRHIDrawState& zulRHIDrawState::SetClearColor(f32 r, f32 g, f32 b, f32 a)
{
    const f32 values[4] = {r, g, b, a};
    std::memcpy(clearColor, values, sizeof values);
    return *this;
}

// Assigns every field, leaving no unset marker behind. A field added to the struct needs a value
// here and in Reset, since equality compares the raw bytes of the whole struct.
void zulRHIDrawState::SetDefaults()
{
    blend = depthTest = 0;
    depthFunc = RHICMP_LEQUAL;
    const i32 factors[4] = {RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO};
    for (int i = 0; i < 4; ++i)
        blendFunc[i] = factors[i];
    cull = 1;
    cullMode = RHICULL_BACK;
    polygonMode = 0;
    depthWrite = colorWrite = 1;
    stencilWriteMask = 0xFF;
    lineWidth = 1.0f;
    depthRange[0] = 0.0f;
    depthRange[1] = 1.0f;
    clearDepth = 1.0f;
    textureUnit = 0;
    for (int i = 0; i < 4; ++i)
        viewport[i] = scissorRect[i] = 0;
    scissor = stencilTest = multisample = 0;
    clearStencil = 0;
    const i32 stencil[10] = {RHICMP_ALWAYS,
                             RHICMP_ALWAYS,
                             0,
                             0xFF,
                             RHISTENCIL_KEEP,
                             RHISTENCIL_KEEP,
                             RHISTENCIL_KEEP,
                             RHISTENCIL_KEEP,
                             RHISTENCIL_KEEP,
                             RHISTENCIL_KEEP};
    for (int i = 0; i < 10; ++i)
        stencilState[i] = stencil[i];
    clearColor[0] = clearColor[1] = clearColor[2] = 0.0f;
    clearColor[3] = 1.0f;
}

zulRHIState::UniformBufferPtr zulRHIState::CreateUniformBuffer(const char* structName, u32 size,
                                                               zulRHIGetMembersFn getMembers)
{
    UniformBufferPtr existing;
    // One buffer exists per struct name and all callers share it. On a hit, size and getMembers
    // are ignored, so two different layouts must not use the same name.
    if (m_uniformBuffers.Find(structName ? structName : "", existing))
        return existing;
    UniformBufferPtr created(NewUniformBuffer(structName, size, getMembers));
    // A failed creation is not stored, so the next call with that name tries again.
    if (created)
        m_uniformBuffers.Add(zulStr(structName ? structName : ""), created);
    return created;
}

void zulRHIState::DrawElements(zulRHIPrimitive primitive, zulRHIBuffer* vertexBuffer,
                               zulRHIBuffer* indexBuffer, const vertexAttribInfo_s* attribs, u32 attribCount,
                               u32 indexCount, u32 firstIndex)
{
    // The set lives on this stack frame, so DrawIndexedGeometry must not keep the pointer after it
    // returns.
    const vertexLayoutSet_s set = {attribs, vertexBuffer, attribCount};
    DrawIndexedGeometry(primitive, &set, 1, indexBuffer, indexCount, firstIndex);
}

void zulRHIState::BindRenderTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a, u32 mask)
{
    // The bind comes first so that the clear hits the new target, and so that the draw state read
    // next includes whatever the bind changed in it. The clear colour stays in effect afterwards.
    BindRenderTarget(target, mask);
    SetDrawState(GetDrawState().SetClearColor(r, g, b, a));
    // Clears only the buffers the target's flags name, or all of them for a null target. The mask
    // goes to the bind alone and does not narrow the clear.
    Clear(target ? (i32)target->m_bufferFlags : (i32)RHICLEAR_ALL);
}
