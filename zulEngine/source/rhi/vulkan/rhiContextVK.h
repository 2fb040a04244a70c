// The Vulkan back end's context and its registration as the RHI family
// "vulkan". Init loads the loader and the entry points, creates the instance
// (with the validation layer and the debug report when vk_enableDebugging is
// on), picks the first GPU, creates its device and the swap chain and fills
// the vendor, renderer and version texts; any failure throws zulException so
// the RHI tries the next back end, after releasing what Init had made.
#pragma once
#include <memory>
#include <vector>

#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKSwapChain;

class zulRHIContextVK : public zulRHIContext
{
public:
    zulRHIContextVK();
    ~zulRHIContextVK() override;

    void Init() override;
    void Shutdown() override;
    bool HasOcclusionQueries() override { return true; }
    bool HasBlitFramebuffer() override { return true; }
    bool HasAnisotropicFiltering() override { return true; }
    bool HasUniformBuffers() override { return true; }
    bool HasBaseInstance() override { return true; }

    VkInstance Instance() const { return m_cInstance; }
    zulVKDevice* ChosenDevice() const { return m_pDevice; }
    zulVKSwapChain* SwapChain() const { return m_pSwapChain.get(); }
    // Destroys the swap chain, then makes a new one (which may throw).
    void RecreateSwapChain();
    size_t DeviceCount() const { return m_devices.size(); }
    bool HasDebugCallback() const { return m_cDebugCallback != VK_NULL_HANDLE; }
    f32 MaxAnisotropy() const { return m_maxAnisotropy; }

    void GetInstanceLayers(zulArray<const char*>& out);
    void LoadExtensionFunctions();

    static VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags,
                                                              VkDebugReportObjectTypeEXT objectType,
                                                              u64 object, size_t location, int32_t code,
                                                              const char* layerPrefix, const char* message,
                                                              void* userData);

    // The back end's context while one exists (null otherwise).
    static zulRHIContextVK* Get();

private:
    // Everything Init made, in reverse order; used by Shutdown and by a
    // failed Init.
    void Release();

    VkInstance m_cInstance = VK_NULL_HANDLE;
    std::vector<std::unique_ptr<zulVKDevice>> m_devices;
    zulVKDevice* m_pDevice = nullptr;
    std::unique_ptr<zulVKSwapChain> m_pSwapChain;
    VkDebugReportCallbackEXT m_cDebugCallback = VK_NULL_HANDLE;
    f32 m_maxAnisotropy = 1.0f;
};

// The vendor text of a PCI vendor id.
const char* zulVKVendorName(u32 vendorId);
// The driver version as "major.minor.patch" in the generic Vulkan split.
zulStr zulVKDriverVersionText(u32 version);
// Whether the out-of-date driver box is due for this vendor and version.
bool zulVKDriverTooOld(u32 vendorId, u32 version);

namespace zulRHIVK
{
// The factory of the adapter: makes the three back-end objects once and
// stores them in the zulRHI globals.
void CreateBackEnd();
} // namespace zulRHIVK
