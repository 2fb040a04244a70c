// GPU work submission: fences and semaphores, command buffers with their
// state machine, command pools, queues and the manager that owns the frame's
// command buffer and the copy (upload) command buffer. A command buffer is
// reused once its fence has signalled; its serial counts those reuses, which
// is how the deletion queue knows an object is no longer in use.
//
// Usage (a frame): record into manager.Active(); end it; queue.Submit(...);
//                  manager.NextCommandBuffer();
#pragma once
#include <vector>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKDescriptorPool;
class zulVKCommandPool;

class zulVKFence
{
public:
    enum State : i32
    {
        STATE_NOTSIGNALED = 0,
        STATE_SIGNALED = 1,
    };
    zulVKFence() = default;
    void Create(zulVKDevice* device, bool signaled);

    bool IsSignaled() const { return m_eState == STATE_SIGNALED; }
    State GetState() const { return m_eState; }
    VkFence Handle() const { return m_cFence; }
    // Resets a signalled fence; fatal on failure.
    void Reset();
    // Asks Vulkan whether it signalled; fatal on an error other than not ready.
    bool Poll(const char* context);

    zulVKDevice* m_pDevice = nullptr;
    VkFence m_cFence = VK_NULL_HANDLE;
    State m_eState = STATE_NOTSIGNALED;
};

class zulVKFenceManager
{
public:
    explicit zulVKFenceManager(zulVKDevice* device) : m_pDevice(device) {}
    ~zulVKFenceManager();
    zulVKFenceManager(const zulVKFenceManager&) = delete;
    zulVKFenceManager& operator=(const zulVKFenceManager&) = delete;

    // A record with a new unsignalled fence.
    zulVKFence* GetFence();
    // True when the fence signalled within the time-out, false on time-out;
    // any other result (device loss) is fatal.
    bool WaitForFence(zulVKFence* fence, u64 timeoutNs);
    void ReleaseFence(zulVKFence*& fence);
    // Records handed out and records waiting for reuse.
    i64 UsedCount() const { return m_nUsed; }
    i64 FreeCount() const { return m_nFree; }

private:
    zulVKDevice* m_pDevice;
    std::vector<zulVKFence*> m_free;
    i64 m_nUsed = 0;
    i64 m_nFree = 0;
};

class zulVKSemaphore
{
public:
    explicit zulVKSemaphore(zulVKDevice* device);
    zulVKDevice* m_pDevice;
    VkSemaphore m_cSemaphore = VK_NULL_HANDLE;
};

class zulVKCommandBuffer
{
public:
    enum State : i32
    {
        STATE_READY = 0,
        STATE_STARTED = 1,
        STATE_INPASS = 2,
        STATE_ENDED = 3,
        STATE_SUBMITTED = 4,
    };

    bool StartedBeforePass() const { return m_eState == STATE_STARTED; }
    // Begun and not yet ended: commands may be recorded.
    bool IsRecording() const { return m_eState == STATE_STARTED || m_eState == STATE_INPASS; }
    bool Ended() const { return m_eState == STATE_ENDED; }
    bool IsSubmitted() const { return m_eState == STATE_SUBMITTED; }
    bool IsCopy() const { return m_dwCopy != 0; }
    VkCommandBuffer Handle() const { return m_cCommandBuffer; }
    u64 Serial() const { return m_serial; }

    void Begin();
    // Ends the open render pass (state STARTED again); false when none was
    // open.
    bool EndRenderPass();
    // vkEndCommandBuffer; state ENDED.
    void End();
    // Reclaims a submitted command buffer whose fence has signalled.
    void Refresh();

    zulVKDevice* m_pDevice = nullptr;
    VkCommandBuffer m_cCommandBuffer = VK_NULL_HANDLE;
    zulVKCommandPool* m_pPool = nullptr;
    State m_eState = STATE_READY;
    zulVKFence* m_pFence = nullptr;
    u64 m_serial = 0;
    // Order of submission, so the oldest one in flight can be waited for.
    u64 m_submitOrder = 0;
    VkRenderPassBeginInfo m_renderPassBegin = {};
    zulArray<zulVKDescriptorPool*> m_descriptorPools;
    u32 m_dwCopy = 0;
};

class zulVKCommandPool
{
public:
    explicit zulVKCommandPool(zulVKDevice* device) : m_pDevicePtr(device) { m_buffers.SetGranularity(64); }
    void Create(u32 queueFamily);
    zulVKCommandBuffer* AllocateCommandBuffer(bool copy);
    void RefreshAll();
    void Destroy();

    u32 Family() const { return m_family; }
    const zulArray<zulVKCommandBuffer*>& Buffers() const { return m_buffers; }

    zulVKDevice* m_pDevicePtr;
    VkCommandPool m_cCommandPool = VK_NULL_HANDLE;

private:
    zulArray<zulVKCommandBuffer*> m_buffers;
    u32 m_family = 0;
};

struct zulVKQueue
{
    u32 m_family = 0;
    VkQueue m_cQueue = VK_NULL_HANDLE;
    zulVKCommandBuffer* m_pLastSubmitted = nullptr;
    u64 m_lastSerial = 0;

    // Submits one ended command buffer with its fence; it then is SUBMITTED
    // (or already READY again when the GPU was that quick).
    void Submit(zulVKCommandBuffer* commandBuffer, zulVKSemaphore* wait = nullptr,
                zulVKSemaphore* signal = nullptr, VkPipelineStageFlags waitStages = 0);
};

class zulVKCommandBufferManager
{
public:
    zulVKCommandBufferManager(zulVKDevice* device, zulVKQueue* graphics, zulVKQueue* transfer);
    ~zulVKCommandBufferManager();
    zulVKCommandBufferManager(const zulVKCommandBufferManager&) = delete;
    zulVKCommandBufferManager& operator=(const zulVKCommandBufferManager&) = delete;

    // Waits (in one-second steps, warning each time) until the command buffer
    // completes, then reclaims it.
    void WaitForCommandBuffer(zulVKCommandBuffer* commandBuffer, f32 seconds);
    // The copy command buffer being recorded, begun on first use, from the
    // transfer pool (buffer uploads) or the graphics pool (textures).
    zulVKCommandBuffer* GetCopyCommandBuffer(bool graphics);
    void SubmitCopyCommands(bool wait);
    // Chooses and begins the next frame command buffer.
    void NextCommandBuffer();
    // The frame command buffer while it records; null otherwise.
    zulVKCommandBuffer* RecordingCommandBuffer() const
    {
        return m_pActiveCommandBuffer && m_pActiveCommandBuffer->IsRecording() ? m_pActiveCommandBuffer
                                                                               : nullptr;
    }

    zulVKCommandPool& GraphicsPool() { return m_graphicsPool; }
    zulVKCommandPool& TransferPool() { return *m_pTransferPool; }
    bool HasSeparateTransferPool() const { return m_pTransferPool != &m_graphicsPool; }

    // The most frame command buffers left in flight when a new one begins:
    // the three-copy rotation of dynamic buffers stays clear of the GPU.
    static const u32 kMaxFramesInFlight = 2;

    zulVKDevice* m_pDevice;
    zulVKCommandPool m_graphicsPool;
    zulVKCommandPool* m_pTransferPool;
    zulVKQueue* m_pGraphicsQueue;
    zulVKQueue* m_pTransferQueue;
    zulVKCommandBuffer* m_pActiveCommandBuffer = nullptr;
    zulVKCommandBuffer* m_pActiveCopyCommandBuffer = nullptr;
    u32 m_inFlight = 0;
    u64 m_submitCounter = 0;

private:
    zulVKCommandPool m_ownTransferPool;
};
