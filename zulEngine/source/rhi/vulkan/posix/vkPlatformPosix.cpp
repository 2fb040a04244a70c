// The Vulkan platform on Linux: the loader "libvulkan.so.1" and the surface
// of SDL's window (which must have been made with SDL_WINDOW_VULKAN).
#include <SDL.h>
#include <SDL_vulkan.h>

#include <vector>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"

namespace
{
class zulVKPlatformPosix final : public zulVKPlatform
{
public:
    const char* LibraryName() const override { return "libvulkan.so.1"; }

    void GetInstanceExtensions(zulArray<const char*>& out) override
    {
        // SDL names the extensions of its window system; without a window
        // (tests) the X11 ones are the ones SDL would ask for.
        SDL_Window* window = zulPlatform::cApp->GetWindow();
        unsigned int count = 0;
        if (window && SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr) && count)
        {
            m_names.resize(count);
            if (SDL_Vulkan_GetInstanceExtensions(window, &count, m_names.data()))
            {
                // SDL's texts live as long as its video subsystem; the
                // instance creation uses them at once.
                for (unsigned int i = 0; i < count; ++i)
                    out.Add(m_names[i]);
                AppendDebugExtension(out);
                return;
            }
        }
        out.Add("VK_KHR_surface");
        out.Add("VK_KHR_xlib_surface");
        AppendDebugExtension(out);
    }

    VkResult CreateSurface(VkSurfaceKHR& surface, VkInstance instance) override
    {
        SDL_Window* window = zulPlatform::cApp->GetWindow();
        if (!window || !SDL_Vulkan_CreateSurface(window, instance, &surface))
        {
            // SDL says why (a window not made for Vulkan, an extension the
            // instance lacks): the log keeps it beside the failure.
            zulPlatform::cApp->Warning("zulVKPlatform::CreateSurface: %s\n",
                                       window ? SDL_GetError() : "no window");
            ZUL_VK_THROW(VK_ERROR_INITIALIZATION_FAILED);
        }
        return VK_SUCCESS;
    }

private:
    std::vector<const char*> m_names;
};
} // namespace

zulVKPlatform* zulVK::NativePlatform()
{
    static zulVKPlatformPosix s_native;
    return &s_native;
}
