// Occlusion and timer queries over shared query pools.
#include "zulEngine/source/rhi/vulkan/rhiQueryVK.h"

#include <map>
#include <memory>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"

namespace
{
const char* const kSource = "zulEngine/source/rhi/vulkan/rhiQueryVK";

struct PoolLists
{
    std::vector<std::unique_ptr<zulVKQueryPool>> occlusion;
    std::vector<std::unique_ptr<zulVKQueryPool>> timestamp;
};

std::map<zulVKDevice*, PoolLists>& Pools()
{
    static std::map<zulVKDevice*, PoolLists> s_pools;
    return s_pools;
}

// The first pool of the type with a free query, else a new one.
zulVKQueryPool* GetPool(zulVKDevice* device, VkQueryType type)
{
    PoolLists& lists = Pools()[device];
    auto& list = type == VK_QUERY_TYPE_OCCLUSION ? lists.occlusion : lists.timestamp;
    for (auto& p : list)
        if (!p->Full())
            return p.get();
    list.emplace_back(new zulVKQueryPool(device, type));
    return list.back().get();
}

zulVKDevice* Device()
{
    zulRHIStateVK* state = zulRHIStateVK::Get();
    return state ? state->Device() : nullptr;
}

// The frame's command buffer while it records.
zulVKCommandBuffer* FrameCommandBuffer()
{
    zulVKDevice* device = Device();
    return device ? device->CommandBuffers()->RecordingCommandBuffer() : nullptr;
}

// A query command went into the open render pass.
void NotePassUsed()
{
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->NotePassUsed();
}

u64 FrameCounter()
{
    zulRHIStateVK* state = zulRHIStateVK::Get();
    return state ? state->GetFrameCounter() : 0;
}

// A query is begun once a frame: the frame's command buffer with the query's
// next index taken (and the frame noted), or null when it was begun already
// this frame or cannot be begun now.
zulVKCommandBuffer* BeginOncePerFrame(zulVKQuery& query, u64& lastFrame, const char* caller)
{
    const u64 frame = FrameCounter();
    if (frame == lastFrame)
    {
        zulPlatform::cApp->Warning("%s: Attempted to begin the same query on the same frame\n", caller);
        return nullptr;
    }
    zulVKCommandBuffer* cb = FrameCommandBuffer();
    if (!query.Begin(cb))
        return nullptr;
    lastFrame = frame;
    return cb;
}

// A timestamp at the end of the work recorded so far.
void WriteTimestamp(zulVKCommandBuffer* cb, const zulVKQuery& query)
{
    vkCmdWriteTimestamp(cb->Handle(), VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, query.Pool(), query.Index());
    NotePassUsed();
}
} // namespace

zulVKQueryPool::zulVKQueryPool(zulVKDevice* device, VkQueryType type)
    : m_type(type), m_size(type == VK_QUERY_TYPE_OCCLUSION ? 4096u : 1024u), m_pDevice(device)
{
    m_allocated.assign((m_size + 63) / 64, 0);
    VkQueryPoolCreateInfo info = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = type;
    info.queryCount = m_size;
    const VkResult r = vkCreateQueryPool(device->Handle(), &info, nullptr, &m_pool);
    if (r != VK_SUCCESS)
        zulVK::FatalError("Error", r, kSource, __LINE__);
}

zulVKQueryPool::~zulVKQueryPool()
{
    if (m_pool)
        vkDestroyQueryPool(m_pDevice->Handle(), m_pool, nullptr);
}

bool zulVKQueryPool::Allocate(u32& index)
{
    for (u32 word = m_search / 64; word < m_allocated.size(); ++word)
    {
        if (m_allocated[word] == ~0ull)
            continue;
        for (u32 bit = 0; bit < 64; ++bit)
            if (!(m_allocated[word] & (1ull << bit)))
            {
                index = word * 64 + bit;
                m_allocated[word] |= 1ull << bit;
                m_search = index + 1;
                ++m_used;
                return true;
            }
    }
    return false;
}

void zulVKQueryPool::Free(u32 index)
{
    if (index >= m_size || !(m_allocated[index / 64] & (1ull << (index % 64))))
        return;
    m_allocated[index / 64] &= ~(1ull << (index % 64));
    --m_used;
    if (index < m_search)
        m_search = index;
}

bool zulVKQuery::Begin(zulVKCommandBuffer* cb)
{
    zulVKDevice* device = Device();
    if (!cb || !device)
        return false;
    const u32 next = (m_current + 1) % 3;
    slot_s& s = m_slots[next];
    if (!s.pool)
    {
        zulVKQueryPool* pool = GetPool(device, m_type);
        u32 index = 0;
        const bool bSuccess = pool->Allocate(index);
        zulAssert(bSuccess && "bSuccess");
        if (!bSuccess)
            return false;
        s.pool = pool;
        s.index = index;
    }
    m_previous = m_current;
    m_current = next;
    // Every use starts from a reset query, and a reset may not be recorded
    // inside a render pass: the bound target's pass is broken and taken up
    // again (it loads what was drawn).
    zulRHIStateVK* state = zulRHIStateVK::Get();
    const bool inPass = cb->EndRenderPass();
    vkCmdResetQueryPool(cb->Handle(), s.pool->m_pool, s.index, 1);
    if (inPass && state && state->BoundTarget())
        state->BeginRenderPass(state->BoundTarget(), state->BoundTarget()->Mask(), 0);
    s.commandBuffer = cb;
    s.serial = cb->Serial();
    s.fetched = false;
    return true;
}

bool zulVKQuery::Previous(u64& value, bool wait)
{
    value = ~0ull;
    if (m_previous > 2 || !m_slots[m_previous].pool || !m_slots[m_previous].commandBuffer)
        return false;
    slot_s& s = m_slots[m_previous];
    if (s.fetched)
    {
        value = s.result;
        return true;
    }
    // Not before the command buffer that wrote it has completed (it is
    // reclaimed, and its serial moves on, only then).
    if (s.commandBuffer->Serial() == s.serial && !wait)
        return false;
    zulVKDevice* device = Device();
    if (!device)
        return false;
    const f64 start = zulPlatform::cTimer ? zulPlatform::cTimer->GetSeconds() : 0.0;
    for (;;)
    {
        if (s.commandBuffer->Serial() == s.serial)
        {
            // Asked to wait: what is still recording goes to the GPU first.
            if (s.commandBuffer->m_eState == zulVKCommandBuffer::STATE_STARTED ||
                s.commandBuffer->m_eState == zulVKCommandBuffer::STATE_INPASS)
                zulRHIStateVK::Get()->Flush();
            else if (s.commandBuffer->m_eState == zulVKCommandBuffer::STATE_SUBMITTED)
                s.commandBuffer->Refresh();
        }
        if (s.commandBuffer->Serial() != s.serial)
        {
            u64 result = 0;
            const VkResult r =
                vkGetQueryPoolResults(device->Handle(), s.pool->m_pool, s.index, 1, sizeof(result), &result,
                                      sizeof(result), VK_QUERY_RESULT_64_BIT);
            if (r == VK_SUCCESS)
            {
                s.fetched = true;
                s.result = result;
                value = result;
                return true;
            }
            if (r != VK_NOT_READY)
                zulVK::FatalError("Error", r, kSource, __LINE__);
        }
        if (!wait || !zulPlatform::cTimer || zulPlatform::cTimer->GetSeconds() - start > 0.5)
            return false;
        zulPlatform::cTimer->Sleep(0);
    }
}

void zulVKQuery::FreeIndices()
{
    for (slot_s& s : m_slots)
    {
        if (s.pool)
            s.pool->Free(s.index);
        s = slot_s();
    }
    m_previous = 0xFFFFFFFFu;
    m_current = 0;
}

void zulRHIOcclusionQueryVK::BeginQuery()
{
    zulVKCommandBuffer* cb =
        BeginOncePerFrame(m_query, m_lastBeginFrame, "zulRHIOcclusionQueryVK::BeginQuery");
    if (!cb)
        return;
    vkCmdBeginQuery(cb->Handle(), m_query.Pool(), m_query.Index(), 0);
    // Its scope is this pass: the pass may not be begun again for a clear.
    NotePassUsed();
    m_active = true;
}

void zulRHIOcclusionQueryVK::EndQuery()
{
    if (!m_active)
        return;
    m_active = false;
    zulVKCommandBuffer* cb = FrameCommandBuffer();
    if (cb && m_query.HasCurrent())
        vkCmdEndQuery(cb->Handle(), m_query.Pool(), m_query.Index());
}

bool zulRHIOcclusionQueryVK::GetResult(i32 threshold, bool wait)
{
    // The query begun one Begin earlier; all ones while it has no result,
    // which reads as visible.
    u64 samples = ~0ull;
    m_query.Previous(samples, wait);
    return SetResult(samples, threshold);
}

void zulRHIOcclusionQueryVK::Reset()
{
    EndQuery();
    m_bOccluded = false;
}

void zulRHITimerQueryVK::BeginQuery()
{
    if (zulVKCommandBuffer* cb =
            BeginOncePerFrame(m_start, m_lastBeginFrame, "zulRHITimerQueryVK::BeginQuery"))
        WriteTimestamp(cb, m_start);
}

void zulRHITimerQueryVK::EndQuery()
{
    if (zulVKCommandBuffer* cb = BeginOncePerFrame(m_end, m_lastEndFrame, "zulRHITimerQueryVK::EndQuery"))
        WriteTimestamp(cb, m_end);
}

f32 zulRHITimerQueryVK::GetElapsedMs()
{
    m_pending = true;
    u64 start = ~0ull, end = ~0ull;
    if (m_start.Previous(start, false) && m_end.Previous(end, false))
    {
        m_pending = false;
        zulVKDevice* device = Device();
        // Ticks of the device's timestamp period (nanoseconds each).
        const f64 period = device ? (f64)device->Properties().limits.timestampPeriod : 1.0;
        if (start < end)
            m_lastElapsed = (f32)((f64)(end - start) * period / 1000000.0);
    }
    return m_lastElapsed;
}

zulRHIOcclusionQuery* zulRHIStateVK::CreateOcclusionQuery()
{
    return new zulRHIOcclusionQueryVK(GetResourceList(RK_OCCLUSIONQUERY));
}

zulRHITimerQuery* zulRHIStateVK::CreateTimerQuery()
{
    return new zulRHITimerQueryVK(GetResourceList(RK_TIMERQUERY));
}

void zulVK::DestroyQueryPools(zulVKDevice* device)
{
    Pools().erase(device);
}

u32 zulVK::QueryPoolCount(zulVKDevice* device, VkQueryType type)
{
    auto it = Pools().find(device);
    if (it == Pools().end())
        return 0;
    return (u32)(type == VK_QUERY_TYPE_OCCLUSION ? it->second.occlusion.size() : it->second.timestamp.size());
}
