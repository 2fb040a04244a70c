// The platform parts every target shares: loading the library and the
// instance commands.
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"

#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"

// Chooses the active platform and manages the Vulkan library handle. LoadLibrary must come before
// LoadInstanceFunctions, which calls through the pointer it returns once that is stored in
// vkGetInstanceProcAddr.
const char* const zulVK::kExtDebugReport = "VK_EXT_debug_report";

namespace
{
zulVKPlatform* s_platform = nullptr;
}

zulVKPlatform* zulVK::Platform()
{
    // SetPlatform(nullptr) therefore brings the native platform back.
    return s_platform ? s_platform : NativePlatform();
}

zulVKPlatform* zulVK::SetPlatform(zulVKPlatform* platform)
{
    zulVKPlatform* previous = s_platform;
    s_platform = platform;
    return previous;
}

// Fails in two ways: a library that won't open throws, while one lacking the entry point is
// unloaded again and gives null.
PFN_vkGetInstanceProcAddr zulVKPlatform::LoadLibrary()
{
    m_library = zulPlatform::cApp->LoadLibrary(LibraryName());
    if (!m_library)
        throw zulException(zul::FormatTemp("Unable to load %s", LibraryName()));
    void* fn = zulPlatform::cApp->GetProcAddress(m_library, "vkGetInstanceProcAddr");
    if (!fn)
    {
        zulPlatform::cApp->UnloadLibrary(m_library);
        m_library = nullptr;
        return nullptr;
    }
    return reinterpret_cast<PFN_vkGetInstanceProcAddr>(fn);
}

bool zulVKPlatform::LoadInstanceFunctions(VkInstance instance)
{
    return zulVK::LoadInstanceCommands(instance);
}

void zulVKPlatform::UnloadLibrary()
{
    if (m_library)
        zulPlatform::cApp->UnloadLibrary(m_library);
    // Clearing the handle makes a second call do nothing.
    m_library = nullptr;
}

void zulVKPlatform::AppendDebugExtension(zulArray<const char*>& out)
{
    // Uses the same spelling as the extension table behind MissingCommandWarns, which compares
    // names exactly.
    if (vk_enableDebugging.GetBool())
        out.Add(zulVK::kExtDebugReport);
}
