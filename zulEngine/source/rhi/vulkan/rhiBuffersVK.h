// Vulkan GPU buffers. zulVKBuffer serves vertex, index and uniform data:
// a static buffer lives in GPU-only memory, filled once through the staging
// pool; a dynamic one keeps three host-visible allocations and moves to the
// next once per RHI frame, so the CPU never writes what an earlier frame in
// flight may still read. zulRHIUniformBufferVK keeps one CPU copy of its
// block and publishes it at every Commit (one per draw that binds it) into a
// buffer version of its own: n commits in a frame use versions 0..n-1, which
// the next frame reuses. zulVKPixelBuffer reads an image back without
// stalling: the copy is submitted at once and waited for at Lock.
//
// Usage: zulRHIBuffer* vb = state->CreateVertexBuffer(nullptr, 1024, 16, RBOU_DYNAMIC);
//        void* p = vb->Lock(1, true, 0, 0); ...; vb->Unlock();
#pragma once
#include <vector>

#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"

class zulVKDevice;
class zulVKCommandBuffer;
class zulVKTexture;
struct stagingBlock_s;

struct bufferAllocation_s
{
    VkBuffer buffer = VK_NULL_HANDLE;
    zulVKAllocation* allocation = nullptr;
};

class zulVKBuffer : public zulRHIBuffer
{
public:
    zulVKBuffer(zulRHIResourceList* owner, u32 count, u32 stride, zulRHIBufferUsage usage,
                VkBufferUsageFlags vkUsage, const void* data, bool persistentMap);
    ~zulVKBuffer() override;

    // size 0 stands for the whole buffer (with offset 0); clear zeroes the
    // locked range. The allocation moves on at the first Lock of a new frame.
    void* Lock(i32 access, bool clear, u32 size, u32 offset) override;
    void Unlock() override;
    // Queues the Vulkan objects for destruction; the object stays.
    void Release();
    // The buffer to bind: the current allocation (the only one when static).
    VkBuffer CurrentBuffer() const;
    u32 CurrentIndex() const { return m_dwCurrent; }

private:
    zulVKDevice* m_pDevice;
    bool m_bPersistentMap;
    bufferAllocation_s m_allocations[3];
    u64 m_lastFrame = 0;
    u32 m_dwCurrent = 0;
};

class zulRHIUniformBufferVK : public zulRHIUniformBuffer
{
public:
    zulRHIUniformBufferVK(zulRHIResourceList* owner, const char* structName, u32 size,
                          zulRHIBufferUsage usage, zulRHIGetMembersFn getMembers);
    ~zulRHIUniformBufferVK() override;

    // The CPU copy; writes through it reach the GPU at the next Commit.
    void* Lock() override;
    void Unlock() override {}
    void Update(const void* source, u32 offset, u32 size) override;

    // Copies the CPU copy into the next buffer version of this frame;
    // BufferInfo then names it.
    void Commit();
    const VkDescriptorBufferInfo& BufferInfo() const { return m_bufferInfo; }
    // Whether BufferInfo names a version written in the current frame.
    bool CommittedThisFrame() const;
    void Release();
    // A larger block under the same name: the CPU copy grows (its contents
    // kept) and the versions are made anew.
    void Grow(u32 size);
    u32 VersionCount() const { return (u32)m_versions.size(); }
    zulVKBuffer* Version(u32 i) const { return m_versions[i].Get(); }
    zulVKBuffer* Current() const { return m_pBuffer.Get(); }

private:
    void NewVersion();

    zulRHIResourceList* m_pOwner;
    zulRHIBufferUsage m_usage;
    zulRefCountPtr<zulVKBuffer> m_pBuffer;
    std::vector<zulRefCountPtr<zulVKBuffer>> m_versions;
    VkDescriptorBufferInfo m_bufferInfo = {};
    u64 m_lastFrame = 0;
    u32 m_nextVersion = 0;
};

class zulVKPixelBuffer : public zulRHIBuffer
{
public:
    zulVKPixelBuffer(zulRHIResourceList* owner, i32 width, i32 height, zulRHIPixelFormat format);
    ~zulVKPixelBuffer() override;

    // Records and submits the copy of the texture's mip 0 without waiting.
    void ReadFromImage(zulVKTexture* texture);
    // The read-back bytes (waiting for the copy); null with none pending.
    void* Lock(i32 access, bool clear, u32 size, u32 offset) override;
    void Unlock() override;
    void Release();
    bool Pending() const { return m_pStagingBlock != nullptr; }

private:
    void Wait();

    zulVKDevice* m_pDevice;
    zulVKCommandBuffer* m_pCopyCommandBuffer = nullptr;
    stagingBlock_s* m_pStagingBlock = nullptr;
};
