// The command objects the Vulkan benchmarks' minimal programs record with,
// made on the engine's chosen device: a pool on the graphics queue's family
// whose buffers reset one by one, one primary command buffer from it, and an
// unsignalled fence for the submit's wait. The caller destroys the pool and
// the fence.
//
// Usage: zulbench::MakeMinimalCommands(device, pool, cb, fence);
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
} // namespace zulbench
