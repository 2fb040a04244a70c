// What the Vulkan back end needs of the operating system: the loader library,
// the instance extensions of the window system and the window surface. One
// body per target (windows/: "vulkan-1.dll" and a Win32 surface; posix/:
// "libvulkan.so.1" and SDL's surface), reached through zulVK::Platform().
// Tests may install their own platform (zulVK::SetPlatform), for example one
// that hides a command from the loader.
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKPlatform
{
public:
    zulVKPlatform() = default;
    zulVKPlatform(const zulVKPlatform&) = delete;
    zulVKPlatform& operator=(const zulVKPlatform&) = delete;

    // Loads the loader library through the platform application; throws
    // zulException "Unable to load %s" when it cannot. Returns the loader's
    // vkGetInstanceProcAddr, or null (library released) when it has none.
    virtual PFN_vkGetInstanceProcAddr LoadLibrary();
    // The instance commands of the table; false when a required one is missing.
    virtual bool LoadInstanceFunctions(VkInstance instance);
    virtual void UnloadLibrary();
    // Appends the window system's instance extensions, then
    // "VK_EXT_debug_report" when vk_enableDebugging is on.
    virtual void GetInstanceExtensions(zulArray<const char*>& out) = 0;
    // The game window's surface; throws through zulVK::ThrowError on failure.
    virtual VkResult CreateSurface(VkSurfaceKHR& surface, VkInstance instance) = 0;

    // The library file the loader comes from.
    virtual const char* LibraryName() const = 0;
    bool IsLoaded() const { return m_library != nullptr; }

protected:
    ~zulVKPlatform() = default;
    void AppendDebugExtension(zulArray<const char*>& out);

    void* m_library = nullptr;
};

namespace zulVK
{
// The platform in use: the target's body unless a test installed another.
zulVKPlatform* Platform();
// Returns the previous one; null restores the target's body.
zulVKPlatform* SetPlatform(zulVKPlatform* platform);
// The target's body.
zulVKPlatform* NativePlatform();

extern const char* const kExtDebugReport;
} // namespace zulVK
