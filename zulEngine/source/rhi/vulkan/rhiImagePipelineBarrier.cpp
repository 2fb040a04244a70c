// The layout tables and the image barrier.
#include "zulEngine/source/rhi/vulkan/rhiImagePipelineBarrier.h"

#include "zulEngine/source/common/zassert.h"

// Translates image layouts into the access masks and pipeline stages of a barrier.
// ImagePipelineBarrier consults both tables twice, with the old layout for what must finish and
// the new one for what has to wait. The tables cover the same layouts, so a layout added to one
// belongs in the other too. Nothing is stored here: commands go into the caller's command buffer
// and take effect when it executes.
VkAccessFlags zulVK::LayoutAccessMask(VkImageLayout layout)
{
    switch (layout)
    {
        // Contents in this layout may be discarded, so there is no earlier write to make
        // available; 0 is a proper answer here, unlike in the default case.
        case VK_IMAGE_LAYOUT_UNDEFINED:
            return 0;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            return VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
            return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            return VK_ACCESS_SHADER_READ_BIT;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
            return VK_ACCESS_TRANSFER_READ_BIT;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            return VK_ACCESS_TRANSFER_WRITE_BIT;
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
            return VK_ACCESS_MEMORY_READ_BIT;
        default:
            zulAssert(0);
            return 0;
    }
}

VkPipelineStageFlags zulVK::LayoutStageMask(VkImageLayout layout)
{
    switch (layout)
    {
        case VK_IMAGE_LAYOUT_UNDEFINED:
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
            return VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            return VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
            // Depth and stencil may be read and written in either test stage, so a barrier has to
            // cover both: leaving must wait for late writes, entering must hold back early tests.
            return VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            return VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            return VK_PIPELINE_STAGE_TRANSFER_BIT;
        default:
            zulAssert(0);
            return 0;
    }
}

void zulVK::ImagePipelineBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout,
                                 VkImageLayout newLayout, const VkImageSubresourceRange& range)
{
    // From UNDEFINED to TRANSFER_DST_OPTIMAL this gives source access 0 at top of pipe and
    // destination access TRANSFER_WRITE at the transfer stage, so the barrier waits for no earlier
    // work.
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = LayoutAccessMask(oldLayout);
    barrier.dstAccessMask = LayoutAccessMask(newLayout);
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both are set explicitly because 0 would name a real queue family; IGNORED means no change of
    // ownership.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    VkPipelineStageFlags src = LayoutStageMask(oldLayout);
    VkPipelineStageFlags dst = LayoutStageMask(newLayout);
    // A stage mask of 0 is invalid: an unknown layout waits for everything.
    if (!src)
        src = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    if (!dst)
        dst = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    vkCmdPipelineBarrier(commandBuffer, src, dst, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

void zulVK::CopyImageToHostBuffer(VkCommandBuffer commandBuffer, VkImage image, VkBuffer buffer,
                                  const VkBufferImageCopy& region)
{
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    // The barrier makes the copied bytes visible to the host but does not make the host wait. The
    // caller may read only after the command buffer has finished executing.
    VkBufferMemoryBarrier barrier = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    // With the offset left at 0 this covers the whole buffer, wherever the region places its data.
    barrier.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                         nullptr, 1, &barrier, 0, nullptr);
}
