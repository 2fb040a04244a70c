// Vertex, index, uniform and pixel buffers, and the state's buffer creation.
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"

#include <algorithm>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiImagePipelineBarrier.h"
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"

namespace
{
// Without a state the frame reads as 0, so dynamic buffers then stay on one allocation.
u64 FrameCounter()
{
    zulRHIStateVK* state = zulRHIStateVK::Get();
    return state ? state->GetFrameCounter() : 0;
}

// Null without a context; a zulVKBuffer made then holds no Vulkan buffers and its Lock gives null.
zulVKDevice* ContextDevice()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    return ctx ? ctx->ChosenDevice() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// zulVKBuffer

zulVKBuffer::zulVKBuffer(zulRHIResourceList* owner, u32 count, u32 stride, zulRHIBufferUsage usage,
                         VkBufferUsageFlags vkUsage, const void* data, bool persistentMap)
    : zulRHIBuffer(owner), m_pDevice(ContextDevice()), m_bPersistentMap(persistentMap)
{
    m_size = count * stride;
    m_stride = stride;
    m_usageType = usage;
    // Counting the creation frame as seen lets a Lock in that same frame write allocation 0
    // instead of moving on.
    m_lastFrame = FrameCounter();
    zulAssert(m_pDevice);
    if (!m_pDevice)
        return;

    const bool isStatic = usage == RBOU_STATIC;
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan refuses empty buffers.
    info.size = std::max<u32>(m_size, 4);
    // A static buffer is filled by vkCmdCopyBuffer, which needs the transfer-destination usage;
    // dynamic ones are written through a mapping.
    info.usage = vkUsage | (isStatic ? VK_BUFFER_USAGE_TRANSFER_DST_BIT : 0);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    const zulVKMemoryUsage memory = isStatic ? ZUL_VK_USAGE_GPU_ONLY : ZUL_VK_USAGE_CPU_TO_GPU;
    const u32 flags = (!isStatic && persistentMap) ? (u32)ZUL_VK_ALLOC_MAPPED : 0u;
    // A static buffer fills slot 0 only; the two null slots are skipped by Release.
    const int n = isStatic ? 1 : 3;
    for (int i = 0; i < n; ++i)
    {
        const VkResult r = m_pDevice->Allocator()->CreateBuffer(info, memory, flags, m_allocations[i].buffer,
                                                                m_allocations[i].allocation);
        if (r != VK_SUCCESS)
            ZUL_VK_FATAL("Error", r);
    }
    if (!data || !m_size)
        return;
    if (isStatic)
    {
        // GPU-only memory can't be mapped here, so the data goes through a staging block and a
        // recorded copy. The block is released together with the command buffer that reads it, and
        // the copy is submitted before the constructor returns.
        zulVKStagingBuffer* staging = m_pDevice->Staging();
        stagingBlock_s* block =
            staging->Allocate(m_size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
        std::memcpy(block->Mapped(), data, m_size);
        zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
        zulVKCommandBuffer* cb = cbm->GetCopyCommandBuffer(false);
        const VkBufferCopy copy = {0, 0, m_size};
        vkCmdCopyBuffer(cb->Handle(), block->buffer, m_allocations[0].buffer, 1, &copy);
        staging->Release(cb, block);
        cbm->SubmitCopyCommands(true);
        return;
    }
    // All three allocations get the data, because a Lock in a later frame moves to the next one
    // without copying anything over. A caller that rewrites only part of the range then finds the
    // initial data in the rest, not the bytes written last frame.
    for (bufferAllocation_s& a : m_allocations)
    {
        void* p = a.allocation->mapped;
        if (!persistentMap)
            ZUL_VK_CHECK(m_pDevice->Allocator()->Map(a.allocation, &p));
        std::memcpy(p, data, m_size);
        if (!persistentMap)
            m_pDevice->Allocator()->Unmap(a.allocation);
    }
}

zulVKBuffer::~zulVKBuffer()
{
    Release();
}

// Gives a pointer into the allocation for the current frame, or null for a static or released
// buffer or when mapping fails. Several locks in one frame return the same allocation, so a later
// one can overwrite bytes that draws recorded earlier in the frame will read.
void* zulVKBuffer::Lock(i32, bool clear, u32 size, u32 offset)
{
    zulAssert(m_usageType != RBOU_STATIC && "m_usageType != RBOU_STATIC");
    bufferAllocation_s& first = m_allocations[0];
    if (m_usageType == RBOU_STATIC || !first.buffer)
        return nullptr;
    // The locked range stays inside the buffer.
    if (offset > m_size)
        offset = m_size;
    // Size 0 means everything from the offset on. With m_size 64, offset 48 and size 32, the range
    // shrinks to 16 bytes; an offset of 80 becomes 64 and leaves an empty range.
    if (size == 0 || size > m_size - offset)
        size = m_size - offset;
    const u64 frame = FrameCounter();
    // The index moves one step per frame that locks, not per frame elapsed: locks in frames 5, 9
    // and 10 after creation in frame 4 use allocations 1, 2 and 0.
    if (frame != m_lastFrame)
    {
        m_dwCurrent = (m_dwCurrent + 1) % 3;
        m_lastFrame = frame;
    }
    bufferAllocation_s& a = m_allocations[m_dwCurrent];
    void* base = a.allocation->mapped;
    if (!m_bPersistentMap && m_pDevice->Allocator()->Map(a.allocation, &base) != VK_SUCCESS)
        return nullptr;
    m_bMapped = true;
    u8* p = (u8*)base + offset;
    if (clear)
        std::memset(p, 0, size);
    return p;
}

// Only Lock moves m_dwCurrent, so this unmaps the allocation the last Lock mapped. Without a
// successful Lock before it, nothing is unmapped.
void zulVKBuffer::Unlock()
{
    if (m_bMapped && !m_bPersistentMap)
        m_pDevice->Allocator()->Unmap(m_allocations[m_dwCurrent].allocation);
    m_bMapped = false;
}

void zulVKBuffer::Release()
{
    for (bufferAllocation_s& a : m_allocations)
    {
        if (!a.buffer)
            continue;
        // A mapping still open is closed before the allocation is handed to the queue.
        if (m_bMapped && !m_bPersistentMap && &a == &m_allocations[m_dwCurrent])
            m_pDevice->Allocator()->Unmap(a.allocation);
        // Command buffers in flight may still use the buffer, so it is queued rather than
        // destroyed here. The kind tells the queue whether memory goes with it.
        m_pDevice->DeletionQueue()->Queue(a.allocation ? zulVKDeletionQueue::KIND_BUFFER_ALLOCATION
                                                       : zulVKDeletionQueue::KIND_BUFFER,
                                          (u64)a.buffer, a.allocation);
        // Clearing the slot makes a second Release harmless, as when the destructor follows an
        // explicit call.
        a = bufferAllocation_s();
    }
    m_bMapped = false;
}

// After a Lock in a new frame this names another buffer, so callers must ask again rather than
// keep the handle.
VkBuffer zulVKBuffer::CurrentBuffer() const
{
    return m_allocations[m_usageType == RBOU_STATIC ? 0 : m_dwCurrent].buffer;
}

// ---------------------------------------------------------------------------
// zulRHIUniformBufferVK

zulRHIUniformBufferVK::zulRHIUniformBufferVK(zulRHIResourceList* owner, const char* structName, u32 size,
                                             zulRHIBufferUsage usage, zulRHIGetMembersFn getMembers)
    : zulRHIUniformBuffer(structName, size, getMembers), m_pOwner(owner), m_usage(usage)
{
    zulAssert(m_size > 0 && "m_dwSize > 0");
    if (m_size)
        NewVersion();
}

zulRHIUniformBufferVK::~zulRHIUniformBufferVK()
{
    Release();
}

// Adds a version with stride 1, so its size is m_size bytes, and no initial data, since Commit
// writes the whole block. It is persistently mapped, which spares a map and unmap at every Commit.
void zulRHIUniformBufferVK::NewVersion()
{
    zulRefCountPtr<zulVKBuffer> v(
        new zulVKBuffer(m_pOwner, m_size, 1, m_usage, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, nullptr, true));
    m_versions.push_back(v);
    m_pBuffer = v;
    // The new version counts as taken, so the next Commit in this frame doesn't overwrite it.
    m_nextVersion = (u32)m_versions.size();
}

void* zulRHIUniformBufferVK::Lock()
{
    zulAssert(m_pBuffer && "m_pBuffer.RefType()");
    // Unlock does nothing, so the uniforms are marked dirty here, before the caller has written
    // through the pointer.
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->MarkDirty(zulRHIStateVK::DIRTY_UNIFORMS);
    return m_data.Get();
}

void zulRHIUniformBufferVK::Update(const void* source, u32 offset, u32 size)
{
    // After Release the first Update makes a version again. BufferInfo then names a buffer not yet
    // filled, but CommittedThisFrame stays false until Commit because Release left m_lastFrame at
    // UINT64_MAX.
    if (!m_pBuffer && m_size)
    {
        NewVersion();
        m_bufferInfo = {m_pBuffer->CurrentBuffer(), 0, m_size};
    }
    zulRHIUniformBuffer::Update(source, offset, size);
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->MarkDirty(zulRHIStateVK::DIRTY_UNIFORMS);
}

// Publishes the CPU copy into a version no earlier Commit of this frame used, so draws already
// recorded keep their own values. With one version present, three commits in a new frame take
// version 0 and then add versions 1 and 2; the next frame starts at 0 again and adds none for up
// to three commits.
void zulRHIUniformBufferVK::Commit()
{
    if (!m_size || !m_data)
        return;
    const u64 frame = FrameCounter();
    if (frame != m_lastFrame)
    {
        m_lastFrame = frame;
        m_nextVersion = 0;
    }
    if (m_nextVersion < m_versions.size())
        m_pBuffer = m_versions[m_nextVersion++];
    else
        NewVersion();
    // Reusing a version from an earlier frame is sound because its own Lock moves it to the next
    // of its three allocations.
    void* p = m_pBuffer->Lock(1, false, 0, 0);
    if (p)
        std::memcpy(p, m_data.Get(), m_size);
    m_pBuffer->Unlock();
    // Read after the Lock, which may have changed the version's current buffer.
    m_bufferInfo = {m_pBuffer->CurrentBuffer(), 0, m_size};
}

bool zulRHIUniformBufferVK::CommittedThisFrame() const
{
    return m_bufferInfo.buffer != VK_NULL_HANDLE && m_nextVersion > 0 && m_lastFrame == FrameCounter();
}

// Drops the GPU versions but keeps the CPU copy, so a later Commit can publish the same contents
// again.
void zulRHIUniformBufferVK::Release()
{
    m_pBuffer.Release();
    m_versions.clear();
    m_bufferInfo = {};
    m_nextVersion = 0;
    // The next Commit starts its frame's versions anew.
    m_lastFrame = UINT64_MAX;
}

void zulRHIUniformBufferVK::Grow(u32 size)
{
    if (size <= m_size)
        return;
    // calloc zeroes the added tail: growing from 64 to 96 bytes leaves bytes 64 to 95 at 0. If it
    // fails, block and size stay as they were.
    u8* block = static_cast<u8*>(std::calloc(size, 1));
    if (!block)
        return;
    // m_size must still be the old size here, or the copy would read past the old block.
    if (m_data)
        std::memcpy(block, m_data.Get(), m_size);
    m_data = zulSharedPtr<u8>(block, zulFreeDeleter());
    m_size = size;
    // The old versions have the old size, and Commit copies m_size bytes, so they have to go
    // before the next one.
    Release();
    NewVersion();
}

// ---------------------------------------------------------------------------
// zulVKPixelBuffer

zulVKPixelBuffer::zulVKPixelBuffer(zulRHIResourceList* owner, i32 width, i32 height, zulRHIPixelFormat format)
    : zulRHIBuffer(owner), m_pDevice(ContextDevice())
{
    // A format outside the table is sized as RGBA8, and negative dimensions count as 0.
    const i32 bytes =
        zulRHI::g_pixelFormatInfo[(format >= 0 && format < RPF_COUNT) ? format : RPF_RGBA8].bytesPerBlock;
    m_size = (u32)(std::max(width, 0) * std::max(height, 0) * bytes);
    m_stride = (u32)bytes;
    m_usageType = RBOU_DYNAMIC;
}

zulVKPixelBuffer::~zulVKPixelBuffer()
{
    Release();
}

void zulVKPixelBuffer::ReadFromImage(zulVKTexture* texture)
{
    zulAssert(!m_bMapped && "m_bMapped == false");
    if (m_bMapped || !texture || !m_pDevice)
        return;
    // A read-back still pending is finished first, so its block goes back.
    if (m_pStagingBlock)
        Release();
    // A multisampled image can't be copied to a buffer in Vulkan; returning here leaves no copy
    // pending, so Lock gives null.
    zulVKSurface& s = texture->ReadSurface();
    if (!s.image || s.samples > 1)
        return;
    const u32 stored = zulVK::StoredBlockBytes(s.pixelFormat, s.format);
    const u32 d = s.type == ZUL_VK_SURFACE_3D ? s.depth : 1;
    const u32 h = s.type == ZUL_VK_SURFACE_1D ? 1 : s.height;
    // The block is sized from the surface, not from m_size: a 2D image of 256 x 128 with 4 stored
    // bytes takes 131072. The cast comes first so the product is computed in 64 bits.
    m_pStagingBlock = m_pDevice->Staging()->Allocate(
        (VkDeviceSize)stored * s.width * h * d, VK_BUFFER_USAGE_TRANSFER_DST_BIT, ZUL_VK_USAGE_GPU_TO_CPU);
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    m_pCopyCommandBuffer = cbm->GetCopyCommandBuffer(true);
    VkCommandBuffer cb = m_pCopyCommandBuffer->Handle();
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Vulkan allows no transition into the undefined layout, so an image without a known layout
    // ends up as shader-readable; others return to the layout they had.
    const VkImageLayout tracked =
        s.layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : s.layout;
    zulVK::ImagePipelineBarrier(cb, s.image, s.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    VkBufferImageCopy region = {};
    region.imageSubresource = {s.VkAspect(), 0, 0, 1};
    region.imageExtent = {s.width, h, d};
    zulVK::CopyImageToHostBuffer(cb, s.image, m_pStagingBlock->buffer, region);
    zulVK::ImagePipelineBarrier(cb, s.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, tracked, range);
    // Surface and view both record the final layout, since a later barrier must start from the one
    // the image is really in.
    s.layout = tracked;
    texture->ReadView().layout = tracked;
    cbm->SubmitCopyCommands(false);
}

// Callers check that a staging block is pending first; the command buffer is used unchecked. The
// wait is skipped when the refreshed state shows the copy is no longer in submission.
void zulVKPixelBuffer::Wait()
{
    m_pCopyCommandBuffer->Refresh();
    if (m_pCopyCommandBuffer->IsSubmitted())
        m_pDevice->CommandBuffers()->WaitForCommandBuffer(m_pCopyCommandBuffer, 100.0f);
    // Makes the GPU's writes visible to the CPU before the bytes are read.
    m_pDevice->Staging()->InvalidateBlock(m_pStagingBlock);
}

void* zulVKPixelBuffer::Lock(i32, bool, u32, u32)
{
    // Set even when null is returned, so every Lock needs its Unlock: until then ReadFromImage
    // does nothing and Release asserts.
    m_bMapped = true;
    if (!m_pStagingBlock)
        return nullptr;
    Wait();
    return m_pStagingBlock->Mapped();
}

void zulVKPixelBuffer::Unlock()
{
    m_bMapped = false;
    if (m_pStagingBlock)
    {
        // The block goes back to the staging pool, so the pointer from Lock must not be used
        // afterwards.
        m_pDevice->Staging()->Release(m_pCopyCommandBuffer, m_pStagingBlock);
        m_pCopyCommandBuffer = nullptr;
    }
}

void zulVKPixelBuffer::Release()
{
    zulAssert(!m_bMapped && "m_bMapped == false");
    if (!m_pStagingBlock)
        return;
    // The copy may still be writing the block, so it is finished before the block goes back.
    // Destroying a buffer with a copy pending can therefore stall.
    Wait();
    m_pDevice->Staging()->Release(m_pCopyCommandBuffer, m_pStagingBlock);
    m_pCopyCommandBuffer = nullptr;
}

// ---------------------------------------------------------------------------
// The state's buffer creation

zulRHIBuffer* zulRHIStateVK::CreateVertexBuffer(const void* data, u32 count, u32 stride,
                                                zulRHIBufferUsage usage)
{
    // Not persistently mapped: a dynamic buffer is mapped and unmapped around each Lock.
    return new zulVKBuffer(GetResourceList(RK_BUFFER), count, stride, usage,
                           VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, data, false);
}

zulRHIBuffer* zulRHIStateVK::CreateIndexBuffer(const void* data, u32 count, u32 elementSize,
                                               zulRHIBufferUsage usage)
{
    // The element size is kept as the stride.
    return new zulVKBuffer(GetResourceList(RK_BUFFER), count, elementSize, usage,
                           VK_BUFFER_USAGE_INDEX_BUFFER_BIT, data, false);
}

zulRHIBuffer* zulRHIStateVK::CreatePixelBuffer(i32 width, i32 height, zulRHIPixelFormat format)
{
    return new zulVKPixelBuffer(GetResourceList(RK_PIXELBUFFER), width, height, format);
}

zulRHIUniformBuffer* zulRHIStateVK::NewUniformBuffer(const char* structName, u32 size,
                                                     zulRHIGetMembersFn getMembers)
{
    return new zulRHIUniformBufferVK(GetResourceList(RK_OTHER), structName, size, RBOU_DYNAMIC, getMembers);
}

zulRHIState::UniformBufferPtr zulRHIStateVK::CreateUniformBuffer(const char* structName, u32 size,
                                                                 zulRHIGetMembersFn getMembers)
{
    UniformBufferPtr existing;
    const bool known = m_uniformBuffers.Find(structName ? structName : "", existing);
    // A smaller request only warns, as Grow ignores it: with 256 bytes held, asking for 128
    // changes nothing, while 512 enlarges the shared block for both users.
    if (known && existing->GetSize() != size)
    {
        // Two users disagree on the block: the larger size serves both, so
        // neither writes past it.
        zulPlatform::cApp->Warning("zulRHIStateVK::CreateUniformBuffer: %s asked with %u bytes, has %u\n",
                                   structName ? structName : "", size, existing->GetSize());
        if (zulRHIUniformBufferVK* vk = dynamic_cast<zulRHIUniformBufferVK*>(existing.Get()))
            vk->Grow(size);
        return existing;
    }
    // A new name: lookups kept by the shaders' descriptor writes are made
    // again.
    if (!known)
        NoteUniformNamesChanged();
    return zulRHIState::CreateUniformBuffer(structName, size, getMembers);
}

// Looks up without creating; null for an unknown name.
zulRHIUniformBufferVK* zulRHIStateVK::FindUniformBuffer(const char* structName)
{
    auto* node = m_uniformBuffers.Find(structName ? structName : "");
    return node ? dynamic_cast<zulRHIUniformBufferVK*>(node->value.Get()) : nullptr;
}
