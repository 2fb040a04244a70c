// The staging pool: exact-size reuse, release records and their collection.
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"

#include "zulEngine/source/common/linkedList.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"

namespace
{
// Staging blocks move between an in-use list and a free list. Allocate takes the first free block
// that matches, or creates a mapped buffer; Release puts it on the free list with a record of the
// command buffer, its serial and the frame. Collect reads those records to pick blocks for
// destruction, and Allocate drops the record of a block it reuses. Each list change goes with its
// counter, and records are recycled through a node pool.
u64 FrameCounter()
{
    zulRHIStateVK* state = zulRHIStateVK::Get();
    // Without a state every frame reads as 0, so no record grows old and only a forced Collect
    // destroys blocks.
    return state ? state->GetFrameCounter() : 0;
}

// The blocks (free and in use) and the release records each form a list
// linked both ways.
using zul::LinkNodeAtHead;
using zul::UnlinkNode;
} // namespace

zulVKStagingBuffer::~zulVKStagingBuffer()
{
    while (m_inUseHead)
    {
        // Release nulls the pointer it is given and changes the list head, so it gets a local
        // copy.
        stagingBlock_s* b = m_inUseHead;
        Release(m_pDevice->CommandBuffers() ? m_pDevice->CommandBuffers()->m_pActiveCommandBuffer : nullptr,
                b);
    }
    CollectAll();
    // This must follow CollectAll, which puts the records still in use back into this vector.
    for (stagingRelease_s* n : m_freeNodes)
        delete n;
    m_freeNodes.clear();
}

void zulVKStagingBuffer::UnlinkRelease(stagingRelease_s* r)
{
    UnlinkNode(m_releaseHead, r);
    --m_releases;
}

stagingRelease_s* zulVKStagingBuffer::TakeNode()
{
    ++m_nodesUsed;
    if (!m_freeNodes.empty())
    {
        stagingRelease_s* n = m_freeNodes.back();
        m_freeNodes.pop_back();
        *n = stagingRelease_s();
        return n;
    }
    return new stagingRelease_s;
}

void zulVKStagingBuffer::ReturnNode(stagingRelease_s* node)
{
    --m_nodesUsed;
    m_freeNodes.push_back(node);
}

stagingBlock_s* zulVKStagingBuffer::Allocate(VkDeviceSize size, u32 bufferUsage, zulVKMemoryUsage memoryUsage)
{
    for (stagingBlock_s* b = m_freeHead; b; b = b->next)
    {
        // The match is exact: a request for 256 bytes passes over a free block of 512.
        if (b->size != size || b->memoryUsage != (u32)memoryUsage || b->bufferUsage != bufferUsage)
            continue;
        UnlinkNode(m_freeHead, b);
        --m_free;
        LinkNodeAtHead(m_inUseHead, b);
        ++m_inUse;
        // The record has to go with the reuse, or Collect could later destroy a block that is in
        // use again.
        if (b->release)
        {
            UnlinkRelease(b->release);
            ReturnNode(b->release);
            b->release = nullptr;
        }
        return b;
    }

    stagingBlock_s* b = new stagingBlock_s;
    b->bufferUsage = bufferUsage;
    b->memoryUsage = (u32)memoryUsage;
    b->size = size;
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan forbids a buffer of size 0. The block keeps the requested 0, so a later empty request
    // still matches it.
    info.size = size ? size : 1;
    info.usage = bufferUsage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    const VkResult r = m_pDevice->Allocator()->CreateBuffer(info, memoryUsage, ZUL_VK_ALLOC_MAPPED, b->buffer,
                                                            b->allocation);
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL("Error", r);
    // A block that cannot be written or read would corrupt every copy made
    // through it.
    if (!b->allocation->mapped)
        ZUL_VK_FATAL("Error", VK_ERROR_MEMORY_MAP_FAILED);
    LinkNodeAtHead(m_inUseHead, b);
    ++m_inUse;
    return b;
}

void zulVKStagingBuffer::Release(zulVKCommandBuffer* commandBuffer, stagingBlock_s*& block)
{
    if (!block)
        return;
    UnlinkNode(m_inUseHead, block);
    --m_inUse;
    LinkNodeAtHead(m_freeHead, block);
    ++m_free;
    stagingRelease_s* r = TakeNode();
    r->commandBuffer = commandBuffer;
    // With no command buffer the serial is unused: Collect counts such a record as completed.
    r->serial = commandBuffer ? commandBuffer->Serial() : 0;
    r->block = block;
    r->frame = FrameCounter();
    block->release = r;
    LinkNodeAtHead(m_releaseHead, r);
    ++m_releases;
    block = nullptr;
}

void zulVKStagingBuffer::InvalidateBlock(const stagingBlock_s* block)
{
    const VkMemoryPropertyFlags flags =
        m_pDevice->m_memoryProperties.memoryTypes[block->allocation->memoryType].propertyFlags;
    if (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
        return;
    VkMappedMemoryRange range = {VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
    range.memory = block->allocation->memory;
    // Non-coherent ranges must lie on the atom size.
    const VkDeviceSize atom = m_pDevice->Properties().limits.nonCoherentAtomSize
                                  ? m_pDevice->Properties().limits.nonCoherentAtomSize
                                  : 1;
    // The offset is rounded down to the atom: with an atom of 64, offset 100 becomes 64. The range
    // then starts at or before the block.
    range.offset = block->allocation->offset / atom * atom;
    range.size = VK_WHOLE_SIZE;
    const VkResult r = vkInvalidateMappedMemoryRanges(m_pDevice->Handle(), 1, &range);
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL("Error", r);
}

void zulVKStagingBuffer::Destroy(stagingBlock_s* b)
{
    // The block must be on the free list, and the caller still has to recycle its release record.
    UnlinkNode(m_freeHead, b);
    --m_free;
    m_pDevice->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_BUFFER_ALLOCATION, (u64)b->buffer,
                                      b->allocation);
    delete b;
}

void zulVKStagingBuffer::Collect(bool force)
{
    const u64 frame = FrameCounter();
    std::vector<stagingRelease_s*> due;
    for (stagingRelease_s* r = m_releaseHead; r; r = r->next)
    {
        // Completion shows as a serial that has moved past the one stored at release; an equal
        // serial keeps the block.
        const bool completed = !r->commandBuffer || r->commandBuffer->Serial() > r->serial;
        // A block released in frame 100 is first due in frame 116, as 100 + 15 < 115 fails.
        if (completed && (force || r->frame + 15 < frame))
            due.push_back(r);
    }
    // Records are unlinked only after the walk, which follows their next pointers.
    for (stagingRelease_s* r : due)
    {
        if (r->block)
            Destroy(r->block);
        UnlinkRelease(r);
        ReturnNode(r);
    }
}

void zulVKStagingBuffer::CollectAll()
{
    // Neither serial nor age is checked here, unlike in Collect.
    while (m_releaseHead)
    {
        stagingRelease_s* r = m_releaseHead;
        if (r->block)
            Destroy(r->block);
        UnlinkRelease(r);
        ReturnNode(r);
    }
    while (m_freeHead)
        Destroy(m_freeHead);
}
