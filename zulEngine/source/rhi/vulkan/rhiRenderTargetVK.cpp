// Render targets, the render-pass cache and the framebuffer cache.
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiImagePipelineBarrier.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
// Identity of a cached framebuffer. The array has room for four colour views, one depth-stencil
// view and four resolve views, which makes nine, packed without gaps in the order the render pass
// numbers its attachments. Vulkan matches views to attachments by index, so that order has to stay
// in step with PrepareRenderPass.
struct frameBufferCacheInfo_s
{
    VkRenderPass renderPass;
    u32 count;
    VkImageView views[9];
    u32 width;
    u32 height;
    u32 layers;
};

// A cache entry that lives independently of the render target it was made for. Its views are raw
// handles that keep no colour texture alive, so a view about to be destroyed has to be taken out
// through EvictFramebuffersOf.
struct zulVKFramebuffer
{
    VkFramebuffer handle = VK_NULL_HANDLE;
    zulVKRenderPass* renderPass = nullptr;
    // Together with lastSerial, tells how often the command buffer that last bound this
    // framebuffer has been reused since. GetFramebuffer drops entries by that distance.
    zulVKCommandBuffer* lastUser = nullptr;
    renderTargetInfo_s info;
    u64 lastSerial = 0;
    // A counted reference: the depth texture outlives its render target for as long as a cached
    // framebuffer still refers to it.
    zulRefCountPtr<zulRHITexture> depth;
    frameBufferCacheInfo_s key;
    zulVKDevice* device = nullptr;

    ~zulVKFramebuffer()
    {
        depth.Release();
        --zulVK::Counter("Frame Buffers").m_value;
        // The handle is queued instead of destroyed here, because command buffers already
        // submitted may still use the framebuffer.
        if (handle && device && device->DeletionQueue())
            device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_FRAMEBUFFER, (u64)handle);
    }
};

// The full description is kept beside the pass because the map is keyed by a CRC, and two
// descriptions can share one.
struct RenderPassNode
{
    renderTargetInfo_s key;
    zulVKRenderPass* pass;
};

// Holds raw pointers, so nothing is freed when the map itself goes; ClearRenderTargetCaches
// deletes the passes. Render targets share these passes and do not own them.
std::unordered_multimap<u32, RenderPassNode>& RenderPasses()
{
    static std::unordered_multimap<u32, RenderPassNode> s_map(53);
    return s_map;
}

// Owns its framebuffers by raw pointer as well. Entries leave through DropFramebuffers, which
// erases and deletes them together.
std::unordered_multimap<u32, zulVKFramebuffer*>& Framebuffers()
{
    static std::unordered_multimap<u32, zulVKFramebuffer*> s_map(53);
    return s_map;
}

// The description's bytes that identify a render pass: everything except
// the clear values.
u32 HashDescription(const renderTargetInfo_s& d)
{
    // The CRC runs over the bytes before the clear values and carries on over those after them.
    // Padding is hashed too, so a description has to be zero-filled before its fields are set, or
    // equal ones would hash differently. Width, height and layer count lie in the hashed part, so
    // targets of different sizes get separate passes.
    const size_t clearStart = offsetof(renderTargetInfo_s, clearValues);
    const size_t clearEnd = clearStart + sizeof(d.clearValues);
    u32 h = zulCRC32::Update(&d, (u32)clearStart, 0);
    return zulCRC32::Update((const u8*)&d + clearEnd, (u32)(sizeof(d) - clearEnd), h);
}

bool SameDescription(const renderTargetInfo_s& a, const renderTargetInfo_s& b)
{
    // Compares the same two byte spans that HashDescription reads. The two functions must leave
    // out the same range, or a lookup could miss a pass that is already cached.
    const size_t clearStart = offsetof(renderTargetInfo_s, clearValues);
    const size_t clearEnd = clearStart + sizeof(a.clearValues);
    return std::memcmp(&a, &b, clearStart) == 0 &&
           std::memcmp((const u8*)&a + clearEnd, (const u8*)&b + clearEnd, sizeof(a) - clearEnd) == 0;
}

zulVKDevice* Device()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    return ctx ? ctx->ChosenDevice() : nullptr;
}

void DestroyFramebuffer(zulVKFramebuffer* f)
{
    delete f;
}

// Takes the framebuffers that pick selects out of the cache, then destroys
// them.
template <class Pick> void DropFramebuffers(Pick pick)
{
    auto& cache = Framebuffers();
    // Selected entries are gathered first and deleted after the walk. Deleting one releases its
    // depth texture, and should that lead back to EvictFramebuffersOf, the map is already
    // consistent and no iterator of this loop is in use.
    std::vector<zulVKFramebuffer*> gone;
    for (auto it = cache.begin(); it != cache.end();)
    {
        if (pick(*it->second))
        {
            gone.push_back(it->second);
            it = cache.erase(it);
        }
        else
            ++it;
    }
    for (zulVKFramebuffer* f : gone)
        DestroyFramebuffer(f);
}

// Builds a pass of one graphics subpass from a finished description. The pointers into the
// description and the local arrays need to last only until vkCreateRenderPass returns. No subpass
// dependencies are given, so ordering against work outside the pass rests on the barriers recorded
// before and after it.
zulVKRenderPass* MakeRenderPass(const renderTargetInfo_s& d)
{
    VkSubpassDescription sub = {};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = d.colorCount;
    sub.pColorAttachments = d.colorRefs;
    // The resolve list runs parallel to the colour list: entries of slots
    // without a resolve surface are unused.
    VkAttachmentReference resolves[4];
    // PrepareRenderPass writes VK_IMAGE_LAYOUT_GENERAL into the references it fills. A zero-filled
    // reference has VK_IMAGE_LAYOUT_UNDEFINED, and the layout is what tells them apart, since
    // attachment index 0 would be a valid one.
    for (u32 i = 0; i < 4; ++i)
        resolves[i] = d.resolveRefs[i].layout == VK_IMAGE_LAYOUT_GENERAL
                          ? d.resolveRefs[i]
                          : VkAttachmentReference{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    sub.pResolveAttachments = d.hasResolve ? resolves : nullptr;
    sub.pDepthStencilAttachment = d.hasDepth ? &d.depthRef : nullptr;
    VkRenderPassCreateInfo info = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = d.attachmentCount;
    info.pAttachments = d.attachments;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    zulVKRenderPass* pass = new zulVKRenderPass;
    pass->device = Device();
    ++zulVK::Counter("Render Passes").m_value;
    const VkResult r = vkCreateRenderPass(pass->device->Handle(), &info, nullptr, &pass->handle);
    if (r != VK_SUCCESS)
        zulVK::FatalError("Error", r, "zulEngine/source/rhi/vulkan/rhiRenderTargetVK", __LINE__);
    return pass;
}

// The cached pass of the description, made (with its compatible loading
// pass) on first use.
zulVKRenderPass* FindOrMakeRenderPass(const renderTargetInfo_s& d)
{
    const u32 hash = HashDescription(d);
    auto& cache = RenderPasses();
    auto range = cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (SameDescription(it->second.key, d))
            return it->second.pass;
    // The loading variant is the same description with its clears turned into loads. Vulkan
    // ignores load operations when it compares passes for compatibility, so a pipeline made with
    // either pass can be used in the other.
    renderTargetInfo_s loading = d;
    bool clears = false;
    for (u32 i = 0; i < d.attachmentCount; ++i)
    {
        VkAttachmentDescription& a = loading.attachments[i];
        if (a.loadOp == VK_ATTACHMENT_LOAD_OP_CLEAR)
            a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD, clears = true;
        if (a.stencilLoadOp == VK_ATTACHMENT_LOAD_OP_CLEAR)
            a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD, clears = true;
    }
    zulVKRenderPass* pass = MakeRenderPass(d);
    // The recursion goes one level deep, because the loading description has no clears left and
    // becomes its own compatible pass. For a colour clear with a loaded depth buffer, two passes
    // are cached: the clearing one, pointing to the loading one, and the loading one, pointing to
    // itself.
    pass->compatible = clears ? FindOrMakeRenderPass(loading) : pass;
    // The nested call may have inserted into the map and rehashed it, so the range found above
    // must not be used from here on.
    cache.emplace(hash, RenderPassNode{d, pass});
    return pass;
}
} // namespace

// Colour textures are attached later through SetAttachment, while the depth-stencil buffer is
// created here and belongs to the target. A sample count below 1 becomes 1.
zulRHIRenderTargetVK::zulRHIRenderTargetVK(zulRHIResourceList* owner, i32 width, i32 height, u8 flags,
                                           i32 samples)
    : zulRHIRenderTarget(owner)
{
    m_bufferFlags = flags;
    m_width = width;
    m_height = height;
    m_samples = samples < 1 ? 1 : samples;
    if (flags & (RHICLEAR_DEPTH | RHICLEAR_STENCIL))
    {
        zulRHIStateVK* state = zulRHIStateVK::Get();
        // Stencil decides the format: flags with both depth and stencil give RPF_D248, depth alone
        // gives RPF_D32F.
        const zulRHIPixelFormat format = (flags & RHICLEAR_STENCIL) ? RPF_D248 : RPF_D32F;
        zulRHITexture* depth =
            state->Create2DTexture(nullptr, 1, 1, format, RTA_RENDERTARGET, width, height, m_samples, 1, 1);
        m_depthTexture = depth;
        m_depthVK = depth ? zulVKTexture::From(depth) : nullptr;
    }
}

zulRHIRenderTargetVK::~zulRHIRenderTargetVK()
{
    ReleaseAttachments();
}

// Drops the target's references to its textures. Passes and framebuffers already cached are left
// alone, so the depth texture may live on in a cached framebuffer.
void zulRHIRenderTargetVK::ReleaseAttachments()
{
    for (int i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
    {
        m_attachments[i].Release();
        m_colorTextures[i] = nullptr;
        m_targetMip[i] = m_targetLayer[i] = 0;
    }
    m_depthTexture.Release();
    m_depthVK = nullptr;
}

// Stores the texture twice: m_attachments holds the counted reference, and m_colorTextures the
// Vulkan side of the same object as a raw pointer. Both have to change together, since the raw
// pointer is valid only while the reference is held. The change reaches the GPU when the target's
// next pass begins.
void zulRHIRenderTargetVK::SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer)
{
    zulAssert(texture && "pTexture->Get2DTexture()");
    if (!CheckAttachmentIndex(index) || !texture)
        return;
    m_attachments[index] = texture;
    m_colorTextures[index] = zulVKTexture::From(texture);
    // A negative mip or layer means the first one.
    m_targetMip[index] = (u32)(mip < 0 ? 0 : mip);
    m_targetLayer[index] = (u32)(layer < 0 ? 0 : layer);
}

void zulRHIRenderTargetVK::DetachAttachment(i32 index)
{
    if (!CheckAttachmentIndex(index))
        return;
    // The slot's bit may still be set in m_mask; the loops over the slots skip a null texture, so
    // a stale bit does no harm.
    m_attachments[index].Release();
    m_colorTextures[index] = nullptr;
    m_targetMip[index] = m_targetLayer[index] = 0;
}

void zulRHIRenderTargetVK::ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer)
{
    zulAssert(pixelBuffer && "pPixelBuffer");
    if (!pixelBuffer || !CheckAttachmentIndex(index) || !m_colorTextures[index])
        return;
    // A buffer of another class is ignored without a message.
    if (zulVKPixelBuffer* pb = dynamic_cast<zulVKPixelBuffer*>(pixelBuffer))
        pb->ReadFromImage(m_colorTextures[index]);
}

// Copies the texture's pixels to out. No size is passed, so the caller has to provide room for the
// whole image as computed below.
void zulRHIRenderTargetVK::ReadAttachment(i32 index, void* out)
{
    if (!out || !CheckAttachmentIndex(index))
        return;
    zulRHI2DTexture* t = dynamic_cast<zulRHI2DTexture*>(m_attachments[index].Get());
    if (!t)
        return;
    const void* pixels = t->ReadPixels();
    if (!pixels)
        return;
    // A format outside the table is measured as RPF_RGBA8, which keeps the table index in range.
    const zulRHIPixelFormatInfo& info =
        zulRHI::g_pixelFormatInfo[(t->m_format >= 0 && t->m_format < RPF_COUNT) ? t->m_format : RPF_RGBA8];
    // Blocks times bytes per block. A 64 by 32 image with 1 by 1 blocks of 4 bytes gives 64 * 32 *
    // 4 / 1 = 8192 bytes. The cast to size_t comes first so that the product is not computed in 32
    // bits.
    const size_t bytes =
        (size_t)t->m_width * t->m_height * info.bytesPerBlock / ((size_t)info.blockWidth * info.blockHeight);
    std::memcpy(out, pixels, bytes);
}

void zulRHIRenderTargetVK::CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex,
                                          i32 flags)
{
    // This target's slot sourceIndex is copied into the other target's slot
    // targetIndex. Only colour is copied here: a target's depth-stencil
    // buffer is its own and is never copied.
    zulAssert(sourceIndex >= 0 && sourceIndex < RHI_MAX_COLORATTACHMENTS &&
              "srcAttachment >= 0 && srcAttachment < RHI_MAX_COLORATTACHMENTS");
    zulAssert(targetIndex >= 0 && targetIndex < RHI_MAX_COLORATTACHMENTS &&
              "destAttachment >= 0 && destAttachment < RHI_MAX_COLORATTACHMENTS");
    if (!(flags & RHIATTACH_COLOR) || !target || sourceIndex < 0 || sourceIndex >= RHI_MAX_COLORATTACHMENTS ||
        targetIndex < 0 || targetIndex >= RHI_MAX_COLORATTACHMENTS)
        return;
    // An empty slot on either side, or a destination that is not a 2D texture, makes the call do
    // nothing.
    zulRHITexture* src = m_attachments[sourceIndex].Get();
    zulRHITexture* dst = target->m_attachments[targetIndex].Get();
    if (!dst || !src)
        return;
    if (zulRHI2DTexture* d = dynamic_cast<zulRHI2DTexture*>(dst))
        d->CopyFrom(src);
}

// Turns the attached textures, the slot mask and the clear flags into a render pass description
// and looks up its pass. Attachments are numbered colours first, then depth-stencil, then
// resolves. With mask 3, two multisampled colours that have resolve surfaces and a depth buffer,
// the colours are 0 and 1, depth is 2 and the resolves are 3 and 4. Transitions are requested on
// the way, so no render pass may be open on the command buffer.
void zulRHIRenderTargetVK::PrepareRenderPass(u32 mask, u32 clearFlags, const f32 clearColor[4],
                                             f32 clearDepth, u32 clearStencil)
{
    const bool clearColour = (clearFlags & RHICLEAR_COLOR) != 0;
    const bool clearDepthBuffer = (clearFlags & RHICLEAR_DEPTH) != 0;
    const bool clearStencilBuffer = (clearFlags & RHICLEAR_STENCIL) != 0;
    zulAssert(mask != 0 && "dwAttachmentBits != 0");
    // Kept because GetFramebuffer, TransitionToShaderRead and a later restart of the pass have to
    // work on the same slots.
    m_mask = mask;
    renderTargetInfo_s d;
    // Zeroing covers the padding too, which HashDescription and SameDescription read as bytes. It
    // also leaves unused resolve references in the undefined layout that MakeRenderPass tests for.
    std::memset(&d, 0, sizeof(d));
    d.samples = (u32)m_samples;
    u32 n = 0, k = 0;
    for (int i = 0; i < 4; ++i)
    {
        zulVKTexture* t = m_colorTextures[i];
        if (!(mask & (1u << i)) || !t)
            continue;
        // The pass names the attachment layout as both initial and final layout and so changes
        // nothing itself; the image has to be in that layout before the pass begins.
        t->TransitionToAttachment(0);
        // The first colour attachment in use gives the description its size and layer count.
        if (k == 0)
        {
            d.width = t->m_surface.width;
            d.height = t->m_surface.height;
            d.layers = t->m_surface.arrayLayers;
        }
        VkAttachmentDescription& a = d.attachments[n];
        a.format = t->m_surface.format;
        a.samples = (VkSampleCountFlagBits)t->m_surface.samples;
        // Without a clear the attachment is loaded: what earlier passes drew
        // stays (DONT_CARE would leave it undefined on tiled GPUs).
        a.loadOp = clearColour ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Stored at the attachment's number, because Vulkan indexes clear values by attachment and
        // not by colour slot.
        if (clearColour)
            std::memcpy(d.clearValues[n].color.float32, clearColor, sizeof(f32) * 4);
        // Colour references are packed: k counts textures found, not slots. With mask 5 and
        // textures in slots 0 and 2, slot 2 becomes colour reference 1.
        d.colorRefs[k] = {n, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        if (t->m_surface.samples > 1)
        {
            // The texture's sample count replaces the one given to the constructor; the checks
            // below compare the other attachments with it.
            m_samples = (i32)t->m_surface.samples;
            d.samples = (u32)m_samples;
            d.hasResolve = 1;
        }
        ++n;
        ++k;
    }
    u32 valid = 0;
    // Counts the slots again from the counted references. A difference from k means that
    // m_attachments and m_colorTextures no longer agree.
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && m_attachments[i].Get())
        {
            ++valid;
            zulVKTexture* t = m_colorTextures[i];
            if (t && t->m_surface.samples > 1 && (i32)t->m_surface.samples != m_samples)
                zulAssert(!"samples == m_nSamples");
        }
    zulAssert(valid == k && "dwNumValidColorAttachments == cRTInfo.dwNumColorAttachments");

    const bool hasDepthFlag = (m_bufferFlags & RHICLEAR_DEPTH) != 0;
    const bool hasStencilFlag = (m_bufferFlags & RHICLEAR_STENCIL) != 0;
    // Depth-stencil joins the pass whatever the mask says, since the mask covers colour slots
    // only. An aspect the target was not created with is neither loaded nor stored.
    if ((hasDepthFlag || hasStencilFlag) && m_depthVK && m_depthVK->m_surface.image)
    {
        VkAttachmentDescription& a = d.attachments[n];
        a.format = m_depthVK->m_surface.format;
        a.samples = (VkSampleCountFlagBits)m_depthVK->m_surface.samples;
        a.loadOp = hasDepthFlag
                       ? (clearDepthBuffer ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD)
                       : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.storeOp = hasDepthFlag ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.stencilLoadOp =
            hasStencilFlag ? (clearStencilBuffer ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD)
                           : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = hasStencilFlag ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Written even when nothing is cleared. Clear values are outside the cache key, so this
        // does not make another pass, and Vulkan ignores them for loaded attachments.
        d.clearValues[n].depthStencil = {clearDepth, clearStencil};
        m_depthVK->TransitionToAttachment(0);
        d.depthRef = {n, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        d.hasDepth = 1;
        ++n;
        // True when no colour attachment set a size, as in a depth-only pass; the target's own
        // size is used then.
        if (d.width == 0 || d.height == 0)
        {
            d.width = (u32)m_width;
            d.height = (u32)m_height;
            d.layers = 1;
        }
        if (m_depthVK->m_surface.samples > 1 && (i32)m_depthVK->m_surface.samples != m_samples)
            zulAssert(!"samples == m_nSamples");
    }
    if (d.width == 0 || d.height == 0)
    {
        d.width = (u32)m_width;
        d.height = (u32)m_height;
        d.layers = 1;
    }
    // Resolve attachments, referenced by colour slot.
    for (int i = 0; i < 4; ++i)
    {
        zulVKTexture* t = m_colorTextures[i];
        if (!(mask & (1u << i)) || !t || !t->m_pMSAASurface)
            continue;
        t->TransitionToAttachment(1);
        VkAttachmentDescription a = {};
        a.format = t->m_pMSAASurface->format;
        a.samples = VK_SAMPLE_COUNT_1_BIT;
        // The resolve writes every texel.
        a.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        d.attachments[n] = a;
        // The layout also serves as the mark by which MakeRenderPass recognises a filled
        // reference.
        d.resolveRefs[i] = {n, VK_IMAGE_LAYOUT_GENERAL};
        ++n;
    }
    d.attachmentCount = n;
    d.colorCount = k;
    // The copy carries the clear values to BeginRenderPass, because the cached pass does not
    // contain them.
    m_info = d;

    // The cache owns the pass, so this pointer is good until ClearRenderTargetCaches; the target
    // has to be prepared again after that.
    m_pRenderPass = FindOrMakeRenderPass(d);
    m_hash = HashDescription(d);
}

// Finds or creates the framebuffer for the pass last prepared, so PrepareRenderPass has to run
// first: the pass, the mask and the description are read from it. A found entry is marked as used
// by cb, which starts its ageing anew.
VkFramebuffer zulRHIRenderTargetVK::GetFramebuffer(zulVKCommandBuffer* cb, u64 frameCounter)
{
    frameBufferCacheInfo_s key;
    std::memset(&key, 0, sizeof(key));
    key.renderPass = m_pRenderPass->handle;
    u32 n = 0;
    for (int i = 0; i < 4; ++i)
    {
        zulVKTexture* t = m_colorTextures[i];
        if (!(m_mask & (1u << i)) || !t)
            continue;
        // With one mip and one layer the texture's plain view already covers what is drawn to.
        // Otherwise a view of one subresource is picked.
        if (t->m_surface.mipLevels == 1 && t->m_surface.arrayLayers == 1)
            key.views[n++] = t->m_view.view;
        else
        {
            zulAssert((t->m_surface.mipLevels <= 1 || m_targetMip[i] < t->m_surface.mipLevels) &&
                      "dwTargetMip < dwMips");
            zulAssert((t->m_surface.arrayLayers <= 1 || m_targetLayer[i] < t->m_surface.arrayLayers) &&
                      "dwTargetLayer < dwLayers");
            // Views are laid out layer by layer, with the mips of a layer side by side. With 5
            // mips, layer 2 and mip 3 give 2 * 5 + 3 = 13. An index past the end falls back to the
            // texture's plain view.
            const u32 index = m_targetLayer[i] * t->m_surface.mipLevels + m_targetMip[i];
            zulAssert(index < t->m_attachmentViews.Length() && "index < m_dwSize");
            key.views[n++] =
                index < t->m_attachmentViews.Length() ? t->m_attachmentViews[index].view : t->m_view.view;
        }
    }
    // A depth-stencil texture's view of both aspects, where it has one.
    if (m_info.hasDepth && m_depthVK)
        key.views[n++] = m_depthVK->m_attachmentViews.Length() == 1 ? m_depthVK->m_attachmentViews[0].view
                                                                    : m_depthVK->m_view.view;
    // Resolve views come last and under the same condition as in PrepareRenderPass, so that
    // positions and count match the pass.
    for (int i = 0; i < 4; ++i)
    {
        zulVKTexture* t = m_colorTextures[i];
        if ((m_mask & (1u << i)) && t && t->m_pMSAASurface)
            key.views[n++] = t->m_msaaView.view;
    }
    key.count = n;
    key.width = (u32)m_width;
    key.height = (u32)m_height;
    key.layers = 1;

    // Layers are left out because they are constantly 1 here. Hashing the count and the first n
    // views is enough, as the rest of the array is zero.
    u32 hash = zulCRC32::Update(&key.renderPass, sizeof(key.renderPass), 0);
    hash = zulCRC32::Update(&key.count, 4, hash);
    hash = zulCRC32::Update(&key.width, 4, hash);
    hash = zulCRC32::Update(&key.height, 4, hash);
    for (u32 i = 0; i < n; ++i)
        hash = zulCRC32::Update(&key.views[i], sizeof(VkImageView), hash);

    auto& cache = Framebuffers();
    auto range = cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
    {
        zulVKFramebuffer* f = it->second;
        const frameBufferCacheInfo_s& k = f->key;
        if (k.renderPass != key.renderPass || k.count != key.count || k.width != key.width ||
            k.height != key.height || std::memcmp(k.views, key.views, sizeof(VkImageView) * n) != 0)
            continue;
        // Old entries are looked for on frames whose number is a multiple of 256, and only when a
        // lookup succeeds. An entry last used at serial 40 stays while its command buffer is at 50
        // and goes at 51. The entry just found is spared, and the function returns straight after,
        // so erasing from the map under this loop is harmless.
        if ((frameCounter & 0xFF) == 0)
        {
            // Framebuffers no command buffer bound through ten of its reuses
            // are dropped.
            DropFramebuffers([f](const zulVKFramebuffer& o)
                             { return &o != f && o.lastUser && o.lastUser->Serial() > o.lastSerial + 10; });
        }
        f->lastSerial = cb ? cb->Serial() : 0;
        f->lastUser = cb;
        f->depth = m_depthTexture;
        return f->handle;
    }

    zulVKFramebuffer* f = new zulVKFramebuffer;
    f->device = Device();
    f->renderPass = m_pRenderPass;
    f->info = m_info;
    f->key = key;
    ++zulVK::Counter("Frame Buffers").m_value;
    VkFramebufferCreateInfo info = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    info.renderPass = m_pRenderPass->handle;
    info.attachmentCount = n;
    info.pAttachments = key.views;
    info.width = (u32)m_width;
    info.height = (u32)m_height;
    info.layers = 1;
    const VkResult r = vkCreateFramebuffer(f->device->Handle(), &info, nullptr, &f->handle);
    if (r != VK_SUCCESS)
        zulVK::FatalError("Error", r, "zulEngine/source/rhi/vulkan/rhiRenderTargetVK", __LINE__);
    // A new entry starts with the current user and serial. Without a command buffer lastUser stays
    // null, and the ageing test above passes over such an entry.
    f->lastSerial = cb ? cb->Serial() : 0;
    f->lastUser = cb;
    f->depth = m_depthTexture;
    cache.emplace(hash, f);
    return f->handle;
}

// Makes the colours of the last prepared pass and the depth buffer readable by shaders. The render
// pass has to be ended first, which UnbindRenderTarget does.
void zulRHIRenderTargetVK::TransitionToShaderRead()
{
    for (int i = 0; i < 4; ++i)
    {
        zulVKTexture* t = m_colorTextures[i];
        if (!(m_mask & (1u << i)) || !t)
            continue;
        t->TransitionToShaderRead(0);
        if (t->m_pMSAASurface)
            t->TransitionToShaderRead(1);
    }
    if (m_depthVK && m_depthVK->m_surface.image)
        m_depthVK->TransitionToShaderRead(0);
}

// Records a copy of colour slot 0 to the acquired swap chain image. It must run outside a render
// pass, since Vulkan does not allow image copies inside one. Nothing is recorded when no image is
// acquired, which the index 0xFFFFFFFF stands for.
void zulRHIRenderTargetVK::CopyToSwapChainImage(zulVKCommandBuffer* cb)
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    zulVKSwapChain* sc = ctx ? ctx->SwapChain() : nullptr;
    zulRHIStateVK* state = zulRHIStateVK::Get();
    zulVKTexture* x = m_colorTextures[0];
    if (!sc || !sc->IsValid() || !x || !state || state->AcquiredImageIndex() == 0xFFFFFFFFu ||
        state->AcquiredImageIndex() >= sc->ImageCount())
        return;
    const VkImage s = sc->Image(state->AcquiredImageIndex());
    zulVKSurface& src = x->m_surface;
    const VkImageSubresourceRange colour = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const VkImageSubresourceRange range = {src.VkAspect(), 0, 1, 0, 1};
    VkCommandBuffer h = cb->Handle();
    zulVK::ImagePipelineBarrier(h, src.image, src.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    // Starting from the undefined layout lets the driver discard the image's old content, and
    // works whatever layout the image was in.
    zulVK::ImagePipelineBarrier(h, s, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                colour);
    // An image copy cannot scale, so the common area is copied: a 1280 by 720 source and a 1024 by
    // 768 swap chain give 1024 by 720.
    const u32 w = std::min(sc->Width(), src.width), hgt = std::min(sc->Height(), src.height);
    VkImageCopy region = {};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {w, hgt, 1};
    vkCmdCopyImage(h, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    zulVK::ImagePipelineBarrier(h, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, range);
    // Presentation requires this layout, so the barrier has to follow the copy in the same
    // recording.
    zulVK::ImagePipelineBarrier(h, s, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                colour);
    // The barriers above took raw image handles, so the layout recorded in the surface and its
    // view is brought up to date by hand. A wrong value here would give the next barrier a wrong
    // old layout.
    src.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    x->m_view.layout = src.layout;
}

void zulVK::ClearRenderTargetCaches()
{
    // Framebuffers go first because they refer to the passes deleted below.
    DropFramebuffers([](const zulVKFramebuffer&) { return true; });
    auto& passes = RenderPasses();
    for (auto& e : passes)
    {
        // Loading passes have map entries of their own, so deleting the pass of each entry frees
        // them once; compatible must not be deleted as well.
        zulVKRenderPass* p = e.second.pass;
        if (p->handle && p->device && p->device->DeletionQueue())
            p->device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_RENDER_PASS, (u64)p->handle);
        --zulVK::Counter("Render Passes").m_value;
        delete p;
    }
    passes.clear();
}

// To be called before a view is destroyed. Vulkan may hand out the same handle value again, and a
// lookup would then match a framebuffer built on the old view.
void zulVK::EvictFramebuffersOf(VkImageView view)
{
    if (!view)
        return;
    DropFramebuffers(
        [view](const zulVKFramebuffer& f)
        {
            bool uses = false;
            for (u32 i = 0; i < f.key.count; ++i)
                uses = uses || f.key.views[i] == view;
            return uses;
        });
}

u32 zulVK::RenderPassCount()
{
    // A description that clears counts twice when its loading variant was not cached before.
    return (u32)RenderPasses().size();
}

u32 zulVK::FramebufferCount()
{
    return (u32)Framebuffers().size();
}

// ---------------------------------------------------------------------------
// The state's render-target operations

zulRHIRenderTarget* zulRHIStateVK::CreateRenderTarget(i32 width, i32 height, u8 flags, i32 samples)
{
    return new zulRHIRenderTargetVK(GetResourceList(RK_RENDERTARGET), width, height, flags, samples);
}

// Creates the target that stands for the window and makes it the bound one without beginning a
// pass. A first Clear or bind opens the pass later.
void zulRHIStateVK::CreateBackBufferRenderTarget()
{
    i32 w, h;
    SwapChainSize(w, h);
    // A window without area, such as a minimised one, still gets a 1 by 1 target, as Vulkan does
    // not allow images of size zero.
    w = std::max(w, 1);
    h = std::max(h, 1);
    zulRHIRenderTargetVK* bb = static_cast<zulRHIRenderTargetVK*>(CreateRenderTarget(w, h, RHICLEAR_ALL, 1));
    m_backBufferRef = bb;
    m_pBackBuffer = bb;
    zulRHI2DTexture* colour =
        Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET | RTA_BACKBUFFERTARGET, w, h, 1, 1, 1);
    bb->SetAttachment(0, colour, 0, 0);
    m_boundRef = bb;
    m_pBound = bb;
    SetBoundTargetSize(0, 0);
}

// Ends whatever pass is open and begins one on the target. Without a device, a target or a
// recording command buffer nothing happens; with an empty mask the old pass is ended and no new
// one begins, so callers that need a pass check the command buffer's state afterwards.
void zulRHIStateVK::BeginRenderPass(zulRHIRenderTargetVK* target, u32 mask, u32 clearFlags, f32 clearDepth,
                                    u32 clearStencil)
{
    if (!m_pDevice || !target)
        return;
    zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->RecordingCommandBuffer();
    if (!cb)
        return;
    // Has to come before PrepareRenderPass, whose layout transitions belong outside a pass.
    cb->EndRenderPass();
    if (mask == 0)
    {
        zulAssert(!"dwAttachmentBits != 0");
        return;
    }
    target->PrepareRenderPass(mask, clearFlags, m_shadow.clearColor, clearDepth, clearStencil);
    const VkFramebuffer fb = target->GetFramebuffer(cb, m_frameCounter);
    VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = target->RenderPass()->handle;
    begin.framebuffer = fb;
    begin.renderArea = {{0, 0}, {(u32)target->m_width, (u32)target->m_height}};
    // One value per attachment, indexed by attachment number. Entries of attachments that are not
    // cleared are ignored.
    begin.clearValueCount = target->Description().attachmentCount;
    begin.pClearValues = target->Description().clearValues;
    vkCmdBeginRenderPass(cb->Handle(), &begin, VK_SUBPASS_CONTENTS_INLINE);
    cb->m_renderPassBegin = begin;
    cb->m_eState = zulVKCommandBuffer::STATE_INPASS;
    // The render pass is part of the pipeline key, so the pipeline is looked up again. The records
    // of bound buffers, viewport, scissor and descriptor sets are forgotten too, which makes the
    // next draw record them anew.
    m_dirty |= DIRTY_PIPELINE;
    m_boundVertexBuffers.clear();
    m_boundIndexBuffer = VK_NULL_HANDLE;
    m_viewportRecorded = m_scissorRecorded = false;
    m_pSetsShader = nullptr;
    // A different command buffer, or the same one with a new serial after reuse, carries no state
    // over from earlier recording, so everything is marked dirty.
    if (m_lastCommandBuffer != cb || m_lastCommandSerial != cb->Serial())
        m_dirty = DIRTY_ALL;
    m_lastCommandBuffer = cb;
    m_lastCommandSerial = cb->Serial();
    // Lets Clear replace this pass by a clearing one as long as nothing has been recorded in it.
    m_passUnused = true;
}

void zulRHIStateVK::BindRenderTarget(zulRHIRenderTarget* target, u32 mask)
{
    zulRHIRenderTargetVK* t = static_cast<zulRHIRenderTargetVK*>(target);
    if (!t)
        return;
    // The viewport and scissor of an off-screen target count from its own
    // size.
    if (t == m_pBackBuffer)
        SetBoundTargetSize(0, 0);
    else
        SetBoundTargetSize(t->m_width, t->m_height);
    // No clear flags: the target's earlier content is loaded. The old target's reference is
    // replaced after this call, so that target stays alive until its pass has ended.
    BeginRenderPass(t, mask, 0);
    m_boundRef = target;
    m_pBound = t;
    if (m_shadow.scissor != 1)
        ResetScissorRect();
}

void zulRHIStateVK::BindRenderTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a, u32 mask)
{
    zulRHIRenderTargetVK* t = static_cast<zulRHIRenderTargetVK*>(target);
    if (!t)
        return;
    // The colour stays in the shadowed state, so a later Clear uses it too.
    m_shadow.SetClearColor(r, g, b, a);
    if (t == m_pBackBuffer)
        SetBoundTargetSize(0, 0);
    else
        SetBoundTargetSize(t->m_width, t->m_height);
    BeginRenderPass(t, mask, RHICLEAR_ALL);
    m_boundRef = target;
    m_pBound = t;
    // Without scissoring the whole target is drawn: the rectangle follows
    // its size, as on a plain bind.
    if (m_shadow.scissor != 1)
        ResetScissorRect();
}

// Ends drawing to an off-screen target, makes its textures readable and returns to the back
// buffer. With the back buffer bound there is nothing to do.
void zulRHIStateVK::UnbindRenderTarget()
{
    if (!m_pBound || m_pBound == m_pBackBuffer || !m_pDevice)
        return;
    // Layout transitions for sampling belong outside the pass, so it is ended first.
    if (zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->m_pActiveCommandBuffer)
        cb->EndRenderPass();
    m_pBound->TransitionToShaderRead();
    // Mask 15 selects the four colour slots; the back buffer is loaded, so what was drawn to it
    // before stays.
    if (m_pBackBuffer)
        BindRenderTarget(m_pBackBuffer, 15);
}

// Clears the chosen buffers of the bound target with the shadowed clear values, either by
// restarting an unused pass or by a clear command inside a used one.
void zulRHIStateVK::Clear(i32 flags)
{
    if ((flags & 0xFF) == 0)
        return;
    zulAssert(m_pBound && "0");
    if (!m_pBound || !m_pDevice)
        return;
    zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->m_pActiveCommandBuffer;
    if (!cb)
        return;
    // A clear outside a pass (after a flush ended it) opens the bound
    // target's pass again first.
    if (cb->m_eState != zulVKCommandBuffer::STATE_INPASS)
        BeginRenderPass(m_pBound, m_pBound->Mask(), 0);
    // Beginning the pass can fail, for instance without a recording command buffer, so the state
    // is tested again.
    if (cb->m_eState != zulVKCommandBuffer::STATE_INPASS)
        return;
    // A clear before anything else in the pass (the usual start of a view
    // or of the frame) begins the pass again clearing: a clear command costs
    // a software driver a wait for every draw queued so far and a fill on
    // one thread, a clearing pass is cleared tile by tile with its draws.
    if (m_passUnused)
    {
        // Buffers not named in the flags are loaded by the new pass and keep their content.
        BeginRenderPass(m_pBound, m_pBound->Mask(), (u32)flags & RHICLEAR_ALL, m_shadow.clearDepth,
                        (u32)m_shadow.clearStencil);
        // BeginRenderPass has just set this to true. Lowering it sends a second clear in the same
        // pass down the command path below.
        m_passUnused = false;
        return;
    }
    m_passUnused = false;
    // Room for four colours and one depth-stencil entry.
    VkClearAttachment clears[5];
    u32 n = 0;
    if (flags & RHICLEAR_COLOR)
    {
        // Colour attachments are numbered in the order the pass lists them.
        u32 index = 0;
        for (int j = 0; j < 4; ++j)
        {
            if (!(m_pBound->Mask() & (1u << j)) || !m_pBound->ColorTexture(j))
                continue;
            VkClearAttachment& c = clears[n++];
            c.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            // The packed number, counted as PrepareRenderPass counts its colour references: with
            // mask 5 and textures in both slots, slot 2 is cleared as attachment 1.
            c.colorAttachment = index++;
            std::memcpy(c.clearValue.color.float32, m_shadow.clearColor, sizeof(m_shadow.clearColor));
        }
    }
    if ((flags & (RHICLEAR_DEPTH | RHICLEAR_STENCIL)) && m_pBound->Description().hasDepth)
    {
        VkClearAttachment& c = clears[n];
        c.aspectMask = 0;
        // The aspects are limited to those the format has, since a depth-only image has no stencil
        // to clear. An entry left without aspects is not counted, because Vulkan rejects an empty
        // aspect mask.
        const u32 aspect = m_pBound->DepthTexture()->m_surface.aspect;
        if ((flags & RHICLEAR_DEPTH) && (aspect & ZUL_VK_ASPECT_DEPTH))
            c.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
        if ((flags & RHICLEAR_STENCIL) && (aspect & ZUL_VK_ASPECT_STENCIL))
            c.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
        c.colorAttachment = 0;
        c.clearValue.depthStencil = {m_shadow.clearDepth, (u32)m_shadow.clearStencil};
        if (c.aspectMask)
            ++n;
    }
    if (n == 0)
        return;
    VkClearRect rect = {{{0, 0}, {(u32)m_pBound->m_width, (u32)m_pBound->m_height}}, 0, 1};
    vkCmdClearAttachments(cb->Handle(), n, clears, 1, &rect);
}

// Returns the back buffer's colour as tightly packed pixels, or an empty array when there is
// nothing to read.
void zulRHIStateVK::ReadBackBuffer(zulArray<u8>& out)
{
    out.Clear();
    if (!m_pBackBuffer || !m_pBackBuffer->m_attachments[0].Get())
        return;
    zulRHITexture* t = m_pBackBuffer->m_attachments[0].Get();
    const void* pixels = t->ReadPixels();
    if (!pixels)
        return;
    // The back buffer's colour texture is created as RPF_RGBA8, hence 4 bytes a pixel: 1280 by 720
    // gives 3686400 bytes.
    const u32 bytes = (u32)t->m_width * (u32)t->m_height * 4;
    // Without this test bytes - 1 would wrap around to 0xFFFFFFFF.
    if (bytes == 0)
        return;
    out.Insert(bytes - 1);
    std::memcpy(out.Data(), pixels, bytes);
}
