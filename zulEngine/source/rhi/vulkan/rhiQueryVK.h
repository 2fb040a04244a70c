// Occlusion and timer queries. An RHI query owns up to three Vulkan queries
// (one per frame in flight) from pools of 4096 occlusion or 1024 timestamp
// queries shared by the device; it is begun once a frame in the next slot and
// its result is read from the slot begun before, once the command buffer that
// wrote it has completed, so reading never stalls unless asked to. Every
// query is reset right before its use, outside any render pass.
//
// Usage: zulRHIOcclusionQuery* q = state->CreateOcclusionQuery();
//        q->BeginQuery(); ...draw...; q->EndQuery(); bool hidden = q->GetResult(0, false);
#pragma once
#include <vector>

#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKCommandBuffer;

class zulVKQueryPool
{
public:
    zulVKQueryPool(zulVKDevice* device, VkQueryType type);
    ~zulVKQueryPool();
    zulVKQueryPool(const zulVKQueryPool&) = delete;
    zulVKQueryPool& operator=(const zulVKQueryPool&) = delete;

    // The first free query; false when the pool is full.
    bool Allocate(u32& index);
    void Free(u32 index);
    bool Full() const { return m_used == m_size; }

    VkQueryPool m_pool = VK_NULL_HANDLE;
    VkQueryType m_type;
    u32 m_size;

private:
    zulVKDevice* m_pDevice;
    std::vector<u64> m_allocated;
    u32 m_search = 0;
    u32 m_used = 0;
};

// One rotating set of three queries of a type.
class zulVKQuery
{
public:
    explicit zulVKQuery(VkQueryType type) : m_type(type) {}
    ~zulVKQuery() { FreeIndices(); }
    zulVKQuery(const zulVKQuery&) = delete;
    zulVKQuery& operator=(const zulVKQuery&) = delete;

    // Moves to the next slot (allocating its query on first use) and resets
    // it on the frame's command buffer; false when no query can be had.
    bool Begin(zulVKCommandBuffer* commandBuffer);
    VkQueryPool Pool() const
    {
        return m_slots[m_current].pool ? m_slots[m_current].pool->m_pool : VK_NULL_HANDLE;
    }
    u32 Index() const { return m_slots[m_current].index; }
    bool HasCurrent() const { return m_slots[m_current].pool != nullptr; }
    // The result of the slot begun before the current one: true with the
    // value when it could be read, false (value all ones) when it is not
    // there yet. wait: up to half a second for a result not ready.
    bool Previous(u64& value, bool wait);
    void FreeIndices();

private:
    struct slot_s
    {
        zulVKQueryPool* pool = nullptr;
        u32 index = 0xFFFFFFFFu;
        zulVKCommandBuffer* commandBuffer = nullptr;
        u64 serial = 0;
        bool fetched = false;
        u64 result = 0;
    };
    VkQueryType m_type;
    slot_s m_slots[3];
    u32 m_previous = 0xFFFFFFFFu;
    u32 m_current = 0;
};

class zulRHIOcclusionQueryVK : public zulRHIOcclusionQuery
{
public:
    using zulRHIOcclusionQuery::zulRHIOcclusionQuery;
    void BeginQuery() override;
    void EndQuery() override;
    bool GetResult(i32 threshold, bool wait) override;
    bool IsSupported() override { return true; }
    void Reset() override;
    void ReleaseGPU() { m_query.FreeIndices(); }

private:
    zulVKQuery m_query{VK_QUERY_TYPE_OCCLUSION};
    bool m_active = false;
    // The frame of the last accepted Begin; none yet at first.
    u64 m_lastBeginFrame = ~0ull;
};

class zulRHITimerQueryVK : public zulRHITimerQuery
{
public:
    using zulRHITimerQuery::zulRHITimerQuery;
    void BeginQuery() override;
    void EndQuery() override;
    f32 GetElapsedMs() override;
    bool IsPending() override { return m_pending; }
    void ReleaseGPU()
    {
        m_start.FreeIndices();
        m_end.FreeIndices();
    }

private:
    zulVKQuery m_start{VK_QUERY_TYPE_TIMESTAMP};
    zulVKQuery m_end{VK_QUERY_TYPE_TIMESTAMP};
    u64 m_lastBeginFrame = ~0ull;
    u64 m_lastEndFrame = ~0ull;
    bool m_pending = false;
    f32 m_lastElapsed = 0.0f;
};

namespace zulVK
{
// Destroys the device's query pools (device idle).
void DestroyQueryPools(zulVKDevice* device);
u32 QueryPoolCount(zulVKDevice* device, VkQueryType type);
} // namespace zulVK
