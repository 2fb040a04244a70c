// The swap chain: construction, acquire, present and teardown.
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

#include <SDL.h>

#include <vector>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"

namespace
{
bool Contains(const VkPresentModeKHR* modes, u32 count, VkPresentModeKHR mode)
{
    for (u32 i = 0; i < count; ++i)
        if (modes[i] == mode)
            return true;
    return false;
}

// v_vsync clamped to 0 or 1; the cvar takes the clamped value.
int ReadVSync()
{
    zulCvar* cvar = Cvar_Find("v_vsync");
    // Without the cvar vsync counts as on, which leads to FIFO.
    if (!cvar)
        return 1;
    int value = cvar->GetInt();
    // For example -3 becomes 0 and 5 becomes 1. A value already in range is not written back.
    if (value < 0 || value > 1)
    {
        value = value < 0 ? 0 : 1;
        cvar->Set(zul::FormatTemp("%i", value));
    }
    return value;
}

// The window's size in pixels; 0 x 0 without a window.
void WindowSize(int& w, int& h)
{
    w = h = 0;
    if (SDL_Window* window = zulPlatform::cApp->GetWindow())
        SDL_GetWindowSize(window, &w, &h);
}
} // namespace

// FIFO is the one mode Vulkan requires of each surface that can present, so it is returned without
// a look at the list, both for vsync and as the last resort. Without vsync mailbox is preferred,
// as it does not tear, then immediate: with FIFO and IMMEDIATE listed and vsync 0 the answer is
// IMMEDIATE.
VkPresentModeKHR zulVKChoosePresentMode(int vsync, const VkPresentModeKHR* modes, u32 count)
{
    if (vsync)
        return VK_PRESENT_MODE_FIFO_KHR;
    if (Contains(modes, count, VK_PRESENT_MODE_MAILBOX_KHR))
        return VK_PRESENT_MODE_MAILBOX_KHR;
    if (Contains(modes, count, VK_PRESENT_MODE_IMMEDIATE_KHR))
        return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// A maxImageCount of 0 means the surface sets no upper limit, so it must not be used for clamping.
// A minimum of 2 gives 3 with a maximum of 0 or 3, but 2 with a maximum of 2.
u32 zulVKChooseImageCount(const VkSurfaceCapabilitiesKHR& caps)
{
    u32 count = caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && count > caps.maxImageCount)
        count = caps.maxImageCount;
    return count;
}

// 0xFFFFFFFF in currentExtent is Vulkan's sign that the swap chain decides the size, and only then
// is the window's size taken. A surface that reports 1280 x 720 gets just that, whatever the
// window says.
VkExtent2D zulVKChooseExtent(const VkSurfaceCapabilitiesKHR& caps, u32 windowWidth, u32 windowHeight)
{
    VkExtent2D e = caps.currentExtent;
    if (e.width == 0xFFFFFFFFu)
        e.width = windowWidth;
    if (e.height == 0xFFFFFFFFu)
        e.height = windowHeight;
    return e;
}

zulVKSwapChain::zulVKSwapChain(zulVKDevice* device, VkInstance instance)
    : m_pDevice(device), m_cInstance(instance)
{
    // A constructor that throws runs no destructor: the surface and whatever
    // else was made before the failure are released here.
    try
    {
        Create();
    }
    catch (...)
    {
        Destroy();
        throw;
    }
}

void zulVKSwapChain::Create()
{
    zulAssert(zulPlatform::cThread->IsInMainThread());
    zulVKDevice* device = m_pDevice;
    const VkInstance instance = m_cInstance;
    zulPlatformApp* app = zulPlatform::cApp;
    app->Printf("zulVKSwapChain::zulVKSwapChain: Creating surface...\n");
    // The result needs no test here, since the platform throws when the surface cannot be made.
    zulVK::Platform()->CreateSurface(m_cSurface, instance);
    const VkPhysicalDevice gpu = device->Physical();

    // This variable serves each of the enumerations below: a first call with a null array asks for
    // the number, a second fills the array and may lower the number. That is why later loops and
    // calls go by count and not by the vector's size.
    u32 count = 0;
    ZUL_VK_CHECK_THROW(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, m_cSurface, &count, nullptr));
    std::vector<VkSurfaceFormatKHR> formats(count);
    ZUL_VK_CHECK_THROW(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, m_cSurface, &count, formats.data()));
    const VkSurfaceFormatKHR* chosen = nullptr;
    // The first entry with the wanted format wins, and its colour space is used with it, because
    // Vulkan supports formats and colour spaces only in the listed pairs. There is no fallback
    // format: m_format is fixed to the same constant.
    for (u32 i = 0; i < count && !chosen; ++i)
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM)
            chosen = &formats[i];
    if (!chosen)
    {
        throw zulException(zul::FormatTemp(
            "zulVKSwapChain::zulVKSwapChain: pixel format '%d' is not supported by this swap chain\n",
            (int)VK_FORMAT_B8G8R8A8_UNORM));
    }
    const VkColorSpaceKHR colorSpace = chosen->colorSpace;

    // Support for presenting can only be asked about with a surface at hand, so the present queue
    // is settled here and not before. A device that already has one skips the test.
    if (!device->PresentQueue())
    {
        VkBool32 supported = VK_FALSE;
        const u32 family = device->GraphicsQueue()->m_family;
        const VkResult r = vkGetPhysicalDeviceSurfaceSupportKHR(gpu, family, m_cSurface, &supported);
        if (r != VK_SUCCESS)
            ZUL_VK_FATAL("Error", r);
        if (!supported)
        {
            throw zulException(
                "zulVKDevice::ChoosePresentQueue: Graphics queue does not support swapchain presentation\n");
        }
        app->DPrintf("zulVKDevice::CheckIfQueueSupportsPresent: Queue (%i) supports present\n", (int)family);
        device->SetPresentQueue(device->GraphicsQueue());
    }

    ZUL_VK_CHECK_THROW(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, m_cSurface, &count, nullptr));
    std::vector<VkPresentModeKHR> modes(count);
    ZUL_VK_CHECK_THROW(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, m_cSurface, &count, modes.data()));
    m_presentMode = zulVKChoosePresentMode(ReadVSync(), modes.data(), count);

    VkSurfaceCapabilitiesKHR caps = {};
    ZUL_VK_CHECK_THROW(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, m_cSurface, &caps));
    int windowW = 0, windowH = 0;
    WindowSize(windowW, windowH);
    // Vulkan does not allow a swap chain with a zero extent, which is what a minimised window
    // reports on Windows. The object is then complete but not valid: it keeps its surface, and
    // AcquireNextImage returns out of date before it touches the empty arrays. Destroy has to skip
    // the null semaphore added here.
    if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0)
    {
        app->Printf(
            "zulVKSwapChain::zulVKSwapChain: Extents are invalid, no swap chain will be created...\n");
        m_acquireSemaphores.Add(nullptr);
        m_width = (u32)windowW;
        m_height = (u32)windowH;
        return;
    }
    const u32 imageCount = zulVKChooseImageCount(caps);
    const VkExtent2D extent = zulVKChooseExtent(caps, (u32)windowW, (u32)windowH);
    // The identity transform lets frames be drawn unrotated. Where the surface lacks it, its
    // current transform is passed instead.
    const VkSurfaceTransformFlagBitsKHR transform =
        (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
            : caps.currentTransform;
    const VkCompositeAlphaFlagBitsKHR alpha =
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Copying from the images is an optional extra: the usage bit and the flag behind CanBlitFrom
    // are set together, so the flag tells callers whether the images were made with it.
    VkFormatProperties fp = {};
    vkGetPhysicalDeviceFormatProperties(gpu, m_format, &fp);
    if (fp.optimalTilingFeatures & (VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT))
    {
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        m_bBlitSource = true;
    }

    app->Printf("zulVKSwapChain::zulVKSwapChain: Creating swapchain...\n");
    VkSwapchainCreateInfoKHR info = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = m_cSurface;
    info.minImageCount = imageCount;
    info.imageFormat = m_format;
    info.imageColorSpace = colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = transform;
    info.compositeAlpha = alpha;
    info.presentMode = m_presentMode;
    info.clipped = VK_TRUE;
    const VkDevice dev = device->Handle();
    // The handle goes straight into the member, so that Destroy finds it if a later step throws.
    ZUL_VK_CHECK_THROW(vkCreateSwapchainKHR(dev, &info, nullptr, &m_cSwapChain));
    m_width = extent.width;
    m_height = extent.height;

    // The driver may make more images than the minimum asked for, so the number is read back and
    // sizes all that follows: asking for 3 and getting 4 makes 4 slots.
    ZUL_VK_CHECK_THROW(vkGetSwapchainImagesKHR(dev, m_cSwapChain, &count, nullptr));
    m_images.Resize(count);
    for (u32 i = 0; i < count; ++i)
        m_images.Add(VK_NULL_HANDLE);
    ZUL_VK_CHECK_THROW(vkGetSwapchainImagesKHR(dev, m_cSwapChain, &count, m_images.Data()));
    // The arrays filled here all get one entry per image. Acquire semaphores, fences and acquiring
    // marks are indexed by frame slot, render-finished semaphores by image index; equal lengths
    // keep both kinds of index in range.
    for (u32 i = 0; i < count; ++i)
    {
        m_acquireSemaphores.Add(new zulVKSemaphore(device));
        m_renderFinished.Add(new zulVKSemaphore(device));
        m_fences.Add(device->Fences()->GetFence());
        m_acquiring.Add(0);
    }
    for (u32 i = 0; i < count; ++i)
    {
        VkImageViewCreateInfo v = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        v.image = m_images[i];
        v.viewType = VK_IMAGE_VIEW_TYPE_2D;
        v.format = m_format;
        v.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                        VK_COMPONENT_SWIZZLE_A};
        v.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        // A view is stored only once it was made, so after a throw here m_views holds just the
        // ones Destroy has to release.
        ZUL_VK_CHECK_THROW(vkCreateImageView(dev, &v, nullptr, &view));
        m_views.Add(view);
    }
    // Set last, so a chain counts as valid only when each part of it exists.
    m_bValid = true;
}

zulVKSwapChain::~zulVKSwapChain()
{
    Destroy();
}

// Runs from the destructor and from the constructor's catch block, so it must cope with a
// half-built object: handles may be null and the arrays empty or of different lengths.
void zulVKSwapChain::Destroy()
{
    zulPlatform::cApp->Printf("zulVKSwapChain::~zulVKSwapChain: Destroying resources...\n");
    const VkDevice dev = m_pDevice->Handle();
    // The wait comes before any release, because the GPU may still be using the images, semaphores
    // and fences of the last frames.
    ZUL_VK_CHECK(vkDeviceWaitIdle(dev));
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    cbm->GraphicsPool().RefreshAll();
    cbm->TransferPool().RefreshAll();
    if (m_cSwapChain)
        vkDestroySwapchainKHR(dev, m_cSwapChain, nullptr);
    m_cSwapChain = VK_NULL_HANDLE;
    for (zulArray<zulVKSemaphore*>* list : {&m_acquireSemaphores, &m_renderFinished})
        for (zulVKSemaphore* s : *list)
            if (s)
            {
                // Only the Vulkan handle is handed to the deletion queue, as a number; the wrapper
                // object is freed at once and must not be used by anyone afterwards.
                m_pDevice->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_SEMAPHORE, (u64)s->m_cSemaphore);
                delete s;
            }
    for (zulVKFence*& f : m_fences)
    {
        // An acquire that never completed leaves its fence pending; the
        // device is idle, so it is safe to let it go.
        m_pDevice->Fences()->ReleaseFence(f);
    }
    for (VkImageView v : m_views)
        vkDestroyImageView(dev, v, nullptr);
    m_views.Clear();
    m_acquireSemaphores.Clear();
    m_renderFinished.Clear();
    m_fences.Clear();
    // The surface goes after the swap chain, as Vulkan requires a surface to outlive the swap
    // chains made on it.
    if (m_cSurface)
        vkDestroySurfaceKHR(m_cInstance, m_cSurface, nullptr);
    m_cSurface = VK_NULL_HANDLE;
}

// Takes the next frame slot, asks for an image with that slot's semaphore and fence, then blocks
// until the fence signals. The slot is separate from the image index because Vulkan needs both
// objects before it tells which image comes. With 3 slots the calls use 1, 2, 0, 1 and so on.
VkResult zulVKSwapChain::AcquireNextImage(zulVKSemaphore*& semaphore, u32& imageIndex)
{
    if (!m_bValid)
    {
        imageIndex = 0xFFFFFFFFu;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    const u32 slots = m_acquireSemaphores.Length();
    const u32 previous = m_frameSlot;
    m_frameSlot = (m_frameSlot + 1) % slots;
    // With 3 slots this fires on the third call if nothing was presented yet. After the first
    // present it no longer applies.
    if (m_acquiredCount == slots - 1 && m_presentedCount == 0)
        zulAssert(0 &&
                  "zulVKSwapChain::AcquireNextImage: vkAcquireNextImageKHR will fail as no images has been "
                  "presented before acquiring all of them");
    zulVKFence* fence = m_fences[m_frameSlot];
    // Vulkan wants an unsignalled fence for the acquire, and this one may still be signalled from
    // the slot's previous turn.
    fence->Reset();
    zulVKSemaphore* s = m_acquireSemaphores[m_frameSlot];
    zulAssert(s->m_cSemaphore != VK_NULL_HANDLE);
    u32 index = 0;
    const VkResult r = vkAcquireNextImageKHR(m_pDevice->Handle(), m_cSwapChain, UINT64_MAX, s->m_cSemaphore,
                                             fence->Handle(), &index);
    // Set before the result is looked at, so the early return below hands back the invalid index.
    // The semaphore argument is left untouched on that path.
    imageIndex = 0xFFFFFFFFu;
    m_acquiring[m_frameSlot] = 1;
    if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_ERROR_SURFACE_LOST_KHR)
    {
        // No image was acquired and the semaphore will not be signalled, so the slot is given
        // back: after a failure on slot 1 the counter is 0 again and a retry uses slot 1.
        m_frameSlot = previous;
        return r;
    }
    if (r == VK_ERROR_VALIDATION_FAILED_EXT)
        zulPlatform::cApp->Error("zulVKSwapChain::AcquireNextImage: Failed with validation error\n");
    // A sub-optimal acquire still delivers an image and carries on as a success; the caller can
    // learn of it from the result of Present.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
        ZUL_VK_FATAL("Error", r);
    ++m_acquiredCount;
    semaphore = s;
    m_acquiredImageIndex = index;
    // Holds the CPU until the image is really available. The semaphore is signalled as well and
    // still has to be waited on by a queue, which Present does, before its slot comes round again.
    while (!m_pDevice->Fences()->WaitForFence(fence, UINT64_MAX))
    {
    }
    m_acquiring[m_frameSlot] = 0;
    imageIndex = index;
    return VK_SUCCESS;
}

VkResult zulVKSwapChain::Present(zulVKCommandBuffer* cb, zulVKSemaphore* acquired, u32 imageIndex)
{
    zulVKQueue* queue = m_pDevice->PresentQueue();
    // Chosen by image index, not by frame slot, as images may come back in any order. The index
    // must be one from a successful acquire; 0xFFFFFFFF lies outside the array.
    zulVKSemaphore* finished = m_renderFinished[imageIndex];
    // The submission must precede the present, which waits for the semaphore signalled here.
    // Waiting at all commands keeps any of the buffer's work from starting before the image is
    // acquired.
    queue->Submit(cb, acquired, finished, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkPresentInfoKHR info = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &finished->m_cSemaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &m_cSwapChain;
    info.pImageIndices = &imageIndex;
    const VkResult r = vkQueuePresentKHR(queue->m_cQueue, &info);
    // Counts attempts whatever their result, and a count above 0 switches off the check in
    // AcquireNextImage.
    ++m_presentedCount;
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR && r != VK_ERROR_OUT_OF_DATE_KHR &&
        r != VK_ERROR_SURFACE_LOST_KHR)
        ZUL_VK_FATAL("zulVKSwapChain::Present: Error", r);
    return r;
}
