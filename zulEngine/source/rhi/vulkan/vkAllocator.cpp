// The sub-allocating GPU memory allocator and its statistics text.
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"

#include <algorithm>
#include <cstdio>

// Carves buffer and image memory out of large VkDeviceMemory blocks, kept in one list per memory
// type, and gives big or flagged requests a memory object of their own. CreateBuffer and
// CreateImage make the Vulkan object, have Allocate pick a type and a place, and bind the two;
// Free gives the range back. The allocations in a block share its single mapping through a count
// that Map, Unmap and Free must keep in step. The methods here take no lock, so calls that change
// one allocator must not overlap. The stats text is built by walking the same lists.
struct zulVKBlock
{
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // Index into m_blocks, which is how Free finds the list this block sits in.
    u32 type = 0;
    // Start of the mapping of the whole block, null while it is unmapped; an allocation's own
    // pointer is this plus its offset.
    void* mapped = nullptr;
    // Sum of the map counts of the allocations inside. With one allocation mapped twice and
    // another once it is 3, and the mapping goes away only at 0.
    u32 mapCount = 0;
    // Allocations by offset; the gaps between them are free.
    std::map<VkDeviceSize, zulVKAllocation*> used;
};

namespace
{
const VkDeviceSize kLargeHeapBlock = 64ull << 20;

// Rounds up by division, so the alignment need not be a power of two, and 0 or 1 leaves the value
// alone. AlignUp(100, 64) is 163 / 64 * 64 = 128, and 128 stays 128.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

const char* KindName(zulVKAllocation::Kind kind)
{
    switch (kind)
    {
        case zulVKAllocation::KIND_BUFFER:
            return "BUFFER";
        case zulVKAllocation::KIND_IMAGE_LINEAR:
            return "IMAGE_LINEAR";
        case zulVKAllocation::KIND_IMAGE_OPTIMAL:
            return "IMAGE_OPTIMAL";
        default:
            return "IMAGE_UNKNOWN";
    }
}

void AddTotals(zulVKMemoryTotals& sum, const zulVKMemoryTotals& t)
{
    sum.blocks += t.blocks;
    sum.allocations += t.allocations;
    sum.usedBytes += t.usedBytes;
    sum.unusedBytes += t.unusedBytes;
}

// Writes one complete, closed object without a trailing comma, so the caller adds whatever
// separator or bracket comes next.
void AppendStats(std::string& out, const zulVKMemoryTotals& t)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "{\"Blocks\": %llu, \"Allocations\": %llu, \"UnusedRanges\": 0, \"UsedBytes\": %llu, "
                  "\"UnusedBytes\": %llu}",
                  (unsigned long long)t.blocks, (unsigned long long)t.allocations,
                  (unsigned long long)t.usedBytes, (unsigned long long)t.unusedBytes);
    out += text;
}
} // namespace

// Both lists get one entry per memory type, so a type index from FindMemoryType can be used on
// them directly.
zulVKAllocator::zulVKAllocator(VkPhysicalDevice physicalDevice, VkDevice device) : m_device(device)
{
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_props);
    VkPhysicalDeviceProperties props = {};
    vkGetPhysicalDeviceProperties(physicalDevice, &props);
    // Kept at 1 or more, so that it can serve as a lower bound for the alignment in Allocate.
    m_granularity = std::max<VkDeviceSize>(1, props.limits.bufferImageGranularity);
    m_blocks.resize(m_props.memoryTypeCount);
    m_dedicated.resize(m_props.memoryTypeCount);
}

// Frees the memory and also deletes allocations that were never freed, so pointers to them are
// dead afterwards. Buffers and images are not destroyed here, and the VkDevice must still exist.
zulVKAllocator::~zulVKAllocator()
{
    for (auto& list : m_blocks)
        for (zulVKBlock* block : list)
        {
            for (auto& entry : block->used)
                delete entry.second;
            if (block->mapped)
                vkUnmapMemory(m_device, block->memory);
            vkFreeMemory(m_device, block->memory, nullptr);
            delete block;
        }
    for (auto& list : m_dedicated)
        for (zulVKAllocation* a : list)
        {
            if (a->mapped)
                vkUnmapMemory(m_device, a->memory);
            vkFreeMemory(m_device, a->memory, nullptr);
            delete a;
        }
}

// A 256 MiB heap gets 32 MiB blocks and a heap above 1 GiB gets 64 MiB ones; the floor is 1 MiB.
// Allocate also derives its limit for dedicated memory from this size.
VkDeviceSize zulVKAllocator::BlockSize(u32 heapIndex) const
{
    const VkDeviceSize heap = m_props.memoryHeaps[heapIndex].size;
    // Small heaps get blocks of an eighth of their size.
    return heap <= (1ull << 30) ? std::max<VkDeviceSize>(heap / 8, 1 << 20) : kLargeHeapBlock;
}

// Looks for a type that the resource allows and that has all required flags, then takes the one
// with the most preferred flags. Returns UINT32_MAX when none qualifies.
u32 zulVKAllocator::FindMemoryType(u32 typeBits, zulVKMemoryUsage usage) const
{
    VkMemoryPropertyFlags required = 0, preferred = 0;
    switch (usage)
    {
        // Nothing is required here, so when no device-local type is allowed the resource still
        // gets some other type.
        case ZUL_VK_USAGE_GPU_ONLY:
            preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case ZUL_VK_USAGE_CPU_ONLY:
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            break;
        // Only CPU_ONLY requires coherent memory. This usage and GPU_TO_CPU may get a non-coherent
        // type, for which Vulkan asks for explicit flushes and invalidates.
        case ZUL_VK_USAGE_CPU_TO_GPU:
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case ZUL_VK_USAGE_GPU_TO_CPU:
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            break;
    }
    u32 best = UINT32_MAX;
    // Starts below zero so that a type with no preferred flag, scoring 0, can still be chosen.
    int bestScore = -1;
    for (u32 i = 0; i < m_props.memoryTypeCount; ++i)
    {
        const VkMemoryPropertyFlags flags = m_props.memoryTypes[i].propertyFlags;
        if (!(typeBits & (1u << i)) || (flags & required) != required)
            continue;
        int score = 0;
        for (u32 bit = 1; bit; bit <<= 1)
            if ((preferred & bit) && (flags & bit))
                ++score;
        // The strict comparison lets the lowest index win a tie.
        if (score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// On failure the handle is null and result holds the Vulkan error, which Allocate passes on to its
// caller without trying another type.
VkDeviceMemory zulVKAllocator::NewMemory(VkDeviceSize size, u32 type, VkResult& result)
{
    VkMemoryAllocateInfo info = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    result = vkAllocateMemory(m_device, &info, nullptr, &memory);
    return result == VK_SUCCESS ? memory : VK_NULL_HANDLE;
}

// Vulkan does not allow a memory object to be mapped twice at once, so the whole block is mapped
// on first use and later calls only raise the count. A failed mapping leaves the count as it was.
VkResult zulVKAllocator::MapBlock(zulVKBlock* block)
{
    if (!block->mapped)
    {
        const VkResult r = vkMapMemory(m_device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
        if (r != VK_SUCCESS)
            return r;
    }
    ++block->mapCount;
    return VK_SUCCESS;
}

// Picks the memory type, then either makes a dedicated memory object or places the request in the
// first block with a large enough gap. On failure allocation is null and the error is returned.
VkResult zulVKAllocator::Allocate(const VkMemoryRequirements& req, zulVKMemoryUsage usage, u32 flags,
                                  zulVKAllocation::Kind kind, zulVKAllocation*& allocation)
{
    allocation = nullptr;
    const u32 type = FindMemoryType(req.memoryTypeBits, usage);
    if (type == UINT32_MAX)
        return VK_ERROR_FEATURE_NOT_PRESENT;
    const VkDeviceSize blockSize = BlockSize(m_props.memoryTypes[type].heapIndex);
    VkResult result = VK_SUCCESS;

    // Requests above half a block get their own memory: with 64 MiB blocks, anything over 32 MiB.
    // This also guarantees that whatever passes on to the block path fits in a new block.
    if ((flags & ZUL_VK_ALLOC_DEDICATED) || req.size > blockSize / 2)
    {
        VkDeviceMemory memory = NewMemory(req.size, type, result);
        if (!memory)
            return result;
        // The block pointer stays unset, and Free, Map and Unmap take that to mean dedicated
        // memory.
        zulVKAllocation* a = new zulVKAllocation;
        a->memory = memory;
        a->size = req.size;
        a->memoryType = type;
        a->kind = kind;
        m_dedicated[type].push_back(a);
        allocation = a;
    }
    else
    {
        // Every allocation is aligned to the buffer-image granularity too, so
        // linear and optimal resources never share a page.
        const VkDeviceSize alignment = std::max(req.alignment, m_granularity);
        zulVKBlock* chosen = nullptr;
        VkDeviceSize at = 0;
        for (zulVKBlock* block : m_blocks[type])
        {
            // The cursor is the end of the previous allocation, and the gap before each next one
            // is tested. With ranges 0-100 and 256-356 in use, alignment 64 and a request of 100,
            // the first test fails at 0, then the cursor 100 rounds up to 128 and 228 <= 256, so
            // the request goes to 128. This relies on the map being sorted by offset.
            VkDeviceSize cursor = 0;
            bool found = false;
            for (auto& entry : block->used)
            {
                const VkDeviceSize start = AlignUp(cursor, alignment);
                if (start + req.size <= entry.first)
                {
                    at = start;
                    found = true;
                    break;
                }
                cursor = entry.first + entry.second->size;
            }
            // The space after the last allocation is tested separately, since no entry follows it.
            // An empty block skips the loop and is tested here from offset 0.
            if (!found && AlignUp(cursor, alignment) + req.size <= block->size)
            {
                at = AlignUp(cursor, alignment);
                found = true;
            }
            if (found)
            {
                chosen = block;
                break;
            }
        }
        if (!chosen)
        {
            VkDeviceMemory memory = NewMemory(blockSize, type, result);
            if (!memory)
                return result;
            chosen = new zulVKBlock;
            chosen->memory = memory;
            chosen->size = blockSize;
            chosen->type = type;
            m_blocks[type].push_back(chosen);
            // Offset 0 meets every alignment, so the new block needs no search.
            at = 0;
        }
        zulVKAllocation* a = new zulVKAllocation;
        a->memory = chosen->memory;
        a->offset = at;
        a->size = req.size;
        a->memoryType = type;
        a->kind = kind;
        a->block = chosen;
        // The offset is the key that Free erases by, so it must not change while the allocation
        // lives.
        chosen->used[at] = a;
        allocation = a;
    }

    // The mapping made here counts as one Map, which Free takes back if the caller never calls
    // Unmap. Vulkan can map only host-visible memory, and GPU_ONLY does not require that, so this
    // flag belongs with the CPU usages.
    if (flags & ZUL_VK_ALLOC_MAPPED)
    {
        void* data = nullptr;
        result = Map(allocation, &data);
        if (result != VK_SUCCESS)
        {
            Free(allocation);
            allocation = nullptr;
            return result;
        }
    }
    return VK_SUCCESS;
}

// Accepts null. The allocation may still be mapped, but the GPU must have finished with the
// memory, because nothing here waits.
void zulVKAllocator::Free(zulVKAllocation* a)
{
    if (!a)
        return;
    if (zulVKBlock* block = a->block)
    {
        // Takes off all of this allocation's outstanding maps at once, so the block's count again
        // matches the allocations that remain and their pointers stay valid.
        if (a->mapCount && block->mapCount >= a->mapCount)
        {
            block->mapCount -= a->mapCount;
            if (block->mapCount == 0)
            {
                vkUnmapMemory(m_device, block->memory);
                block->mapped = nullptr;
            }
        }
        block->used.erase(a->offset);
        // An empty block is kept while it is the type's only one, so that a
        // steady load does not allocate and free device memory every frame.
        auto& list = m_blocks[block->type];
        // The block is dropped as soon as it is empty and the type has another one, even if that
        // other block is full.
        if (block->used.empty() && list.size() > 1)
        {
            if (block->mapped)
                vkUnmapMemory(m_device, block->memory);
            vkFreeMemory(m_device, block->memory, nullptr);
            list.erase(std::find(list.begin(), list.end(), block));
            delete block;
        }
    }
    else
    {
        if (a->mapped)
            vkUnmapMemory(m_device, a->memory);
        vkFreeMemory(m_device, a->memory, nullptr);
        auto& list = m_dedicated[a->memoryType];
        list.erase(std::find(list.begin(), list.end(), a));
    }
    delete a;
}

// Each successful call needs its own Unmap, unless Free ends the allocation first. Repeated calls
// return the same address while the mapping lasts.
VkResult zulVKAllocator::Map(zulVKAllocation* a, void** data)
{
    if (a->block)
    {
        const VkResult r = MapBlock(a->block);
        if (r != VK_SUCCESS)
            return r;
        // The block is mapped from its start, so the offset must be added; a dedicated allocation
        // has its memory to itself and uses the mapped address as it is.
        a->mapped = (u8*)a->block->mapped + a->offset;
    }
    else if (!a->mapped)
    {
        const VkResult r = vkMapMemory(m_device, a->memory, 0, VK_WHOLE_SIZE, 0, &a->mapped);
        if (r != VK_SUCCESS)
            return r;
    }
    ++a->mapCount;
    *data = a->mapped;
    return VK_SUCCESS;
}

// Lowers the allocation's count and, for a block, the shared count too. Dedicated memory is
// unmapped when its own count reaches 0, but a block stays mapped for as long as a neighbour needs
// it.
void zulVKAllocator::Unmap(zulVKAllocation* a)
{
    // Ignoring a surplus call matters for blocks: lowering the shared count once too often could
    // unmap memory that another allocation is still using.
    if (!a || a->mapCount == 0)
        return;
    --a->mapCount;
    if (a->block)
    {
        if (--a->block->mapCount == 0)
        {
            vkUnmapMemory(m_device, a->block->memory);
            a->block->mapped = nullptr;
        }
        if (a->mapCount == 0)
            a->mapped = nullptr;
    }
    else if (a->mapCount == 0)
    {
        vkUnmapMemory(m_device, a->memory);
        a->mapped = nullptr;
    }
}

// Creates, allocates and binds as one step: the caller gets both the buffer and its allocation, or
// an error with the allocation null.
VkResult zulVKAllocator::CreateBuffer(const VkBufferCreateInfo& info, zulVKMemoryUsage usage, u32 flags,
                                      VkBuffer& buffer, zulVKAllocation*& allocation)
{
    allocation = nullptr;
    VkResult r = vkCreateBuffer(m_device, &info, nullptr, &buffer);
    if (r != VK_SUCCESS)
        return r;
    VkMemoryRequirements req = {};
    vkGetBufferMemoryRequirements(m_device, buffer, &req);
    r = Allocate(req, usage, flags, zulVKAllocation::KIND_BUFFER, allocation);
    if (r == VK_SUCCESS)
        r = vkBindBufferMemory(m_device, buffer, allocation->memory, allocation->offset);
    // Serves a failed Allocate and a failed bind alike. After a failed Allocate the allocation is
    // null, which Free accepts.
    if (r != VK_SUCCESS)
    {
        Free(allocation);
        allocation = nullptr;
        vkDestroyBuffer(m_device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
    }
    return r;
}

// Follows the same steps and failure path as CreateBuffer, with the requirements taken from the
// image.
VkResult zulVKAllocator::CreateImage(const VkImageCreateInfo& info, zulVKMemoryUsage usage, u32 flags,
                                     VkImage& image, zulVKAllocation*& allocation)
{
    allocation = nullptr;
    VkResult r = vkCreateImage(m_device, &info, nullptr, &image);
    if (r != VK_SUCCESS)
        return r;
    VkMemoryRequirements req = {};
    vkGetImageMemoryRequirements(m_device, image, &req);
    // The kind does not affect placement, since Allocate spaces all kinds by the granularity; in
    // this file it is only read for the stats text.
    const auto kind = info.tiling == VK_IMAGE_TILING_LINEAR ? zulVKAllocation::KIND_IMAGE_LINEAR
                                                            : zulVKAllocation::KIND_IMAGE_OPTIMAL;
    r = Allocate(req, usage, flags, kind, allocation);
    if (r == VK_SUCCESS)
        r = vkBindImageMemory(m_device, image, allocation->memory, allocation->offset);
    if (r != VK_SUCCESS)
    {
        Free(allocation);
        allocation = nullptr;
        vkDestroyImage(m_device, image, nullptr);
        image = VK_NULL_HANDLE;
    }
    return r;
}

// Destroys the handle before giving up its memory. Either argument may be null, but the GPU must
// no longer be using the buffer, as the destruction is immediate.
void zulVKAllocator::DestroyBuffer(VkBuffer buffer, zulVKAllocation* allocation)
{
    if (buffer)
        vkDestroyBuffer(m_device, buffer, nullptr);
    Free(allocation);
}

void zulVKAllocator::DestroyImage(VkImage image, zulVKAllocation* allocation)
{
    if (image)
        vkDestroyImage(m_device, image, nullptr);
    Free(allocation);
}

// Counts each dedicated allocation as a block that is fully used. For shared blocks the unused
// bytes include the small gaps left by alignment.
zulVKMemoryTotals zulVKAllocator::TypeTotals(u32 type) const
{
    zulVKMemoryTotals t;
    for (const zulVKBlock* block : m_blocks[type])
    {
        ++t.blocks;
        VkDeviceSize used = 0;
        for (auto& entry : block->used)
            used += entry.second->size;
        t.allocations += block->used.size();
        t.usedBytes += used;
        t.unusedBytes += block->size - used;
    }
    for (const zulVKAllocation* a : m_dedicated[type])
    {
        ++t.blocks;
        ++t.allocations;
        t.usedBytes += a->size;
    }
    return t;
}

zulVKMemoryTotals zulVKAllocator::CalculateTotals() const
{
    zulVKMemoryTotals t;
    for (u32 type = 0; type < m_props.memoryTypeCount; ++type)
        AddTotals(t, TypeTotals(type));
    return t;
}

// Builds JSON text with the total first, then each heap with its memory types nested inside. The
// detailed form adds every dedicated allocation and a map of every block.
std::string zulVKAllocator::BuildStatsString(bool detailed) const
{
    // Totals per type, then per heap.
    std::vector<zulVKMemoryTotals> types(m_props.memoryTypeCount);
    std::vector<zulVKMemoryTotals> heaps(m_props.memoryHeapCount);
    zulVKMemoryTotals total;
    for (u32 type = 0; type < m_props.memoryTypeCount; ++type)
    {
        types[type] = TypeTotals(type);
        AddTotals(heaps[m_props.memoryTypes[type].heapIndex], types[type]);
        AddTotals(total, types[type]);
    }

    // Scratch space for one piece at a time. snprintf cuts off what does not fit, so a longer
    // piece needs a larger buffer to keep the JSON whole.
    char text[256];
    std::string out = "{\n\"Total\": ";
    AppendStats(out, total);
    for (u32 heap = 0; heap < m_props.memoryHeapCount; ++heap)
    {
        std::snprintf(
            text, sizeof(text), ",\n\"Heap %u\": {\"Size\": %llu, \"Flags\": [%s], \"Stats\": ", heap,
            (unsigned long long)m_props.memoryHeaps[heap].size,
            (m_props.memoryHeaps[heap].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? "\"DEVICE_LOCAL\"" : "");
        out += text;
        AppendStats(out, heaps[heap]);
        for (u32 type = 0; type < m_props.memoryTypeCount; ++type)
        {
            // Types are listed under the heap they draw from, so each appears once in the text.
            if (m_props.memoryTypes[type].heapIndex != heap)
                continue;
            const VkMemoryPropertyFlags f = m_props.memoryTypes[type].propertyFlags;
            std::string flags;
            const struct
            {
                VkMemoryPropertyFlags bit;
                const char* name;
            } names[] = {{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "DEVICE_LOCAL"},
                         {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "HOST_VISIBLE"},
                         {VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, "HOST_COHERENT"},
                         {VK_MEMORY_PROPERTY_HOST_CACHED_BIT, "HOST_CACHED"},
                         {VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, "LAZILY_ALLOCATED"}};
            for (const auto& n : names)
                if (f & n.bit)
                    flags += std::string(flags.empty() ? "" : ", ") + "\"" + n.name + "\"";
            std::snprintf(text, sizeof(text), ", \"Type %u\": {\"Flags\": [%s], \"Stats\": ", type,
                          flags.c_str());
            out += text;
            AppendStats(out, types[type]);
            out += "}";
        }
        out += "}";
    }
    if (detailed)
    {
        out += ",\n\"DedicatedAllocations\": {";
        // These first flags put a comma before every element but the first; they are needed
        // because empty types are skipped and the index cannot tell which element comes first.
        bool first = true;
        for (u32 type = 0; type < m_props.memoryTypeCount; ++type)
        {
            if (m_dedicated[type].empty())
                continue;
            std::snprintf(text, sizeof(text), "%s\"Type %u\": [", first ? "" : ", ", type);
            out += text;
            first = false;
            bool firstA = true;
            for (const zulVKAllocation* a : m_dedicated[type])
            {
                std::snprintf(text, sizeof(text), "%s{\"Type\": \"%s\", \"Size\": %llu}", firstA ? "" : ", ",
                              KindName(a->kind), (unsigned long long)a->size);
                out += text;
                firstA = false;
            }
            out += "]";
        }
        out += "},\n\"DefaultPools\": {";
        first = true;
        for (u32 type = 0; type < m_props.memoryTypeCount; ++type)
        {
            if (m_blocks[type].empty())
                continue;
            // The size comes from BlockSize, the same function Allocate uses when it makes a
            // block.
            std::snprintf(text, sizeof(text), "%s\"Type %u\": {\"PreferredBlockSize\": %llu, \"Blocks\": [",
                          first ? "" : ", ", type,
                          (unsigned long long)BlockSize(m_props.memoryTypes[type].heapIndex));
            out += text;
            first = false;
            bool firstB = true;
            for (const zulVKBlock* block : m_blocks[type])
            {
                VkDeviceSize used = 0;
                for (auto& entry : block->used)
                    used += entry.second->size;
                std::snprintf(text, sizeof(text),
                              "%s{\"TotalBytes\": %llu, \"UnusedBytes\": %llu, \"Allocations\": %llu, "
                              "\"Suballocations\": [",
                              firstB ? "" : ", ", (unsigned long long)block->size,
                              (unsigned long long)(block->size - used),
                              (unsigned long long)block->used.size());
                out += text;
                firstB = false;
                // Used ranges and the free gaps between them, in offset order.
                VkDeviceSize cursor = 0;
                bool firstS = true;
                auto emit = [&](const char* kind, VkDeviceSize offset, VkDeviceSize size)
                {
                    std::snprintf(
                        text, sizeof(text), "%s{\"Offset\": %llu, \"Type\": \"%s\", \"Size\": %llu}",
                        firstS ? "" : ", ", (unsigned long long)offset, kind, (unsigned long long)size);
                    out += text;
                    firstS = false;
                };
                // Any distance between the cursor and the next allocation is printed as FREE. In a
                // block of 1000 bytes with 0-100 and 128-228 in use, this gives used 100, FREE 28
                // at 100, used 100, and then FREE 772 at 228 from the check after the loop.
                for (auto& entry : block->used)
                {
                    if (entry.first > cursor)
                        emit("FREE", cursor, entry.first - cursor);
                    emit(KindName(entry.second->kind), entry.first, entry.second->size);
                    cursor = entry.first + entry.second->size;
                }
                if (cursor < block->size)
                    emit("FREE", cursor, block->size - cursor);
                out += "]}";
            }
            out += "]}";
        }
        out += "}";
    }
    out += "\n}\n";
    return out;
}
