// Fences, semaphores, command buffers, pools, queues and the command buffer
// manager.
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
// Takes command buffers from READY through STARTED, ENDED and SUBMITTED, and back to READY once
// the GPU is done with them. A command buffer keeps one fence until its pool is destroyed: Submit
// passes it to vkQueueSubmit, and Refresh polls it, then resets both and raises the serial. The
// manager picks a READY buffer from its pools for a frame or for copies and allocates one when
// none is free. WaitForCommandBuffer blocks on the fence and then calls Refresh, so the buffer is
// reclaimed at once. The states are kept on the CPU, so Begin, End and Submit have to come in that
// order.
u64 s_submitOrder = 0;
const u64 kOneSecondNs = 1000000000ull;
} // namespace

void zulVKFence::Create(zulVKDevice* device, bool signaled)
{
    m_pDevice = device;
    VkFenceCreateInfo info = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    info.flags = signaled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
    ZUL_VK_CHECK(vkCreateFence(device->Handle(), &info, nullptr, &m_cFence));
    // The cached state has to match the create flag, because IsSignaled and Reset go by it without
    // asking Vulkan.
    m_eState = signaled ? STATE_SIGNALED : STATE_NOTSIGNALED;
}

void zulVKFence::Reset()
{
    if (m_eState != STATE_SIGNALED)
        return;
    ZUL_VK_CHECK(vkResetFences(m_pDevice->Handle(), 1, &m_cFence));
    m_eState = STATE_NOTSIGNALED;
}

bool zulVKFence::Poll(const char* context)
{
    // A signal once seen is remembered until Reset, so later polls make no Vulkan call.
    if (m_eState == STATE_SIGNALED)
        return true;
    const VkResult r = vkGetFenceStatus(m_pDevice->Handle(), m_cFence);
    if (r == VK_NOT_READY)
        return false;
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL(context, r);
    m_eState = STATE_SIGNALED;
    return true;
}

zulVKFenceManager::~zulVKFenceManager()
{
    // Every fence must have come back through ReleaseFence by now. The records left in m_free hold
    // no VkFence any more, so deleting them is enough.
    zulAssert(m_nUsed == 0);
    for (zulVKFence* f : m_free)
        delete f;
}

// Recycles the zulVKFence records, not the Vulkan fences: ReleaseFence destroys the VkFence, and
// Create makes a new unsignalled one for the record.
zulVKFence* zulVKFenceManager::GetFence()
{
    ++m_nUsed;
    zulVKFence* fence;
    if (!m_free.empty())
    {
        fence = m_free.back();
        m_free.pop_back();
        --m_nFree;
    }
    else
        fence = new zulVKFence;
    fence->Create(m_pDevice, false);
    return fence;
}

bool zulVKFenceManager::WaitForFence(zulVKFence* fence, u64 timeoutNs)
{
    // Waiting on a fence already known to be signalled is a caller error, so callers test
    // IsSignaled first.
    zulAssert(fence->GetState() == zulVKFence::STATE_NOTSIGNALED);
    const VkResult r = vkWaitForFences(m_pDevice->Handle(), 1, &fence->m_cFence, VK_TRUE, timeoutNs);
    if (r == VK_SUCCESS)
    {
        fence->m_eState = zulVKFence::STATE_SIGNALED;
        return true;
    }
    if (r == VK_TIMEOUT)
        return false;
    ZUL_VK_FATAL("Error", r);
}

void zulVKFenceManager::ReleaseFence(zulVKFence*& fence)
{
    if (!fence)
        return;
    // Puts the cached state back to NOTSIGNALED before the record is reused. The GPU must be done
    // with the fence here, as Vulkan forbids destroying one that a pending submission uses.
    fence->Reset();
    vkDestroyFence(m_pDevice->Handle(), fence->m_cFence, nullptr);
    fence->m_cFence = VK_NULL_HANDLE;
    --m_nUsed;
    m_free.push_back(fence);
    ++m_nFree;
    fence = nullptr;
}

zulVKSemaphore::zulVKSemaphore(zulVKDevice* device) : m_pDevice(device)
{
    VkSemaphoreCreateInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    ZUL_VK_CHECK(vkCreateSemaphore(device->Handle(), &info, nullptr, &m_cSemaphore));
}

void zulVKCommandBuffer::Begin()
{
    zulAssert(m_eState == STATE_READY);
    VkCommandBufferBeginInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // Each recording is submitted once; Refresh resets the buffer before Begin can run again.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ZUL_VK_CHECK(vkBeginCommandBuffer(m_cCommandBuffer, &info));
    m_eState = STATE_STARTED;
}

bool zulVKCommandBuffer::EndRenderPass()
{
    if (m_eState != STATE_INPASS)
        return false;
    vkCmdEndRenderPass(m_cCommandBuffer);
    m_eState = STATE_STARTED;
    return true;
}

void zulVKCommandBuffer::End()
{
    // Vulkan does not allow this inside a render pass, so an open one must be closed with
    // EndRenderPass first.
    ZUL_VK_CHECK(vkEndCommandBuffer(m_cCommandBuffer));
    m_eState = STATE_ENDED;
}

// Does nothing to a buffer that is not submitted or whose fence is still pending, so it can be
// called on a whole pool at any time. The serial rises by one per completed submission: a serial
// saved while recording that is now lower than the current one means that work has finished.
void zulVKCommandBuffer::Refresh()
{
    if (m_eState != STATE_SUBMITTED)
    {
        zulAssert(!m_pFence->IsSignaled());
        return;
    }
    if (!m_pFence->Poll("zulVKFenceManager::GetFenceStatus"))
        return;
    m_eState = STATE_READY;
    vkResetCommandBuffer(m_cCommandBuffer, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT);
    m_pFence->Reset();
    ++m_serial;
    // The pools go back now and not at submission, since the GPU could read their descriptor sets
    // until the fence signalled.
    for (zulVKDescriptorPool* pool : m_descriptorPools)
        if (zulVKDevice::s_returnDescriptorPool)
            zulVKDevice::s_returnDescriptorPool(m_pDevice, pool);
    m_descriptorPools.Clear();
}

void zulVKCommandPool::Create(u32 queueFamily)
{
    zulAssert(m_cCommandPool == VK_NULL_HANDLE);
    m_family = queueFamily;
    VkCommandPoolCreateInfo info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Needed so that Refresh can reset one command buffer without resetting the whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = queueFamily;
    ZUL_VK_CHECK(vkCreateCommandPool(m_pDevicePtr->Handle(), &info, nullptr, &m_cCommandPool));
}

zulVKCommandBuffer* zulVKCommandPool::AllocateCommandBuffer(bool copy)
{
    zulAssert(m_pDevicePtr);
    VkCommandBufferAllocateInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = m_cCommandPool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    zulVKCommandBuffer* cb = new zulVKCommandBuffer;
    ZUL_VK_CHECK(vkAllocateCommandBuffers(m_pDevicePtr->Handle(), &info, &cb->m_cCommandBuffer));
    cb->m_pDevice = m_pDevicePtr;
    cb->m_pPool = this;
    // This fence starts unsignalled, as Submit asserts, and stays with the command buffer until
    // Destroy releases it.
    cb->m_pFence = m_pDevicePtr->Fences()->GetFence();
    cb->m_dwCopy = copy ? 1 : 0;
    cb->m_descriptorPools.SetGranularity(128);
    m_buffers.Add(cb);
    return cb;
}

void zulVKCommandPool::RefreshAll()
{
    for (zulVKCommandBuffer* cb : m_buffers)
        cb->Refresh();
}

void zulVKCommandPool::Destroy()
{
    for (zulVKCommandBuffer* cb : m_buffers)
    {
        // Freeing a command buffer the GPU still runs would pull memory from
        // under it: wait for it whatever it takes (device loss is fatal).
        if (cb->IsSubmitted() && !cb->m_pFence->IsSignaled())
        {
            for (int seconds = 1; !m_pDevicePtr->Fences()->WaitForFence(cb->m_pFence, kOneSecondNs);
                 ++seconds)
                zulPlatform::cApp->Warning("zulVKCommandPool::Destroy: waiting for the GPU (%d s)\n",
                                           seconds);
        }
        m_pDevicePtr->Fences()->ReleaseFence(cb->m_pFence);
        vkFreeCommandBuffers(m_pDevicePtr->Handle(), m_cCommandPool, 1, &cb->m_cCommandBuffer);
        delete cb;
    }
    m_buffers.Clear();
    // The handle is null when Create never ran. Clearing it afterwards lets Create pass its assert
    // again.
    if (m_cCommandPool)
        vkDestroyCommandPool(m_pDevicePtr->Handle(), m_cCommandPool, nullptr);
    m_cCommandPool = VK_NULL_HANDLE;
}

void zulVKQueue::Submit(zulVKCommandBuffer* cb, zulVKSemaphore* wait, zulVKSemaphore* signal,
                        VkPipelineStageFlags waitStages)
{
    zulAssert(cb->Ended());
    zulAssert(!cb->m_pFence->IsSignaled());
    VkSubmitInfo info = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = 1;
    info.pCommandBuffers = &cb->m_cCommandBuffer;
    if (wait)
    {
        zulAssert(wait->m_cSemaphore != VK_NULL_HANDLE);
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &wait->m_cSemaphore;
        info.pWaitDstStageMask = &waitStages;
    }
    if (signal)
    {
        zulAssert(signal->m_cSemaphore != VK_NULL_HANDLE);
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &signal->m_cSemaphore;
    }
    ZUL_VK_CHECK(vkQueueSubmit(m_cQueue, 1, &info, cb->m_pFence->Handle()));
    m_pLastSubmitted = cb;
    // Taken before the Refresh below, which may already raise the serial, so it names this
    // submission.
    m_lastSerial = cb->m_serial;
    // Counts up from 1 across all queues; the lower number is the earlier submission, which is how
    // NextCommandBuffer finds the oldest.
    cb->m_submitOrder = ++s_submitOrder;
    cb->m_eState = zulVKCommandBuffer::STATE_SUBMITTED;
    // If the GPU has already finished, the buffer is READY on return, so callers test IsSubmitted
    // before they wait.
    cb->Refresh();
}

zulVKCommandBufferManager::zulVKCommandBufferManager(zulVKDevice* device, zulVKQueue* graphics,
                                                     zulVKQueue* transfer)
    : m_pDevice(device), m_graphicsPool(device), m_pTransferPool(&m_graphicsPool), m_pGraphicsQueue(graphics),
      m_pTransferQueue(transfer), m_ownTransferPool(device)
{
    m_graphicsPool.Create(graphics->m_family);
    // With a shared family both uses draw from the graphics pool, and m_ownTransferPool never gets
    // a Vulkan pool, so the destructor skips it.
    if (transfer->m_family != graphics->m_family)
    {
        m_ownTransferPool.Create(transfer->m_family);
        m_pTransferPool = &m_ownTransferPool;
    }
}

zulVKCommandBufferManager::~zulVKCommandBufferManager()
{
    if (HasSeparateTransferPool())
        m_ownTransferPool.Destroy();
    m_graphicsPool.Destroy();
}

// The seconds value sets the length of one wait step, not a limit: 2.0 gives steps of
// 2,000,000,000 ns, while 0.25 falls back to one second.
void zulVKCommandBufferManager::WaitForCommandBuffer(zulVKCommandBuffer* cb, f32 seconds)
{
    zulAssert(cb->IsSubmitted());
    if (!cb->m_pFence->IsSignaled())
    {
        // A slow GPU (a software one at a large size) may take longer than
        // the step: keep waiting, so nothing in flight is reused early.
        const u64 step = seconds >= 1.0f ? (u64)(seconds * 1e9) : kOneSecondNs;
        for (int waited = 1; !m_pDevice->Fences()->WaitForFence(cb->m_pFence, step); ++waited)
            zulPlatform::cApp->Warning(
                "zulVKCommandBufferManager::WaitForCommandBuffer: the GPU has not finished after %d s\n",
                waited);
    }
    // The fence is marked signalled by now, so this reclaims the buffer without another status
    // query.
    cb->Refresh();
}

// While a copy buffer is open it is returned whatever the argument says; the choice of pool takes
// effect on the first call after SubmitCopyCommands.
zulVKCommandBuffer* zulVKCommandBufferManager::GetCopyCommandBuffer(bool graphics)
{
    if (m_pActiveCopyCommandBuffer)
        return m_pActiveCopyCommandBuffer;
    zulVKCommandPool& pool = graphics ? m_graphicsPool : *m_pTransferPool;
    zulVKCommandBuffer* chosen = nullptr;
    for (zulVKCommandBuffer* cb : pool.Buffers())
    {
        // Refreshed before the test, so a copy buffer whose GPU work has just ended is reused
        // instead of a new one being allocated.
        cb->Refresh();
        if (cb->IsCopy() && cb->m_eState == zulVKCommandBuffer::STATE_READY)
        {
            chosen = cb;
            break;
        }
    }
    if (!chosen)
        chosen = pool.AllocateCommandBuffer(true);
    chosen->Begin();
    m_pActiveCopyCommandBuffer = chosen;
    return chosen;
}

void zulVKCommandBufferManager::SubmitCopyCommands(bool wait)
{
    zulVKCommandBuffer* cb = m_pActiveCopyCommandBuffer;
    if (!cb)
        return;
    if (cb->IsRecording())
    {
        zulAssert(cb->StartedBeforePass());
        cb->End();
        // A command buffer may be submitted only to a queue of its pool's family. When the pool is
        // shared, copies therefore go to the graphics queue.
        zulVKQueue* queue = cb->m_pPool == &m_graphicsPool ? m_pGraphicsQueue : m_pTransferQueue;
        queue->Submit(cb);
    }
    // Submit may already have reclaimed the buffer, and WaitForCommandBuffer asserts that it is
    // still submitted.
    if (wait && cb->IsSubmitted())
        WaitForCommandBuffer(cb, 1.0f);
    m_pActiveCopyCommandBuffer = nullptr;
}

// The previous frame's buffer must be submitted before this call, since one still recording would
// trip the assert in the loop. Each pass recounts from zero, because a wait changes which buffers
// are free.
void zulVKCommandBufferManager::NextCommandBuffer()
{
    zulVK::StatCounter& inFlight = zulVK::Counter("Commands In Flight");
    zulVKCommandBuffer* ready = nullptr;
    for (;;)
    {
        m_inFlight = 0;
        inFlight.m_value = 0;
        ready = nullptr;
        zulVKCommandBuffer* oldest = nullptr;
        for (zulVKCommandBuffer* cb : m_graphicsPool.Buffers())
        {
            cb->Refresh();
            // Copy buffers in this pool are refreshed too, but they neither count as frames nor
            // get chosen for one.
            if (cb->IsCopy())
                continue;
            if (cb->m_eState == zulVKCommandBuffer::STATE_READY)
            {
                // The oldest free one: list order is allocation order.
                if (!ready)
                    ready = cb;
                continue;
            }
            zulAssert(cb->IsSubmitted());
            ++m_inFlight;
            ++inFlight.m_value;
            if (!oldest || cb->m_submitOrder < oldest->m_submitOrder)
                oldest = cb;
        }
        // With three submitted frames of orders 7, 5 and 6, the count 3 exceeds 2, so number 5 is
        // waited for and the next pass finds it READY. With two in flight the loop ends, and the
        // new frame makes the third.
        if (m_inFlight <= kMaxFramesInFlight || !oldest)
            break;
        // More frames ahead than the per-frame copies of dynamic data allow:
        // let the oldest finish first.
        WaitForCommandBuffer(oldest, 1.0f);
    }
    if (!ready)
    {
        ready = m_graphicsPool.AllocateCommandBuffer(false);
        zulAssert(ready->m_eState == zulVKCommandBuffer::STATE_READY);
    }
    m_pActiveCommandBuffer = ready;
    ready->Begin();
}
