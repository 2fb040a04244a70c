// The GPU record, its logical device and queues, the format tables and the
// memory dump command.
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/bind.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/rhiQueryVK.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkMemoryStats.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"

// Turns a VkPhysicalDevice into a working logical device and tells which formats it can hold. Init
// reads the GPU's limits and format support, picks queue families, creates the VkDevice and then
// builds the fence, command buffer, allocator, deletion and staging parts on top of it; the
// destructor takes them down in a fixed order. ToVkFormat and IsFormatSupported read the format
// table, so they need Init or SetFormatTable to have run first. GetDeviceExtensions hands out
// pointers from the table below, and Init relies on that when it compares them by address.
const char* const zulVKDevice::kWantedExtensions[5] = {
    "VK_KHR_swapchain", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_maintenance1",
    "VK_GOOGLE_display_timing", "VK_EXT_debug_report"};
// The validation layer Debian ships.
const char* const zulVKDevice::kValidationLayer = "VK_LAYER_KHRONOS_validation";
// One hook serves all devices, so the device is passed along with the pool; it stays null until it
// is set from outside.
void (*zulVKDevice::s_returnDescriptorPool)(zulVKDevice*, zulVKDescriptorPool*) = nullptr;

// Makes one pass and keeps the first match for each role. With family 0 graphics+compute+transfer
// (16 queues), family 1 transfer only (2) and family 2 compute+transfer (8), it gives graphics 0,
// compute 2, transfer 1 and totalQueues 26. An empty list leaves the three roles at
// ZUL_VK_NO_FAMILY.
zulVKQueueChoice zulVKChooseQueueFamilies(const VkQueueFamilyProperties* families, u32 count)
{
    zulVKQueueChoice c;
    for (u32 i = 0; i < count; ++i)
    {
        const VkQueueFlags f = families[i].queueFlags;
        if ((f & VK_QUEUE_GRAPHICS_BIT) && c.graphics == ZUL_VK_NO_FAMILY)
            c.graphics = i;
        if ((f & VK_QUEUE_COMPUTE_BIT) && !(f & VK_QUEUE_GRAPHICS_BIT) && c.compute == ZUL_VK_NO_FAMILY)
            c.compute = i;
        if ((f & VK_QUEUE_TRANSFER_BIT) && !(f & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) &&
            c.transfer == ZUL_VK_NO_FAMILY)
            c.transfer = i;
        // Counts the queues of unchosen families too, because Init requests them all and sizes its
        // priority array from this sum.
        c.totalQueues += families[i].queueCount;
    }
    return c;
}

// The swizzle table needs no GPU data, so it is ready before Init; the format table is still
// zeroed, which reads as nothing supported.
zulVKDevice::zulVKDevice(VkPhysicalDevice physicalDevice) : m_physicalDevice(physicalDevice)
{
    FillSwizzleTable();
}

zulVKDevice::~zulVKDevice()
{
    // Init sets m_cDevice only after vkCreateDevice succeeds, so a device that was never created
    // skips the whole teardown.
    if (m_cDevice)
    {
        zulVK::DestroyMemoryStats(this);
        // The device is idle here: every staging block can go.
        m_pStaging.reset();
        zulVK::DestroyDescriptorPools(this);
        zulVK::DestroyQueryPools(this);
        // The forced flush has to come before the allocator and the VkDevice go, since an entry
        // may carry a zulVKAllocation. The pointer is null when Init stopped before making the
        // queue.
        if (m_pDeletionQueue)
            m_pDeletionQueue->Process(true);
        m_pDeletionQueue.reset();
        m_pCommandBufferManager.reset();
        m_pFenceManager.reset();
        m_pAllocator.reset();
        // Vulkan wants a device's child objects destroyed before the device itself, hence last.
        vkDestroyDevice(m_cDevice, nullptr);
        m_cDevice = VK_NULL_HANDLE;
    }
}

void zulVKDevice::SetFormatTable(const VkFormatProperties* table)
{
    // The size comes from the member array, so the caller's table must hold
    // ZUL_VK_FORMAT_RANGE_SIZE entries, indexed by VkFormat value.
    std::memcpy(m_formats, table, sizeof(m_formats));
}

void zulVKDevice::FillSwizzleTable()
{
    const VkComponentSwizzle R = VK_COMPONENT_SWIZZLE_R, G = VK_COMPONENT_SWIZZLE_G,
                             B = VK_COMPONENT_SWIZZLE_B, A = VK_COMPONENT_SWIZZLE_A,
                             I = VK_COMPONENT_SWIZZLE_IDENTITY, Z = VK_COMPONENT_SWIZZLE_ZERO,
                             O = VK_COMPONENT_SWIZZLE_ONE;
    // Gives each format a plain mapping first; the lines below then override only the formats that
    // differ.
    for (VkComponentMapping& m : m_swizzle)
        m = {R, G, B, A};
    // Identity passes alpha through: 1 from a true 24-bit format, the stored fourth byte when
    // ToVkFormat widens to RGBA8.
    m_swizzle[RPF_RGB8] = {R, G, B, I};
    // Vulkan fills components a format lacks with 0, 0, 1, so identity makes an R8 texel of 0.5
    // sample as (0.5, 0, 0, 1).
    for (zulRHIPixelFormat f : {RPF_R8, RPF_R16F, RPF_R32F, RPF_D16, RPF_D32F, RPF_D248, RPF_D32F8})
        m_swizzle[f] = {R, I, I, I};
    for (zulRHIPixelFormat f : {RPF_RG8, RPF_RG16F, RPF_RG32F})
        m_swizzle[f] = {R, G, I, I};
    m_swizzle[RPF_DXT1] = {R, G, B, O};
    // Unlike the float formats above, alpha is forced to zero here: a texel of 7 reads as (7, 0,
    // 0, 0).
    for (zulRHIPixelFormat f : {RPF_R8UINT, RPF_R16UINT, RPF_R32UINT})
        m_swizzle[f] = {R, Z, Z, Z};
}

bool zulVKDevice::IsFormatSupported(VkFormat format) const
{
    // Formats added by Vulkan extensions have values far above the 185 table entries, so they must
    // be turned away before the lookup.
    zulAssert(format >= 0 && format < ZUL_VK_FORMAT_RANGE_SIZE);
    if (format < 0 || format >= ZUL_VK_FORMAT_RANGE_SIZE)
        return false;
    // Textures are optimal-tiling images: a format offered only for buffers
    // (24-bit RGB on some drivers) cannot hold one.
    return m_formats[format].optimalTilingFeatures != 0;
}

VkFormat zulVKDevice::ToVkFormat(zulRHIPixelFormat format) const
{
    // Only the first choice is checked; the second is returned as it is, so a caller that needs
    // certainty has to test the result.
    auto either = [this](VkFormat first, VkFormat second)
    { return IsFormatSupported(first) ? first : second; };
    switch (format)
    {
        case RPF_RGB8:
            // No 24-bit image format: the texels are widened to four bytes.
            return either(VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM);
        case RPF_RGBA8:
            return either(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM);
        case RPF_R8:
            return VK_FORMAT_R8_UNORM;
        case RPF_RG8:
            return VK_FORMAT_R8G8_UNORM;
        case RPF_RGBA16F:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case RPF_R16F:
            return VK_FORMAT_R16_SFLOAT;
        case RPF_RG16F:
            return VK_FORMAT_R16G16_SFLOAT;
        case RPF_RGBA32F:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case RPF_R32F:
            return VK_FORMAT_R32_SFLOAT;
        case RPF_RG32F:
            return VK_FORMAT_R32G32_SFLOAT;
        case RPF_D16:
            return VK_FORMAT_D16_UNORM;
        case RPF_D32F:
            return VK_FORMAT_D32_SFLOAT;
        case RPF_D248:
            // On a GPU without optimal-tiling D24S8 this gives the 32-bit float depth format with
            // stencil; RPF_D32F8 below tries the same pair in reverse.
            return either(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT);
        case RPF_D32F8:
            return either(VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT);
        case RPF_DXT1:
            // Compressed formats have no substitute here, so VK_FORMAT_UNDEFINED tells the caller
            // the GPU cannot hold one.
            return either(VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_UNDEFINED);
        case RPF_DXT3:
            return either(VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_UNDEFINED);
        case RPF_DXT5:
            return either(VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_UNDEFINED);
        case RPF_R8UINT:
            return VK_FORMAT_R8_UINT;
        case RPF_R16UINT:
            return VK_FORMAT_R16_UINT;
        case RPF_R32UINT:
            return VK_FORMAT_R32_UINT;
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

void zulVKDevice::GetDeviceExtensions(zulArray<const char*>& out, bool print)
{
    std::vector<VkExtensionProperties> props;
    VkResult r;
    // The list can grow between the count call and the fill call; VK_INCOMPLETE signals that, and
    // the pair is run again.
    do
    {
        u32 count = 0;
        r = vkEnumerateDeviceExtensionProperties(m_physicalDevice, nullptr, &count, nullptr);
        if (r != VK_SUCCESS)
            break;
        props.resize(count);
        r = vkEnumerateDeviceExtensionProperties(m_physicalDevice, nullptr, &count, props.data());
        // The fill call may return fewer entries than were counted, so the spare ones are dropped.
        props.resize(count);
    } while (r == VK_INCOMPLETE);
    for (const VkExtensionProperties& p : props)
    {
        if (print)
            zulPlatform::cApp->DPrintf("zulVKDevice::GetDeviceExtensions: Found device extension %s\n",
                                       p.extensionName);
        for (const char* wanted : kWantedExtensions)
            if (std::strcmp(wanted, p.extensionName) == 0)
            {
                // Adds the table's pointer, not p.extensionName, which dies with props when this
                // method returns.
                out.Add(wanted);
                break;
            }
    }
}

void zulVKDevice::GetDeviceLayers(zulArray<const char*>& out)
{
    // With debugging off the list stays empty and the device is created without layers.
    if (!vk_enableDebugging.GetBool())
        return;
    u32 count = 0;
    VkResult r = vkEnumerateDeviceLayerProperties(m_physicalDevice, &count, nullptr);
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL("Error", r);
    std::vector<VkLayerProperties> layers(count);
    r = vkEnumerateDeviceLayerProperties(m_physicalDevice, &count, layers.data());
    // VK_INCOMPLETE is accepted here without a retry: the layers that were written are still
    // searched.
    if (r != VK_SUCCESS && r != VK_INCOMPLETE)
        ZUL_VK_FATAL("Error", r);
    layers.resize(count);
    for (const VkLayerProperties& l : layers)
    {
        zulPlatform::cApp->DPrintf("zulVKDevice::GetDeviceLayers: Found device layer %s\n", l.layerName);
        if (std::strcmp(l.layerName, kValidationLayer) == 0)
            out.Add(kValidationLayer);
    }
}

void zulVKDevice::Init()
{
    zulAssert(m_cDevice == VK_NULL_HANDLE);
    vkGetPhysicalDeviceProperties(m_physicalDevice, &m_properties);
    vkGetPhysicalDeviceFeatures(m_physicalDevice, &m_features);
    vkGetPhysicalDeviceMemoryProperties(m_physicalDevice, &m_memoryProperties);

    for (int f = 0; f < ZUL_VK_FORMAT_RANGE_SIZE; ++f)
    {
        m_formats[f] = {};
        // The loop index doubles as the VkFormat value, which is what lets lookups index the table
        // directly.
        vkGetPhysicalDeviceFormatProperties(m_physicalDevice, (VkFormat)f, &m_formats[f]);
    }
    FillSwizzleTable();

    u32 familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(m_physicalDevice, &familyCount, nullptr);
    m_queueFamilies.assign(familyCount, VkQueueFamilyProperties{});
    vkGetPhysicalDeviceQueueFamilyProperties(m_physicalDevice, &familyCount, m_queueFamilies.data());
    m_queueFamilies.resize(familyCount);

    const zulVKQueueChoice choice = zulVKChooseQueueFamilies(m_queueFamilies.data(), familyCount);
    if (choice.graphics == ZUL_VK_NO_FAMILY)
        throw zulException("zulVKDevice::Init: the GPU has no graphics queue family\n");

    // Every queue of every family, all at priority 1.
    std::vector<float> priorities(choice.totalQueues, 1.0f);
    // Each entry points into priorities, which must outlive vkCreateDevice and not be resized.
    // With families of 16, 2 and 8 queues the slices start at 0, 16 and 18.
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    u32 next = 0;
    for (u32 i = 0; i < familyCount; ++i)
    {
        VkDeviceQueueCreateInfo q = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        q.queueFamilyIndex = i;
        q.queueCount = m_queueFamilies[i].queueCount;
        q.pQueuePriorities = priorities.data() + next;
        next += q.queueCount;
        // Vulkan does not allow a queue request with a count of zero.
        if (q.queueCount)
            queueInfos.push_back(q);
    }

    zulArray<const char*> extensions, layers;
    GetDeviceExtensions(extensions, true);
    GetDeviceLayers(layers);
    // The debug-report extension belongs to the instance: a device never
    // offers it, but keep it off the device's list should one claim to.
    for (u32 i = 0; i < extensions.Length(); ++i)
        if (extensions[i] == kWantedExtensions[4])
            extensions.Remove(i--);

    VkDeviceCreateInfo info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = (u32)queueInfos.size();
    info.pQueueCreateInfos = queueInfos.data();
    info.enabledLayerCount = layers.Length();
    info.ppEnabledLayerNames = layers.Data();
    info.enabledExtensionCount = extensions.Length();
    info.ppEnabledExtensionNames = extensions.Data();
    // Passing back the queried set enables each feature the GPU reports.
    info.pEnabledFeatures = &m_features;
    VkDevice device = VK_NULL_HANDLE;
    const VkResult r = vkCreateDevice(m_physicalDevice, &info, nullptr, &device);
    if (r != VK_SUCCESS)
        ZUL_VK_THROW(r);
    m_cDevice = device;

    // Takes queue 0 of the family, though all of its queues were requested.
    auto makeQueue = [this](u32 family)
    {
        std::unique_ptr<zulVKQueue> q(new zulVKQueue);
        q->m_family = family;
        vkGetDeviceQueue(m_cDevice, family, 0, &q->m_cQueue);
        return q;
    };
    m_pGraphicsQueue = makeQueue(choice.graphics);
    // Without a dedicated family this wraps the graphics family's queue 0 again, so separate
    // zulVKQueue objects can share one VkQueue.
    m_pComputeQueue = makeQueue(choice.compute != ZUL_VK_NO_FAMILY ? choice.compute : choice.graphics);
    m_pTransferQueue = makeQueue(choice.transfer != ZUL_VK_NO_FAMILY ? choice.transfer : choice.graphics);

    // The queues must exist by now, as the command buffer manager is given raw pointers to them.
    m_pFenceManager.reset(new zulVKFenceManager(this));
    m_pCommandBufferManager.reset(
        new zulVKCommandBufferManager(this, m_pGraphicsQueue.get(), m_pTransferQueue.get()));
    // One empty submission first, then the first frame's command buffer.
    zulVKCommandBuffer* first = m_pCommandBufferManager->GraphicsPool().AllocateCommandBuffer(false);
    first->Begin();
    first->End();
    m_pGraphicsQueue->Submit(first);
    m_pCommandBufferManager->NextCommandBuffer();

    m_pAllocator.reset(new zulVKAllocator(m_physicalDevice, m_cDevice));
    m_pDeletionQueue.reset(new zulVKDeletionQueue(this));
    m_pStaging.reset(new zulVKStagingBuffer(this));
}

namespace
{
void Cmd_DumpVKMemory()
{
    // Looked up on each call, so the command does nothing while there is no context, chosen device
    // or allocator. An existing dump file is overwritten.
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    zulVKDevice* device = ctx ? ctx->ChosenDevice() : nullptr;
    if (!device || !device->Allocator())
        return;
    const std::string text = device->Allocator()->BuildStatsString(false);
    if (FILE* f = std::fopen("vulkan_memory.txt", "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
} // namespace

void zulBind::DeviceVK()
{
    Cmd_Register({{"dumpvkmemory", Cmd_DumpVKMemory}});
}
