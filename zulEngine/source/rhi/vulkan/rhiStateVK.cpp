// The Vulkan state: setters, viewport and scissor, the frame, resize,
// minimise and restore, Finish and Flush.
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"

#include <algorithm>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"
#include "zulEngine/source/rhi/vulkan/rhiQueryVK.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkMemoryStats.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
zulRHIStateVK* s_state = nullptr;
} // namespace

namespace
{
u64 s_uniformNamesGeneration = 0;

// Calls release on each resource of the list that is a T.
template <class T> void ReleaseEach(zulRHIResourceList* list, void (T::*release)())
{
    for (zulRefResource* r = list->head; r; r = r->NextInList())
        if (T* t = dynamic_cast<T*>(r))
            (t->*release)();
}
} // namespace

zulRHIStateVK::zulRHIStateVK()
{
    s_state = this;
    ++s_uniformNamesGeneration;
    ResetShadow();
}

void zulRHIStateVK::ResetShadow()
{
    m_shadow.SetDefaults();
    // No reference is set until SetStencilState.
    m_shadow.stencilState[2] = -1;
}

u64 zulRHIStateVK::UniformNamesGeneration()
{
    return s_uniformNamesGeneration;
}

void zulRHIStateVK::NoteUniformNamesChanged()
{
    ++s_uniformNamesGeneration;
}

zulRHIStateVK::~zulRHIStateVK()
{
    for (textureUnit_s& u : m_units)
        u.texture.Release();
    m_boundRef.Release();
    m_backBufferRef.Release();
    if (s_state == this)
        s_state = nullptr;
    ++s_uniformNamesGeneration;
}

zulRHIStateVK* zulRHIStateVK::Get()
{
    return s_state;
}

void zulRHIStateVK::SwapChainSize(i32& w, i32& h) const
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    zulVKSwapChain* sc = ctx ? ctx->SwapChain() : nullptr;
    w = sc ? (i32)sc->Width() : 0;
    h = sc ? (i32)sc->Height() : 0;
}

void zulRHIStateVK::TargetSize(i32& w, i32& h) const
{
    if (m_hasBoundTarget)
    {
        w = m_boundTargetSize[0];
        h = m_boundTargetSize[1];
    }
    else
        SwapChainSize(w, h);
}

void zulRHIStateVK::SetBoundTargetSize(i32 width, i32 height)
{
    m_hasBoundTarget = width > 0 && height > 0;
    m_boundTargetSize[0] = width;
    m_boundTargetSize[1] = height;
}

VkResult zulRHIStateVK::Acquire()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    return ctx->SwapChain()->AcquireNextImage(m_pAcquireSemaphore, m_acquiredImageIndex);
}

void zulRHIStateVK::Init()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    zulAssert(ctx && ctx->ChosenDevice());
    m_pDevice = ctx->ChosenDevice();
    // The state started on the device is the one the context's shutdown
    // releases: objects it holds must go before the device does, or the
    // next start would release them on a device that is gone.
    s_state = this;
    // A new swap chain (after a resize) gets a new back buffer; the caches
    // start again.
    if (zulVKCommandBuffer* cb =
            m_pDevice->CommandBuffers() ? m_pDevice->CommandBuffers()->m_pActiveCommandBuffer : nullptr)
        cb->EndRenderPass();
    ForgetTargets();
    DestroySamplers();
    if (m_cPipelineCache)
    {
        m_pDevice->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_PIPELINE_CACHE, (u64)m_cPipelineCache);
        m_cPipelineCache = VK_NULL_HANDLE;
    }

    m_pAcquireSemaphore = nullptr;
    m_acquiredImageIndex = 0;
    m_dirty = DIRTY_ALL;
    m_restored = 0;
    m_pDescriptorPool = nullptr;
    m_frameCounter = 0;

    // The depth function and the polygon mode last over a new start (a
    // resize); everything else starts again.
    const i32 depthFunc = m_shadow.depthFunc, polygonMode = m_shadow.polygonMode;
    ResetShadow();
    m_shadow.depthFunc = depthFunc;
    m_shadow.polygonMode = polygonMode;
    m_hasBoundTarget = false;
    for (const char* counter : {"Queued Deleted VK Objects", "Pipelines", "Render Passes", "Frame Buffers",
                                "Descriptor Layouts", "Descriptor Sets", "Descriptor Pools"})
        zulVK::Counter(counter).m_value = 0;

    zulAssert(m_cPipelineCache == VK_NULL_HANDLE);
    VkPipelineCacheCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    ZUL_VK_CHECK(vkCreatePipelineCache(m_pDevice->Handle(), &info, nullptr, &m_cPipelineCache));

    m_shadow.SetClearColor(0, 0, 0, 1);
    ResetViewport();
    ResetScissorRect();
    UnbindAllTextures();
    CreateBackBufferRenderTarget();
    Acquire();
}

void zulRHIStateVK::Resize()
{
    zulPlatform::cApp->Printf("zulRHIStateVK::Resize: Re-creating swap chain...\n");
    Flush();
    try
    {
        zulRHIContextVK::Get()->RecreateSwapChain();
    }
    catch (const zulException& e)
    {
        // No swap chain means nothing can be shown: end here, with the reason.
        zulPlatform::cApp->Error("zulRHIStateVK::Resize: %s", e.GetMessage());
    }
    Init();
}

void zulRHIStateVK::SwapBuffers()
{
    if (!m_pDevice)
        return;
    zulAssert(m_pBackBuffer && "m_pBackBufferRenderTarget.RefType()");
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    zulVKSwapChain* sc = ctx->SwapChain();
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    if (m_pBound && m_pBound != m_pBackBuffer)
        UnbindRenderTarget();
    zulVKCommandBuffer* cb = cbm->m_pActiveCommandBuffer;
    cb->EndRenderPass();
    if (m_pBackBuffer)
        m_pBackBuffer->CopyToSwapChainImage(cb);
    cb->End();
    if (sc->IsValid() && m_acquiredImageIndex != 0xFFFFFFFFu)
    {
        const VkResult r = sc->Present(cb, m_pAcquireSemaphore, m_acquiredImageIndex);
        (void)r;
        Acquire();
    }
    else
    {
        // Without an image the frame's work still runs (it may hold uploads
        // and clears), with nothing to wait on and nothing to present.
        m_pDevice->PresentQueue()->Submit(cb);
    }
    if (vk_waitOnCommandDuringPresentation.GetBool() && cb->IsSubmitted())
        cbm->WaitForCommandBuffer(cb, 1.0f);
    cbm->NextCommandBuffer();
    ++m_frameCounter;
}

void zulRHIStateVK::Finish()
{
    if (!m_pDevice)
        return;
    const VkResult r = vkDeviceWaitIdle(m_pDevice->Handle());
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL("Error", r);
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    cbm->GraphicsPool().RefreshAll();
    if (cbm->HasSeparateTransferPool())
        cbm->TransferPool().RefreshAll();
}

void zulRHIStateVK::Flush()
{
    if (!m_pDevice || !m_pDevice->CommandBuffers())
        return;
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    zulVKCommandBuffer* cb = cbm->m_pActiveCommandBuffer;
    if (!cb)
        return;
    bool passOpen = false;
    switch (cb->m_eState)
    {
        case zulVKCommandBuffer::STATE_SUBMITTED:
            cb->Refresh();
            if (cb->m_eState != zulVKCommandBuffer::STATE_READY)
                cbm->WaitForCommandBuffer(cb, 1.0f);
            break;
        case zulVKCommandBuffer::STATE_STARTED:
        case zulVKCommandBuffer::STATE_INPASS:
            passOpen = cb->EndRenderPass();
            cb->End();
            m_pDevice->PresentQueue() ? m_pDevice->PresentQueue()->Submit(cb)
                                      : m_pDevice->GraphicsQueue()->Submit(cb);
            if (cb->IsSubmitted())
                cbm->WaitForCommandBuffer(cb, 1.0f);
            break;
        default:
            return;
    }
    cbm->NextCommandBuffer();
    // The pass goes on in the new command buffer, loading what was drawn.
    if (passOpen && m_pBound)
        BeginRenderPass(m_pBound, m_pBound->Mask(), 0);
}

void zulRHIStateVK::BeginFrame()
{
    zulVK::Counter("Draw Calls").m_value = 0;
    zulVK::Counter("Descriptor Updates").m_value = 0;
    if (m_pDevice && m_pDevice->CommandBuffers())
    {
        m_pDescriptorPool = zulVK::TakeDescriptorPool(m_pDevice);
        if (m_pBackBuffer)
        {
            BeginRenderPass(m_pBackBuffer, 15, 0);
            m_boundRef = m_pBackBuffer;
            m_pBound = m_pBackBuffer;
            SetBoundTargetSize(0, 0);
        }
    }
}

void zulRHIStateVK::EndFrame()
{
    if (m_pDevice && (m_frameCounter & 15) == 0)
        zulVK::MemoryStatsFor(m_pDevice).Update();
    if (m_pDevice && m_pDevice->Staging())
        m_pDevice->Staging()->Collect(false);
    if (m_pDevice && m_pDevice->DeletionQueue())
        m_pDevice->DeletionQueue()->Process(false);
}

void zulRHIStateVK::WaitWhileMinimized()
{
    // The quit request (closing the window) ends the wait too.
    while (!m_restored && !zulPlatform::cApp->IsShuttingDown())
    {
        if (zulPlatform::cInput)
            zulPlatform::cInput->PumpEvents();
        if (zulPlatform::cTimer)
            zulPlatform::cTimer->Sleep(1);
    }
    if (!m_restored)
        return;
    m_restored = 0;
    vkDeviceWaitIdle(m_pDevice->Handle());
    Resize();
}

void zulRHIStateVK::ForgetTargets()
{
    m_pBound = nullptr;
    m_boundRef.Release();
    m_pBackBuffer = nullptr;
    m_backBufferRef.Release();
    ClearPipelines();
    zulVK::ClearRenderTargetCaches();
    m_lastLayouts.clear();
}

void zulRHIStateVK::ReleaseGPUObjects()
{
    UnbindAllTextures();
    m_emptyUnitTexture.Release();
    m_emptyUnitInfo = {};
    // Queries give their indices back before the pools go with the device.
    ReleaseEach<zulRHIOcclusionQueryVK>(GetResourceList(RK_OCCLUSIONQUERY),
                                        &zulRHIOcclusionQueryVK::ReleaseGPU);
    ReleaseEach<zulRHITimerQueryVK>(GetResourceList(RK_TIMERQUERY), &zulRHITimerQueryVK::ReleaseGPU);
    // Targets and framebuffers first: they hold textures.
    ReleaseEach<zulRHIRenderTargetVK>(GetResourceList(RK_RENDERTARGET),
                                      &zulRHIRenderTargetVK::ReleaseAttachments);
    ForgetTargets();
    ReleaseEach<zulVKTexture>(GetResourceList(RK_TEXTURE), &zulVKTexture::Release);
    ReleaseEach<zulVKBuffer>(GetResourceList(RK_BUFFER), &zulVKBuffer::Release);
    ReleaseEach<zulVKPixelBuffer>(GetResourceList(RK_PIXELBUFFER), &zulVKPixelBuffer::Release);
    for (auto& entry : m_uniformBuffers)
        if (zulRHIUniformBufferVK* u = dynamic_cast<zulRHIUniformBufferVK*>(entry.value.Get()))
            u->Release();
    DestroySamplers();
    if (m_cPipelineCache && m_pDevice)
        m_pDevice->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_PIPELINE_CACHE, (u64)m_cPipelineCache);
    m_cPipelineCache = VK_NULL_HANDLE;
}

void zulRHIStateVK::SetDrawState(const zulRHIDrawState& next)
{
    zulRHIDrawState& cur = m_shadow;
#define ZUL_CHANGED(field) zulRHIDrawState::Change(cur.field, next.field)
    // Clear values are read when a clear or a render pass begins.
    ZUL_CHANGED(clearColor);
    // The rest but viewport and scissor is part of the pipeline key.
    bool pipeline = ZUL_CHANGED(blend);
    pipeline |= ZUL_CHANGED(depthTest);
    pipeline |= ZUL_CHANGED(depthFunc);
    pipeline |= ZUL_CHANGED(blendFunc);
    pipeline |= ZUL_CHANGED(cull);
    pipeline |= ZUL_CHANGED(cullMode);
    pipeline |= ZUL_CHANGED(polygonMode);
    pipeline |= ZUL_CHANGED(depthWrite);
    pipeline |= ZUL_CHANGED(colorWrite);
    pipeline |= ZUL_CHANGED(stencilWriteMask);
    pipeline |= ZUL_CHANGED(lineWidth);
    pipeline |= ZUL_CHANGED(clearDepth);
    pipeline |= ZUL_CHANGED(stencilTest);
    pipeline |= ZUL_CHANGED(clearStencil);
    pipeline |= ZUL_CHANGED(multisample);
    pipeline |= ZUL_CHANGED(stencilState);
    MarkPipeline(pipeline);
    if (ZUL_CHANGED(depthRange))
        ApplyDepthRange();
    // The flipped viewport counts from the target's height: a new target
    // makes the same viewport a new rectangle.
    i32 w, h;
    TargetSize(w, h);
    if (ZUL_CHANGED(viewport) || h != m_viewportBasis)
        ApplyViewport(h);
    if (ZUL_CHANGED(scissor) && cur.scissor != 1)
        ResetScissorRect();
    if (cur.scissor == 1)
        ApplyScissorRect(next.scissorRect);
#undef ZUL_CHANGED
}

void zulRHIStateVK::ApplyDepthRange()
{
    m_vkViewport.minDepth = m_shadow.depthRange[0];
    m_vkViewport.maxDepth = m_shadow.depthRange[1];
    zulVKCommandBuffer* cb = m_pDevice ? m_pDevice->CommandBuffers()->RecordingCommandBuffer() : nullptr;
    if (cb)
    {
        vkCmdSetViewport(cb->Handle(), 0, 1, &m_vkViewport);
        m_recordedViewport = m_vkViewport;
    }
}

void zulRHIStateVK::ApplyViewport(i32 targetHeight)
{
    const i32* v = m_shadow.viewport;
    // A negative height flips the image, so y counts from the bottom as the
    // rest of the renderer expects.
    m_vkViewport.x = (f32)v[0];
    m_vkViewport.y = (f32)(targetHeight - v[1]);
    m_vkViewport.width = (f32)v[2];
    m_vkViewport.height = (f32)-v[3];
    m_vkViewport.minDepth = m_shadow.depthRange[0];
    m_vkViewport.maxDepth = m_shadow.depthRange[1];
    m_viewportBasis = targetHeight;
}

void zulRHIStateVK::ResetViewport()
{
    i32 w, h, sw, sh;
    TargetSize(w, h);
    SwapChainSize(sw, sh);
    m_vkViewport = {0.0f, (f32)h, (f32)sw, (f32)-sh, m_shadow.depthRange[0], m_shadow.depthRange[1]};
    m_viewportBasis = h;
    const i32 area[4] = {0, 0, sw, sh};
    zulRHIDrawState::Change(m_shadow.viewport, area);
}

void zulRHIStateVK::ApplyScissorRect(const i32 (&rect)[4])
{
    i32 W, H;
    if (m_hasBoundTarget)
        TargetSize(W, H);
    else
    {
        W = m_shadow.viewport[2];
        H = m_shadow.viewport[3];
    }
    // The box is clamped to the area it counts in: the same box in a new
    // area is a new rectangle.
    if (!zulRHIDrawState::Change(m_shadow.scissorRect, rect) && W == m_scissorBasis[0] &&
        H == m_scissorBasis[1])
        return;
    m_scissorBasis[0] = W;
    m_scissorBasis[1] = H;
    const i32 x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    const i32 ox = std::min(std::max(x, 0), W);
    const i32 cw = std::max(std::min(width, W), 0);
    const i32 ch = std::max(std::min(height, H), 0);
    const i32 oy = std::min(std::max(H - ch - std::min(std::max(y, 0), H), 0), H);
    m_vkScissor = {{ox, oy}, {(u32)cw, (u32)ch}};
}

void zulRHIStateVK::ResetScissorRect()
{
    i32 w, h;
    TargetSize(w, h);
    m_vkScissor = {{0, 0}, {(u32)w, (u32)h}};
    const i32 area[4] = {0, 0, w, h};
    zulRHIDrawState::Change(m_shadow.scissorRect, area);
    // The next box set while scissoring is clamped anew.
    m_scissorBasis[0] = m_scissorBasis[1] = -1;
}
