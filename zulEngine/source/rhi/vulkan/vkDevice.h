// One physical GPU and, once initialised, its logical device: what the GPU
// offers (properties, features, memory, format support, queue families), the
// chosen queues, the memory allocator and the per-device parts of the back
// end (command buffers, fences, deletion queue). The context makes one per
// GPU and initialises the first; the rest of the back end reaches it as
// zulRHIContextVK's chosen device.
#pragma once
#include <memory>
#include <vector>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKAllocator;
class zulVKCommandBufferManager;
class zulVKFenceManager;
class zulVKDeletionQueue;
class zulVKDescriptorPool;
class zulVKStagingBuffer;
struct zulVKQueue;

// Vulkan 1.0's formats, VK_FORMAT_UNDEFINED to VK_FORMAT_ASTC_12x12_SRGB_BLOCK.
constexpr int ZUL_VK_FORMAT_RANGE_SIZE = 185;
constexpr u32 ZUL_VK_NO_FAMILY = 0xFFFFFFFFu;

// The queue families a GPU's family list gives the three roles: the first
// graphics family; the first compute family without graphics; the first
// transfer family with neither. ZUL_VK_NO_FAMILY where none fits.
struct zulVKQueueChoice
{
    u32 graphics = ZUL_VK_NO_FAMILY;
    u32 compute = ZUL_VK_NO_FAMILY;
    u32 transfer = ZUL_VK_NO_FAMILY;
    u32 totalQueues = 0;
};
zulVKQueueChoice zulVKChooseQueueFamilies(const VkQueueFamilyProperties* families, u32 count);

class zulVKDevice
{
public:
    explicit zulVKDevice(VkPhysicalDevice physicalDevice);
    ~zulVKDevice();
    zulVKDevice(const zulVKDevice&) = delete;
    zulVKDevice& operator=(const zulVKDevice&) = delete;

    // Creates the logical device and the components; throws zulException
    // (next back end) when the device cannot be made or has no graphics family.
    void Init();
    // Appends the wanted extensions the GPU offers, as the program's pointers.
    void GetDeviceExtensions(zulArray<const char*>& out, bool print);
    void GetDeviceLayers(zulArray<const char*>& out);

    VkFormat ToVkFormat(zulRHIPixelFormat format) const;
    // Whether the format can be used for sampled images (optimal tiling).
    bool IsFormatSupported(VkFormat format) const;
    const VkFormatProperties& FormatProperties(VkFormat format) const
    {
        return m_formats[(format >= 0 && format < ZUL_VK_FORMAT_RANGE_SIZE) ? format : 0];
    }
    const VkComponentMapping& Swizzle(zulRHIPixelFormat format) const { return m_swizzle[format]; }

    // Fills the format and swizzle tables (from the GPU, or given, for tests).
    void SetFormatTable(const VkFormatProperties* table);
    void FillSwizzleTable();

    VkDevice Handle() const { return m_cDevice; }
    VkPhysicalDevice Physical() const { return m_physicalDevice; }
    const VkPhysicalDeviceProperties& Properties() const { return m_properties; }
    zulVKQueue* GraphicsQueue() { return m_pGraphicsQueue.get(); }
    zulVKQueue* ComputeQueue() { return m_pComputeQueue.get(); }
    zulVKQueue* TransferQueue() { return m_pTransferQueue.get(); }
    zulVKQueue* PresentQueue() { return m_pPresentQueue; }
    void SetPresentQueue(zulVKQueue* queue) { m_pPresentQueue = queue; }
    zulVKCommandBufferManager* CommandBuffers() { return m_pCommandBufferManager.get(); }
    zulVKFenceManager* Fences() { return m_pFenceManager.get(); }
    zulVKDeletionQueue* DeletionQueue() { return m_pDeletionQueue.get(); }
    zulVKAllocator* Allocator() { return m_pAllocator.get(); }
    zulVKStagingBuffer* Staging() { return m_pStaging.get(); }

    // Hands a descriptor pool back when a command buffer is reclaimed; set by
    // the descriptor code.
    static void (*s_returnDescriptorPool)(zulVKDevice* device, zulVKDescriptorPool* pool);

    static const char* const kWantedExtensions[5];
    static const char* const kValidationLayer;

    VkDevice m_cDevice = VK_NULL_HANDLE;
    VkPhysicalDevice m_physicalDevice;
    VkPhysicalDeviceProperties m_properties = {};
    VkPhysicalDeviceMemoryProperties m_memoryProperties = {};
    VkPhysicalDeviceFeatures m_features = {};
    std::vector<VkQueueFamilyProperties> m_queueFamilies;

private:
    std::unique_ptr<zulVKQueue> m_pGraphicsQueue;
    std::unique_ptr<zulVKQueue> m_pComputeQueue;
    std::unique_ptr<zulVKQueue> m_pTransferQueue;
    zulVKQueue* m_pPresentQueue = nullptr;
    std::unique_ptr<zulVKFenceManager> m_pFenceManager;
    std::unique_ptr<zulVKCommandBufferManager> m_pCommandBufferManager;
    std::unique_ptr<zulVKDeletionQueue> m_pDeletionQueue;
    std::unique_ptr<zulVKAllocator> m_pAllocator;
    std::unique_ptr<zulVKStagingBuffer> m_pStaging;
    VkFormatProperties m_formats[ZUL_VK_FORMAT_RANGE_SIZE] = {};
    VkComponentMapping m_swizzle[RPF_COUNT] = {};
};
