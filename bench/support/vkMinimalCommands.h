// The command objects the Vulkan benchmarks' minimal programs record with,
// made on the engine's chosen device: a pool on the graphics queue's family
// whose buffers reset one by one, one primary command buffer from it, and an
// unsignalled fence for the submit's wait. The caller destroys the pool and
// the fence.
//
// Usage: zulbench::MakeMinimalCommands(device, pool, cb, fence);
//        ... record into cb ...
//        zulbench::SubmitAndWait(device, queue, cb, fence);
#pragma once
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"

namespace zulbench
{
inline void MakeMinimalCommands(zulVKDevice* d, VkCommandPool& pool, VkCommandBuffer& cb, VkFence& fence)
{
    VkCommandPoolCreateInfo pi = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = d->GraphicsQueue()->m_family;
    vkCreateCommandPool(d->Handle(), &pi, nullptr, &pool);
    VkCommandBufferAllocateInfo ci = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ci.commandPool = pool;
    ci.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ci.commandBufferCount = 1;
    vkAllocateCommandBuffers(d->Handle(), &ci, &cb);
    VkFenceCreateInfo fi = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(d->Handle(), &fi, nullptr, &fence);
}

// Runs the recorded buffer to completion and makes it and the fence ready
// for the next recording.
inline void SubmitAndWait(VkDevice device, VkQueue queue, VkCommandBuffer cb, VkFence fence)
{
    VkSubmitInfo si = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    vkQueueSubmit(queue, 1, &si, fence);
    vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    vkResetFences(device, 1, &fence);
    vkResetCommandBuffer(cb, 0);
}
} // namespace zulbench
