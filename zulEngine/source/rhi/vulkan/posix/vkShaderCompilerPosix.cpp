// The compiler from the PATH (Debian's glslang-tools installs it).
#include <unistd.h>

#include <string>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/vulkan/vkShaderCompiler.h"

bool zulVK::FindShaderCompiler(zulStr& compiler)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Only absolute folders: a relative PATH entry would run whatever the
        // working folder holds.
        if (!dir.empty() && dir[0] == '/')
        {
            const std::string candidate = dir + "/glslangValidator";
            if (::access(candidate.c_str(), X_OK) == 0)
            {
                compiler = candidate.c_str();
                return true;
            }
        }
        start = end + 1;
    }
    zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: No Vulkan SDK detected!\n");
    return false;
}
