// The Vulkan platform on Windows: the loader "vulkan-1.dll" and a Win32
// surface on the game window.
#include "zulEngine/source/platform/windows/winHeaders.h"

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"

namespace
{
// The Win32 surface's create information and command, as the Vulkan
// headers give them under VK_USE_PLATFORM_WIN32_KHR.
struct Win32SurfaceCreateInfo
{
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    HINSTANCE hinstance;
    HWND hwnd;
};
typedef VkResult(VKAPI_PTR* CreateWin32SurfaceFn)(VkInstance, const Win32SurfaceCreateInfo*,
                                                  const VkAllocationCallbacks*, VkSurfaceKHR*);

class zulVKPlatformWindows final : public zulVKPlatform
{
public:
    const char* LibraryName() const override { return "vulkan-1.dll"; }

    void GetInstanceExtensions(zulArray<const char*>& out) override
    {
        out.Add("VK_KHR_surface");
        out.Add("VK_KHR_win32_surface");
        AppendDebugExtension(out);
    }

    VkResult CreateSurface(VkSurfaceKHR& surface, VkInstance instance) override
    {
        // Without the command (only warned about at loading) no surface can
        // be made: the swap chain fails as for any surface error.
        if (!vkCreateWin32SurfaceKHR)
            ZUL_VK_THROW(VK_ERROR_EXTENSION_NOT_PRESENT);
        Win32SurfaceCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR;
        info.hinstance = GetModuleHandleW(nullptr);
        info.hwnd = (HWND)zulPlatform::cApp->GetNativeWindowHandle();
        const VkResult result = reinterpret_cast<CreateWin32SurfaceFn>(vkCreateWin32SurfaceKHR)(
            instance, &info, nullptr, &surface);
        if (result != VK_SUCCESS)
            ZUL_VK_THROW(result);
        return result;
    }
};
} // namespace

zulVKPlatform* zulVK::NativePlatform()
{
    static zulVKPlatformWindows s_native;
    return &s_native;
}
