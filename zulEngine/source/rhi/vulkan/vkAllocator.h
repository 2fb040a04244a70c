// GPU memory for buffers and images: picks a memory type by usage (GPU only,
// CPU only, CPU to GPU, GPU to CPU), sub-allocates small requests from large
// blocks per memory type, gives big or flagged requests their own dedicated
// memory, and can keep an allocation mapped for its whole life. Its
// statistics text is JSON: "Total", "Heap %i" with "Type %i", and with the
// detailed map "DedicatedAllocations" and "DefaultPools".
//
// Usage: zulVKAllocation* a = nullptr;
//        allocator.CreateBuffer(info, ZUL_VK_USAGE_CPU_TO_GPU, ZUL_VK_ALLOC_MAPPED, buffer, a);
//        memcpy(a->mapped, data, size); ... allocator.DestroyBuffer(buffer, a);
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

enum zulVKMemoryUsage : i32
{
    ZUL_VK_USAGE_GPU_ONLY = 1,
    ZUL_VK_USAGE_CPU_ONLY = 2,
    ZUL_VK_USAGE_CPU_TO_GPU = 3,
    ZUL_VK_USAGE_GPU_TO_CPU = 4,
};

enum : u32
{
    ZUL_VK_ALLOC_DEDICATED = 1, // its own VkDeviceMemory
    ZUL_VK_ALLOC_MAPPED = 2,    // mapped while it lives (mapped is set)
};

struct zulVKBlock;

struct zulVKAllocation
{
    enum Kind : i32
    {
        KIND_BUFFER,
        KIND_IMAGE_LINEAR,
        KIND_IMAGE_OPTIMAL,
        KIND_UNKNOWN,
    };
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    u32 memoryType = 0;
    Kind kind = KIND_UNKNOWN;
    void* mapped = nullptr; // set while mapped
    u32 mapCount = 0;
    zulVKBlock* block = nullptr; // null for dedicated memory
};

struct zulVKMemoryTotals
{
    u64 blocks = 0;
    u64 allocations = 0;
    u64 usedBytes = 0;
    u64 unusedBytes = 0;
};

class zulVKAllocator
{
public:
    zulVKAllocator(VkPhysicalDevice physicalDevice, VkDevice device);
    ~zulVKAllocator();
    zulVKAllocator(const zulVKAllocator&) = delete;
    zulVKAllocator& operator=(const zulVKAllocator&) = delete;

    // The VkResult of the failing step, or VK_SUCCESS with both outputs set.
    VkResult CreateBuffer(const VkBufferCreateInfo& info, zulVKMemoryUsage usage, u32 flags, VkBuffer& buffer,
                          zulVKAllocation*& allocation);
    VkResult CreateImage(const VkImageCreateInfo& info, zulVKMemoryUsage usage, u32 flags, VkImage& image,
                         zulVKAllocation*& allocation);
    void DestroyBuffer(VkBuffer buffer, zulVKAllocation* allocation);
    void DestroyImage(VkImage image, zulVKAllocation* allocation);

    // Memory for requirements the caller binds itself.
    VkResult Allocate(const VkMemoryRequirements& req, zulVKMemoryUsage usage, u32 flags,
                      zulVKAllocation::Kind kind, zulVKAllocation*& allocation);
    void Free(zulVKAllocation* allocation);
    VkResult Map(zulVKAllocation* allocation, void** data);
    void Unmap(zulVKAllocation* allocation);

    // The memory type for the allowed types and the usage; UINT32_MAX when none.
    u32 FindMemoryType(u32 typeBits, zulVKMemoryUsage usage) const;
    zulVKMemoryTotals CalculateTotals() const;
    // The statistics text (JSON); the detailed map lists every allocation.
    std::string BuildStatsString(bool detailed) const;

    VkDeviceSize BlockSize(u32 heapIndex) const;

private:
    VkDeviceMemory NewMemory(VkDeviceSize size, u32 type, VkResult& result);
    VkResult MapBlock(zulVKBlock* block);
    // The blocks and allocations of one memory type.
    zulVKMemoryTotals TypeTotals(u32 type) const;

    VkDevice m_device;
    VkPhysicalDeviceMemoryProperties m_props = {};
    VkDeviceSize m_granularity = 1;
    std::vector<std::vector<zulVKBlock*>> m_blocks;         // by memory type
    std::vector<std::vector<zulVKAllocation*>> m_dedicated; // by memory type
};
