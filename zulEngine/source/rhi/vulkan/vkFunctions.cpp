// The entry-point table's storage and the instance-command loading step.
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

#include "zulEngine/source/platform/platformApp.h"

#define ZUL_VK_DEFINE(name) PFN_##name name = nullptr;
PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
ZUL_VK_GLOBAL_FUNCTIONS(ZUL_VK_DEFINE)
ZUL_VK_REQUIRED_FUNCTIONS(ZUL_VK_DEFINE)
PFN_zulVKCreateWin32Surface vkCreateWin32SurfaceKHR = nullptr;
ZUL_VK_DEFINE(vkGetPhysicalDeviceProperties2KHR)
ZUL_VK_DEFINE(vkGetImageMemoryRequirements2KHR)
ZUL_VK_DEFINE(vkCmdWriteBufferMarkerAMD)
ZUL_VK_DEFINE(vkGetBufferMemoryRequirements2KHR)
ZUL_VK_EXTENSION_FUNCTIONS(ZUL_VK_DEFINE)
#undef ZUL_VK_DEFINE

namespace
{
template <class F> bool Fetch(VkInstance instance, F& slot, const char* name)
{
    PFN_vkVoidFunction fn = vkGetInstanceProcAddr(instance, name);
    if (!fn)
        return false;
    slot = reinterpret_cast<F>(fn);
    return true;
}

template <class F> void FetchOptional(VkInstance instance, F& slot, const char* name)
{
    PFN_vkVoidFunction fn = vkGetInstanceProcAddr(instance, name);
    slot = reinterpret_cast<F>(fn);
    if (!fn)
        zulPlatform::cApp->Warning("vkGetInstanceProcAddr: %s not found\n", name);
}
} // namespace

bool zulVK::LoadInstanceCommands(VkInstance instance)
{
    if (!vkGetInstanceProcAddr)
        return true;
#define ZUL_VK_FETCH(name)                                                                                   \
    if (!Fetch(instance, name, #name))                                                                       \
        return false;
    ZUL_VK_REQUIRED_FUNCTIONS(ZUL_VK_FETCH)
#undef ZUL_VK_FETCH
    FetchOptional(instance, vkCreateWin32SurfaceKHR, "vkCreateWin32SurfaceKHR");
    FetchOptional(instance, vkGetPhysicalDeviceProperties2KHR, "vkGetPhysicalDeviceProperties2KHR");
    FetchOptional(instance, vkGetImageMemoryRequirements2KHR, "vkGetImageMemoryRequirements2KHR");
    FetchOptional(instance, vkCmdWriteBufferMarkerAMD, "vkCmdWriteBufferMarkerAMD");
    FetchOptional(instance, vkGetBufferMemoryRequirements2KHR, "vkGetBufferMemoryRequirements2KHR");
    return true;
}

const char* const* zulVK::RequiredCommandNames(int& count)
{
#define ZUL_VK_NAME(name) #name,
    static const char* const names[] = {ZUL_VK_REQUIRED_FUNCTIONS(ZUL_VK_NAME)};
#undef ZUL_VK_NAME
    count = (int)(sizeof(names) / sizeof(names[0]));
    return names;
}
