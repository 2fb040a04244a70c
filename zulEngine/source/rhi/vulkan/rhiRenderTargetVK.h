// Vulkan render targets and the two caches behind them: render passes keyed
// by the whole attachment description (clear values aside) and framebuffers
// keyed by render pass, attachment views and size. Binding a target begins
// its render pass on the frame's command buffer; a bind that does not clear
// loads what the attachments held, so re-binding a target (after off-screen
// work, after a flush) keeps earlier drawing, and a clear before anything
// else is drawn in a pass begins it again clearing. The frame is drawn into the
// back buffer, an ordinary target whose colour image is copied into the
// acquired swap-chain image when the frame is presented.
//
// Usage: zulRHIRenderTarget* rt = state->CreateRenderTarget(256, 256, 2, 1);
//        rt->SetAttachment(0, texture, 0, 0); state->BindRenderTargetAndClear(rt, 0, 0, 0, 1, 15);
#pragma once
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKTexture;
class zulVKDevice;
class zulVKCommandBuffer;

// The render-pass cache key; zero-filled before it is built so equal
// descriptions give equal bytes.
struct renderTargetInfo_s
{
    VkAttachmentReference colorRefs[4];
    VkAttachmentReference resolveRefs[4];
    VkAttachmentReference depthRef;
    VkAttachmentDescription attachments[9];
    VkClearValue clearValues[9];
    u32 attachmentCount;
    u32 colorCount;
    u8 hasDepth;
    u8 hasResolve;
    u32 samples;
    u32 width;
    u32 height;
    u32 layers;
};

struct zulVKRenderPass
{
    VkRenderPass handle = VK_NULL_HANDLE;
    zulVKDevice* device = nullptr;
    // The pass of the same description that loads where this one clears
    // (this one when it clears nothing). Passes that differ only in their
    // load operations are compatible: pipelines are made and found for
    // this one, so a target drawn after a clear and after a load shares
    // them.
    zulVKRenderPass* compatible = nullptr;
};

class zulRHIRenderTargetVK : public zulRHIRenderTarget
{
public:
    // Makes its own depth (and stencil) texture when the flags ask for one.
    zulRHIRenderTargetVK(zulRHIResourceList* owner, i32 width, i32 height, u8 flags, i32 samples);
    ~zulRHIRenderTargetVK() override;

    void SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer) override;
    void DetachAttachment(i32 index) override;
    void ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer) override;
    void ReadAttachment(i32 index, void* out) override;
    void CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex, i32 flags) override;

    // Drops the colour and depth references.
    void ReleaseAttachments();
    // Builds the description for the mask and finds or makes its render
    // pass. The attachments of clearFlags (RHICLEAR_COLOR, _DEPTH,
    // _STENCIL) are cleared to the values given, the others loaded.
    void PrepareRenderPass(u32 mask, u32 clearFlags, const f32 clearColor[4], f32 clearDepth = 1.f,
                           u32 clearStencil = 0);
    // The framebuffer of the current render pass and views, made on first
    // use; every 256th frame unused ones are purged.
    VkFramebuffer GetFramebuffer(zulVKCommandBuffer* commandBuffer, u64 frameCounter);
    // The back buffer's colour image into the acquired swap-chain image.
    void CopyToSwapChainImage(zulVKCommandBuffer* commandBuffer);
    // Brings the attachments of the mask to their shader-read layouts.
    void TransitionToShaderRead();

    zulVKTexture* ColorTexture(int i) const { return m_colorTextures[i]; }
    zulVKTexture* DepthTexture() const { return m_depthVK; }
    zulRHITexture* DepthRHITexture() const { return m_depthTexture.Get(); }
    const renderTargetInfo_s& Description() const { return m_info; }
    zulVKRenderPass* RenderPass() const { return m_pRenderPass; }
    u32 Mask() const { return m_mask; }
    u64 DescriptionHash() const { return m_hash; }

private:
    zulVKRenderPass* m_pRenderPass = nullptr;
    zulVKTexture* m_colorTextures[4] = {};
    u32 m_targetMip[4] = {};
    u32 m_targetLayer[4] = {};
    zulVKTexture* m_depthVK = nullptr;
    zulRefCountPtr<zulRHITexture> m_depthTexture;
    u64 m_hash = 0;
    renderTargetInfo_s m_info = {};
    u32 m_mask = 15;
};

namespace zulVK
{
// Destroys every cached framebuffer and queues every cached render pass.
void ClearRenderTargetCaches();
// Drops the cached framebuffers that use this view (the view is going).
void EvictFramebuffersOf(VkImageView view);
u32 RenderPassCount();
u32 FramebufferCount();
} // namespace zulVK
