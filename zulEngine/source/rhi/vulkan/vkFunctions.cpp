// The entry-point table's storage and the instance-command loading step.
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zulEngine/source/common/platformApp.h"

// Defines the Vulkan function pointers, null until loaded, and fills the instance-level ones
// through vkGetInstanceProcAddr. LoadInstanceCommands takes the required commands first and gives
// up at the first gap, then tries five optional ones whose slots may end up null.
// NoteInstanceExtensions has to run before it, because the noted list decides whether a missing
// extension command is reported.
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
// Writes the slot only on success, so a failed lookup leaves the earlier pointer in place.
template <class F> bool Fetch(VkInstance instance, F& slot, const char* name)
{
    PFN_vkVoidFunction fn = vkGetInstanceProcAddr(instance, name);
    if (!fn)
        return false;
    slot = reinterpret_cast<F>(fn);
    return true;
}

// Unlike Fetch, this overwrites the slot even with null, so callers can test the pointer to see
// whether the command exists.
template <class F> void FetchOptional(VkInstance instance, F& slot, const char* name)
{
    PFN_vkVoidFunction fn = vkGetInstanceProcAddr(instance, name);
    slot = reinterpret_cast<F>(fn);
    if (!fn && zulVK::MissingCommandWarns(name))
        zulPlatform::cApp->Warning("vkGetInstanceProcAddr: %s not found\n", name);
}

std::vector<std::string>& EnabledInstanceExtensions()
{
    static std::vector<std::string> names;
    return names;
}

// Instance commands fetched at start-up that belong to an instance extension.
struct CommandExtension
{
    const char* command;
    const char* extension;
};
// A command listed here warns only if its extension was enabled; one left out warns whenever it is
// missing. Without VK_KHR_win32_surface in the noted list, a null vkCreateWin32SurfaceKHR passes
// silently, while a null vkCmdWriteBufferMarkerAMD is reported.
const CommandExtension kInstanceExtensionCommands[] = {
    {"vkCreateWin32SurfaceKHR", "VK_KHR_win32_surface"},
    {"vkGetPhysicalDeviceProperties2KHR", "VK_KHR_get_physical_device_properties2"},
    {"vkGetPhysicalDeviceDisplayPropertiesKHR", "VK_KHR_display"},
    {"vkGetPhysicalDeviceDisplayPlanePropertiesKHR", "VK_KHR_display"},
    {"vkGetDisplayPlaneSupportedDisplaysKHR", "VK_KHR_display"},
    {"vkGetDisplayModePropertiesKHR", "VK_KHR_display"},
    {"vkCreateDisplayModeKHR", "VK_KHR_display"},
    {"vkGetDisplayPlaneCapabilitiesKHR", "VK_KHR_display"},
    {"vkCreateDisplayPlaneSurfaceKHR", "VK_KHR_display"},
    {"vkCreateDebugReportCallbackEXT", "VK_EXT_debug_report"},
    {"vkDestroyDebugReportCallbackEXT", "VK_EXT_debug_report"},
    {"vkDebugReportMessageEXT", "VK_EXT_debug_report"},
};
} // namespace

void zulVK::NoteInstanceExtensions(const char* const* names, int count)
{
    std::vector<std::string>& enabled = EnabledInstanceExtensions();
    // Replaces the list from any earlier instance and copies the strings, so the caller's array
    // need not outlive the call. A negative count is taken as zero.
    enabled.assign(names, names + (count > 0 ? count : 0));
}

bool zulVK::MissingCommandWarns(const char* command)
{
    for (const CommandExtension& c : kInstanceExtensionCommands)
    {
        if (std::strcmp(c.command, command) != 0)
            continue;
        const std::vector<std::string>& enabled = EnabledInstanceExtensions();
        return std::find(enabled.begin(), enabled.end(), c.extension) != enabled.end();
    }
    // Device-level commands and anything else: a missing one is news.
    return true;
}

bool zulVK::LoadInstanceCommands(VkInstance instance)
{
    if (!vkGetInstanceProcAddr)
        return true;
// The return leaves LoadInstanceCommands itself, so after a missing required command the optional
// ones are not tried either.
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
    // Built from the same macro list as the loading, so the two cannot drift apart. The array is
    // static: callers may keep the pointer and must not free it.
    static const char* const names[] = {ZUL_VK_REQUIRED_FUNCTIONS(ZUL_VK_NAME)};
#undef ZUL_VK_NAME
    count = (int)(sizeof(names) / sizeof(names[0]));
    return names;
}
