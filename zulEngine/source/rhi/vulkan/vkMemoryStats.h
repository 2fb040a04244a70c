// The statistics group "Vulkan GPU Memory" ("stat rhi.vulkan.mem"): the
// device memory our allocator handed out, as a total, one counter per heap
// and per memory type, a bar per type of its dedicated allocations and a bar
// per memory block of the default pools with its suballocations. Refreshed
// every 16th frame while the group is shown, and only when the allocator's
// used total changed: its JSON statistics text is then parsed and walked.
// Byte counts of 2 GiB and more show as the largest count.
//
// Usage: zulVK::MemoryStatsFor(device).Update();   // from the state's EndFrame
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

class zulVKDevice;
class zulStatGroup;
class zulStatMemoryCounter;
class zulStatMemoryBlock;

class zulVKMemoryStats
{
public:
    static zulStatGroup& GetStatGroup();

    explicit zulVKMemoryStats(zulVKDevice* device);
    ~zulVKMemoryStats();
    zulVKMemoryStats(const zulVKMemoryStats&) = delete;
    zulVKMemoryStats& operator=(const zulVKMemoryStats&) = delete;

    // Nothing while the group is hidden or the used total is unchanged.
    void Update();
    // Walks a statistics text in the allocator's shape.
    void ParseStats(const std::string& text);

    struct heapInfo_s
    {
        std::unique_ptr<zulStatMemoryCounter> counter;
        u64 bytes = 0;
        u32 blocks = 0;
    };
    struct typeInfo_s
    {
        std::unique_ptr<zulStatMemoryCounter> counter;
        std::unique_ptr<zulStatMemoryBlock> dedicated;
        i32 heap = -1;
        u32 blocks = 0;
    };

    std::unique_ptr<zulStatMemoryCounter> m_total;
    heapInfo_s m_heaps[16];
    typeInfo_s m_types[32];
    std::vector<std::unique_ptr<zulStatMemoryBlock>> m_blockBars;
    u32 m_blockTableLength = 0;

private:
    zulVKDevice* m_pDevice;
    u64 m_shownUsed = 0;
};

namespace zulVK
{
// The device's statistics, made on first use.
zulVKMemoryStats& MemoryStatsFor(zulVKDevice* device);
void DestroyMemoryStats(zulVKDevice* device);
// A byte count as the counters hold it: 2 GiB and more saturate.
i32 SaturatedBytes(u64 bytes);
} // namespace zulVK
