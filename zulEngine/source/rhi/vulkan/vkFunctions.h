// The Vulkan entry-point table: one global function pointer per command the
// back end calls, named as the command. Nothing links a Vulkan loader; the
// context fills the table at start-up (zulVKPlatform::LoadLibrary, the global
// commands, LoadInstanceFunctions, LoadExtensionFunctions) and every other
// file of the back end calls through it. Include this instead of vulkan.h.
#pragma once
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include "zulEngine/source/rhi/vulkan/vkFunctionList.h"

// The Win32 surface command keeps a neutral type here so that only the
// Windows platform body needs the Windows headers.
typedef PFN_vkVoidFunction PFN_zulVKCreateWin32Surface;

#define ZUL_VK_DECLARE(name) extern PFN_##name name;
extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
ZUL_VK_GLOBAL_FUNCTIONS(ZUL_VK_DECLARE)
ZUL_VK_REQUIRED_FUNCTIONS(ZUL_VK_DECLARE)
extern PFN_zulVKCreateWin32Surface vkCreateWin32SurfaceKHR;
extern PFN_vkGetPhysicalDeviceProperties2KHR vkGetPhysicalDeviceProperties2KHR;
extern PFN_vkGetImageMemoryRequirements2KHR vkGetImageMemoryRequirements2KHR;
extern PFN_vkCmdWriteBufferMarkerAMD vkCmdWriteBufferMarkerAMD;
extern PFN_vkGetBufferMemoryRequirements2KHR vkGetBufferMemoryRequirements2KHR;
ZUL_VK_EXTENSION_FUNCTIONS(ZUL_VK_DECLARE)
#undef ZUL_VK_DECLARE

namespace zulVK
{
// Step 3 of the loading: every required command through vkGetInstanceProcAddr
// with the instance; false at the first one missing (those after it keep
// their values). Optional commands missing cost one warning each. True
// without doing anything when vkGetInstanceProcAddr is not loaded.
bool LoadInstanceCommands(VkInstance instance);
// The names of the required instance commands, in loading order.
const char* const* RequiredCommandNames(int& count);
// The instance extensions the instance was made with. A command of an
// instance extension that was not asked for (another platform's surface, the
// display extension) is expected to be missing: MissingCommandWarns says
// whether a missing command is worth a warning.
void NoteInstanceExtensions(const char* const* names, int count);
bool MissingCommandWarns(const char* command);
} // namespace zulVK
