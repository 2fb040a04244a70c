// The deferred destruction of Vulkan objects.
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

// Holds Vulkan objects back until the GPU can no longer be using them, then destroys them. Queue
// stamps an entry with the active frame command buffer and its serial; Process compares that stamp
// with the buffer's present serial and passes the due entries to Destroy, which picks the Vulkan
// or allocator call by kind. The entries keep plain pointers to command buffers, so those must
// still exist whenever Process runs unforced.
void zulVKDeletionQueue::Queue(i32 kind, u64 handle, zulVKAllocation* allocation)
{
    zulVKCommandBuffer* cb =
        m_pDevice->CommandBuffers() ? m_pDevice->CommandBuffers()->m_pActiveCommandBuffer : nullptr;
    // Without an active command buffer the entry has no frame to wait for and falls due at the
    // next Process.
    m_entries.push_back({cb, cb ? cb->Serial() : 0, handle, allocation, kind});
    ++zulVK::Counter("Queued Deleted VK Objects").m_value;
}

void zulVKDeletionQueue::Process(bool forced)
{
    // The due entries, collected from the last to the first and removed by
    // their own position: handle values are reused, so an entry found by its
    // value alone could be a newer object still in use.
    static std::vector<Entry> s_due;
    s_due.clear();
    for (size_t i = m_entries.size(); i-- > 0;)
    {
        const Entry& e = m_entries[i];
        // An entry queued at serial 5 stays while the serial is 7 or less and falls due at 8,
        // after that command buffer has been reclaimed three times. A forced call skips this test,
        // so the caller must make sure the GPU is idle.
        if (forced || !e.commandBuffer || e.commandBuffer->Serial() > e.serial + 2)
        {
            // Copied before the erase, because e refers into m_entries. Going backwards, the erase
            // shifts just the entries already looked at.
            s_due.push_back(e);
            m_entries.erase(m_entries.begin() + (std::ptrdiff_t)i);
        }
    }
    // Destruction runs newest first, the reverse of the queueing order.
    for (const Entry& e : s_due)
    {
        --zulVK::Counter("Queued Deleted VK Objects").m_value;
        Destroy(e);
    }
}

void zulVKDeletionQueue::Destroy(const Entry& e)
{
    const VkDevice device = m_pDevice->Handle();
    switch (e.kind)
    {
        case KIND_IMAGE:
            vkDestroyImage(device, (VkImage)e.handle, nullptr);
            break;
        case KIND_IMAGE_VIEW:
            vkDestroyImageView(device, (VkImageView)e.handle, nullptr);
            break;
        case KIND_PIPELINE:
            vkDestroyPipeline(device, (VkPipeline)e.handle, nullptr);
            break;
        case KIND_PIPELINE_LAYOUT:
            vkDestroyPipelineLayout(device, (VkPipelineLayout)e.handle, nullptr);
            break;
        case KIND_PIPELINE_CACHE:
            vkDestroyPipelineCache(device, (VkPipelineCache)e.handle, nullptr);
            break;
        case KIND_SAMPLER:
            vkDestroySampler(device, (VkSampler)e.handle, nullptr);
            break;
        case KIND_BUFFER:
            vkDestroyBuffer(device, (VkBuffer)e.handle, nullptr);
            break;
        case KIND_BUFFER_VIEW:
            vkDestroyBufferView(device, (VkBufferView)e.handle, nullptr);
            break;
        case KIND_RENDER_PASS:
            vkDestroyRenderPass(device, (VkRenderPass)e.handle, nullptr);
            break;
        case KIND_FRAMEBUFFER:
            vkDestroyFramebuffer(device, (VkFramebuffer)e.handle, nullptr);
            break;
        case KIND_SEMAPHORE:
            vkDestroySemaphore(device, (VkSemaphore)e.handle, nullptr);
            break;
        case KIND_SHADER_MODULE:
            vkDestroyShaderModule(device, (VkShaderModule)e.handle, nullptr);
            break;
        case KIND_EVENT:
            vkDestroyEvent(device, (VkEvent)e.handle, nullptr);
            break;
        // This kind and the next give up the object together with its memory through the
        // allocator; the plain image and buffer kinds destroy the handle alone and ignore
        // e.allocation.
        case KIND_IMAGE_ALLOCATION:
            m_pDevice->Allocator()->DestroyImage((VkImage)e.handle, e.allocation);
            break;
        case KIND_BUFFER_ALLOCATION:
            m_pDevice->Allocator()->DestroyBuffer((VkBuffer)e.handle, e.allocation);
            break;
        default:
            zulAssert(0);
            break;
    }
}
