// Image layout transitions: the access mask and pipeline stage that belong
// to each image layout the back end uses, and one routine that records the
// barrier between two of them. Every layout change of the back end goes
// through it. Read-backs copy an image out for the host with
// CopyImageToHostBuffer.
//
// Usage: zulVK::ImagePipelineBarrier(cb, image, VK_IMAGE_LAYOUT_UNDEFINED,
//                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range);
#pragma once
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

namespace zulVK
{
// Access and stage of a layout; any layout outside the back end's table
// asserts and gives no access and no stage.
VkAccessFlags LayoutAccessMask(VkImageLayout layout);
VkPipelineStageFlags LayoutStageMask(VkImageLayout layout);
void ImagePipelineBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout,
                          VkImageLayout newLayout, const VkImageSubresourceRange& range);
// Copies the region of the image (in VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
// into the buffer, and makes the copy visible to the host's reads.
void CopyImageToHostBuffer(VkCommandBuffer commandBuffer, VkImage image, VkBuffer buffer,
                           const VkBufferImageCopy& region);
} // namespace zulVK
