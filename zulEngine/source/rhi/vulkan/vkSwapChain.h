// The game window's surface and swap chain: B8G8R8A8_UNORM images, the
// present mode by v_vsync, one more image than the surface's minimum, and per
// image an acquire semaphore, a render-finished semaphore and an acquire
// fence. Made by the context's Init, replaced on resize and after the window
// comes back from being minimised, destroyed by the context's Shutdown.
//
// Usage: u32 index; zulVKSemaphore* acquired;
//        if (swapChain->AcquireNextImage(acquired, index) == VK_SUCCESS) ...
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKFence;
class zulVKSemaphore;
class zulVKCommandBuffer;

// The choices of the construction, apart for tests.
VkPresentModeKHR zulVKChoosePresentMode(int vsync, const VkPresentModeKHR* modes, u32 count);
u32 zulVKChooseImageCount(const VkSurfaceCapabilitiesKHR& caps);
VkExtent2D zulVKChooseExtent(const VkSurfaceCapabilitiesKHR& caps, u32 windowWidth, u32 windowHeight);

class zulVKSwapChain
{
public:
    // Throws zulException when the surface or the swap chain cannot be made.
    zulVKSwapChain(zulVKDevice* device, VkInstance instance);
    ~zulVKSwapChain();
    zulVKSwapChain(const zulVKSwapChain&) = delete;
    zulVKSwapChain& operator=(const zulVKSwapChain&) = delete;

    // VK_SUCCESS (also when sub-optimal) with the image's index and the
    // semaphore it signals; VK_ERROR_OUT_OF_DATE_KHR or
    // VK_ERROR_SURFACE_LOST_KHR with the index 0xFFFFFFFF. Other failures
    // are fatal.
    VkResult AcquireNextImage(zulVKSemaphore*& semaphore, u32& imageIndex);
    // Submits the frame's ended command buffer on the present queue (waiting
    // on the acquire semaphore, signalling the image's render-finished one)
    // and presents the acquired image. Returns the present result (out of
    // date and surface lost included); other failures are fatal.
    VkResult Present(zulVKCommandBuffer* commandBuffer, zulVKSemaphore* acquired, u32 imageIndex);

    bool IsValid() const { return m_bValid; }
    u32 Width() const { return m_width; }
    u32 Height() const { return m_height; }
    u32 ImageCount() const { return m_images.Length(); }
    VkImage Image(u32 index) const { return m_images[index]; }
    VkImageView ImageView(u32 index) const { return m_views[index]; }
    VkFormat Format() const { return m_format; }
    VkPresentModeKHR PresentMode() const { return m_presentMode; }
    bool CanBlitFrom() const { return m_bBlitSource; }
    u32 AcquiredImageIndex() const { return m_acquiredImageIndex; }
    u32 PresentedCount() const { return m_presentedCount; }

private:
    // The construction's work; the constructor releases what it made when
    // it throws.
    void Create();
    // Releases whatever exists; also after a failed construction.
    void Destroy();

    VkSwapchainKHR m_cSwapChain = VK_NULL_HANDLE;
    VkSurfaceKHR m_cSurface = VK_NULL_HANDLE;
    VkFormat m_format = VK_FORMAT_B8G8R8A8_UNORM;
    zulVKDevice* m_pDevice;
    VkInstance m_cInstance;
    zulArray<VkImage> m_images;
    zulArray<VkImageView> m_views;
    u32 m_acquiredImageIndex = 0xFFFFFFFFu;
    u32 m_frameSlot = 0;
    zulArray<zulVKSemaphore*> m_acquireSemaphores;
    zulArray<zulVKSemaphore*> m_renderFinished;
    zulArray<zulVKFence*> m_fences;
    u32 m_acquiredCount = 0;
    u32 m_presentedCount = 0;
    zulArray<u8> m_acquiring;
    u32 m_width = 0;
    u32 m_height = 0;
    VkPresentModeKHR m_presentMode = VK_PRESENT_MODE_FIFO_KHR;
    bool m_bBlitSource = false;
    bool m_bValid = false;
};
