// The Vulkan entry points the back end calls, as X-macro lists: every one is
// a global function pointer of the same name (vkFunctions.h), filled at run
// time from the loader. Included only by vkFunctions.h and vkFunctions.cpp.
//
// Global commands, fetched with a null instance; the first one missing fails.
#define ZUL_VK_GLOBAL_FUNCTIONS(X)                                                                           \
    X(vkCreateInstance)                                                                                      \
    X(vkEnumerateInstanceExtensionProperties)                                                                \
    X(vkEnumerateInstanceLayerProperties)

// Required instance commands in the order the Vulkan 1.0 header declares them,
// then surface and swap chain, then vkGetDeviceProcAddr.
#define ZUL_VK_REQUIRED_FUNCTIONS(X)                                                                         \
    X(vkDestroyInstance)                                                                                     \
    X(vkEnumeratePhysicalDevices)                                                                            \
    X(vkGetPhysicalDeviceFeatures)                                                                           \
    X(vkGetPhysicalDeviceFormatProperties)                                                                   \
    X(vkGetPhysicalDeviceImageFormatProperties)                                                              \
    X(vkGetPhysicalDeviceProperties)                                                                         \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                              \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                   \
    X(vkCreateDevice)                                                                                        \
    X(vkDestroyDevice)                                                                                       \
    X(vkEnumerateDeviceExtensionProperties)                                                                  \
    X(vkEnumerateDeviceLayerProperties)                                                                      \
    X(vkGetDeviceQueue)                                                                                      \
    X(vkQueueSubmit)                                                                                         \
    X(vkQueueWaitIdle)                                                                                       \
    X(vkDeviceWaitIdle)                                                                                      \
    X(vkAllocateMemory)                                                                                      \
    X(vkFreeMemory)                                                                                          \
    X(vkMapMemory)                                                                                           \
    X(vkUnmapMemory)                                                                                         \
    X(vkFlushMappedMemoryRanges)                                                                             \
    X(vkInvalidateMappedMemoryRanges)                                                                        \
    X(vkGetDeviceMemoryCommitment)                                                                           \
    X(vkBindBufferMemory)                                                                                    \
    X(vkBindImageMemory)                                                                                     \
    X(vkGetBufferMemoryRequirements)                                                                         \
    X(vkGetImageMemoryRequirements)                                                                          \
    X(vkGetImageSparseMemoryRequirements)                                                                    \
    X(vkGetPhysicalDeviceSparseImageFormatProperties)                                                        \
    X(vkQueueBindSparse)                                                                                     \
    X(vkCreateFence)                                                                                         \
    X(vkDestroyFence)                                                                                        \
    X(vkResetFences)                                                                                         \
    X(vkGetFenceStatus)                                                                                      \
    X(vkWaitForFences)                                                                                       \
    X(vkCreateSemaphore)                                                                                     \
    X(vkDestroySemaphore)                                                                                    \
    X(vkCreateEvent)                                                                                         \
    X(vkDestroyEvent)                                                                                        \
    X(vkGetEventStatus)                                                                                      \
    X(vkSetEvent)                                                                                            \
    X(vkResetEvent)                                                                                          \
    X(vkCreateQueryPool)                                                                                     \
    X(vkDestroyQueryPool)                                                                                    \
    X(vkGetQueryPoolResults)                                                                                 \
    X(vkCreateBuffer)                                                                                        \
    X(vkDestroyBuffer)                                                                                       \
    X(vkCreateBufferView)                                                                                    \
    X(vkDestroyBufferView)                                                                                   \
    X(vkCreateImage)                                                                                         \
    X(vkDestroyImage)                                                                                        \
    X(vkGetImageSubresourceLayout)                                                                           \
    X(vkCreateImageView)                                                                                     \
    X(vkDestroyImageView)                                                                                    \
    X(vkCreateShaderModule)                                                                                  \
    X(vkDestroyShaderModule)                                                                                 \
    X(vkCreatePipelineCache)                                                                                 \
    X(vkDestroyPipelineCache)                                                                                \
    X(vkGetPipelineCacheData)                                                                                \
    X(vkMergePipelineCaches)                                                                                 \
    X(vkCreateGraphicsPipelines)                                                                             \
    X(vkCreateComputePipelines)                                                                              \
    X(vkDestroyPipeline)                                                                                     \
    X(vkCreatePipelineLayout)                                                                                \
    X(vkDestroyPipelineLayout)                                                                               \
    X(vkCreateSampler)                                                                                       \
    X(vkDestroySampler)                                                                                      \
    X(vkCreateDescriptorSetLayout)                                                                           \
    X(vkDestroyDescriptorSetLayout)                                                                          \
    X(vkCreateDescriptorPool)                                                                                \
    X(vkDestroyDescriptorPool)                                                                               \
    X(vkResetDescriptorPool)                                                                                 \
    X(vkAllocateDescriptorSets)                                                                              \
    X(vkFreeDescriptorSets)                                                                                  \
    X(vkUpdateDescriptorSets)                                                                                \
    X(vkCreateFramebuffer)                                                                                   \
    X(vkDestroyFramebuffer)                                                                                  \
    X(vkCreateRenderPass)                                                                                    \
    X(vkDestroyRenderPass)                                                                                   \
    X(vkGetRenderAreaGranularity)                                                                            \
    X(vkCreateCommandPool)                                                                                   \
    X(vkDestroyCommandPool)                                                                                  \
    X(vkResetCommandPool)                                                                                    \
    X(vkAllocateCommandBuffers)                                                                              \
    X(vkFreeCommandBuffers)                                                                                  \
    X(vkBeginCommandBuffer)                                                                                  \
    X(vkEndCommandBuffer)                                                                                    \
    X(vkResetCommandBuffer)                                                                                  \
    X(vkCmdBindPipeline)                                                                                     \
    X(vkCmdSetViewport)                                                                                      \
    X(vkCmdSetScissor)                                                                                       \
    X(vkCmdSetLineWidth)                                                                                     \
    X(vkCmdSetDepthBias)                                                                                     \
    X(vkCmdSetBlendConstants)                                                                                \
    X(vkCmdSetDepthBounds)                                                                                   \
    X(vkCmdSetStencilCompareMask)                                                                            \
    X(vkCmdSetStencilWriteMask)                                                                              \
    X(vkCmdSetStencilReference)                                                                              \
    X(vkCmdBindDescriptorSets)                                                                               \
    X(vkCmdBindIndexBuffer)                                                                                  \
    X(vkCmdBindVertexBuffers)                                                                                \
    X(vkCmdDraw)                                                                                             \
    X(vkCmdDrawIndexed)                                                                                      \
    X(vkCmdDrawIndirect)                                                                                     \
    X(vkCmdDrawIndexedIndirect)                                                                              \
    X(vkCmdDispatch)                                                                                         \
    X(vkCmdDispatchIndirect)                                                                                 \
    X(vkCmdCopyBuffer)                                                                                       \
    X(vkCmdCopyImage)                                                                                        \
    X(vkCmdBlitImage)                                                                                        \
    X(vkCmdCopyBufferToImage)                                                                                \
    X(vkCmdCopyImageToBuffer)                                                                                \
    X(vkCmdUpdateBuffer)                                                                                     \
    X(vkCmdFillBuffer)                                                                                       \
    X(vkCmdClearColorImage)                                                                                  \
    X(vkCmdClearDepthStencilImage)                                                                           \
    X(vkCmdClearAttachments)                                                                                 \
    X(vkCmdResolveImage)                                                                                     \
    X(vkCmdSetEvent)                                                                                         \
    X(vkCmdResetEvent)                                                                                       \
    X(vkCmdWaitEvents)                                                                                       \
    X(vkCmdPipelineBarrier)                                                                                  \
    X(vkCmdBeginQuery)                                                                                       \
    X(vkCmdEndQuery)                                                                                         \
    X(vkCmdResetQueryPool)                                                                                   \
    X(vkCmdWriteTimestamp)                                                                                   \
    X(vkCmdCopyQueryPoolResults)                                                                             \
    X(vkCmdPushConstants)                                                                                    \
    X(vkCmdBeginRenderPass)                                                                                  \
    X(vkCmdNextSubpass)                                                                                      \
    X(vkCmdEndRenderPass)                                                                                    \
    X(vkCmdExecuteCommands)                                                                                  \
    X(vkDestroySurfaceKHR)                                                                                   \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                             \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)                                                             \
    X(vkCreateSwapchainKHR)                                                                                  \
    X(vkDestroySwapchainKHR)                                                                                 \
    X(vkGetSwapchainImagesKHR)                                                                               \
    X(vkAcquireNextImageKHR)                                                                                 \
    X(vkQueuePresentKHR)                                                                                     \
    X(vkGetDeviceProcAddr)

// Optional instance commands: a missing one costs a warning.
#define ZUL_VK_OPTIONAL_FUNCTIONS(X)                                                                         \
    X(vkCreateWin32SurfaceKHR)                                                                               \
    X(vkGetPhysicalDeviceProperties2KHR)                                                                     \
    X(vkGetImageMemoryRequirements2KHR)                                                                      \
    X(vkCmdWriteBufferMarkerAMD)                                                                             \
    X(vkGetBufferMemoryRequirements2KHR)

// Extension commands fetched by the context; each missing one costs a warning.
#define ZUL_VK_EXTENSION_FUNCTIONS(X)                                                                        \
    X(vkGetPhysicalDeviceDisplayPropertiesKHR)                                                               \
    X(vkGetPhysicalDeviceDisplayPlanePropertiesKHR)                                                          \
    X(vkGetDisplayPlaneSupportedDisplaysKHR)                                                                 \
    X(vkGetDisplayModePropertiesKHR)                                                                         \
    X(vkCreateDisplayModeKHR)                                                                                \
    X(vkGetDisplayPlaneCapabilitiesKHR)                                                                      \
    X(vkCreateDisplayPlaneSurfaceKHR)                                                                        \
    X(vkCreateSharedSwapchainsKHR)                                                                           \
    X(vkCreateDebugReportCallbackEXT)                                                                        \
    X(vkDestroyDebugReportCallbackEXT)                                                                       \
    X(vkDebugReportMessageEXT)
