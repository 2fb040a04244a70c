// The compiler of the Vulkan SDK that the registry names.
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/process.h"
#include "zulEngine/source/rhi/vulkan/vkShaderCompiler.h"

bool zulVK::FindShaderCompiler(zulStr& compiler)
{
    zulStr value;
    // The value can hold several SDK folders separated by semicolons.
    if (!zulPlatform::ReadSoftwareRegistryString("LunarG", "VulkanSDK", "VK_SDK_PATHs", value))
    {
        zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: No Vulkan SDK detected!\n");
        return false;
    }
    zulStrArray paths;
    value.SplitByString(paths, ";");
    if (paths.Length() == 0)
    {
        zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: No Vulkan SDK detected!\n");
        return false;
    }
    // The last folder wins: "C:\A;C:\B" gives C:\B, with a warning that there was a choice.
    const zulStr& chosen = paths[paths.Length() - 1];
    if (paths.Length() > 1)
    {
        zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: Multiple SDK paths has been detected!\n");
        zulPlatform::cApp->Warning("Choosing %s\n", chosen.CStr());
    }
    compiler = chosen;
    compiler += "/Bin/glslangValidator.exe";
    // Turns each slash into a backslash, those of the registry's folder included: "C:/B" ends as
    // "C:\B\Bin\glslangValidator.exe". Success means the registry named a folder; the program
    // itself is not looked for.
    for (u64 i = 0; i < compiler.Length(); ++i)
        if (compiler[i] == '/')
            compiler[i] = '\\';
    return true;
}
