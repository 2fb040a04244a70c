// Host-visible Vulkan buffers for uploads into GPU-only memory and for
// read-backs. One request gets one whole, persistently mapped buffer of
// exactly the requested size. A returned buffer is tied to the command buffer
// that uses it; the next request of the same size and kind takes it back, and
// one nobody asked for during 15 frames is destroyed once its command buffer
// has completed again.
//
// Usage: stagingBlock_s* b = pool->Allocate(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
//        memcpy(b->allocation->mapped, data, size); record the copy from b->buffer;
//        pool->Release(copyCommandBuffer, b); submit and wait;
#pragma once
#include <vector>

#include "zulEngine/source/rhi/vulkan/vkAllocator.h"

class zulVKDevice;
class zulVKCommandBuffer;
struct stagingRelease_s;

struct stagingBlock_s
{
    VkBuffer buffer = VK_NULL_HANDLE;
    u32 bufferUsage = 0;
    u32 memoryUsage = 0;
    zulVKAllocation* allocation = nullptr;
    stagingBlock_s* prev = nullptr;
    stagingBlock_s* next = nullptr;
    stagingRelease_s* release = nullptr;
    VkDeviceSize size = 0;

    void* Mapped() const { return allocation ? allocation->mapped : nullptr; }
};

struct stagingRelease_s
{
    zulVKCommandBuffer* commandBuffer = nullptr;
    u64 serial = 0;
    stagingBlock_s* block = nullptr;
    u64 frame = 0;
    stagingRelease_s* prev = nullptr;
    stagingRelease_s* next = nullptr;
};

class zulVKStagingBuffer
{
public:
    explicit zulVKStagingBuffer(zulVKDevice* device) : m_pDevice(device) {}
    // Returns what is still handed out and frees every block (device idle).
    ~zulVKStagingBuffer();
    zulVKStagingBuffer(const zulVKStagingBuffer&) = delete;
    zulVKStagingBuffer& operator=(const zulVKStagingBuffer&) = delete;

    // Never null; a failed allocation or map is fatal.
    stagingBlock_s* Allocate(VkDeviceSize size, u32 bufferUsage, zulVKMemoryUsage memoryUsage);
    // Hands the block back, tied to the command buffer that reads or writes
    // it; the caller's pointer becomes null.
    void Release(zulVKCommandBuffer* commandBuffer, stagingBlock_s*& block);
    // Makes GPU writes visible to the CPU before a read-back is read.
    void InvalidateBlock(const stagingBlock_s* block);
    // Destroys the returned blocks whose command buffer completed since and
    // that waited 15 frames (or any age when forced).
    void Collect(bool force);
    // Destroys every returned block at once; only with the device idle.
    void CollectAll();

    // Counts, for statistics and tests.
    u32 InUseCount() const { return m_inUse; }
    u32 FreeCount() const { return m_free; }
    u32 PendingReleases() const { return m_releases; }
    i64 NodesUsed() const { return m_nodesUsed; }
    i64 NodesFree() const { return (i64)m_freeNodes.size(); }

private:
    stagingRelease_s* TakeNode();
    void ReturnNode(stagingRelease_s* node);
    void Destroy(stagingBlock_s* block);
    void UnlinkRelease(stagingRelease_s* record);

    zulVKDevice* m_pDevice;
    stagingBlock_s* m_inUseHead = nullptr;
    stagingBlock_s* m_freeHead = nullptr;
    stagingRelease_s* m_releaseHead = nullptr;
    std::vector<stagingRelease_s*> m_freeNodes;
    i64 m_nodesUsed = 0;
    u32 m_inUse = 0;
    u32 m_free = 0;
    u32 m_releases = 0;
};
