// Deferred destruction: a Vulkan object the GPU may still use is queued with
// the frame command buffer current at that moment and destroyed once that
// command buffer has been reclaimed three more times (or at once when forced,
// at teardown).
//
// Usage: device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_IMAGE_VIEW, (u64)view);
#pragma once
#include <vector>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKCommandBuffer;
struct zulVKAllocation;

class zulVKDeletionQueue
{
public:
    enum Kind : i32
    {
        KIND_IMAGE = 0,
        KIND_IMAGE_VIEW,
        KIND_PIPELINE,
        KIND_PIPELINE_LAYOUT,
        KIND_PIPELINE_CACHE,
        KIND_SAMPLER,
        KIND_BUFFER,
        KIND_BUFFER_VIEW,
        KIND_RENDER_PASS,
        KIND_FRAMEBUFFER,
        KIND_SEMAPHORE,
        KIND_SHADER_MODULE,
        KIND_EVENT,
        KIND_IMAGE_ALLOCATION,
        KIND_BUFFER_ALLOCATION,
    };

    struct Entry
    {
        zulVKCommandBuffer* commandBuffer;
        u64 serial;
        u64 handle;
        zulVKAllocation* allocation;
        i32 kind;
    };

    explicit zulVKDeletionQueue(zulVKDevice* device) : m_pDevice(device) {}
    zulVKDeletionQueue(const zulVKDeletionQueue&) = delete;
    zulVKDeletionQueue& operator=(const zulVKDeletionQueue&) = delete;

    void Queue(i32 kind, u64 handle, zulVKAllocation* allocation = nullptr);
    // Destroys the due entries (all of them when forced).
    void Process(bool forced);
    size_t Count() const { return m_entries.size(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    void Destroy(const Entry& entry);

    zulVKDevice* m_pDevice;
    std::vector<Entry> m_entries;
};
